#!/usr/bin/env bash
# Makes the README's pictures of the picture window with the program's own
# Ctrl+F5 screenshots: docs/picture-editor.png (the main window, the colour
# editor open on an entry of the sea) and docs/picture.png (the picture
# window at the same moment, its waves cycling).  The picture is drawn here.
# Usage: tools/make_picture_screenshots.sh [build/dacpal]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$top/build/dacpal}")
work=$(mktemp -d)
trap 'kill $pid $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -ac -noreset -br 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
cd "$work"
# A seaside of 160 x 100 in an 8-bit PCX: a sky of 16 blues (entries
# 16-31), a sun (32-35), sea waves of 8 blues (48-55, the cycling range) and
# sand (64-71).
python3 - <<'PY'
import math, struct
W, H = 160, 100
# Entries 0-15 as the EGA colours, so the editor's frame and text show.
pal = [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0), (42, 42, 42),
       (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 63, 21),
       (63, 63, 63)] + [(0, 0, 0)] * 240
for i in range(16):
    pal[16 + i] = (20 + i * 2, 30 + i * 2, 63)
for i in range(4):
    pal[32 + i] = (63, 63 - i * 6, 20 - i * 5)
for i in range(8):
    pal[48 + i] = (0, 12 + i * 4 if i < 5 else 28 - (i - 5) * 4, 30 + i * 4 if i < 5 else 46 - (i - 5) * 4)
for i in range(8):
    pal[64 + i] = (50 + i, 42 + i, 20 + i * 2)
pixels = []
for y in range(H):
    for x in range(W):
        if y < 55:
            d = math.hypot(x - 120, y - 22)
            v = 32 + min(3, int(d / 4)) if d < 16 else 16 + min(15, y * 16 // 55)
        elif y < 82:
            v = 48 + int(x / 6 + 3 * math.sin(y / 2.0) + y) % 8
        else:
            v = 64 + (x * 7 + y * 13) % 8
        pixels.append(v)
line = W
head = struct.pack("<BBBBHHHHHH48sBBHH58s", 0x0A, 5, 1, 8, 0, 0, W - 1, H - 1, 72, 72, bytes(48), 0, 1, line, 1,
                   bytes(58))
body = bytearray()
for v in pixels:
    if v >= 0xC0:
        body.append(0xC1)
    body.append(v)
wide = bytes((c << 2) | (c >> 4) for e in pal for c in e)
open("seaside.pcx", "wb").write(head + bytes(body) + b"\x0c" + wide)
PY
SDL_AUDIODRIVER=dummy "$binary" --picture seaside.pcx --cycle 48-55@8 &
pid=$!
timeout 10 xdotool search --sync --pid $pid >/dev/null
sleep 1
k() { xdotool key --delay 60 "$@"; sleep 0.2; }
picture=$(for w in $(xdotool search --pid $pid); do
    case "$(xdotool getwindowname "$w")" in "dacpal: "*) echo "$w" ;; esac
done)
# The pointer on the sea names its entry in the picture window's title; a
# click puts the editor's cursor there, and the colour editor opens on it.
geometry=$(xdotool getwindowgeometry --shell "$picture")
eval "$geometry"
xdotool mousemove --window "$picture" $((WIDTH / 2)) $((HEIGHT * 7 / 10)) click 1
sleep 0.3
k Return period period
k ctrl+F5
xdotool windowfocus "$picture"
sleep 0.3
k ctrl+F5
sleep 0.5
cp dacpal-0001.png "$top/docs/picture-editor.png"
cp dacpal-0002.png "$top/docs/picture.png"
echo "wrote docs/picture-editor.png and docs/picture.png"
