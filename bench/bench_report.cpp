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

// Runs the report; with interruptAfterMs >= 0, sends SIGINT that long after
// the program can take it, and the wall time is from the signal to the end.
Run report(const fs::path &list, const fs::path &pdf, int interruptAfterMs)
{
    const bench::MeasuredRun measured = bench::runMeasured(
        QUORVEL_BINARY, {"report", list.string(), "-o", pdf.string(), "--overwrite", "--no-notes"},
        interruptAfterMs);
    Run run;
    run.wallMs = measured.wallMs;
    run.cpuMs = measured.cpuMs;
    run.peakMib = double(measured.peakKb) / 1024.0;
    std::error_code error;
    const auto size = fs::file_size(pdf, error);
    run.pdfMib = error ? 0.0 : double(size) / (1024.0 * 1024.0);
    run.status = measured.status;
    return run;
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
            const Run m = bench::median(results);
            std::printf("%-36s %9.1f %9.0f %9.0f %9.1f %9.2f %7d\n", (list.name + c.name).c_str(),
                        fileMib, m.wallMs, m.cpuMs, m.peakMib, m.pdfMib, m.status);
        }
    }
    fs::remove_all(dir);
    return 0;
}
