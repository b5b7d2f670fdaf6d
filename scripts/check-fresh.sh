#!/usr/bin/env bash
# Checks that the README's run and test commands work on a machine that has
# nothing but Debian 12's base system and apt: builds such a root with
# mmdebstrap, copies the committed tree into root's home folder there
# (/root/quorvel), and runs `bash scripts/run.sh` there as root with no
# display; it must end with status 0 after a completed shot download and a
# completed bow force download from the simulator. Then `bash scripts/test.sh`
# runs there as root logged in would run it (a login shell, /root mode 0700,
# no TMPDIR) and must pass: every test, in the normal and the sanitizer build.
# QUORVEL_FRESH_TESTS=0 leaves the test command out.
#
# With QUORVEL_FRESH_DEB_DIR set to a folder, it then also makes the Debian
# package in that root's build folder (scripts/package.sh) and copies it
# there, for scripts/check-package.sh to install on another fresh root.
#
# Run as root (it installs mmdebstrap if needed, and mounts). The root's apt
# uses this machine's own apt sources (QUORVEL_FRESH_SOURCES names another
# sources file); QUORVEL_FRESH_KEEP_LOG names a path to keep the inner run's
# output. See scripts/fresh-root.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deb_dir=${QUORVEL_FRESH_DEB_DIR:-}
if [ -n "$deb_dir" ] && [ ! -d "$deb_dir" ]; then
    echo "check-fresh: QUORVEL_FRESH_DEB_DIR $deb_dir is no folder" >&2
    exit 2
fi
fresh_name=check-fresh
run_tests=${QUORVEL_FRESH_TESTS:-1}
# The two builds of the test command and their tests take about 6 GB more.
[ "$run_tests" = 0 ] || fresh_space_gb=10
# shellcheck source=scripts/fresh-root.sh
. "$here/scripts/fresh-root.sh"
log=$top/run.log
keep_log=${QUORVEL_FRESH_KEEP_LOG:-}

fresh_make_root
t_root=$((SECONDS - start))

say "copying the committed tree (git archive HEAD)"
mkdir -p "$root/root/quorvel"
git -C "$here" archive --format=tar HEAD | tar -x -C "$root/root/quorvel"

# With no display, run.sh downloads through the command line. Its working
# folder goes below /var/tmp/quorvel-check, to be found afterwards.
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
    fresh_inside 'cd /root/quorvel && bash scripts/run.sh' | stamp > "$log"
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

if [ "$run_tests" != 0 ]; then
    # A test that runs the program as another user (file permissions bind
    # root only so) must reach it out of /root.
    say "running 'bash scripts/test.sh' inside as root logged in, from /root/quorvel"
    tests_start=$SECONDS
    tests_inside() {
        echo "==== bash scripts/test.sh"
        fresh_login 'cd ~/quorvel && bash scripts/test.sh' | stamp
    }
    step tests_inside >> "$log" || status=$?
    if [ "$status" != 0 ]; then
        show_tail
        fail "test.sh exited with status $status"
    fi
    say "passed: $(grep -c 'tests passed' "$log") test runs passed;" \
        "test.sh took $((SECONDS - tests_start)) s"
fi

if [ -n "$deb_dir" ]; then
    say "making the Debian package inside (scripts/package.sh)"
    package_start=$SECONDS
    package_inside() {
        fresh_inside 'cd /root/quorvel && bash scripts/package.sh' | stamp >> "$log"
    }
    step package_inside || status=$?
    if [ "$status" != 0 ]; then
        show_tail
        fail "package.sh exited with status $status"
    fi
    # package.sh names the package on its last line.
    package=$(tail -n 1 "$log" | sed 's/^ *[0-9]* //')
    if [ ! -f "$root$package" ]; then
        show_tail
        fail "package.sh named no package"
    fi
    cp "$root$package" "$deb_dir/"
    say "made $(basename "$package") in $((SECONDS - package_start)) s, copied to $deb_dir"
fi
