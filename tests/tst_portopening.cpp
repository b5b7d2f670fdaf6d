// Opening the chosen port: the line state on success, the "CSerial
// Exception" report under the label of the failing step, and no port left
// behind on any path.

#include "app/MainDlg.h"
#include "platform/DeviceRegister.h"
#include "platform/RecordingModalHost.h"
#include "serial/SerialPort.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace platform;

namespace
{

struct PseudoTerminal {
    int master = -1, slave = -1;
    std::string path;
    PseudoTerminal()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = name;
    }
    ~PseudoTerminal()
    {
        ::close(master);
        ::close(slave);
    }
};

} // namespace

class TestPortOpening : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_host.clear();
        setModalHost(&m_host);
    }
    void cleanup()
    {
        setModalHost(nullptr);
        setSerialDeviceSourceForTesting({});
    }

    void opensTheLineTheUnitExpects()
    {
        PseudoTerminal pty;
        setSerialDeviceSourceForTesting([&] {
            return std::vector<SerialDevice>{{"\\Device\\pty", pty.path}};
        });
        testsupport::ScopedWorkDir work;
        CMainDlg dialog;
        dialog.OnInitDialog();

        QVERIFY(dialog.OpenPort());
        QVERIFY(g_pSerialPort && g_pSerialPort->IsOpen());
        QCOMPARE(dialog.m_strErrorStep, QStringLiteral("ERROR ClearError:"));
        QCOMPARE(dialog.m_strPortName, QString::fromStdString(pty.path));
        termios line{};
        QCOMPARE(tcgetattr(pty.slave, &line), 0);
        QCOMPARE(cfgetospeed(&line), speed_t(B115200));
        QCOMPARE(line.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        QCOMPARE(line.c_cc[VMIN], cc_t(0));
        QCOMPARE(line.c_cc[VTIME], cc_t(0));
        QCOMPARE(line.c_cflag & CRTSCTS, tcflag_t(0));
        QVERIFY(m_host.boxes.isEmpty());

        // With a port open, nothing more is done and the label stays.
        dialog.m_strErrorStep = QStringLiteral("marker");
        CSerialPort *open = g_pSerialPort;
        QVERIFY(dialog.OpenPort());
        QCOMPARE(g_pSerialPort, open);
        QCOMPARE(dialog.m_strErrorStep, QStringLiteral("marker"));

        // Exit closes it.
        dialog.OnExit();
        QVERIFY(g_pSerialPort == nullptr);
        dialog.ClosePort(); // nothing to close: no effect
    }

    void failuresAreReportedOnceAndLeaveNoPort_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("holdIt");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown name") << "/dev/quorvel-no-such-port" << false
                                      << "ERROR OPENING /dev/quorvel-no-such-port: No such file "
                                         "or directory";
        QTest::newRow("not a terminal")
            << "/dev/null" << false << "ERROR OPENING /dev/null: Inappropriate ioctl for device";
        QTest::newRow("held by another program") << "" << true << "ERROR OPENING ";
    }
    void failuresAreReportedOnceAndLeaveNoPort()
    {
        QFETCH(QString, device);
        QFETCH(bool, holdIt);
        QFETCH(QString, text);
        PseudoTerminal pty;
        const std::string path = device.isEmpty() ? pty.path : device.toStdString();
        CSerialPort holder;
        if (holdIt)
            holder.Open(path, 9600, CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
                        CSerialPort::NoFlowControl);
        setSerialDeviceSourceForTesting([&] {
            return std::vector<SerialDevice>{{"\\Device\\port", path}};
        });
        testsupport::ScopedWorkDir work;
        CMainDlg dialog;
        dialog.OnInitDialog();

        QVERIFY(!dialog.OpenPort());
        QVERIFY(g_pSerialPort == nullptr);
        QCOMPARE(m_host.boxes.size(), 1);
        const MessageBoxRequest &box = m_host.boxes.first();
        QCOMPARE(box.caption, QStringLiteral("CSerial Exception"));
        QCOMPARE(box.owner, BoxOwner::None);
        QCOMPARE(box.style, unsigned(MB_SYSTEMMODAL | MB_ICONHAND));
        QVERIFY2(box.text.startsWith(text), qPrintable(box.text));
        if (holdIt) {
            // The holder still has it: this program let go of what it opened.
            QVERIFY(holder.IsOpen());
            QVERIFY(box.text.contains(QStringLiteral("Another program")));
        }
    }

    void enterPressesRetrieveShotsFromTheList()
    {
        PseudoTerminal pty;
        setSerialDeviceSourceForTesting([&] {
            return std::vector<SerialDevice>{{"\\Device\\pty", pty.path}};
        });
        testsupport::ScopedWorkDir work;
        CMainDlg dialog;
        dialog.OnInitDialog();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.GetDlgItem(IDC_RECORD_LIST)->setFocus();
        QTest::keyClick(dialog.GetDlgItem(IDC_RECORD_LIST), Qt::Key_Return);
        // The save dialog (answered "cancel" here) shows that the download began.
        QTRY_COMPARE(m_host.saveRequests.size(), 1);
        QCOMPARE(dialog.m_nMode, int(MODE_SHOTS));
    }

private:
    RecordingModalHost m_host;
};

QTEST_MAIN(TestPortOpening)
#include "tst_portopening.moc"
