// Listing a large archive: 2,000 downloads (shots and bow force, alternating)
// written once, then listed as "Quorvel history" lists them. The first list
// reads every part of every download and checks it against its manifest;
// the warm ones, timed, find each part as it was checked (its stamp
// unchanged) and read only what they must.
//
//   build/bench/bench_history [--count N] [--runs N]   (defaults: 2000 downloads, 5 runs)
//
// The goal: the warm list of 2,000 downloads under 1 s (median of the runs).

#include "archive/DownloadArchive.h"
#include "support/ArchiveRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int count = 2000;
    int runs = 5;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--count"))
            count = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--runs"))
            runs = arguments[i + 1].toInt();
    }
    if (count <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_history [--count N] [--runs N]\n");
        return 2;
    }

    QTemporaryDir dir;
    const archive::DownloadArchive archive(dir.filePath(QStringLiteral("downloads")));
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const archive::WriteResult written = archive.write(testsupport::demoRecord(
            i % 2 ? QStringLiteral("bfm") : QStringLiteral("shots"), start.addSecs(i * 600)));
        if (!written.ok()) {
            std::fprintf(stderr, "cannot write: %s\n", qPrintable(written.error));
            return 1;
        }
    }
    std::printf("wrote %d downloads in %.2f s\n", count, timer.elapsed() / 1000.0);

    timer.restart();
    const archive::ListResult cold = archive.list();
    std::printf("first list: %lld downloads in %.3f s\n", qlonglong(cold.entries.size()),
                timer.elapsed() / 1000.0);
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        const archive::ListResult warm = archive.list();
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        const auto damaged =
            std::count_if(warm.entries.cbegin(), warm.entries.cend(),
                          [](const archive::ArchiveEntry &e) { return e.isDamaged(); });
        if (!warm.ok() || warm.entries.size() != count || damaged != 0) {
            std::fprintf(stderr, "the list is wrong: %s, %lld entries, %lld damaged\n",
                         qPrintable(warm.error), qlonglong(warm.entries.size()),
                         qlonglong(damaged));
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("warm list: median %.3f s, fastest %.3f s, slowest %.3f s over %d runs\n",
                seconds[seconds.size() / 2], seconds.front(), seconds.back(), runs);
    return 0;
}
