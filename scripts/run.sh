#!/usr/bin/env bash
# Installs what the Linux program needs, builds it, and opens the Tarnwave
# window (on a machine with a display); close the window to end it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh" run
folder=$(bash "$root/scripts/build.sh" -DTARNWAVE_TESTS=OFF -DTARNWAVE_BENCH=OFF)
exec "$folder/window/tarnwave" "$@"
