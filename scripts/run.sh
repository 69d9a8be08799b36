#!/usr/bin/env bash
# Installs what the Linux program needs, builds it, and opens the Tarnwave
# window (on a machine with a display), paced by the display unless other
# options are given; close the window to end it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh" run
folder=$(bash "$root/scripts/build.sh" -DTARNWAVE_TESTS=OFF -DTARNWAVE_BENCH=OFF)
# Paced by the display, as the menu entry starts it; arguments given here
# take its place.
if (($# == 0)); then set -- --fps display; fi
exec "$folder/app/tarnwave" "$@"
