#pragma once

// The line to a chronograph as a download uses it: bytes out one at a time,
// whatever has arrived in, a purge before every command, and the waits
// before an answer is read. CSerialPort is the real line; an in-process
// simulated unit can stand behind the same interface, so that the downloads
// run without a pseudo-terminal or real waits.
//
// Every operation that fails throws, as CSerialPort does: a CSerialException
// for the line, platform::Interrupted for a wait that a signal ended.

#include <cstdint>

class SerialLink
{
public:
    virtual ~SerialLink() = default;

    // Writes one byte, at least 1 ms after the previous one (the unit reads
    // slowly).
    virtual void TransmitChar(uint8_t byte) = 0;
    // Takes up to count bytes that have arrived; never waits.
    virtual uint32_t Read(void *buffer, uint32_t count) = 0;
    // Sets the check value to 0 and discards pending output and input.
    virtual void Purge() = 0;
    // The low 8 bits of the check value; 0 after every Purge.
    virtual uint8_t GetCheckByte() const = 0;
    // A CSerialPort::FlowControl code.
    virtual void SetFlowControl(int code) = 0;
    // The plain wait before an answer is read: ms milliseconds on the line's
    // clock.
    virtual void Wait(uint32_t ms) = 0;
    // The fast read's wait: until count bytes are waiting and the line has
    // then been quiet for quietUs, or ms milliseconds, or a hang-up.
    virtual void WaitForInput(uint32_t count, uint32_t ms, uint32_t quietUs) = 0;
    // Discards what is queued and lets the line go; never throws.
    virtual void Close() = 0;
};
