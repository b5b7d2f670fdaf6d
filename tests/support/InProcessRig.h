#pragma once

// A test bench for the download session without a window or a line: a
// simulated unit in the same process (its own clock, no real waits), a host
// that records what the download does to the controls, the progress bar and
// the record list, the recording modal host answering the save dialog and
// the boxes, a fixed clock, and a working directory of its own whose
// Quorvel.ini gives the settings.

#include "download/DownloadHost.h"
#include "download/DownloadSession.h"
#include "platform/RecordingModalHost.h"
#include "simlink/SimulatedLink.h"
#include "support/TestSupport.h"

#include <QList>
#include <QStringList>
#include <map>

namespace testsupport
{

// A DownloadHost that hands out the simulated unit and remembers every call.
class RecordingDownloadHost : public DownloadHost
{
public:
    explicit RecordingDownloadHost(sim::SimulatedLink &unit) : m_unit(unit) {}

    SerialLink *OpenLink() override;
    void CloseLink() override;
    void SetDownloading(bool downloading) override { downloadingStates << downloading; }
    void EnableControl(Control control, bool enabled) override { controls[control] = enabled; }
    void ResetProgress() override { progress = 0; }
    void StepProgress() override;
    void ClearRecordList() override { recordLines.clear(); }
    void AddRecordLine(const QString &line) override { recordLines << line; }
    // Whether the desktop is said to have an application for CSV files.
    bool CsvFilesHaveAnApplication() const override { return csvHasApplication; }
    // From Quorvel.ini in the working directory, read at every lookup.
    int Setting(const char *section, const char *key, int defaultValue) const override;

    // When set, OpenLink fails as a host does that has told the user why.
    bool refuseLink = false;
    bool csvHasApplication = true;

    QStringList recordLines;
    // The controls as the download left them; all enabled before.
    std::map<Control, bool> controls{{Control::RetrieveShots, true},
                                     {Control::DownloadBfm, true},
                                     {Control::ExportNotepad, true},
                                     {Control::ExportExcel, true}};
    QList<bool> downloadingStates; // every SetDownloading, in order
    int progress = 0;
    int progressSteps = 0;
    int opens = 0;
    int closes = 0;
    bool linkOpen = false;

    bool allControlsEnabled() const;

private:
    sim::SimulatedLink &m_unit;
};

class InProcessRig
{
public:
    // "EE_READ_TIMER" is readWaitMs, or not in Quorvel.ini when negative;
    // moreSettings follow it in section General.
    explicit InProcessRig(sim::Scenario scenario = sim::Scenario::demo(), sim::Faults faults = {},
                          int readWaitMs = 100, const QByteArray &moreSettings = {});
    ~InProcessRig();
    InProcessRig(const InProcessRig &) = delete;
    InProcessRig &operator=(const InProcessRig &) = delete;

    ScopedWorkDir work;
    platform::RecordingModalHost modal;
    sim::SimulatedLink unit;
    RecordingDownloadHost host{unit};
    DownloadSession session{host};

    // Runs a download with the CSV file name given (a null QString cancels
    // the save dialog; the path is made absolute in the work dir).
    void run(int mode, const QString &csvName = QStringLiteral("out.csv"));
    void retrieveShots(const QString &csvName = QStringLiteral("out.csv"))
    {
        run(MODE_SHOTS, csvName);
    }
    void downloadBfm(bool debugData = false, const QString &csvName = QStringLiteral("out.csv"));

    QStringList boxTexts() const;
    // The frames the unit received, each as spaced hex ("04 8F 00 80 00").
    QStringList frames() const { return hexFrames(unit.frames()); }
    // The start addresses of the block reads the unit received.
    QList<int> blockAddresses() const { return testsupport::blockAddresses(unit.frames()); }
    QByteArray file(const QString &name) const { return work.readFile(name); }
};

} // namespace testsupport
