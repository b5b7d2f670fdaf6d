// Soak: many downloads in a row in one process, through the window's own
// code path (the buttons' command dispatch, the save dialog answered by a
// recording host), shots and bow force alternating, against the simulator
// with a short wait. Checks that nothing accumulates - open descriptors,
// memory, objects under the window - and that every download writes exactly
// the same files as the first of its kind.
//
//   build/bench/bench_soak [--count N] [--wait MS]   (defaults: 200 downloads, 10 ms)
//
// The wait (EE_READ_TIMER) is a fixed time before each read, with no retry.
// The simulator's thread and the pseudo-terminal's delivery are scheduled like
// any other work, so on a machine busy with other programs an answer can come
// later than a 10 ms wait and that download ends short (its box is printed).
// Such misses come from the load, not from the program (traced: the program
// reads 10.6 ms after its request, the simulator's thread picks the request up
// 100 ms late); --wait with a longer time shows whether anything else is wrong.

#include "app/MainDlg.h"
#include "platform/DeviceRegister.h"
#include "platform/LocalTime.h"
#include "platform/RecordingModalHost.h"
#include "sim/ChronographSimulator.h"
#include "support/DownloadRig.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <malloc.h>
#include <map>
#include <string>

namespace
{

constexpr int kDefaultReadWaitMs = 10;
// Downloads before the first measurement: the first ones fill Qt's caches
// (fonts, styles, the desktop's application list) once for good.
constexpr int kWarmUp = 4;
// Growth allowed between the first measurement and the last.
constexpr long kFdTolerance = 0;
constexpr long kObjectTolerance = 0;
constexpr long kRssToleranceKb = 2048;
constexpr long kHeapToleranceKb = 512;

struct Sample {
    long fds = 0;
    long rssKb = 0;
    long hwmKb = 0;
    long heapKb = 0;        // bytes malloc holds for the program
    long dialogObjects = 0; // QObjects below the window
    long topLevelWidgets = 0;
    long allWidgets = 0;
};

long openDescriptors()
{
    long count = 0;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        ::closedir(dir);
        --count; // the directory's own descriptor
    }
    return count;
}

long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

Sample measure(const CMainDlg &dialog)
{
    // Memory that malloc has free but still holds would hide or fake growth.
    ::malloc_trim(0);
    Sample sample;
    sample.fds = openDescriptors();
    sample.rssKb = statusKb("VmRSS");
    sample.hwmKb = statusKb("VmHWM");
    sample.heapKb = long(::mallinfo2().uordblks / 1024);
    sample.dialogObjects = dialog.findChildren<QObject *>().size();
    sample.topLevelWidgets = QApplication::topLevelWidgets().size();
    sample.allWidgets = QApplication::allWidgets().size();
    return sample;
}

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().left(16);
}

// The 1, 5 and 15 minute load averages: how busy the machine was.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.mid(0, 3).join(' ');
}

struct Kind {
    const char *name;
    int button;
    QStringList files; // in the working directory; the CSV file is added
};

