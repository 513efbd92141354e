#!/usr/bin/env bash
# The Python module's pytest tests (tests/python/): builds the module from
# this checkout with setup.py (warnings as errors) into BUILD_DIR/python-lib,
# then runs pytest against the programs of BUILD_DIR. Status 77 (skipped)
# when the interpreter lacks numpy, pybind11 or pytest; KNAPSACK_PYTHON
# names another interpreter than Debian's /usr/bin/python3, the one that
# sees Debian's packages.
# Usage: python_test.sh BUILD_DIR; run from the repository root.
set -euo pipefail
build=$(realpath "$1")
python=${KNAPSACK_PYTHON:-/usr/bin/python3}
if ! "$python" -c 'import numpy, pybind11, pytest' 2>/dev/null; then
  echo "skipped: $python lacks numpy, pybind11 or pytest" \
    "(apt-get install python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest)"
  exit 77
fi
# setup.py rebuilds only when binding.cpp or a header of src/ changed.
if ! out=$(CFLAGS="${CFLAGS:-} -Werror" "$python" setup.py -q build \
  --build-base "$build/python-setuptools" --build-lib "$build/python-lib" 2>&1); then
  printf '%s\n' "$out"
  exit 1
fi
printf '%s\n' "$out" | grep -v -e 'byte-compiling is disabled' -e '^$' || true
KNAPSACK_RS_BUILD=$build PYTHONPATH=$build/python-lib PYTHONDONTWRITEBYTECODE=1 \
  exec "$python" -m pytest -q -p no:cacheprovider tests/python
