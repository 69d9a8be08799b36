#!/usr/bin/env bash
# What scripts/package.sh made, as Debian and Windows users get it: the two
# .debs clean under lintian (no error or warning), their Depends worked out
# from the binaries, the codecs only the renderer's; the desktop entries and
# AppStream metainfo valid; the zip with
# the programs, the screen saver, README.txt and LICENSE.txt in one folder; the setup
# beside it, as check-windows-setup.sh tries it under Wine.
#   check-packages.sh PACKAGES-FOLDER
set -euo pipefail
folder=${1:?usage: check-packages.sh PACKAGES-FOLDER}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
expect() { # description, then a command that must succeed
  local what=$1; shift
  if "$@" > "$scratch/said" 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; cat "$scratch/said"; failed=1; fi
}
silent() { # a command that must succeed and say nothing
  local said
  said=$("$@" 2>&1) && [[ -z "$said" ]] || { echo "$said"; return 1; }
}
# desktop-file-validate gives hints too: a screensaver's entry has no main
# category, by the convention screensaver choosers read.
valid_entry() {
  local said
  said=$(desktop-file-validate "$1" 2>&1) && ! grep -qE ': (error|warning): ' <<< "$said" || { echo "$said"; return 1; }
}

deb=$(ls "$folder"/tarnwave_*.deb)
render_deb=$(ls "$folder"/tarnwave-render_*.deb)
# Lintian warns about running as root, which CI does; that line is no finding.
lint() { lintian "$1" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true; }
expect "lintian tarnwave: no error or warning" silent lint "$deb"
expect "lintian tarnwave-render: no error or warning" silent lint "$render_deb"
dpkg-deb -f "$deb" Depends > "$scratch/depends"
dpkg-deb -f "$render_deb" Depends > "$scratch/render-depends"
for library in libsdl2-2.0-0 libx11-6 libstdc++6 libc6; do
  expect "tarnwave depends on $library" grep -q "$library" "$scratch/depends"
done
# The window and screensaver alone bring in no codec.
for library in libavcodec libavformat libswscale libwebp libpng libgif; do
  expect "tarnwave does not depend on $library" bash -c "! grep -q '$library' '$scratch/depends'"
done
for library in libpng16-16 libgif7 libavcodec59 libavformat59 libswscale6 libwebp7 libwebpmux3 libstdc++6 libc6; do
  expect "tarnwave-render depends on $library" grep -q "$library" "$scratch/render-depends"
done
dpkg-deb -x "$deb" "$scratch/root"
dpkg-deb -x "$render_deb" "$scratch/render"
for entry in "$scratch"/root/usr/share/applications/org.tarnwave.Tarnwave.desktop \
             "$scratch"/root/usr/share/applications/screensavers/tarnwave.desktop; do
  expect "desktop-file-validate ${entry#"$scratch/root"}" valid_entry "$entry"
done
expect "appstreamcli validate --no-net" \
  appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/org.tarnwave.Tarnwave.metainfo.xml"
for page in root/usr/share/man/man6/tarnwave.6.gz root/usr/share/man/man1/tarnwave-xscreensaver.1.gz \
            root/usr/share/man/man1/tarnwave-autostart.1.gz root/usr/bin/tarnwave-autostart \
            render/usr/share/man/man1/tarnwave-render.1.gz render/usr/bin/tarnwave-render; do
  expect "the package has $page" test -s "$scratch/$page"
done
expect "tarnwave has no tarnwave-render" test ! -e "$scratch/root/usr/bin/tarnwave-render"

zip=$(ls "$folder"/tarnwave-*-win32.zip 2>/dev/null || true)
if [[ -n "$zip" ]]; then
  cmake -E tar tf "$zip" | sort > "$scratch/zip"
  printf 'Tarnwave-1.00/%s\n' '' LICENSE.txt LICENSE-giflib.txt README.txt Tarnwave.exe Tarnwave.scr tarnwave-render.exe | sort > "$scratch/expected"
  expect "the zip holds the programs, the screen saver, README.txt, LICENSE.txt and giflib's LICENSE-giflib.txt, in one folder, Tarnwave-1.00" \
    diff "$scratch/expected" "$scratch/zip"
  mkdir "$scratch/zipped" && unzip -q -d "$scratch/zipped" "$zip"
  # Every line ended by CR LF.
  crlf() { ! grep -q -v $'\r$' "$1"; }
  for text in README.txt LICENSE.txt LICENSE-giflib.txt; do
    expect "$text has Windows' line ends" crlf "$scratch/zipped/Tarnwave-1.00/$text"
  done
  # Notepad and the setup's pages wrap a paragraph to their width; a line
  # broken by hand inside one shows ragged.
  unbroken() { tr -d '\r' < "$1" | awk 'ended && /^[a-z]/ { print "broken before: " $0; bad = 1 } { ended = /[a-z,]$/ } END { exit bad }'; }
  expect "README.txt has each paragraph on one line" unbroken "$scratch/zipped/Tarnwave-1.00/README.txt"
  for program in Tarnwave.exe Tarnwave.scr tarnwave-render.exe; do
    file=$(find "$scratch/zipped" -name "$program")
    expect "$program is stripped" bash -c "[[ -f '$file' ]] && ! i686-w64-mingw32-objdump -h '$file' | grep -q '\.debug'"
  done
  setup=$(ls "$folder"/Tarnwave-*-setup.exe 2>/dev/null || true)
  expect "the setup beside the zip" test -n "$setup"
  [[ -z "$setup" ]] || bash "$(dirname "$0")/check-windows-setup.sh" "$setup" || failed=1
fi
exit $failed
