// Which lanes may beat their best so far, found from the bit-sliced biased
// profit of a draw without reading any lane's sum on its own.
//
// Identities: the penalty is never negative, so a fitness is at most fl(P),
// and fl(P) > best implies P > best (rounding is monotone and best is a
// double), so only lanes with P >= floor(best) + 1 may improve. And a >= u
// exactly when a - u does not borrow: the borrow out of a column is
// (~a & u) | (~(a ^ u) & borrow in).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/DigitSchedule.h"
#include "engine/LaneGenerator.h"

namespace fast_search {

using lanes::Plane;

inline bool anyLane(const Plane& p) { return (p[0] | p[1] | p[2] | p[3]) != 0; }

// Lane `lane`'s value in the bit-sliced sum whose column c is
// sum[c * stride] (a stride of 2 for one half of pairs of planes).
inline std::uint64_t laneValue(const Plane* sum, int columns, std::size_t lane,
                               std::size_t stride = 1) {
  std::uint64_t value = 0;
  for (int c = 0; c < columns; ++c) {
    const auto column = static_cast<std::size_t>(c) * stride;
    value |= std::uint64_t{lanes::laneBit(sum[column], lane)} << c;
  }
  return value;
}

class LaneThresholds {
 public:
  // Every lane starts with no best: any draw may improve it.
  explicit LaneThresholds(const DigitSchedule::Sum& profit)
      : bias_(profit.bias), columns_(profit.columns) {}

  // The lane's best is now `best`: later only biased profits of at least
  // bias + floor(best) + 1 are candidates.
  void raise(std::size_t lane, double best) {
    Plane one = {};
    one[lanes::wordOfLane(lane)] = std::uint64_t{1} << lanes::bitOfLane(lane);
    raise(one, best);
  }

  // The same for every lane of `lanes` at once.
  void raise(const Plane& lanes, double best) {
    const std::uint64_t threshold = thresholdOf(best);
    for (int c = 0; c < columns_; ++c) {
      const Plane bit = ((threshold >> c) & 1U) != 0 ? lanes : Plane{};
      thresholds_[c] = (thresholds_[c] & ~lanes) | bit;
    }
  }

  // The lanes whose biased profit, bit-sliced with column c in
  // sum[c * stride], reaches their threshold: `lanes`, where the bits of the
  // others are cleared. Once a draw and half, so a kernel other than the
  // portable one runs it with AVX2's 256-bit operations.
  // REQUIRES: sum on a 32-byte boundary.
  void keepReaching(const Plane* sum, Plane& lanes, std::size_t stride = 1,
                    lanes::Kernel kernel = lanes::Kernel::kPortable) const {
    // AVX2 code assumes 32-byte alignment, which a Plane of code built
    // without AVX need not have (GCC gives it 16): the borrows are kept here.
    alignas(32) Plane borrow;
#if defined(__x86_64__) || defined(__i386__)
    if (kernel != lanes::Kernel::kPortable) {
      borrowsAvx2(sum, stride, borrow);
    } else {
      borrows(sum, stride, borrow);
    }
#else
    (void)kernel;
    borrows(sum, stride, borrow);
#endif
    lanes &= ~borrow;
  }

 private:
  // The borrows out of sum - threshold, lane by lane.
  [[gnu::always_inline]] void borrows(const Plane* sum, std::size_t stride,
                                      Plane& out) const {
    Plane borrow = {};
    for (int c = 0; c < columns_; ++c) {
      const Plane& a = sum[static_cast<std::size_t>(c) * stride];
      const Plane& u = thresholds_[c];
      borrow = (~a & u) | (~(a ^ u) & borrow);
    }
    out = borrow;
  }

#if defined(__x86_64__) || defined(__i386__)
  [[gnu::target("avx2")]] void borrowsAvx2(const Plane* sum, std::size_t stride,
                                           Plane& out) const {
    borrows(sum, stride, out);
  }
#endif

  // The least biased profit that may beat `best`.
  std::uint64_t thresholdOf(double best) const {
    // No biased sum reaches 2^columns - 1 (columns <= 64).
    const std::uint64_t never = ~std::uint64_t{0} >> (64 - columns_);
    std::uint64_t threshold = 0;  // every sum reaches 0
    // A fitness is at most 2^62, the largest profit, but its penalty may
    // take it far below -2^63; such a best lets every lane in.
    if (best > 4.0e18) {
      threshold = never;
    } else if (best >= -4.0e18) {
      const auto least = static_cast<std::int64_t>(std::floor(best)) + 1;
      const auto magnitude =
          static_cast<std::uint64_t>(least < 0 ? -least : least);
      if (least >= 0) {
        threshold = bias_ + magnitude;  // below 2^64: both are below 2^63
      } else if (magnitude < bias_) {
        threshold = bias_ - magnitude;
      }
    }
    return threshold > never ? never : threshold;
  }

  alignas(32) Plane thresholds_[DigitSchedule::kMaxColumns] = {};
  std::uint64_t bias_;
  int columns_;
};

}  // namespace fast_search
