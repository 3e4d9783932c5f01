# The two commands: `make demo` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WINDOW ?=

.PHONY: deps configure build test demo gallery clean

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

# Pictures of the UI components (tools/gallery) into docs/gallery.
gallery: build
	$(BUILD)/tools/gallery/redizad-gallery --out docs/gallery

clean:
	rm -rf $(BUILD)
