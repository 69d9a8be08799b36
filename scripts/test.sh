#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"
folder=$(bash "$root/scripts/build.sh")
ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)"
