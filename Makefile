# Thin wrapper around CMake: make, make run, make test, make bench, make package
# (a .deb, with CPack), make clean.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all configure run test bench package clean

all: configure
	cmake --build $(BUILD) --target knapsack-rs -j $(JOBS)

# Configures once, and again whenever CMAKE_FLAGS is given.
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ -n "$(CMAKE_FLAGS)" ]; then \
	  cmake -S . -B $(BUILD) $(CMAKE_FLAGS); fi

run: all
	./$(BUILD)/knapsack-rs examples/uncorrelated-100.txt 10000 1

test: configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD) --target knapsack-bench -j $(JOBS)
	./$(BUILD)/knapsack-bench

# Builds everything that is installed, then the .deb in $(BUILD)/.
package: configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-tidy
