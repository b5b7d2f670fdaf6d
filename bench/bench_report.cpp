// `Quorvel report` of long shot lists, as a user runs it: wall time, CPU
// time, the program's peak memory and the size of the PDF, and how soon
// Ctrl+C (SIGINT) in the middle of the work ends it.
//
//   build/bench/bench_report [--lines N] [--mib N] [--runs N]
//
// Rows: a plain list of 1,000,000 velocities (--lines), and one of about
// 63 MiB (--mib), near the 64 MiB a file may have; each the median (by wall
// time) of the runs, 3 unless told. Goal for the million shots: under 3 s
// and a PDF under 5 MB.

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
    double peakMib = 0.0;
    double pdfMib = 0.0;
    int status = -1;
};

// A chronograph's list: one velocity a line, about 2800 fps with one
// decimal, until `lines` lines or `bytes` bytes.
void writeList(const fs::path &path, long long lines, long long bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << "Velocity\n";
    unsigned seed = 12345;
    long long written = 9;
    char line[32];
    for (long long i = 0; i < lines && written < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int n =
            std::snprintf(line, sizeof line, "%.1f\n", 2700.0 + (seed >> 16) % 2000 / 10.0);
        out.write(line, n);
        written += n;
    }
}

bool catchesSigint(pid_t child)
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

// Runs the report; with interruptAfterMs >= 0, sends SIGINT that long after
// the program can take it, and the wall time is from the signal to the end.
Run report(const fs::path &list, const fs::path &pdf, int interruptAfterMs)
{
    std::fflush(stdout);
    auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        ::execl(QUORVEL_BINARY, "Quorvel", "report", list.c_str(), "-o", pdf.c_str(), "--overwrite",
                "--no-notes", static_cast<char *>(nullptr));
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
    run.peakMib = double(usage.ru_maxrss) / 1024.0;
    std::error_code error;
    const auto size = fs::file_size(pdf, error);
    run.pdfMib = error ? 0.0 : double(size) / (1024.0 * 1024.0);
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
    long long lines = 1000000;
    long long mib = 63;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--lines") == 0)
            lines = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--mib") == 0)
            mib = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    const fs::path dir =
        fs::temp_directory_path() / ("quorvel-bench-report-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::printf("%-36s %9s %9s %9s %9s %9s %7s\n", "case", "file MiB", "wall ms", "CPU ms",
                "peak MiB", "PDF MiB", "status");
    struct List {
        std::string name;
        long long lines;
        long long bytes;
    };
    for (const List &list : {List{std::to_string(lines) + " shots", lines, 1LL << 62},
                             List{std::to_string(mib) + " MiB list", 1LL << 62, mib << 20}}) {
        const fs::path file = dir / "list.txt";
        const fs::path pdf = dir / "report.pdf";
        writeList(file, list.lines, list.bytes);
        const double fileMib = double(fs::file_size(file)) / (1024.0 * 1024.0);
        struct Case {
            std::string name;
            int interruptAfterMs;
        };
        for (const Case &c : {Case{"", -1}, Case{", SIGINT after 300 ms: to exit", 300}}) {
            std::vector<Run> results;
            for (int i = 0; i < runs; ++i) {
                fs::remove(pdf);
                results.push_back(report(file, pdf, c.interruptAfterMs));
            }
            const Run m = median(results);
            std::printf("%-36s %9.1f %9.0f %9.0f %9.1f %9.2f %7d\n", (list.name + c.name).c_str(),
                        fileMib, m.wallMs, m.cpuMs, m.peakMib, m.pdfMib, m.status);
        }
    }
    fs::remove_all(dir);
    return 0;
}
