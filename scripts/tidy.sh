#!/usr/bin/env bash
# clang-tidy over our own sources, tests and benchmarks included, as the
# Linux build compiles them, with the checks .clang-tidy names (and those of
# the folders beneath it); any finding fails. Not the build's own code
# (wayland-scanner's, the renderer's generated list of writers). Reads
# build/compile_commands.json, or TARNWAVE_BUILD_DIR's, building it first
# with the tests and benchmarks if there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNWAVE_BUILD_DIR:-$root/build}

if [[ ! -f "$build/compile_commands.json" ]]; then
  TARNWAVE_BUILD_DIR="$build" bash "$root/scripts/build.sh" -DTARNWAVE_TESTS=ON -DTARNWAVE_BENCH=ON >/dev/null
fi
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)

# Each source once (a file may be compiled by several targets).
mapfile -t sources < <(python3 - "$root" "$build" <<'PY'
import json, sys
root, build = sys.argv[1].rstrip('/') + '/', sys.argv[2].rstrip('/') + '/'
entries = json.load(open(build + 'compile_commands.json'))
files = {e['file'] for e in entries}
for f in sorted(files):
    # The layering probes are made to fail.
    if f.startswith(root) and not f.startswith(build) and f.endswith('.cpp') and '/tests/layering/' not in f:
        print(f)
PY
)
[[ ${#sources[@]} -gt 0 ]] || { echo "tidy: no sources in $build/compile_commands.json" >&2; exit 1; }

# Headers of ours only: the folders of the tree, never the build's.
folders='(app|base|bench|engine|platform|render|tests|tools)'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -n 2 "$tidy" -p "$build" --quiet --header-filter="^$root/$folders/" >"$log" 2>&1 ||
  status=$?
# clang-tidy counts what it suppressed ("N warnings generated"): noise.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" || true
findings=$(grep -c -E '(warning|error):' "$log" || true)
if [[ $status -ne 0 || $findings -ne 0 ]]; then
  echo "tidy: $findings findings in ${#sources[@]} sources" >&2
  exit 1
fi
echo "tidy: ${#sources[@]} sources clean" >&2
