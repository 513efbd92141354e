// 256 copies ("lanes") of the GlibcRandom.h stream, each started from its own
// window and all advanced together, bit-sliced: one step of every lane makes
// one 256-bit plane of parities, lane L in bit L % 64 of word L / 64. The
// AVX-512 kernel runs two halves of 256 lanes each, their planes side by
// side: one 512-bit register holds both.
//
// Identity: the parity is bit 1 of r, and addition modulo 4 needs only bits
// 0 and 1, so with a = bit 0 and b = bit 1, r[i] = r[i-3] + r[i-31] gives
//   a[i] = a[i-3] ^ a[i-31],  b[i] = b[i-3] ^ b[i-31] ^ (a[i-3] & a[i-31]).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/GlibcRandom.h"

namespace lanes {

constexpr std::size_t kLanes = 256;
// Planes of the steps before a stretch that its first steps read.
constexpr std::size_t kHistory = glibc_random::kDegree;

// The AVX-512 kernel uses the F subset only (512-bit registers and ternary
// logic, vpternlogq) on two halves of lanes; the others on one.
enum class Kernel { kPortable, kAvx2, kAvx512 };
constexpr std::size_t kMaxHalves = 2;

// Whether this processor (and its operating system) runs the kernel.
inline bool cpuRuns(Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  switch (kernel) {
    case Kernel::kAvx512:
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

// The target of the functions of the AVX-512 kernel.
#define LANES_AVX512_TARGET "avx2,avx512f,avx512vl"

// How many halves of kLanes lanes the kernel runs side by side, and lanes.
// REQUIRES: kernel as usableKernel() gives it.
constexpr std::size_t halvesOf(Kernel kernel) {
  return kernel == Kernel::kAvx512 ? 2 : 1;
}
constexpr std::size_t laneCount(Kernel kernel) {
  return kLanes * halvesOf(kernel);
}

// Four 64-bit words as one GCC/Clang vector: SSE2 (or the target's own
// vectors, or plain words) by default, one AVX2 register inside a function
// compiled for AVX2. Always passed by reference: a vector passed by value
// would change the calling convention between the two.
using Plane = std::uint64_t __attribute__((vector_size(32)));
// Two planes side by side, one AVX-512 register where it is enabled.
using PlanePair = std::uint64_t __attribute__((vector_size(64)));

// Zeroed planes on 64-byte boundaries, which AVX-512 loads of a pair of
// planes need (alignof(Plane) is only 16 where AVX is not enabled, so
// std::vector and plain new would not give them).
constexpr std::size_t kPlaneAlignment = 64;

class PlaneBuffer {
 public:
  explicit PlaneBuffer(std::size_t count)
      : planes_(static_cast<Plane*>(::operator new (
            count * sizeof(Plane), std::align_val_t{kPlaneAlignment}))) {
    std::memset(static_cast<void*>(planes_.get()), 0, count * sizeof(Plane));
  }
  Plane* data() { return planes_.get(); }
  const Plane* data() const { return planes_.get(); }
  Plane& operator[](std::size_t i) { return planes_.get()[i]; }
  const Plane& operator[](std::size_t i) const { return planes_.get()[i]; }

 private:
  struct Free {
    void operator()(Plane* p) const {
      ::operator delete (p, std::align_val_t{kPlaneAlignment});
    }
  };
  std::unique_ptr<Plane, Free> planes_;
};

constexpr std::size_t wordOfLane(std::size_t lane) { return lane / 64; }
constexpr std::size_t bitOfLane(std::size_t lane) { return lane % 64; }

inline bool laneBit(const Plane& plane, std::size_t lane) {
  return ((plane[wordOfLane(lane)] >> bitOfLane(lane)) & 1U) != 0;
}

namespace detail {

// Step t of a stretch: a[t + 31] and b[t + 31] from slots t (31 steps back)
// and the planes of 3 steps back, kept in registers by the caller. V is a
// plane or a pair of planes.
template <bool kComplements, class V>
[[gnu::always_inline]] inline void step(V* a, V* b, V* notB, std::size_t t,
                                        V& a3, V& b3) {
  const V a31 = a[t];
  const V nextA = a3 ^ a31;
  const V nextB = b3 ^ b[t] ^ (a3 & a31);
  a[t + kHistory] = nextA;
  b[t + kHistory] = nextB;
  if constexpr (kComplements) notB[t] = ~nextB;
  a3 = nextA;
  b3 = nextB;
}

// `count` steps after the kHistory planes a[0..31), b[0..31).
template <bool kComplements, class V>
[[gnu::always_inline]] inline void advanceSteps(V* a, V* b, V* notB,
                                                std::size_t count) {
  // Unrolled by three so that the planes of 3 steps back never go through
  // memory: after step t, the register of t's residue holds step t.
  V a3 = a[28], a2 = a[29], a1 = a[30];
  V b3 = b[28], b2 = b[29], b1 = b[30];
  std::size_t t = 0;
  for (; t + 3 <= count; t += 3) {
    step<kComplements>(a, b, notB, t, a3, b3);
    step<kComplements>(a, b, notB, t + 1, a2, b2);
    step<kComplements>(a, b, notB, t + 2, a1, b1);
  }
  if (t < count) step<kComplements>(a, b, notB, t, a3, b3);
  if (t + 1 < count) step<kComplements>(a, b, notB, t + 1, a2, b2);
}

// With notB null, no complements are stored: two stores a step.
template <class V>
[[gnu::always_inline]] inline void advanceBody(V* a, V* b, V* notB,
                                               std::size_t count) {
  if (notB == nullptr) {
    advanceSteps<false>(a, b, notB, count);
  } else {
    advanceSteps<true>(a, b, notB, count);
  }
}

inline void advancePortable(Plane* a, Plane* b, Plane* notB,
                            std::size_t count) {
  advanceBody(a, b, notB, count);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] inline void advanceAvx2(Plane* a, Plane* b, Plane* notB,
                                                std::size_t count) {
  advanceBody(a, b, notB, count);
}

// Both halves at once; the compiler's own ternary logic serves here.
[[gnu::target(LANES_AVX512_TARGET)]] inline void advanceAvx512(
    PlanePair* a, PlanePair* b, PlanePair* notB, std::size_t count) {
  advanceBody(a, b, notB, count);
}
#endif

}  // namespace detail

// Consecutive stretches of steps of all lanes. The parity planes go where
// the caller says: with H = halvesOf(kernel) halves, plane i of half h is
// parities[i * H + h], where planes 0 .. kHistory hold the 31 steps before
// the latest stretch and kHistory + t its step t; complements[t * H + h] =
// ~parities[(kHistory + t) * H + h] when complements are asked for. Without
// them two stores a step, the least the recurrence needs: bit 0 and parity.
class LaneGenerator {
 public:
  // The planes of both bits of the last kHistory steps: where to go back to.
  struct History {
    alignas(kPlaneAlignment) Plane a[kMaxHalves * kHistory];
    alignas(kPlaneAlignment) Plane b[kMaxHalves * kHistory];
  };

  // Lane L (of half L / kLanes) starts just after windows[L]: its first
  // parity is that of the value that follows the window.
  // REQUIRES: windows.size() == laneCount(kernel) as usableKernel() gives
  // it; parities has room for (kHistory + maxSteps) * H planes, and
  // complements (unless null) for maxSteps * H, for the generator's life,
  // on kPlaneAlignment boundaries.
  LaneGenerator(const std::vector<glibc_random::Window>& windows,
                std::size_t maxSteps, Plane* parities, Plane* complements,
                Kernel kernel)
      : kernel_(usableKernel(kernel)),
        halves_(halvesOf(kernel_)),
        a_((kHistory + maxSteps) * halves_),
        b_(parities),
        notB_(complements) {
    // The window's values are steps -31 .. -1: slots 0 .. 30.
    std::memset(static_cast<void*>(b_), 0, kHistory * halves_ * sizeof(Plane));
    for (std::size_t lane = 0; lane < kLanes * halves_; ++lane) {
      const std::size_t half = lane / kLanes;
      const std::size_t word = wordOfLane(lane % kLanes);
      const std::size_t bit = bitOfLane(lane % kLanes);
      for (std::size_t i = 0; i < kHistory; ++i) {
        const std::uint32_t value = windows[lane][i];
        a_[i * halves_ + half][word] |= std::uint64_t{value & 1U} << bit;
        b_[i * halves_ + half][word] |= std::uint64_t{(value >> 1) & 1U} << bit;
      }
    }
  }

  // The next `count` steps of every lane, in the parities after the
  // history. REQUIRES: count <= maxSteps.
  void advance(std::size_t count) {
    const std::size_t historyBytes = kHistory * halves_ * sizeof(Plane);
    if (last_ > 0) {
      // The previous stretch's last 31 steps become the history.
      std::memmove(static_cast<void*>(a_.data()), &a_[last_ * halves_],
                   historyBytes);
      std::memmove(static_cast<void*>(b_), &b_[last_ * halves_], historyBytes);
    }
    last_ = count;
#if defined(__x86_64__) || defined(__i386__)
    if (kernel_ == Kernel::kAvx512) {
      detail::advanceAvx512(reinterpret_cast<PlanePair*>(a_.data()),
                            reinterpret_cast<PlanePair*>(b_),
                            reinterpret_cast<PlanePair*>(notB_), count);
      return;
    }
    if (kernel_ == Kernel::kAvx2) {
      detail::advanceAvx2(a_.data(), b_, notB_, count);
      return;
    }
#endif
    detail::advancePortable(a_.data(), b_, notB_, count);
  }

  // Where the generator stands now: after the latest stretch.
  void save(History& history) const {
    const std::size_t bytes = kHistory * halves_ * sizeof(Plane);
    std::memcpy(static_cast<void*>(history.a), &a_[last_ * halves_], bytes);
    std::memcpy(static_cast<void*>(history.b), &b_[last_ * halves_], bytes);
  }

  // Goes back to a place saved before: the next stretches repeat the steps
  // that followed it.
  void restore(const History& history) {
    const std::size_t bytes = kHistory * halves_ * sizeof(Plane);
    std::memcpy(static_cast<void*>(a_.data()), history.a, bytes);
    std::memcpy(static_cast<void*>(b_), history.b, bytes);
    last_ = 0;
  }

 private:
  Kernel kernel_;
  std::size_t halves_;
  PlaneBuffer a_;
  Plane* b_;
  Plane* notB_;           // or null
  std::size_t last_ = 0;  // steps of the latest stretch
};

}  // namespace lanes
