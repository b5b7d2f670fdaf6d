#!/usr/bin/env bash
# Checks the Debian package on a machine that has nothing but Debian 12's base
# system and apt: installs it there with `apt-get install ./quorvel_*.deb`
# (its Depends only, no Recommends), runs `quorvel --version`, `quorvel ports`
# and a shot and a bow force download from the installed quorvel-sim, checks
# that the window's platform plugin came along, then purges the package and
# what was installed only for it, and compares the root's files with those
# from before the install: nothing of it may be left.
#
#   check-package.sh [PACKAGE.deb]
#
# Without a package, scripts/check-fresh.sh first checks the run command on a
# fresh root and makes the package there. Run as root; see
# scripts/fresh-root.sh for the root and its apt sources. QUORVEL_PACKAGE_KEEP_LOG
# names a path to keep the output of the commands run inside.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
package=${1:-}
if [ -z "$package" ]; then
    debs=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-deb.XXXXXX")
    trap 'rm -rf "$debs"' EXIT
    QUORVEL_FRESH_DEB_DIR=$debs bash "$here/scripts/check-fresh.sh"
    package=$(find "$debs" -name 'quorvel_*.deb' | head -n 1)
fi
if [ ! -f "$package" ]; then
    echo "check-package: no package: $package" >&2
    exit 2
fi
fresh_name=check-package
# shellcheck source=scripts/fresh-root.sh
. "$here/scripts/fresh-root.sh"
log=$top/package.log
keep_log=${QUORVEL_PACKAGE_KEEP_LOG:-}
cp "$package" "$top/"
package=$top/$(basename "$package")
[ -n "${debs:-}" ] && rm -rf "$debs"

fresh_make_root
t_root=$((SECONDS - start))

show_tail() {
    echo "---- last lines of the run inside the root ----" >&2
    tail -n 60 "$log" >&2
    echo "----" >&2
}
# Runs a part of the check inside, into the log; fails the check with its name.
part() {
    local name=$1 rc=0
    shift
    echo "==== $name" >> "$log"
    step fresh_inside "$@" >> "$log" || rc=$?
    if [ "$rc" != 0 ]; then
        show_tail
        fail "$name (status $rc)"
    fi
}

# The root's files and folders, without what apt and dpkg keep for
# themselves (their lists, caches, logs and database), the scratch folders
# and the mounted /dev and /proc.
files_of_root() {
    (cd "$root" && find . \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./tmp \
        -o -path ./var/tmp/quorvel-check -o -path ./var/log -o -path ./var/cache \
        -o -path ./var/lib/apt -o -path ./var/lib/dpkg \) -prune -o -printf '%y %p\n') | sort
}

say "installing $(basename "$package") with apt-get (no Recommends)"
mkdir -p "$root/tmp/package"
cp "$package" "$root/tmp/package/"
t=$SECONDS
part "apt-get update" 'apt-get update -qq'
files_of_root > "$top/before"
part "apt-get install" 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends /tmp/package/quorvel_*.deb && dpkg -s quorvel | grep -E "^(Status|Version|Depends):"'
t_install=$((SECONDS - t))

say "running the installed quorvel"
t=$SECONDS
version=$(dpkg-deb -f "$package" Version)
# As a user would, in a home folder of its own (in /tmp, outside the
# comparison): what the programs write for the user is not the package's.
# shellcheck disable=SC2016 # expanded inside the root
part "installed programs" '
set -euo pipefail
ulimit -c 0
export HOME=/tmp/home
mkdir -p "$HOME/work"
cd "$HOME/work"
echo "== quorvel --version"
quorvel --version
[ "$(quorvel --version)" = "Quorvel $1" ]
[ "$(Quorvel --version)" = "Quorvel $1" ]

quorvel-sim > sim.out 2> sim.err &
sim=$!
trap "kill $sim 2> /dev/null || true" EXIT
for _ in $(seq 50); do [ -s sim.out ] && break; sleep 0.1; done
device=$(head -n 1 sim.out)
[ -n "$device" ] || { cat sim.err; echo "quorvel-sim did not start"; exit 1; }
echo "== quorvel ports (quorvel-sim on $device)"
QUORVEL_EXTRA_PORTS=$device quorvel ports | tee ports.out
grep -q "^$device:" ports.out

printf "[General]\nEE_READ_TIMER=100\n" > Quorvel.ini
echo "== quorvel shots"
quorvel shots --port "$device" --csv "$PWD/shots.csv"
echo "== quorvel bfm"
quorvel bfm --port "$device" --csv "$PWD/bfm.csv"
# A shot row is "number,velocity"; a bow force row "distance, weight, note".
shots=$(grep -cE "^[0-9]+,[0-9]+\.[0-9]" shots.csv || true)
bows=$(grep -cE "^ *-?[0-9]+\.[0-9]+, *-?[0-9]+\.[0-9]+," bfm.csv || true)
echo "== $shots shot rows, $bows bow force rows"
[ "$shots" -ge 1 ] && [ "$bows" -ge 1 ]

# The window: with no display, xcb is found and then finds no display.
echo "== the window platform plugin"
QT_QPA_PLATFORM=xcb quorvel > window.out 2>&1 || true
cat window.out
grep -q "could not connect to display" window.out
' "$version"
t_run=$((SECONDS - t))

say "purging the package and what only it needed"
t=$SECONDS
part "apt-get purge" 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove quorvel &&
    ! dpkg -s quorvel > /dev/null 2>&1'
t_purge=$((SECONDS - t))
files_of_root > "$top/after"
if ! diff "$top/before" "$top/after" > "$top/left"; then
    echo "---- files of the root before the install (<) and after the purge (>) ----" >&2
    head -n 60 "$top/left" >&2
    fail "the purge left the root different from before the install"
fi

say "passed: $(grep -c '' "$top/before") files and folders alike before the install and after the purge"
say "root creation ${t_root} s, apt update and install ${t_install} s, programs ${t_run} s," \
    "purge ${t_purge} s"
