#!/usr/bin/env bash
# Configures and builds into a build folder and prints the folder's path
# last. build/ by default; build-sanitize/ with TARNWAVE_SANITIZE=1;
# build-windows/ with TARNWAVE_PLATFORM=windows (the cross-built 32-bit
# Windows program and its tests); build-web/ with TARNWAVE_PLATFORM=web (the
# page's files alone in build-web/site/, and the wasm test suites); TARNWAVE_BUILD_DIR names another folder.
# Arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

options=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
folder="$root/build"
if [[ "${TARNWAVE_PLATFORM:-linux}" == windows ]]; then
  folder="$root/build-windows"
  options+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake")
  # giflib, cross-built from Debian's source package, for the renderer's GIFs.
  bash "$root/scripts/giflib-source.sh" "${TARNWAVE_BUILD_DIR:-$folder}/third-party" >&2
  options+=(-DTARNWAVE_GIFLIB_SOURCE="${TARNWAVE_BUILD_DIR:-$folder}/third-party/giflib")
elif [[ "${TARNWAVE_PLATFORM:-linux}" == web ]]; then
  folder="$root/build-web"
  options+=(-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
  # Emscripten's tools look for their node modules where Debian keeps them,
  # whichever node is first on the path.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
elif [[ "${TARNWAVE_SANITIZE:-0}" == 1 ]]; then
  folder="$root/build-sanitize"
  options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWAVE_SANITIZE=ON -DTARNWAVE_BENCH=OFF)
fi
folder=${TARNWAVE_BUILD_DIR:-$folder}
# Warnings fail the build in CI; elsewhere a newer compiler's new warning
# should not stop a user.
[[ "${CI:-}" == true ]] && options+=(-DTARNWAVE_WERROR=ON)

source "$root/scripts/build-folder.sh"
forget_elsewhere_configuration "$folder" "$root"
cmake -S "$root" -B "$folder" "${options[@]}" "$@" >&2
cmake --build "$folder" --parallel >&2
echo "$folder"
