// From a download button to the closed line: the CSV path is chosen, the
// results of the previous download are cleared, the line is opened, the
// download buttons are locked while the download runs, and everything is
// unlocked and closed again on every path.

#include "download/DownloadFiles.h"
#include "download/DownloadHost.h"
#include "download/DownloadSession.h"
#include "download/MemoryImage.h"
#include "platform/Interruption.h"
#include "platform/ModalHost.h"
#include "serial/SerialException.h"
#include "serial/SerialLink.h"

#include <cerrno>

namespace
{
// Gives the unit time to settle after the port has been opened.
constexpr uint32_t kSettleAfterOpenMs = 750;
} // namespace

DownloadSession::DownloadSession(DownloadHost &host) : m_host(host) {}

DownloadSession::~DownloadSession() = default;

SerialLink &DownloadSession::Link()
{
    // Every exchange runs between the opening and the closing of the line.
    if (!m_pLink)
        throw CSerialException(EBADF);
    return *m_pLink;
}

void DownloadSession::Transmit(uint8_t byte)
{
    try {
        Link().TransmitChar(byte);
    } catch (const CSerialException &error) {
        if (m_pObserver)
            m_pObserver->failed(error);
        throw;
    }
    if (m_pObserver)
        m_pObserver->sent(byte);
}

uint32_t DownloadSession::ReadAnswer(void *buffer, uint32_t count)
{
    uint32_t received = 0;
    try {
        received = Link().Read(buffer, count);
    } catch (const CSerialException &error) {
        if (m_pObserver)
            m_pObserver->failed(error);
        throw;
    }
    if (m_pObserver)
        m_pObserver->received(static_cast<const uint8_t *>(buffer), received);
    return received;
}

int DownloadSession::RunDownload()
{
    platform::SaveFileRequest request;
    request.defaultSuffix = QStringLiteral("csv");
    request.initialName = QStringLiteral("*.csv");
    request.nameFilters = {QStringLiteral("*.csv")};
    request.confirmOverwrite = true;
    const std::optional<QString> chosen = platform::modalHost().askSaveFileName(request);

    if (!chosen || chosen->isEmpty()) {
        m_strCsvPath.clear();
        platform::MessageBeep();
        platform::MessageBoxA(QStringLiteral("Download Aborted.  Filename selection cancelled"),
                              QStringLiteral("Abort Download"),
                              platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
        m_strCsvPath.clear();
        m_host.CloseLink();
        m_pLink = nullptr;
        return 0;
    }
    // The report and the log go to the working directory: one that cannot
    // take them is said before the unit is asked for anything that could
    // then not be kept. The last download's results stay as they are.
    if (const QString problem = workingDirectoryProblem(m_nMode); !problem.isEmpty()) {
        platform::AfxMessageBox(
            QStringLiteral("Cannot write %1; nothing was downloaded.").arg(problem),
            platform::MB_ICONHAND);
        return 0;
    }
    m_strCsvPath = *chosen;

    // Whatever ends the download, an error that escapes it included: the
    // buttons come back, the line is closed and input is taken again.
    struct DownloadScope {
        DownloadSession &session;
        explicit DownloadScope(DownloadSession &s) : session(s)
        {
            session.m_host.SetDownloading(true);
        }
        ~DownloadScope()
        {
            DownloadHost &host = session.m_host;
            host.EnableControl(DownloadHost::Control::RetrieveShots, true);
            host.EnableControl(DownloadHost::Control::DownloadBfm, true);
            host.EnableControl(DownloadHost::Control::ExportNotepad, true);
            host.EnableControl(DownloadHost::Control::ExportExcel, !session.m_strCsvPath.isEmpty());
            host.CloseLink();
            session.m_pLink = nullptr;
            host.SetDownloading(false);
        }
        DownloadScope(const DownloadScope &) = delete;
        DownloadScope &operator=(const DownloadScope &) = delete;
    } downloading(*this);
    m_bLastDownloadComplete = false;
    m_host.ClearRecordList();
    m_host.EnableControl(DownloadHost::Control::ExportNotepad, false);
    m_host.EnableControl(DownloadHost::Control::ExportExcel, false);
    m_pBuffer = std::make_unique<MemoryImage>();
    // The chart of this download must never pair its file with the row count
    // of an earlier one.
    if (m_nMode == MODE_BFM)
        m_nBfmRows = 0;

    m_pLink = m_host.OpenLink();
    if (!m_pLink)
        return 0;
    m_host.EnableControl(DownloadHost::Control::RetrieveShots, false);
    m_host.EnableControl(DownloadHost::Control::DownloadBfm, false);

    try {
        m_pLink->Wait(kSettleAfterOpenMs);
    } catch (const platform::Interrupted &) {
        return 0; // nothing has been asked of the unit or written yet
    }
    // Each download ends an interruption of its own waits itself.
    if (m_nMode == MODE_SHOTS)
        RetrieveShots();
    else if (m_nMode == MODE_BFM)
        DownloadBfm();
    return 0;
}
