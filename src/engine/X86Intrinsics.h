// The x86 intrinsics of the vector kernels: the compiler's own, or in a test
// build of the engine (LANES_EMULATED_AVX512) SIMDe's AVX-512 ones, which
// run on any x86-64 processor and so prove the AVX-512 kernel's logic there.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
// First: with the compiler's vector types declared, SIMDe's __m512i and
// __mmask8 are the same types, and the kernels' casts hold either way.
#include <immintrin.h>

#if defined(LANES_EMULATED_AVX512)
// Only the AVX-512 names are redirected: the AVX2 kernel stays the
// compiler's own, as in the programs.
#define SIMDE_X86_AVX512F_ENABLE_NATIVE_ALIASES
#define SIMDE_X86_AVX512VL_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#endif
#endif
