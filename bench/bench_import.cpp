// Times reading a long plain list of velocities, 1,000,000 lines unless
// told, and says the peak memory it took:
//
//   build/bench/bench_import [--lines N] [--runs N]
//
// Three rows, each the median (by wall time) of the runs, 3 unless told:
// "import" reads the file in this process (readShotFile and the figures of
// its string), its memory the growth of this process's peak resident set
// over what it held before; "analyze" runs `Quorvel analyze FILE` as a user
// does, "json" `Quorvel analyze FILE --json` (every shot's velocity
// written), wall time and peak resident set of the whole program, its
// output read to the end through a pipe as a consumer would.
//
// Goal: each under 1 s and under 100 MB.

#include "analysis/ShotStatistics.h"
#include "importers/Reader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

struct Run {
    double seconds = 0.0;
    double peakMb = 0.0;
};

double peakRssMb(const rusage &usage)
{
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// A chronograph's list: velocities with one decimal around 2800 fps, written
// in blocks so that the file never stands whole in memory here.
bool writeList(const QString &path, long lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    unsigned seed = 12345;
    for (long i = 0; i < lines; ++i) {
        seed = seed * 1103515245u + 12345u;
        block += QByteArray::number(2700.0 + (seed >> 16) % 2000 / 10.0, 'f', 1) + '\n';
        if (block.size() > (1 << 16)) {
            file.write(block);
            block.clear();
        }
    }
    return file.write(block) == block.size() && file.flush();
}

// peakBefore: this process's peak before the first run, which the reads
// grow (a later run reuses what the first took).
Run importInProcess(const QString &path, long lines, double peakBefore)
{
    QElapsedTimer timer;
    timer.start();
    const shots::ShotFile file = importers::readShotFile(path);
    const analysis::StringStatistics stats =
        file.strings.isEmpty() ? analysis::StringStatistics{}
                               : analysis::stringStatistics(file.strings[0].velocitiesFps());
    Run run;
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    run.peakMb = peakRssMb(after) - peakBefore;
    if (!file.isValid() || stats.n != lines) {
        std::fprintf(stderr, "bench_import: read %d of %ld shots: %s\n", stats.n, lines,
                     qPrintable(file.error));
        std::exit(1);
    }
    return run;
}

Run analyzeCommand(const QString &path, bool json)
{
    QElapsedTimer timer;
    timer.start();
    std::fflush(stdout);
    int output[2];
    if (pipe(output) != 0) {
        std::perror("bench_import: pipe");
        std::exit(1);
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        const QByteArray file = path.toLocal8Bit();
        execl(QUORVEL_BINARY, QUORVEL_BINARY, "analyze", file.constData(),
              json ? "--json" : nullptr, nullptr);
        _exit(127);
    }
    close(output[1]);
    long long bytes = 0;
    char block[1 << 16];
    for (ssize_t got; (got = read(output[0], block, sizeof block)) != 0;) {
        if (got > 0)
            bytes += got;
        else if (errno != EINTR)
            break;
    }
    close(output[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakMb = peakRssMb(usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes == 0) {
        std::fprintf(stderr, "bench_import: Quorvel analyze%s failed (%d)\n", json ? " --json" : "",
                     status);
        std::exit(1);
    }
    return run;
}

Run median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

void printRow(const char *name, const Run &run)
{
    std::printf("%-8s %8.3f s %8.1f MB  %s\n", name, run.seconds, run.peakMb,
                run.seconds < 1.0 && run.peakMb < 100.0 ? "within goal" : "OVER GOAL");
}

} // namespace

int main(int argc, char **argv)
{
    long lines = 1000000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--lines") == 0)
            lines = std::max(1L, std::atol(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    if (!dir.isValid() || !writeList(path, lines)) {
        std::fprintf(stderr, "bench_import: cannot write the list\n");
        return 1;
    }
    std::printf("plain list of %ld lines, %lld bytes, median of %d runs\n", lines,
                QFile(path).size(), runs);
    std::vector<Run> commands, jsons;
    for (int i = 0; i < runs; ++i) {
        commands.push_back(analyzeCommand(path, false));
        jsons.push_back(analyzeCommand(path, true));
    }
    // In process last: its peak is measured against what the process held.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    std::vector<Run> imports;
    for (int i = 0; i < runs; ++i)
        imports.push_back(importInProcess(path, lines, peakRssMb(before)));
    printRow("import", median(imports));
    printRow("analyze", median(commands));
    printRow("json", median(jsons));
    return 0;
}
