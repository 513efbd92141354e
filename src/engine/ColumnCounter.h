// Sums planes of bits column by column, 256 lanes at once (512 with the
// AVX-512 kernel's pairs of planes), with carry-save adders, and leaves
// each lane's sum bit-sliced: one plane per bit of it.
//
// Identity (the full adder): for bits x, y, z, x + y + z = s + 2h with
// s = x ^ y ^ z and h = majority(x, y, z); applied lane by lane, three planes
// of weight 2^c become one of weight 2^c and one of weight 2^(c+1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/LaneGenerator.h"
#include "engine/X86Intrinsics.h"

namespace fast_search {

using lanes::Plane;
using lanes::PlanePair;

// A sweep is a list of groups, each a record of byte offsets into an arena
// of planes. A wide group adds 16 planes of the current column, a narrow one
// 4; each writes the carry that leaves it (weight 2^(c+4), or 2^(c+2) for a
// narrow group) to its carry offset, where a later column reads it as an
// input, and the weight-1 register to its output offset. The output offset
// has bit 0 set on the last group of a column: that output is the column's
// bit of the sum, and the registers then move down to the next column.
constexpr std::size_t kWideInputs = 16;
constexpr std::size_t kNarrowInputs = 4;
constexpr std::size_t kWideWords = kWideInputs + 2;  // inputs, carry, output
constexpr std::size_t kNarrowWords = kNarrowInputs + 2;
constexpr std::size_t kPrefetchGroups = 32;  // groups read ahead

// A run of a sweep: wideCount wide groups, then narrowCount narrow ones. The
// registers go on from one run to the next, so that a column may end with
// narrow groups after its wide ones.
struct SweepRun {
  std::uint32_t wideCount;
  std::uint32_t narrowCount;
};

struct SweepGroups {
  const std::uint16_t* wide;
  const std::uint16_t* narrow;
  const SweepRun* runs;  // the groups of both lists, in this order
  std::uint32_t runCount;
};

namespace detail {

// Offsets count kUnit bytes: 1 for the digit schedule's byte offsets, more
// for schedules whose arena passes 64 KB.
template <class Logic, std::size_t kUnit = 1>
[[gnu::always_inline]] inline const typename Logic::Vec& planeAt(
    const char* arena, std::uint16_t offset) {
  return *reinterpret_cast<const typename Logic::Vec*>(
      arena + Logic::kScale * kUnit * offset);
}

// The logic of a sweep, one policy per kernel: the full adder s + 2h =
// x + y + z, its form acc' + 2h = acc + x + y, and the move of the
// registers r[k + 1] -> r[k] where the mask m is all ones (a column done),
// with no branch to mispredict.
struct PortableLogic {
  using Vec = Plane;
  static constexpr std::size_t kScale = 1;  // bytes of arena per offset byte

  [[gnu::always_inline]] static void fullAdd(Plane& s, Plane& h, const Plane& x,
                                             const Plane& y, const Plane& z) {
    const Plane u = x ^ y;
    h = (x & y) | (u & z);
    s = u ^ z;
  }
  [[gnu::always_inline]] static void addTwo(Plane& acc, Plane& h,
                                            const Plane& x, const Plane& y) {
    const Plane u = x ^ y;
    h = (x & y) | (u & acc);
    acc ^= u;
  }
  // x ^ ((x ^ y) & m): y where m is set, x elsewhere; cheaper than what a
  // compiler makes of a select without AVX2's blend.
  [[gnu::always_inline]] static void shiftDown(Plane (&r)[4], const Plane& m) {
    r[0] ^= (r[0] ^ r[1]) & m;
    r[1] ^= (r[1] ^ r[2]) & m;
    r[2] ^= (r[2] ^ r[3]) & m;
    r[3] &= ~m;
  }
};

using SignedPlane = std::int64_t __attribute__((vector_size(32)));

// With AVX2 a select on the sign of each word of the mask is one blend.
struct BlendLogic : PortableLogic {
  [[gnu::always_inline]] static void shiftDown(Plane (&r)[4], const Plane& m) {
    const auto done = reinterpret_cast<const SignedPlane&>(m) < 0;
    r[0] = done ? r[1] : r[0];
    r[1] = done ? r[2] : r[1];
    r[2] = done ? r[3] : r[2];
    r[3] &= ~m;
  }
};

#if defined(__x86_64__) || defined(__i386__)
// Pairs of planes, two halves of lanes side by side (LaneGenerator.h) in
// one 512-bit register: offsets are doubled. AVX-512's vpternlogq computes
// any function of three registers in one operation, named by its truth
// table: bit 4a + 2b + c of the immediate is f(a, b, c). 0x96 is
// a ^ b ^ c, 0xE8 the majority, 0xCA "a ? b : c": a full adder in two
// operations where the others take five. Compilers fuse only part of the
// plain expressions, hence the intrinsics. These functions have the
// kernel's target and are not always_inline, which the generic sweepBody
// could not inline into; sweepAvx512 is flattened instead, which inlines
// all of them into it.
struct TernaryLogic {
  using Vec = PlanePair;
  static constexpr std::size_t kScale = 2;
  static constexpr int kXor3 = 0x96;
  static constexpr int kMajority = 0xE8;
  static constexpr int kSelect = 0xCA;

