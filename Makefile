# The whole set-up: `make run` and `make test` install what is missing,
# configure, build, then start Talox or run every test.

PACKAGES := g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev \
            libbenchmark-dev zlib1g-dev tmux srecord binutils python3 \
            groff-base dpkg-dev fakeroot bash-completion
FUZZ_PACKAGES := clang libclang-rt-14-dev
BENCH_PACKAGES := time

BUILD_RUN   := build/release
BUILD_TEST  := build/test
BUILD_FUZZ  := build/fuzz
JOBS        ?= $(shell nproc)

.PHONY: all run test deps build-run build-test bench fuzz install package clean

all: build-run

deps:
	@tools/install-deps $(PACKAGES)

$(BUILD_RUN)/build.ninja: | deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALOX_TESTS=OFF -DTALOX_BENCHMARKS=ON

$(BUILD_TEST)/build.ninja: | deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALOX_SANITIZE=ON

build-run: deps $(BUILD_RUN)/build.ninja
	cmake --build $(BUILD_RUN) -j $(JOBS)

build-test: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS)

run: build-run
	$(BUILD_RUN)/src/talox $(ARGS)

test: build-test
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

bench: build-run
	@tools/install-deps $(BENCH_PACKAGES)
	benchmarks/run $(BUILD_RUN)

fuzz:
	@tools/install-deps $(FUZZ_PACKAGES) $(PACKAGES)
	cmake -S fuzz -B $(BUILD_FUZZ) -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	fuzz/run $(BUILD_FUZZ) $(FUZZ_SECONDS)

PREFIX ?= /usr/local

install: build-run
	cmake --install $(BUILD_RUN) --prefix $(PREFIX)

# A Debian package of the release build, in build/release.
package: build-run
	cd $(BUILD_RUN) && cpack -G DEB

clean:
	rm -rf build
