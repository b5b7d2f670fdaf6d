// The serial port list, from the register of serial devices: the window's
// COM Port list and the command line's "ports" show these entries.

#include "app/PortList.h"

#include "platform/DeviceRegister.h"
#include "platform/RegistryKey.h"

#include <QStringList>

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
