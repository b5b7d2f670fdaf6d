/*
 * Maps baud rates to termios speed codes and back through one table, and edits a termios record in
 * place for raw mode, line format and flow control. Nothing here touches a device; the caller
 * applies the record. applyLineFormat validates first and changes only a copy, so its EINVAL
 * leaves the caller's record as it was.
 */
#include "serial/LineSettings.h"

#include "serial/SerialPort.h"

#include <cerrno>
#include <iterator>

namespace serial
{

namespace
{

struct Rate {
    uint32_t baud;
    speed_t speed;
};

// Both lookups scan this table linearly: 115200 gives B115200, while an unlisted rate such as
// 14400 gives B0.
constexpr Rate s_rates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Counts outside 5 to 7 map to CS8; applyLineFormat rejects anything outside 5 to 8 before calling
// this, so there only 8 reaches the default.
tcflag_t sizeFlag(uint8_t dataBits)
{
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

} // namespace

speed_t speedFor(uint32_t baud)
{
    for (const Rate &rate : s_rates) {
        if (rate.baud == baud)
            return rate.speed;
    }
    // B0 serves as "not a listed rate", and applyLineFormat rejects it.
    return B0;
}

uint32_t baudFor(speed_t speed)
{
    for (const Rate &rate : s_rates) {
        if (rate.speed == speed)
            return rate.baud;
    }
    return 0;
}

void makeRaw(termios &settings)
{
    settings.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                  IUCLC | IXANY | IMAXBEL);
    settings.c_oflag &= ~tcflag_t(OPOST);
    settings.c_lflag &=
        ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN);
    settings.c_cflag |= CREAD | CLOCAL;
}

int applyLineFormat(termios &settings, uint32_t baud, int parity, uint8_t dataBits, int stopBits)
{
    const speed_t speed = speedFor(baud);
    // All checks run before anything is written, which is what keeps the record unchanged on
    // EINVAL.
    if (speed == B0 || dataBits < 5 || dataBits > 8 ||
        stopBits == CSerialPort::OnePointFiveStopBits)
        return EINVAL;

    termios result = settings;
    cfsetispeed(&result, speed);
    cfsetospeed(&result, speed);

    // CMSPAR turns PARODD into "parity bit always 1" (mark) and its absence
    // into "always 0" (space).
    const tcflag_t parityFlags = PARENB | PARODD | CMSPAR;
    // An unknown parity code matches no case, and the parity bits keep their old values.
    switch (parity) {
    case CSerialPort::EvenParity:
        result.c_cflag = (result.c_cflag & ~parityFlags) | PARENB;
        break;
    case CSerialPort::MarkParity:
        result.c_cflag = (result.c_cflag & ~parityFlags) | PARENB | PARODD | CMSPAR;
        break;
    case CSerialPort::NoParity:
        result.c_cflag &= ~parityFlags;
        break;
    case CSerialPort::OddParity:
        result.c_cflag = (result.c_cflag & ~parityFlags) | PARENB | PARODD;
        break;
    case CSerialPort::SpaceParity:
        result.c_cflag = (result.c_cflag & ~parityFlags) | PARENB | CMSPAR;
        break;
    default:
        break;
    }

    // CSIZE is cleared first because CS5 to CS8 are values of a multi-bit field; setting a new
    // value without clearing the old one would leave a mixture of the two.
    result.c_cflag = (result.c_cflag & ~tcflag_t(CSIZE)) | sizeFlag(dataBits);

    // Any other stop-bit code leaves CSTOPB as it was.
    if (stopBits == CSerialPort::OneStopBit)
        result.c_cflag &= ~tcflag_t(CSTOPB);
    else if (stopBits == CSerialPort::TwoStopBits)
        result.c_cflag |= CSTOPB;

    settings = result;
    return 0;
}

int applyFlowControl(termios &settings, int code)
{
    // Each case changes the record only when it returns 0; the ENOTSUP cases return before
    // touching it.
    switch (code) {
    case CSerialPort::NoFlowControl:
        settings.c_cflag &= ~tcflag_t(CRTSCTS);
        settings.c_iflag &= ~tcflag_t(IXON | IXOFF);
        return 0;
    case CSerialPort::CtsRtsFlowControl:
        settings.c_cflag |= CRTSCTS;
        settings.c_iflag &= ~tcflag_t(IXON | IXOFF);
        return 0;
    case CSerialPort::CtsDtrFlowControl:
    case CSerialPort::DsrRtsFlowControl:
    case CSerialPort::DsrDtrFlowControl:
        // Linux has RTS/CTS hardware handshake only; a DTR or DSR handshake
        // would need the driver to toggle and watch those lines itself.
        return ENOTSUP;
    case CSerialPort::XonXoffFlowControl:
        settings.c_cflag &= ~tcflag_t(CRTSCTS);
        settings.c_iflag |= IXON | IXOFF;
        // 0x11 and 0x13 are the ASCII DC1 and DC3 control characters used as XON and XOFF.
        settings.c_cc[VSTART] = 0x11;
        settings.c_cc[VSTOP] = 0x13;
        return 0;
    default:
        return 0;
    }
}

} // namespace serial
