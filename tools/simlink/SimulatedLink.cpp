#include "simlink/SimulatedLink.h"

#include "platform/Interruption.h"
#include "serial/SerialException.h"
#include "serial/SerialPort.h"
#include "sim/Answers.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace sim
{

namespace
{

// The pause before every byte the PC sends.
constexpr uint64_t kPauseBeforeByteUs = 1000;
// The simulator gives up the start of a frame whose rest has not come
// within this time.
constexpr uint64_t kPartialFrameTimeoutUs = 1'000'000;

// When byte index of an answer at the line's pace is whole, counted from
// the answer's start: 11 bits at 115200 baud a byte, rounded up.
uint64_t lineTimeUs(size_t bytes)
{
    return (uint64_t(bytes) * 11'000'000 + 115'199) / 115'200;
}

} // namespace

SimulatedLink::SimulatedLink(Scenario scenario, Faults faults)
    : m_scenario(std::move(scenario)), m_faults(std::move(faults))
{
}

void SimulatedLink::throwIfGone() const
{
    if (m_closed)
        ThrowSerialException(EBADF);
    if (lineGone())
        ThrowSerialException(EIO); // as a hung-up terminal reports it
}

size_t SimulatedLink::arrivedBy(uint64_t atUs) const
{
    // The unit sends one answer after the other: the queue is in time order.
    size_t count = 0;
    while (count < m_input.size() && m_input[count].atUs <= atUs)
        ++count;
    return count;
}

void SimulatedLink::TransmitChar(uint8_t byte)
{
    // As CSerialPort: a full millisecond from the call, then the write.
    m_nowUs += kPauseBeforeByteUs;
    throwIfGone();
    if (m_hangUpAtUs)
        return; // the unit reads nothing more
    if (m_assembler.hasPartialFrame() && m_nowUs - m_lastByteUs > kPartialFrameTimeoutUs)
        m_assembler.dropPartialFrame();
    m_lastByteUs = m_nowUs;
    for (const FrameAssembler::Piece &piece : m_assembler.feed(&byte, 1)) {
        if (piece.recognised) // skipped bytes get no answer
            receive(piece.bytes);
    }
}

void SimulatedLink::receive(const std::vector<uint8_t> &frame)
{
    m_frames.push_back(frame);
    m_frameTimesUs.push_back(m_nowUs);
    // The unit gets to this frame once it has answered the ones before.
    const uint64_t takenUs = std::max(m_nowUs, m_busyUntilUs);
    if (m_faults.hangUpAfterFrames && m_answered >= *m_faults.hangUpAfterFrames) {
        m_hangUpAtUs = takenUs;
        return;
    }
    ++m_answered;
    std::vector<uint8_t> answer = answerFor(frame, m_scenario, m_faults);
    if (m_cut)
        answer.resize(std::min(answer.size(), m_cut(frame, answer.size())));
    m_busyUntilUs = takenUs;
    if (answer.empty())
        return; // nothing to send: no delay either
    const uint64_t startUs = takenUs + uint64_t(m_faults.answerDelay.count()) * 1000;
    for (size_t i = 0; i < answer.size(); ++i) {
        m_busyUntilUs = m_faults.lineRate ? startUs + lineTimeUs(i + 1) : startUs;
        m_input.push_back({m_busyUntilUs, answer[i]});
    }
}

uint32_t SimulatedLink::Read(void *buffer, uint32_t count)
{
    if (m_closed)
        ThrowSerialException(EBADF);
    if (count == 0)
        return 0;
    if (lineGone())
        ThrowSerialException(EIO);
    const uint32_t taken = uint32_t(std::min<size_t>(count, arrivedBy(m_nowUs)));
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
    m_input.erase(m_input.begin(), m_input.begin() + long(arrivedBy(m_nowUs)));
}

void SimulatedLink::SetFlowControl(int code)
{
    throwIfGone();
    if (code >= CSerialPort::CtsDtrFlowControl && code <= CSerialPort::DsrDtrFlowControl)
        ThrowSerialException(ENOTSUP); // as CSerialPort: no such handshake here
}

void SimulatedLink::Wait(uint32_t ms)
{
    m_nowUs += uint64_t(ms) * 1000;
    platform::throwIfInterrupted();
}

void SimulatedLink::WaitForInput(uint32_t count, uint32_t ms, uint32_t quietUs)
{
    if (m_closed)
        ThrowSerialException(EBADF);
    // As CSerialPort: the wait ends once count bytes are waiting and the line
    // has been quiet for quietUs since the last one came (or since the call,
    // for bytes that were waiting already), at the deadline, or at once on a
    // line that has hung up; the read after it reports that.
    const uint64_t deadline = m_nowUs + uint64_t(ms) * 1000;
    const uint64_t hangUp = m_hangUpAtUs.value_or(std::numeric_limits<uint64_t>::max());
    uint64_t lastArrival = m_nowUs;
    size_t waiting = arrivedBy(m_nowUs);
    uint64_t end = m_nowUs;
    if (!lineGone()) {
        for (;;) {
            const uint64_t quietEnd = waiting >= count ? lastArrival + quietUs : deadline;
            const uint64_t next = waiting < m_input.size() ? m_input[waiting].atUs
                                                           : std::numeric_limits<uint64_t>::max();
            end = std::min({quietEnd, deadline, hangUp});
            if (next >= end)
                break;
            lastArrival = next;
            waiting = arrivedBy(next);
        }
    }
    m_nowUs = std::max(m_nowUs, end);
    platform::throwIfInterrupted();
}

void SimulatedLink::Close()
{
    // As CSerialPort: what has arrived is thrown away with the line.
    if (!m_closed && !lineGone())
        m_input.erase(m_input.begin(), m_input.begin() + long(arrivedBy(m_nowUs)));
    m_closed = true;
}

void SimulatedLink::clearFrames()
{
    m_frames.clear();
    m_frameTimesUs.clear();
}

} // namespace sim
