#include "app/ReprocessCommand.h"

#include "app/CommandLine.h"
#include "app/ConsoleHost.h"
#include "archive/DownloadArchive.h"
#include "download/DownloadSession.h"
#include "download/RecordedLink.h"
#include "platform/LocalTime.h"
#include "platform/RecordingModalHost.h"

#include <QDir>
#include <QFileInfo>

namespace commandline
{

namespace
{

const char kReprocessUsage[] =
    "Usage: Quorvel reprocess ARCHIVE_FOLDER --into FOLDER [--overwrite]\n"
    "\n"
    "Writes the report, the log and the CSV file of an archived download (see\n"
    "'Quorvel history') into FOLDER again, from the download's raw record: the\n"
    "same bytes as were written at the time. FOLDER is made when missing; files\n"
    "of the same names in it are replaced only with --overwrite.\n";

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
    CReplayHost(const archive::DownloadRecord &record, RecordedLink &link)
        : CConsoleHost(record.port, [](const QString &line) { printLine(stdout, line); }),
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
    if (!read.ok())
        return refuse(QStringLiteral("%1 cannot be read: %2").arg(folder, read.damage), Incomplete);
    const archive::DownloadRecord &record = read.record;
    const bool shots = record.kind == QLatin1String("shots");

    const QDir target(QFileInfo(into).absoluteFilePath());
    if (!QDir().mkpath(target.path()))
        return refuse(QStringLiteral("%1 cannot be made").arg(target.path()));
    const QString csvName = QFileInfo(record.csvPath).fileName();
    const QStringList names = {shots ? QStringLiteral("shots.txt") : QStringLiteral("bfm.txt"),
                               shots ? QStringLiteral("shots.log") : QStringLiteral("bfm.log"),
                               csvName};
    for (const QString &name : names) {
        if (!overwrite && QFileInfo::exists(target.filePath(name)))
            return refuse(QStringLiteral("%1 already exists; nothing was written. Add "
                                         "--overwrite to replace it.")
                              .arg(target.filePath(name)));
    }

    // The download runs again in the target folder, dated as at the time and
    // answered from the record.
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(target.path());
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
    boxes.queueSaveAnswer(target.filePath(csvName));
    platform::setModalHost(&boxes);

    RecordedLink link(linkEvents(record.frames),
                      settingOf(record, QStringLiteral("InterruptedBySignal")).toInt());
    bool exact = false;
    {
        CReplayHost host(record, link);
        DownloadSession session(host);
        session.m_nMode = shots ? MODE_SHOTS : MODE_BFM;
        session.m_bDebugData = record.debugData ? 1 : 0;
        try {
            session.RunDownload();
        } catch (const std::exception &error) {
            platform::AfxMessageBox(QString::fromUtf8(error.what()), platform::MB_ICONHAND);
        }
        exact = link.replayedExactly();
    }
    platform::setModalHost(nullptr);
    platform::setLocalTimeSource({});
    QDir::setCurrent(previousFolder);
    if (!exact)
        return refuse(QStringLiteral("the record in %1 does not fit this program's download; "
                                     "the files written may differ from those of the time")
                          .arg(folder),
                      Incomplete);
    return Complete;
}

} // namespace commandline
