# Kelmoor: `make play` builds and plays the demo adventure; `make test` builds and runs the tests.
# Both install the Debian packages that are missing first (as root, or through sudo).

BUILD   ?= build
ASAN    ?= build-asan
JOBS    ?= $(shell nproc)
PACKAGES = cmake make g++ pkg-config qt6-base-dev libsdl2-mixer-dev libgtest-dev libgmock-dev \
           libbenchmark-dev xvfb xauth xdotool imagemagick fonts-liberation2 freepats python3 \
           dpkg-dev desktop-file-utils appstream

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

PREFIX  ?= /usr/local

.PHONY: all deps build play test test-fast sanitize bench install package format clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

play: build
	cd $(BUILD)/game && ../kelmoor

test-fast: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

sanitize: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKM_SANITIZE=ON -DKM_BENCH=OFF >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure --timeout 600

test: test-fast sanitize

# DESTDIR=/staging installs under that folder, as packagers do.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	$(BUILD)/km_bench --benchmark_counters_tabular=true

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN)
