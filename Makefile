# Kelmoor: `make play` builds and plays the demo adventure; `make test` builds and runs the tests.
# Both install the Debian packages that are missing first (as root, or through sudo).

BUILD   ?= build
ASAN    ?= build-asan
JOBS    ?= $(shell nproc)
PACKAGES = cmake make g++ pkg-config qt6-base-dev qt6-base-private-dev libsdl2-mixer-dev libgtest-dev libgmock-dev \
           libbenchmark-dev zlib1g-dev libzstd-dev xvfb xauth xdotool imagemagick fonts-liberation2 freepats python3 \
           dpkg-dev file desktop-file-utils appstream lcov

# Fuzzing: `make fuzz` builds the libFuzzer programs with clang and runs each for FUZZ_SECONDS on
# FUZZ_JOBS cores, seeded from fuzz/corpus/<harness>/; what they find lands in $(FUZZ)/findings/.
# Paths are absolute: a harness plays in a folder of its own, and a timeout is written mid-run.
# Inputs are chosen less often the longer they run: a script that runs to its work budget is
# slow by design, and its variants would crowd out the rest. For that reason the slow inputs
# kept from earlier runs (found-slow-*, found-runaway-*) seed no run; make test replays them.
FUZZ          ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_JOBS     ?= $(shell nproc)
FUZZ_HARNESSES = script save bitmap play
FUZZ_PACKAGES  = cmake make clang-14 libclang-rt-14-dev pkg-config qt6-base-dev libsdl2-mixer-dev libgtest-dev libgmock-dev \
                 zlib1g-dev libzstd-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

PREFIX  ?= /usr/local

.PHONY: all deps build play test test-fast sanitize tsan bench bench-startup bench-memory install package fuzz fuzz-deps format clean

all: build

deps fuzz-deps:
	@missing=$$(for p in $(if $(filter fuzz-deps,$@),$(FUZZ_PACKAGES),$(PACKAGES)); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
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

# Thread sanitizer: kelc and the tests built with clang's -fsanitize=thread in $(TSAN), then the
# explorer's tests on several threads and the demo explored on 4 threads as far as TSAN_STATES
# states; a race report fails the run. Not part of make test: the build alone takes minutes.
# The programs run with address randomisation off (setarch -R): clang 14's sanitizer cannot lay
# out its shadow memory beside the high-entropy randomisation of recent kernels.
TSAN        ?= build-tsan
TSAN_STATES ?= 3000
TSAN_RUN     = TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" setarch $$(uname -m) -R
tsan: deps fuzz-deps
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DKM_TSAN=ON -DKM_BENCH=OFF >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target kelc km_tests demo_game
	$(TSAN_RUN) $(TSAN)/km_tests --gtest_filter='KelcExploreJobs.*:KelcRandom.*'
	cd $(TSAN)/game && $(TSAN_RUN) ../kelc explore --game . --jobs 4 --max-states $(TSAN_STATES)

# DESTDIR=/staging installs under that folder, as packagers do.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	$(BUILD)/km_bench --benchmark_counters_tabular=true

# Start-up, peak memory and idle CPU of kelmoor against a bare Qt program (about a minute).
bench-startup: build
	python3 bench/startup_idle.py --build $(BUILD)

# Peak memory of kelc build and check on a 1,000,000-line story.
bench-memory: build
	python3 bench/kelc_memory.py --build $(BUILD)

fuzz: fuzz-deps
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DKM_FUZZ=ON -DKM_BENCH=OFF >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target $(addprefix km_fuzz_,$(FUZZ_HARNESSES))
	@f=$(abspath $(FUZZ)); for h in $(FUZZ_HARNESSES); do \
	  rm -rf $$f/seeds/$$h; mkdir -p $$f/corpus/$$h $$f/findings/$$h $$f/seeds/$$h; \
	  cp fuzz/corpus/$$h/* $$f/seeds/$$h/; rm -f $$f/seeds/$$h/found-slow-* $$f/seeds/$$h/found-runaway-*; \
	  echo "fuzz $$h: $(FUZZ_SECONDS) s on $(FUZZ_JOBS) jobs"; \
	  $$f/km_fuzz_$$h -fork=$(FUZZ_JOBS) -max_total_time=$(FUZZ_SECONDS) -timeout=1 -rss_limit_mb=2048 \
	    -entropic_scale_per_exec_time=1 -artifact_prefix=$$f/findings/$$h/ -print_final_stats=1 \
	    $$f/corpus/$$h $$f/seeds/$$h > $$f/$$h.log 2>&1 || { tail -30 $$f/$$h.log; exit 1; }; \
	  tail -3 $$f/$$h.log; \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ) $(TSAN)
