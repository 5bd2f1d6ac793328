# Thin wrapper over CMake. The two Quick start commands:
#   make example   install what is missing, build, lint the sample project
#   make test      install what is missing, build, run every test
# Packages, all in dist/ from a self-contained build in build-dist/:
#   make dist            the kel binary that needs only the C library, and a tarball
#   make deb             kel_VERSION_ARCH.deb
#   make wheel           kel-VERSION-py3-none-manylinux_2_N_ARCH.whl
#   make test-packaging  all three, then install and check each
#   make test-cross      cross-build for aarch64, run the tests under qemu
BUILD ?= build
SAN_BUILD ?= build-sanitize
PORTABLE_BUILD ?= build-portable
TSAN_BUILD ?= build-tsan
DIST_BUILD ?= build-dist
DIST ?= dist
PYTHON ?= /usr/bin/python3
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps node-tools build example test test-sanitize test-portable test-tsan bench fuzz install clean
.PHONY: packaging-deps dist deb wheel test-packaging test-cross

deps:
	@bash scripts/install-deps.sh

# npm packages some tests run kel against (never needed to run kel).
node-tools:
	@bash scripts/install-node-tools.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

example: build
	@echo "+ kel examples/"
	@cd examples && ../$(BUILD)/kel . ; status=$$?; echo "(kel exited with status $$status)"

test: build node-tools
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -LE conformance

# The scalar forms of the byte scans only, as a machine without SSE2 builds
# kel: every test but the fuzz targets, which do not use this build.
test-portable: deps
	cmake -S . -B $(PORTABLE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_PORTABLE=ON $(CMAKE_FLAGS)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	cd $(PORTABLE_BUILD) && ctest --output-on-failure -j $(JOBS) -LE fuzz

# The tests that check texts from several threads at once, under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEL_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target python_tests jsonrpc_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/python_tests --gtest_filter='Concurrent*'
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/jsonrpc_tests

install: build
	cmake --install $(BUILD)

bench:
	@bash scripts/install-deps.sh
	bash bench/run.sh $(BENCH_ARGS)

fuzz:
	KEL_WITH_FUZZ=1 bash scripts/install-deps.sh
	bash scripts/fuzz.sh

packaging-deps:
	@KEL_WITH_PACKAGING=1 bash scripts/install-deps.sh

dist: packaging-deps
	cmake -S . -B $(DIST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_STATIC=ON \
	  -DKEL_ZSH_COMPLETION_DIR=share/zsh/vendor-completions -DKEL_DIST_DIR=$(abspath $(DIST)) $(CMAKE_FLAGS)
	cmake --build $(DIST_BUILD) -j $(JOBS) --target kel kel_docs kel_package_documents
	mkdir -p $(DIST)
	strip -o $(DIST)/kel $(DIST_BUILD)/kel
	cd $(DIST_BUILD) && cpack -G TGZ -B $(abspath $(DIST_BUILD))/cpack
	cp $(DIST_BUILD)/cpack/kel-*.tar.gz $(DIST)/

deb: dist
	cd $(DIST_BUILD) && cpack -G DEB -B $(abspath $(DIST_BUILD))/cpack
	cp $(DIST_BUILD)/cpack/kel_*.deb $(DIST)/

wheel: dist
	rm -f $(DIST)/kel-*.whl
	KEL_BINARY=$(abspath $(DIST_BUILD))/kel $(PYTHON) -m pip wheel --no-build-isolation --no-deps --no-index \
	  --disable-pip-version-check -w $(DIST) packaging/wheel

test-packaging: deb wheel
	bash scripts/fetch-pre-commit.sh $(DIST_BUILD)/pre-commit
	cd $(DIST_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'packaging|e2e'

test-cross:
	JOBS=$(JOBS) bash scripts/cross-test.sh aarch64

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(PORTABLE_BUILD) $(TSAN_BUILD) $(DIST_BUILD) $(DIST)
