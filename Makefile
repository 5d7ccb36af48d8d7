# The two commands of the README, `make demo` and `make test`, plus sanitizer and fuzzing runs.
# Every target installs missing Debian packages first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
DEMO_DIR ?= demo-out
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 120

.PHONY: demo test deps configure tsan asan debug-hosted fuzz clean screenshots artwork-sheet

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

# The editor in real windows on a virtual display, with a programme playing, captured into docs/screenshots.
screenshots: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target tarvel-screenshots tarvel-demo-input
	$(BUILD_DIR)/tools/tarvel-demo-input $(BUILD_DIR)/screenshot-input.wav 6 48000 > /dev/null
	tools/with-display.sh $(BUILD_DIR)/tools/tarvel-screenshots docs/screenshots $(BUILD_DIR)/screenshot-input.wav

# The panel artwork on one contact sheet (build/artwork-sheet.png), and a reduced copy in docs/.
artwork-sheet: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target tarvel_artwork_sheet
	@mkdir -p docs
	cp $(BUILD_DIR)/artwork-sheet-reduced.png docs/artwork-sheet.png
	@echo "contact sheet: $(BUILD_DIR)/artwork-sheet.png (reduced copy: docs/artwork-sheet.png)"

# The processor's threading tests under ThreadSanitizer.
tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_TSAN=ON -DTARVEL_BUILD_BENCHMARKS=OFF
	cmake --build build-tsan -j$(JOBS) --target tarvel_processor_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    build-tsan/tests/tarvel_processor_tests --gtest_filter='*Thread*:*Allocat*:*GainLink*'

# Model, engine and processor tests under AddressSanitizer and UBSan.
asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_BENCHMARKS=OFF
	cmake --build build-asan -j$(JOBS) --target tarvel_model_tests tarvel_processor_tests
	build-asan/tests/tarvel_model_tests --gtest_filter='-EngineRobustness*'
	build-asan/tests/tarvel_processor_tests

# The editor's hosted tests against Debug builds of the VST3 and LV2 binaries: the framework's leak detector
# and assertions exist only there, and they only print, so the output is checked. The cost test is left
# out (an unoptimised build says nothing about it). About 20 minutes on two cores from a cold cache.
debug-hosted: deps
	@tools/install-deps.sh debug
	cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DTARVEL_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build build-debug -j$(JOBS) --target Tarvel_VST3 Tarvel_LV2 tarvel_hosted_editor_tests
	tools/with-display.sh tools/run-debug-checked.sh build-debug/tests/hosting/tarvel_hosted_editor_tests \
	    --gtest_filter='-*CostsTheMessageThreadLittle*'

# Feeds setStateInformation with libFuzzer for FUZZ_SECONDS seconds (clang).
fuzz:
	@tools/install-deps.sh fuzz
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DTARVEL_FUZZ=ON -DTARVEL_BUILD_BENCHMARKS=OFF
	cmake --build build-fuzz -j$(JOBS) --target tarvel_state_fuzzer
	mkdir -p build-fuzz/corpus
	build-fuzz/tests/fuzz/tarvel_state_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 -artifact_prefix=build-fuzz/ \
	    -detect_leaks=0 build-fuzz/corpus tests/processor/fuzz-findings

clean:
	rm -rf $(BUILD_DIR) build-tsan build-asan build-debug build-fuzz
