#!/usr/bin/env bash
# Builds the packages into packages/: a Debian package of the Linux program,
# with Debian's hardening flags, and a .zip and a setup program of the
# Windows programs (not with TARNWAVE_SKIP_WINDOWS=1). Each in a build folder of its own, so
# build/ and build-windows/ stay as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh" package
mkdir -p "$root/packages"
rm -f "$root"/packages/*.deb "$root"/packages/*.zip "$root"/packages/*-setup.exe
# Debian's hardening, all of it (bindnow and PIE too). CMake has no place
# for the preprocessor's flags, so they go with the compiler's.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
linux=$(TARNWAVE_BUILD_DIR="$root/build-package" bash "$root/scripts/build.sh" \
  -DCMAKE_INSTALL_PREFIX=/usr -DTARNWAVE_TESTS=OFF -DTARNWAVE_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)")
(cd "$linux" && cpack -B "$root/packages" >&2)
if [[ "${TARNWAVE_SKIP_WINDOWS:-0}" != 1 ]]; then
  windows=$(TARNWAVE_PLATFORM=windows TARNWAVE_BUILD_DIR="$root/build-package-windows" \
    bash "$root/scripts/build.sh" -DTARNWAVE_TESTS=OFF)
  (cd "$windows" && cpack -B "$root/packages" >&2)
  # The setup, from the same files as the zip, by Debian's NSIS.
  stage="$windows/setup-files"
  rm -rf "$stage"
  cmake --install "$windows" --prefix "$stage" --strip >&2
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/CMakeCache.txt")
  makensis -V2 -DDEFINES="$windows/setup.nsh" -DSTAGE="$stage" -DICON="$root/app/desktop/tarnwave.ico" \
    -DLICENCES="$windows/docs/setup-licences.txt" \
    -DOUTFILE="$root/packages/Tarnwave-$version-setup.exe" "$root/packaging/windows/tarnwave.nsi" >&2
fi
rm -rf "$root/packages/_CPack_Packages"
ls "$root"/packages/*.deb "$root"/packages/*.zip "$root"/packages/*-setup.exe 2>/dev/null || true
