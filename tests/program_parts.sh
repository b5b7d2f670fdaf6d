#!/bin/sh
# Checks how the program file and its window module fit together:
#   program_parts.sh console PROGRAM
#     the command line loads no window libraries (widgets, GUI, charts, GIO,
#     fonts): they are what made its start-up slow;
#   program_parts.sh module PROGRAM MODULE
#     every symbol the window module leaves to the program is one that the
#     program exports, so the module loads and finds one engine.
set -eu
case "$1" in
console)
    loaded=$(LD_DEBUG=files "$2" --version 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\).*generating link map.*/\1/p')
    echo "$loaded"
    if echo "$loaded" | grep -E 'Qt6(Widgets|Gui|Charts|Svg|OpenGL)|libgio|libfontconfig|quorvel-window'; then
        echo "the command line loads window libraries" >&2
        exit 1
    fi
    ;;
module)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    ldd -r "$3" 2>&1 | sed -n 's/^undefined symbol: \([^[:space:]]*\).*/\1/p' | sort -u > "$tmp/left"
    nm -D --defined-only "$2" | awk '{print $3}' | sort -u > "$tmp/exported"
    missing=$(comm -23 "$tmp/left" "$tmp/exported")
    echo "$(wc -l < "$tmp/left") symbols taken from the program"
    if [ -n "$missing" ]; then
        echo "the program does not export:" >&2
        echo "$missing" >&2
        exit 1
    fi
    ;;
esac
