#!/usr/bin/env bash
# A build folder configured before its tree was moved, or copied with it,
# is configured again, with one line saying so, and the build goes on; one
# of this tree, where it is, is left alone. Usage: check-moved-build.sh SCRIPTS_FOLDER
set -euo pipefail
source "$1/build-folder.sh"
scratch=$(mktemp -d /tmp/tarnwave-moved-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

mkdir -p "$scratch/first"
cat >"$scratch/first/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(moved NONE)
CMAKE
cmake -S "$scratch/first" -B "$scratch/first/build" >/dev/null
for how in copied moved; do
  if [[ $how == copied ]]; then
    cp -a "$scratch/first" "$scratch/copy"
    tree="$scratch/copy"
  else
    mv "$scratch/first" "$scratch/moved"
    tree="$scratch/moved"
  fi
  touch "$tree/build/kept"
  said=$(forget_elsewhere_configuration "$tree/build" "$tree" 2>&1)
  [[ $(wc -l <<<"$said") == 1 && $said == "build.sh: $tree/build was configured for "* ]] || fail "$how: said: $said"
  cmake -S "$tree" -B "$tree/build" >/dev/null 2>&1 || fail "$how: CMake still refuses the folder"
  [[ -f $tree/build/kept ]] || fail "$how: the folder's other files went"
  said=$(forget_elsewhere_configuration "$tree/build" "$tree" 2>&1)
  [[ -z $said && -f $tree/build/CMakeCache.txt ]] || fail "$how: a folder of this tree was configured again: $said"
done
exit $failed
