#pragma once

// Ending the program on a signal without leaving the serial line behind.
//
// Ctrl+C (SIGINT), kill (SIGTERM) and a closed terminal (SIGHUP) would end
// the program at once: the line's exclusive mode would stay set and the
// files would end mid-way with nothing saying so. Instead the signal is
// recorded; every wait returns at once, the download that waits ends as on a
// line that has gone away, and the program then ends with 128 + the signal.

#include <exception>

namespace platform
{

// What a wait throws once the program has been interrupted.
class Interrupted : public std::exception
{
public:
    explicit Interrupted(int signalNumber) : m_signal(signalNumber) {}
    int signalNumber() const { return m_signal; }
    const char *what() const noexcept override { return "interrupted"; }

private:
    int m_signal;
};

// Catches SIGINT, SIGTERM and SIGHUP for the rest of the process. A signal
// that the process was started with ignored (nohup, a background job) stays
// ignored.
void installInterruptHandlers();

// Records an interruption as the signal would; the first one counts. Safe
// to call from a signal handler once the handlers are installed.
void requestInterrupt(int signalNumber);

// The signal that interrupted the program; 0 while none has.
int interruptSignal();

// Throws Interrupted when the program has been interrupted.
void throwIfInterrupted();

// A descriptor that becomes readable once the program is interrupted, so
// that waits and event loops wake at once; -1 if none could be made.
int interruptWakeDescriptor();

// "SIGTERM", "SIGINT", "SIGHUP", or "signal N" for any other.
const char *signalName(int signalNumber);

// Forgets an interruption, for tests that cause one.
void resetInterruptForTesting();

} // namespace platform
