"""Builds knapsack_rs._core from python/binding.cpp over the headers of src/.

The library's compiled sources (the engine) are built first, by build_clib,
into a static library knapsack that the extension links, as the programs
link CMake's library of the same name. The flags the engine relies on come
after Python's own CFLAGS (setuptools puts those first), on both: -O3 as the
programs are built, and -ffp-contract=off, so that the engine and the plain
search round every fitness alike.
"""
from glob import glob

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

headers = sorted(glob("src/**/*.h", recursive=True))
flags = ["-O3", "-ffp-contract=off", "-g0", "-Wall", "-Wextra"]

library = (
    "knapsack",
    {
        "sources": sorted(glob("src/*/*.cpp")),
        "include_dirs": ["src"],
        # Any header changed rebuilds every object.
        "obj_deps": {"": headers},
        # As Pybind11Extension compiles the binding: C++20, and nothing of
        # the library exported from the module.
        "cflags": ["-std=c++20", "-fvisibility=hidden"] + flags,
    },
)

core = Pybind11Extension(
    "knapsack_rs._core",
    ["python/binding.cpp"],
    include_dirs=["src"],
    # The library too: a rebuilt library relinks the module.
    depends=headers + sorted(glob("python/*.h")) + sorted(glob("src/*/*.cpp")),
    cxx_std=20,
    extra_compile_args=flags,
)

setup(
    package_dir={"": "python"},
    packages=["knapsack_rs"],
    package_data={"knapsack_rs": ["py.typed", "*.pyi"]},
    libraries=[library],
    ext_modules=[core],
    # Intermediate files beside the CMake build, not in its place.
    options={"build": {"build_base": "build/python-setuptools"}},
)
