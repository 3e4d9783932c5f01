# The two commands: `make demo` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WINDOW ?=
# `make demo JVM=1`: the start-up with the Android bridge over a JVM (the Java plug-in of android/).
JVM ?=
HEADLESS ?=
# `make fuzz`: the libFuzzer targets, built with clang in their own folder (see fuzz/README.md).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4

.PHONY: deps configure build test demo dev fuzz bench gallery clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# What the demo runs, and nothing else: the tests, benchmarks and fuzz replays are built by `make test`.
DEMO_TARGETS = redizad-shell redizad-pack redizad-devserver rz_hotfix_native_sample

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	BUILD=$(BUILD) WINDOW=$(WINDOW) JVM=$(JVM) scripts/demo

# `make dev`: the module author's loop (scripts/redizad-dev): a saved change of module/ or samples/release/
# is published as the next hot update and the shell restarts on it; HEADLESS=1 runs it without a window.
dev: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	BUILD=$(BUILD) HEADLESS=$(HEADLESS) scripts/redizad-dev

fuzz:
	scripts/install-deps fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DREDIZAD_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-targets redizad-pack
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) fuzz/run

# `make bench`: the start-up against reference tools on a generated release (scripts/bench); not part of `make test`.
bench: build
	scripts/install-deps bench
	BUILD=$(BUILD) scripts/bench

# Pictures of the UI components (tools/gallery) into docs/gallery.
gallery: build
	$(BUILD)/tools/gallery/redizad-gallery --out docs/gallery
	@echo "gallery: each picture is described in docs/ui-components.md (the map scene's filmstrip in docs/decor-scene.md)"

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
