#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: once in a normal build,
# then again with AddressSanitizer and UndefinedBehaviorSanitizer, where any
# report fails the run (the fuzzers' seed corpora are replayed in both).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"

"$here/scripts/build.sh" "$here/build"
(cd "$here/build" && ctest --output-on-failure --timeout 600)

"$here/scripts/build.sh" "$here/build-asan" -DQUORVEL_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/tests/lsan.supp:print_suppressions=0
(cd "$here/build-asan" && ctest --output-on-failure --timeout 900)
