# Cross build for 64-bit ARM Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu, libc6-dev-arm64-cross); the tests run under
# qemu-aarch64 (qemu-user), called by name, so nothing need be registered
# with the kernel's binfmt_misc. Use: make ARCH=aarch64 test, or
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
# KNAPSACK_CROSS_SYSROOT and KNAPSACK_CROSS_PREFIX name another toolchain of
# the same triplet (their defaults are Debian's).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KNAPSACK_CROSS_PREFIX "aarch64-linux-gnu-" CACHE STRING "Prefix of the cross tools' names")
set(KNAPSACK_CROSS_SYSROOT "/usr/aarch64-linux-gnu" CACHE PATH
    "The target's libraries, for the linker's search and for the emulator")
set(CMAKE_CXX_COMPILER "${KNAPSACK_CROSS_PREFIX}g++")
set(CMAKE_C_COMPILER "${KNAPSACK_CROSS_PREFIX}gcc")

# Libraries and packages of the target only; programs (cmake, gzip, qemu)
# are the host's. -DCMAKE_FIND_ROOT_PATH=DIR adds a root of the target's
# files (a prefix where this project was installed, say).
list(APPEND CMAKE_FIND_ROOT_PATH "${KNAPSACK_CROSS_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the target's dynamic loader and libraries, which qemu-user would
# otherwise look for under / (the host's x86-64 ones).
find_program(KNAPSACK_QEMU_AARCH64 qemu-aarch64)
if(KNAPSACK_QEMU_AARCH64 AND NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KNAPSACK_QEMU_AARCH64};-L;${KNAPSACK_CROSS_SYSROOT}"
      CACHE STRING "The command that runs the target's programs here")
endif()
