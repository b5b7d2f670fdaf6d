/*
 * Runs a command's work on a thread of its own while the calling thread blocks in poll on two
 * descriptors: a pipe the worker writes one byte to when done, and the interruption wake
 * descriptor. A signal seen after the wait ends the process at once with _Exit and the status the
 * interrupted callback gives, and the worker is never joined. Otherwise the thread is joined, and
 * runPrinting prints the messages and then the output in 64 KiB blocks, checking for a signal
 * before each block.
 */
#include "app/StoppableWork.h"

#include "app/CommandLine.h"
#include "platform/Interruption.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace commandline
{

namespace
{

int interrupted(const QString &what)
{
    const int signalNumber = platform::interruptSignal();
    printLine(stderr, QStringLiteral("Quorvel: %1 interrupted by %2")
                          .arg(what, QLatin1String(platform::signalName(signalNumber))));
    // With SIGTERM (15) the status is InterruptedBase + 15.
    return InterruptedBase + signalNumber;
}

// Waits until the descriptor of the work's end or of a signal is readable.
void waitForEither(int workDone)
{
    pollfd descriptors[2] = {{workDone, POLLIN, 0},
                             {platform::interruptWakeDescriptor(), POLLIN, 0}};
    // Only EINTR restarts the wait; any other poll error returns at once, and the caller then
    // checks the signal itself.
    while (::poll(descriptors, 2, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

void runUnlessInterrupted(const std::function<void()> &work,
                          const std::function<int()> &interrupted)
{
    int done[2];
    // O_CLOEXEC keeps the pipe's ends out of any program started while the work runs.
    if (::pipe2(done, O_CLOEXEC) != 0) {
        work(); // no thread without a pipe to hear of its end
        return;
    }
    // What the thread uses outlives it: this function either joins it or
    // ends the program without returning.
    std::thread worker([&] {
        work();
        const char byte = 1;
        // The byte's value is unused; it only makes done[0] readable, so the result of the write
        // is ignored.
        [[maybe_unused]] const ssize_t written = ::write(done[1], &byte, 1);
    });
    waitForEither(done[0]);
    if (platform::interruptSignal() != 0) {
        const int status = interrupted();
        // _Exit flushes no stdio streams, so they are flushed here to get the interruption line
        // onto standard error.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    worker.join();
    ::close(done[0]);
    ::close(done[1]);
}

int runPrinting(const QString &what, const std::function<CommandOutput(const StopRequest &)> &work)
{
    const StopRequest stop = [] { return platform::interruptSignal() != 0; };
    CommandOutput output;
    runUnlessInterrupted([&] { output = work(stop); }, [&] { return interrupted(what); });

    // A signal that came after the work ended but before this check still keeps the whole answer
    // from being printed.
    if (platform::interruptSignal() != 0)
        return interrupted(what);
    for (const QString &message : output.messages)
        printLine(stderr, QStringLiteral("Quorvel: ") + message);
    constexpr qsizetype kBlock = 1 << 16;
    for (qsizetype at = 0; at < output.out.size(); at += kBlock) {
        if (platform::interruptSignal() != 0)
            return interrupted(what);
        // For 150000 bytes the blocks are 65536, 65536 and 18928.
        const qsizetype size = std::min(kBlock, output.out.size() - at);
        std::fwrite(output.out.constData() + at, 1, size_t(size), stdout);
        std::fflush(stdout);
    }
    return output.status;
}

} // namespace commandline