// Stops the deferred deletions and posted events of one button press from
// piling up, as the window's own event loop does between presses.
void letTheEventLoopRun()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    int count = 200;
    int readWaitMs = kDefaultReadWaitMs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc) {
            readWaitMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_soak [--count N] [--wait MS]\n");
            return 2;
        }
    }
    if (count < kWarmUp + 2) {
        std::fprintf(stderr, "bench_soak: --count must be at least %d\n", kWarmUp + 2);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));

    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "bench_soak: no working directory\n");
        return 1;
    }
    // The downloads are archived as usual, but not among the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
    {
        QFile ini(QStringLiteral("Quorvel.ini"));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write(QByteArray("[Browser]\nBrowserType=2\n[General]\nEE_READ_TIMER=") +
                      QByteArray::number(readWaitMs) + "\n") < 0) {
            std::fprintf(stderr, "bench_soak: cannot write Quorvel.ini\n");
            return 1;
        }
    }

    sim::ChronographSimulator unit(sim::Scenario::demo());
    std::string error;
    if (!unit.start(&error)) {
        std::fprintf(stderr, "bench_soak: the simulator did not start: %s\n", error.c_str());
        return 1;
    }
    const std::string device = unit.devicePath();
    platform::setSerialDeviceSourceForTesting([device] {
        return std::vector<platform::SerialDevice>{{"\\Device\\Simulator", device}};
    });
    platform::setLocalTimeSource(testsupport::fixedTestTime);
    platform::RecordingModalHost host;
    platform::setModalHost(&host);

    const Kind kinds[] = {
        {"shots", IDC_RETRIEVE_SHOTS, {"shots.txt", "shots.log"}},
        {"bfm", IDC_DOWNLOAD_BFM, {"bfm.txt", "bfm.log"}},
    };
    std::map<std::string, QByteArrayList> firstHashes;
    std::map<std::string, double> totalMs;
    int differing = 0, incomplete = 0, withBoxes = 0;
    Sample start, end;
    bool ok = true;
    const QByteArray loadAtStart = loadAverage();
    const auto soakStart = std::chrono::steady_clock::now();
    {
        CMainDlg dialog;
        dialog.OnInitDialog();
        for (int i = 0; i < count; ++i) {
            const Kind &kind = kinds[i % 2];
            const QString csv = work.filePath(QStringLiteral("%1.csv").arg(kind.name));
            QStringList files = kind.files;
            files << csv;
            for (const QString &file : files)
                QFile::remove(file); // so that every download has to write them again
            unit.clearFrames();
            host.clear();
            host.queueSaveAnswer(csv);

            const auto begin = std::chrono::steady_clock::now();
            dialog.DispatchCommand(kind.button);
            totalMs[kind.name] +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                    .count();
            letTheEventLoopRun();

            QByteArrayList hashes;
            for (const QString &file : files)
                hashes << hashOf(file);
            QStringList lines;
            for (int row = 0; row < dialog.m_ctlRecordList->count(); ++row)
                lines << dialog.m_ctlRecordList->item(row)->text();
            hashes << QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(),
                                               QCryptographicHash::Sha256)
                          .toHex()
                          .left(16);

            const bool complete = dialog.LastDownloadComplete();
            if (!complete)
                ++incomplete;
            if (!host.boxes.isEmpty()) {
                ++withBoxes;
                std::printf("download %d (%s): box \"%s\"\n", i + 1, kind.name,
                            qPrintable(host.boxes.first().text));
            }
            auto first = firstHashes.find(kind.name);
            if (first == firstHashes.end()) {
                firstHashes[kind.name] = hashes;
                std::printf("first %s download: %s\n", kind.name, hashes.join(' ').constData());
            } else if (first->second != hashes) {
                ++differing;
                std::printf("download %d (%s) differs: %s\n", i + 1, kind.name,
                            hashes.join(' ').constData());
            }
            if (i + 1 == kWarmUp)
                start = measure(dialog);
            if ((i + 1) % 20 == 0) {
                const Sample now = measure(dialog);
                std::printf("after %3d: fds %ld, VmRSS %ld KiB, heap %ld KiB, objects %ld\n", i + 1,
                            now.fds, now.rssKb, now.heapKb, now.dialogObjects);
                std::fflush(stdout);
            }
        }
        end = measure(dialog);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - soakStart).count();
    unit.stop();
    platform::setModalHost(nullptr);
    platform::setLocalTimeSource({});
    platform::setSerialDeviceSourceForTesting({});

    struct Row {
        const char *what;
        long start, end, tolerance;
    };
    const Row rows[] = {
        {"open descriptors", start.fds, end.fds, kFdTolerance},
        {"VmRSS KiB", start.rssKb, end.rssKb, kRssToleranceKb},
        {"VmHWM KiB", start.hwmKb, end.hwmKb, kRssToleranceKb},
        {"malloc heap in use KiB", start.heapKb, end.heapKb, kHeapToleranceKb},
        {"QObjects below the window", start.dialogObjects, end.dialogObjects, kObjectTolerance},
        {"top-level widgets", start.topLevelWidgets, end.topLevelWidgets, kObjectTolerance},
        {"widgets", start.allWidgets, end.allWidgets, kObjectTolerance},
    };
    std::printf("\n%d downloads (%d shots, %d bow force) in %.1f s; mean %.0f ms shots, "
                "%.0f ms bow force; wait %d ms\n",
                count, (count + 1) / 2, count / 2, seconds, totalMs["shots"] / ((count + 1) / 2),
                totalMs["bfm"] / (count / 2), readWaitMs);
    std::printf("load average at the start: %s, at the end: %s\n", loadAtStart.constData(),
                loadAverage().constData());
    std::printf("%-28s %10s %10s %8s %10s\n", "measure (after warm-up)", "start", "end", "growth",
                "tolerance");
    for (const Row &row : rows) {
        const long growth = row.end - row.start;
        const bool within = growth <= row.tolerance;
        ok = ok && within;
        std::printf("%-28s %10ld %10ld %8ld %10ld%s\n", row.what, row.start, row.end, growth,
                    row.tolerance, within ? "" : "  <- grew");
    }
    std::printf("incomplete downloads: %d, downloads with boxes: %d, downloads differing from "
                "the first: %d\n",
                incomplete, withBoxes, differing);
    ok = ok && incomplete == 0 && withBoxes == 0 && differing == 0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
