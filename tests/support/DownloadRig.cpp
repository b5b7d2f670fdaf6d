#include "support/DownloadRig.h"

#include "platform/DeviceRegister.h"
#include "platform/LocalTime.h"

#include <QCheckBox>
#include <QListWidget>
#include <stdexcept>

namespace testsupport
{

std::tm fixedTestTime()
{
    std::tm time{};
    time.tm_year = 2005 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 1;
    time.tm_wday = 2;
    time.tm_yday = 59;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    time.tm_isdst = 0;
    return time;
}

QString hexBytes(const std::vector<uint8_t> &bytes)
{
    QStringList parts;
    for (const uint8_t byte : bytes)
        parts << QString::asprintf("%02X", byte);
    return parts.join(QLatin1Char(' '));
}

DownloadRig::DownloadRig(sim::Scenario scenario, sim::Faults faults, int readWaitMs)
    : unit(std::move(scenario), std::move(faults))
{
    std::string error;
    if (!unit.start(&error))
        throw std::runtime_error("the simulator did not start: " + error);
    writeSettings(QStringLiteral("[Browser]\nBrowserType=2\nDisplayMode=42\n[General]\n"
                                 "EE_READ_TIMER=%1\n")
                      .arg(readWaitMs)
                      .toLatin1());
    const std::string device = unit.devicePath();
    platform::setSerialDeviceSourceForTesting([device] {
        return std::vector<platform::SerialDevice>{{"\\Device\\Simulator", device}};
    });
    platform::setLocalTimeSource(fixedTestTime);
    platform::setModalHost(&host);
    dialog = std::make_unique<CMainDlg>();
    dialog->OnInitDialog();
}

DownloadRig::~DownloadRig()
{
    dialog.reset();
    platform::setModalHost(nullptr);
    platform::setLocalTimeSource({});
    platform::setSerialDeviceSourceForTesting({});
    unit.stop();
}

void DownloadRig::press(int buttonId, const QString &csvName)
{
    host.queueSaveAnswer(csvName.isNull() ? QString() : work.filePath(csvName));
    dialog->DispatchCommand(buttonId);
}

void DownloadRig::downloadBfm(bool debugData, const QString &csvName)
{
    qobject_cast<QCheckBox *>(dialog->GetDlgItem(IDC_DEBUG_DATA))->setChecked(debugData);
    press(IDC_DOWNLOAD_BFM, csvName);
}

QStringList DownloadRig::listLines() const
{
    QStringList lines;
    for (int i = 0; i < dialog->m_ctlRecordList->count(); ++i)
        lines << dialog->m_ctlRecordList->item(i)->text();
    return lines;
}

QStringList DownloadRig::boxTexts() const
{
    QStringList texts;
    for (const auto &box : host.boxes)
        texts << box.text;
    return texts;
}

QStringList DownloadRig::frames() const
{
    QStringList result;
    for (const auto &frame : unit.frameBytes())
        result << hexBytes(frame);
    return result;
}

QList<int> DownloadRig::blockAddresses() const
{
    QList<int> addresses;
    for (const auto &frame : unit.frameBytes()) {
        if (frame.size() == 5 && frame[0] == 0x04)
            addresses << (frame[2] << 8 | frame[3]);
    }
    return addresses;
}

} // namespace testsupport
