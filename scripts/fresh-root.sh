# shellcheck shell=bash
# Shared by scripts/check-fresh.sh and scripts/check-package.sh, sourced:
# making a root file system that holds nothing but Debian 12's base system
# and apt (mmdebstrap), running commands in it as a new machine's root user
# would, and removing it again with care.
#
#   fresh_name=check-xyz        # the prefix of every message
#   . scripts/fresh-root.sh     # checks root, finds the apt sources, sets the traps
#   fresh_make_root             # mmdebstrap into $root, then the bind mounts
#   step fresh_inside 'COMMANDS' > LOG   # bash -c COMMANDS in the root
#   step fresh_login 'COMMANDS' > LOG    # the same in root's login shell
#
# The root lies in $top (below $TMPDIR or /tmp), which the exit trap unmounts
# and removes, after stopping whatever still runs in the root. Set $log to a
# file and $keep_log to a path to have the one copied to the other then.
#
# The root's apt uses this machine's own apt sources, so that the check
# fetches from where the machine does. Set QUORVEL_FRESH_SOURCES to another
# sources file to change that.

# shellcheck disable=SC2154 # fresh_name is set by the script that sources this
start=$SECONDS
say() { printf '%s: [%4ds] %s\n' "$fresh_name" $((SECONDS - start)) "$*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}

if [ "$(id -u)" != 0 ]; then
    echo "$fresh_name: run as root: it builds a root file system and mounts into it" >&2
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
log=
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
    if [ -n "${keep_log:-}" ] && [ -n "$log" ] && [ -f "$log" ]; then
        cp "$log" "$keep_log"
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

# The root takes about 1.6 GB; a script that builds more in it asks for more
# (fresh_space_gb).
space_gb=${fresh_space_gb:-3}
available=$(df --output=avail -k "$top" | tail -n 1)
[ "$available" -ge $((space_gb * 1024 * 1024)) ] || fail "less than $space_gb GB free under $top"

# The root, with the machine's /dev, /dev/pts and /proc bound into it.
fresh_make_root() {
    say "building a minimal Debian 12 root in $root (apt sources: $sources)"
    step mmdebstrap --variant=apt --quiet bookworm "$root" "$sources" > "$top/mmdebstrap.log" 2>&1 ||
        { tail -n 30 "$top/mmdebstrap.log" >&2; fail "mmdebstrap"; }
    mkdir -p "$root/var/tmp/quorvel-check" # the TMPDIR of fresh_inside
    local m
    for m in "${binds[@]}"; do
        mountpoint -q "$root/$m" && fail "$root/$m is already a mount point"
        mkdir -p "$root/$m"
        mount --bind "/$m" "$root/$m"
        # Where the machine's mounts are shared, a mount inside this one (and
        # its unmounting) would otherwise show up in the machine's own /dev too.
        mount --make-private "$root/$m"
    done
}

# Runs bash -c "$1" in the root as a new machine's root user would: a clean
# environment, so neither DISPLAY nor WAYLAND_DISPLAY, and no input.
# Further arguments become the script's $1, $2 ...
fresh_inside() {
    local script=$1
    shift
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        TMPDIR=/var/tmp/quorvel-check \
        /bin/bash -c "$script" fresh-root "$@" < /dev/null 2>&1
}

# Runs bash -c "$1" in the root as root logged in on a new machine would:
# a login shell (/etc/profile), HOME=/root (mode 0700, where a checkout
# there is out of every other user's reach), no TMPDIR, no display, no input.
fresh_login() {
    local script=$1
    shift
    chmod 0700 "$root/root"
    chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
        LANG=C.UTF-8 TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -l -c "$script" fresh-root "$@" < /dev/null 2>&1
}
