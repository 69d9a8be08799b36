#!/usr/bin/env bash
# Builds the packages: a Debian package of the Linux program and a .zip
# holding Tarnwave.exe, both into packages/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"
mkdir -p "$root/packages"
linux=$(bash "$root/scripts/build.sh" -DCMAKE_INSTALL_PREFIX=/usr)
(cd "$linux" && cpack -B "$root/packages" >&2)
windows=$(TARNWAVE_PLATFORM=windows bash "$root/scripts/build.sh")
(cd "$windows" && cpack -B "$root/packages" >&2)
rm -rf "$root/packages/_CPack_Packages"
ls "$root"/packages/*.deb "$root"/packages/*.zip
