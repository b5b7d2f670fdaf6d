#pragma once

// Ways in which a simulated chronograph can misbehave, so that a download's
// handling of each can be tried. The default is a unit that works.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim
{

// A block read at this address (in either memory) answers only count bytes.
struct ShortAnswer {
    uint16_t address = 0;
    size_t count = 0;
};

struct Faults {
    // No answer at all to ENQ (05), as from a unit that is off or not in
    // connect mode.
    bool noEnqAnswer = false;
    // Answered to ENQ in place of ACK (06).
    std::optional<uint8_t> enqAnswer;
    // Sent right after the answer to ENQ ("06 followed by noise").
    std::vector<uint8_t> afterEnqAnswer;
    // Block reads answered short.
    std::vector<ShortAnswer> shortAnswers;
    // Waited before every answer. With lineRate, 2 ms or so is what a unit
    // takes to start answering.
    std::chrono::milliseconds answerDelay{0};
    // Not a fault but the line's own pace: answers go out a byte at a time,
    // each taking the time it takes at 115200 baud with 11 bits a byte
    // (about 95.5 us), rather than all at once. Off by default, so that
    // tests get their answers at once.
    bool lineRate = false;
    // When not empty, sent in place of every answer.
    std::vector<uint8_t> garbage;
    // Answer this many frames, then hang up (close the line, as an unplugged
    // adapter does) when the next complete frame arrives, without answering
    // it. Hanging up on a request rather than right after an answer keeps the
    // last answer from being lost in the hang-up, and makes the client's
    // failure come at its read of the unanswered frame.
    std::optional<size_t> hangUpAfterFrames;
};

} // namespace sim
