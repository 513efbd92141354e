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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/GlibcRandom.h"
#include "engine/Kernel.h"

namespace lanes {

// Planes of the steps before a stretch that its first steps read.
constexpr std::size_t kHistory = glibc_random::kDegree;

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

// Step t of a stretch: b[t + 31] from b[t] (31 steps back), bit 0 of 31
// steps back from its ring slot, which then takes bit 0 of this step, and
// the planes of 3 steps back, kept in registers by the caller. V is a plane
// or a pair of planes.
template <bool kComplements, class V>
[[gnu::always_inline]] inline void step(V* slot, V* b, V* notB, std::size_t t,
                                        V& a3, V& b3) {
  // a3 & a31 = a3 & ~(a3 ^ a31): the slot is read once (a compiler folds
  // each use of a31 into a load of its own).
  const V nextA = a3 ^ *slot;
  const V nextB = b3 ^ b[t] ^ (a3 & ~nextA);
  *slot = nextA;
  b[t + kHistory] = nextB;
  if constexpr (kComplements) notB[t] = ~nextB;
  a3 = nextA;
  b3 = nextB;
}

// `count` steps after the kHistory planes b[0..31), bit 0 of the same steps
// in the ring, the oldest at `oldest`. Returns the slot of the oldest after.
template <bool kComplements, class V>
[[gnu::always_inline]] inline std::size_t advanceSteps(V* ring,
                                                       std::size_t oldest, V* b,
                                                       V* notB,
                                                       std::size_t count) {
  // Unrolled by three so that the planes of 3 steps back never go through
  // memory: at each run's start a3 holds the step 3 back, a2 2, a1 1. The
  // oldest slot is 31 steps back, so 3 steps back is 28 slots on.
  V a3 = ring[(oldest + 28) % kHistory], a2 = ring[(oldest + 29) % kHistory],
    a1 = ring[(oldest + 30) % kHistory];
  V b3 = b[28], b2 = b[29], b1 = b[30];
  std::size_t t = 0;
  while (t < count) {
    // A run of consecutive slots, up to the ring's end.
    const std::size_t run = std::min(count - t, kHistory - oldest);
    V* slot = ring + oldest;
    std::size_t k = 0;
    for (; k + 3 <= run; k += 3) {
      step<kComplements>(slot + k, b, notB, t + k, a3, b3);
      step<kComplements>(slot + k + 1, b, notB, t + k + 1, a2, b2);
      step<kComplements>(slot + k + 2, b, notB, t + k + 2, a1, b1);
    }
    // One or two steps left: the registers turn so that the next run
    // starts as this one did.
    if (run - k == 1) {
      step<kComplements>(slot + k, b, notB, t + k, a3, b3);
      std::swap(a3, a2), std::swap(a2, a1);
      std::swap(b3, b2), std::swap(b2, b1);
    } else if (run - k == 2) {
      step<kComplements>(slot + k, b, notB, t + k, a3, b3);
      step<kComplements>(slot + k + 1, b, notB, t + k + 1, a2, b2);
      std::swap(a3, a1), std::swap(a2, a1);
      std::swap(b3, b1), std::swap(b2, b1);
    }
    t += run;
    oldest = oldest + run == kHistory ? 0 : oldest + run;
  }
  return oldest;
}

// With notB null, no complements are stored.
template <class V>
[[gnu::always_inline]] inline std::size_t advanceBody(V* ring, std::size_t slot,
                                                      V* b, V* notB,
                                                      std::size_t count) {
  if (notB == nullptr) return advanceSteps<false>(ring, slot, b, notB, count);
  return advanceSteps<true>(ring, slot, b, notB, count);
}

inline std::size_t advancePortable(Plane* ring, std::size_t slot, Plane* b,
                                   Plane* notB, std::size_t count) {
  return advanceBody(ring, slot, b, notB, count);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] inline std::size_t advanceAvx2(Plane* ring,
                                                       std::size_t slot,
                                                       Plane* b, Plane* notB,
                                                       std::size_t count) {
  return advanceBody(ring, slot, b, notB, count);
}

// Both halves at once; the compiler's own ternary logic serves here.
[[gnu::target(LANES_AVX512_TARGET)]] inline std::size_t advanceAvx512(
    PlanePair* ring, std::size_t slot, PlanePair* b, PlanePair* notB,
    std::size_t count) {
  return advanceBody(ring, slot, b, notB, count);
}
#endif

}  // namespace detail

