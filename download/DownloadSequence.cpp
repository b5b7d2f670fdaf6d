// From a download button to the closed port: the CSV path is chosen, the
// results of the previous download are cleared, the port is opened, the
// download buttons are locked while the download runs, and everything is
// unlocked and closed again on every path.

#include "app/MainDlg.h"
#include "download/MemoryImage.h"
#include "platform/ModalHost.h"
#include "serial/SerialPort.h"

#include <QListWidget>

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

    // Input to the window is dropped until the download has ended, also when
    // an error escapes it.
    struct DownloadingScope {
        CMainDlg *dialog;
        explicit DownloadingScope(CMainDlg *d) : dialog(d) { dialog->SetDownloading(true); }
        ~DownloadingScope() { dialog->SetDownloading(false); }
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
    if (g_pSerialPort) {
        EnableDlgItem(IDC_RETRIEVE_SHOTS, false);
        EnableDlgItem(IDC_DOWNLOAD_BFM, false);
        repaint();

        CSerialPort::Delay(kSettleAfterOpenMs);
        if (m_nMode == MODE_SHOTS)
            RetrieveShots();
        else if (m_nMode == MODE_BFM)
            DownloadBfm();
    }

    EnableDlgItem(IDC_RETRIEVE_SHOTS, true);
    EnableDlgItem(IDC_DOWNLOAD_BFM, true);
    EnableDlgItem(IDC_EXPORT_NOTEPAD, true);
    EnableDlgItem(IDC_EXPORT_EXCEL, !m_strCsvPath.isEmpty());
    ClosePort();
    return 0;
}
