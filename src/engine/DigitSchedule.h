// The instance's profits and weights in signed binary digits, and for each
// segment of items the sweeps (ColumnCounter.h) that add its parity planes
// into a draw's bit-sliced profit and weight sums. Built once per run.
//
// Identity: write v = sum of d_c 2^c with digits d_c in {-1, 0, 1}. As
// -x = (1 - x) - 1 for a bit x, the sum over the items taken is
//   sum_c 2^c (#{i taken : d_ic = 1} + #{i not taken : d_ic = -1}) - bias,
// bias = sum over digits -1 of 2^c: every column counts planes or their
// complements, never negatively, and one constant is subtracted at the end.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Knapsack.h"
#include "engine/ColumnCounter.h"
#include "engine/LaneGenerator.h"

namespace fast_search {

// v = plus - minus, no two adjacent digits non-zero (the non-adjacent form),
// so that on average a third of the digits are non-zero where plain binary
// has half. For |v| <= 2^31 both fit in 32 bits.
struct SignedDigits {
  std::uint64_t plus;
  std::uint64_t minus;
};

inline SignedDigits signedDigits(std::int32_t v) {
  const auto x = static_cast<std::uint64_t>(v < 0 ? -std::int64_t{v} : v);
  // 3x/2 differs from x/2 exactly at the digits of x's non-adjacent form;
  // where the digit is 1, 3x/2 has the bit, where it is -1, x/2 has it.
  const std::uint64_t half = x >> 1;
  const std::uint64_t threeHalves = x + half;
  const std::uint64_t changed = half ^ threeHalves;
  SignedDigits d{threeHalves & changed, half & changed};
  if (v < 0) std::swap(d.plus, d.minus);
  return d;
}

class DigitSchedule {
 public:
  static constexpr std::size_t kProfit = 0;
  static constexpr std::size_t kWeight = 1;
  static constexpr std::size_t kMaxColumns = 64;
  // Segments of 256 items keep a segment's planes and its sums' columns
  // (about 24 KB) in the first-level cache.
  static constexpr std::size_t kSegmentItems = 256;

  struct Sum {
    // Columns of the biased sum: one more than its largest value needs, so
    // that 2^columns - 1 is a value no draw reaches.
    int columns = 1;
    std::uint64_t bias = 0;
  };

  struct Sweep {
    std::uint32_t wideFirst = 0;
    std::uint32_t wideCount = 0;
    std::uint32_t narrowFirst = 0;
    std::uint32_t narrowCount = 0;
  };

  struct Segment {
    std::uint32_t first;  // item
    std::uint32_t count;
    std::array<Sweep, 2> sweeps;  // profit, weight
  };

  // REQUIRES: knapsack.itemCount > 0, 1 <= segmentItems <= kSegmentItems.
  explicit DigitSchedule(const Knapsack& knapsack,
                         std::size_t segmentItems = kSegmentItems)
      : segmentItems_(segmentItems),
        complements_(lanes::kHistory + segmentItems),
        columns_(complements_ + segmentItems),
        zero_(columns_ + 2 * kMaxColumns),
        sink_(zero_ + 2),
        carries_(sink_ + 1) {
    const std::size_t n = knapsack.itemCount;
    const std::vector<std::int32_t>* values[] = {&knapsack.profits,
                                                 &knapsack.weights};
    std::uint64_t digits = 0;
    for (std::size_t a = 0; a < 2; ++a) {
      std::uint64_t largest = 0;  // of the biased sum
      for (const std::int32_t v : *values[a]) {
        const SignedDigits d = signedDigits(v);
        // Below 2^63: fewer than 2^31 items, each below 2^32.
        sums[a].bias += d.minus;
        largest += d.plus | d.minus;
        digits += static_cast<std::uint64_t>(std::popcount(d.plus | d.minus));
      }
      sums[a].columns = std::bit_width(largest) + 1;
    }
    const std::size_t segmentCount = (n + segmentItems - 1) / segmentItems;
    segments.resize(segmentCount);
    // Room for every group at once, so that the lists are never copied as
    // they grow: a column's groups hold its inputs (digits, carries from
    // below, the column of the previous segment) padded to a whole group,
    // and the carries are one per group.
    const std::uint64_t columnSlots =
        segmentCount *
        static_cast<std::uint64_t>(sums[0].columns + sums[1].columns);
    wide_.reserve(((digits + columnSlots) / (kWideInputs - 1) + columnSlots) *
                  kWideWords);
    narrow_.reserve(2 * columnSlots * kNarrowWords);
    for (std::size_t s = 0; s < segmentCount; ++s) {
      Segment& segment = segments[s];
      segment.first = static_cast<std::uint32_t>(s * segmentItems);
      segment.count =
          static_cast<std::uint32_t>(std::min(segmentItems, n - segment.first));
      for (std::size_t a = 0; a < 2; ++a) {
        segment.sweeps[a] = buildSweep(*values[a], segment, a, s > 0);
      }
    }
    arenaPlanes = carries_ + carrySlots_;
  }

