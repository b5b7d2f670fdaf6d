#pragma once

// The serial line to the chronograph: a thin layer over termios and ioctl.
//
// Every operation that fails throws a CSerialException carrying the errno
// value of the failed call; none reports failure through its result. All
// operations run on the caller's thread.

#include "serial/SerialLink.h"

#include <cstdint>
#include <string>

class CSerialPort : public SerialLink
{
public:
    // Parity codes of Open; code 0 is even parity, not none.
    enum Parity { EvenParity = 0, MarkParity, NoParity, OddParity, SpaceParity };
    enum StopBits { OneStopBit = 0, OnePointFiveStopBits, TwoStopBits };
    enum FlowControl {
        NoFlowControl = 0,
        CtsRtsFlowControl,
        CtsDtrFlowControl,
        DsrRtsFlowControl,
        DsrDtrFlowControl,
        XonXoffFlowControl
    };

    // Bits of the mask that ClearError returns.
    enum LineError : uint32_t {
        RxOverflowError = 0x0001, // the driver's input buffer was full: bytes lost
        OverrunError = 0x0002,    // the UART's receiver overran: bytes lost
        ParityError = 0x0004,
        FramingError = 0x0008,
        BreakError = 0x0010 // a break condition arrived
    };

    // The settings a device has before this program changes them.
    struct Config {
        uint32_t baudRate = 0; // 0 when the speed is not a standard rate
        uint8_t dataBits = 8;  // 5 to 8
        int parity = NoParity; // a Parity code
        int stopBits = OneStopBit;
        int flowControl = NoFlowControl; // NoFlowControl, CtsRtsFlowControl or
                                         // XonXoffFlowControl; -1 for a mix
    };

    CSerialPort();
    ~CSerialPort() override;
    CSerialPort(const CSerialPort &) = delete;
    CSerialPort &operator=(const CSerialPort &) = delete;

    // Opens the device for exclusive reading and writing and sets a raw line
    // with the speed, character format and flow control given. The port
    // counts as open from the moment the device is opened: when a later step
    // fails, it stays open and the owner closes it.
    void Open(const std::string &port, uint32_t baud, int parity, uint8_t dataBits, int stopBits,
              int flowControl);

    // Discards pending output and input, then closes the device if it is
    // open; never throws, does nothing on a closed port.
    void Close() override;
    bool IsOpen() const { return m_hComm >= 0; }

    // Takes up to count bytes that have arrived. With Set0Timeout in force it
    // never waits: nothing waiting gives 0. A line that has gone away (the
    // adapter unplugged, the other end hung up) throws.
    uint32_t Read(void *buffer, uint32_t count) override;

    // Waits until the millisecond clock has moved on by at least 1 ms from
    // its value at entry, then writes the byte.
    void TransmitChar(uint8_t byte) override;

    // Sets the check value to 0, then discards pending output, then pending
    // input.
    void Purge() override;

    // Returns the LineError bits for the errors the line has seen since the
    // last call (or since Open). A device that keeps no error counters, such
    // as a pseudo-terminal, gives 0.
    void ClearError(uint32_t &errors);

    // Ends a break condition on the transmit line.
    void ClearBreak();

    // Accepted for compatibility: the kernel sizes its own queues. Fails
    // only on a closed port.
    void Setup(uint32_t inQueue, uint32_t outQueue);

    // Makes every read return at once with what has arrived (VMIN 0, VTIME 0).
    void Set0Timeout();

    // Sets the handshake: a FlowControl code. The DTR and DSR handshakes
    // (2 to 4) have no Linux form and throw ENOTSUP; other codes change nothing.
    void SetFlowControl(int code) override;

    // Checks that the named device exists and is a terminal, and reads its
    // present settings.
    static void GetDefaultConfig(const std::string &port, Config &config);

    // Returns once at least ms milliseconds have passed on the monotonic
    // clock, sleeping meanwhile (through the installed wait handler, if any).
    // Once the program is interrupted it ends at once and throws
    // platform::Interrupted.
    static void Delay(uint32_t ms);
    // The link's plain wait: Delay.
    void Wait(uint32_t ms) override { Delay(ms); }

    // The wait of the fast read: returns once at least count bytes are
    // waiting to be read and the line has then been quiet for quietUs
    // microseconds, or once ms milliseconds have passed, or at once when the
    // line has hung up. It sleeps in poll() on the line and on the
    // interruption's descriptor, so a signal ends it as it ends Delay (and
    // throws platform::Interrupted). It reads nothing: the read that follows
    // takes the bytes exactly as after Delay.
    void WaitForInput(uint32_t count, uint32_t ms, uint32_t quietUs) override;

    // One character on the unit's line (115200 baud, 8 data bits, parity,
    // one stop bit: 11 bits), in microseconds, rounded up.
    static constexpr uint32_t kCharacterTimeUs = 96;

    // The low 8 bits of the check value; 0 after every Purge.
    uint8_t GetCheckByte() const override { return uint8_t(m_nCheck & 0xFF); }

private:
    void throwIfClosed() const;
    void readLineErrorCounters(bool report, uint32_t *errors);

    int m_hComm = -1;          // the device's file descriptor; -1 while closed
    uint32_t m_nCheck = 0;     // check value, set to 0 by Purge
    bool m_bLocked = false;    // this object holds the flock on the device
    bool m_bExclusive = false; // this object set TIOCEXCL on the device
    // Line error counters at the last ClearError (or Open).
    uint32_t m_nFrameCount = 0;
    uint32_t m_nParityCount = 0;
    uint32_t m_nOverrunCount = 0;
    uint32_t m_nBufferOverrunCount = 0;
    uint32_t m_nBreakCount = 0;
};

// The one port of the program while a download runs; nullptr otherwise.
extern CSerialPort *g_pSerialPort;
