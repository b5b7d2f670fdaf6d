// "Quorvel analyze" on large files, near the size limit of the files it
// reads: wall and CPU time and peak memory against the file's size, and how
// soon Ctrl+C (SIGINT) ends it in the middle of the work (while the file is
// read, and later while it is parsed and figured).
//
//   bench_analyze [--mib N] [--runs N]
//
// Each row is the median of the runs (3 unless told). Figures are best taken
// from a Release build on a quiet machine.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

struct Run {
    double wallMs = 0.0;
    double cpuMs = 0.0;
    long peakKb = 0;
    int status = -1;
};

// A shot file of 32 strings, or a bow force file, of about `bytes`.
void writeFile(const fs::path &path, bool bow, long long bytes)
{
    std::ofstream out(path, std::ios::binary);
    long long written = 0;
    if (bow) {
        out << "Distance, Weight, Notes\r\n 0.00, 0.00, Baseline\r\n";
        for (long long i = 0; written < bytes; ++i) {
            char line[64];
            const int n = std::snprintf(line, sizeof line, "%6.2f, %6.2f, Pull Weight\r\n",
                                        double(i % 3000) / 100.0, double(i % 7000) / 100.0);
            out.write(line, n);
            written += n;
        }
        return;
    }
    const long long perString = bytes / 32;
    for (int string = 1; string <= 32; ++string) {
        out << "STRING " << (string < 10 ? "0" : "") << string << "\r\nSHOT,VELOCITY\r\n";
        long long inString = 0;
        for (long long shot = 1; inString < perString; ++shot) {
            char line[48];
            const int n = std::snprintf(line, sizeof line, "%lld,%.1f\r\n", shot,
                                        280.0 + double(shot % 500) / 10.0);
            out.write(line, n);
            inString += n;
        }
        written += inString;
        out << "\r\n";
    }
}

bool catchesSigint(pid_t child)
{
    const std::string path = "/proc/" + std::to_string(child) + "/status";
    for (int i = 0; i < 2000; ++i) {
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

// Runs the analysis; with interruptAfterMs >= 0, sends SIGINT that long after
// the program can take it, and the wall time is from the signal to the end.
Run analyze(const fs::path &file, bool json, int interruptAfterMs)
{
    std::fflush(stdout);
    auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        ::execl(QUORVEL_BINARY, "Quorvel", "analyze", file.c_str(),
                json ? "--json" : static_cast<char *>(nullptr), static_cast<char *>(nullptr));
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
    Run run;
    run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

Run median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Run &a, const Run &b) { return a.wallMs < b.wallMs; });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    long long mib = 60;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mib") == 0)
            mib = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    const fs::path dir =
        fs::temp_directory_path() / ("quorvel-bench-analyze-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::printf("%-40s %9s %9s %9s %10s %7s\n", "case", "file MiB", "wall ms", "CPU ms", "peak MiB",
                "status");
    for (const bool bow : {false, true}) {
        const fs::path file = dir / (bow ? "bow.csv" : "shots.csv");
        writeFile(file, bow, mib * 1024 * 1024);
        const double fileMib = double(fs::file_size(file)) / (1024.0 * 1024.0);
        const char *kind = bow ? "bow force" : "shots";
        struct Case {
            std::string name;
            bool json;
            int interruptAfterMs;
        };
        // 100 ms in, the file is being read; 1500 ms in, it is being parsed
        // or its figures made, which ask for no stop: the work is left.
        for (const Case &c : {Case{"table", false, -1}, Case{"json", true, -1},
                              Case{"SIGINT after 100 ms: to exit", false, 100},
                              Case{"SIGINT after 1500 ms: to exit", true, 1500}}) {
            std::vector<Run> results;
            for (int i = 0; i < runs; ++i)
                results.push_back(analyze(file, c.json, c.interruptAfterMs));
            const Run m = median(results);
            std::printf("%-40s %9.1f %9.0f %9.0f %10.1f %7d\n",
                        (std::string(kind) + ", " + c.name).c_str(), fileMib, m.wallMs, m.cpuMs,
                        double(m.peakKb) / 1024.0, m.status);
        }
    }
    fs::remove_all(dir);
    return 0;
}
