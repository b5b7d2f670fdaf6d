// Times complete shot and bow force downloads through the command line
// against the simulator, at the default wait and at a short one, and compares
// the wall time with what the protocol's waits and byte spacing add up to.
//
//   build/bench/bench_download [--short-wait MS] [--runs N] [--detail]
//
// Each row is the median (by wall time) of N runs, 3 unless told: a virtual
// machine's neighbours can stall one run by a hundred milliseconds, and one
// such stall says nothing about the program. --detail prints, for every run,
// when each frame reached the unit after the one before, so that the cost of
// start-up, of each exchange and of the end can be told apart.
//
// Goal at the default wait: wall time at most 1.005 times the waits, and the
// program's CPU time at most 0.5% of its wall time. "after ENQ" is the same
// ratio for the exchange alone, from the ENQ's arrival at the unit to the
// program's exit, which leaves out the program's start-up.
//
// The fast rows run the same downloads with --fast against a unit that
// answers like a real one: 2 ms before each answer, then its bytes at the
// line's pace (115200 baud, 11 bits a byte). Their floor is what the line
// itself needs: every byte of every frame and answer at 11 bits, plus the
// millisecond before each byte sent. Goal at the default wait: the exchange
// after the settling wait (wall - 750 ms) at most twice the floor, and CPU at
// most 5% of the wall time. "ENQ-exit" is the exchange without the program's
// start-up: from the ENQ's arrival at the unit to the program's exit.

#include "sim/ChronographSimulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kSettleMs = 750; // the wait after the port opens
bool g_detail = false;
constexpr int kDefaultWait = 625;

struct Result {
    double wallMs = 0;
    double expectedMs = 0;
    double cpuMs = 0;
    long peakKb = 0;
    double protocolMs = 0;         // from the ENQ's arrival at the unit to the program's exit
    double protocolExpectedMs = 0; // the waits and byte spacing after the ENQ
    int status = -1;
    size_t frames = 0;
    double floorMs = 0; // the line's own time for every frame and answer
};

// The waits a download makes for the frames the unit received: two before and
// after ENQ, one before each answer of a block read or the end command, plus a
// millisecond for every byte sent.
double expectedMs(const std::vector<std::vector<uint8_t>> &frames, int waitMs)
{
    double total = kSettleMs;
    for (const auto &frame : frames) {
        total += frame.size(); // one millisecond before every byte
        total += (frame.size() == 1 && frame[0] == 0x05) ? 2.0 * waitMs : waitMs;
    }
    return total;
}

// What the line needs for the frames the unit received and their answers.
double wireFloorMs(const std::vector<std::vector<uint8_t>> &frames)
{
    constexpr double kCharacterMs = 11.0 * 1000.0 / 115200.0;
    double total = 0;
    for (const auto &frame : frames) {
        const size_t answer = frame.size() == 5 ? 32 : 1; // a block, or ACK / end reply
        total += frame.size() * (1.0 + kCharacterMs) + answer * kCharacterMs;
    }
    return total;
}

Result runOnce(sim::ChronographSimulator &unit, const char *mode, int waitMs, bool fast = false)
{
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()) + "-" + mode);
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream ini(dir / "Quorvel.ini");
        if (waitMs != kDefaultWait)
            ini << "[General]\nEE_READ_TIMER=" << waitMs << "\n";
    }
    unit.clearFrames();
    const std::string port = unit.devicePath();
    const std::string csv = (dir / "out.csv").string();

    Result result;
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout); // the child must not repeat what is buffered
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0)
            _exit(127);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The download is archived as usual, but not among the user's own.
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        ::execl(QUORVEL_BINARY, "Quorvel", mode, "--port", port.c_str(), "--csv", csv.c_str(),
                "--overwrite", fast ? "--fast" : static_cast<char *>(nullptr),
                static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();

    result.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    result.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    result.peakKb = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto frames = unit.frameBytes();
    result.frames = frames.size();
    result.expectedMs = expectedMs(frames, waitMs);
    result.floorMs = wireFloorMs(frames);
    // Process start-up and the settling wait come before the ENQ; what
    // follows it is the protocol alone.
    const auto received = unit.frames();
    if (g_detail) {
        auto prev = start;
        for (const auto &f : received) {
            std::fprintf(stderr, "  +%.2f ms  %zu bytes\n",
                         std::chrono::duration<double, std::milli>(f.at - prev).count(),
                         f.bytes.size());
            prev = f.at;
        }
        std::fprintf(stderr, "  exit +%.2f ms\n",
                     std::chrono::duration<double, std::milli>(end - prev).count());
    }
    if (!received.empty()) {
        result.protocolMs =
            std::chrono::duration<double, std::milli>(end - received.front().at).count();
        result.protocolExpectedMs = result.expectedMs - kSettleMs - waitMs - 1;
    }
    fs::remove_all(dir);
    return result;
}

