// What the shot and bow force downloads share: getting ready for the first
// exchange, reporting a failed serial step, and the end of every download.

#include "app/MainDlg.h"
#include "download/DeviceLink.h"
#include "download/DownloadFiles.h"
#include "download/ReportFormat.h"
#include "download/TextFormat.h"
#include "platform/Interruption.h"
#include "platform/LocalTime.h"
#include "platform/ModalHost.h"
#include "serial/SerialException.h"
#include "serial/SerialPort.h"

bool CMainDlg::PrepareDownload()
{
    ResetProgress();
    m_nReadWait = devicelink::ReadWaitFromSettings();
    m_bFastRead = m_bFastReadForced || devicelink::ReadFastFromSettings();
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

bool CMainDlg::OpenResultFiles(DownloadLog &log, ExclusiveTextFile &csv, ExclusiveTextFile &report,
                               const QString &reportName)
{
    // The boxes name the likeliest cause; the log keeps the real one.
    const auto logFailure = [&log](const QString &path, const QString &reason) {
        log.write(toCp1252(QStringLiteral("Cannot open ") + path + QStringLiteral(": ") + reason +
                           QLatin1Char('\n')));
    };
    QString reason;
    if (!csv.open(m_strCsvPath, &reason)) {
        logFailure(m_strCsvPath, reason);
        platform::AfxMessageBox(
            QStringLiteral("It Appears the Excel file is already open.  Please close"));
        return false;
    }
    if (!report.open(reportName, &reason)) {
        logFailure(reportName, reason);
        CloseResultFile(csv); // left empty
        platform::AfxMessageBox(
            QStringLiteral("It Appears the TXT file is already open.  Please close"));
        return false;
    }
    report.writeLines(reportHeaderLines(platform::LocalTimeNow()));
    return true;
}

bool CMainDlg::CloseResultFile(ExclusiveTextFile &file)
{
    QString writeError;
    if (file.close(&writeError))
        return true;
    platform::AfxMessageBox(QStringLiteral("Could not write ") + file.path() +
                                QStringLiteral(": ") + writeError,
                            platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
    return false;
}

void CMainDlg::RunExchange(const QString &logName, const QString &reportName,
                           const ResultExchange &exchange)
{
    m_bLastDownloadComplete = false;
    DownloadLog log(logName);
    log.write(logAttemptText(platform::LocalTimeNow()));

    // Every path out of the exchange ends the same way: files closed, the
    // progress bar back at 0, the log closed and the port closed.
    ExclusiveTextFile csv;
    ExclusiveTextFile report;
    try {
        if (PrepareDownload() && Handshake(log) && OpenResultFiles(log, csv, report, reportName))
            exchange(log, csv, report);
    } catch (const CSerialException &error) {
        ReportSerialFailure(error, log);
    } catch (const platform::Interrupted &interruption) {
        // Ended as on a line that has gone away, without a box that nobody
        // may be there to close: the log tells why the files end here.
        log.write(std::string("Download interrupted by ") +
                  platform::signalName(interruption.signalNumber()) + "\n");
    }
    // What an early end leaves in the files must reach the disk as well.
    CloseResultFile(report);
    CloseResultFile(csv);
    FinishDownload(log);
}
