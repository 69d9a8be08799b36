#!/usr/bin/env bash
# Installs what is needed, builds, and opens the Tarnwave window (on a
# machine with a display); close the window to end it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"
folder=$(bash "$root/scripts/build.sh")
exec "$folder/window/tarnwave"
