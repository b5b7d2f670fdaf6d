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
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

// A command line that is not one of reprocess's forms: the reason, then how
// the command is used.
int usageError(const QString &problem)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    std::fputs(kReprocessUsage, stderr);
    return UsageError;
}

// Anything else that stops it: the reason alone.
int refuse(const QString &problem, int status)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    return status;
}

// What a path that is not a folder is, to say why it cannot be one.
QString notAFolder(const QString &path, mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("%1 is a symbolic link; reprocess writes only into a folder itself, "
                              "never through a link")
            .arg(path);
    if (S_ISREG(mode))
        return QStringLiteral("%1 is a file, not a folder").arg(path);
    if (S_ISFIFO(mode))
        return QStringLiteral("%1 is a named pipe, not a folder").arg(path);
    return QStringLiteral("%1 is a device or socket, not a folder").arg(path);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the folder, and those above it, when missing; `exact`: the folder
// itself must not be a link (those above it may be). Empty when it is a
// folder, else why it cannot be.
QString makeFolder(const QString &folder, bool exact)
{
    struct stat info;
    const QByteArray path = QFile::encodeName(folder);
    if ((exact ? ::lstat(path.constData(), &info) : ::stat(path.constData(), &info)) == 0)
        return S_ISDIR(info.st_mode) ? QString() : notAFolder(folder, info.st_mode);
    // Not there, or something above it is no folder: that is said for it.
    if (errno != ENOENT && errno != ENOTDIR)
        return QStringLiteral("%1 cannot be used: %2").arg(folder, systemText(errno));
    const QString parent = QFileInfo(folder).path();
    if (parent != folder) {
        if (QString problem = makeFolder(parent, false); !problem.isEmpty())
            return problem;
    }
    if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
        return QStringLiteral("%1 cannot be made: %2").arg(folder, systemText(errno));
    if (::lstat(path.constData(), &info) != 0)
        return QStringLiteral("%1 cannot be made: %2").arg(folder, systemText(errno));
    return S_ISDIR(info.st_mode) || !exact ? QString() : notAFolder(folder, info.st_mode);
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
    // Control characters shown as escapes, so that two lines that differ
    // only in a CR never read the same; a CR LF end both have is left out.
    const bool bothCrLf = line < keptLines.size() && line < rebuiltLines.size() &&
                          keptLines[line].endsWith('\r') && rebuiltLines[line].endsWith('\r');
    const auto shown = [line, bothCrLf](const QList<QByteArray> &lines) {
        if (line >= lines.size())
            return QStringLiteral("(no such line)");
        QString text;
        for (const char c : lines[line].chopped(bothCrLf ? 1 : 0).left(120)) {
            if (c == '\r')
                text += QLatin1String("\\r");
            else if (c == '\t')
                text += QLatin1String("\\t");
            else if ((unsigned char)c < 0x20 || c == 0x7f)
                text += QStringLiteral("\\x%1").arg(int((unsigned char)c), 2, 16, QLatin1Char('0'));
            else
                text += QLatin1Char(c);
        }
        return QLatin1Char('"') + text + QLatin1Char('"');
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
                return usageError(QStringLiteral("--into needs a folder"));
            into = arguments.at(++i);
        } else if (argument == QLatin1String("--overwrite")) {
            overwrite = true;
        } else if (argument.startsWith(QLatin1String("--")) || !folder.isEmpty() ||
                   argument.isEmpty()) {
            return usageError(QStringLiteral("unexpected '%1'").arg(argument));
        } else {
            folder = argument;
        }
    }
    if (folder.isEmpty())
        return usageError(QStringLiteral("no archive folder given"));
    if (into.isEmpty())
        return usageError(QStringLiteral("--into is required"));

    const archive::ReadResult read = archive::DownloadArchive::read(folder);
    // The record and its frames are the source: without them whole there is
    // nothing to rebuild from. Anything else damaged is rebuilt, and said.
    if (!read.sourceWhole)
        return refuse(QStringLiteral("%1 cannot be read: %2").arg(folder, read.damage), Incomplete);
    const archive::DownloadRecord &record = read.record;
    QHash<QString, QString> damaged; // kept copies that fail their check, by name
    for (const archive::DamagedPart &part : read.damagedParts)
        damaged.insert(part.name, part.reason);

    // Every name the files can take is looked at before anything is written.
    const QString target = QDir::cleanPath(QFileInfo(into).absoluteFilePath());
    if (const QString problem = makeFolder(target, true); !problem.isEmpty())
        return refuse(problem, UsageError);
    archive::DownloadRecord named = record;
    named.report = named.log = named.csv = QByteArray();
    if (!overwrite) {
        const QStringList existing = archive::existingNames(target, archive::writtenFiles(named));
        if (!existing.isEmpty())
            return refuse(QStringLiteral("%1 already exists; nothing was written. Add "
                                         "--overwrite to replace it.")
                              .arg(QDir(target).filePath(existing.first())),
                          UsageError);
    } else if (const QString problem =
                   archive::inTheWay(target, archive::writtenFiles(named), true);
               !problem.isEmpty()) {
        return refuse(problem + QStringLiteral("; nothing was written"), UsageError);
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
    // A damaged memory image is not compared: the frames rebuild it.
    if (read.imageWhole &&
        (rebuilt.record.memory != record.memory || rebuilt.record.arrived != record.arrived))
        differences << QStringLiteral("the memory image rebuilt from the frames differs from "
                                      "memory.bin and arrived.bin");
    // The other damaged parts are said too: the archive has lost them.
    for (const archive::DamagedPart &part : read.damagedParts) {
        if (part.name == QLatin1String("memory.bin") || part.name == QLatin1String("arrived.bin"))
            notes << QStringLiteral("%1 is damaged in the archive (%2); the files are rebuilt "
                                    "from the frames alone")
                         .arg(part.name, part.reason);
        else if (part.name != files.report && part.name != files.log &&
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
    const archive::ExportResult exported =
        archive::exportFiles(target, written, overwrite, archive::LinkedFolder::Refuse);
    for (const QString &note : std::as_const(notes))
        printLine(stderr, QStringLiteral("Quorvel: ") + note);
    if (!exported.ok())
        return refuse(exported.error, Incomplete);
    return Complete;
}

} // namespace commandline
