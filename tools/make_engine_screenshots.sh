#!/usr/bin/env bash
# Makes the README's engine pictures: chocolate-doom's own screenshots of
# Freedoom's E1M1 at the same tic, docs/engine-freedoom-colormap.png with
# Freedoom's COLORMAP and docs/engine-dacpal-colormap.png with the one
# dacpal-convert --make colormap makes from Freedoom's PLAYPAL, and
# docs/engine-perceptual-colormap.png with --light linear --match oklab.
# They are the pictures the engine check compares
# (tests/engines/test_engine_view.py).
# Usage: tools/make_engine_screenshots.sh [build/dacpal-convert]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
convert=$(realpath "${1:-$top/build/dacpal-convert}")
DACPAL_ENGINE_SHOTS="$top/docs" python3 "$top/tests/engines/test_engine_view.py" "$convert"
