# make setup - installs what is missing (run and test do it first; build does not)
# make run   - installs what is missing, builds the editor alone, starts it
# make test  - installs what is missing, builds, runs every test (also under ASan+UBSan)
# make check - the quick inner loop: builds the unit tests alone in build/ and runs them (no apt, no window tests,
#              no install check)
# make bench - the same, plus X11/XTest/XDamage and the peer program GrafX2; prints the figures beside the floor's
# make fuzz  - libFuzzer targets built with clang, FUZZ_SECONDS each, one a core at a time; prints executions a second and findings
# make soak  - the soak test with a million random keys, under ASan+UBSan
PACKAGES := cmake g++ make pkg-config python3 libsdl2-dev libx11-dev libxext-dev libxrender-dev libpng-dev zlib1g-dev libgif-dev libgtest-dev libgmock-dev libbenchmark-dev \
            xvfb xdotool x11-apps libx11-6 util-linux strace \
            desktop-file-utils appstream
BENCH_PACKAGES := libx11-dev libxtst-dev libxdamage-dev grafx2 \
                  pngquant imagemagick python3-pil python3-numpy gimp gimp-data gnome-backgrounds adwaita-icon-theme
FUZZ_PACKAGES := clang-16 libclang-rt-16-dev
FUZZ_TARGETS := items palette title names input_line formats pictures colours wad build_dat
FUZZ_SECONDS ?= 60
# Targets running at once: one a core.
FUZZ_JOBS ?= $(shell nproc)
SOAK_KEYS ?= 1000000
JOBS := $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: setup install-packages build build-asan run test check bench fuzz soak clean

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

check:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS) --target dacpal_unit_tests
	cd build && ctest --output-on-failure -j $(JOBS) -LE 'e2e|install'

bench: setup
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory install-packages WANT="$(BENCH_PACKAGES)"
	cmake -S . -B build >/dev/null
	cmake --build build -j $(JOBS) --target dacpal_bench dacpal_probe dacpal_floor
	./build/dacpal_bench
	./build/dacpal_probe build/dacpal build/dacpal_floor /usr/bin/grafx2
	./build/dacpal_probe --picture build/dacpal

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

clean:
	rm -rf build build-asan build-fuzz
