// Downloads through the real window on a simulated unit over a
// pseudo-terminal: the golden files, list and buttons end to end, the port
// that cannot be opened, an error escaping the download, signals, and the
// window during the download's real waits. The downloads' logic (every
// fault, every file case) is tested in process in tst_downloadsession.

#include "platform/Interruption.h"
#include "serial/SerialPort.h"
#include "support/DownloadRig.h"
#include "support/GoldenUnit.h"

#include <QTimer>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <stdexcept>

using namespace testsupport;

namespace
{

// Forgets an interruption that a test caused.
struct InterruptReset {
    InterruptReset() = default;
    InterruptReset(const InterruptReset &) = delete;
    InterruptReset &operator=(const InterruptReset &) = delete;
    ~InterruptReset() { platform::resetInterruptForTesting(); }
};

} // namespace

class TestWindowDownload : public QObject
{
    Q_OBJECT

private slots:
    // Both downloads end to end: the golden files, the list the window
    // shows, the frames on the line, the buttons and the port.
    void writesTheGoldenFilesAndFillsTheList_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("name"); // of the report, log and golden CSV
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("bfmRows");
        // The string records sit at 0x0100 and 0x010D: each is read once to
        // learn its size, then block by block from its start.
        QTest::newRow("shots") << int(IDC_RETRIEVE_SHOTS) << "shots"
                               << QStringList({"05", "04 8F 00 80 00", "04 8F 00 A0 00",
                                               "04 8F 01 00 00", "04 8F 01 00 00", "04 8F 01 0D 00",
                                               "04 8F 01 0D 00", "01 88"})
                               << 0;
        QStringList bfmFrames{QStringLiteral("05")};
        for (int i = 0; i < 26; ++i)
            bfmFrames << QString::asprintf("04 8E %02X %02X 00", (i * 32) >> 8, (i * 32) & 0xFF);
        bfmFrames << QStringLiteral("01 88");
        QTest::newRow("bow force") << int(IDC_DOWNLOAD_BFM) << "bfm" << bfmFrames << 4;
    }
    void writesTheGoldenFilesAndFillsTheList()
    {
        QFETCH(int, button);
        QFETCH(QString, name);
        QFETCH(QStringList, frames);
        QFETCH(int, bfmRows);
        DownloadRig rig(goldenUnit(), {}, kShortestReadWaitMs);
        rig.press(button, QStringLiteral("my shots.csv"));

        QCOMPARE(rig.boxTexts(), QStringList());
        QCOMPARE(rig.file(name + QStringLiteral(".txt")),
                 goldenFile(name + QStringLiteral(".txt")));
        QCOMPARE(rig.file(QStringLiteral("my shots.csv")),
                 goldenFile(name + QStringLiteral(".csv")));
        QCOMPARE(rig.file(name + QStringLiteral(".log")),
                 goldenFile(name + QStringLiteral(".log")));

        // The shot list shows the whole report, the title's 0xA9 as the
        // copyright sign; the bow force list the curve without the header.
        QStringList report = QString::fromLatin1(goldenFile(name + QStringLiteral(".txt")))
                                 .split(QStringLiteral("\r\n"));
        report.removeLast();
        if (button == IDC_DOWNLOAD_BFM)
            report = report.mid(3);
        QCOMPARE(rig.listLines(), report);
        QCOMPARE(rig.listLines().first().contains(QChar(0x00A9)), button == IDC_RETRIEVE_SHOTS);

        QCOMPARE(rig.frames(), frames);
        QCOMPARE(rig.host.beeps, 1);
        QVERIFY(rig.dialog->LastDownloadComplete());
        for (int id : {IDC_RETRIEVE_SHOTS, IDC_DOWNLOAD_BFM, IDC_EXPORT_NOTEPAD, IDC_EXPORT_EXCEL})
            QVERIFY(rig.dialog->GetDlgItem(id)->isEnabled());
        QVERIFY(g_pSerialPort == nullptr);
        QCOMPARE(rig.dialog->m_nMode, button);
        QCOMPARE(rig.dialog->m_nBfmRows, bfmRows);
    }

    // A line that hangs up mid-download is a serial failure, and the port
    // that has gone is closed all the same.
    void aLineThatHangsUpIsASerialFailure()
    {
        sim::Faults faults;
        faults.hangUpAfterFrames = 5; // during the second string
        DownloadRig rig(goldenUnit(), faults);
        rig.retrieveShots();

        QCOMPARE(rig.host.boxes.size(), 1);
        const platform::MessageBoxRequest &box = rig.host.boxes.first();
        QCOMPARE(box.style, 0x1010u);
        QVERIFY2(box.text.startsWith(QStringLiteral("ERROR DURING READ: ")) ||
                     box.text.startsWith(QStringLiteral("ERROR TransmitByte: ")),
                 qPrintable(box.text));
        QVERIFY(g_pSerialPort == nullptr);
        QVERIFY(!rig.dialog->LastDownloadComplete());
        QVERIFY(rig.file(QStringLiteral("shots.log")).endsWith(box.text.toLatin1()));
        // The first string arrived and is kept; nothing of the second is.
        const QByteArray report = rig.file(QStringLiteral("shots.txt"));
        QVERIFY(report.contains("Shot #002 -  299.5 FPS"));
        QVERIFY(!report.contains("STRING 02"));
        QVERIFY(!rig.file(QStringLiteral("out.csv")).contains("STRING 02"));
        QCOMPARE(rig.listLines(), QStringList());
    }

    void aMissingPortIsReportedOnceAndTheButtonsComeBack()
    {
        DownloadRig rig(goldenUnit());
        rig.unit.stop();
        rig.retrieveShots();
        QCOMPARE(rig.host.boxes.size(), 1);
        QCOMPARE(rig.host.boxes.first().caption, QStringLiteral("CSerial Exception"));
        QVERIFY(rig.host.boxes.first().text.startsWith(QStringLiteral("ERROR OPENING ")));
        QVERIFY(g_pSerialPort == nullptr);
        for (int id : {IDC_RETRIEVE_SHOTS, IDC_DOWNLOAD_BFM, IDC_EXPORT_NOTEPAD, IDC_EXPORT_EXCEL})
            QVERIFY(rig.dialog->GetDlgItem(id)->isEnabled());
    }

    void anErrorEscapingTheDownloadStillRestoresTheWindowAndClosesThePort()
    {
        DownloadRig rig(goldenUnit());
        // Anything but a serial failure, here from the line's observer while
        // the port is still open.
        struct FailingObserver : LinkObserver {
            void sent(uint8_t) override {}
            void received(const uint8_t *, uint32_t) override
            {
                throw std::runtime_error("the line observer failed");
            }
            void failed(const CSerialException &) override {}
        } observer;
        rig.dialog->Session().SetLinkObserver(&observer);
        rig.retrieveShots();

        QCOMPARE(rig.boxTexts(), QStringList{QStringLiteral("the line observer failed")});
        QVERIFY(g_pSerialPort == nullptr);
        QVERIFY(!rig.dialog->IsDownloading());
        for (int id : {IDC_RETRIEVE_SHOTS, IDC_DOWNLOAD_BFM, IDC_EXPORT_NOTEPAD, IDC_EXPORT_EXCEL})
            QVERIFY(rig.dialog->GetDlgItem(id)->isEnabled());
        QCOMPARE(testsupport::whatHoldsTheLine(rig.unit.devicePath()), QString());
    }

    // A signal to the window's process (kill, or the session ending) ends a
    // download as a vanished line does, then closes the window.
    void aSignalEndsTheDownloadAndClosesTheWindow()
    {
        platform::installInterruptHandlers();
        const InterruptReset reset;
        DownloadRig rig(goldenUnit());
        rig.dialog->show();
        bool sent = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Once the unit has the first request: many waits are still ahead.
            if (!sent && !rig.unit.frames().empty()) {
                sent = true;
                ::raise(SIGTERM);
            }
        });
        watch.start(5);
        rig.retrieveShots();

        QVERIFY(sent);
        QCOMPARE(platform::interruptSignal(), int(SIGTERM));
        QVERIFY(!rig.dialog->LastDownloadComplete());
        QVERIFY(rig.dialog->isHidden());
        QVERIFY(g_pSerialPort == nullptr);
        QCOMPARE(testsupport::whatHoldsTheLine(rig.unit.devicePath()), QString());
        QCOMPARE(rig.boxTexts(), QStringList());
        QVERIFY(
            rig.file(QStringLiteral("shots.log")).endsWith("Download interrupted by SIGTERM\n"));
        QVERIFY(rig.frames().size() < 8);
    }

    void aSignalClosesTheIdleWindow()
    {
        platform::installInterruptHandlers();
        const InterruptReset reset;
        DownloadRig rig(goldenUnit());
        rig.dialog->show();
        ::raise(SIGHUP);
        QTRY_VERIFY(rig.dialog->isHidden());
        QCOMPARE(platform::interruptSignal(), int(SIGHUP));
    }

    void theWindowPaintsButTakesNoInputDuringADownload()
    {
        DownloadRig rig(goldenUnit(), {}, 150);
        rig.dialog->show();
        int ticks = 0;
        bool closeRefused = false;
        bool exitIgnored = false;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QTimer::singleShot(400, [&] {
            rig.dialog->close();
            closeRefused = rig.dialog->IsDownloading() && g_pSerialPort != nullptr;
            QTest::mouseClick(rig.dialog->GetDlgItem(IDOK_EXIT), Qt::LeftButton);
            QTest::keyClick(rig.dialog.get(), Qt::Key_Escape);
            // A command that arrives while a handler runs (a delayed click)
            // does not start a second download inside the first.
            rig.dialog->DispatchCommand(IDC_DOWNLOAD_BFM);
            exitIgnored = g_pSerialPort != nullptr;
        });
        rig.retrieveShots();
        QVERIFY(ticks > 10); // the event loop ran during the waits
        QVERIFY(closeRefused);
        QVERIFY(exitIgnored);
        QVERIFY(rig.dialog->LastDownloadComplete());
        QCOMPARE(rig.host.saveRequests.size(), 1);
        QCOMPARE(rig.dialog->m_nMode, int(MODE_SHOTS));
    }
};

QTEST_MAIN(TestWindowDownload)
#include "tst_windowdownload.moc"
