# The two commands: `make run` starts the tutor, `make test` runs every test suite.
# Both install what is missing first (scripts/bootstrap.sh).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
WERROR := $(if $(filter true,$(CI)),ON,OFF)
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DINTERVALS_WERROR=$(WERROR)

.PHONY: run test build bootstrap gates asan tsan fuzz valgrind bench clean

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/intervals

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Robustness gates run by CI after `make test` (see README, "Tests").
gates: asan tsan fuzz valgrind

asan: bootstrap
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DINTERVALS_SANITIZE=address,undefined -DINTERVALS_WERROR=$(WERROR) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) -L 'unit|threads|lesson'

tsan: bootstrap
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DINTERVALS_SANITIZE=thread -DINTERVALS_WERROR=$(WERROR) >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threads

FUZZ_SECONDS ?= 60
fuzz: bootstrap
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DINTERVALS_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_music_reader fuzz_key_decoder
	@scripts/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS)

valgrind: build
	@valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
		$(BUILD)/tests/lesson_tests --gtest_brief=1

bench: build
	@$(BUILD)/bench/intervals_bench

clean:
	rm -rf build build-asan build-tsan build-fuzz
