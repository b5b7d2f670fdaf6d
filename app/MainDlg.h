#pragma once

// The program's one window, and the record that every part of the program
// shares: the controls, the download buffer, the chosen CSV path and port,
// the mode of the last download, the spreadsheet automation objects and the
// label of the serial step in progress.
//
// The window is the host of its downloads: the download itself runs in
// download/DownloadSession, and the chart export's objects live in
// export/BfmChart; the members below that name their state are references
// into them, and the member functions that moved forward to them.
//   app/MainDlg.cpp             window, start-up, shut-down, About, painting
//   app/PortList.cpp            FillPortList, GetPortName
//   app/MainDlgDownload.cpp     the host of the downloads, OpenPort, ClosePort,
//                               the downloads' and the export's forwarders

#include "app/Resource.h"
#include "download/DownloadHost.h"
#include "download/DownloadSession.h"
#include "export/BfmChart.h"
#include "platform/Automation.h"
#include "platform/MessageLoop.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CAnalysisWnd;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class MemoryImage;
class DownloadLog;

class CMainDlg : public QDialog, public DownloadHost
{
    Q_OBJECT

    // First, so that the references of the shared record below are bound to
    // made objects.
    DownloadSession m_session{*this};
    CBfmChartExport m_export;

public:
    explicit CMainDlg(QWidget *parent = nullptr);
    ~CMainDlg() override;

    // Runs the window until it ends: initialisation, then its own loop.
    int DoModal();

    // Start-up and shut-down.
    bool OnInitDialog();
    void OnSysCommand(unsigned commandId, unsigned extra);
    void OnExit();
    QIcon OnQueryDragIcon() const { return m_hIcon; }
    // Where the icon of a minimised window goes: centred in the client area,
    // an odd leftover pixel going to the left and top, and integer division
    // truncating toward zero (so a 0 x 0 client area puts a 32 x 32 icon at
    // -15,-15, not -16,-16).
    static QPoint IconPosition(QSize client, QSize icon);

    // Exchanges the "Debug Data" tick with m_bDebugData; true: control to member.
    void DoDataExchange(bool saveAndValidate);
    bool UpdateData(bool saveAndValidate = true);

    // Control access by id, as the rest of the program addresses controls.
    QWidget *GetDlgItem(int id) const;
    void EnableDlgItem(int id, bool enabled);
    void ShowDlgItem(int id, bool shown);
    // The command dispatch: runs the handler of a control or system command
    // and shows any error that escapes it in the application's stop box.
    void DispatchCommand(int id);

    // Port list.
    bool FillPortList();
    QString GetPortName();

    // Serial port opening and closing.
    bool OpenPort();
    void ClosePort();

    // Downloads.
    void OnRetrieveShots();
    void OnDownloadBfm();
    int RunDownload() { return m_session.RunDownload(); }
    bool Handshake(DownloadLog &log) { return m_session.Handshake(log); }
    bool ReadBlock(uint8_t opcode, uint16_t address)
    {
        return m_session.ReadBlock(opcode, address);
    }
    void EndDownload() { m_session.EndDownload(); }
    void WaitForAnswer(uint32_t count) { m_session.WaitForAnswer(count); }
    int RetrieveShots() { return m_session.RetrieveShots(); }
    int DownloadBfm() { return m_session.DownloadBfm(); }
    DownloadSession &Session() { return m_session; }

    // Export.
    void OnExportNotepad();
    void OnExportExcel();
    // The report in the built-in viewer, for a desktop without a text editor;
    // a box says why when there is no report to show.
    static void ShowReport(const QString &path);
    void ChartBfmData();
    bool OpenCsvInExcel(QString path);

    // The analysis window (one, made on first use), with a CSV file opened
    // in it when one is given, brought forward (out of the task bar when
    // minimised). The "Analysis..." button under the title opens it, as the
    // context menu's "Analyze..." does; after a completed download the
    // window also offers it through a link beside that button that takes no
    // focus.
    CAnalysisWnd *OnAnalyze(const QString &csvPath = QString());
    void UpdateAnalyzeOffer();

    // The host of the downloads.
    SerialLink *OpenLink() override;
    void CloseLink() override { ClosePort(); }
    void SetDownloading(bool downloading) override;
    void EnableControl(Control control, bool enabled) override;
    // Progress bar: back to 0, and one step of 10 that starts over past 100.
    void ResetProgress() override;
    void StepProgress() override;
    void ClearRecordList() override;
    // Appends one line to the record list.
    void AddRecordLine(const QString &line) override;
    bool CsvFilesHaveAnApplication() const override;
    int Setting(const char *section, const char *key, int defaultValue) const override;

    // True while a download runs: input to the window is dropped and a close
    // request is refused until it has ended.
    bool IsDownloading() const { return m_bDownloading; }
    // Whether the last download finished completely (for the exit status of
    // the headless command line).
    bool LastDownloadComplete() const { return m_session.m_bLastDownloadComplete; }

    // --- The shared record ---
    QIcon m_hIcon;
    QProgressBar *m_ctlProgress = nullptr;
    QListWidget *m_ctlRecordList = nullptr;
    QComboBox *m_ctlComPort = nullptr;
    uint8_t (&m_byReply)[256] = m_session.m_byReply;
    QString &m_strErrorStep = m_session.m_strErrorStep;
    QString m_strPortName;
    int &m_nMode = m_session.m_nMode;
    automation::DispatchDriver &m_xlApp = m_export.m_xlApp;
    automation::DispatchDriver &m_xlBook = m_export.m_xlBook;
    automation::DispatchDriver &m_xlSheet = m_export.m_xlSheet;
    automation::DispatchDriver &m_xlChart = m_export.m_xlChart;
    automation::DispatchDriver &m_xlCharts = m_export.m_xlCharts;
    automation::DispatchDriver &m_xlSpare = m_export.m_xlSpare;
    automation::DispatchDriver &m_xlBooks = m_export.m_xlBooks;
    automation::DispatchDriver &m_xlSheets = m_export.m_xlSheets;
    automation::DispatchDriver &m_xlRange = m_export.m_xlRange;
    automation::IDispatch *&m_pLastDispatch = m_export.m_pLastDispatch;
    automation::Variant &m_varTrue = m_export.m_varTrue;
    automation::Variant &m_varFalse = m_export.m_varFalse;
    automation::Variant &m_varOptional = m_export.m_varOptional;
    QString &m_strCsvPath = m_session.m_strCsvPath;
    int &m_nBfmRows = m_session.m_nBfmRows;
    std::unique_ptr<MemoryImage> &m_pBuffer = m_session.m_pBuffer;
    int &m_bDebugData = m_session.m_bDebugData;

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void EndDialog(int result);
    // The program was interrupted (a signal, the session ending): a running
    // download ends, then the window closes.
    void OnInterrupted();

    std::map<int, QWidget *> m_controls;
    QCheckBox *m_ctlDebugData = nullptr;
    bool m_bDownloading = false;
    QPointer<QWidget> m_pFocusBeforeDownload; // the focus goes back there after a download
    bool m_bInCommand = false;
    QPushButton *m_ctlAnalysis = nullptr; // opens the analysis window
    QLabel *m_ctlAnalyzeOffer = nullptr;
    QString m_strAnalyzePath; // the CSV file of the completed download it offers
    QPointer<CAnalysisWnd> m_pAnalysisWnd;
    platform::ModalLoop m_modalLoop;
};
