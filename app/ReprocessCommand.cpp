#include "app/ReprocessCommand.h"

#include "app/CommandLine.h"
#include "app/ConsoleHost.h"
#include "archive/DownloadArchive.h"
#include "archive/RecordFormat.h"
#include "download/DownloadSession.h"
#include "download/MemoryImage.h"
#include "download/RecordedLink.h"
#include "platform/LocalTime.h"
#include "platform/RecordingModalHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace commandline
{

namespace
{

const char kReprocessUsage[] =
    "Usage: Quorvel reprocess ARCHIVE_FOLDER --into FOLDER [--overwrite]\n"
    "\n"
    "Writes the report, the log and the CSV file of an archived download (see\n"
    "'Quorvel history') into FOLDER again, from the download's raw record: the\n"
    "same bytes as were written at the time. Every part of the record is checked\n"
    "first, and the files rebuilt from the frames are compared with the copies\n"
    "the archive kept: a difference is reported and nothing is written. A kept\n"
    "copy that is damaged is rebuilt from the frames. FOLDER is made when\n"
    "missing; files (or links) of the same names in it are replaced only with\n"
    "--overwrite, and never written through. A CSV file named like the report or\n"
    "the log is written as 'NAME (csv).csv'.\n";

} // namespace

const char *reprocessHelp()
{
    return kReprocessUsage;
}

namespace
{

int refuse(const QString &problem, int status = UsageError)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    if (status == UsageError)
        std::fputs(kReprocessUsage, stderr);
    return status;
}

std::vector<LinkEvent> linkEvents(const std::vector<archive::Frame> &frames)
{
    std::vector<LinkEvent> events;
    for (const archive::Frame &frame : frames) {
        LinkEvent event;
        event.atMs = frame.atMs;
        event.bytes.assign(frame.bytes.begin(), frame.bytes.end());
        event.error = frame.error;
        switch (frame.kind) {
        case archive::Frame::Kind::Sent:
            event.kind = LinkEvent::Kind::Sent;
            break;
        case archive::Frame::Kind::Received:
            event.kind = LinkEvent::Kind::Received;
            break;
        case archive::Frame::Kind::Failed:
            event.kind = LinkEvent::Kind::Failed;
            break;
        }
        events.push_back(std::move(event));
    }
    return events;
}

QString settingOf(const archive::DownloadRecord &record, const QString &name)
{
    for (const auto &[key, value] : record.settings) {
        if (key == name)
            return value;
    }
    return QString();
}

// The console host with the recorded exchange as its line and the
// recorded settings in force.
class CReplayHost : public CConsoleHost
{
public:
    CReplayHost(const archive::DownloadRecord &record, RecordedLink &link, QStringList &lines)
        : CConsoleHost(record.port, [&lines](const QString &line) { lines.append(line); }),
          m_record(record), m_link(link)
    {
    }
    SerialLink *OpenLink() override { return &m_link; }
    void CloseLink() override {}
    int Setting(const char *section, const char *key, int defaultValue) const override
    {
        bool ok = false;
        const int value =
            settingOf(m_record, QLatin1String(section) + QLatin1Char('/') + QLatin1String(key))
                .toInt(&ok);
        return ok ? value : defaultValue;
    }

private:
    const archive::DownloadRecord &m_record;
    RecordedLink &m_link;
};

// The first line in which two files differ, for saying where a rebuilt file
// is not the kept copy.
QString firstDifference(const QByteArray &kept, const QByteArray &rebuilt)
{
    const QList<QByteArray> keptLines = kept.split('\n');
    const QList<QByteArray> rebuiltLines = rebuilt.split('\n');
    qsizetype line = 0;
    while (line < keptLines.size() && line < rebuiltLines.size() &&
           keptLines[line] == rebuiltLines[line])
        ++line;
    const auto shown = [line](const QList<QByteArray> &lines) {
        if (line >= lines.size())
            return QStringLiteral("(no such line)");
        QByteArray text = lines[line];
        if (text.endsWith('\r'))
            text.chop(1);
        return QLatin1Char('"') + QString::fromLatin1(text.left(120)) + QLatin1Char('"');
    };
    return QStringLiteral("line %1: kept %2, rebuilt %3")
        .arg(line + 1)
        .arg(shown(keptLines), shown(rebuiltLines));
}

std::optional<QByteArray> rebuiltFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// What the replay of the frames gave: the files it wrote and its memory image.
struct Rebuilt {
    archive::DownloadRecord record; // the record with the rebuilt files and image
    QStringList lines;              // the record lines, as a download prints them
    bool exact = false;             // the exchange replayed as recorded
};

// Runs the download again in a private folder, dated as at the time and
// answered from the record's frames.
Rebuilt rebuild(const archive::DownloadRecord &record, const QString &folder,
                const QString &csvName)
{
    Rebuilt result;
    result.record = record;
    const bool shots = record.kind == QLatin1String("shots");
    // The CSV file in a folder of its own, so that no name of it can clash
    // with the report or the log.
    const QString csvFolder = folder + QStringLiteral("/csv");
    QDir().mkpath(csvFolder);
    const QString csvPath = csvFolder + QLatin1Char('/') + csvName;

    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(folder);
    size_t nextTime = 0;
    platform::setLocalTimeSource([&] {
        if (record.localTimes.empty())
            return platform::SystemLocalTimeNow();
        const std::tm time = record.localTimes[std::min(nextTime, record.localTimes.size() - 1)];
        ++nextTime;
        return time;
    });
    platform::RecordingModalHost boxes;
    printBoxes(boxes);
    boxes.queueSaveAnswer(csvPath);
    platform::setModalHost(&boxes);

    RecordedLink link(linkEvents(record.frames),
                      settingOf(record, QStringLiteral("InterruptedBySignal")).toInt());
    {
        CReplayHost host(record, link, result.lines);
        DownloadSession session(host);
        session.m_nMode = shots ? MODE_SHOTS : MODE_BFM;
        session.m_bDebugData = record.debugData ? 1 : 0;
        try {
            session.RunDownload();
        } catch (const std::exception &error) {
            platform::AfxMessageBox(QString::fromUtf8(error.what()), platform::MB_ICONHAND);
        }
        result.exact = link.replayedExactly();
        if (const MemoryImage *image = session.m_pBuffer.get()) {
            result.record.memory =
                QByteArray(reinterpret_cast<const char *>(image->data()), MemoryImage::kSize);
            result.record.arrived = QBitArray(MemoryImage::kSize);
            for (int address = 0; address < MemoryImage::kSize; ++address)
                result.record.arrived.setBit(address, image->arrived(uint32_t(address), 1));
        }
    }
    platform::setModalHost(nullptr);
    platform::setLocalTimeSource({});
    QDir::setCurrent(previousFolder);

    result.record.report = rebuiltFile(folder + (shots ? "/shots.txt" : "/bfm.txt"));
    result.record.log = rebuiltFile(folder + (shots ? "/shots.log" : "/bfm.log"));
    result.record.csv = rebuiltFile(csvPath);
    return result;
}

} // namespace

