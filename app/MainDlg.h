#pragma once

// The program's one window, and the record that every part of the program
// shares: the controls, the download buffer, the chosen CSV path and port,
// the mode of the last download, the spreadsheet automation objects and the
// label of the serial step in progress.
//
// The members are implemented where their subject lives:
//   app/MainDlg.cpp             window, start-up, shut-down, About, painting
//   app/PortList.cpp            FillPortList, GetPortName
//   serial/PortOpening.cpp      OpenPort, ClosePort
//   download/DownloadSequence.cpp  OnRetrieveShots, OnDownloadBfm, RunDownload
//   download/DeviceLink.cpp     Handshake, ReadBlock, EndDownload
//   download/ShotRetrieval.cpp  RetrieveShots
//   download/BfmDownload.cpp    DownloadBfm
//   export/Handoff.cpp          OnExportNotepad, OnExportExcel
//   export/BfmChart.cpp         ChartBfmData, OpenCsvInExcel

#include "app/Resource.h"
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
class ExclusiveTextFile;
class CSerialException;

class CMainDlg : public QDialog
{
    Q_OBJECT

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
    int RunDownload();
    bool Handshake(DownloadLog &log);
    bool ReadBlock(uint8_t opcode, uint16_t address);
    void EndDownload();
    // The wait before reading an answer of count bytes: T, or in the fast
    // read until the answer is whole (at most T).
    void WaitForAnswer(uint32_t count);
    int RetrieveShots();
    int DownloadBfm();

    // Export.
    void OnExportNotepad();
    void OnExportExcel();
    // The report in the built-in viewer, for a desktop without a text editor;
    // a box says why when there is no report to show.
    static void ShowReport(const QString &path);
    void ChartBfmData();
    bool OpenCsvInExcel(QString path);

    // The analysis window (one, made on first use), with a CSV file opened
    // in it when one is given. After a completed download the window offers
    // it through a link that takes no focus.
    CAnalysisWnd *OnAnalyze(const QString &csvPath = QString());
    void UpdateAnalyzeOffer();

    // Progress bar: back to 0, and one step of 10 that starts over past 100.
    void ResetProgress();
    void StepProgress();
    // Appends one line to the record list (and to the line observer).
    void AddRecordLine(const QString &line);

    // Prepares the window for the command line instead of OnInitDialog: the
    // port is given instead of chosen, the settings are read as usual.
    void InitForCommandLine(const QString &port, bool debugData, bool fastRead = false);

    // Observers for the headless command line, which prints what the window
    // would show. Unset in the window.
    std::function<void(const QString &)> onRecordLine;

    // True while a download runs: input to the window is dropped and a close
    // request is refused until it has ended.
    bool IsDownloading() const { return m_bDownloading; }
    // Whether the last download finished completely (for the exit status of
    // the headless command line).
    bool LastDownloadComplete() const { return m_bLastDownloadComplete; }

    // --- The shared record ---
    QIcon m_hIcon;
    QProgressBar *m_ctlProgress = nullptr;
    QListWidget *m_ctlRecordList = nullptr;
    QComboBox *m_ctlComPort = nullptr;
    uint8_t m_byReply[256];
    QString m_strErrorStep;
    QString m_strPortName;
    int m_nMode = MODE_NONE;
    automation::DispatchDriver m_xlApp;
    automation::DispatchDriver m_xlBook;
    automation::DispatchDriver m_xlSheet;
    automation::DispatchDriver m_xlChart;
    automation::DispatchDriver m_xlCharts;
    automation::DispatchDriver m_xlSpare;
    automation::DispatchDriver m_xlBooks;
    automation::DispatchDriver m_xlSheets;
    automation::DispatchDriver m_xlRange;
    automation::IDispatch *m_pLastDispatch = nullptr;
    automation::Variant m_varTrue;
    automation::Variant m_varFalse;
    automation::Variant m_varOptional;
    QString m_strCsvPath;
    int m_nBfmRows = 0;
    std::unique_ptr<MemoryImage> m_pBuffer;
    int m_bDebugData = 0;

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    bool PrepareDownload();
    void ReportSerialFailure(const CSerialException &error, DownloadLog &log);
    void FinishDownload(DownloadLog &log);
    // Runs one download's exchange with the unit: the log is started, the
    // unit answers the handshake and the result files are opened before the
    // exchange is given them; whatever happens, everything is closed after.
    using ResultExchange =
        std::function<void(DownloadLog &, ExclusiveTextFile &csv, ExclusiveTextFile &report)>;
    void RunExchange(const QString &logName, const QString &reportName,
                     const ResultExchange &exchange);
    // Opens the CSV file and the report (with its header), or says which one
    // cannot be opened, and logs the system's reason.
    bool OpenResultFiles(DownloadLog &log, ExclusiveTextFile &csv, ExclusiveTextFile &report,
                         const QString &reportName);
    // Closes a result file; false, after telling the user, when what was
    // written did not reach the disk.
    bool CloseResultFile(ExclusiveTextFile &file);
    void SetDownloading(bool downloading);
    void EndDialog(int result);
    // The program was interrupted (a signal, the session ending): a running
    // download ends, then the window closes.
    void OnInterrupted();

    std::map<int, QWidget *> m_controls;
    QCheckBox *m_ctlDebugData = nullptr;
    bool m_bDownloading = false;
    bool m_bInCommand = false;
    bool m_bLastDownloadComplete = false;
    bool m_bCommandLine = false;
    QLabel *m_ctlAnalyzeOffer = nullptr;
    QString m_strAnalyzePath; // the CSV file of the completed download it offers
    QPointer<CAnalysisWnd> m_pAnalysisWnd;
    uint32_t m_nReadWait = 0;       // "EE_READ_TIMER" of the running download, milliseconds
    bool m_bFastRead = false;       // the running download reads each answer once it is whole
    bool m_bFastReadForced = false; // --fast: the fast read whatever the settings file says
    platform::ModalLoop m_modalLoop;
};
