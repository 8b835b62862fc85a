# Everything builds into build/: the player, the tools and the benchmarks in
# build/ itself, the sanitizer build that the tests run in build/sanitize/.
JOBS  ?= $(shell nproc)
FILM  ?= build/demo.vpk
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
FUZZ_HARNESS ?=
FUZZ_JOBS ?= 1
FUZZ_MERGE ?=
FUZZ_BACKGROUND ?=

.PHONY: all deps web-deps web build run test bench fuzz fuzz-merge fuzz-stop clean install package

all: build

deps:
	@bash scripts/install-deps.sh

web-deps:
	@bash scripts/install-deps.sh web

# The web page in build/web/ (static files: serve them with any web server),
# from the same sources by Debian's emscripten.
web: web-deps
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKINEMA_TESTS=OFF -DKINEMA_BENCH=OFF -DKINEMA_TOOLS=OFF -DKINEMA_GST=OFF -DKINEMA_WERROR=ON >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build build/web-build -j $(JOBS)
	@rm -rf build/web && cp -r build/web-build/page build/web

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKINEMA_TESTS=OFF -DKINEMA_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@bash scripts/run-demo.sh

test: deps web
	@cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKINEMA_SANITIZE=ON -DKINEMA_BENCH=OFF -DKINEMA_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/sanitize -j $(JOBS)
	@bash scripts/fuzz.sh regress
	@cd build/sanitize && ctest -j $(JOBS) --output-on-failure --timeout 300
	@# What the sanitizers cannot run (an address-space cap): a plain optimised build of the tools alone.
	@cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKINEMA_BENCH=OFF -DKINEMA_GST=OFF -DKINEMA_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/plain -j $(JOBS) --target kinema-unsanitized-tests
	@build/plain/kinema-unsanitized-tests --gtest_brief=1

# `make install PREFIX=~/.local` (DESTDIR works too); `make package` makes build/kinema_*.deb.
install: build
	@DESTDIR=$(DESTDIR) cmake --install build --prefix $(PREFIX)

package: build
	@cd build && cpack -G DEB

bench: build
	@build/kinema-bench

clean:
	rm -rf build

fuzz: deps
	@FUZZ_HARNESS='$(FUZZ_HARNESS)' FUZZ_JOBS='$(FUZZ_JOBS)' FUZZ_MERGE='$(FUZZ_MERGE)' \
	  FUZZ_BACKGROUND='$(FUZZ_BACKGROUND)' bash scripts/fuzz.sh $(FUZZ_SECONDS)

fuzz-merge:
	@FUZZ_HARNESS='$(FUZZ_HARNESS)' bash scripts/fuzz.sh merge

fuzz-stop:
	@bash scripts/fuzz.sh stop
