# The whole set-up: `make run` and `make test` install what is missing,
# configure, build, then start Talox or run every test.

PACKAGES := g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev \
            libbenchmark-dev zlib1g-dev libelf-dev tmux srecord binutils python3 \
            groff-base man-db file dpkg-dev bash-completion xxd
# The fuzz targets and the clang test build use whichever clang is installed
# (clang when none is) and the sanitizer runtime of that clang's version.
CLANGXX     ?= clang++
BENCH_PACKAGES := time

BUILD_RUN   := build/release
BUILD_TEST  := build/test
BUILD_TEST_CLANG := build/test-clang
BUILD_FUZZ  := build/fuzz
JOBS        ?= $(shell nproc)
# CI builds treat warnings as errors; a build directory follows the setting
# of the make run that uses it.
WERROR      := $(if $(filter true,$(CI)),ON,OFF)
STRICT      := -DTALOX_WERROR=$(WERROR)
follow-ci    = grep -qx 'TALOX_WERROR:BOOL=$(WERROR)' $(1)/CMakeCache.txt || cmake -S . -B $(1) $(STRICT)

.PHONY: all run test test-clang deps clang-deps build-run build-test build-test-clang bench fuzz install package clean

all: build-run

deps:
	@tools/install-deps $(PACKAGES)

clang-deps: deps
	@command -v $(CLANGXX) >/dev/null || tools/install-deps clang
	@runtime=$$(tools/install-deps --clang-runtime $(CLANGXX)) && tools/install-deps $$runtime

$(BUILD_RUN)/build.ninja: | deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALOX_TESTS=OFF -DTALOX_BENCHMARKS=ON $(STRICT)

$(BUILD_TEST)/build.ninja: | deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALOX_SANITIZE=ON $(STRICT)

# The same tests built with clang, in a directory of their own.
$(BUILD_TEST_CLANG)/build.ninja: | clang-deps
	cmake -S . -B $(BUILD_TEST_CLANG) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALOX_SANITIZE=ON -DCMAKE_CXX_COMPILER=$$(command -v $(CLANGXX)) $(STRICT)

build-run: deps $(BUILD_RUN)/build.ninja
	@$(call follow-ci,$(BUILD_RUN))
	cmake --build $(BUILD_RUN) -j $(JOBS)

build-test: deps $(BUILD_TEST)/build.ninja
	@$(call follow-ci,$(BUILD_TEST))
	cmake --build $(BUILD_TEST) -j $(JOBS)

build-test-clang: clang-deps $(BUILD_TEST_CLANG)/build.ninja
	@$(call follow-ci,$(BUILD_TEST_CLANG))
	cmake --build $(BUILD_TEST_CLANG) -j $(JOBS)

run: build-run
	$(BUILD_RUN)/src/talox $(ARGS)

test: build-test
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

test-clang: build-test-clang
	cd $(BUILD_TEST_CLANG) && ctest --output-on-failure -j $(JOBS)

bench: build-run
	@tools/install-deps $(BENCH_PACKAGES)
	benchmarks/run $(BUILD_RUN)
	benchmarks/script_run $(BUILD_RUN)

fuzz: clang-deps
	cmake -S fuzz -B $(BUILD_FUZZ) -G Ninja -DCMAKE_CXX_COMPILER=$$(command -v $(CLANGXX)) $(STRICT)
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	fuzz/run $(BUILD_FUZZ) $(FUZZ_SECONDS)

PREFIX ?= /usr/local

install: build-run
	cmake --install $(BUILD_RUN) --prefix $(PREFIX)

# A Debian package of the release build, in build/release, checked by lintian.
package: build-run
	@tools/install-deps lintian
	rm -f $(BUILD_RUN)/talox_*.deb
	cd $(BUILD_RUN) && cpack -G DEB
	tools/check-package $(BUILD_RUN)/talox_*.deb

clean:
	rm -rf build
