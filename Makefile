# make run   - installs what is missing, builds, starts the editor
# make test  - installs what is missing, builds, runs every test (also under ASan+UBSan)
# make bench - the same, plus X11/XTest and the peer program GrafX2; prints the figures
PACKAGES := cmake g++ make pkg-config python3 libsdl2-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev \
            xvfb xdotool x11-apps libx11-6 util-linux
BENCH_PACKAGES := libx11-dev libxtst-dev grafx2
JOBS := $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: setup install-packages build build-asan run test bench clean

setup:
	@$(MAKE) --no-print-directory install-packages WANT="$(PACKAGES)"

install-packages:
	@missing=$$(for p in $(WANT); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing || \
	  { $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; }; \
	fi

build: setup
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS)

build-asan: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDACPAL_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)

run: build
	./build/dacpal

test: build build-asan
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -LE e2e

bench: build
	@$(MAKE) --no-print-directory install-packages WANT="$(BENCH_PACKAGES)"
	cmake -S . -B build >/dev/null
	cmake --build build -j $(JOBS) --target dacpal_bench dacpal_probe
	./build/dacpal_bench
	./build/dacpal_probe build/dacpal /usr/bin/grafx2

clean:
	rm -rf build build-asan
