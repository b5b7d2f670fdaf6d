/*
 * Builds and writes the archive's record of a download. The constructor puts a recorder in front
 * of the session's line observer, wraps the local time source so that each local time handed out
 * is kept, and installs itself as modal host so that each box text is noted. Restore undoes all
 * three once, from Finish or from the destructor. Finish then gathers the session's state, the
 * recorded exchange and the result files into one record and hands it to the archive.
 */
#include "app/DownloadArchiving.h"

#include "app/IniFile.h"
#include "archive/DownloadArchive.h"
#include "download/DownloadSession.h"
#include "download/MemoryImage.h"
#include "download/RecordedLink.h"
#include "platform/Interruption.h"
#include "platform/LocalTime.h"
#include "platform/SafeFile.h"
#include "serial/SerialException.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace
{

// A file that was not written, or one that readRegularFile reports an error on (its limit is the
// archive's largest part), is left out of the record rather than stopping it.
std::optional<QByteArray> fileAsWritten(bool written, const QString &path)
{
    if (!written)
        return std::nullopt;
    platform::FileContent file = platform::readRegularFile(path, archive::kLargestPart);
    if (!file.error.isEmpty())
        return std::nullopt;
    return std::move(file.bytes);
}

QString settingText(int value)
{
    return QString::number(value);
}

} // namespace

bool ArchiveEnabled()
{
    const std::optional<std::string> value = CIniFile::LookupText("General", "Archive");
    if (!value)
        return true;
    const QString word = QString::fromStdString(*value).toLower();
    if (word == QLatin1String("0") || word == QLatin1String("false") ||
        word == QLatin1String("no") || word == QLatin1String("off"))
        return false;
    if (word == QLatin1String("1") || word == QLatin1String("true") ||
        word == QLatin1String("yes") || word == QLatin1String("on"))
        return true;
    // A setting that means neither keeps the archive on: losing a download's
    // record is worse than keeping one too many. Said once a run.
    static bool told = false;
    if (!told) {
        told = true;
        std::fprintf(stderr,
                     "Quorvel: [General] Archive=%s in the settings file is neither 0/1, "
                     "false/true, no/yes nor off/on; the archive stays on\n",
                     value->c_str());
    }
    return true;
}

namespace
{

// The settings file that lookups read, kept whole when the archive can keep
// it, as its size and SHA-256 otherwise.
void keepSettingsFile(archive::DownloadRecord &record)
{
    // When lookups found no settings file, nothing is kept.
    const std::optional<std::string> path = CIniFile::LookupFileRead();
    if (!path)
        return;
    // Opened as lookups open it: relative to the working directory, whose
    // path may be too long to open whole.
    const int fd = CIniFile::LookupOpenFileRead();
    QFile settings;
    // The descriptor is closed here when QFile did not open on it.
    if (fd < 0 || !settings.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    record.settingsPath = QString::fromStdString(*path);
    // Up to kLargestPart bytes the file is kept whole. A larger one is read in 1 << 20 =
    // 1048576-byte chunks for its size and digest, so it is never held whole in memory.
    if (settings.size() <= archive::kLargestPart) {
        record.settingsFile = settings.read(archive::kLargestPart);
        return;
    }
    QCryptographicHash sha(QCryptographicHash::Sha256);
    qint64 size = 0;
    while (!settings.atEnd()) {
        const QByteArray chunk = settings.read(1 << 20);
        if (chunk.isEmpty())
            break;
        sha.addData(chunk);
        size += chunk.size();
    }
    record.settingsNotKept = archive::FileDigest{size, sha.result()};
}

} // namespace

CDownloadArchiving::CDownloadArchiving(DownloadSession &session)
    : m_session(session), m_pRecorder(std::make_unique<LinkRecorder>()),
      m_startedUtc(QDateTime::currentDateTimeUtc())
{
    // An observer already watching the line goes on seeing it.
    m_pPreviousObserver = m_session.GetLinkObserver();
    m_pRecorder->setNext(m_pPreviousObserver);
    m_session.SetLinkObserver(m_pRecorder.get());
    m_previousTimeSource = platform::localTimeSource();
    // The lambda captures this, so Restore must put the old source back before the object goes.
    // Each call asks the previous source, or the system clock when none was set, and keeps the
    // answer in order.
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
    // Finish calls Restore and the destructor calls it again, so only the first call acts.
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
    // Only box texts are noted; file dialogs, beeps and the wait cursor pass straight through.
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
    // Nothing is written when the unit never answered, the archive is off or the session has no
    // memory buffer. Restore has already run, so the caller's observer, clock and host are back in
    // either case.
    if (!m_pRecorder->gotAnswer() || !ArchiveEnabled() || !m_session.m_pBuffer)
        return QString();

    const bool shots = m_session.m_nMode == MODE_SHOTS;
    archive::DownloadRecord record;
    record.kind = shots ? QStringLiteral("shots") : QStringLiteral("bfm");
    record.startedUtc = m_startedUtc;
    record.localTimes = m_localTimes;
    record.port = port;
    record.programVersion = QStringLiteral(QUORVEL_VERSION);
    keepSettingsFile(record);
    record.settings = {
        {QStringLiteral("General/EE_READ_TIMER"), settingText(int(m_session.m_nReadWait))},
        {QStringLiteral("General/FastRead"), settingText(m_session.m_bFastRead ? 1 : 0)},
    };
    // A zero from interruptSignal means no signal, so the entry appears only for an interrupted
    // run.
    if (const int signalNumber = platform::interruptSignal())
        record.settings.append({QStringLiteral("InterruptedBySignal"), settingText(signalNumber)});
    record.debugData = m_session.m_bDebugData != 0;
    record.csvPath = m_session.m_strCsvPath;

    const MemoryImage &image = *m_session.m_pBuffer;
    record.memory = QByteArray(reinterpret_cast<const char *>(image.data()), MemoryImage::kSize);
    record.arrived = QBitArray(MemoryImage::kSize);
    // arrived(address, 1) asks about a single byte, so the bit array has one bit for each byte of
    // the image, MemoryImage::kSize bits in all.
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
        // A failure also keeps the error code and the message CSerialException gives for it.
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
    // The report and the CSV file count only when the session says it opened them. The log is
    // taken whenever a file of that name exists in the working directory.
    record.report = fileAsWritten(m_session.m_bReportOpened, report);
    record.log = fileAsWritten(QFileInfo::exists(log), log);
    record.csv = fileAsWritten(m_session.m_bCsvOpened, m_session.m_strCsvPath);

    const archive::WriteResult written = archive::DownloadArchive().write(record);
    // A failed write is told in a box and gives an empty folder, the same result as no record.
    if (!written.ok()) {
        platform::AfxMessageBox(QStringLiteral("The download could not be kept in the archive: ") +
                                    written.error,
                                platform::MB_ICONEXCLAMATION);
        return QString();
    }
    // Said only when the record holds some of the unit's data: a download
    // that ended at the handshake brought nothing in to keep.
    if (m_session.m_bResultFilesFailed && record.arrived.count(true) > 0)
        platform::AfxMessageBox(QStringLiteral("The unit's data is kept in the archive: ") +
                                    QDir::toNativeSeparators(written.folder),
                                platform::MB_ICONINFORMATION);
    return written.folder;
}
