#pragma once

// Where the program may load its window module from (see CMakeLists.txt).
// Only absolute paths: a bare name would be searched along the library path
// and a relative one in the current folder, where anyone who can put a file
// there would have it run.

#include <string>
#include <vector>

namespace windowmodule
{

// The module's paths to try, in order. programFile is the program file as
// the kernel names it (/proc/self/exe), empty when that cannot be read:
// then only installedModule, the absolute path the build installs the
// module to. moduleName is the module's file name, moduleFromProgram the
// installed module folder relative to the program's folder. Whatever is not
// absolute is left out, so the list may be empty.
std::vector<std::string> candidates(const std::string &programFile, const std::string &moduleName,
                                    const std::string &moduleFromProgram,
                                    const std::string &installedModule);

// The program file as the kernel names it; empty, with the system's reason
// in *reason, when it cannot be read (no /proc).
std::string programFile(std::string *reason);

} // namespace windowmodule
