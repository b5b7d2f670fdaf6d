#include "platform/ModalHost.h"
#include "platform/RecordingModalHost.h"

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
        QTest::newRow("plain OK") << unsigned(MB_OK) << unsigned(MB_OK | MB_ICONEXCLAMATION);
        QTest::newRow("OK/Cancel")
            << unsigned(MB_OKCANCEL) << unsigned(MB_OKCANCEL | MB_ICONEXCLAMATION);
        QTest::newRow("error icon kept") << unsigned(MB_ICONERROR) << unsigned(MB_ICONERROR);
        QTest::newRow("system modal error") << 0x1010u << 0x1010u;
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
        m_host.queueBoxAnswer(IDCANCEL);
        QCOMPARE(MessageBoxA(QStringLiteral("t"), QStringLiteral("CSerial Exception"), 0x1010),
                 int(IDCANCEL));
        const auto &box = m_host.boxes.first();
        QCOMPARE(box.caption, QStringLiteral("CSerial Exception"));
        QCOMPARE(box.owner, BoxOwner::None);
        QCOMPARE(box.style, 0x1010u);
    }

private:
    RecordingModalHost m_host;
};

QTEST_MAIN(TestModalHost)
#include "tst_modalhost.moc"
