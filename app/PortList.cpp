// The serial port list: filled once at start-up from the register of serial
// devices, and turned into the name of the port to open.

#include "app/PortList.h"

#include "app/MainDlg.h"
#include "platform/DeviceRegister.h"
#include "platform/RegistryKey.h"

#include <QComboBox>
#include <QStringList>
#include <stdexcept>

namespace
{
const char kSerialCommKey[] = "Hardware\\DeviceMap\\SerialComm";
// Value names read "\Device\" followed by the device's own name.
constexpr int kDevicePrefixLength = 8;
constexpr int kWindows95Family = 1;
} // namespace

QStringList SerialPortEntries()
{
    QStringList entries;
    if (platform::VersionPlatformId() == kWindows95Family) {
        CRegistryKey key(HKEY_LOCAL_MACHINE, kSerialCommKey);
        std::string name;
        for (bool found = key.EnumFirstValue(name); found; found = key.EnumNextValue(name))
            entries.append(QString::fromStdString(key.ReadString(name)));
    } else {
        CRegistryKey key(HKEY_LOCAL_MACHINE, kSerialCommKey);
        key.Open(HKEY_LOCAL_MACHINE, kSerialCommKey, true);
        std::string name;
        for (bool found = key.EnumFirstValue(name); found; found = key.EnumNextValue(name)) {
            const std::string device = name.size() > kDevicePrefixLength
                                           ? name.substr(kDevicePrefixLength)
                                           : std::string();
            entries.append(QString::fromStdString(key.ReadString(name) + ": " + device));
        }
    }

    return entries;
}

bool CMainDlg::FillPortList()
{
    const QStringList entries = SerialPortEntries();
    for (int position = 0; position < entries.size(); ++position)
        m_ctlComPort->insertItem(position, entries.at(position));
    m_ctlComPort->setCurrentIndex(0);
    return m_ctlComPort->count() != 0;
}

QString CMainDlg::GetPortName()
{
    // Only the selected list entry counts; text typed into the edit field
    // that matches no entry leaves nothing selected.
    const int selected = m_ctlComPort->currentIndex();
    const bool typedOver = m_ctlComPort->isEditable() && selected >= 0 &&
                           m_ctlComPort->currentText() != m_ctlComPort->itemText(selected);
    if (selected < 0 || typedOver)
        throw std::invalid_argument(
            "Invalid argument: no serial port is selected. Choose the chronograph's port in the "
            "COM Port list.");
    m_strPortName = m_ctlComPort->itemText(selected);
    const int colon = m_strPortName.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        m_strPortName.truncate(colon);
    return m_strPortName;
}
