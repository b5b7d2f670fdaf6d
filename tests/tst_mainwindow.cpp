// The main window as it opens and ends: layout and texts, the controls the
// settings show, the port list and port names, the About command, and the
// three ways to leave.

#include "analysisview/AnalysisWnd.h"
#include "app/AboutDlg.h"
#include "app/IniFile.h"
#include "app/MainDlg.h"
#include "platform/DeviceRegister.h"
#include "platform/RecordingModalHost.h"
#include "serial/SerialPort.h"
#include "support/DownloadRig.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <pty.h>
#include <unistd.h>

using namespace platform;
using testsupport::ScopedWorkDir;

namespace
{

// Holds the devices the test source returns; the source lambda reads it on every call, so a later
// useDevices takes effect without installing the source again.
std::vector<SerialDevice> g_devices;

void useDevices(std::vector<SerialDevice> devices)
{
    g_devices = std::move(devices);
    // The lambda captures nothing and reads the global, so it can be installed before the devices
    // are known; cleanup removes it with an empty source.
    setSerialDeviceSourceForTesting([] { return g_devices; });
}

// A pseudo-terminal that stands for a serial port in these tests.
struct PseudoTerminal {
    // Both descriptors stay -1 when openpty fails, and the destructor then closes nothing.
    int master = -1, slave = -1;
    QString path;
    PseudoTerminal()
    {
        char name[256] = {};
        // On failure path stays empty, which the tests check before they use the terminal as a
        // port.
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

// Null when the id names no control or the control is not a QPushButton.
QPushButton *button(CMainDlg &dialog, int id)
{
    return qobject_cast<QPushButton *>(dialog.GetDlgItem(id));
}

// The next widget that takes focus after `previous`, counting the combo
// box's edit field as the combo box itself.
QWidget *nextTabStop(CMainDlg &dialog, QWidget *previous)
{
    // Steps along Qt's focus chain, skipping widgets that never take focus and the combo box's own
    // children, so a combo box with an edit field counts as one tab stop.
    QWidget *next = previous->nextInFocusChain();
    QWidget *combo = dialog.GetDlgItem(IDC_COM_PORT);
    while (next && (next->focusPolicy() == Qt::NoFocus || next->parentWidget() == combo ||
                    next == previous))
        next = next->nextInFocusChain();
    return next;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Drops boxes and queued answers from the previous test before the host is installed
        // again.
        m_host.clear();
        setModalHost(&m_host);
        // Cleared so a pseudo-terminal path set by extraPortsFromTheEnvironmentAreListed does not
        // add a port to later tests.
        qunsetenv("QUORVEL_EXTRA_PORTS");
        // Every test starts with one port, /dev/ttyUSB0, unless it calls useDevices itself.
        useDevices({{"\\Device\\ttyUSB0", "/dev/ttyUSB0"}});
    }
    void cleanup()
    {
        // Uninstalls both test hooks, so nothing later reaches m_host or the g_devices source.
        setModalHost(nullptr);
        setSerialDeviceSourceForTesting({});
    }

    void opensWithTheLayoutsTextsAndStates()
    {
        ScopedWorkDir work;
        CMainDlg dialog;
        QVERIFY(dialog.OnInitDialog());
        dialog.show();

        // The expected title keeps its trailing space.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("VESK Browser v1.22 "));
        QStringList texts;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Browser Utility for the Orvane Chronograph")));
        QVERIFY(texts.contains(QStringLiteral(
            "b) Hit the menu button and then the number 4 to put device in connect mode")));

        QCOMPARE(button(dialog, IDC_RETRIEVE_SHOTS)->text(), QStringLiteral("&Retrieve Shots"));
        QVERIFY(button(dialog, IDC_RETRIEVE_SHOTS)->isDefault());
        QVERIFY(button(dialog, IDC_RETRIEVE_SHOTS)->isEnabled());
        // Both export buttons start disabled while the Retrieve Shots button is enabled and the
        // default.
        QVERIFY(!button(dialog, IDC_EXPORT_NOTEPAD)->isEnabled());
        QVERIFY(!button(dialog, IDC_EXPORT_EXCEL)->isEnabled());
        QCOMPARE(button(dialog, IDOK_EXIT)->text(), QStringLiteral("E&xit"));
        // The record list carries its id as object name, so findChild by name and GetDlgItem give
        // the same widget.
        QCOMPARE(dialog.findChild<QWidget *>(QStringLiteral("IDC_RECORD_LIST")),
                 dialog.GetDlgItem(IDC_RECORD_LIST));

        // Dialog units keep the template's proportions: the list is 317 units
        // wide and the buttons 82, the window 431 by 337.
        const double listWidth = dialog.GetDlgItem(IDC_RECORD_LIST)->width();
        // Compares the ratio, not pixels, so any font or scale passes: 317/82 is about 3.87, and a
        // measured 3.80 to 3.96 passes.
        QVERIFY(qAbs(listWidth / button(dialog, IDC_RETRIEVE_SHOTS)->width() - 317.0 / 82) < 0.1);
        QVERIFY(button(dialog, IDOK_EXIT)->geometry().bottom() < dialog.height());
        // The list ends left of where the button column begins.
        QVERIFY(dialog.GetDlgItem(IDC_RECORD_LIST)->geometry().right() <
                button(dialog, IDC_RETRIEVE_SHOTS)->geometry().left());

        auto *progress = qobject_cast<QProgressBar *>(dialog.GetDlgItem(IDC_PROGRESS));
        QCOMPARE(progress->value(), 0);
        QCOMPARE(progress->maximum(), 100);

        // Tab order from the record list, which has the focus first.
        QCOMPARE(QApplication::focusWidget() == dialog.GetDlgItem(IDC_RECORD_LIST) ||
                     dialog.focusWidget() == dialog.GetDlgItem(IDC_RECORD_LIST),
                 true);
        const int order[] = {IDC_RECORD_LIST,    IDC_RETRIEVE_SHOTS, IDC_DOWNLOAD_BFM,
                             IDC_EXPORT_NOTEPAD, IDC_EXPORT_EXCEL,   IDOK_EXIT,
                             IDC_COM_PORT,       IDC_DEBUG_DATA};
        // Walks the expected order pairwise, from the record list through to the debug-data
        // checkbox.
        for (size_t i = 1; i < std::size(order); ++i)
            QCOMPARE(nextTabStop(dialog, dialog.GetDlgItem(order[i - 1])),
                     dialog.GetDlgItem(order[i]));
        // Opening the window raises no message box.
        QVERIFY(m_host.boxes.isEmpty());

        // A picture of the window as it opens, for review.
        const QString artifacts = qEnvironmentVariable("QUORVEL_TEST_ARTIFACTS");
        // The picture is taken only when the variable names a folder; otherwise nothing is
        // written.
        if (!artifacts.isEmpty())
            QVERIFY(
                dialog.grab().save(QDir(artifacts).filePath(QStringLiteral("main-window.png"))));
    }

    void settingsShowTheOptionalControls_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("bfmShown");
        QTest::addColumn<bool>("debugShown");
        QTest::newRow("no file") << QByteArray() << false << false;
        // Only BrowserType=2 shows the BFM button; 1 and 3 leave it hidden.
        QTest::newRow("BrowserType 2") << QByteArray("[Browser]\nBrowserType=2\n") << true << false;
        QTest::newRow("BrowserType 1")
            << QByteArray("[Browser]\nBrowserType=1\n") << false << false;
        QTest::newRow("BrowserType 3")
            << QByteArray("[Browser]\nBrowserType=3\n") << false << false;
        // Section and key names match whatever their case.
        QTest::newRow("lower-case names")
            << QByteArray("[browser]\nbrowsertype=2\n") << true << false;
        // Only DisplayMode exactly 42 shows the debug checkbox; 41 and 43 leave it hidden.
        QTest::newRow("debug value") << QByteArray("[Browser]\nDisplayMode=42\n") << false << true;
        QTest::newRow("one more") << QByteArray("[Browser]\nDisplayMode=43\n") << false << false;
        QTest::newRow("one less") << QByteArray("[Browser]\nDisplayMode=41\n") << false << false;
        QTest::newRow("both") << QByteArray("[Browser]\nBrowserType=2\nDisplayMode=42\n") << true
                              << true;
        // The keys count only under the Browser section.
        QTest::newRow("other section")
            << QByteArray("[General]\nBrowserType=2\n") << false << false;
    }
    void settingsShowTheOptionalControls()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, bfmShown);
        QFETCH(bool, debugShown);
        ScopedWorkDir work;
        // An empty row writes no settings file, so the window opens with none.
        if (!settings.isEmpty())
            testsupport::writeSettings(settings);
        CMainDlg dialog;
        dialog.OnInitDialog();
        QCOMPARE(!dialog.GetDlgItem(IDC_DOWNLOAD_BFM)->isHidden(), bfmShown);
        QCOMPARE(!dialog.GetDlgItem(IDC_DEBUG_DATA)->isHidden(), debugShown);
        // Whether shown or not, the debug checkbox starts unchecked.
        QVERIFY(!qobject_cast<QCheckBox *>(dialog.GetDlgItem(IDC_DEBUG_DATA))->isChecked());

