#!/usr/bin/env bash
# Unpacks Debian's own giflib source package, with Debian's patches, into
# FOLDER/giflib, for the Windows build to cross-compile: the Windows
# program's GIFs then come from the same library, and the same bytes, as
# the Linux program's. Uses apt's source index in a folder of its own, so
# the machine's apt configuration is left as it is. Does nothing when the
# source is there already.
#
#   giflib-source.sh FOLDER
set -euo pipefail
folder=$(mkdir -p "$1" && cd "$1" && pwd)
[[ -f "$folder/giflib/egif_lib.c" ]] && exit 0

apt_dir="$folder/apt"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial"
cat > "$apt_dir/parts/debian-source.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/parts"
             -o Dir::State::Lists="$apt_dir/lists" -o Debug::NoDropPrivs=true)
apt-get "${apt_options[@]}" -qq update
(cd "$apt_dir" && apt-get "${apt_options[@]}" -qq source --download-only giflib 2>/dev/null)
rm -rf "$folder/giflib"
dpkg-source --no-check -x "$apt_dir"/giflib_*.dsc "$folder/giflib" >/dev/null
