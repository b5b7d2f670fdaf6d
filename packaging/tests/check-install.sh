#!/usr/bin/env bash
# Installs the build into a scratch folder, as a package would hold it, and
# checks what the desktop reads from it: the desktop entry and the AppStream
# file with the desktop's own validators, the icon the entry names, the
# manual page (renders without a warning, and names every form that the
# program's own --help lists), and that no test program is installed.
#   check-install.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
dest=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-install.XXXXXX")
trap 'rm -rf "$dest"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$dest cmake --install "$build" --prefix /usr > "$dest.log" 2>&1 ||
    { cat "$dest.log" >&2; rm -f "$dest.log"; exit 1; }
rm -f "$dest.log"
usr=$dest/usr

# The programs, and nothing else that runs.
programs=$(find "$usr/bin" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$programs" = "Quorvel quorvel quorvel-sim " ] || fail "usr/bin holds: $programs"
[ "$(readlink "$usr/bin/quorvel")" = Quorvel ] || fail "quorvel is no link to Quorvel"
[ -z "$(find "$dest" -name 'tst_*' -o -name 'bench_*' -o -name 'quorvel-icon-render')" ] ||
    fail "a test or build program is installed"
version=$("$usr/bin/Quorvel" --version)
[ "$("$usr/bin/quorvel" --version)" = "$version" ] || fail "quorvel and Quorvel differ"

desktop=$usr/share/applications/$id.desktop
metainfo=$usr/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate $id.desktop"
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate $id.metainfo.xml"
grep -qx "Exec=quorvel --in-documents" "$desktop" || fail "the entry does not start the window in its folder"
# The release in the AppStream file is the program's own version.
grep -q "<release version=\"${version#Quorvel }\"" "$metainfo" ||
    fail "the AppStream release is not $version"

icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
for size in 16 22 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x$size/apps/$icon.png
    if [ ! -f "$png" ]; then
        fail "no ${size}x$size icon"
    elif ! file "$png" | grep -q "PNG image data, $size x $size,"; then
        fail "$(file "$png")"
    fi
done

[ -f "$usr/share/doc/quorvel/README.md" ] || fail "no README.md in share/doc/quorvel"
while read -r picture; do
    [ -f "$usr/share/doc/quorvel/$picture" ] || fail "README.md shows $picture, not installed"
done < <(grep -o 'docs/[a-z-]*\.png' "$usr/share/doc/quorvel/README.md")

man=$usr/share/man/man1/quorvel.1
warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
# Wide lines and no hyphenation, so that no option is broken apart.
rendered=$(groff -man -Tascii -P-cbou -rLL=300n -rHY=0 "$man" 2>/dev/null | tr -s ' ')
synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<< "$rendered")
described=$(sed -n '/^DESCRIPTION/,$p' <<< "$rendered")

# Every form of the usage text is in the manual page's synopsis, and each of
# its options is there and described after it: "Quorvel bfm --port DEVICE"
# asks for "quorvel bfm" and "--port"; "Quorvel --help | --version" for
# "quorvel --help" and "--version".
usage=$("$usr/bin/Quorvel" --help | sed -n '/^Usage:/,/^$/p' | sed -n 's/^ *Quorvel //p')
[ -n "$usage" ] || fail "no usage lines in --help"
while IFS= read -r line; do
    first=1
    for form in $(echo "$line" | sed 's/ | /|/g' | tr ' ' '_' | tr '|' ' '); do
        words=$(echo "$form" | tr '_' ' ')
        word=${words%% *}
        if [ $first = 1 ] && ! grep -q "^ *quorvel $word\( \|$\)" <<< "$synopsis"; then
            fail "the manual page's synopsis lacks 'quorvel $word'"
        fi
        first=0
        for option in $(grep -oE -- '(^|[ [])--?[a-z][a-z-]*' <<< "$words" | tr -d ' ['); do
            pattern="(^|[^a-z-])$option([^a-z-]|\$)"
            grep -qE -- "$pattern" <<< "$synopsis" ||
                fail "the manual page's synopsis lacks $option (from: $line)"
            grep -qE -- "$pattern" <<< "$described" ||
                fail "the manual page does not describe $option (from: $line)"
        done
    done
done <<< "$usage"

# Every command that --help describes has a section of its own (".SS NAME,
# ..." or ".SS NAME: ...").
commands=$("$usr/bin/Quorvel" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([^ ]\+\) .*/\1/p')
[ -n "$commands" ] || fail "no commands described in --help"
for command in $commands; do
    roff=$(sed 's/-/\\-/g' <<< "$command")
    grep -qE "^\.SS (.*, )?$(sed 's/\\/\\\\/g' <<< "$roff")(,|:|\$)" "$man" ||
        fail "the manual page has no section on $command"
done

# The window's buttons as they act: a bow force download draws no chart,
# "Export to Excel" draws it.
window=$(sed -n '/^THE WINDOW/,/^COMMANDS/p' <<< "$rendered")
bfm_button=$(sed -n '/^ *Download BFM *$/,/^ *Debug Data *$/p' <<< "$window")
excel_button=$(sed -n '/^ *Export to Excel *$/,/^ *Analyze\.\.\. *$/p' <<< "$window")
[ -n "$bfm_button" ] && [ -n "$excel_button" ] || fail "the window's buttons are not described"
grep -q "Export to Excel then draws its chart" <<< "$(tr '\n' ' ' <<< "$bfm_button" | tr -s ' ')" ||
    fail "the manual page does not say that Export to Excel draws the bow force chart"
grep -q "bow force download, draws the curve's chart" <<< "$(tr '\n' ' ' <<< "$excel_button" | tr -s ' ')" ||
    fail "the manual page's Export to Excel does not draw the bow force chart"

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed files, desktop entry, AppStream file, icons and manual page are in order"
