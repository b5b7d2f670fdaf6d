/*
 * Lists the absolute paths the window module may be loaded from, and reads the program's own path
 * from /proc/self/exe.
 */
#include "app/WindowModulePath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace windowmodule
{

namespace
{
bool isAbsolute(const std::string &path)
{
    return !path.empty() && path.front() == '/';
}
} // namespace

std::vector<std::string> candidates(const std::string &programFile, const std::string &moduleName,
                                    const std::string &moduleFromProgram,
                                    const std::string &installedModule)
{
    std::vector<std::string> paths;
    if (isAbsolute(programFile)) {
        // Beside the program in the build folder; installed, in the library
        // folder that belongs to the program's prefix, wherever that is.
        const std::string folder = programFile.substr(0, programFile.rfind('/') + 1);
        paths.push_back(folder + moduleName);
        paths.push_back(folder + moduleFromProgram + '/' + moduleName);
    } else if (isAbsolute(installedModule)) {
        paths.push_back(installedModule);
    }
    return paths;
}

std::string programFile(std::string *reason)
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        if (reason)
            *reason = std::string("/proc/self/exe: ") + std::strerror(length < 0 ? errno : ENOENT);
        return {};
    }
    return std::string(path, static_cast<size_t>(length));
}

} // namespace windowmodule
