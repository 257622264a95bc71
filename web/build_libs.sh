#!/bin/sh
# The C libraries the formats layer links (zlib, libpng, giflib), built for
# wasm from Debian's own source packages into OUT (build-web/libs): the
# emscripten ports would download their sources at build time.  apt runs
# with a private sources list and state, so the machine's apt configuration
# is left alone.  A finished build is kept: OUT/.done.
set -eu
OUT=$(realpath -m "${1:?usage: build_libs.sh OUT}")
[ -f "$OUT/.done" ] && exit 0
export NODE_PATH=/usr/share/nodejs
SRC="$OUT/src"
mkdir -p "$SRC/lists/partial" "$OUT/prefix"
MIRROR=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$MIRROR" ] || MIRROR=http://deb.debian.org/debian
printf 'deb-src %s bookworm main\n' "$MIRROR" > "$SRC/sources.list"
APTO="-o Dir::Etc::SourceList=$SRC/sources.list -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$SRC/lists"
apt-get $APTO -q update >/dev/null
cd "$SRC"
apt-get $APTO -q source --download-only zlib libpng1.6 giflib >/dev/null
for dsc in zlib_*.dsc libpng1.6_*.dsc giflib_*.dsc; do
  dpkg-source -x "$dsc" >/dev/null
done
P="$OUT/prefix"
J=${JOBS:-4}

# zlib: its CMake build needs the win32/ folder the Debian tarball leaves out.
cd "$SRC"/zlib-*/
emconfigure ./configure --static --prefix="$P" >/dev/null
emmake make -j"$J" libz.a >/dev/null
emmake make install >/dev/null 2>&1 || { mkdir -p "$P/lib" "$P/include"; cp libz.a "$P/lib/"; cp zlib.h zconf.h "$P/include/"; }

# libpng
mkdir -p "$SRC/png-build" && cd "$SRC/png-build"
emcmake cmake "$(echo "$SRC"/libpng1.6-*/)" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$P" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
  -Dld-version-script=OFF -DZLIB_LIBRARY="$P/lib/libz.a" -DZLIB_INCLUDE_DIR="$P/include" >/dev/null
emmake make -j"$J" >/dev/null
cmake --install . >/dev/null

# giflib
cd "$SRC"/giflib-*/
emmake make -j"$J" libgif.a CC=emcc AR=emar CFLAGS="-O2" >/dev/null
cp libgif.a "$P/lib/" && cp gif_lib.h "$P/include/"
touch "$OUT/.done"