int reprocess(const QStringList &arguments)
{
    QString folder;
    QString into;
    bool overwrite = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--into")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
                return refuse(QStringLiteral("--into needs a folder"));
            into = arguments.at(++i);
        } else if (argument == QLatin1String("--overwrite")) {
            overwrite = true;
        } else if (argument.startsWith(QLatin1String("--")) || !folder.isEmpty() ||
                   argument.isEmpty()) {
            return refuse(QStringLiteral("unexpected '%1'").arg(argument));
        } else {
            folder = argument;
        }
    }
    if (folder.isEmpty())
        return refuse(QStringLiteral("no archive folder given"));
    if (into.isEmpty())
        return refuse(QStringLiteral("--into is required"));

    const archive::ReadResult read = archive::DownloadArchive::read(folder);
    // The frames are the source: without them whole there is nothing to
    // rebuild from.
    if (!read.sourceWhole)
        return refuse(QStringLiteral("%1 cannot be read: %2").arg(folder, read.damage), Incomplete);
    const archive::DownloadRecord &record = read.record;
    QHash<QString, QString> damaged; // kept copies that fail their check, by name
    for (const archive::DamagedPart &part : read.damagedParts)
        damaged.insert(part.name, part.reason);

    // Every name the files can take is looked at before anything is written.
    const QString target = QFileInfo(into).absoluteFilePath();
    if (!QDir().mkpath(target))
        return refuse(QStringLiteral("%1 cannot be made").arg(target));
    archive::DownloadRecord named = record;
    named.report = named.log = named.csv = QByteArray();
    if (!overwrite) {
        const QStringList existing = archive::existingNames(target, archive::writtenFiles(named));
        if (!existing.isEmpty())
            return refuse(QStringLiteral("%1 already exists; nothing was written. Add "
                                         "--overwrite to replace it.")
                              .arg(QDir(target).filePath(existing.first())));
    }

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/quorvel-reprocess-XXXXXX"));
    if (!work.isValid())
        return refuse(
            QStringLiteral("no folder to rebuild the files in: %1").arg(work.errorString()),
            Incomplete);
    const archive::RecordFiles files = archive::filesOf(named);
    const Rebuilt rebuilt = rebuild(record, work.path(), files.csv);
    if (!rebuilt.exact)
        return refuse(QStringLiteral("the record in %1 does not fit this program's download; "
                                     "the files written may differ from those of the time")
                          .arg(folder),
                      Incomplete);

    // The rebuilt files must be the kept copies, byte for byte.
    QStringList notes;
    const auto prove = [&](const QString &name, const QString &part,
                           const std::optional<QByteArray> &kept,
                           const std::optional<QByteArray> &again) -> QString {
        if (damaged.contains(part)) {
            notes << QStringLiteral("%1 is damaged in the archive (%2); it is rebuilt from the "
                                    "frames")
                         .arg(name, damaged.value(part));
            return QString();
        }
        if (kept && !again)
            return QStringLiteral("%1 was written at the time but is not rebuilt").arg(name);
        if (kept && *kept != *again)
            return QStringLiteral("%1 rebuilt from the frames differs from the copy kept, at %2")
                .arg(name, firstDifference(*kept, *again));
        if (!kept && again)
            notes << QStringLiteral("%1 was not written at the time; it is written from the "
                                    "frames")
                         .arg(name);
        return QString();
    };
    QStringList differences;
    for (const QString &difference :
         {prove(files.report, files.report, record.report, rebuilt.record.report),
          prove(files.log, files.log, record.log, rebuilt.record.log),
          prove(files.csv, QStringLiteral("csv/") + files.csv, record.csv, rebuilt.record.csv)}) {
        if (!difference.isEmpty())
            differences << difference;
    }
    const bool imageKept = !damaged.contains(QStringLiteral("memory.bin")) &&
                           !damaged.contains(QStringLiteral("arrived.bin"));
    if (imageKept &&
        (rebuilt.record.memory != record.memory || rebuilt.record.arrived != record.arrived))
        differences << QStringLiteral("the memory image rebuilt from the frames differs from "
                                      "memory.bin and arrived.bin");
    // The other damaged parts are said too: the archive has lost them.
    for (const archive::DamagedPart &part : read.damagedParts) {
        if (part.name != files.report && part.name != files.log &&
            part.name != QStringLiteral("csv/") + files.csv)
            notes
                << QStringLiteral("%1 is damaged in the archive (%2)").arg(part.name, part.reason);
    }
    if (!differences.isEmpty())
        return refuse(QStringLiteral("%1 does not prove itself: %2; nothing was written")
                          .arg(folder, differences.join(QStringLiteral("; "))),
                      Incomplete);

    for (const QString &line : rebuilt.lines)
        printLine(stdout, line);
    const QList<archive::WrittenFile> written = archive::writtenFiles(rebuilt.record);
    for (const archive::WrittenFile &file : written) {
        if (!file.writtenAs.isEmpty())
            notes << QStringLiteral("the CSV file %1 is written as %2: %1 is the name of the %3")
                         .arg(file.writtenAs, file.name,
                              file.writtenAs.endsWith(QLatin1String(".txt"))
                                  ? QStringLiteral("report")
                                  : QStringLiteral("log"));
    }
    const archive::ExportResult exported = archive::exportFiles(target, written, overwrite);
    for (const QString &note : std::as_const(notes))
        printLine(stderr, QStringLiteral("Quorvel: ") + note);
    if (!exported.ok())
        return refuse(exported.error, Incomplete);
    return Complete;
}

} // namespace commandline
