#include "app/DownloadArchiving.h"

#include "archive/DownloadArchive.h"
#include "download/DownloadHost.h"
#include "download/DownloadSession.h"
#include "download/MemoryImage.h"
#include "download/RecordedLink.h"
#include "platform/Interruption.h"
#include "platform/LocalTime.h"
#include "serial/SerialException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

std::optional<QByteArray> fileAsWritten(bool written, const QString &path)
{
    if (!written)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString settingText(int value)
{
    return QString::number(value);
}

} // namespace

bool ArchiveEnabled(const DownloadHost &host)
{
    return host.Setting("General", "Archive", 1) != 0;
}

CDownloadArchiving::CDownloadArchiving(DownloadSession &session, const DownloadHost &host)
    : m_session(session), m_host(host), m_pRecorder(std::make_unique<LinkRecorder>()),
      m_startedUtc(QDateTime::currentDateTimeUtc())
{
    // An observer already watching the line goes on seeing it.
    m_pPreviousObserver = m_session.GetLinkObserver();
    m_pRecorder->setNext(m_pPreviousObserver);
    m_session.SetLinkObserver(m_pRecorder.get());
    m_previousTimeSource = platform::localTimeSource();
    platform::setLocalTimeSource([this] {
        const std::tm now =
            m_previousTimeSource ? m_previousTimeSource() : platform::SystemLocalTimeNow();
        m_localTimes.push_back(now);
        return now;
    });
    m_pPreviousHost = platform::installedModalHost();
    platform::setModalHost(this);
}

CDownloadArchiving::~CDownloadArchiving()
{
    Restore();
}

void CDownloadArchiving::Restore()
{
    if (m_bRestored)
        return;
    m_bRestored = true;
    m_session.SetLinkObserver(m_pPreviousObserver);
    platform::setLocalTimeSource(m_previousTimeSource);
    platform::setModalHost(m_pPreviousHost);
}

platform::ModalHost &CDownloadArchiving::passOn() const
{
    // The host that was in force: an installed one, or the Qt widgets host.
    return m_pPreviousHost ? *m_pPreviousHost : platform::defaultModalHost();
}

int CDownloadArchiving::showMessageBox(const platform::MessageBoxRequest &request)
{
    m_messages.append(request.text);
    return passOn().showMessageBox(request);
}

std::optional<QString> CDownloadArchiving::askSaveFileName(const platform::SaveFileRequest &request)
{
    return passOn().askSaveFileName(request);
}

QStringList CDownloadArchiving::askOpenFileNames(const platform::OpenFileRequest &request)
{
    return passOn().askOpenFileNames(request);
}

void CDownloadArchiving::beep()
{
    passOn().beep();
}

void CDownloadArchiving::setWaitCursor(bool shown)
{
    passOn().setWaitCursor(shown);
}

QString CDownloadArchiving::Finish(const QString &port)
{
    Restore();
    if (!m_pRecorder->gotAnswer() || !ArchiveEnabled(m_host) || !m_session.m_pBuffer)
        return QString();

    const bool shots = m_session.m_nMode == MODE_SHOTS;
    archive::DownloadRecord record;
    record.kind = shots ? QStringLiteral("shots") : QStringLiteral("bfm");
    record.startedUtc = m_startedUtc;
    record.localTimes = m_localTimes;
    record.port = port;
    record.programVersion = QStringLiteral(QUORVEL_VERSION);
    QFile settings(QDir::current().absoluteFilePath(QStringLiteral("Quorvel.ini")));
    if (QFileInfo(settings).isFile() && settings.open(QIODevice::ReadOnly))
        record.settingsFile = settings.readAll();
    record.settings = {
        {QStringLiteral("General/EE_READ_TIMER"), settingText(int(m_session.m_nReadWait))},
        {QStringLiteral("General/FastRead"), settingText(m_session.m_bFastRead ? 1 : 0)},
    };
    if (const int signalNumber = platform::interruptSignal())
        record.settings.append({QStringLiteral("InterruptedBySignal"), settingText(signalNumber)});
    record.debugData = m_session.m_bDebugData != 0;
    record.csvPath = m_session.m_strCsvPath;

    const MemoryImage &image = *m_session.m_pBuffer;
    record.memory = QByteArray(reinterpret_cast<const char *>(image.data()), MemoryImage::kSize);
    record.arrived = QBitArray(MemoryImage::kSize);
    for (int address = 0; address < MemoryImage::kSize; ++address)
        record.arrived.setBit(address, image.arrived(uint32_t(address), 1));

    for (const LinkEvent &event : m_pRecorder->events()) {
        archive::Frame frame;
        frame.atMs = event.atMs;
        frame.bytes = QByteArray(reinterpret_cast<const char *>(event.bytes.data()),
                                 qsizetype(event.bytes.size()));
        switch (event.kind) {
        case LinkEvent::Kind::Sent:
            frame.kind = archive::Frame::Kind::Sent;
            break;
        case LinkEvent::Kind::Received:
            frame.kind = archive::Frame::Kind::Received;
            break;
        case LinkEvent::Kind::Failed:
            frame.kind = archive::Frame::Kind::Failed;
            frame.error = event.error;
            frame.errorText =
                QString::fromStdString(CSerialException(uint32_t(event.error)).GetErrorMessage());
            break;
        }
        record.frames.push_back(frame);
    }
    record.messages = m_messages;
    record.complete = m_session.m_bLastDownloadComplete;
    const QString report = shots ? QStringLiteral("shots.txt") : QStringLiteral("bfm.txt");
    const QString log = shots ? QStringLiteral("shots.log") : QStringLiteral("bfm.log");
    record.report = fileAsWritten(m_session.m_bReportOpened, report);
    record.log = fileAsWritten(QFileInfo::exists(log), log);
    record.csv = fileAsWritten(m_session.m_bCsvOpened, m_session.m_strCsvPath);

    const archive::WriteResult written = archive::DownloadArchive().write(record);
    if (!written.ok()) {
        platform::AfxMessageBox(QStringLiteral("The download could not be kept in the archive: ") +
                                    written.error,
                                platform::MB_ICONEXCLAMATION);
        return QString();
    }
    if (m_session.m_bResultFilesFailed)
        platform::AfxMessageBox(QStringLiteral("The unit's data is kept in the archive: ") +
                                    QDir::toNativeSeparators(written.folder),
                                platform::MB_ICONINFORMATION);
    return written.folder;
}
