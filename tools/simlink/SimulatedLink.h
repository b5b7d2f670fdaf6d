#pragma once

// A simulated chronograph in the same process, behind the link interface
// that downloads use: no pseudo-terminal, no thread and no real waits.
//
// The link keeps a clock of its own. Every wait moves it on at once, and each
// byte sent takes the 1 ms pause of the real line. The unit behaves as the
// pseudo-terminal simulator (sim/ChronographSimulator) does on that clock: it
// takes the frames one at a time, so an answer starts once the frame is in
// and the answer before it has gone out, after the unit's delay
// (Faults::answerDelay); with Faults::lineRate its bytes then arrive one
// character time apart. A hang-up (Faults::hangUpAfterFrames) comes when the
// unit gets to the frame it hangs up on. So a download's logic runs exactly
// as on the line, late answers and all, in a fraction of the time.
//
// The unit outlives the line's closing: like the simulator, which serves one
// client after another, it keeps its frames, its count of answers and a
// hang-up for the next opening (reopen()).

#include "serial/SerialLink.h"
#include "sim/Faults.h"
#include "sim/FrameAssembler.h"
#include "sim/Scenario.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace sim
{

class SimulatedLink : public SerialLink
{
public:
    explicit SimulatedLink(Scenario scenario = {}, Faults faults = {});

    void TransmitChar(uint8_t byte) override;
    uint32_t Read(void *buffer, uint32_t count) override;
    void Purge() override;
    uint8_t GetCheckByte() const override { return 0; }
    void SetFlowControl(int code) override;
    void Wait(uint32_t ms) override;
    void WaitForInput(uint32_t count, uint32_t ms, uint32_t quietUs) override;
    void Close() override;

    // Opens the closed line again for the next download.
    void reopen() { m_closed = false; }

    // Take effect from the next frame the unit receives.
    void setScenario(Scenario scenario) { m_scenario = std::move(scenario); }
    void setFaults(Faults faults) { m_faults = std::move(faults); }
    // How many bytes of its answer (length bytes long) the unit sends to a
    // frame; the rest is lost. For answers cut in ways that Faults cannot
    // say, such as a different length at every read of the same block.
    using AnswerCut = std::function<size_t(const std::vector<uint8_t> &frame, size_t length)>;
    void setAnswerCut(AnswerCut cut) { m_cut = std::move(cut); }

    // The complete frames the unit received, in order, and when each one's
    // last byte was sent (microseconds on the link's clock).
    const std::vector<std::vector<uint8_t>> &frames() const { return m_frames; }
    const std::vector<uint64_t> &frameTimesUs() const { return m_frameTimesUs; }
    void clearFrames();
    // Microseconds on the link's clock since it was made.
    uint64_t nowUs() const { return m_nowUs; }
    bool isClosed() const { return m_closed; }
    // True once the unit has decided to hang up, even if the line goes a
    // little later (after an answer still going out).
    bool hasHungUp() const { return m_hangUpAtUs.has_value(); }

private:
    struct Arriving {
        uint64_t atUs; // when the byte is readable
        uint8_t byte;
    };
    void receive(const std::vector<uint8_t> &frame);
    bool lineGone() const { return m_hangUpAtUs && m_nowUs >= *m_hangUpAtUs; }
    // How many queued bytes have arrived by the time given.
    size_t arrivedBy(uint64_t atUs) const;
    void throwIfGone() const;

    Scenario m_scenario;
    Faults m_faults;
    AnswerCut m_cut;
    FrameAssembler m_assembler;
    std::deque<Arriving> m_input;
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<uint64_t> m_frameTimesUs;
    uint64_t m_nowUs = 0;
    uint64_t m_lastByteUs = 0;
    uint64_t m_busyUntilUs = 0; // the unit has sent everything it answered by then
    size_t m_answered = 0;
    std::optional<uint64_t> m_hangUpAtUs;
    bool m_closed = false;
};

} // namespace sim
