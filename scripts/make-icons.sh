#!/usr/bin/env bash
# Makes the desktop icons, frames of the plasma itself drawn by
# tarnwave-render, into window/desktop/icons. The results are committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

folder=$(bash "$root/scripts/build.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for size in 16 32; do
  mkdir -p "$root/window/desktop/icons/${size}x${size}"
  "$folder/tools/tarnwave-render" --size "${size}x${size}" --phase 1 --format ppm -o "$scratch/icon.ppm"
  python3 "$root/scripts/to-png.py" "$scratch/icon.ppm" "$root/window/desktop/icons/${size}x${size}/tarnwave.png"
done
