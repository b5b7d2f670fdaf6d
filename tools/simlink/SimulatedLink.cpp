#include "simlink/SimulatedLink.h"

#include "platform/Interruption.h"
#include "serial/SerialException.h"
#include "serial/SerialPort.h"
#include "sim/Answers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim
{

namespace
{
constexpr uint64_t kPauseBeforeByteUs = 1000;
} // namespace

SimulatedLink::SimulatedLink(Scenario scenario, Faults faults)
    : m_scenario(std::move(scenario)), m_faults(std::move(faults))
{
}

void SimulatedLink::throwIfGone() const
{
    if (m_closed)
        ThrowSerialException(EBADF);
    if (m_hungUp)
        ThrowSerialException(EIO); // as a hung-up terminal reports it
}

void SimulatedLink::TransmitChar(uint8_t byte)
{
    throwIfGone();
    m_nowUs = std::max(m_nowUs, m_lastSentUs + kPauseBeforeByteUs);
    m_lastSentUs = m_nowUs;
    for (FrameAssembler::Piece &piece : m_assembler.feed(&byte, 1)) {
        if (!piece.recognised)
            continue; // skipped bytes get no answer
        m_frames.push_back(piece.bytes);
        answer(piece.bytes);
        if (m_hungUp)
            return;
    }
}

void SimulatedLink::answer(const std::vector<uint8_t> &frame)
{
    if (m_faults.hangUpAfterFrames && m_answered >= *m_faults.hangUpAfterFrames) {
        m_hungUp = true;
        m_input.clear();
        return;
    }
    ++m_answered;
    uint64_t at = m_nowUs + uint64_t(m_faults.answerDelay.count()) * 1000;
    for (const uint8_t byte : answerFor(frame, m_scenario, m_faults)) {
        if (m_faults.lineRate)
            at += CSerialPort::kCharacterTimeUs;
        m_input.push_back({at, byte});
    }
}

uint32_t SimulatedLink::readable() const
{
    uint32_t count = 0;
    for (const Arriving &arriving : m_input) {
        if (arriving.atUs > m_nowUs)
            break;
        ++count;
    }
    return count;
}

uint32_t SimulatedLink::Read(void *buffer, uint32_t count)
{
    throwIfGone();
    const uint32_t taken = std::min(count, readable());
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (uint32_t i = 0; i < taken; ++i) {
        bytes[i] = m_input.front().byte;
        m_input.pop_front();
    }
    return taken;
}

void SimulatedLink::Purge()
{
    throwIfGone();
    // What has arrived is dropped; what is still on its way arrives later.
    m_input.erase(m_input.begin(), m_input.begin() + readable());
}

void SimulatedLink::Wait(uint32_t ms)
{
    m_nowUs += uint64_t(ms) * 1000;
    platform::throwIfInterrupted();
}

void SimulatedLink::WaitForInput(uint32_t count, uint32_t ms, uint32_t quietUs)
{
    throwIfGone();
    const uint64_t deadline = m_nowUs + uint64_t(ms) * 1000;
    // The answer is whole when its count-th byte has arrived; the wait then
    // lasts until the line has been quiet for quietUs after the last byte
    // that follows on its heels.
    uint64_t end = deadline;
    if (count == 0) {
        end = m_nowUs + quietUs;
    } else if (m_input.size() >= count) {
        uint64_t last = m_input[count - 1].atUs;
        for (size_t i = count; i < m_input.size() && m_input[i].atUs <= last + quietUs; ++i)
            last = m_input[i].atUs;
        end = std::max(m_nowUs, last + quietUs);
    }
    m_nowUs = std::min(std::max(end, m_nowUs), deadline);
    platform::throwIfInterrupted();
}

} // namespace sim
