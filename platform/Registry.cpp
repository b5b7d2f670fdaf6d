/*
 * The two root keys are static objects, and their addresses are the HKEY constants. Opening one of
 * the two known subkeys allocates a new key object that holds a copy of its values taken at that
 * moment; closeRegistryKey deletes it. Values are found by index or by name, without regard to
 * case.
 */
#include "platform/Registry.h"

#include "platform/DeviceRegister.h"
#include "platform/PathSplit.h"

#include <vector>

namespace platform
{

struct RegistryKeyData {
    bool isRoot = false;
    // Each value's name is valueName and its data is devicePath.
    std::vector<SerialDevice> values;
};

namespace
{
RegistryKeyData g_localMachine{true, {}};
RegistryKeyData g_classesRoot{true, {}};
// Null until setFileTypeQuery installs one.
FileTypeQuery g_fileTypeQuery = nullptr;

bool isRootKey(HKEY key)
{
    return key == &g_localMachine || key == &g_classesRoot;
}
} // namespace

const HKEY HKEY_LOCAL_MACHINE = &g_localMachine;
const HKEY HKEY_CLASSES_ROOT = &g_classesRoot;

void setFileTypeQuery(FileTypeQuery query)
{
    g_fileTypeQuery = query;
}

// The create flag is ignored, and the root must be one of the two constants exactly.
HKEY openRegistryKey(HKEY root, const char *subKey, bool /*create*/)
{
    if (!subKey)
        return nullptr;
    if (root == HKEY_LOCAL_MACHINE &&
        equalsIgnoringAsciiCase(subKey, "Hardware\\DeviceMap\\SerialComm"))
        return new RegistryKeyData{false, serialDeviceValues()};
    // The ".csv" key exists only when a query is installed and it answers true. The key has no
    // values.
    if (root == HKEY_CLASSES_ROOT && equalsIgnoringAsciiCase(subKey, ".csv") && g_fileTypeQuery &&
        g_fileTypeQuery("text/csv"))
        return new RegistryKeyData{false, {}};
    return nullptr;
}

void closeRegistryKey(HKEY key)
{
    // Root keys are static and must never be deleted.
    if (key && !isRootKey(key))
        delete key;
}

bool registryValueName(HKEY key, std::uint32_t index, std::string &name)
{
    // Past the last value the name is left unchanged.
    if (!key || index >= key->values.size())
        return false;
    name = key->values[index].valueName;
    return true;
}

std::optional<std::string> registryValueData(HKEY key, const std::string &valueName)
{
    if (!key)
        return std::nullopt;
    // The first value whose name matches wins.
    for (const SerialDevice &value : key->values) {
        if (equalsIgnoringAsciiCase(value.valueName, valueName))
            return value.devicePath;
    }
    return std::nullopt;
}

} // namespace platform
