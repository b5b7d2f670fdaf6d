// What the shot and bow force downloads share: getting ready for the first
// exchange, reporting a failed serial step, and the end of every download.

#include "app/MainDlg.h"
#include "download/DeviceLink.h"
#include "download/DownloadFiles.h"
#include "download/TextFormat.h"
#include "platform/ModalHost.h"
#include "serial/SerialException.h"
#include "serial/SerialPort.h"

bool CMainDlg::PrepareDownload(DownloadLog & /*log*/)
{
    ResetProgress();
    m_nReadWait = devicelink::ReadWaitFromSettings();
    if (!g_pSerialPort) {
        OpenPort();
        CSerialPort::Delay(m_nReadWait);
        if (!g_pSerialPort)
            return false;
    }
    ResetProgress();
    return true;
}

void CMainDlg::ReportSerialFailure(const CSerialException &error, DownloadLog &log)
{
    const QString report =
        m_strErrorStep + QLatin1Char(' ') + QString::fromStdString(error.GetErrorMessage());
    log.write(toCp1252(report)); // as the system gave it, with no line end added
    platform::AfxMessageBox(report, platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
}

void CMainDlg::FinishDownload(DownloadLog &log)
{
    ResetProgress();
    log.close();
    ClosePort();
}
