# Thin wrapper over CMake. The two Quick start commands:
#   make example   install what is missing, build, lint the sample project
#   make test      install what is missing, build, run every test
BUILD ?= build
SAN_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build example test test-sanitize bench fuzz install clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

example: build
	@echo "+ kel examples/"
	@cd examples && ../$(BUILD)/kel . ; status=$$?; echo "(kel exited with status $$status)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -LE conformance

install: build
	cmake --install $(BUILD)

bench:
	@bash scripts/install-deps.sh
	bash bench/run.sh $(BENCH_ARGS)

fuzz:
	KEL_WITH_FUZZ=1 bash scripts/install-deps.sh
	bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
