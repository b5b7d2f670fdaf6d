#pragma once

// A simulated chronograph in the same process, behind the link interface
// that downloads use: no pseudo-terminal, no thread and no real waits.
//
// The link keeps a clock of its own. Every wait moves it on at once, each
// byte sent takes the 1 ms pause of the real line, and an answer becomes
// readable once the unit's delay (Faults::answerDelay) and, with
// Faults::lineRate, its bytes' time on the line have passed on that clock.
// So a download's logic runs exactly as on the line, late answers and all,
// in a fraction of the time. The faults are those of the pty simulator.

#include "serial/SerialLink.h"
#include "sim/Faults.h"
#include "sim/FrameAssembler.h"
#include "sim/Scenario.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace sim
{

class SimulatedLink : public SerialLink
{
public:
    explicit SimulatedLink(Scenario scenario, Faults faults = {});

    void TransmitChar(uint8_t byte) override;
    uint32_t Read(void *buffer, uint32_t count) override;
    void Purge() override;
    uint8_t GetCheckByte() const override { return 0; }
    void SetFlowControl(int) override {}
    void Wait(uint32_t ms) override;
    void WaitForInput(uint32_t count, uint32_t ms, uint32_t quietUs) override;
    void Close() override { m_closed = true; }

    // The complete frames the unit received, in order.
    const std::vector<std::vector<uint8_t>> &frames() const { return m_frames; }
    // Microseconds on the link's clock since it was made.
    uint64_t nowUs() const { return m_nowUs; }
    bool isClosed() const { return m_closed; }
    bool hasHungUp() const { return m_hungUp; }

private:
    struct Arriving {
        uint64_t atUs; // when the byte is readable
        uint8_t byte;
    };
    void answer(const std::vector<uint8_t> &frame);
    uint32_t readable() const;
    void throwIfGone() const;

    Scenario m_scenario;
    Faults m_faults;
    FrameAssembler m_assembler;
    std::deque<Arriving> m_input;
    std::vector<std::vector<uint8_t>> m_frames;
    uint64_t m_nowUs = 0;
    uint64_t m_lastSentUs = 0;
    size_t m_answered = 0;
    bool m_hungUp = false;
    bool m_closed = false;
};

} // namespace sim
