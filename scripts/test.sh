#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the Linux program's,
# then the 32-bit Windows program's under Wine, the web page's (the suites
# compiled to wasm under node, the page and the renderer's videos in
# headless Chromium), then the packages'. TARNWAVE_SKIP_WINDOWS=1 leaves the Windows ones out and
# TARNWAVE_SKIP_WEB=1 the web's; under the sanitizers (TARNWAVE_SANITIZE=1)
# neither the web's nor the packages are run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh" test

windows_program=""
if [[ "${TARNWAVE_SKIP_WINDOWS:-0}" != 1 ]]; then
  windows=$(TARNWAVE_PLATFORM=windows bash "$root/scripts/build.sh")
  windows_program="$windows/app/Tarnwave.exe"
  # A Wine prefix of the build's own, made once, quietly. wineboot returns
  # before the prefix is ready: windows made meanwhile fail, so wait for it.
  # With no window manager on the test screens, Wine's "managed" windows
  # come out in one of two geometries at random; unmanaged ones are drawn
  # whole by Wine, frame and caption included, the same way every time.
  export WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all
  if [[ ! -d "$WINEPREFIX" ]]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
  fi
fi

# The run command may have built build/ without the tests and benchmarks.
benchmarks=()
[[ "${TARNWAVE_SANITIZE:-0}" == 1 ]] || benchmarks=(-DTARNWAVE_BENCH=ON)
linux=$(bash "$root/scripts/build.sh" -DTARNWAVE_TESTS=ON "${benchmarks[@]}" -DTARNWAVE_WINDOWS_PROGRAM="$windows_program")
if [[ "${TARNWAVE_SANITIZE:-0}" == 1 ]]; then
  export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
ctest --test-dir "$linux" --output-on-failure --parallel "$(nproc)"

if [[ -n "$windows_program" ]]; then
  # The cross-built suites, each one program under Wine, on a private screen.
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp" \
    ctest --test-dir "$windows" --output-on-failure --parallel "$(nproc)"
fi

if [[ "${TARNWAVE_SKIP_WEB:-0}" != 1 && "${TARNWAVE_SANITIZE:-0}" != 1 ]]; then
  web=$(TARNWAVE_PLATFORM=web bash "$root/scripts/build.sh")
  ctest --test-dir "$web" --output-on-failure --parallel "$(nproc)"
  # axe-core and Lighthouse from npm, at the versions the checks were made
  # with (Lighthouse 12.8.2, the newest that runs on Node 20: 13 needs Node 22), kept in the web build.
  npm install --prefix "$web/npm" --no-audit --no-fund --silent axe-core@4.10.2 lighthouse@12.8.2
  # Debian's python3, where python3-selenium is, whatever python3 is first on the path.
  /usr/bin/python3 "$root/tests/web/browser_test.py" "$web/site" "$linux/render/tarnwave-render" \
    "$web/npm/node_modules/axe-core/axe.min.js"
  /usr/bin/python3 "$root/tests/web/lighthouse_check.py" "$web/site" "$web/npm/node_modules/.bin/lighthouse"
  # The renderer's videos, played in the same browser.
  /usr/bin/python3 "$root/tests/web/video_test.py" "$linux/render/tarnwave-render"
fi

if [[ "${TARNWAVE_SANITIZE:-0}" != 1 ]]; then
  bash "$root/scripts/package.sh" >/dev/null
  bash "$root/tests/e2e/check-packages.sh" "$root/packages"
fi
