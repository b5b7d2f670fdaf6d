#include "app/MainDlg.h"

#include "analysisview/AnalysisWnd.h"
#include "app/AboutDlg.h"
#include "app/DialogUnits.h"
#include "app/IniFile.h"
#include "app/ProgramIcon.h"
#include "download/MemoryImage.h"
#include "export/ExportSetup.h"
#include "platform/Interruption.h"
#include "platform/ModalHost.h"
#include "platform/MsClock.h"
#include "platform/QtModalHost.h"
#include "platform/ShellLaunch.h"
#include "serial/SerialPort.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <utility>

namespace
{

enum class ControlKind {
    CentredText,
    Text,
    GroupBox,
    ComboBox,
    Progress,
    ListBox,
    CheckBox,
    Button
};

struct ControlTemplate {
    int id; // 0: a static control without an id
    ControlKind kind;
    const char *text;
    int x, y, width, height; // dialog units
};

// The window's layout, top to bottom, in dialog units.
constexpr ControlTemplate kMainTemplate[] = {
    {0, ControlKind::CentredText, "Browser Utility for the Orvane Chronograph", 7, 3, 417, 8},
    {0, ControlKind::GroupBox, "1. Prepare Unit", 7, 26, 417, 47},
    {0, ControlKind::Text, "a) Power unit on and connect serial cable from PC to unit", 26, 41, 341,
     8},
    {0, ControlKind::Text,
     "b) Hit the menu button and then the number 4 to put device in connect mode", 25, 58, 341, 8},
    {0, ControlKind::GroupBox, "2. Select COM Port", 7, 76, 417, 40},
    {0, ControlKind::Text, "COM Port:", 18, 97, 112, 8},
    {IDC_COM_PORT, ControlKind::ComboBox, "", 65, 95, 338, 204},
    {IDC_PROGRESS, ControlKind::Progress, "", 7, 126, 417, 14},
    {IDC_RECORD_LIST, ControlKind::ListBox, "", 7, 146, 317, 174},
    {IDC_DEBUG_DATA, ControlKind::CheckBox, "Debug Data", 342, 149, 72, 10},
    {IDC_RETRIEVE_SHOTS, ControlKind::Button, "&Retrieve Shots", 342, 170, 82, 22},
    {IDC_DOWNLOAD_BFM, ControlKind::Button, "&Download BFM", 342, 201, 82, 22},
    {IDC_EXPORT_NOTEPAD, ControlKind::Button, "Export to Notepad", 342, 232, 82, 22},
    {IDC_EXPORT_EXCEL, ControlKind::Button, "Export to Excel", 342, 263, 82, 22},
    {IDOK_EXIT, ControlKind::Button, "E&xit", 342, 300, 82, 22},
};

// Tab stops, in order; the keyboard focus starts on the first.
constexpr int kTabOrder[] = {IDC_RECORD_LIST,    IDC_RETRIEVE_SHOTS, IDC_DOWNLOAD_BFM,
                             IDC_EXPORT_NOTEPAD, IDC_EXPORT_EXCEL,   IDOK_EXIT,
                             IDC_COM_PORT,       IDC_DEBUG_DATA};

const char *symbolicName(int id)
{
    switch (id) {
    case IDC_RECORD_LIST:
        return "IDC_RECORD_LIST";
    case IDC_RETRIEVE_SHOTS:
        return "IDC_RETRIEVE_SHOTS";
    case IDC_DOWNLOAD_BFM:
        return "IDC_DOWNLOAD_BFM";
    case IDC_EXPORT_NOTEPAD:
        return "IDC_EXPORT_NOTEPAD";
    case IDC_EXPORT_EXCEL:
        return "IDC_EXPORT_EXCEL";
    case IDC_COM_PORT:
        return "IDC_COM_PORT";
    case IDC_PROGRESS:
        return "IDC_PROGRESS";
    case IDC_DEBUG_DATA:
        return "IDC_DEBUG_DATA";
    case IDOK_EXIT:
        return "IDOK";
    default:
        return "";
    }
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// The loop of the wait in progress, which an interruption ends.
QEventLoop *g_waitLoop = nullptr;

// Long waits of a download keep the window painting and answering the
// window manager; user input to the window is dropped by the event filter.
void waitWhileWindowPaints(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    // The event loop's timers may end a millisecond or so late; the last
    // millisecond is left to the caller's precise sleep.
    const auto remaining = floor<milliseconds>(deadline - steady_clock::now()) - 1ms;
    if (remaining.count() <= 0 || platform::interruptSignal() != 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(std::min<long long>(remaining.count(), INT32_MAX)));
    QEventLoop *const outer = std::exchange(g_waitLoop, &loop);
    loop.exec();
    g_waitLoop = outer;
}

} // namespace

CMainDlg::CMainDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IDD_MAIN"));
    m_hIcon = ProgramIcon();
    CreateControls();
    g_pIniFile = nullptr;
    g_pSerialPort = nullptr;

