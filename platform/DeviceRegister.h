#pragma once

// The machine's register of serial devices, read through the registry key
// Hardware\DeviceMap\SerialComm (see Registry.h): one value per device, named
// "\Device\" and a friendly name, holding the path by which the device is
// opened (/dev/ttyUSB0).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

struct SerialDevice {
    std::string valueName;  // "\Device\FT232R USB UART"
    std::string devicePath; // "/dev/ttyUSB0"
};

// Value names are at most this long, so that a name fits a buffer of 260
// characters with its terminating zero; longer names are cut here, so that every name the key
// enumerates also finds its value.
constexpr std::size_t kMaxValueNameLength = 259;

// The values in their order:
// - the serial ports that Qt SerialPort finds (placeholder ports without a
//   device behind them skipped), in the natural order of their paths
//   (ttyUSB2 before ttyUSB10), each named by its USB product name or else by
//   the kernel's name (ttyS0);
// - then the paths listed in the environment variable QUORVEL_EXTRA_PORTS,
//   separated by colons, such as pseudo-terminals that no system list shows;
//   empty items and ports already listed are skipped. Each is named by its
//   path below /dev (pts/3), or else by its file name.
// A name that repeats (two adapters of one make) gets " (2)", " (3)", ...
// appended: value names are unique without regard to case.
std::vector<SerialDevice> serialDeviceValues();

// Replaces the ports Qt SerialPort finds with the given list, taken as it
// comes (its order is the enumeration order); QUORVEL_EXTRA_PORTS still adds
// to it. An empty function goes back to the real ports.
void setSerialDeviceSourceForTesting(std::function<std::vector<SerialDevice>()> source);

// Path order as people count: runs of digits compare by their value.
bool naturalPathLess(std::string_view a, std::string_view b);

// The platform family, which decides how the port list reads the register:
// always VER_PLATFORM_WIN32_NT, whose reading opens the key first.
constexpr int VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr int VER_PLATFORM_WIN32_NT = 2;
int VersionPlatformId();

} // namespace platform