        // Enabling a hidden button leaves it hidden.
        dialog.EnableDlgItem(IDC_DOWNLOAD_BFM, true);
        QCOMPARE(!dialog.GetDlgItem(IDC_DOWNLOAD_BFM)->isHidden(), bfmShown);
    }

    void noPortShowsOneBoxAndEndsByItself()
    {
        ScopedWorkDir work;
        testsupport::writeSettings("[Browser]\nBrowserType=2\n");
        // No ports at all, so opening the window shows one box and DoModal returns without any
        // exit command.
        useDevices({});
        bool settingsRead = false;
        {
            CMainDlg dialog;
            QTimer::singleShot(5000, &dialog, [&] { dialog.OnExit(); }); // a safety net only
            QCOMPARE(dialog.DoModal(), 0); // ended by the quit request, not by Exit (2)
            // Read inside the scope, while the dialog still lives, to prove the settings were
            // loaded before the window ended.
            settingsRead =
                g_pIniFile != nullptr && !dialog.GetDlgItem(IDC_DOWNLOAD_BFM)->isHidden();
        }
        QVERIFY(settingsRead);
        // The single box is the missing-port error.
        QCOMPARE(m_host.boxes.size(), 1);
        QCOMPARE(m_host.boxes.first().text, QStringLiteral("No COM Ports found"));
        QCOMPARE(m_host.boxes.first().caption, QStringLiteral("Quorvel"));
        QCOMPARE(m_host.boxes.first().icon(), unsigned(MB_ICONERROR));
        // Checked after the dialog is gone: the global settings object does not outlive it.
        QVERIFY(g_pIniFile == nullptr);
    }

    void portEntriesAndNames_data()
    {
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("portName");
        // The entry is the port path, ": ", then the value name without its first eight
        // characters: "\\Device\\Serial0" loses "\\Device\\" and gives "COM1: Serial0".
        QTest::newRow("COM style") << "\\Device\\Serial0"
                                   << "COM1"
                                   << "COM1: Serial0"
                                   << "COM1";
        QTest::newRow("Linux") << "\\Device\\FT232R USB UART"
                               << "/dev/ttyUSB0"
                               << "/dev/ttyUSB0: FT232R USB UART"
                               << "/dev/ttyUSB0";
        // A value name of exactly eight characters leaves nothing after ": ".
        QTest::newRow("name of 8 characters") << "\\Device\\"
                                              << "/dev/ttyS4"
                                              << "/dev/ttyS4: "
                                              << "/dev/ttyS4";
        // Empty data gives an entry that starts with ": " and an empty port name.
        QTest::newRow("entry begins with the colon") << "\\Device\\ttyX"
                                                     << ""
                                                     << ": ttyX"
                                                     << "";
    }
    void portEntriesAndNames()
    {
        QFETCH(QString, valueName);
        QFETCH(QString, data);
        QFETCH(QString, entry);
        QFETCH(QString, portName);
        useDevices({{valueName.toStdString(), data.toStdString()}});
        ScopedWorkDir work;
        CMainDlg dialog;
        QVERIFY(dialog.FillPortList());
        QCOMPARE(dialog.m_ctlComPort->count(), 1);
        QCOMPARE(dialog.m_ctlComPort->itemText(0), entry);
        // The port name is the part of the entry before ": ", read back from the selection and
        // kept in m_strPortName.
        QCOMPARE(dialog.GetPortName(), portName);
        QCOMPARE(dialog.m_strPortName, portName);
    }

    void portsKeepTheirOrderAndTheFirstIsSelected()
    {
        // Listed in the order the source gives them, not sorted by name.
        useDevices({{"\\Device\\Serial2", "COM3"}, {"\\Device\\Serial0", "COM1"}});
        ScopedWorkDir work;
        CMainDlg dialog;
        QVERIFY(dialog.FillPortList());
        QCOMPARE(dialog.m_ctlComPort->itemText(0), QStringLiteral("COM3: Serial2"));
        QCOMPARE(dialog.m_ctlComPort->itemText(1), QStringLiteral("COM1: Serial0"));
        // The first entry is selected after filling.
        QCOMPARE(dialog.m_ctlComPort->currentIndex(), 0);
    }

    void extraPortsFromTheEnvironmentAreListed()
    {
        PseudoTerminal pty;
        QVERIFY(!pty.path.isEmpty());
        qputenv("QUORVEL_EXTRA_PORTS", pty.path.toLocal8Bit());
        ScopedWorkDir work;
        CMainDlg dialog;
        QVERIFY(dialog.FillPortList());
        // The init device comes first and the environment's pty second, its entry starting with
        // the pty path and ": ".
        QCOMPARE(dialog.m_ctlComPort->count(), 2);
        QVERIFY(dialog.m_ctlComPort->itemText(1).startsWith(pty.path + QStringLiteral(": ")));
    }

    void noSelectionIsReportedAndTheWindowGoesOn()
    {
        ScopedWorkDir work;
        CMainDlg dialog;
        dialog.OnInitDialog();
        // Text typed into the field that matches no entry selects nothing.
        dialog.m_ctlComPort->setEditText(QStringLiteral("/dev/typed"));
        // A save answer is queued so a file would be written if the download went ahead; the
        // file's absence below shows it stopped first.
        m_host.queueSaveAnswer(work.filePath(QStringLiteral("out.csv")));
        dialog.DispatchCommand(IDC_RETRIEVE_SHOTS);

        QCOMPARE(m_host.boxes.size(), 1);
        const MessageBoxRequest &box = m_host.boxes.first();
        QCOMPARE(box.caption, QStringLiteral("Quorvel"));
        QCOMPARE(box.icon(), unsigned(MB_ICONHAND));
        QVERIFY(box.text.contains(QStringLiteral("no serial port is selected")));
        // No serial port object was made, and no download is running.
        QVERIFY(g_pSerialPort == nullptr);
        QVERIFY(!dialog.IsDownloading());
        QVERIFY(!QFile::exists(work.filePath(QStringLiteral("out.csv"))));
    }

    void aboutCommandOpensTheAboutBox_data()
    {
        QTest::addColumn<unsigned>("command");
        QTest::addColumn<bool>("opens");
        QTest::newRow("about") << 16u << true;
        // 0x1F is 16 with its low four bits set; the test expects it to open the box just as 16
        // does.
        QTest::newRow("about with low bits") << 0x1Fu << true;
        QTest::newRow("move") << 0xF010u << false;
        QTest::newRow("maximize") << 0xF030u << false;
    }
    void aboutCommandOpensTheAboutBox()
    {
        QFETCH(unsigned, command);
        QFETCH(bool, opens);
        ScopedWorkDir work;
        CMainDlg dialog;
        dialog.OnInitDialog();
        QString seenTitle;
        // A zero timer runs only when an event loop turns; the About box's modal loop provides one
        // and the callback accepts the box, so OnSysCommand returns. With no box opened, seenTitle
        // is still empty when checked.
        QTimer::singleShot(0, [&] {
            if (auto *about = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget())) {
                seenTitle = about->windowTitle();
                about->accept();
            }
        });
        dialog.OnSysCommand(command, 0);
        QCOMPARE(!seenTitle.isEmpty(), opens);
        if (opens)
            QCOMPARE(seenTitle, QStringLiteral("About VESK Browser Utility"));
    }

    // The analysis window has a button of its own in the strip under the
    // title, clear of every control of the template and the last tab stop;
    // asked for again while minimised, the window comes back.
    void analysisButtonOpensTheWindowAndBringsItBack()
    {
        ScopedWorkDir work;
        CMainDlg dialog;
        QVERIFY(dialog.OnInitDialog());
        dialog.show();
        auto *analysis = dialog.findChild<QPushButton *>(QStringLiteral("analysis"));
        QVERIFY(analysis);
        QVERIFY(analysis->isVisible());
        QCOMPARE(analysis->text(), QStringLiteral("&Analysis..."));
        QVERIFY(dialog.rect().contains(analysis->geometry()));
        QVERIFY(analysis->width() >= analysis->sizeHint().width()); // the text shows whole
        // Every visible direct child but the offer label is checked for overlap; the label is
        // checked after UpdateAnalyzeOffer has placed it.
        for (QWidget *control : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (control != analysis && control->isVisible() &&
                control->objectName() != QLatin1String("analyzeOffer"))
                QVERIFY2(!control->geometry().intersects(analysis->geometry()),
                         qPrintable(control->objectName()));
        }
        // The Analysis button is the tab stop after the debug-data checkbox, the last one of the
        // template.
        QCOMPARE(nextTabStop(dialog, dialog.GetDlgItem(IDC_DEBUG_DATA)), analysis);
        dialog.UpdateAnalyzeOffer(); // (no download: no offer)
        auto *offer = dialog.findChild<QLabel *>(QStringLiteral("analyzeOffer"));
        QVERIFY(!offer->geometry().intersects(analysis->geometry()));

        analysis->click();
        auto *window = dialog.findChild<CAnalysisWnd *>();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        window->showMinimized();
        QVERIFY(window->isMinimized());
        analysis->click();
        // A second click brings back the same window rather than opening another.
        QCOMPARE(dialog.findChildren<CAnalysisWnd *>().size(), 1);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());

        // A maximised window minimised comes back maximised.
        window->showMaximized();
        window->showMinimized();
        // OnAnalyze acts as the button does and restores the window to its maximised state.
        dialog.OnAnalyze();
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isMaximized());
    }

    void exitEscAndCloseEndAlikeAndClosePort_data()
    {
        QTest::addColumn<QString>("how");
        // Each row ends the window a different way; the test expects the same result from all.
        QTest::newRow("Exit button") << "exit";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close box") << "close";
        QTest::newRow("window close command") << "syscommand";
    }
    void exitEscAndCloseEndAlikeAndClosePort()
    {
        QFETCH(QString, how);
        PseudoTerminal pty;
        useDevices({{"\\Device\\pty", pty.path.toStdString()}});
        ScopedWorkDir work;
        CMainDlg dialog;
        bool portOpened = false;
        // Runs inside DoModal's event loop, once the window is up; the timer is parented to the
        // dialog so it cannot fire after the dialog is gone.
        QTimer::singleShot(0, &dialog, [&] {
            portOpened = dialog.OpenPort() && g_pSerialPort != nullptr;
            // Without an open port the row would prove nothing, so the window is ended at once and
            // the portOpened check fails.
            if (!portOpened)
                dialog.OnExit(); // nothing to try: end the window now
            else if (how == QLatin1String("exit"))
                button(dialog, IDOK_EXIT)->click();
            else if (how == QLatin1String("esc"))
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else if (how == QLatin1String("close"))
                dialog.close();
            else
                dialog.OnSysCommand(0xF060, 0);
        });
        // Parented to the dialog, so it is dropped with the dialog if the window ends first.
        QTimer::singleShot(5000, &dialog, [&] { dialog.OnExit(); }); // a safety net only
        const int result = dialog.DoModal();
        QVERIFY(portOpened);
        // Every way of leaving returns 2, the same as Exit, closes the port and hides the window.
        QCOMPARE(result, 2);
        QVERIFY(g_pSerialPort == nullptr);
        QVERIFY(dialog.isHidden());
    }

    void iconShowsInTheWindowAndTheAboutBox()
    {
        ScopedWorkDir work;
        CMainDlg dialog;
        dialog.OnInitDialog();
        QVERIFY(!dialog.windowIcon().pixmap(32, 32).isNull());
        // OnQueryDragIcon gives an icon as well as the window title bar.
        QVERIFY(!dialog.OnQueryDragIcon().pixmap(32, 32).isNull());

        CAboutDlg about(&dialog);
        // The About box shows the icon in a label named IDR_MAINFRAME.
        auto *icon = about.findChild<QLabel *>(QStringLiteral("IDR_MAINFRAME"));
        QVERIFY(icon);
        QVERIFY(!icon->pixmap().isNull());
    }

    // The download disables the button that has the focus; the focus must not
    // stay on "E&xit", where the next Enter would end the program.
    void enterAfterADownloadStartedWithTheMouseStaysInTheWindow()
    {
        // The rig supplies the dialog, its modal host and a work folder.
        testsupport::WindowRig rig;
        CMainDlg &dialog = *rig.dialog;
        dialog.show();
        dialog.activateWindow();
        // Waits for activation so the mouse click and the later Enter go to this window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QPushButton *shots = button(dialog, IDC_RETRIEVE_SHOTS);
        shots->setFocus();
        rig.host.queueSaveAnswer(rig.work.filePath(QStringLiteral("out.csv")));
        QTest::mouseClick(shots, Qt::LeftButton);
        QVERIFY(dialog.LastDownloadComplete());
        // Focus is back on Retrieve Shots after the download, not on Exit.
        QCOMPARE(QApplication::focusWidget(), shots);

        // Enter presses the focused button: a second download, whose file
        // choice is cancelled here; the window stays.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // Two file choices were asked for, one by the mouse click and one by Enter, and the last
        // box raised has the caption "Abort Download".
        QCOMPARE(rig.host.saveRequests.size(), 2);
        QCOMPARE(rig.host.boxes.last().caption, QStringLiteral("Abort Download"));
    }

    void iconOfTheMinimisedWindowIsCentredTruncatingTowardZero()
    {
        // The expected points fit (window − icon + 1) / 2 truncated toward zero: (36 − 32 + 1) / 2
        // = 2.
        QCOMPARE(CMainDlg::IconPosition(QSize(36, 36), QSize(32, 32)), QPoint(2, 2));
        // (0 − 32 + 1) / 2 = −31 / 2 gives −15 truncated toward zero, where rounding down would
        // give −16.
        QCOMPARE(CMainDlg::IconPosition(QSize(0, 0), QSize(32, 32)), QPoint(-15, -15));
    }

    void debugDataIsFetchedOnlyByTheBowForceButton()
    {
        ScopedWorkDir work;
        // Both optional controls are shown, so the checkbox can be set and the BFM button used.
        testsupport::writeSettings("[Browser]\nBrowserType=2\nDisplayMode=42\n");
        CMainDlg dialog;
        dialog.OnInitDialog();
        qobject_cast<QCheckBox *>(dialog.GetDlgItem(IDC_DEBUG_DATA))->setChecked(true);
        dialog.DispatchCommand(IDC_RETRIEVE_SHOTS); // the save dialog cancels
        // Retrieve Shots leaves the debug flag at 0 though the box is checked, and sets shots
        // mode.
        QCOMPARE(dialog.m_bDebugData, 0);
        QCOMPARE(dialog.m_nMode, int(MODE_SHOTS));
        dialog.DispatchCommand(IDC_DOWNLOAD_BFM);
        // Only the BFM button takes the checkbox into the debug flag, in BFM mode.
        QCOMPARE(dialog.m_bDebugData, 1);
        QCOMPARE(dialog.m_nMode, int(MODE_BFM));
    }

private:
    // Installed in init and cleared there, so each test sees only the boxes and save requests its
    // own code raised.
    RecordingModalHost m_host;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