  SweepGroups groups(const Segment& segment, std::size_t sum) const {
    const Sweep& sweep = segment.sweeps[sum];
    return {wide_.data() + std::size_t{sweep.wideFirst} * kWideWords,
            sweep.wideCount,
            narrow_.data() + std::size_t{sweep.narrowFirst} * kNarrowWords,
            sweep.narrowCount};
  }

  // Where the planes lie in a scan's arena, in planes from its start: the
  // parities from plane 0 (kHistory planes of history, then item j of the
  // segment at kHistory + j), their complements, the sums' columns, a zero
  // plane then an all-ones plane, a plane for outputs that nothing reads,
  // and the carries.
  std::size_t segmentItems() const { return segmentItems_; }
  std::size_t complementsPlane() const { return complements_; }
  std::size_t columnPlane(std::size_t sum, std::size_t column) const {
    return columns_ + sum * kMaxColumns + column;
  }
  std::size_t zeroPlane() const { return zero_; }
  std::uint16_t zeroOffset() const { return offsetOf(zero_); }

  std::array<Sum, 2> sums;
  std::vector<Segment> segments;
  std::size_t arenaPlanes = 0;

 private:
  // Byte offsets must fit the groups' 16-bit words.
  static constexpr std::size_t kMaxPlanes = 65536 / sizeof(Plane);

  static std::uint16_t offsetOf(std::size_t plane) {
    return static_cast<std::uint16_t>(plane * sizeof(Plane));
  }

  Sweep buildSweep(const std::vector<std::int32_t>& values,
                   const Segment& segment, std::size_t a, bool goesOn) {
    // The planes of each column's digits: a plane for a digit 1, its
    // complement for a digit -1.
    for (auto& column : inputs_) column.clear();
    int top = -1;  // the highest column with a digit
    for (std::uint32_t j = 0; j < segment.count; ++j) {
      const SignedDigits d = signedDigits(values[segment.first + j]);
      for (std::uint64_t m = d.plus | d.minus; m != 0; m &= m - 1) {
        const int c = std::countr_zero(m);
        const bool plus = ((d.plus >> c) & 1U) != 0;
        inputs_[c].push_back(
            offsetOf(plus ? lanes::kHistory + j : complements_ + j));
        top = std::max(top, c);
      }
    }
    Sweep sweep;
    sweep.wideFirst = static_cast<std::uint32_t>(wide_.size() / kWideWords);
    sweep.narrowFirst =
        static_cast<std::uint32_t>(narrow_.size() / kNarrowWords);
    const int columns = sums[a].columns;
    std::size_t slots = 0;
    for (int c = 0; c < columns; ++c) {
      std::vector<std::uint16_t>& in = inputs_[c];
      const std::uint16_t column = offsetOf(columnPlane(a, c));
      if (goesOn) in.push_back(column);
      // Columns with digits take wide groups; those above only carries and
      // the previous column, a few planes, narrow ones.
      const bool wide = c <= top;
      const std::size_t width = wide ? kWideInputs : kNarrowInputs;
      const int reach = wide ? 4 : 2;  // columns a carry goes up
      std::vector<std::uint16_t>& list = wide ? wide_ : narrow_;
      const std::size_t groups =
          std::max<std::size_t>(1, (in.size() + width - 1) / width);
      for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t i = g * width; i < (g + 1) * width; ++i) {
          list.push_back(i < in.size() ? in[i] : offsetOf(zero_));
        }
        // A carry to a column past the last is zero (no sum reaches
        // 2^columns): it goes to the sink.
        std::uint16_t carry = offsetOf(sink_);
        if (c + reach < columns) {
          carry = offsetOf(carries_ + slots++);
          inputs_[c + reach].push_back(carry);
        }
        list.push_back(carry);
        list.push_back(g + 1 == groups ? static_cast<std::uint16_t>(column | 1U)
                                       : offsetOf(sink_));
      }
      (wide ? sweep.wideCount : sweep.narrowCount) +=
          static_cast<std::uint32_t>(groups);
    }
    carrySlots_ = std::max(carrySlots_, slots);
    if (carries_ + carrySlots_ > kMaxPlanes) {
      // Not reached: a segment of 256 items has at most 256 * 16 digits.
      throw std::logic_error("digit schedule: too many carries in a segment");
    }
    return sweep;
  }

  std::size_t segmentItems_;
  std::size_t complements_;
  std::size_t columns_;
  std::size_t zero_;  // then the all-ones plane
  std::size_t sink_;
  std::size_t carries_;
  std::size_t carrySlots_ = 0;
  std::vector<std::uint16_t> wide_;
  std::vector<std::uint16_t> narrow_;
  // Build-time only: the inputs of each column of the sweep being built.
  std::array<std::vector<std::uint16_t>, kMaxColumns + 4> inputs_;
};

}  // namespace fast_search
