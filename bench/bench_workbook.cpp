// Reading a large ShotView workbook: a 100-sheet .xlsx made with libxlsxwriter
// the way ShotView lays out a session (title, header, shots as text, "-", the
// summary), read from memory by the workbook reader. Prints the file's size,
// the median wall and CPU time of the reads and the peak memory a read adds.
//
//   build/bench/bench_workbook [--sheets N] [--shots N] [--runs N]
//                              (defaults: 100 sheets, 60 shots, 5 runs)

#include "importers/Reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace
{

// Scans every argument, not only pairs, for the first one equal to name and takes the argument
// after it; a value that atoi reads as 0 or less becomes 1, and a name given as the last argument
// is ignored, so the fallback is used.
int option(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    }
    return fallback;
}

// Writes the workbook with libxlsxwriter, then reads the whole file back so that main can time
// reads from memory alone; an empty array means the close or the read-back failed, and main stops
// on that.
QByteArray makeWorkbook(const QString &path, int sheets, int shots)
{
    lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
    char text[64];
    for (int sheet = 0; sheet < sheets; ++sheet) {
        std::snprintf(text, sizeof text, "Load %d", sheet + 1);
        lxw_worksheet *worksheet = workbook_add_worksheet(workbook, text);
        worksheet_write_string(worksheet, 0, 0, text, nullptr);
        const char *header[] = {
            "#",    "Speed (FPS)", "Δ AVG (FPS)", "KE (FT-LB)", "Power Factor (kgr⋅ft/s)",
            "Time", "Clean Bore",  "Cold Bore",   "Shot Notes"};
        for (int column = 0; column < 9; ++column)
            worksheet_write_string(worksheet, 1, lxw_col_t(column), header[column], nullptr);
        for (int shot = 0; shot < shots; ++shot) {
            const lxw_row_t row = lxw_row_t(2 + shot);
            std::snprintf(text, sizeof text, "%d", shot + 1);
            worksheet_write_string(worksheet, row, 0, text, nullptr);
            // Speed cycles through 61 values from 2750.0 to 2810.0, offset per sheet: sheet 0,
            // shot 1 gives 37 % 61 = 37, so 2787.0.
            std::snprintf(text, sizeof text, "%.1f", 2750.0 + (shot * 37 + sheet * 11) % 61);
            worksheet_write_string(worksheet, row, 1, text, nullptr);
            // Deviation runs from -30.0 to 30.0; shot 1 gives 37 - 30 = 7.0.
            std::snprintf(text, sizeof text, "%.1f", double((shot * 37) % 61) - 30.0);
            worksheet_write_string(worksheet, row, 2, text, nullptr);
            // Minutes wrap at 60 shots, so shot 75 is written as 1:01:15 PM.
            std::snprintf(text, sizeof text, "1:%02d:%02d PM", shot / 60 % 60, shot % 60);
            worksheet_write_string(worksheet, row, 5, text, nullptr);
        }
        // The "-" row comes right after the last shot; with 60 shots it is row 62, and the five
        // labels fill rows 63 to 67.
        const lxw_row_t summary = lxw_row_t(2 + shots);
        worksheet_write_string(worksheet, summary, 0, "-", nullptr);
        const char *labels[] = {"AVERAGE SPEED", "STD DEV", "SPREAD", "SESSION NOTE", "DATE"};
        const char *values[] = {"2780.0", "17.6", "60.0", "", "April 6, 2024 at 1:52 PM"};
        for (int i = 0; i < 5; ++i) {
            worksheet_write_string(worksheet, lxw_row_t(summary + 1 + i), 0, labels[i], nullptr);
            // An empty value, here the session note, leaves column 1 unwritten rather than holding
            // an empty string.
            if (*values[i])
                worksheet_write_string(worksheet, lxw_row_t(summary + 1 + i), 1, values[i],
                                       nullptr);
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The process's peak resident memory in kB (VmHWM), which writing 5 to
// clear_refs sets back to the present size.
long peakKb()
{
    // std::atol skips the spaces after the key and stops at " kB"; the result is -1 if no such
    // line is found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The present resident size in kB, the baseline that a run's peak is compared with.
long currentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The process's CPU time, which a busy machine does not inflate as it does
// the wall time.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// True only if the write to clear_refs went through; otherwise VmHWM may still hold the peak of
// writing the workbook.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int sheets = option(argc, argv, "--sheets", 100);
    const int shots = option(argc, argv, "--shots", 60);
    const int runs = option(argc, argv, "--runs", 5);

    QTemporaryDir dir;
    // The file is read once here, so each run times only the parse of the same bytes, with no disk
    // access.
    const QByteArray bytes =
        makeWorkbook(dir.filePath(QStringLiteral("bench.xlsx")), sheets, shots);
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "bench_workbook: the workbook could not be written\n");
        return 1;
    }

    std::vector<double> times;
    std::vector<double> cpuTimes;
    // The largest growth over all runs, not the median.
    long addedKb = 0;
    for (int run = 0; run < runs; ++run) {
        // The peak is reset before the baseline is taken, so that VmHWM starts equal to the VmRSS
        // read just after.
        const bool reset = resetPeak();
        const long before = currentKb();
        const double cpuStart = cpuMs();
        const auto start = std::chrono::steady_clock::now();
        const shots::ShotFile file = importers::readShotBytes(bytes, QStringLiteral("bench"));
        const auto end = std::chrono::steady_clock::now();
        cpuTimes.push_back(cpuMs() - cpuStart);
        // Runs whose reset failed add nothing, so addedKb stays 0 if no reset works.
        if (reset)
            addedKb = std::max(addedKb, peakKb() - before);
        qsizetype read = 0;
        for (const shots::ShotString &string : file.strings)
            read += string.shots.size();
        // One string per sheet and sheets × shots shots in all; the count is widened before
        // multiplying.
        if (!file.isValid() || file.strings.size() != sheets || read != qsizetype(sheets) * shots) {
            std::fprintf(stderr, "bench_workbook: read wrong: %s\n", qPrintable(file.error));
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // Wall and CPU times are sorted apart, so their medians can come from different runs; with an
    // even count such as 4, index 2 takes the upper middle.
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::printf("workbook: %d sheets x %d shots, %lld bytes (.xlsx)\n", sheets, shots,
                static_cast<long long>(bytes.size()));
    std::printf("read: median %.1f ms over %d runs (fastest %.1f ms)\n", times[times.size() / 2],
                runs, times.front());
    std::printf("CPU time of a read: median %.1f ms\n", cpuTimes[cpuTimes.size() / 2]);
    std::printf("peak memory added by a read: %.1f MB\n", double(addedKb) / 1024.0);
    return 0;
}
