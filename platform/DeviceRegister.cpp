/*
 * Lists the serial devices as pairs of a value name and a device path: the system's ports from Qt
 * in natural path order, or those of a test source, then paths from the QUORVEL_EXTRA_PORTS
 * variable that are not already listed. Each value name is "\Device\" followed by the port's
 * description or name, then cut to kMaxValueNameLength and given a numbered suffix where it
 * clashes with an earlier one, ignoring ASCII case.
 */
#include "platform/DeviceRegister.h"

#include "platform/PathSplit.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace platform
{

namespace
{

const char kValueNamePrefix[] = "\\Device\\";

std::function<std::vector<SerialDevice>()> &testSource()
{
    // Empty until a test installs one; while set it replaces the system's ports.
    static std::function<std::vector<SerialDevice>()> source;
    return source;
}

std::vector<SerialDevice> systemSerialPorts()
{
    std::vector<SerialDevice> devices;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        const QString friendly =
            port.description().isEmpty() ? port.portName() : port.description();
        devices.push_back(
            {kValueNamePrefix + friendly.toStdString(), port.systemLocation().toStdString()});
    }
    // Stable, so equal paths keep Qt's order; natural order puts ttyS2 before ttyS10.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const SerialDevice &a, const SerialDevice &b) {
                         return naturalPathLess(a.devicePath, b.devicePath);
                     });
    return devices;
}

std::string canonicalPath(const std::string &path)
{
    char resolved[PATH_MAX];
    // realpath resolves links and dots; when it fails, for instance for a path that does not
    // exist, the path as given is compared instead.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool alreadyListed(const std::vector<SerialDevice> &devices, const std::string &path)
{
    const std::string canonical = canonicalPath(path);
    return std::any_of(devices.begin(), devices.end(), [&](const SerialDevice &device) {
        // The plain comparison catches equal strings even when neither resolves; the canonical one
        // catches a link to a device already listed.
        return device.devicePath == path || canonicalPath(device.devicePath) == canonical;
    });
}

std::string extraPortName(const std::string &path)
{
    const std::string_view underDev = "/dev/";
    // Under /dev/ the rest of the path is kept, so /dev/pts/3 gives pts/3; elsewhere only the file
    // name, and a path ending in a slash keeps its whole text.
    if (path.size() > underDev.size() && path.compare(0, underDev.size(), underDev) == 0)
        return path.substr(underDev.size());
    const auto slash = path.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return fileName.empty() ? path : fileName;
}

void addExtraPorts(std::vector<SerialDevice> &devices)
{
    const char *list = std::getenv("QUORVEL_EXTRA_PORTS");
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string path(rest.substr(0, colon));
        // Colon-separated: "a::b" yields a, an empty item that is skipped, and b; a trailing colon
        // simply ends the loop.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (!path.empty() && !alreadyListed(devices, path))
            devices.push_back({kValueNamePrefix + extraPortName(path), path});
    }
}

// Cuts at most to the length, never inside a UTF-8 character.
std::string truncated(const std::string &text, std::size_t length)
{
    if (text.size() <= length)
        return text;
    // Moves the cut back while it falls on a continuation byte (10xxxxxx), so the cut lands at the
    // start of a character: a two-byte character straddling the limit is dropped whole.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

bool nameTaken(const std::vector<SerialDevice> &devices, std::size_t count, const std::string &name)
{
    // Only the first count entries, the names already settled, are compared, so earlier devices
    // keep their names and later ones get the suffix.
    return std::any_of(devices.begin(), devices.begin() + count, [&](const SerialDevice &device) {
        return equalsIgnoringAsciiCase(device.valueName, name);
    });
}

void makeNamesUnique(std::vector<SerialDevice> &devices)
{
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string name = devices[i].valueName;
        std::string candidate = truncated(name, kMaxValueNameLength);
        // Numbers from 2 until free: a third "\Device\ttyS0" becomes "\Device\ttyS0 (3)" once the
        // plain name and "(2)" are taken; the base is shortened so name plus suffix fit the limit.
        for (int n = 2; nameTaken(devices, i, candidate); ++n) {
            const std::string suffix = " (" + std::to_string(n) + ")";
            candidate = truncated(name, kMaxValueNameLength - suffix.size()) + suffix;
        }
        devices[i].valueName = candidate;
    }
}

} // namespace

std::vector<SerialDevice> serialDeviceValues()
{
    std::vector<SerialDevice> devices = testSource() ? testSource()() : systemSerialPorts();
    // Extras come after the sorted ports and are not sorted, and names are made unique last, so
    // system ports keep the plain names.
    addExtraPorts(devices);
    makeNamesUnique(devices);
    return devices;
}

void setSerialDeviceSourceForTesting(std::function<std::vector<SerialDevice>()> source)
{
    testSource() = std::move(source);
}

bool naturalPathLess(std::string_view a, std::string_view b)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t startA = i;
            const std::size_t startB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            std::string_view runA = a.substr(startA, i - startA);
            std::string_view runB = b.substr(startB, j - startB);
            const auto withoutZeros = [](std::string_view run) {
                // An all-zero run becomes empty, so "0" and "00" have the same value and differ
                // only by length.
                return run.substr(std::min(run.find_first_not_of('0'), run.size()));
            };
            const std::string_view valueA = withoutZeros(runA);
            const std::string_view valueB = withoutZeros(runB);
            // With zeros stripped, a longer run is a larger number: "ttyUSB2" sorts before
            // "ttyUSB10" because 1 digit is fewer than 2; equal lengths compare digit by digit.
            if (valueA.size() != valueB.size())
                return valueA.size() < valueB.size();
            if (valueA != valueB)
                return valueA < valueB;
            if (runA.size() != runB.size())
                return runA.size() < runB.size(); // "2" before "02"
            continue;
        }
        // Other characters compare as unsigned bytes, so UTF-8 bytes sort after ASCII.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // When one side runs out, the one with less left comes first: "tty" before "ttyS0", and equal
    // strings give false.
    return a.size() - i < b.size() - j;
}

int VersionPlatformId()
{
    return VER_PLATFORM_WIN32_NT;
}

} // namespace platform
