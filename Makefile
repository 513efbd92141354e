# Thin wrapper around CMake: make (every installed program), make run, make
# test, make bench, make install (PREFIX, DESTDIR), make package (a .deb,
# with CPack), make python (the Python module in a virtual environment
# under $(BUILD)/venv, see docs/python.md), make fuzz and make differential
# (see docs/reliability.md), make clean. ARCH=aarch64 builds for 64-bit ARM
# with cmake/aarch64-linux-gnu.cmake, in build-aarch64/ (see
# docs/installing.md); the build's programs then run under its emulator.
ARCH ?=
ifneq ($(ARCH),)
ifeq ($(wildcard cmake/$(ARCH)-linux-gnu.cmake),)
$(error ARCH=$(ARCH): there is no cmake/$(ARCH)-linux-gnu.cmake)
endif
BUILD ?= build-$(ARCH)
TOOLCHAIN = --toolchain cmake/$(ARCH)-linux-gnu.cmake
endif
BUILD ?= build
# What runs the build's programs here: nothing natively, a cross build's
# emulator (qemu-aarch64) as CMake found it.
EMULATOR ?= $(shell sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' \
  $(BUILD)/CMakeCache.txt 2>/dev/null | tr ';' ' ')
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# Debian's interpreter, the one that sees Debian's numpy and pybind11.
PYTHON ?= /usr/bin/python3
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
DIFFERENTIAL_SECONDS ?= 60

.PHONY: all configure run test bench install package python fuzz differential clean

# The programs that are installed and their manual pages; not the tests.
all: configure
	cmake --build $(BUILD) --target programs -j $(JOBS)

# Configures once, and again whenever CMAKE_FLAGS is given.
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ -n "$(CMAKE_FLAGS)" ]; then \
	  cmake -S . -B $(BUILD) $(TOOLCHAIN) $(CMAKE_FLAGS); fi

# The build quietly (make's own lines would bury the answer), then the run
# and its answer alone.
run: configure
	@cmake --build $(BUILD) --target programs -j $(JOBS) >/dev/null || \
	  cmake --build $(BUILD) --target programs -j 1
	$(if $(EMULATOR),$(EMULATOR) )$(if $(filter /%,$(BUILD)),,./)$(BUILD)/knapsack-rs examples/uncorrelated-100.txt 10000 1

test: configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The engine's benchmark, then the Python module beside the program (skipped
# without Debian's Python packages).
bench: configure
	cmake --build $(BUILD) --target knapsack-bench programs -j $(JOBS)
	$(EMULATOR) ./$(BUILD)/knapsack-bench
	@[ -z "$(EMULATOR)" ] || { echo "(the Python module is the host's: not measured here)"; exit 0; }; \
	status=0; KNAPSACK_PYTHON=$(PYTHON) bash python/build.sh $(BUILD) || status=$$?; \
	if [ $$status = 0 ]; then \
	  PYTHONPATH=$(BUILD)/python-lib $(PYTHON) bench/module-against-program.py $(BUILD); \
	elif [ $$status != 77 ]; then exit $$status; fi

# Under $(DESTDIR)$(PREFIX), stripped.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# Builds everything, then the .deb in $(BUILD)/.
package: configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

# The Python module, installed as the README says: a virtual environment
# that sees Debian's packages, and pip from this checkout with no index;
# then, when Debian's ipykernel is there, the venv as the Jupyter kernel
# "knapsack-rs" in its own share/jupyter (see docs/python.md). The debugger
# of Debian's ipykernel warns about frozen modules at every start unless told
# not to check.
python:
	$(PYTHON) -m venv --system-site-packages $(BUILD)/venv
	$(BUILD)/venv/bin/pip install --no-index --no-build-isolation .
	@if $(BUILD)/venv/bin/python -c 'import ipykernel' 2>/dev/null; then \
	  PYDEVD_DISABLE_FILE_VALIDATION=1 $(BUILD)/venv/bin/python -m ipykernel install \
	    --sys-prefix --name knapsack-rs --display-name 'Python (knapsack-rs)' \
	    --env PYDEVD_DISABLE_FILE_VALIDATION 1; \
	else \
	  echo 'no Jupyter kernel: ipykernel is missing (apt-get install python3-ipykernel)'; \
	fi

# The loader fuzzer (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build directory of its own: replays
# fuzz/corpus/loader, then fuzzes for FUZZ_SECONDS seconds.
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKNAPSACK_FUZZ=ON -DKNAPSACK_BUILD_TESTS=OFF -DKNAPSACK_BUILD_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD) --target knapsack-fuzz-loader -j $(JOBS)
	bash fuzz/run.sh $(FUZZ_BUILD)/knapsack-fuzz-loader $(FUZZ_SECONDS)

# The fast engine against the plain search for DIFFERENTIAL_SECONDS seconds
# (with BUILD=build-sanitize, under the sanitizers).
differential: configure
	cmake --build $(BUILD) --target knapsack-differential -j $(JOBS)
	$(EMULATOR) ./$(BUILD)/knapsack-differential --seconds $(DIFFERENTIAL_SECONDS)

clean:
	rm -rf $(BUILD) build-make build-sanitize build-tsan build-tidy build-baseline build-aarch64 \
	  $(FUZZ_BUILD)
