// The engine's kernels: the instruction sets it has code for, which of them
// this processor runs, and how many lanes each scans at once.
#pragma once

#include <cstddef>
#include <vector>

namespace lanes {

// Draws a kernel's half of the lanes scans side by side.
constexpr std::size_t kLanes = 256;

// The AVX-512 kernel uses the F subset only (512-bit registers and ternary
// logic, vpternlogq) on two halves of lanes; the others on one.
enum class Kernel { kPortable, kAvx2, kAvx512 };
constexpr std::size_t kMaxHalves = 2;

// Whether this processor (and its operating system) runs the kernel.
inline bool cpuRuns(Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  switch (kernel) {
    case Kernel::kAvx512:
#if defined(LANES_EMULATED_AVX512)
      return true;  // emulated in plain x86-64 code (X86Intrinsics.h)
#endif
      return __builtin_cpu_supports("avx2") &&
             __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512vl");
    case Kernel::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Kernel::kPortable:
      return true;
  }
#endif
  return kernel == Kernel::kPortable;
}

// The fastest kernel this CPU runs.
inline Kernel fastestKernel() {
  if (cpuRuns(Kernel::kAvx512)) return Kernel::kAvx512;
  if (cpuRuns(Kernel::kAvx2)) return Kernel::kAvx2;
  return Kernel::kPortable;
}

// The kernel to run for a request: the one asked for, or on a processor
// without its instructions the fastest one below it, which gives the same
// bits.
inline Kernel usableKernel(Kernel asked) {
  if (asked == Kernel::kAvx512 && !cpuRuns(asked)) asked = Kernel::kAvx2;
  if (asked == Kernel::kAvx2 && !cpuRuns(asked)) asked = Kernel::kPortable;
  return asked;
}

// Every kernel this CPU runs, slowest first: what tests and benchmarks
// force one after another.
inline std::vector<Kernel> runnableKernels() {
  std::vector<Kernel> kernels;
  for (Kernel k : {Kernel::kPortable, Kernel::kAvx2, Kernel::kAvx512}) {
    if (cpuRuns(k)) kernels.push_back(k);
  }
  return kernels;
}

inline const char* kernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::kAvx512:
      return "AVX-512";
    case Kernel::kAvx2:
      return "AVX2";
    case Kernel::kPortable:
      break;
  }
  return "portable";
}

// The target of the functions of the AVX-512 kernel. Emulated, they need
// nothing past the x86-64 baseline: SIMDe and the compiler lower their
// 512-bit operations to SSE2, so the kernel runs on any x86-64 processor.
#if defined(LANES_EMULATED_AVX512)
#define LANES_AVX512_TARGET "sse2"
#else
#define LANES_AVX512_TARGET "avx2,avx512f,avx512vl"
#endif

// How many halves of kLanes lanes the kernel runs side by side, and lanes.
// REQUIRES: kernel as usableKernel() gives it.
constexpr std::size_t halvesOf(Kernel kernel) {
  return kernel == Kernel::kAvx512 ? 2 : 1;
}
constexpr std::size_t laneCount(Kernel kernel) {
  return kLanes * halvesOf(kernel);
}

}  // namespace lanes
