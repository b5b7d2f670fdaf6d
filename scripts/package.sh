#!/usr/bin/env bash
# Builds the Debian package of Quorvel in build/ (or the folder given): the
# program, the simulator and the icons, then `cpack -G DEB`. Prints the
# package's path as its last line.
#
# The install step of a package normally builds everything first, tests and
# benchmarks included; the package holds none of them, so the build folder
# is configured not to (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY) and only what is
# installed is built. The prefix is the package's own, /usr: the program
# holds the module's installed path for a start without /proc.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
"$here/scripts/install-deps.sh"
QUORVEL_BUILD_TARGETS="Quorvel quorvel-sim quorvel-icons" \
    "$here/scripts/build.sh" "$build" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_INSTALL_PREFIX=/usr
cd "$build"
cpack -G DEB | tee cpack.log
package=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' cpack.log)
rm -f cpack.log
[ -f "$package" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
echo "$package"
