#!/usr/bin/env bash
# Installs what the Linux program needs, builds it, and opens the Tarnwave
# window (on a machine with a display), paced by the display unless a pace
# is given; close the window to end it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh" run
folder=$(bash "$root/scripts/build.sh" -DTARNWAVE_TESTS=OFF -DTARNWAVE_BENCH=OFF)
# Paced by the display, as the menu entry starts it, whatever else is
# given, unless a pace is among the arguments.
source "$root/scripts/paced-args.sh"
mapfile -t args < <(paced_args "$@")
exec "$folder/app/tarnwave" "${args[@]}"
