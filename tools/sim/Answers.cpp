/*
 * Answers one frame by its first byte: ENQ gets ACK or the faulted byte plus any trailing bytes, a
 * 0x04 block read gets scenario memory, and anything else gets ACK. The frame must not be empty.
 */
#include "sim/Answers.h"

#include "sim/FrameAssembler.h"

#include <algorithm>

namespace sim
{

std::vector<uint8_t> answerFor(const std::vector<uint8_t> &frame, const Scenario &scenario,
                               const Faults &faults)
{
    if (frame.front() == Enq && faults.noEnqAnswer)
        return {};
    // Garbage replaces every answer except a suppressed ENQ answer, which is checked first.
    if (!faults.garbage.empty())
        return faults.garbage;
    switch (frame.front()) {
    case Enq: {
        std::vector<uint8_t> answer{faults.enqAnswer.value_or(Ack)};
        answer.insert(answer.end(), faults.afterEnqAnswer.begin(), faults.afterEnqAnswer.end());
        return answer;
    }
    case 0x04: {
        // The check byte is not looked at: every download sends 00 there.
        const uint16_t address = uint16_t(frame[2] << 8 | frame[3]);
        size_t count = BlockSize;
        for (const ShortAnswer &fault : faults.shortAnswers) {
            // Of several short faults on one address, the smallest count wins.
            if (fault.address == address)
                count = std::min(count, fault.count);
        }
        return frame[1] == ReadShotBlock ? scenario.readShot(address, count)
                                         : scenario.readBfm(address, count);
    }
    default: // end of download
        return {Ack};
    }
}

} // namespace sim
