#pragma once

// A small registry of our own with the keys the program reads:
// - HKEY_LOCAL_MACHINE\Hardware\DeviceMap\SerialComm, the serial devices of
//   this machine (see DeviceRegister.h); opening it for full access succeeds;
// - HKEY_CLASSES_ROOT\.csv, present while the desktop has an application
//   registered for "text/csv" (as the installed file type query answers; the
//   window installs the desktop's, see DesktopServices.h); it holds no values.
// No other key exists, and none can be created. Key paths use '\' and match
// without regard to case, as do value names.

#include <cstdint>
#include <optional>
#include <string>

namespace platform
{

struct RegistryKeyData;
using HKEY = RegistryKeyData *;

extern const HKEY HKEY_LOCAL_MACHINE;
extern const HKEY HKEY_CLASSES_ROOT;

// Whether the desktop has an application for files of a MIME type. Without
// a query, as on the command line, no file type key exists.
using FileTypeQuery = bool (*)(const char *mimeType);
void setFileTypeQuery(FileTypeQuery query);

// Opens a key below a root key, for reading or (create) with full access.
// The values of an open key are those of the moment it was opened. Null when
// the key does not exist or the root is not a root key.
HKEY openRegistryKey(HKEY root, const char *subKey, bool create);
// Closes an open key; null and the root keys are refused harmlessly.
void closeRegistryKey(HKEY key);
// The name of the value at the index; false past the last value.
bool registryValueName(HKEY key, std::uint32_t index, std::string &name);
// The data of the named value; nothing when the key has no such value.
std::optional<std::string> registryValueData(HKEY key, const std::string &valueName);

} // namespace platform
