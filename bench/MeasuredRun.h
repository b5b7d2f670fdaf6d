#pragma once

// The program run as a user runs it, measured from outside: wall time, CPU
// time and peak memory of the whole process, and how soon Ctrl+C (SIGINT)
// sent in the middle of its work ends it. Shared by the benchmarks of the
// command line's long work.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench
{

struct MeasuredRun {
    double wallMs = 0.0;
    double cpuMs = 0.0;
    long peakKb = 0;
    int status = -1;
};

// True once the child has its SIGINT handler in place (its /proc status
// says so), so that a signal then reaches the work, not the start-up.
inline bool catchesSigint(pid_t child)
{
    const std::string path = "/proc/" + std::to_string(child) + "/status";
    for (int i = 0; i < 5000; ++i) {
        std::ifstream status(path);
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::strtoull(line.c_str() + 7, nullptr, 16) >> (SIGINT - 1)) & 1)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Runs `program` with `arguments`, its output to /dev/null; with
// interruptAfterMs >= 0, sends SIGINT that long after the program can take
// it, and the wall time is from the signal to the end.
inline MeasuredRun runMeasured(const char *program, const std::vector<std::string> &arguments,
                               int interruptAfterMs)
{
    using Clock = std::chrono::steady_clock;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        ::execv(program, argv.data());
        _exit(127);
    }
    if (interruptAfterMs >= 0 && catchesSigint(child)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(interruptAfterMs));
        start = Clock::now();
        ::kill(child, SIGINT);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    MeasuredRun run;
    run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The run of median wall time.
template <typename Run> Run median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Run &a, const Run &b) { return a.wallMs < b.wallMs; });
    return runs[runs.size() / 2];
}

} // namespace bench
