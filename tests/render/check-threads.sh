#!/usr/bin/env bash
# The renderer's threads under ThreadSanitizer: its tests run a build of it
# made with -fsanitize=thread, every format at several --jobs, and any race
# the sanitizer sees makes the render's status 66, which fails its test.
# Races inside FFmpeg's own libraries, which are not built for the
# sanitizer, are suppressed by name in tests/support/tsan.supp, each with why.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
folder=$(CI=true TARNWAVE_BUILD_DIR="$root/build-tsan" bash "$root/scripts/build.sh" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWAVE_THREAD_SANITIZE=ON -DTARNWAVE_TESTS=ON -DTARNWAVE_BENCH=OFF)
export TSAN_OPTIONS="suppressions=$root/tests/support/tsan.supp:exitcode=66:halt_on_error=0${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)" -R '^(Sharing|RenderTool|RenderToolFiles|Capture)\.'
