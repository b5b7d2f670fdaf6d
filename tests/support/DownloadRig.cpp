/*
 * Drives the real main window in tests through two benches that share WindowBench. WindowBench
 * writes the settings and installs the fixed clock and the recording modal host. press queues the
 * save dialog's answer before dispatching the command. DownloadRig starts a simulator and lists
 * its device as the only port, so the window opens it as a real line. WindowRig lists a name that
 * is never opened and gives the window an in-process unit through an OpenLink override.
 */
#include "support/DownloadRig.h"

#include "platform/DeviceRegister.h"
#include "platform/LocalTime.h"

#include <QCheckBox>
#include <QListWidget>
#include <stdexcept>

namespace testsupport
{

namespace
{

// The window with its line taken from an in-process unit instead of a port.
class SimulatedLinkDialog : public CMainDlg
{
public:
    explicit SimulatedLinkDialog(sim::SimulatedLink &unit) : m_unit(unit) {}

    // Reopens the unit on every download and hands the window a pointer it does not own. The unit
    // belongs to the rig.
    SerialLink *OpenLink() override
    {
        m_unit.reopen();
        return &m_unit;
    }
    void CloseLink() override { m_unit.Close(); }

private:
    sim::SimulatedLink &m_unit;
};

} // namespace

WindowBench::WindowBench(int readWaitMs)
{
    // Written in the base constructor, so the settings are in place before either rig opens its
    // window.
    writeSettings(QStringLiteral("[Browser]\nBrowserType=2\nDisplayMode=42\n[General]\n"
                                 "EE_READ_TIMER=%1\n")
                      .arg(readWaitMs)
                      .toLatin1());
    platform::setLocalTimeSource(fixedTestTime);
    platform::setModalHost(&host);
}

// The window goes first, while the host and hooks it may still call exist. The global hooks are
// then cleared so that a later test does not see this bench's clock or host.
WindowBench::~WindowBench()
{
    dialog.reset();
    platform::setModalHost(nullptr);
    platform::setLocalTimeSource({});
    platform::setSerialDeviceSourceForTesting({});
}

void WindowBench::listPort(const std::string &device)
{
    // The device name is captured by value, because the lambda outlives this call.
    platform::setSerialDeviceSourceForTesting([device] {
        return std::vector<platform::SerialDevice>{{"\\Device\\Simulator", device}};
    });
}

void WindowBench::open(std::unique_ptr<CMainDlg> window)
{
    dialog = std::move(window);
    dialog->OnInitDialog();
}

void WindowBench::press(int buttonId, const QString &csvName)
{
    // The answer is queued before the command runs, so a save dialog that the command opens finds
    // it. A null name queues a null QString.
    host.queueSaveAnswer(csvName.isNull() ? QString() : work.filePath(csvName));
    dialog->DispatchCommand(buttonId);
}

void WindowBench::downloadBfm(bool debugData, const QString &csvName)
{
    qobject_cast<QCheckBox *>(dialog->GetDlgItem(IDC_DEBUG_DATA))->setChecked(debugData);
    press(IDC_DOWNLOAD_BFM, csvName);
}

QStringList WindowBench::listLines() const
{
    QStringList lines;
    for (int i = 0; i < dialog->m_ctlRecordList->count(); ++i)
        lines << dialog->m_ctlRecordList->item(i)->text();
    return lines;
}

QStringList WindowBench::boxTexts() const
{
    QStringList texts;
    for (const auto &box : host.boxes)
        texts << box.text;
    return texts;
}

DownloadRig::DownloadRig(sim::Scenario scenario, sim::Faults faults, int readWaitMs)
    : WindowBench(readWaitMs), unit(std::move(scenario), std::move(faults))
{
    std::string error;
    // Throws, so that a test never reaches a window without a running unit.
    if (!unit.start(&error))
        throw std::runtime_error("the simulator did not start: " + error);
    listPort(unit.devicePath());
    open(std::make_unique<CMainDlg>());
}

DownloadRig::~DownloadRig()
{
    // The window lets go of the port before the simulator stops.
    dialog.reset();
    unit.stop();
}

WindowRig::WindowRig(sim::Scenario scenario, sim::Faults faults, int readWaitMs)
    : WindowBench(readWaitMs), unit(std::move(scenario), std::move(faults))
{
    listPort("in-process unit"); // listed, never opened
    open(std::make_unique<SimulatedLinkDialog>(unit));
}

WindowRig::~WindowRig()
{
    // The unit is a member of WindowRig and would otherwise be destroyed before the base's dialog
    // that points at it.
    dialog.reset(); // before the unit it holds
}

} // namespace testsupport
