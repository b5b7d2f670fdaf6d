/*
 * LinkRecorder turns the observer's calls into a list of events, each timestamped on the steady
 * clock from the recorder's construction. It passes every call on to the chained observer.
 * RecordedLink walks such a list with a cursor: it checks each byte sent against the recorded
 * command and hands back each recorded read. At a Failed event it throws the recorded error. Any
 * mismatch sets a flag that stays set and throws EPROTO, so every call after a divergence throws
 * as well.
 */
#include "download/RecordedLink.h"

#include "platform/Interruption.h"
#include "serial/SerialException.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace
{
int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

LinkRecorder::LinkRecorder() : m_startNs(steadyNs()) {}

int64_t LinkRecorder::elapsedMs() const
{
    return (steadyNs() - m_startNs) / 1000000;
}

void LinkRecorder::sent(uint8_t byte)
{
    // The bytes of one command follow each other with nothing read between.
    if (m_events.empty() || m_events.back().kind != LinkEvent::Kind::Sent)
        m_events.push_back({LinkEvent::Kind::Sent, {}, 0, elapsedMs()});
    // The byte joins the Sent event that is still open, so an opcode and its address bytes sent
    // back to back form one event.
    m_events.back().bytes.push_back(byte);
    if (m_pNext)
        m_pNext->sent(byte);
}

void LinkRecorder::received(const uint8_t *bytes, uint32_t count)
{
    m_events.push_back(
        {LinkEvent::Kind::Received, std::vector<uint8_t>(bytes, bytes + count), 0, elapsedMs()});
    // An empty read is still recorded, but it does not count as an answer.
    m_bGotAnswer = m_bGotAnswer || count > 0;
    if (m_pNext)
        m_pNext->received(bytes, count);
}

void LinkRecorder::failed(const CSerialException &error)
{
    // The error is stored as an int taken from m_dwError; RecordedLink throws it back with the
    // same value.
    m_events.push_back({LinkEvent::Kind::Failed, {}, int(error.m_dwError), elapsedMs()});
    if (m_pNext)
        m_pNext->failed(error);
}

RecordedLink::RecordedLink(std::vector<LinkEvent> events, int interruptSignal)
    : m_events(std::move(events)), m_nInterruptSignal(interruptSignal)
{
}

void RecordedLink::diverge()
{
    m_bDiverged = true;
    throw CSerialException(EPROTO);
}

const LinkEvent &RecordedLink::next(LinkEvent::Kind kind)
{
    // Once the link has diverged, every later call diverges again, so replayedExactly() stays
    // false.
    if (m_bDiverged || m_nNext >= m_events.size())
        diverge();
    const LinkEvent &event = m_events[m_nNext];
    if (event.kind == LinkEvent::Kind::Failed) {
        // The cursor moves past the failure before the throw, so the next line operation meets the
        // event that follows it.
        ++m_nNext;
        throw CSerialException(uint32_t(event.error));
    }
    if (event.kind != kind)
        diverge();
    return event;
}

void RecordedLink::TransmitChar(uint8_t byte)
{
    const LinkEvent &event = next(LinkEvent::Kind::Sent);
    // The byte is compared with the one at m_nSentInEvent in the current command. The event is
    // consumed only when its last byte has matched; e.g. a three-byte command takes three
    // TransmitChar calls.
    if (m_nSentInEvent >= event.bytes.size() || event.bytes[m_nSentInEvent] != byte)
        diverge();
    if (++m_nSentInEvent == event.bytes.size()) {
        m_nSentInEvent = 0;
        ++m_nNext;
    }
}

uint32_t RecordedLink::Read(void *buffer, uint32_t count)
{
    const LinkEvent &event = next(LinkEvent::Kind::Received);
    // A recorded read longer than the buffer cannot be reproduced. A shorter one is returned as it
    // was, so the download sees the same short count.
    if (event.bytes.size() > count)
        diverge();
    if (!event.bytes.empty())
        std::memcpy(buffer, event.bytes.data(), event.bytes.size());
    ++m_nNext;
    return uint32_t(event.bytes.size());
}

void RecordedLink::Wait(uint32_t)
{
    // Waits take no time. Only after the last event, and only when a signal was given, does a wait
    // throw Interrupted, ending the replay where the recorded download was stopped.
    if (m_nInterruptSignal != 0 && m_nNext >= m_events.size())
        throw platform::Interrupted(m_nInterruptSignal);
}

void RecordedLink::WaitForInput(uint32_t, uint32_t ms, uint32_t)
{
    Wait(ms);
}
