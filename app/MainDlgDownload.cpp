// The window as the host of its downloads and exports: the line it opens,
// the controls a download switches, the record list and the progress bar,
// and the export buttons' hand-offs.

#include "app/DownloadArchiving.h"
#include "app/IniFile.h"
#include "app/MainDlg.h"
#include "export/Handoff.h"
#include "export/spreadsheet/ExcelObjectModel.h"
#include "platform/RegistryKey.h"
#include "serial/PortOpening.h"
#include "serial/SerialPort.h"

#include <QListWidget>
#include <QProgressBar>

bool CMainDlg::OpenPort()
{
    if (g_pSerialPort)
        return true;

    const QString portName = GetPortName();
    std::string step;
    try {
        g_pSerialPort = OpenChronographPort(portName.toStdString(), &step).release();
        m_strErrorStep = QString::fromStdString(step);
        return true;
    } catch (const CPortOpenException &failure) {
        m_strErrorStep = QString::fromStdString(failure.Step());
        ReportPortOpenFailure(failure);
        return false;
    }
}

void CMainDlg::ClosePort()
{
    if (!g_pSerialPort)
        return;
    g_pSerialPort->Close();
    delete g_pSerialPort;
    g_pSerialPort = nullptr;
}

void CMainDlg::OnRetrieveShots()
{
    m_nMode = MODE_SHOTS;
    CDownloadArchiving archiving(m_session);
    RunDownload();
    archiving.Finish(m_strPortName);
}

void CMainDlg::OnDownloadBfm()
{
    m_nMode = MODE_BFM;
    UpdateData(true); // takes the "Debug Data" tick
    CDownloadArchiving archiving(m_session);
    RunDownload();
    archiving.Finish(m_strPortName);
}

SerialLink *CMainDlg::OpenLink()
{
    OpenPort();
    return g_pSerialPort;
}

void CMainDlg::SetDownloading(bool downloading)
{
    // Disabling the focused download button moves the focus on, as far as
    // "E&xit", where the next Enter would end the program; it goes back to
    // the control that had it.
    if (downloading) {
        m_pFocusBeforeDownload = focusWidget();
    } else if (m_pFocusBeforeDownload && m_pFocusBeforeDownload->isEnabled() &&
               m_pFocusBeforeDownload->isVisible()) {
        m_pFocusBeforeDownload->setFocus();
    }
    m_bDownloading = downloading;
}

void CMainDlg::EnableControl(Control control, bool enabled)
{
    switch (control) {
    case Control::RetrieveShots:
        EnableDlgItem(IDC_RETRIEVE_SHOTS, enabled);
        break;
    case Control::DownloadBfm:
        EnableDlgItem(IDC_DOWNLOAD_BFM, enabled);
        // Shown locked at once: the settle and the exchanges run without the
        // window's loop getting to paint first.
        if (!enabled)
            repaint();
        break;
    case Control::ExportNotepad:
        EnableDlgItem(IDC_EXPORT_NOTEPAD, enabled);
        break;
    case Control::ExportExcel:
        EnableDlgItem(IDC_EXPORT_EXCEL, enabled);
        break;
    }
}

void CMainDlg::ResetProgress()
{
    m_ctlProgress->setValue(0);
}

void CMainDlg::StepProgress()
{
    const int next = m_ctlProgress->value() + 10;
    m_ctlProgress->setValue(next > m_ctlProgress->maximum() ? m_ctlProgress->minimum() : next);
}

void CMainDlg::ClearRecordList()
{
    m_ctlRecordList->clear();
}

void CMainDlg::AddRecordLine(const QString &line)
{
    m_ctlRecordList->addItem(line);
}

bool CMainDlg::CsvFilesHaveAnApplication() const
{
    CRegistryKey csvType(HKEY_CLASSES_ROOT, ".csv");
    return csvType.IsOpen();
}

int CMainDlg::Setting(const char *section, const char *key, int defaultValue) const
{
    return CIniFile::Lookup(section, key, defaultValue);
}

void CMainDlg::OnExportNotepad()
{
    OpenReportInEditor(m_nMode);
}

void CMainDlg::OnExportExcel()
{
    if (m_strCsvPath.isEmpty())
        return;
    if (m_nMode == MODE_SHOTS)
        OpenCsvInSpreadsheet(m_strCsvPath);
    if (m_nMode == MODE_BFM)
        ChartBfmData();
}

void CMainDlg::ShowReport(const QString &path)
{
    ShowReportInViewer(path);
}

void CMainDlg::ChartBfmData()
{
    m_export.ChartBfmData(m_strCsvPath, m_nBfmRows,
                          CIniFile::Lookup("Charts", "Gallery", excel::xlLine),
                          CIniFile::Lookup("Charts", "Format", 2));
}

bool CMainDlg::OpenCsvInExcel(QString path)
{
    return m_export.OpenCsvInExcel(std::move(path));
}
