#!/usr/bin/env bash
# Makes the program's icons from the plasma itself, as tarnwave-render draws
# it: a 64 x 64 piece of frame 1 where two broad bands swirl, which stays
# legible small. Box-filtered down to 48, 40, 32, 24, 20 and 16 px; shown as
# it is at 64 and pixel for pixel at 128, 192, 256 and 512, the effect's own
# pixels. PNGs in app/desktop/icons for the hicolor theme and the page's
# manifest (192 and 512, which an installable page needs), and the Windows
# icon group app/desktop/tarnwave.ico through icoutils: every size Explorer and
# the taskbar ask for at 100% to 250%, 16 to 64 px in 32 bits a pixel, 32 px
# in 8 bits too, and 256 px stored as PNG, as Windows keeps its large icons.
# The results are committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh" pictures

folder=$(bash "$root/scripts/build.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$folder/render/tarnwave-render" --size 601x400 --phase 1 --format png -o "$scratch/frame.png"
convert "$scratch/frame.png" -crop 64x64+450+150 +repage "$scratch/piece.png"
for size in 16 20 24 32 40 48 64 128 192 256 512; do
  filter=box
  (( size > 64 )) && filter=point
  # No timestamps or other chunks that change from run to run.
  convert "$scratch/piece.png" -filter "$filter" -resize "${size}x${size}" -strip \
    "PNG32:$scratch/$size.png"
  case $size in 20|24|40) continue ;; esac # the hicolor theme has no such sizes
  mkdir -p "$root/app/desktop/icons/${size}x${size}"
  cp "$scratch/$size.png" "$root/app/desktop/icons/${size}x${size}/tarnwave.png"
done
convert "$scratch/32.png" -colors 256 -strip "PNG8:$scratch/32-8.png"
icotool -c -o "$root/app/desktop/tarnwave.ico" -b 8 "$scratch/32-8.png" \
  -b 32 "$scratch/32.png" "$scratch/16.png" "$scratch/20.png" "$scratch/24.png" "$scratch/40.png" \
  "$scratch/48.png" "$scratch/64.png" --raw="$scratch/256.png"
icotool -l "$root/app/desktop/tarnwave.ico"
