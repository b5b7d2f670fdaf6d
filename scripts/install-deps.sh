#!/usr/bin/env bash
# Installs what Quorvel needs to build, run and test on Debian 12.
# Every package used is named here, including those that Debian only
# recommends (install is without Recommends) and those a desktop machine
# usually has anyway: scripts/check-fresh.sh proves the list on a root that
# holds nothing but the base system and apt.
set -euo pipefail
packages=(
  # build
  cmake g++ make pkg-config
  qt6-base-dev qt6-serialport-dev qt6-charts-dev qt6-svg-dev libgl-dev
  # Qt Charts' CMake package looks for Qt6OpenGL, a Recommends of qt6-base-dev
  libqt6opengl6-dev
  libglib2.0-dev libxlsxwriter-dev libminizip-dev
  # the quantiles of t, chi-square and F behind the intervals and tests
  # (Boost.Math, header-only)
  libboost-math-dev
  # run: the MIME database through which GIO finds the default text editor
  # and spreadsheet, a font (Qt's xcb and offscreen platform plugins come
  # with libqt6gui6, which qt6-base-dev brings)
  shared-mime-info fonts-dejavu-core
  # tests: the German and French locales, reading an .xlsx back; the desktop's
  # validators for the installed desktop entry and AppStream file, groff for
  # the manual page, pdftotext and pdftoppm to read a report back
  locales-all unzip desktop-file-utils appstream groff-base poppler-utils
  # the Debian package (cpack -G DEB): dpkg-shlibdeps finds its dependencies,
  # CPack finds the programs to look at with file
  dpkg-dev file
)
if [ "${QUORVEL_WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
