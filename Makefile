# make setup - installs what is missing (run and test do it first; build does not)
# make run   - installs what is missing, builds the editor alone, starts it
# make test  - installs what is missing, builds, runs every test (also under ASan+UBSan)
# make check - the quick inner loop: builds the unit tests alone in build/ and runs them (no apt, no window tests,
#              no install check)
# make bench - the same, plus X11/XTest/XDamage and the peer program GrafX2; prints the figures beside the floor's
# make fuzz  - libFuzzer targets built with clang, FUZZ_SECONDS each, one a core at a time; prints executions a second and findings
# make soak  - the soak test with a million random keys, under ASan+UBSan
# make web   - the editor as a web page in build-web/ (emscripten; zlib, libpng and giflib from Debian's sources)
# make web-serve - serves build-web/ on http://127.0.0.1:$(WEB_PORT)/dacpal.html
# make web-test  - the page in a headless Chromium driven by puppeteer-core (part of make test)
# make web-bench - the page's first frame and a key's frame against the web floor's, in the same Chromium
PACKAGES := cmake g++ make pkg-config python3 libsdl2-dev libx11-dev libxext-dev libxrender-dev libpng-dev zlib1g-dev libdeflate-dev libgif-dev libgtest-dev libgmock-dev libbenchmark-dev \
            xvfb xdotool x11-apps libx11-6 util-linux strace \
            desktop-file-utils appstream \
            freedoom chocolate-doom prboom-plus
BENCH_PACKAGES := libx11-dev libxtst-dev libxdamage-dev grafx2 \
                  pngquant imagemagick python3-pil python3-numpy gimp gimp-data gnome-backgrounds adwaita-icon-theme
FUZZ_PACKAGES := clang-16 libclang-rt-16-dev
FUZZ_TARGETS := items palette title names input_line formats pictures colours wad build_dat
FUZZ_SECONDS ?= 60
# Targets running at once: one a core.
FUZZ_JOBS ?= $(shell nproc)
SOAK_KEYS ?= 1000000
WEB_PACKAGES := cmake make python3 emscripten chromium nodejs dpkg-dev libsdl2-dev node-terser
WEB_PORT ?= 8320
WEB_LIBS := build-web/libs/prefix
JOBS := $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: setup install-packages build build-asan run test check bench fuzz soak clean web web-serve web-test web-bench

setup:
	@$(MAKE) --no-print-directory install-packages WANT="$(PACKAGES)"

install-packages:
	@missing=$$(for p in $(WANT); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing || \
	  { $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; }; \
	fi

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS)

build-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDACPAL_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)

run: setup
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS) --target dacpal
	./build/dacpal

test: setup
	@$(MAKE) --no-print-directory build build-asan
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory web-test

check:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS) --target dacpal_unit_tests
	cd build && ctest --output-on-failure -j $(JOBS) -LE 'e2e|install|engines'

bench: setup
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory install-packages WANT="$(BENCH_PACKAGES)"
	cmake -S . -B build >/dev/null
	cmake --build build -j $(JOBS) --target dacpal_bench dacpal_probe dacpal_floor
	./build/dacpal_bench
	./build/dacpal_probe build/dacpal build/dacpal_floor /usr/bin/grafx2
	./build/dacpal_probe --picture build/dacpal
	/usr/bin/python3 bench/palette_quality.py build/dacpal-convert
	/usr/bin/python3 bench/remap_vs_pillow.py build/dacpal-convert

