#!/usr/bin/env bash
# A picture of the running program's window: tarnwave on a private Xvfb
# screen, dumped with xwd after it has drawn a while. Usage: screenshot.sh OUT.png
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh" pictures
out=${1:?usage: screenshot.sh OUT.png}

folder=$(bash "$root/scripts/build.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat > "$scratch/grab.sh" <<GRAB
"$folder/app/tarnwave" & program=\$!
for _ in \$(seq 100); do xwininfo -name Tarnwave >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
xwd -name Tarnwave -silent > "$scratch/window.xwd"
kill -TERM \$program; wait \$program
GRAB
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp" bash "$scratch/grab.sh"
convert "xwd:$scratch/window.xwd" -strip "$out"
echo "Wrote $out"