// Consecutive stretches of steps of all lanes. The parity planes go where
// the caller says: with H = halvesOf(kernel) halves, plane i of half h is
// parities[i * H + h], where planes 0 .. kHistory hold the 31 steps before
// the latest stretch and kHistory + t its step t; complements[t * H + h] =
// ~parities[(kHistory + t) * H + h] when complements are asked for. Without
// them two stores a step, the least the recurrence needs: bit 0 and parity.
// Bit 0, which only the generator reads, stays in a ring of the last 31
// steps' planes (slot u % 31 for step u), in the first-level cache however
// long the stretch, and never moves between stretches.
class LaneGenerator {
 public:
  // The planes of both bits of the last kHistory steps: where to go back to.
  struct History {
    alignas(kPlaneAlignment) Plane a[kMaxHalves * kHistory];  // the ring
    alignas(kPlaneAlignment) Plane b[kMaxHalves * kHistory];
    std::size_t oldest;  // the ring's slot of the oldest step
  };

  // Lane L (of half L / kLanes) starts just after windows[L]: its first
  // parity is that of the value that follows the window.
  // REQUIRES: windows.size() == laneCount(kernel) as usableKernel() gives
  // it; parities has room for (kHistory + maxSteps) * H planes, and
  // complements (unless null) for maxSteps * H, for the generator's life,
  // on kPlaneAlignment boundaries.
  LaneGenerator(const std::vector<glibc_random::Window>& windows,
                [[maybe_unused]] std::size_t maxSteps, Plane* parities,
                Plane* complements, Kernel kernel)
      : kernel_(usableKernel(kernel)),
        halves_(halvesOf(kernel_)),
        ring_(kHistory * halves_),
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
        ring_[i * halves_ + half][word] |= std::uint64_t{value & 1U} << bit;
        b_[i * halves_ + half][word] |= std::uint64_t{(value >> 1) & 1U} << bit;
      }
    }
  }

  // The next `count` steps of every lane, in the parities after the
  // history. REQUIRES: count <= maxSteps.
  void advance(std::size_t count) {
    if (last_ > 0) {
      // The previous stretch's last 31 parities become the history.
      std::memmove(static_cast<void*>(b_), &b_[last_ * halves_],
                   kHistory * halves_ * sizeof(Plane));
    }
    last_ = count;
#if defined(__x86_64__) || defined(__i386__)
    if (kernel_ == Kernel::kAvx512) {
      oldest_ =
          detail::advanceAvx512(reinterpret_cast<PlanePair*>(ring_.data()),
                                oldest_, reinterpret_cast<PlanePair*>(b_),
                                reinterpret_cast<PlanePair*>(notB_), count);
      return;
    }
    if (kernel_ == Kernel::kAvx2) {
      oldest_ = detail::advanceAvx2(ring_.data(), oldest_, b_, notB_, count);
      return;
    }
#endif
    oldest_ = detail::advancePortable(ring_.data(), oldest_, b_, notB_, count);
  }

  // Where the generator stands now: after the latest stretch.
  void save(History& history) const {
    const std::size_t bytes = kHistory * halves_ * sizeof(Plane);
    std::memcpy(static_cast<void*>(history.a), ring_.data(), bytes);
    std::memcpy(static_cast<void*>(history.b), &b_[last_ * halves_], bytes);
    history.oldest = oldest_;
  }

  // Goes back to a place saved before: the next stretches repeat the steps
  // that followed it.
  void restore(const History& history) {
    const std::size_t bytes = kHistory * halves_ * sizeof(Plane);
    std::memcpy(static_cast<void*>(ring_.data()), history.a, bytes);
    std::memcpy(static_cast<void*>(b_), history.b, bytes);
    oldest_ = history.oldest;
    last_ = 0;
  }

 private:
  Kernel kernel_;
  std::size_t halves_;
  PlaneBuffer ring_;        // bit 0 of step u in slot u % 31, of each half
  std::size_t oldest_ = 0;  // the ring's slot of the oldest step
  Plane* b_;
  Plane* notB_;           // or null
  std::size_t last_ = 0;  // steps of the latest stretch
};

}  // namespace lanes
