"""Builds knapsack_rs._core from python/binding.cpp over the headers of src/.

The flags the engine relies on come after Python's own CFLAGS (setuptools
puts those first): -O3 as the programs are built, and -ffp-contract=off, so
that the engine and the plain search round every fitness alike.
"""
from glob import glob

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

core = Pybind11Extension(
    "knapsack_rs._core",
    # The binding over the library's compiled sources (the engine).
    ["python/binding.cpp"] + sorted(glob("src/*/*.cpp")),
    include_dirs=["src"],
    depends=sorted(glob("src/**/*.h", recursive=True) + glob("python/*.h")),
    cxx_std=20,
    extra_compile_args=["-O3", "-ffp-contract=off", "-g0", "-Wall", "-Wextra"],
)

setup(
    package_dir={"": "python"},
    packages=["knapsack_rs"],
    package_data={"knapsack_rs": ["py.typed", "*.pyi"]},
    ext_modules=[core],
    # Intermediate files beside the CMake build, not in its place.
    options={"build": {"build_base": "build/python-setuptools"}},
)
