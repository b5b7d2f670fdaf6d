#pragma once

// Test benches for the real main window's downloads: a fixed clock, a
// working directory of their own with a short "EE_READ_TIMER", the
// recording modal host, and a simulated unit. DownloadRig puts the unit on
// a pseudo-terminal, for tests of the line itself (who holds it, its
// closing, signals, the window during real waits). WindowRig hands the
// window a unit in the same process through the window's own OpenLink(),
// for tests of what the window does with a download's results.

#include "app/MainDlg.h"
#include "platform/RecordingModalHost.h"
#include "sim/ChronographSimulator.h"
#include "simlink/SimulatedLink.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <memory>

namespace testsupport
{

// The shortest "EE_READ_TIMER" a test may use, for downloads of many frames:
// the window reads what has arrived once the wait is over, so the simulator
// must answer within it even on a loaded 2-core machine under the sanitizers.
constexpr int kShortestReadWaitMs = 50;

// What both benches share: the window and how a test drives it.
class WindowBench
{
public:
    virtual ~WindowBench();
    WindowBench(const WindowBench &) = delete;
    WindowBench &operator=(const WindowBench &) = delete;

    ScopedWorkDir work;
    platform::RecordingModalHost host;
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
    QStringList frames() const { return hexFrames(frameBytes()); }
    // The start addresses of the block reads the unit received.
    QList<int> blockAddresses() const { return testsupport::blockAddresses(frameBytes()); }
    QByteArray file(const QString &name) const { return work.readFile(name); }

protected:
    explicit WindowBench(int readWaitMs);
    // The one port the window lists.
    static void listPort(const std::string &device);
    // Makes the window once the unit is ready.
    void open(std::unique_ptr<CMainDlg> window);
    virtual Frames frameBytes() const = 0;
};

// The window on a simulated unit on a pseudo-terminal.
class DownloadRig : public WindowBench
{
public:
    explicit DownloadRig(sim::Scenario scenario = sim::Scenario::demo(), sim::Faults faults = {},
                         int readWaitMs = 100);
    ~DownloadRig() override;

    sim::ChronographSimulator unit;

protected:
    Frames frameBytes() const override { return unit.frameBytes(); }
};

// The window on a simulated unit in the same process: the downloads run on
// the unit's clock, without real waits.
class WindowRig : public WindowBench
{
public:
    explicit WindowRig(sim::Scenario scenario = sim::Scenario::demo(), sim::Faults faults = {},
                       int readWaitMs = 100);
    ~WindowRig() override;

    sim::SimulatedLink unit;

protected:
    Frames frameBytes() const override { return unit.frames(); }
};

} // namespace testsupport
