/*
 * Records the first of SIGINT, SIGTERM or SIGHUP in an atomic and writes a byte to a pipe, so
 * waits that poll the pipe's read end wake up. The pipe is made once, lazily, before handlers are
 * installed or an interruption is requested. Callers poll the atomic through interruptSignal or
 * throwIfInterrupted, and tests drain the pipe and clear the atomic.
 */
#include "platform/Interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform
{

namespace
{

std::atomic<int> s_signal{0};
// The handler touches this atomic, so it must not use a lock.
static_assert(std::atomic<int>::is_always_lock_free);
// The wake pipe: its read end becomes readable with the first interruption.
int s_wake[2] = {-1, -1};
std::once_flag s_wakeMade;

void makeWakePipe()
{
    std::call_once(s_wakeMade, [] {
        // Non-blocking, so the handler's write never blocks once the pipe is full. On failure both
        // ends stay -1.
        if (::pipe2(s_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            s_wake[0] = s_wake[1] = -1;
    });
}

// Only what is safe in a signal handler: an atomic and a write.
void recordInterrupt(int signalNumber)
{
    // The handler runs in the middle of other code, and write may change errno.
    const int savedErrno = errno;
    int none = 0;
    // Only a store over 0 succeeds, so the first signal is kept. Later signals still write a byte.
    s_signal.compare_exchange_strong(none, signalNumber);
    if (s_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(s_wake[1], &byte, 1);
    }
    errno = savedErrno;
}

extern "C" void onInterruptSignal(int signalNumber)
{
    recordInterrupt(signalNumber);
}

} // namespace

void installInterruptHandlers()
{
    makeWakePipe();
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current = {};
        // A signal the process started with ignored stays ignored.
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onInterruptSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void requestInterrupt(int signalNumber)
{
    makeWakePipe();
    recordInterrupt(signalNumber);
}

int interruptSignal()
{
    return s_signal.load();
}

void throwIfInterrupted()
{
    if (const int signalNumber = interruptSignal())
        throw Interrupted(signalNumber);
}

int interruptWakeDescriptor()
{
    makeWakePipe();
    return s_wake[0];
}

const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default: {
        // Per thread, so callers on different threads do not overwrite each other's text. "signal
        // -2147483648" fits in 24 bytes.
        static thread_local char text[24];
        std::snprintf(text, sizeof text, "signal %d", signalNumber);
        return text;
    }
    }
}

void resetInterruptForTesting()
{
    makeWakePipe();
    char bytes[64];
    // The read end is non-blocking, so this drains until read returns 0 or -1.
    while (s_wake[0] >= 0 && ::read(s_wake[0], bytes, sizeof bytes) > 0) {
    }
    s_signal.store(0);
}

} // namespace platform
