#!/usr/bin/env bash
# What each cross-built Windows program carries: a 32-bit program that needs
# only system DLLs (a GUI one, Tarnwave.exe and the screen saver; a console
# one, tarnwave-render.exe), one icon group of every size Explorer asks for
# (16, 20, 24, 32 in 8 and 32 bits a pixel, 40, 48, 64, and 256 stored as
# PNG), a manifest declaring the Windows versions it supports (and, for the
# window, per-monitor DPI awareness and the common controls that draw the
# settings with the system's visual style), and its version block, which
# names the file and its publisher; the screen saver's also gives the Screen
# Saver settings its name.
#   check-windows-resources.sh Tarnwave.exe|Tarnwave.scr|tarnwave-render.exe
set -euo pipefail
exe=${1:?usage: check-windows-resources.sh Tarnwave.exe|Tarnwave.scr|tarnwave-render.exe}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
expect() { # description, then a command that must succeed
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}
renderer=false
[[ "$(basename "$exe")" == tarnwave-render.exe ]] && renderer=true

i686-w64-mingw32-objdump -p "$exe" > "$scratch/headers"
expect "32-bit PE" grep -q "file format pei-i386" "$scratch/headers"
if $renderer; then
  expect "console subsystem" grep -qE "Subsystem[[:space:]]+00000003" "$scratch/headers"
  system='KERNEL32|MSVCRT|OLE32|SHELL32'
else
  expect "GUI subsystem, no console" grep -qE "Subsystem[[:space:]]+00000002" "$scratch/headers"
  system='ADVAPI32|COMCTL32|GDI32|KERNEL32|SHELL32|USER32|MSVCRT'
fi
grep "DLL Name:" "$scratch/headers" | awk '{print toupper($3)}' | sort > "$scratch/dlls"
expect "only system DLLs (C++ runtime linked in)" bash -c "! grep -qvE '^($system)\.DLL$' '$scratch/dlls'"

wrestool -l "$exe" > "$scratch/resources"
expect "one icon group" test "$(grep -c 'type=group_icon' "$scratch/resources")" -eq 1
wrestool -x --type=14 "$exe" > "$scratch/group.ico"
icotool -l "$scratch/group.ico" > "$scratch/icons"
expect "nine images in the group" test "$(wc -l < "$scratch/icons")" -eq 9
for size in 16 20 24 32 40 48 64 256; do
  expect "a $size x $size image, in 32 bits" grep -q -- "--width=$size --height=$size --bit-depth=32" "$scratch/icons"
done
expect "a 32 x 32 image in 8 bits too" grep -q -- "--width=32 --height=32 --bit-depth=8" "$scratch/icons"
expect "the 256 x 256 image stored as PNG" test "$(grep -ac $'\x89PNG' "$scratch/group.ico")" -ge 1

wrestool -x --raw --type=24 --name=1 "$exe" > "$scratch/manifest"
expect "a manifest" test -s "$scratch/manifest"
if ! $renderer; then
  expect "manifest: per-monitor DPI aware (8.1)" grep -q '<dpiAware[^>]*>true/pm</dpiAware>' "$scratch/manifest"
  expect "manifest: per-monitor DPI aware, version 2 (10)" \
    grep -q '<dpiAwareness[^>]*>PerMonitorV2, PerMonitor</dpiAwareness>' "$scratch/manifest"
  expect "manifest: the common controls, version 6 (visual styles)" \
    grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "$scratch/manifest"
fi
expect "manifest: Windows Vista to 11 supported" test "$(grep -c '<supportedOS Id=' "$scratch/manifest")" -eq 5
expect "manifest: runs as its user" grep -q 'requestedExecutionLevel level="asInvoker"' "$scratch/manifest"
expect "manifest: well-formed XML" xmllint --noout "$scratch/manifest"

# The version strings are UTF-16: without their zero bytes, each key runs
# into its value.
wrestool -x --raw --type=16 "$exe" | tr -d '\0' > "$scratch/version"
if $renderer; then
  names=("FileDescriptionTarnwave renderer" InternalNametarnwave-render OriginalFilenametarnwave-render.exe)
elif [[ "$exe" == *.scr ]]; then
  names=("FileDescriptionTarnwave screen saver" InternalNameTarnwave.scr OriginalFilenameTarnwave.scr)
  wrestool -x --raw --type=6 "$exe" | tr -d '\0' > "$scratch/strings"
  expect "the saver's name for the Screen Saver settings" grep -aq Tarnwave "$scratch/strings"
else
  names=(FileDescriptionTarnwave InternalNameTarnwave OriginalFilenameTarnwave.exe)
fi
for pair in FileVersion1.00 ProductVersion1.00 ProductNameTarnwave "CompanyNameThe Tarnwave developers" "${names[@]}" \
  "LegalCopyrightCopyright (c) 2026 The Tarnwave developers. MIT License."; do
  expect "version block: $pair" grep -aq "$pair" "$scratch/version"
done
exit $failed
