#!/usr/bin/env bash
# The picture of the Linux build's targets and what each links, as CMake
# sees them: docs/targets.dot, and docs/targets.svg drawn from it by
# Graphviz (`bash scripts/install-deps.sh pictures`). With --check it only says whether docs/targets.dot is still
# the build's (a test runs it so), and exits 1 when it is not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Our targets alone: no libraries of the system's, no flags-only target,
# no generated code.
cat > "$scratch/CMakeGraphVizOptions.cmake" <<'OPTIONS'
set(GRAPHVIZ_GRAPH_NAME "Tarnwave")
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "tarnwave_options;tarnwave_wayland_protocols")
OPTIONS
cmake -S "$root" -B "$scratch" -G Ninja -DTARNWAVE_TESTS=OFF -DTARNWAVE_BENCH=OFF \
  --graphviz="$scratch/targets.dot" >/dev/null

if [[ "${1:-}" == --check ]]; then
  if ! diff -u "$root/docs/targets.dot" "$scratch/targets.dot"; then
    echo "docs/targets.dot is not the build's: bash scripts/targets-picture.sh makes it again" >&2
    exit 1
  fi
  exit 0
fi
cp "$scratch/targets.dot" "$root/docs/targets.dot"
dot -Tsvg "$root/docs/targets.dot" -o "$root/docs/targets.svg"
echo "docs/targets.dot and docs/targets.svg"
