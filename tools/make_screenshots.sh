#!/usr/bin/env bash
# Makes the README's pictures with the program's own Ctrl+F5 screenshots:
# docs/editor.png (the editor screen after a gradient) and
# docs/colour-editor.png (the colour editor open on an entry).
# Usage: tools/make_screenshots.sh [build/dacpal]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$top/build/dacpal}")
work=$(mktemp -d)
trap 'kill $pid $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac -noreset -br 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
cd "$work"
SDL_AUDIODRIVER=dummy "$binary" &
pid=$!
timeout 10 xdotool search --sync --pid $pid >/dev/null
sleep 0.5
k() { xdotool key --delay 60 "$@"; sleep 0.2; }
k Return; xdotool type --delay 60 sunset; k Return space
# A gradient over two grid rows, from black (entry 16) to green (entry 47).
k g Down Return Return
k Down Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Return Return
k ctrl+F5
# The colour editor on entry 100.
k Down Down Down Down Left Left Left Left Left Left Left Left Left Left Left
k Return Right Right Right Down period period
k ctrl+F5
sleep 0.5
cp dacpal-0001.png "$top/docs/editor.png"
cp dacpal-0002.png "$top/docs/colour-editor.png"
k Escape Escape
echo "wrote docs/editor.png and docs/colour-editor.png"