// The run with the median wall time of several.
Result medianRun(sim::ChronographSimulator &unit, const char *mode, int waitMs, int runs,
                 bool fast = false)
{
    std::vector<Result> results;
    for (int run = 0; run < runs; ++run)
        results.push_back(runOnce(unit, mode, waitMs, fast));
    std::sort(results.begin(), results.end(),
              [](const Result &a, const Result &b) { return a.wallMs < b.wallMs; });
    // A failed run is never hidden behind the median.
    for (const Result &r : results)
        if (r.status != 0)
            return r;
    return results[results.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    int shortWait = 20;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short-wait") == 0 && i + 1 < argc) {
            shortWait = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--detail") == 0) {
            g_detail = true;
        } else {
            std::fprintf(stderr, "usage: bench_download [--short-wait MS] [--runs N] [--detail]\n");
            return 2;
        }
    }
    std::printf("median of %d runs per row\n", runs);

    sim::ChronographSimulator unit(sim::Scenario::demo());
    std::string error;
    if (!unit.start(&error)) {
        std::fprintf(stderr, "bench_download: the simulator did not start: %s\n", error.c_str());
        return 1;
    }

    std::printf("%-6s %6s %7s %10s %10s %7s %12s %9s %7s %9s %6s\n", "mode", "wait", "frames",
                "wall ms", "waits ms", "ratio", "after ENQ", "CPU ms", "CPU %", "peak KiB", "exit");
    bool ok = true;
    for (const char *mode : {"shots", "bfm"}) {
        for (const int wait : {kDefaultWait, shortWait}) {
            const Result r = medianRun(unit, mode, wait, runs);
            const double ratio = r.wallMs / r.expectedMs;
            const double cpuShare = 100.0 * r.cpuMs / r.wallMs;
            const double protocolRatio =
                r.protocolExpectedMs > 0 ? r.protocolMs / r.protocolExpectedMs : 0.0;
            std::printf("%-6s %6d %7zu %10.1f %10.1f %7.4f %12.4f %9.1f %7.3f %9ld %6d\n", mode,
                        wait, r.frames, r.wallMs, r.expectedMs, ratio, protocolRatio, r.cpuMs,
                        cpuShare, r.peakKb, r.status);
            ok = ok && r.status == 0;
            if (wait == kDefaultWait && (ratio > 1.005 || cpuShare > 0.5))
                std::printf("  ^ misses the goal (ratio <= 1.005, CPU <= 0.5%%)\n");
        }
    }

    // The fast read against a unit with a real unit's pace.
    sim::Faults paced;
    paced.answerDelay = std::chrono::milliseconds(2);
    paced.lineRate = true;
    unit.setFaults(paced);
    std::printf("\nfast read, unit answering after 2 ms at 115200 baud:\n");
    std::printf("%-6s %6s %7s %10s %10s %12s %7s %12s %7s %9s %7s %9s %6s\n", "mode", "wait",
                "frames", "wall ms", "floor ms", "exchange ms", "ratio", "ENQ-exit ms", "ratio",
                "CPU ms", "CPU %", "peak KiB", "exit");
    for (const char *mode : {"shots", "bfm"}) {
        const Result r = medianRun(unit, mode, kDefaultWait, runs, true);
        const double exchangeMs = r.wallMs - kSettleMs;
        const double ratio = exchangeMs / r.floorMs;
        const double cpuShare = 100.0 * r.cpuMs / r.wallMs;
        std::printf("%-6s %6d %7zu %10.1f %10.1f %12.1f %7.3f %12.1f %7.3f %9.1f %7.3f %9ld %6d\n",
                    mode, kDefaultWait, r.frames, r.wallMs, r.floorMs, exchangeMs, ratio,
                    r.protocolMs, r.protocolMs / r.floorMs, r.cpuMs, cpuShare, r.peakKb, r.status);
        ok = ok && r.status == 0;
        const double wallGoal = std::strcmp(mode, "bfm") == 0 ? 1300.0 : 1000.0;
        if (r.wallMs > wallGoal || ratio > 2.0 || cpuShare > 5.0)
            std::printf(
                "  ^ misses the goal (wall <= %.0f ms, exchange <= 2 x floor, CPU <= 5%%)\n",
                wallGoal);
    }
    unit.stop();
    return ok ? 0 : 1;
}
