// What the shot and bow force downloads share: getting ready for the first
// exchange, reporting a failed serial step, and the end of every download.

#include "download/DeviceLink.h"
#include "download/DownloadFiles.h"
#include "download/DownloadHost.h"
#include "download/DownloadSession.h"
#include "download/ReportFormat.h"
#include "download/TextFormat.h"
#include "platform/Interruption.h"
#include "platform/LocalTime.h"
#include "platform/ModalHost.h"
#include "serial/SerialException.h"
#include "serial/SerialLink.h"

bool DownloadSession::PrepareDownload()
{
    m_host.ResetProgress();
    m_nReadWait = devicelink::ReadWaitFromSettings(m_host);
    m_bFastRead = m_bFastReadForced || devicelink::ReadFastFromSettings(m_host);
    if (!m_pLink) {
        m_pLink = m_host.OpenLink();
        if (!m_pLink)
            return false;
        m_pLink->Wait(m_nReadWait);
    }
    m_host.ResetProgress();
    return true;
}

void DownloadSession::ReportSerialFailure(const CSerialException &error, DownloadLog &log)
{
    const QString report =
        m_strErrorStep + QLatin1Char(' ') + QString::fromStdString(error.GetErrorMessage());
    log.write(toCp1252(report)); // as the system gave it, with no line end added
    platform::AfxMessageBox(report, platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
}

void DownloadSession::FinishDownload(DownloadLog &log)
{
    m_host.ResetProgress();
    log.close();
    m_host.CloseLink();
    m_pLink = nullptr;
}

bool DownloadSession::OpenResultFiles(DownloadLog &log, ExclusiveTextFile &csv,
                                      ExclusiveTextFile &report, const QString &reportName)
{
    // The boxes name the likeliest cause; the log keeps the real one.
    const auto logFailure = [&log](const QString &path, const QString &reason) {
        log.write(toCp1252(QStringLiteral("Cannot open ") + path + QStringLiteral(": ") + reason +
                           QLatin1Char('\n')));
    };
    // Under the box's own words, the file and the system's reason.
    const auto withReason = [](const QString &box, const QString &path, const QString &reason) {
        return box + QLatin1Char('\n') + shownPath(path) + QStringLiteral(": ") + reason;
    };
    QString reason;
    if (!csv.open(m_strCsvPath, &reason)) {
        m_bResultFilesFailed = true;
        logFailure(m_strCsvPath, reason);
        platform::AfxMessageBox(
            withReason(QStringLiteral("It Appears the Excel file is already open.  Please close"),
                       m_strCsvPath, reason));
        return false;
    }
    m_bCsvOpened = true;
    if (!report.open(reportName, &reason)) {
        m_bResultFilesFailed = true;
        logFailure(reportName, reason);
        CloseResultFile(csv); // left empty
        platform::AfxMessageBox(
            withReason(QStringLiteral("It Appears the TXT file is already open.  Please close"),
                       reportName, reason));
        return false;
    }
    m_bReportOpened = true;
    report.writeLines(reportHeaderLines(platform::LocalTimeNow()));
    return true;
}

bool DownloadSession::CloseResultFile(ExclusiveTextFile &file)
{
    QString writeError;
    if (file.close(&writeError))
        return true;
    m_bResultFilesFailed = true;
    platform::AfxMessageBox(QStringLiteral("Could not write ") + file.path() +
                                QStringLiteral(": ") + writeError,
                            platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
    return false;
}

void DownloadSession::RunExchange(const QString &logName, const QString &reportName,
                                  const ResultExchange &exchange)
{
    m_bLastDownloadComplete = false;
    m_bCsvOpened = m_bReportOpened = m_bResultFilesFailed = false;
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
