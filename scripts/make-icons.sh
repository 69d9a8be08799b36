#!/usr/bin/env bash
# Makes the program's icons, frames of the plasma itself drawn by
# tarnwave-render: PNGs for the Linux desktop in window/desktop/icons, and
# the Windows icon group window/desktop/tarnwave.ico (32 x 32 in 8 and 32
# bits per pixel, 16 x 16 in 32). The results are committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

folder=$(bash "$root/scripts/build.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for size in 16 32; do
  mkdir -p "$root/window/desktop/icons/${size}x${size}"
  "$folder/tools/tarnwave-render" --size "${size}x${size}" --phase 1 --format ppm -o "$scratch/icon.ppm"
  python3 "$root/scripts/to-png.py" "$scratch/icon.ppm" "$root/window/desktop/icons/${size}x${size}/tarnwave.png"
  cp "$scratch/icon.ppm" "$scratch/$size.ppm"
done
python3 "$root/scripts/make-ico.py" "$root/window/desktop/tarnwave.ico" \
  "8:$scratch/32.ppm" "32:$scratch/32.ppm" "32:$scratch/16.ppm"
