#!/usr/bin/env bash
# Installs the Debian 12 packages a task needs. Safe to run again: it does
# nothing when everything is already there.
#
#   install-deps.sh run       building and running the Linux program
#   install-deps.sh package   building the .deb, the Windows zip and setup (not
#                             with TARNWAVE_SKIP_WINDOWS=1)
#   install-deps.sh web       building the web page (Emscripten)
#   install-deps.sh pictures  the README's screenshot, the icons and the
#                             targets' picture (scripts/screenshot.sh,
#                             scripts/make-icons.sh, scripts/targets-picture.sh)
#   install-deps.sh [test]    everything: building, testing and packaging
#                             every platform (the Windows part, MinGW-w64
#                             and Wine, left out with TARNWAVE_SKIP_WINDOWS=1;
#                             the web's, Emscripten and Chromium, with
#                             TARNWAVE_SKIP_WEB=1)
set -euo pipefail
task=${1:-test}

run=(g++ cmake ninja-build pkg-config libsdl2-dev libwayland-dev wayland-protocols plasma-wayland-protocols libdecor-0-dev libxkbcommon-dev libdbus-1-dev libglib2.0-dev libx11-dev libxext-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core)
images=(libpng-dev libgif-dev libavcodec-dev libavformat-dev libswscale-dev libwebp-dev)
packaging=(dpkg-dev)
windows_build=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686)
# The Windows setup program is NSIS's.
windows_setup=(nsis)
web_build=(cmake ninja-build emscripten googletest)
case "$task" in
  run) packages=("${run[@]}") ;;
  web) packages=("${web_build[@]}") ;;
  pictures) packages=("${run[@]}" "${images[@]}" imagemagick icoutils xvfb xauth x11-apps x11-utils graphviz) ;;
  package)
    packages=("${run[@]}" "${images[@]}" "${packaging[@]}")
    [[ "${TARNWAVE_SKIP_WINDOWS:-0}" == 1 ]] || packages+=("${windows_build[@]}" "${windows_setup[@]}")
    ;;
  test)
    packages=("${run[@]}" "${images[@]}" "${packaging[@]}"
      libgtest-dev libbenchmark-dev clang clang-tidy dbus-daemon python3-dbus python3-gi weston libdecor-0-plugin-1-cairo
      sway grim kwin-wayland gnome-shell
      libxdamage-dev libxrender-dev imagemagick ffmpeg xvfb xauth libgl1-mesa-dri
      xscreensaver openbox
      libxml2-utils lintian appstream desktop-file-utils)
    if [[ "${TARNWAVE_SKIP_WINDOWS:-0}" != 1 ]]; then
      packages+=("${windows_build[@]}" "${windows_setup[@]}" googletest wine wine32:i386 icoutils unzip)
    fi
    if [[ "${TARNWAVE_SKIP_WEB:-0}" != 1 ]]; then
      packages+=("${web_build[@]}" chromium chromium-driver python3-selenium python3-pil)
      # npm, for axe-core and Lighthouse, unless a Node.js of the machine's own brings it.
      command -v npm >/dev/null 2>&1 || packages+=(npm)
    fi
    ;;
  *) echo "usage: install-deps.sh [run|package|web|pictures|test]" >&2; exit 2 ;;
esac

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
