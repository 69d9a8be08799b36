#!/usr/bin/env bash
# The window benchmark on a private Xvfb screen (or the current display with
# --here). Arguments after that go to window_bench: frames per round, rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"
folder=$(bash "$root/scripts/build.sh" -DTARNWAVE_BENCH=ON)
if [[ "${1:-}" == --here ]]; then
  shift
  exec "$folder/bench/window_bench" "$@"
fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp" "$folder/bench/window_bench" "$@"
