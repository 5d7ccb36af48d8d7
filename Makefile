# The two commands of the README. Both install missing Debian packages first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
DEMO_DIR ?= demo-out
CMAKE_FLAGS ?=

.PHONY: demo test deps configure clean

deps:
	@tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

demo: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target Tarvel_VST3 Tarvel_LV2 Tarvel_Standalone tarvel-render tarvel-demo-input
	@tools/demo/make-demo.sh $(BUILD_DIR) $(DEMO_DIR)
	@tools/print-artefacts.sh $(BUILD_DIR)

test: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD_DIR)
