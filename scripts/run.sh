#!/usr/bin/env bash
# Installs what is needed, builds, and shows the plasma: for now one frame,
# rendered offline to a PPM image.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"
folder=$(bash "$root/scripts/build.sh")
image="$folder/tarnwave-frame.ppm"
"$folder/tools/tarnwave-render" --size 601x400 --phase 1 --format ppm -o "$image"
echo "Rendered the first frame of the plasma to $image"