fuzz: setup
	@$(MAKE) --no-print-directory install-packages WANT="$(FUZZ_PACKAGES)"
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDACPAL_FUZZ=ON -DDACPAL_WINDOW=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	@mkdir -p build-fuzz/findings build-fuzz/logs; \
	echo "$(words $(FUZZ_TARGETS)) targets, $(FUZZ_SECONDS) s each, $(FUZZ_JOBS) at a time (logs in build-fuzz/logs)"; \
	printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(FUZZ_JOBS) -I{} sh -c '\
	  mkdir -p build-fuzz/corpus/{}; \
	  echo "./build-fuzz/fuzz/fuzz_{} -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus/{} fuzz/corpus/{}"; \
	  ./build-fuzz/fuzz/fuzz_{} -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=256 -malloc_limit_mb=64 \
	    -print_final_stats=1 -artifact_prefix=$(CURDIR)/build-fuzz/findings/{}- \
	    build-fuzz/corpus/{} fuzz/corpus/{} > build-fuzz/logs/{}.log 2>&1 || true'; \
	for t in $(FUZZ_TARGETS); do \
	  awk -v t=fuzz_$$t '/^stat::average_exec_per_sec/ {s = $$2} /^stat::number_of_executed_units/ {n = $$2} \
	    /^stat::new_units_added/ {u = $$2} END {printf "%-17s %7s exec/s %10s runs %6s new inputs\n", t, s, n, u}' \
	    build-fuzz/logs/$$t.log; \
	  grep -E "ERROR|SUMMARY|Test unit written" build-fuzz/logs/$$t.log | sed 's/^/    /'; \
	done; \
	echo "findings (inputs that broke a target) in build-fuzz/findings:"; ls build-fuzz/findings

soak: setup
	@$(MAKE) --no-print-directory build-asan
	cd build-asan && DACPAL_SOAK_KEYS=$(SOAK_KEYS) ./tests/dacpal_tests --gtest_filter='SoakTest.*'

# Debian's emscripten finds its own node modules (acorn) only through NODE_PATH; SDL2's
# headers name the key codes of the native key table the page uses too.  The page's
# program is built twice, one build for each way of waiting (hosts/web/web.cmake):
# $(call web_configure,DIR,WAIT)
define web_configure
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=Release -DDACPAL_WEB=ON -DDACPAL_WINDOW=OFF \
	  -DDACPAL_WEB_WAIT=$(2) "-DCMAKE_CXX_FLAGS=-isystem $(CURDIR)/web/compat" -DDACPAL_SDL_HEADERS=/usr/include/SDL2 \
	  -DZLIB_LIBRARY=$(CURDIR)/$(WEB_LIBS)/lib/libz.a -DZLIB_INCLUDE_DIR=$(CURDIR)/$(WEB_LIBS)/include \
	  -DPNG_LIBRARY=$(CURDIR)/$(WEB_LIBS)/lib/libpng16.a -DPNG_PNG_INCLUDE_DIR=$(CURDIR)/$(WEB_LIBS)/include \
	  -DGIF_LIBRARY=$(CURDIR)/$(WEB_LIBS)/lib/libgif.a -DGIF_INCLUDE_DIR=$(CURDIR)/$(WEB_LIBS)/include >/dev/null
endef

web:
	@$(MAKE) --no-print-directory install-packages WANT="$(WEB_PACKAGES)"
	NODE_PATH=/usr/share/nodejs JOBS=$(JOBS) web/build_libs.sh build-web/libs
	$(call web_configure,build-web,jspi)
	$(call web_configure,build-web/asyncify,asyncify)
	NODE_PATH=/usr/share/nodejs cmake --build build-web -j $(JOBS) --target dacpal dacpal_floor
	NODE_PATH=/usr/share/nodejs cmake --build build-web/asyncify -j $(JOBS) --target dacpal
	cmake -E copy_if_different build-web/asyncify/dacpal-asyncify.js build-web/asyncify/dacpal-asyncify.wasm build-web

web-serve: web
	@echo "dacpal: http://127.0.0.1:$(WEB_PORT)/dacpal.html (Ctrl+C ends)"
	cd build-web && python3 -m http.server --bind 127.0.0.1 $(WEB_PORT)

# puppeteer-core as the lock file pins it; Debian's chromium, no browser download.
# npm comes with some node packages and is Debian's own package beside others.
# The stamp is the build's own, so the source tree names no file it lacks.
WEB_NPM_STAMP := build-web/npm-installed.stamp
$(WEB_NPM_STAMP): tests/web/package.json tests/web/package-lock.json
	@command -v npm >/dev/null || $(MAKE) --no-print-directory install-packages WANT=npm
	cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent
	@mkdir -p build-web && touch $@

web-test: web $(WEB_NPM_STAMP)
	python3 tests/web/test_web.py build-web
	DACPAL_WEB_WAIT=asyncify python3 tests/web/test_web.py build-web

WEB_VISITS ?= 9
web-bench: web $(WEB_NPM_STAMP)
	python3 tests/web/bench_web.py build-web $(WEB_VISITS)

clean:
	rm -rf build build-asan build-fuzz build-web
