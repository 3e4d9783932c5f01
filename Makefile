# The two commands: `make demo` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WINDOW ?=

.PHONY: deps configure build test demo bench clean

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

# Benchmarks: built on request only, never run by CTest.
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench_websocket
	$(BUILD)/bench/bench_websocket

clean:
	rm -rf $(BUILD)
