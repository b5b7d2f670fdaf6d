#pragma once

// A download's exchange with the unit, kept so that it can be run again.
//
// LinkRecorder watches a download's line (DownloadSession::SetLinkObserver)
// and keeps every byte sent, every read with what it returned (an empty read
// included: the download decides on it), and the error that ended a line
// operation. RecordedLink plays such a record back as the line: the same
// download run against it takes exactly the same branches and writes the
// same files, with no unit and no waits.

#include "download/DownloadSession.h"
#include "serial/SerialLink.h"

#include <cstdint>
#include <vector>

struct LinkEvent {
    enum class Kind { Sent, Received, Failed };
    Kind kind = Kind::Sent;
    std::vector<uint8_t> bytes; // Sent: the bytes of one command; Received: what one read returned
    int error = 0;              // Failed: the errno of the line operation
    int64_t atMs = 0;           // when it happened, from the recorder's start
};

class LinkRecorder : public LinkObserver
{
public:
    LinkRecorder();
    void sent(uint8_t byte) override;
    void received(const uint8_t *bytes, uint32_t count) override;
    void failed(const CSerialException &error) override;
    // Another observer that sees the line after the recorder; nullptr for none.
    void setNext(LinkObserver *next) { m_pNext = next; }

    const std::vector<LinkEvent> &events() const { return m_events; }
    // True once the unit has answered anything at all.
    bool gotAnswer() const { return m_bGotAnswer; }

private:
    int64_t elapsedMs() const;

    std::vector<LinkEvent> m_events;
    int64_t m_startNs = 0;
    bool m_bGotAnswer = false;
    LinkObserver *m_pNext = nullptr;
};

class RecordedLink : public SerialLink
{
public:
    // interruptSignal: the signal that ended the recorded download in a wait
    // after its last event, or 0.
    explicit RecordedLink(std::vector<LinkEvent> events, int interruptSignal = 0);

    void TransmitChar(uint8_t byte) override;
    uint32_t Read(void *buffer, uint32_t count) override;
    void Purge() override {}
    uint8_t GetCheckByte() const override { return 0; }
    void SetFlowControl(int) override {}
    void Wait(uint32_t ms) override;
    void WaitForInput(uint32_t count, uint32_t ms, uint32_t quietUs) override;
    void Close() override {}

    // True when the download took every event of the record, no more and no
    // fewer, in the same order.
    bool replayedExactly() const { return !m_bDiverged && m_nNext == m_events.size(); }

private:
    // The next event, which must be of the kind; a Failed event throws its
    // error. A record that does not fit throws EPROTO.
    const LinkEvent &next(LinkEvent::Kind kind);
    void diverge();

    std::vector<LinkEvent> m_events;
    size_t m_nNext = 0;
    size_t m_nSentInEvent = 0;
    int m_nInterruptSignal = 0;
    bool m_bDiverged = false;
};
