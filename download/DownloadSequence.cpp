// From a download button to the closed port: the CSV path is chosen, the
// results of the previous download are cleared, the port is opened, the
// download buttons are locked while the download runs, and everything is
// unlocked and closed again on every path.

#include "app/MainDlg.h"
#include "download/MemoryImage.h"
#include "platform/Interruption.h"
#include "platform/ModalHost.h"
#include "serial/SerialPort.h"

#include <QListWidget>
#include <QPointer>

namespace
{
// Gives the unit time to settle after the port has been opened.
constexpr uint32_t kSettleAfterOpenMs = 750;
} // namespace

void CMainDlg::OnRetrieveShots()
{
    m_nMode = MODE_SHOTS;
    RunDownload();
}

void CMainDlg::OnDownloadBfm()
{
    m_nMode = MODE_BFM;
    UpdateData(true); // takes the "Debug Data" tick
    RunDownload();
}

int CMainDlg::RunDownload()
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
        ClosePort();
        return 0;
    }
    m_strCsvPath = *chosen;

    // Whatever ends the download, an error that escapes it included: the
    // buttons come back, the port is closed and input is taken again.
    // Disabling the focused download button moves the focus on, as far as
    // "E&xit", where the next Enter would end the program; it goes back to
    // the control that had it.
    struct DownloadScope {
        CMainDlg *dialog;
        QPointer<QWidget> focus;
        explicit DownloadScope(CMainDlg *d) : dialog(d), focus(d->focusWidget())
        {
            dialog->SetDownloading(true);
        }
        ~DownloadScope()
        {
            dialog->EnableDlgItem(IDC_RETRIEVE_SHOTS, true);
            dialog->EnableDlgItem(IDC_DOWNLOAD_BFM, true);
            dialog->EnableDlgItem(IDC_EXPORT_NOTEPAD, true);
            dialog->EnableDlgItem(IDC_EXPORT_EXCEL, !dialog->m_strCsvPath.isEmpty());
            dialog->ClosePort();
            dialog->SetDownloading(false);
            if (focus && focus->isEnabled() && focus->isVisible())
                focus->setFocus();
        }
        DownloadScope(const DownloadScope &) = delete;
        DownloadScope &operator=(const DownloadScope &) = delete;
    } downloading(this);
    m_bLastDownloadComplete = false;
    m_ctlRecordList->clear();
    EnableDlgItem(IDC_EXPORT_NOTEPAD, false);
    EnableDlgItem(IDC_EXPORT_EXCEL, false);
    m_pBuffer = std::make_unique<MemoryImage>();
    // The chart of this download must never pair its file with the row count
    // of an earlier one.
    if (m_nMode == MODE_BFM)
        m_nBfmRows = 0;

    if (!g_pSerialPort)
        OpenPort();
    if (!g_pSerialPort)
        return 0;
    EnableDlgItem(IDC_RETRIEVE_SHOTS, false);
    EnableDlgItem(IDC_DOWNLOAD_BFM, false);
    repaint();

    try {
        CSerialPort::Delay(kSettleAfterOpenMs);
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
