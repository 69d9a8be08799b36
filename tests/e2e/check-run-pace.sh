#!/usr/bin/env bash
# scripts/run.sh keeps the display's pace whatever else it is given, unless
# a pace is among its arguments. Usage: check-run-pace.sh SCRIPTS_FOLDER
set -euo pipefail
source "$1/paced-args.sh"
failed=0
check() { # expected arguments, then "--", then those given
  local expected=() given
  while [[ $1 != -- ]]; do expected+=("$1"); shift; done
  shift
  given=$(paced_args "$@" | tr '\n' ' ')
  if [[ "$given" != "${expected[*]} " ]]; then
    echo "FAILED: run.sh $* gives: $given, not: ${expected[*]}"
    failed=1
  fi
}
check --fps display --
check --fps display --show-fps -- --show-fps
check --fps display --fullscreen --show-fps -- --fullscreen --show-fps
check --fps 0 -- --fps 0
check --show-fps --fps=30 -- --show-fps --fps=30
check -fps 10 -- -fps 10
check --fp 10 -- --fp 10
check --delay 0 -- --delay 0
check -delay=20000 -- -delay=20000
check --d 5 -- --d 5
check --fps display --f -- --f
check --fps display --window-id 0x5 -- --window-id 0x5
exit $failed
