#!/usr/bin/env bash
# Builds the Python module from this checkout with setup.py into
# BUILD_DIR/python-lib (rebuilding only when binding.cpp or a header of src/
# changed), warnings as errors, for the tests and the benchmark to import
# with PYTHONPATH. Status 77 when the interpreter ($KNAPSACK_PYTHON, Debian's
# /usr/bin/python3 by default) lacks numpy or pybind11.
# Usage: python/build.sh BUILD_DIR; run from the repository root.
set -euo pipefail
build=$(realpath "$1")
python=${KNAPSACK_PYTHON:-/usr/bin/python3}
if ! "$python" -c 'import numpy, pybind11' 2>/dev/null; then
  echo "skipped: $python lacks numpy or pybind11" \
    "(apt-get install python3-dev pybind11-dev python3-pybind11 python3-numpy)"
  exit 77
fi
if ! out=$(CFLAGS="${CFLAGS:-} -Werror" "$python" setup.py -q build \
  --build-base "$build/python-setuptools" --build-lib "$build/python-lib" 2>&1); then
  printf '%s\n' "$out"
  exit 1
fi
printf '%s\n' "$out" | grep -v -e 'byte-compiling is disabled' -e '^$' || true
