#!/usr/bin/env bash
# Each manual page names the options its program's --help lists, no more
# and no fewer. Usage: check-manual-pages.sh PROGRAM PAGE [PROGRAM PAGE ...]
set -euo pipefail
failed=0
while (( $# >= 2 )); do
  program=$1 page=$2
  shift 2
  help=$("$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  manual=$(sed 's/\\-/-/g' "$page" | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  if [[ "$help" == "$manual" ]]; then
    echo "ok: $(basename "$page") names the options of $(basename "$program") --help"
  else
    echo "FAILED: $(basename "$page") and $(basename "$program") --help differ (< help, > manual):"
    diff <(echo "$help") <(echo "$manual") || true
    failed=1
  fi
done
exit $failed
