#!/usr/bin/env bash
# Configures and builds Quorvel into build/ (or the folder given); further
# arguments go to the configuration. Builds everything, or only the targets
# named in QUORVEL_BUILD_TARGETS (separated by blanks).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
targets=()
for target in ${QUORVEL_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
