#!/usr/bin/env bash
# What the cross-built Tarnwave.exe carries: a 32-bit GUI program that needs
# only system DLLs, one icon group of two 32 x 32 images and one 16 x 16,
# a manifest declaring per-monitor DPI awareness and the Windows versions
# it supports, and its version block, which names the file: Tarnwave.exe,
# or Tarnwave.scr, the screen saver, which also gives the Screen Saver
# settings its name. Usage: check-windows-resources.sh Tarnwave.exe|Tarnwave.scr
set -euo pipefail
exe=${1:?usage: check-windows-resources.sh Tarnwave.exe}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
expect() { # description, then a command that must succeed
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

i686-w64-mingw32-objdump -p "$exe" > "$scratch/headers"
expect "32-bit PE" grep -q "file format pei-i386" "$scratch/headers"
expect "GUI subsystem, no console" grep -qE "Subsystem[[:space:]]+00000002" "$scratch/headers"
grep "DLL Name:" "$scratch/headers" | awk '{print toupper($3)}' | sort > "$scratch/dlls"
expect "only system DLLs (C++ runtime linked in)" \
  bash -c "! grep -qvE '^(ADVAPI32|GDI32|KERNEL32|USER32|MSVCRT)\.DLL$' '$scratch/dlls'"

wrestool -l "$exe" > "$scratch/resources"
expect "one icon group" test "$(grep -c 'type=group_icon' "$scratch/resources")" -eq 1
wrestool -x --type=14 "$exe" > "$scratch/group.ico"
icotool -l "$scratch/group.ico" > "$scratch/icons"
expect "three images in the group" test "$(wc -l < "$scratch/icons")" -eq 3
expect "two 32 x 32 images" test "$(grep -c -- '--width=32 --height=32' "$scratch/icons")" -eq 2
expect "one 16 x 16 image" test "$(grep -c -- '--width=16 --height=16' "$scratch/icons")" -eq 1

wrestool -x --raw --type=24 --name=1 "$exe" > "$scratch/manifest"
expect "a manifest" test -s "$scratch/manifest"
expect "manifest: per-monitor DPI aware (8.1)" grep -q '<dpiAware[^>]*>true/pm</dpiAware>' "$scratch/manifest"
expect "manifest: per-monitor DPI aware, version 2 (10)" \
  grep -q '<dpiAwareness[^>]*>PerMonitorV2, PerMonitor</dpiAwareness>' "$scratch/manifest"
expect "manifest: Windows Vista to 11 supported" test "$(grep -c '<supportedOS Id=' "$scratch/manifest")" -eq 5
expect "manifest: runs as its user" grep -q 'requestedExecutionLevel level="asInvoker"' "$scratch/manifest"
expect "manifest: well-formed XML" xmllint --noout "$scratch/manifest"

# The version strings are UTF-16: without their zero bytes, each key runs
# into its value.
wrestool -x --raw --type=16 "$exe" | tr -d '\0' > "$scratch/version"
if [[ "$exe" == *.scr ]]; then
  names=("FileDescriptionTarnwave screen saver" InternalNameTarnwave.scr OriginalFilenameTarnwave.scr)
  wrestool -x --raw --type=6 "$exe" | tr -d '\0' > "$scratch/strings"
  expect "the saver's name for the Screen Saver settings" grep -aq Tarnwave "$scratch/strings"
else
  names=(FileDescriptionTarnwave InternalNameTarnwave OriginalFilenameTarnwave.exe)
fi
for pair in FileVersion1.00 ProductVersion1.00 ProductNameTarnwave "${names[@]}" \
  "LegalCopyrightCopyright (c) 2026 The Tarnwave developers. MIT License."; do
  expect "version block: $pair" grep -aq "$pair" "$scratch/version"
done
exit $failed
