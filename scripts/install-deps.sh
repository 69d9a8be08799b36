#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need:
# for Linux, and for the 32-bit Windows program (MinGW-w64 and Wine), unless
# TARNWAVE_SKIP_WINDOWS=1. Safe to run again: it does nothing when
# everything is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libbenchmark-dev
  libsdl2-dev libx11-dev libpng-dev libgif-dev
  imagemagick
  xvfb xauth
  libgl1-mesa-dri
  xscreensaver openbox libxml2-utils
)
if [[ "${TARNWAVE_SKIP_WINDOWS:-0}" != 1 ]]; then
  packages+=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 googletest wine wine32:i386 icoutils)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "Installing: ${missing[*]}"
# Wine's 32-bit half comes from the i386 architecture.
if [[ " ${missing[*]} " == *" wine32:i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