  template <int kImm>
  [[gnu::target(LANES_AVX512_TARGET)]] static Vec ternary(const Vec& a,
                                                          const Vec& b,
                                                          const Vec& c) {
    return reinterpret_cast<Vec>(_mm512_ternarylogic_epi64(
        reinterpret_cast<__m512i>(a), reinterpret_cast<__m512i>(b),
        reinterpret_cast<__m512i>(c), kImm));
  }
  [[gnu::target(LANES_AVX512_TARGET)]] static void fullAdd(Vec& s, Vec& h,
                                                           const Vec& x,
                                                           const Vec& y,
                                                           const Vec& z) {
    h = ternary<kMajority>(x, y, z);
    s = ternary<kXor3>(x, y, z);
  }
  [[gnu::target(LANES_AVX512_TARGET)]] static void addTwo(Vec& acc, Vec& h,
                                                          const Vec& x,
                                                          const Vec& y) {
    h = ternary<kMajority>(acc, x, y);
    acc = ternary<kXor3>(acc, x, y);
  }
  [[gnu::target(LANES_AVX512_TARGET)]] static void shiftDown(Vec (&r)[4],
                                                             const Vec& m) {
    r[0] = ternary<kSelect>(m, r[1], r[0]);
    r[1] = ternary<kSelect>(m, r[2], r[1]);
    r[2] = ternary<kSelect>(m, r[3], r[2]);
    r[3] &= ~m;
  }
};
#endif

// Stores r[0] and, where the group ends its column, moves the registers
// down: r[k] weighs 2^(c+k) at column c.
template <class Logic, std::size_t kUnit = 1, class Vec = typename Logic::Vec>
[[gnu::always_inline]] inline void finishGroup(Vec (&r)[4], char* arena,
                                               std::uint16_t output,
                                               std::uint16_t zeroOffset) {
  const std::uint16_t last = output & 1U;
  *reinterpret_cast<Vec*>(arena + Logic::kScale * kUnit * (output - last)) =
      r[0];
  // The all-ones plane lies right after the zero plane.
  const Vec& m = planeAt<Logic, kUnit>(
      arena,
      static_cast<std::uint16_t>(zeroOffset + last * (sizeof(Plane) / kUnit)));
  Logic::shiftDown(r, m);
}

// Adds the 16 inputs of a wide group to the registers (r[k] of weight 2^k);
// what leaves them, of weight 16, goes to carry.
template <class Logic, std::size_t kUnit = 1, class Vec = typename Logic::Vec>
[[gnu::always_inline]] inline void addWideGroup(Vec (&r)[4], Vec& carry,
                                                const std::uint16_t* g,
                                                const char* arena) {
  // Fifteen full adders: five on the inputs alone first, so that fewer of
  // them wait on the registers.
  Vec s[5], c[5];
  for (std::size_t i = 0; i < 5; ++i) {
    Logic::fullAdd(s[i], c[i], planeAt<Logic, kUnit>(arena, g[3 * i]),
                   planeAt<Logic, kUnit>(arena, g[3 * i + 1]),
                   planeAt<Logic, kUnit>(arena, g[3 * i + 2]));
  }
  Vec d[3];  // weight 2
  Logic::addTwo(r[0], d[0], s[0], s[1]);
  Logic::addTwo(r[0], d[1], s[2], s[3]);
  Logic::addTwo(r[0], d[2], s[4], planeAt<Logic, kUnit>(arena, g[15]));
  Vec e[4];  // weight 4
  Logic::addTwo(r[1], e[0], c[0], c[1]);
  Logic::addTwo(r[1], e[1], c[2], c[3]);
  Logic::addTwo(r[1], e[2], c[4], d[0]);
  Logic::addTwo(r[1], e[3], d[1], d[2]);
  Vec f[2];  // weight 8
  Logic::addTwo(r[2], f[0], e[0], e[1]);
  Logic::addTwo(r[2], f[1], e[2], e[3]);
  Logic::addTwo(r[3], carry, f[0], f[1]);
}

// Adds wideCount wide groups from g, then narrowCount narrow ones from h,
// to the registers; g and h move past them.
template <class Logic, std::size_t kUnit = 1, class Vec = typename Logic::Vec>
[[gnu::always_inline]] inline void addRun(Vec (&r)[4], const std::uint16_t*& g,
                                          std::uint32_t wideCount,
                                          const std::uint16_t*& h,
                                          std::uint32_t narrowCount,
                                          char* arena,
                                          std::uint16_t zeroOffset) {
  for (std::uint32_t k = 0; k < wideCount; ++k, g += kWideWords) {
    // The schedule of a long draw comes from memory at every draw: asked
    // for some groups ahead, which the hardware does not do soon enough. A
    // prefetch past the list's end is harmless: it never faults.
    __builtin_prefetch(g + kPrefetchGroups * kWideWords);
    Vec carry;
    addWideGroup<Logic, kUnit>(r, carry, g, arena);
    *reinterpret_cast<Vec*>(arena + Logic::kScale * kUnit * g[kWideInputs]) =
        carry;
    finishGroup<Logic, kUnit>(r, arena, g[kWideInputs + 1], zeroOffset);
  }
  for (std::uint32_t k = 0; k < narrowCount; ++k, h += kNarrowWords) {
    __builtin_prefetch(h + kPrefetchGroups * kNarrowWords);
    Vec d[2];
    Logic::addTwo(r[0], d[0], planeAt<Logic, kUnit>(arena, h[0]),
                  planeAt<Logic, kUnit>(arena, h[1]));
    Logic::addTwo(r[0], d[1], planeAt<Logic, kUnit>(arena, h[2]),
                  planeAt<Logic, kUnit>(arena, h[3]));
    Vec carry;  // weight 4
    Logic::addTwo(r[1], carry, d[0], d[1]);
    *reinterpret_cast<Vec*>(arena + Logic::kScale * kUnit * h[kNarrowInputs]) =
        carry;
    finishGroup<Logic, kUnit>(r, arena, h[kNarrowInputs + 1], zeroOffset);
  }
}

// One run from zero registers.
template <class Logic, std::size_t kUnit = 1, class Vec = typename Logic::Vec>
[[gnu::always_inline]] inline void sweepRun(
    const std::uint16_t* g, std::uint32_t wideCount, const std::uint16_t* h,
    std::uint32_t narrowCount, char* arena, std::uint16_t zeroOffset) {
  Vec r[4] = {};
  addRun<Logic, kUnit>(r, g, wideCount, h, narrowCount, arena, zeroOffset);
}

template <class Logic, std::size_t kUnit = 1, class Vec = typename Logic::Vec>
[[gnu::always_inline]] inline void sweepBody(const SweepGroups& groups,
                                             char* arena,
                                             std::uint16_t zeroOffset) {
  Vec r[4] = {};
  const std::uint16_t* g = groups.wide;
  const std::uint16_t* h = groups.narrow;
  for (std::uint32_t run = 0; run < groups.runCount; ++run) {
    addRun<Logic, kUnit>(r, g, groups.runs[run].wideCount, h,
                         groups.runs[run].narrowCount, arena, zeroOffset);
  }
}

// out = plus + ~minus + addend modulo 2^columns, each bit-sliced from the
// given offsets, plus and minus zero past their columns: the three are
// reduced to two by full adders column by column (s + 2h), then added with
// a carry rippling up.
template <class Logic, class Vec = typename Logic::Vec>
[[gnu::always_inline]] inline void biasedSumBody(
    char* arena, std::uint16_t plus, int plusColumns, std::uint16_t minus,
    int minusColumns, std::uint64_t addend, std::uint16_t out, int columns) {
  Vec h = {};  // weight 2 from the column below
  Vec carry = {};
  for (int c = 0; c < columns; ++c) {
    const auto at = static_cast<std::uint16_t>(c * sizeof(Plane));
    const Vec p =
        c < plusColumns
            ? planeAt<Logic>(arena, static_cast<std::uint16_t>(plus + at))
            : Vec{};
    const Vec m =
        c < minusColumns
            ? ~planeAt<Logic>(arena, static_cast<std::uint16_t>(minus + at))
            : ~Vec{};
    const Vec k = ((addend >> c) & 1U) != 0 ? ~Vec{} : Vec{};
    Vec s, nextH, o, nextCarry;
    Logic::fullAdd(s, nextH, p, m, k);
    Logic::fullAdd(o, nextCarry, s, h, carry);
    *reinterpret_cast<Vec*>(arena + Logic::kScale * (out + at)) = o;
    h = nextH;
    carry = nextCarry;
  }
}

inline void sweepPortable(const SweepGroups& groups, char* arena,
                          std::uint16_t zeroOffset) {
  sweepBody<PortableLogic>(groups, arena, zeroOffset);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] inline void sweepAvx2(const SweepGroups& groups,
                                              char* arena,
                                              std::uint16_t zeroOffset) {
  sweepBody<BlendLogic>(groups, arena, zeroOffset);
}

[[gnu::target(LANES_AVX512_TARGET), gnu::flatten]] inline void sweepAvx512(
    const SweepGroups& groups, char* arena, std::uint16_t zeroOffset) {
  sweepBody<TernaryLogic>(groups, arena, zeroOffset);
}

[[gnu::target("avx2")]] inline void biasedSumAvx2(
    char* arena, std::uint16_t plus, int plusColumns, std::uint16_t minus,
    int minusColumns, std::uint64_t addend, std::uint16_t out, int columns) {
  biasedSumBody<BlendLogic>(arena, plus, plusColumns, minus, minusColumns,
                            addend, out, columns);
}

[[gnu::target(LANES_AVX512_TARGET), gnu::flatten]] inline void biasedSumAvx512(
    char* arena, std::uint16_t plus, int plusColumns, std::uint16_t minus,
    int minusColumns, std::uint64_t addend, std::uint16_t out, int columns) {
  biasedSumBody<TernaryLogic>(arena, plus, plusColumns, minus, minusColumns,
                              addend, out, columns);
}
#endif

}  // namespace detail

// Runs a sweep over the arena. The registers start at zero, so a sum that
// goes on from an earlier sweep has that sweep's outputs among its inputs.
// With the AVX-512 kernel the arena holds pairs of planes (plane p of half
// h at p * 2 + h) and every offset stands for the pair: both halves are
// summed at once.
// REQUIRES: every offset is that of a plane of the arena, aligned; the plane
// at zeroOffset is zero and the next one all ones (in both halves).
inline void sweep(const SweepGroups& groups, char* arena,
                  std::uint16_t zeroOffset,
                  [[maybe_unused]] lanes::Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  if (kernel == lanes::Kernel::kAvx512) {
    detail::sweepAvx512(groups, arena, zeroOffset);
    return;
  }
  if (kernel == lanes::Kernel::kAvx2) {
    detail::sweepAvx2(groups, arena, zeroOffset);
    return;
  }
#endif
  detail::sweepPortable(groups, arena, zeroOffset);
}

// The biased sum of biasedSumBody() in the arena, as for sweep().
inline void biasedSum(char* arena, std::uint16_t plus, int plusColumns,
                      std::uint16_t minus, int minusColumns,
                      std::uint64_t addend, std::uint16_t out, int columns,
                      [[maybe_unused]] lanes::Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  if (kernel == lanes::Kernel::kAvx512) {
    detail::biasedSumAvx512(arena, plus, plusColumns, minus, minusColumns,
                            addend, out, columns);
    return;
  }
  if (kernel == lanes::Kernel::kAvx2) {
    detail::biasedSumAvx2(arena, plus, plusColumns, minus, minusColumns, addend,
                          out, columns);
    return;
  }
#endif
  detail::biasedSumBody<detail::PortableLogic>(
      arena, plus, plusColumns, minus, minusColumns, addend, out, columns);
}

}  // namespace fast_search
