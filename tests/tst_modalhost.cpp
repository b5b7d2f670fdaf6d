/*
 * Checks how message boxes and the save dialog are routed and answered: a host installed with
 * setModalHost is asked first, then the default host, and with neither a box gets the answer a
 * closed box would give. AfxMessageBox puts the application caption on a box, owns it by the main
 * window and adds an exclamation icon to OK and OK/Cancel styles that carry no icon. MessageBoxA
 * keeps its own caption and style and has no owner. Each test starts with m_host cleared and
 * installed by init, and cleanup uninstalls it so no test leaks its host.
 */
#include "platform/ModalHost.h"
#include "platform/RecordingModalHost.h"

#include <QScopeGuard>
#include <QtTest>

using namespace platform;

class TestModalHost : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        setModalHost(&m_host);
        m_host.clear();
    }
    void cleanup() { setModalHost(nullptr); }

    void applicationBoxGetsTitleAndDefaultIcon_data()
    {
        QTest::addColumn<unsigned>("style");
        QTest::addColumn<unsigned>("shown");
        // A style with no icon of its own gets MB_ICONEXCLAMATION added.
        QTest::newRow("plain OK") << unsigned(MB_OK) << unsigned(MB_OK | MB_ICONEXCLAMATION);
        QTest::newRow("OK/Cancel")
            << unsigned(MB_OKCANCEL) << unsigned(MB_OKCANCEL | MB_ICONEXCLAMATION);
        QTest::newRow("error icon kept") << unsigned(MB_ICONERROR) << unsigned(MB_ICONERROR);
        // A style already carrying more than button bits passes through unchanged.
        QTest::newRow("system modal error") << 0x1010u << 0x1010u;
        // Yes/No is left without an icon, unlike OK and OK/Cancel.
        QTest::newRow("yes/no has no default icon") << unsigned(MB_YESNO) << unsigned(MB_YESNO);
    }
    void applicationBoxGetsTitleAndDefaultIcon()
    {
        QFETCH(unsigned, style);
        QFETCH(unsigned, shown);
        AfxMessageBox(QStringLiteral("text"), style);
        QCOMPARE(m_host.boxes.size(), 1);
        const auto &box = m_host.boxes.first();
        QCOMPARE(box.caption, QStringLiteral("Quorvel"));
        QCOMPARE(box.owner, BoxOwner::MainWindow);
        QCOMPARE(box.style, shown);
    }

    void ownerlessBoxKeepsItsCaptionAndStyle()
    {
        // The queued answer is what the next recorded box returns, here checked as MessageBoxA's
        // result.
        m_host.queueBoxAnswer(IDCANCEL);
        QCOMPARE(MessageBoxA(QStringLiteral("t"), QStringLiteral("CSerial Exception"), 0x1010),
                 int(IDCANCEL));
        const auto &box = m_host.boxes.first();
        QCOMPARE(box.caption, QStringLiteral("CSerial Exception"));
        QCOMPARE(box.owner, BoxOwner::None);
        QCOMPARE(box.style, 0x1010u);
    }

    // The window installs its Qt host as the default; an installed host (a
    // download's on the command line, a test's) still comes first.
    void installedHostComesBeforeTheDefault()
    {
        RecordingModalHost windowHost;
        setDefaultModalHost(&windowHost);
        // Resets the default host on every way out of this test, so later tests never reach
        // windowHost after it is destroyed.
        const auto restore = qScopeGuard([] { setDefaultModalHost(nullptr); });
        AfxMessageBox(QStringLiteral("installed"));
        // With the installed host removed, the next box and the beep fall through to the default
        // host.
        setModalHost(nullptr);
        AfxMessageBox(QStringLiteral("default"));
        // Beeps follow the same routing as boxes, so windowHost counts it.
        MessageBeep();
        QCOMPARE(m_host.boxes.size(), 1);
        QCOMPARE(m_host.boxes.first().text, QStringLiteral("installed"));
        QCOMPARE(windowHost.boxes.size(), 1);
        QCOMPARE(windowHost.boxes.first().text, QStringLiteral("default"));
        QCOMPARE(windowHost.beeps, 1);
    }

    // With no host at all (the engine has no widgets), a box is answered as
    // if closed, so that nothing is agreed to that nobody saw, and the save
    // dialog is cancelled.
    void withoutAnyHostBoxesAreAnsweredAsClosed_data()
    {
        QTest::addColumn<unsigned>("style");
        QTest::addColumn<int>("answer");
        // The expected answer for each style: OK alone gets IDOK, Yes/No gets IDNO, and any style
        // with Cancel gets IDCANCEL.
        QTest::newRow("OK") << unsigned(MB_OK) << int(IDOK);
        QTest::newRow("OK/Cancel") << unsigned(MB_OKCANCEL) << int(IDCANCEL);
        QTest::newRow("Yes/No") << unsigned(MB_YESNO) << int(IDNO);
        QTest::newRow("Yes/No/Cancel") << unsigned(MB_YESNOCANCEL) << int(IDCANCEL);
    }
    void withoutAnyHostBoxesAreAnsweredAsClosed()
    {
        QFETCH(unsigned, style);
        QFETCH(int, answer);
        setModalHost(nullptr);
        QCOMPARE(AfxMessageBox(QStringLiteral("unattended"), style), answer);
        // modalHost() still returns a host to call with none installed, and its save dialog gives
        // no file name.
        QVERIFY(!modalHost().askSaveFileName({}).has_value());
    }

private:
    RecordingModalHost m_host;
};

QTEST_MAIN(TestModalHost)
#include "tst_modalhost.moc"
