// "Quorvel analyze" on large files, near the size limit of the files it
// reads: wall and CPU time and peak memory against the file's size, and how
// soon Ctrl+C (SIGINT) ends it in the middle of the work (while the file is
// read, and later while it is parsed and figured).
//
//   bench_analyze [--mib N] [--runs N]
//
// Each row is the median of the runs (3 unless told). Figures are best taken
// from a Release build on a quiet machine.

#include "MeasuredRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using Run = bench::MeasuredRun;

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

// Runs the analysis; with interruptAfterMs >= 0, sends SIGINT that long after
// the program can take it, and the wall time is from the signal to the end.
Run analyze(const fs::path &file, bool json, int interruptAfterMs)
{
    std::vector<std::string> arguments{"analyze", file.string()};
    if (json)
        arguments.push_back("--json");
    return bench::runMeasured(QUORVEL_BINARY, arguments, interruptAfterMs);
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
            const Run m = bench::median(results);
            std::printf("%-40s %9.1f %9.0f %9.0f %10.1f %7d\n",
                        (std::string(kind) + ", " + c.name).c_str(), fileMib, m.wallMs, m.cpuMs,
                        double(m.peakKb) / 1024.0, m.status);
        }
    }
    fs::remove_all(dir);
    return 0;
}
