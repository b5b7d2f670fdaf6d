#!/usr/bin/env bash
# Installs what is needed, builds, starts a simulated chronograph on a
# pseudo-terminal and then Quorvel on it: the window when there is a display,
# otherwise a shot and a bow force download through the command line.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
# Only what runs here: the tests are built by scripts/test.sh.
QUORVEL_BUILD_TARGETS="Quorvel quorvel-sim" "$here/scripts/build.sh" "$here/build"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-demo.XXXXXX")
cd "$work"
# Show the bow force button and the Debug Data box in the demo.
printf '[Browser]\nBrowserType=2\nDisplayMode=42\n[General]\nEE_READ_TIMER=100\n' > Quorvel.ini

"$here/build/tools/quorvel-sim" > sim.out 2> sim.err &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s sim.out ] && break; sleep 0.1; done
device=$(head -n 1 sim.out)
if [ -z "$device" ]; then echo "the simulator did not start: $(cat sim.err)" >&2; exit 1; fi
echo "Simulated chronograph on $device; working directory $work"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  QUORVEL_EXTRA_PORTS="$device" "$here/build/Quorvel"
else
  echo "No display: downloading through the command line."
  status=0
  "$here/build/Quorvel" shots --port "$device" --csv "$work/shots.csv" || status=$?
  "$here/build/Quorvel" bfm --port "$device" --csv "$work/bfm.csv" || status=$?
  echo
  for f in shots.txt shots.log shots.csv bfm.txt bfm.log bfm.csv; do
    echo "== $work/$f"; cat "$f" 2>/dev/null || echo "(not written)"
  done
  exit $status
fi
