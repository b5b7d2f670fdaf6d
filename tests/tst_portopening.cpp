// Opening the chosen port: the line state on success, the "CSerial
// Exception" report under the label of the failing step, and no port left
// behind on any path.

#include "app/MainDlg.h"
#include "platform/DeviceRegister.h"
#include "platform/RecordingModalHost.h"
#include "platform/SystemErrorText.h"
#include "serial/SerialPort.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Root opens a device whatever its mode says. Without CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH in force (they stay permitted, and come back at the
// end) this thread meets the mode bits as a user does.
class ScopedModeBitsApply
{
public:
    ScopedModeBitsApply()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2];
        std::memcpy(lowered, m_saved, sizeof lowered);
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~ScopedModeBitsApply()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    ScopedModeBitsApply(const ScopedModeBitsApply &) = delete;
    ScopedModeBitsApply &operator=(const ScopedModeBitsApply &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_lowered = false;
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
        setGroupMembershipForTesting({});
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

    // A device that only its group may use (crw-rw---- root dialout, as a
    // serial port on Debian is): the user refused it learns, once, in the
    // box that reports the failed open, which group that is and how to join
    // it; a user already in the group is not told to join it.
    void refusedDeviceNamesItsGroupOnce_data()
    {
        QTest::addColumn<int>("membership"); // -1: the system's own answer
        QTest::addColumn<QString>("advice"); // %1 the group, %2 the user
        QTest::newRow("not in the group")
            << int(GroupMembership::NotMember)
            << "The serial device belongs to the group %1, which you are not in: ask to be "
               "added to it (sudo adduser %2 %1), then log out and in again.";
        QTest::newRow("added after logging in")
            << int(GroupMembership::ListedNotInSession)
            << "You were added to the group %1, which the serial device belongs to, after you "
               "logged in: log out and in again.";
        QTest::newRow("in the group") << -1 << QString();
    }
    void refusedDeviceNamesItsGroupOnce()
    {
        QFETCH(int, membership);
        QFETCH(QString, advice);
        PseudoTerminal pty;
        const char *path = pty.path.c_str();
        // The test owns the line, so its mode's owner bits are the ones that
        // refuse it; in the last row it is in the device's group by the
        // system's own account.
        if (membership < 0)
            QCOMPARE(::chown(path, uid_t(-1), ::getegid()), 0);
        QCOMPARE(::chmod(path, 0060), 0);
        struct stat device;
        QCOMPARE(::stat(path, &device), 0);
        const group *owningGroup = ::getgrgid(device.st_gid);
        const passwd *user = ::getpwuid(::geteuid());
        QVERIFY(owningGroup && user);
        if (membership >= 0)
            setGroupMembershipForTesting(
                [membership](gid_t) { return GroupMembership(membership); });
        setSerialDeviceSourceForTesting([&] {
            return std::vector<SerialDevice>{{"\\Device\\port", pty.path}};
        });
        testsupport::ScopedWorkDir work;
        CMainDlg dialog;
        dialog.OnInitDialog();

        ScopedModeBitsApply modeBitsApply;
        if (const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK); fd >= 0) {
            ::close(fd);
            QSKIP("this process opens devices whatever their mode");
        }
        QVERIFY(!dialog.OpenPort());
        QVERIFY(g_pSerialPort == nullptr);
        QCOMPARE(m_host.boxes.size(), 1);
        QCOMPARE(m_host.boxes.first().caption, QStringLiteral("CSerial Exception"));
        QString expected = QStringLiteral("ERROR OPENING %1: %2")
                               .arg(QString::fromStdString(pty.path),
                                    QString::fromLocal8Bit(std::strerror(EACCES)));
        if (!advice.isEmpty()) {
            advice.replace(QStringLiteral("%1"), QString::fromLocal8Bit(owningGroup->gr_name));
            advice.replace(QStringLiteral("%2"), QString::fromLocal8Bit(user->pw_name));
            expected += QStringLiteral(". ") + advice;
        }
        QCOMPARE(m_host.boxes.first().text, expected);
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
