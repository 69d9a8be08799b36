#!/usr/bin/env bash
# The file of the whole loop for each place tarnwave-render writes for
# (--for): the seconds it takes on every processor, its tries of quality
# included, the file's size, and its quality as the tool says it (RGB
# PSNR against the exact frames, from its own decode), as a Markdown
# table. The files go to memory (/dev/shm) where there is one.
#
#   bench/places_table.sh RENDERER [PLACE...]
set -euo pipefail
render=$1
shift
places=("${@:-discord x x-gif reels}")
read -ra places <<<"${places[*]}"
scratch=$(if [[ -d /dev/shm && -w /dev/shm ]]; then mktemp -d -p /dev/shm; else mktemp -d; fi)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch # the tries too

echo "| --for | format, layout, fps | tries | seconds | size | quality |"
echo "|---|---|---|---|---|---|"
for place in "${places[@]}"; do
  extension=mp4
  [[ $place == *gif ]] && extension=gif
  start=$(date +%s.%N)
  "$render" --for "$place" -o "$scratch/out.$extension" 2>"$scratch/said" && status=0 || status=$?
  end=$(date +%s.%N)
  said=$(tr '\r' '\n' <"$scratch/said" | grep -v '%' || true)
  tries=$(grep -c ': crf ' <<<"$said" || true)
  last=$(tail -n 1 <<<"$said")
  seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }')
  if [[ $status == 0 ]]; then
    what=$(sed -E 's/^tarnwave-render: for [^:]*: (an? )?//; s/, crf.*//; s/: [0-9.]+ MB.*//' <<<"$last")
    size=$(stat -c %s "$scratch/out.$extension")
    quality=$(grep -oE '[0-9.]+ dB RGB PSNR' <<<"$last" || echo exact)
    crf=$(grep -oE 'crf [0-9.]+' <<<"$last" || true)
    echo "| $place | $what${crf:+, $crf} | $tries | $seconds | $(awk -v b="$size" 'BEGIN { printf "%.2f MB", b / 1e6 }') | $quality |"
  else
    echo "| $place | refused: ${last#tarnwave-render: } | 1 | $seconds | | |"
  fi
  rm -f "$scratch/out.$extension"
done
