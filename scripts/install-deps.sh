#!/usr/bin/env bash
# Installs what Quorvel needs to build, run and test on Debian 12.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-serialport-dev qt6-charts-dev qt6-svg-dev libgl-dev
  libglib2.0-dev libxlsxwriter-dev libminizip-dev
  fonts-dejavu-core
  locales-all unzip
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
