# The two commands: `make demo` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WINDOW ?=
# `make fuzz`: the libFuzzer targets, built with clang in their own folder (see fuzz/README.md).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4

.PHONY: deps configure build test demo fuzz bench clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	BUILD=$(BUILD) WINDOW=$(WINDOW) scripts/demo

fuzz:
	scripts/install-deps fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DREDIZAD_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-targets redizad-pack
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) fuzz/run

# Benchmarks: built on request only, never run by CTest.
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench_websocket
	$(BUILD)/bench/bench_websocket

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
