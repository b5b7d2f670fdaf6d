#!/usr/bin/env bash
# Checks that the README's run command works on a machine that has nothing but
# Debian 12's base system and apt: builds such a root with mmdebstrap, copies
# the committed tree into it, and runs `bash scripts/run.sh` there as root with
# no display. Passes when run.sh ends with status 0 after a completed shot
# download and a completed bow force download from the simulator.
#
# Run as root (it installs mmdebstrap if needed, and mounts). The root's apt
# uses this machine's own apt sources, so that the check fetches from where the
# machine does. Set QUORVEL_FRESH_SOURCES to another sources file to change
# that, and QUORVEL_FRESH_KEEP_LOG to a path to keep the inner run's output.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS

say() { printf 'check-fresh: [%4ds] %s\n' $((SECONDS - start)) "$*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}

if [ "$(id -u)" != 0 ]; then
    echo "check-fresh: run as root: it builds a root file system and mounts into it" >&2
    exit 2
fi

sources=${QUORVEL_FRESH_SOURCES:-}
if [ -z "$sources" ]; then
    for candidate in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
        if [ -s "$candidate" ]; then
            sources=$candidate
            break
        fi
    done
fi
if [ -z "$sources" ] || [ ! -s "$sources" ]; then fail "no apt sources file found for the new root"; fi

# mmdebstrap reads a mirror argument that names a file as a sources file, and
# takes a name ending in .sources as deb822 (written to the root's
# sources.list.d as such), one ending in .list as one-line entries.
if ! command -v mmdebstrap > /dev/null || ! command -v mountpoint > /dev/null; then
    say "installing mmdebstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap mount > /dev/null
fi

top=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-fresh.XXXXXX")
root=$top/root
log=$top/run.log
binds=(dev dev/pts proc) # mounted in this order, unmounted in the reverse

# Every mount point below $top, the most recent first (the order to unmount).
mounts_below_top() {
    awk -v top="$top/" 'index($2 "/", top) == 1 { print $2 }' /proc/self/mounts | tac
}

# The processes whose root directory is the new root.
processes_inside() {
    find /proc -mindepth 2 -maxdepth 2 -name root -lname "$root" 2> /dev/null |
        cut -d / -f 3
}

# Runs a step in the background and waits for it, so that a signal is acted
# on at once rather than after the step.
child=
step() {
    local rc=0
    "$@" &
    child=$!
    wait "$child" || rc=$?
    child=
    return "$rc"
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    set +e
    if [ -n "$child" ]; then
        kill -TERM "$child" 2> /dev/null
        wait "$child" 2> /dev/null
    fi
    # Nothing may keep the mounts busy.
    local pids tries=0
    pids=$(processes_inside)
    if [ -n "$pids" ]; then
        say "stopping what still runs in the root:" \
            "$(ps -o comm= -p "${pids//$'\n'/,}" | tr '\n' ' ')"
        # shellcheck disable=SC2086 # one word per process
        kill -TERM $pids 2> /dev/null
        while [ -n "$(processes_inside)" ] && [ $tries -lt 50 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        pids=$(processes_inside)
        # shellcheck disable=SC2086
        [ -n "$pids" ] && kill -KILL $pids 2> /dev/null && sleep 1
    fi
    if [ -n "${QUORVEL_FRESH_KEEP_LOG:-}" ] && [ -f "$log" ]; then
        cp "$log" "$QUORVEL_FRESH_KEEP_LOG"
    fi
    local i
    for ((i = ${#binds[@]} - 1; i >= 0; i--)); do
        if mountpoint -q "$root/${binds[i]}"; then
            umount "$root/${binds[i]}" || say "cannot unmount $root/${binds[i]}" >&2
        fi
    done
    # Anything else (mmdebstrap's own mounts, if it was interrupted).
    local m
    for m in $(mounts_below_top); do
        umount "$m" || umount --lazy "$m"
    done
    local left
    left=$(mounts_below_top)
    for i in "${binds[@]}"; do
        if mountpoint -q "$root/$i"; then left+=" $root/$i"; fi
    done
    if [ -n "${left// /}" ]; then
        # Removing the tree now would remove what is mounted in it: the
        # machine's own /dev among others.
        say "NOT removing $top: still mounted: $left" >&2
        [ "$status" = 0 ] && status=1
    else
        say "removing $top"
        rm -rf --one-file-system "$top"
    fi
    say "elapsed $((SECONDS - start)) s in all"
    exit "$status"
}
trap cleanup EXIT
trap 'say "interrupted" >&2; exit 130' INT
trap 'say "terminated" >&2; exit 143' TERM
trap 'say "hung up" >&2; exit 129' HUP

available=$(df --output=avail -k "$top" | tail -n 1)
[ "$available" -ge $((3 * 1024 * 1024)) ] || fail "less than 3 GB free under $top"

say "building a minimal Debian 12 root in $root (apt sources: $sources)"
step mmdebstrap --variant=apt --quiet bookworm "$root" "$sources" > "$top/mmdebstrap.log" 2>&1 ||
    { tail -n 30 "$top/mmdebstrap.log" >&2; fail "mmdebstrap"; }
t_root=$((SECONDS - start))

say "copying the committed tree (git archive HEAD)"
mkdir -p "$root/root/quorvel" "$root/var/tmp/quorvel-check"
git -C "$here" archive --format=tar HEAD | tar -x -C "$root/root/quorvel"

for m in "${binds[@]}"; do
    mountpoint -q "$root/$m" && fail "$root/$m is already a mount point"
    mkdir -p "$root/$m"
    mount --bind "/$m" "$root/$m"
    # Where the machine's mounts are shared, a mount inside this one (and its
    # unmounting) would otherwise show up in the machine's own /dev too.
    mount --make-private "$root/$m"
done

# As a new machine's root user would: a clean environment, so neither DISPLAY
# nor WAYLAND_DISPLAY; run.sh then downloads through the command line. Its
# working folder goes below /var/tmp/quorvel-check, to be found afterwards.
say "running 'bash scripts/run.sh' inside as root, with no display"
inner_start=$SECONDS
# Each line of the log starts with the seconds since the inner run started.
stamp() {
    local line
    while IFS= read -r line || [ -n "$line" ]; do
        printf '%5d %s\n' $((SECONDS - inner_start)) "$line"
    done
}
inside() {
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        TMPDIR=/var/tmp/quorvel-check \
        /bin/bash -c 'cd /root/quorvel && bash scripts/run.sh' < /dev/null 2>&1 | stamp > "$log"
}
status=0
step inside || status=$?
t_inner=$((SECONDS - inner_start))

show_tail() {
    echo "---- last lines of the run inside the root ----" >&2
    tail -n 60 "$log" >&2
    echo "----" >&2
}
if [ "$status" != 0 ]; then
    show_tail
    fail "run.sh exited with status $status"
fi

work=$(find "$root/var/tmp/quorvel-check" -maxdepth 1 -name 'quorvel-demo.*' -type d | head -n 1)
if [ -z "$work" ]; then
    show_tail
    fail "run.sh left no working folder"
fi
# A shot row is "number,velocity"; a bow force row "distance, weight, note".
shot_rows=$(grep -cE '^[0-9]+,[0-9]+\.[0-9]' "$work/shots.csv" 2> /dev/null || true)
bfm_rows=$(grep -cE '^ *-?[0-9]+\.[0-9]+, *-?[0-9]+\.[0-9]+,' "$work/bfm.csv" 2> /dev/null || true)
if [ "${shot_rows:-0}" -lt 1 ] || [ "${bfm_rows:-0}" -lt 1 ]; then
    show_tail
    fail "the downloads did not complete: ${shot_rows:-0} shot rows, ${bfm_rows:-0} bow force rows"
fi

say "passed: $shot_rows shot rows in shots.csv, $bfm_rows bow force rows in bfm.csv"
# The parts of the inner run, told apart by the first line of the build's
# progress and run.sh's line about the simulator.
t_build=$(awk '/^ *[0-9]+ \[ *[0-9]+%\]/ { print $1; exit }' "$log")
t_sim=$(awk '/Simulated chronograph on/ { print $1; exit }' "$log")
say "root creation ${t_root} s; inside: packages and configure ${t_build:-?} s," \
    "build $((${t_sim:-0} - ${t_build:-0})) s, downloads $((t_inner - ${t_sim:-0})) s"
