#!/usr/bin/env bash
# The peak resident memory of tarnwave-render for each format at three
# sizes of picture: the frame as it is (601x400), --scale 4 (2404x1600) and
# --fill 3840x2160, at the default number of jobs or the ones given, as
# /usr/bin/time -v reports it (its maximum resident set size). Each render
# makes FRAMES frames (60 unless given), enough for the jobs' encoders and
# the frames in flight to reach their most. The files are written in memory
# (/dev/shm) where there is one.
#
#   bench/memory_table.sh RENDERER [FRAMES [JOBS]]
set -euo pipefail
render=$1
frames=${2:-60}
jobs=${3:-}
scratch=$(if [[ -d /dev/shm && -w /dev/shm ]]; then mktemp -d -p /dev/shm; else mktemp -d; fi)
trap 'rm -rf "$scratch"' EXIT

peak() { # FORMAT LAYOUT...: the peak in MB, or what the render said
  local format=$1 output
  shift
  output="$scratch/out.$format"
  [[ $format == png ]] && { rm -rf "$scratch/png"; mkdir "$scratch/png"; output="$scratch/png/f%03d.png"; }
  local said kb
  if said=$(/usr/bin/time -f 'peak %M' "$render" --size 601x400 --frames "1-$frames" "$@" \
    ${jobs:+--jobs "$jobs"} -o "$output" 2>&1); then
    kb=$(grep -o 'peak [0-9]*' <<<"$said" | tail -1 | cut -d' ' -f2)
    printf '%.0f MB' "$(echo "$kb / 1024" | bc -l)"
  else
    printf 'refused: %s' "$(grep -v '^peak\|Command exited' <<<"$said" | head -1 | sed 's/^tarnwave-render: //')"
  fi
}

echo "| format | 601 × 400 | --scale 4 | --fill 3840x2160 |"
echo "|---|---|---|---|"
for format in png gif webp apng mkv mp4 webm; do
  # mp4 is 1202x800 unless told: each frame pixel 2 x 2.
  printf '| %s | %s | %s | %s |\n' "$format" "$(peak "$format" --scale 1)" "$(peak "$format" --scale 4)" \
    "$(peak "$format" --fill 3840x2160)"
done