    platform::setMainWindow(this);
    platform::setWaitHandler(waitWhileWindowPaints);
    qApp->installEventFilter(this);

    // A signal (or the session's end) reaches the window through the
    // interruption's descriptor, which stays readable from then on.
    const int wake = platform::interruptWakeDescriptor();
    if (wake >= 0) {
        auto *notifier = new QSocketNotifier(wake, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            notifier->setEnabled(false);
            OnInterrupted();
        });
    }
}

CMainDlg::~CMainDlg()
{
    qApp->removeEventFilter(this);
    platform::setWaitHandler({});
    if (platform::mainWindow() == this)
        platform::setMainWindow(nullptr);

    m_pBuffer.reset();
    delete g_pIniFile;
    g_pIniFile = nullptr;
    ClosePort();
    // The chart export's objects follow: the variants are cleared, then the
    // automation holders release from the last to the first.
}

void CMainDlg::CreateControls()
{
    setWindowTitle(QStringLiteral("VESK Browser v1.22 "));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const DialogUnits units(font());

    for (const ControlTemplate &control : kMainTemplate) {
        const QString text = QString::fromLatin1(control.text);
        const QRect rect = units.toPixels(control.x, control.y, control.width, control.height);
        QWidget *widget = nullptr;
        switch (control.kind) {
        case ControlKind::CentredText:
        case ControlKind::Text: {
            auto *label = new QLabel(text, this);
            if (control.kind == ControlKind::CentredText)
                label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            widget = label;
            break;
        }
        case ControlKind::GroupBox:
            widget = new QGroupBox(text, this);
            break;
        case ControlKind::ComboBox: {
            auto *combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            // The template's height includes the dropped list.
            const int fieldHeight = combo->sizeHint().height();
            const int listHeight = std::max(0, rect.height() - fieldHeight);
            combo->setMaxVisibleItems(
                std::max(1, listHeight / std::max(1, fontMetrics().height())));
            widget = combo;
            widget->setGeometry(rect.x(), rect.y(), rect.width(), fieldHeight);
            m_ctlComPort = combo;
            break;
        }
        case ControlKind::Progress: {
            auto *progress = new QProgressBar(this);
            progress->setRange(0, 100);
            progress->setValue(0);
            progress->setTextVisible(false);
            widget = progress;
            m_ctlProgress = progress;
            break;
        }
        case ControlKind::ListBox: {
            auto *list = new QListWidget(this);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setSortingEnabled(false);
            widget = list;
            m_ctlRecordList = list;
            break;
        }
        case ControlKind::CheckBox:
            m_ctlDebugData = new QCheckBox(text, this);
            widget = m_ctlDebugData;
            break;
        case ControlKind::Button: {
            auto *button = new QPushButton(text, this);
            button->setAutoDefault(true);
            const int id = control.id;
            connect(button, &QPushButton::clicked, this, [this, id] { DispatchCommand(id); });
            widget = button;
            break;
        }
        }
        if (control.kind != ControlKind::ComboBox)
            widget->setGeometry(rect);
        if (control.id != 0) {
            widget->setObjectName(QString::fromLatin1(symbolicName(control.id)));
            widget->setProperty("controlId", control.id);
            m_controls[control.id] = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
    }

    static_cast<QPushButton *>(GetDlgItem(IDC_RETRIEVE_SHOTS))->setDefault(true);
    EnableDlgItem(IDC_EXPORT_NOTEPAD, false);
    EnableDlgItem(IDC_EXPORT_EXCEL, false);
    for (size_t i = 1; i < std::size(kTabOrder); ++i)
        setTabOrder(GetDlgItem(kTabOrder[i - 1]), GetDlgItem(kTabOrder[i]));

    setFixedSize(units.toPixelsX(431), units.toPixelsY(337));

    // The analysis window's own button sits in the free strip under the
    // title, at its right end, the last tab stop; the controls above keep
    // their places and order.
    m_ctlAnalysis = new QPushButton(QStringLiteral("&Analysis..."), this);
    m_ctlAnalysis->setObjectName(QStringLiteral("analysis"));
    m_ctlAnalysis->setToolTip(QStringLiteral("Opens the analysis window: the figures and charts "
                                             "of downloaded and other chronographs' files"));
    m_ctlAnalysis->setGeometry(units.toPixels(364, 11, 60, 14));
    setTabOrder(GetDlgItem(kTabOrder[std::size(kTabOrder) - 1]), m_ctlAnalysis);
    connect(m_ctlAnalysis, &QPushButton::clicked, this, [this] { OnAnalyze(m_strAnalyzePath); });

    // The offer to analyse a completed download sits beside it; it is no
    // tab stop and never takes the focus.
    m_ctlAnalyzeOffer =
        new QLabel(QStringLiteral("<a href=\"analyze\">Analyze this download...</a>"), this);
    m_ctlAnalyzeOffer->setObjectName(QStringLiteral("analyzeOffer"));
    m_ctlAnalyzeOffer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_ctlAnalyzeOffer->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_ctlAnalyzeOffer->setFocusPolicy(Qt::NoFocus);
    m_ctlAnalyzeOffer->setGeometry(units.toPixels(210, 13, 150, 10));
    m_ctlAnalyzeOffer->hide();
    connect(m_ctlAnalyzeOffer, &QLabel::linkActivated, this,
            [this] { OnAnalyze(m_strAnalyzePath); });
}

QWidget *CMainDlg::GetDlgItem(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void CMainDlg::EnableDlgItem(int id, bool enabled)
{
    if (QWidget *widget = GetDlgItem(id))
        widget->setEnabled(enabled);
}

void CMainDlg::ShowDlgItem(int id, bool shown)
{
    if (QWidget *widget = GetDlgItem(id))
        widget->setVisible(shown);
}

int CMainDlg::DoModal()
{
    OnInitDialog();
    show();
    const int result = m_modalLoop.exec();
    hide();
    return result;
}

bool CMainDlg::OnInitDialog()
{
    DoDataExchange(false);

    // The window menu belongs to the window manager on this system; the
    // dialog's own context menu carries the About item instead.
    setWindowIcon(m_hIcon);

    // The spreadsheet that the chart export drives runs in this process.
    if (!InitializeExport())
        return false;
    platform::setTextEditorFallback(ShowReport);

    if (!FillPortList()) {
        platform::AfxMessageBox(QStringLiteral("No COM Ports found"), platform::MB_ICONERROR);
        platform::PostQuitMessage(0);
    }

    g_pIniFile = new CIniFile("Quorvel.ini");

    ShowDlgItem(IDC_DOWNLOAD_BFM, CIniFile::Lookup("Browser", "BrowserType", 0) == 2);
    ShowDlgItem(IDC_DEBUG_DATA,
                CIniFile::Lookup("Browser", "DisplayMode", 0) == DEBUG_DISPLAY_MODE);

    m_ctlRecordList->setFocus();
    return true;
}

void CMainDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        m_bDebugData = m_ctlDebugData->isChecked() ? 1 : 0;
    else
        m_ctlDebugData->setChecked(m_bDebugData != 0);
}

bool CMainDlg::UpdateData(bool saveAndValidate)
{
    DoDataExchange(saveAndValidate);
    return true;
}

void CMainDlg::OnSysCommand(unsigned commandId, unsigned /*extra*/)
{
    if ((commandId & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
    } else if ((commandId & 0xFFF0) == IDM_ANALYSIS) {
        OnAnalyze(m_strAnalyzePath);
    } else if ((commandId & 0xFFF0) == SC_CLOSE_COMMAND) {
        DispatchCommand(IDCANCEL_COMMAND);
    }
    // Every other window command belongs to the window manager.
}

void CMainDlg::DispatchCommand(int id)
{
    // One handler at a time: a command that arrives while another handler
    // waits in a box or dialog of its own (a button's delayed click, a
    // second Enter) would otherwise run inside it and start a second
    // download over the first.
    if (m_bInCommand)
        return;
    m_bInCommand = true;
    struct CommandScope {
        bool &flag;
        ~CommandScope() { flag = false; }
    } scope{m_bInCommand};

    // An error that escapes a handler ends that handler only: it is shown in
    // the application's stop box and the program goes on.
    try {
        switch (id) {
        case IDOK_EXIT:
        case IDCANCEL_COMMAND:
            OnExit();
            break;
        case IDC_RETRIEVE_SHOTS:
            OnRetrieveShots();
            break;
        case IDC_DOWNLOAD_BFM:
            OnDownloadBfm();
            break;
        case IDC_EXPORT_NOTEPAD:
            OnExportNotepad();
            break;
        case IDC_EXPORT_EXCEL:
            OnExportExcel();
            break;
        default:
            break;
        }
    } catch (const std::exception &error) {
        platform::EndWaitCursor();
        platform::AfxMessageBox(QString::fromUtf8(error.what()), platform::MB_ICONHAND);
    }
    if (id == IDC_RETRIEVE_SHOTS || id == IDC_DOWNLOAD_BFM)
        UpdateAnalyzeOffer();
    // Interrupted meanwhile: the window closes now that the handler is done.
    if (platform::interruptSignal() != 0)
        OnExit();
}

void CMainDlg::UpdateAnalyzeOffer()
{
    const bool offered = m_session.m_bLastDownloadComplete && !m_strCsvPath.isEmpty();
    m_strAnalyzePath = offered ? m_strCsvPath : QString();
    m_ctlAnalyzeOffer->setVisible(offered);
}

CAnalysisWnd *CMainDlg::OnAnalyze(const QString &csvPath)
{
    if (!m_pAnalysisWnd) {
        // A window of its own (not a dialog of this one) that goes with it.
        m_pAnalysisWnd = new CAnalysisWnd(CIniFile::Lookup("Analysis", "Grains", 0), this);
        m_pAnalysisWnd->setWindowFlag(Qt::Window);
    }
    if (!csvPath.isEmpty())
        m_pAnalysisWnd->OpenFile(csvPath);
    // Asked for while minimised, it comes back as it was (maximised stays so).
    m_pAnalysisWnd->setWindowState(m_pAnalysisWnd->windowState() & ~Qt::WindowMinimized);
    m_pAnalysisWnd->show();
    m_pAnalysisWnd->raise();
    m_pAnalysisWnd->activateWindow();
    return m_pAnalysisWnd;
}

void CMainDlg::OnInterrupted()
{
    // A running handler goes first: its waits end at once (a download ends
    // as on a line that has gone away), and DispatchCommand closes the
    // window after it.
    if (m_bInCommand) {
        if (g_waitLoop)
            g_waitLoop->quit();
        return;
    }
    OnExit();
}

void CMainDlg::OnExit()
{
    ClosePort();
    EndDialog(IDCANCEL_COMMAND);
}

void CMainDlg::EndDialog(int result)
{
    hide();
    m_modalLoop.exit(result);
}

void CMainDlg::reject()
{
    // Esc arrives here.
    if (!m_bDownloading)
        DispatchCommand(IDCANCEL_COMMAND);
}

void CMainDlg::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (!m_bDownloading)
        DispatchCommand(IDCANCEL_COMMAND);
}

void CMainDlg::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.setSeparatorsCollapsible(false);
    menu.addSeparator();
    QAction *analyze = menu.addAction(
        m_strAnalyzePath.isEmpty()
            ? QStringLiteral("A&nalyze...")
            : QStringLiteral("A&nalyze %1...").arg(QFileInfo(m_strAnalyzePath).fileName()));
    analyze->setData(IDM_ANALYSIS);
    QAction *about = menu.addAction(QStringLiteral("&About VESK Browser..."));
    about->setData(IDM_ABOUTBOX);
    if (QAction *chosen = menu.exec(event->globalPos()))
        OnSysCommand(chosen->data().toUInt(), 0);
}

QPoint CMainDlg::IconPosition(QSize client, QSize icon)
{
    return QPoint((client.width() - icon.width() + 1) / 2,
                  (client.height() - icon.height() + 1) / 2);
}

void CMainDlg::paintEvent(QPaintEvent *event)
{
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QSize iconSize(32, 32);
    painter.drawPixmap(IconPosition(rect().size(), iconSize), m_hIcon.pixmap(iconSize));
}

bool CMainDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (m_bDownloading && isUserInput(event->type()) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this)
        return true;
    return QDialog::eventFilter(watched, event);
}
