#!/usr/bin/env bash
# The whole loop at 601x400 in every format tarnwave-render writes, from
# one run: seconds with --jobs 1 and with every processor (the median of
# ROUNDS runs each, interleaved), the file's size, and whether it decodes
# back exactly or, for the lossy videos, its RGB PSNR against the frames
# (ffmpeg's psnr filter). PNG's size is the 723 files'. The files are
# written in memory (/dev/shm) where there is one, so that what is measured
# is the work, not the disk's writeback.
#
#   bench/capture_table.sh RENDERER [ROUNDS [FORMAT...]]
set -euo pipefail
render=$1
rounds=${2:-3}
shift $(($# < 2 ? $# : 2))
formats=("${@:-png gif webp apng mkv mp4 webm}")
read -ra formats <<<"${formats[*]}"
scratch=$(if [[ -d /dev/shm && -w /dev/shm ]]; then mktemp -d -p /dev/shm; else mktemp -d; fi)
trap 'rm -rf "$scratch"' EXIT
loop=(--size 601x400 --frames 1-723)
"$render" "${loop[@]}" -o "$scratch/reference.ppm"

seconds() { # the median of the given numbers
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
run() { # FORMAT JOBS: seconds for one render
  local output="$scratch/out.$1"
  [[ $1 == png ]] && { rm -rf "$scratch/png"; mkdir "$scratch/png"; output="$scratch/png/f%03d.png"; }
  local start end
  start=$(date +%s.%N)
  "$render" "${loop[@]}" --jobs "$2" -o "$output" 2>/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
decoded() { # FILE...: every frame's RGB
  ffmpeg -nostdin -v error "$@" -f rawvideo -pix_fmt rgb24 - | sha256sum
}
quality() { # FORMAT: exact, or the PSNR
  local file="$scratch/out.$1" got
  case $1 in
    png) got=$(cat "$scratch"/png/*.png | decoded -f image2pipe -c:v png -i -) ;;
    gif|apng|mkv) got=$(decoded -i "$file") ;;
    webp) echo "exact (by libwebp's decoder, in the tests)"; return ;;
    mp4|webm)
      # The MP4 makes each frame pixel 2 x 2: the frames laid out so too.
      local laid_out=''
      [[ $1 == mp4 ]] && laid_out=',scale=1202:800:flags=neighbor'
      ffmpeg -nostdin -hide_banner -i "$file" -f image2pipe -c:v ppm -framerate 50 -i "$scratch/reference.ppm" \
        -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24$laid_out[b];[a][b]psnr" -f null - 2>&1 |
        grep -o 'average:[0-9.]*' | sed 's/average:/PSNR /; s/$/ dB/'
      return ;;
  esac
  [[ "$got" == "$expected" ]] && echo exact || echo "NOT exact"
}

expected=$(decoded -f image2pipe -c:v ppm -i "$scratch/reference.ppm")
echo "| format | --jobs 1 | --jobs $(nproc) | size | decoded |"
echo "|---|---|---|---|---|"
for format in "${formats[@]}"; do
  one=() all=()
  for ((r = 0; r < rounds; ++r)); do
    one+=("$(run "$format" 1)")
    all+=("$(run "$format" "$(nproc)")")
  done
  if [[ $format == png ]]; then bytes=$(cat "$scratch"/png/*.png | wc -c); else bytes=$(stat -c %s "$scratch/out.$format"); fi
  printf '| %s | %.2f s | %.2f s | %.1f MB | %s |\n' "$format" "$(seconds "${one[@]}")" "$(seconds "${all[@]}")" \
    "$(echo "$bytes / 1000000" | bc -l)" "$(quality "$format")"
done
