#pragma once

// A test bench for downloads: a simulated unit on a pseudo-terminal, the
// real main window on it, a fixed clock and a working directory of its own
// with a short "EE_READ_TIMER".

#include "app/MainDlg.h"
#include "platform/RecordingModalHost.h"
#include "sim/ChronographSimulator.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <memory>

namespace testsupport
{

// Tuesday, March 01, 2005 at 02:05:09 PM: the time every test file is dated.
std::tm fixedTestTime();

// The shortest "EE_READ_TIMER" a test may use, for downloads of many frames:
// the window reads what has arrived once the wait is over, so the simulator
// must answer within it even on a loaded 2-core machine under the sanitizers.
constexpr int kShortestReadWaitMs = 50;

class DownloadRig
{
public:
    explicit DownloadRig(sim::Scenario scenario = sim::Scenario::demo(), sim::Faults faults = {},
                         int readWaitMs = 100);
    ~DownloadRig();

    ScopedWorkDir work;
    platform::RecordingModalHost host;
    sim::ChronographSimulator unit;
    std::unique_ptr<CMainDlg> dialog;

    // Presses the button with the CSV file name given (a null QString
    // cancels the save dialog); the CSV path is made absolute in the work dir.
    void press(int buttonId, const QString &csvName = QStringLiteral("out.csv"));
    void retrieveShots(const QString &csvName = QStringLiteral("out.csv"))
    {
        press(IDC_RETRIEVE_SHOTS, csvName);
    }
    void downloadBfm(bool debugData = false, const QString &csvName = QStringLiteral("out.csv"));

    QStringList listLines() const;
    QStringList boxTexts() const;
    // The frames the unit received, each as spaced hex ("04 8F 00 80 00").
    QStringList frames() const;
    // The start addresses of the block reads the unit received.
    QList<int> blockAddresses() const;
    QByteArray file(const QString &name) const { return work.readFile(name); }
};

QString hexBytes(const std::vector<uint8_t> &bytes);

} // namespace testsupport
