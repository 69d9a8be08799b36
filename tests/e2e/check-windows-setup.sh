#!/usr/bin/env bash
# The Windows setup as a user meets it, under Wine in a prefix of its own on
# an Xvfb of its own: a silent install that leaves the screen saver alone,
# and a second over it, an upgrade, that makes Tarnwave the screen saver; the files, the
# Start-menu entry, the entry in Apps and Features and the screen saver
# setting as named; the window started from the entry's command paced by the
# display, the renderer opened alone waiting in its console; the folder on
# the Path when asked, the README's commands typed into a command prompt as
# written; then a silent uninstall that leaves no file and no key of ours,
# and the screen saver chosen before put back; then each other way of making
# Tarnwave the screen saver, each undone by the uninstaller.
#   check-windows-setup.sh SETUP.EXE
set -euo pipefail
setup=$(realpath "${1:?usage: check-windows-setup.sh SETUP.EXE}")
scratch=$(mktemp -d)
xvfb=
cleanup() {
  wineserver -k 2>/dev/null || true
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
unset WAYLAND_DISPLAY
# Every Wine call needs a display, or its server fails on all of them.
exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1024x768x24 -nolisten tcp 2>/dev/null &
xvfb=$!
read -r -u "$ready" number
export DISPLAY=":$number"
failed=0
expect() { # description, then a command that must succeed
  local what=$1; shift
  if "$@" > "$scratch/said" 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; cat "$scratch/said"; failed=1; fi
}
query() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
has() { [[ "$(query "$1" "$2")" == "$3" ]] || { echo "$1 $2 is '$(query "$1" "$2")', not '$3'"; return 1; }; }
absent() { ! wine reg query "$1" >/dev/null 2>&1 || { echo "$1 is still there"; return 1; }; }
windows_path() { winepath -u "$(wine cmd /c echo "$1" | tr -d '\r"')" 2>/dev/null; }
# Whether a Windows process runs with this command line, as Wine shows it.
running() {
  local line
  for file in /proc/[0-9]*/cmdline; do
    line=$(tr '\0' ' ' < "$file" 2>/dev/null) || continue
    [[ "$line" == "$1"* ]] && return 0
  done
  echo "no process runs '$1'"
  return 1
}

wineboot -i >/dev/null 2>&1
wineserver -w
desktop='HKCU\Control Panel\Desktop'
before='C:\windows\system32\scrnsave.scr'
wine reg add "$desktop" /v SCRNSAVE.EXE /d "$before" /f >/dev/null
programs=$(windows_path '%LOCALAPPDATA%\Programs\Tarnwave')
menu=$(windows_path '%APPDATA%\Microsoft\Windows\Start Menu\Programs')
uninstall='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwave'

# First as it comes, then over it with the screen saver ticked.
for round in install upgrade; do
  if [[ $round == install ]]; then wine "$setup" /S; else wine "$setup" /S /SAVER; fi
  wineserver -w
  expect "$round: the programs, the readme and the licences in %LOCALAPPDATA%\\Programs\\Tarnwave" \
    bash -c "cd '$programs' && ls | sort | tr '\n' ' ' | grep -qx 'LICENSE-giflib.txt LICENSE.txt README.txt Tarnwave.exe Tarnwave.scr tarnwave-render.exe uninstall.exe '"
  [[ $round == install ]] && expect "install: the screen saver left as it was, unasked" has "$desktop" SCRNSAVE.EXE "$before"
done
expect "a Start-menu entry that starts Tarnwave.exe --fps display" \
  bash -c "strings -e l '$menu/Tarnwave.lnk' | grep -q -- '--fps display' && strings -e l '$menu/Tarnwave.lnk' | grep -q 'Tarnwave.exe'"
expect "Apps and Features: the name" has "$uninstall" DisplayName Tarnwave
expect "Apps and Features: the version" has "$uninstall" DisplayVersion 1.00
expect "Apps and Features: the publisher" has "$uninstall" Publisher "The Tarnwave developers"
expect "Apps and Features: the icon" bash -c "[[ \"\$(wine reg query '$uninstall' /v DisplayIcon | tr -d '\r')\" == *'Tarnwave.exe,0'* ]]"
expect "Apps and Features: the size, in KB" bash -c "wine reg query '$uninstall' /v EstimatedSize | grep -q REG_DWORD"
saver=$(query "$desktop" SCRNSAVE.EXE)
expect "the screen saver is Tarnwave's (its short path, where the disk keeps short names)" \
  test "$(winepath -u "$saver" 2>/dev/null)" -ef "$programs/Tarnwave.scr"

# The entry opened as the shell opens it: the window paced by the display
# (the end-to-end tests show what --fps display does).
wine start /unix "$menu/Tarnwave.lnk"
sleep 3
expect "opened from the entry, the window runs with --fps display" \
  running "$(wine cmd /c echo '%LOCALAPPDATA%\Programs\Tarnwave\Tarnwave.exe' | tr -d '\r') --fps display"
# The renderer opened as Explorer opens it, in a console of its own: it
# says what it is and waits for a key, where it would end at once.
wine start /unix "$programs/tarnwave-render.exe"
sleep 3
expect "opened alone, tarnwave-render waits in its console" \
  running "$(wine cmd /c echo '%LOCALAPPDATA%\Programs\Tarnwave\tarnwave-render.exe' | tr -d '\r')"
wineserver -k 2>/dev/null || true
wineserver -w

uninstall_silently() {
  wine "$programs/uninstall.exe" /S
  wineserver -w
  sleep 1
  wineserver -w
}
# The screen saver's settings, as its Settings dialog keeps them.
wine reg add 'HKCU\Software\Tarnwave' /v FramesPerSecond /t REG_DWORD /d 30 /f >/dev/null
# Returned, it is done: every file gone but uninstall.exe itself, which
# Wine, unlike Windows, will not let a running program move out of the
# folder; that and the folder go the moment it ends.
status=0
wine "$programs/uninstall.exe" /S || status=$?
expect "uninstall.exe /S returns 0 once every other file is gone" \
  bash -c "[[ $status == 0 && ! -e '$menu/Tarnwave.lnk' ]] && ! ls '$programs' 2>/dev/null | grep -qvx uninstall.exe"
wineserver -w
expect "uninstalled: no file of ours" bash -c "[[ ! -e '$programs' && ! -e '$menu/Tarnwave.lnk' ]]"
expect "uninstalled: no entry in Apps and Features" absent "$uninstall"
expect "uninstalled: no key of ours, the screen saver's settings with the rest" absent 'HKCU\Software\Tarnwave'
expect "uninstalled: the screen saver chosen before is back" has "$desktop" SCRNSAVE.EXE "$before"

# The folder on the user's Path when asked (/PATH, the box), once however
# often it is asked, so that a new command prompt finds tarnwave-render; the
# uninstaller takes it off and leaves the user's own entries.
environment='HKCU\Environment'
wine reg add "$environment" /v Path /t REG_EXPAND_SZ /d 'C:\keep' /f >/dev/null
folder=$(wine cmd /c echo '%LOCALAPPDATA%\Programs\Tarnwave' | tr -d '\r')
wine "$setup" /S /PATH
wineserver -w
wine "$setup" /S
wineserver -w
expect "on the Path when asked, once, after the user's own" has "$environment" Path "C:\keep;$folder"
expect "a new command prompt finds tarnwave-render" \
  bash -c "wine cmd /c tarnwave-render --version | tr -d '\r' | grep -qx 'tarnwave-render 1.00'"
# The README's commands typed into a command prompt, as they are written
# (Wine has no PowerShell): each writes its files where the prompt is.
renders="$scratch/renders"
grep -aE '^("%LOCALAPPDATA%\\Programs\\Tarnwave\\tarnwave-render\.exe"|tarnwave-render) --' "$programs/README.txt" | tr -d '\r' > "$scratch/commands"
expect "the README gives the commands for a command prompt" test "$(wc -l < "$scratch/commands")" -ge 3
while IFS= read -r line; do
  rm -rf "$renders" && mkdir "$renders"
  # Typed at cmd's prompt, where %03d is no batch file's %0.
  # The file -o names (its first frame's, for a pattern), by that name.
  # shellcheck disable=SC2059
  named=$(printf "${line##*-o }" 1)
  typed() { (cd "$renders" && printf '%s\r\n' "$1" | wine cmd >/dev/null 2>&1) && test -s "$renders/$named"; }
  expect "typed in a command prompt: $line" typed "$line"
done < "$scratch/commands"
uninstall_silently
expect "uninstalled: off the Path, the user's own entries kept" has "$environment" Path 'C:\keep'

# Each other way of making Tarnwave the screen saver, after an install that
# left it alone: Install on the .scr's menu writes its short path, the Screen
# Saver settings its long one, which Windows compares without case. Wine has
# no desk.cpl, so the setting is written as each writes it. The setup run
# again shows its box ticked (silently, keeps the setting); the uninstaller
# leaves no setting naming the file it removed, and none kept from before.
names_our_scr() {
  test "$(winepath -u "$(query "$desktop" SCRNSAVE.EXE)" 2>/dev/null)" -ef "$programs/Tarnwave.scr" ||
    { echo "SCRNSAVE.EXE is '$(query "$desktop" SCRNSAVE.EXE)'"; return 1; }
}
scr='%LOCALAPPDATA%\Programs\Tarnwave\Tarnwave.scr'
for way in "Install on the .scr's menu" "the Screen Saver settings" "the Screen Saver settings, in capitals"; do
  wine reg add "$desktop" /v SCRNSAVE.EXE /d "$before" /f >/dev/null
  wine "$setup" /S
  wineserver -w
  case $way in
    *menu) chosen=$(winepath -s "$(wine cmd /c echo "$scr" | tr -d '\r')" 2>/dev/null | tr -d '\r') ;;
    *capitals) chosen=$(wine cmd /c echo "$scr" | tr -d '\r' | tr '[:lower:]' '[:upper:]') ;;
    *) chosen=$(wine cmd /c echo "$scr" | tr -d '\r') ;;
  esac
  wine reg add "$desktop" /v SCRNSAVE.EXE /d "$chosen" /f >/dev/null
  wine reg add "$desktop" /v ScreenSaveActive /d 1 /f >/dev/null
  wine "$setup" /S
  wineserver -w
  expect "$way ($chosen), the setup run again: its box ticked, the setting kept" names_our_scr
  uninstall_silently
  expect "$way, uninstalled: no screen saver named" bash -c "! wine reg query '$desktop' /v SCRNSAVE.EXE >/dev/null 2>&1"
  expect "$way, uninstalled: the screen saver off" has "$desktop" ScreenSaveActive 0
  expect "$way, uninstalled: no file of ours" test ! -e "$programs"
done
exit $failed
