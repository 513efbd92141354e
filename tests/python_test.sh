#!/usr/bin/env bash
# The Python module's pytest tests (tests/python/): builds the module into
# BUILD_DIR/python-lib (python/build.sh), then runs pytest against the
# programs of BUILD_DIR. Status 77 (skipped) when the interpreter lacks
# numpy, pybind11 or pytest; KNAPSACK_PYTHON names another interpreter than
# Debian's /usr/bin/python3, the one that sees Debian's packages.
# Usage: python_test.sh BUILD_DIR; run from the repository root.
set -euo pipefail
build=$(realpath "$1")
if [[ -n ${KNAPSACK_EMULATOR:-} ]]; then
  # A cross build: the module is compiled for the host's interpreter, and its
  # tests, against the host's programs, run in the host's build.
  echo "skipped: the Python module is the host's, not the emulated build's ($KNAPSACK_EMULATOR)"
  exit 77
fi
python=${KNAPSACK_PYTHON:-/usr/bin/python3}
if ! "$python" -c 'import pytest' 2>/dev/null; then
  echo "skipped: $python lacks pytest (apt-get install python3-pytest)"
  exit 77
fi
bash python/build.sh "$build"
KNAPSACK_RS_BUILD=$build PYTHONPATH=$build/python-lib PYTHONDONTWRITEBYTECODE=1 \
  exec "$python" -m pytest -q -p no:cacheprovider tests/python
