#pragma once

// How the serial port's settings map onto a termios record. Kept apart from
// CSerialPort so that every mapping can be checked on its own: a
// pseudo-terminal, the only port a test has, keeps neither parity nor
// character size.

#include <cstdint>
#include <termios.h>

namespace serial
{

// Makes the line pass bytes unaltered: no input or output translation, no
// echo, no line editing, no signals, no 0xFF doubling for parity marks; the
// receiver is on and modem status lines are ignored. The parity-checking
// switch (INPCK, IGNPAR), the flow control and VMIN/VTIME are left as they are.
void makeRaw(termios &settings);

// Sets speed, parity, data bits and stop bits. A parity or stop-bit code
// outside its table leaves that setting as it is. Returns 0, or EINVAL for a
// speed that is not a standard rate, a data-bit count outside 5 to 8, or 1.5
// stop bits (which Linux cannot set); the record is then unchanged.
int applyLineFormat(termios &settings, uint32_t baud, int parity, uint8_t dataBits, int stopBits);

// Sets the handshake for a flow-control code (CSerialPort::FlowControl).
// Returns 0, or ENOTSUP for the DTR and DSR handshakes (codes 2 to 4), which
// termios cannot express; the record is then unchanged. Another code changes
// nothing.
int applyFlowControl(termios &settings, int code);

// The termios speed for a rate in bits per second; B0 when it is not one of
// the standard rates.
speed_t speedFor(uint32_t baud);

// The rate in bits per second of a termios speed; 0 when it is unknown.
uint32_t baudFor(speed_t speed);

} // namespace serial
