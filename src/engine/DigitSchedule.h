// The instance's profits and weights in signed binary digits, and for each
// segment of items the sweeps (ColumnCounter.h) that add its parity planes
// into a draw's bit-sliced profit and weight sums. Built once per run.
//
// Identity: write v = plus - minus, the digits of v's non-adjacent form that
// are 1 and those that are -1, and bias = the sum of every minus part. The
// biased sum over the items taken is P + (bias - M), with P the sum of their
// plus parts and M of their minus parts. Draws of several segments count P
// and M column by column from the parity planes alone and form the biased
// sum once per draw: with K columns, bias - M = ~M + bias + 1 modulo 2^K.
// Otherwise bias - M is counted directly: as -x = (1 - x) - 1 for a bit x,
// each digit -1 of an item not taken counts its plane's complement, which
// the generator stores beside the plane. The parts cost a second sweep and
// the last step per draw, and save that store: a gain where stores bound
// the generator (AVX-512, one 512-bit store a cycle) on draws of several
// segments, a loss elsewhere. A draw of up to
// kMaxSegmentItems items is one segment when its arena fits the offsets:
// no copy of its planes for the candidates' weights, no replay, and one
// history move per draw; its planes leave the first-level cache for the
// second, which the sweep's loads barely notice. Such a segment
// counts parts, which leaves room in the arena for twice as many items.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Knapsack.h"
#include "engine/ColumnCounter.h"
#include "engine/EngineTuning.h"
#include "engine/LaneGenerator.h"
#include "engine/PieceBuild.h"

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
  // The parts of a sum: the plus parts and the minus parts of its values.
  // (With complements, the sweep of kPlus counts both and kMinus's is
  // empty.)
  static constexpr std::size_t kPlus = 0;
  static constexpr std::size_t kMinus = 1;
  static constexpr std::size_t kMaxColumns = 64;
  // Segments of 256 items keep a segment's planes and its sums' columns
  // (about 24 KB) in the first-level cache.
  static constexpr std::size_t kSegmentItems = 256;
  // The longest segment: the arena's byte offsets (16 bits) reach 2048
  // planes, which must hold its planes, the history, the columns and the
  // carries.
  static constexpr std::size_t kMaxSegmentItems = 1536;
  // Longer draws take the tuning's long segments (EngineTuning.h) where
  // their arena fits: fewer partly filled groups and columns carried from
  // segment to segment than with kSegmentItems, and two stores a generator
  // step.

  // Segments too long for their arena's offsets.
  struct TooLong : std::length_error {
    using std::length_error::length_error;
  };

  struct Sum {
    // Columns of the biased sum: one more than its largest value needs, so
    // that 2^columns - 1 is a value no draw reaches.
    int columns = 1;
    std::uint64_t bias = 0;
    // Columns of the sums of the plus and of the minus parts: as many as
    // the largest needs (at least one).
    std::array<int, 2> partColumns = {1, 1};
  };

  // What every schedule of an instance needs of all its values at once,
  // whatever its segments and way of counting: each sum's columns and bias.
  struct Totals {
    std::array<Sum, 2> sums;
  };

  // The totals of the knapsack's values, in pieces of kPieceItems items on
  // `threads` threads (0: as buildThreads() has it).
  static Totals totalsOf(const Knapsack& knapsack, unsigned threads = 0) {
    const std::vector<std::int32_t>* values[] = {&knapsack.profits,
                                                 &knapsack.weights};
    const std::size_t n = knapsack.itemCount;
    // Each piece's sums of the digits, added up at the end: integers below
    // 2^63 (fewer than 2^31 items, each below 2^32), the same in any order.
    struct Partial {
      std::array<std::uint64_t, 2> minus{}, plus{}, largest{};
    };
    const std::size_t pieces = (n + kPieceItems - 1) / kPieceItems;
    std::vector<Partial> partials(pieces);
    buildPieces(pieces, buildThreads(2 * std::uint64_t{n}, pieces, threads),
                [&](std::size_t piece, unsigned /*worker*/) {
                  Partial& partial = partials[piece];
                  const std::size_t end =
                      std::min(n, (piece + 1) * kPieceItems);
                  for (std::size_t a = 0; a < 2; ++a) {
                    for (std::size_t i = piece * kPieceItems; i < end; ++i) {
                      const SignedDigits d = signedDigits((*values[a])[i]);
                      partial.minus[a] += d.minus;
                      partial.plus[a] += d.plus;
                      partial.largest[a] += d.plus | d.minus;
                    }
                  }
                });
    Totals totals;
    for (std::size_t a = 0; a < 2; ++a) {
      std::uint64_t largest = 0;  // of the biased sum
      std::uint64_t plus = 0;
      for (const Partial& partial : partials) {
        totals.sums[a].bias += partial.minus[a];
        plus += partial.plus[a];
        largest += partial.largest[a];
      }
      totals.sums[a].columns = static_cast<int>(std::bit_width(largest)) + 1;
      totals.sums[a].partColumns = {
          std::max(1, static_cast<int>(std::bit_width(plus))),
          std::max(1, static_cast<int>(std::bit_width(totals.sums[a].bias)))};
    }
    return totals;
  }

  struct Sweep {
    std::uint32_t wideFirst = 0;
    std::uint32_t wideCount = 0;
    std::uint32_t narrowFirst = 0;
    std::uint32_t narrowCount = 0;
    std::uint32_t runFirst = 0;
    std::uint32_t runCount = 0;
  };

  struct Segment {
    std::uint32_t first;  // item
    std::uint32_t count;
    std::uint32_t piece;          // whose lists its sweeps' groups are in
    std::array<Sweep, 4> sweeps;  // sum * 2 + part
  };

  // kBuckets: the sums are counted by a BucketSchedule (BucketSchedule.h)
  // in the parts' columns, truncated to the biased sum's columns; this
  // schedule then only lays out the arena and forms the biased sums.
  enum class Counting { kComplements, kParts, kBuckets };

  // The faster way for the kernel, as measured; segments longer than
  // kSegmentItems always count parts, whose arena holds twice as many items.
  static Counting countingFor(lanes::Kernel kernel, std::size_t itemCount,
                              std::size_t segmentItems) {
    return segmentItems > kSegmentItems ||
                   (lanes::usableKernel(kernel) == lanes::Kernel::kAvx512 &&
                    itemCount > segmentItems)
               ? Counting::kParts
               : Counting::kComplements;
  }

  // The schedule a scan on the kernel runs fastest, for segments of
  // segmentItems items, or with segmentItems 0 the longest segments whose
  // arena fits: the whole draw as one segment up to kMaxSegmentItems items
  // (which fits up to about 1300 items of 1..1000, fewer with wider
  // values), else the tuning's long segments where the kernel gains by
  // them, else of kSegmentItems.
  // The values' totals are taken from `totals` when given (those of
  // knapsack), else found once for every length tried. A length that does not
  // fit stops at the first piece that overflows. threads: as for the
  // constructor.
  // REQUIRES: knapsack.itemCount > 0, segmentItems <= kMaxSegmentItems.
  static std::unique_ptr<DigitSchedule> fastest(const Knapsack& knapsack,
                                                lanes::Kernel kernel,
                                                std::size_t segmentItems = 0,
                                                const EngineTuning& tuning = {},
                                                const Totals* totals = nullptr,
                                                unsigned threads = 0) {
    const std::size_t n = knapsack.itemCount;
    const std::size_t longItems = tuning.longSegmentItems;
    Totals found;
    if (totals == nullptr) {
      found = totalsOf(knapsack, threads);
      totals = &found;
    }
    std::size_t tries[] = {segmentItems, 0};
    if (segmentItems == 0) {
      tries[0] = n <= kMaxSegmentItems ? n : 0;
      const bool longer =
          lanes::usableKernel(kernel) == lanes::Kernel::kAvx512 ||
          n <= tuning.longSegmentsMostItems;
      tries[1] = n > longItems && longer ? longItems : 0;
    }
    for (std::size_t items : tries) {
      if (items <= kSegmentItems) continue;
      try {
        return std::make_unique<DigitSchedule>(
            knapsack, *totals, items, countingFor(kernel, n, items), threads);
      } catch (const TooLong&) {
        // Shorter segments.
      }
    }
    const std::size_t items = segmentItems != 0 && segmentItems <= kSegmentItems
                                  ? segmentItems
                              : n < kSegmentItems ? n
                                                  : kSegmentItems;
    return std::make_unique<DigitSchedule>(
        knapsack, *totals, items, countingFor(kernel, n, items), threads);
  }

  // REQUIRES: knapsack.itemCount > 0, 1 <= segmentItems <= kMaxSegmentItems
  // (any number with kBuckets). Throws TooLong when a segment's arena overflows
  // the offsets (never with segments of at most kSegmentItems). The segments
  // are built in pieces of about kPieceItems items on `threads` threads (0:
  // as buildThreads() has it), the same schedule on any number.
  explicit DigitSchedule(const Knapsack& knapsack,
                         std::size_t segmentItems = kSegmentItems,
                         Counting counting = Counting::kComplements,
                         unsigned threads = 0)
      : DigitSchedule(knapsack, totalsOf(knapsack, threads), segmentItems,
                      counting, threads) {}

  // The same with the values' totals found beforehand.
  // REQUIRES: totals == totalsOf(knapsack), and as above.
  DigitSchedule(const Knapsack& knapsack, const Totals& totals,
                std::size_t segmentItems, Counting counting,
                unsigned threads = 0)
      : sums(totals.sums),
        segmentItems_(segmentItems),
        segmentsPerPiece_(std::max<std::size_t>(1, kPieceItems / segmentItems)),
        complements_(counting == Counting::kComplements),
        complementPlanes_(lanes::kHistory + segmentItems),
        columns_(complementPlanes_ + (complements_ ? segmentItems : 0)),
        parts_(columns_ + 2 * kMaxColumns),
        zero_(parts_ + 4 * kMaxColumns),
        sink_(zero_ + 2),
        carries_(sink_ + 1) {
    if (counting != Counting::kBuckets && carries_ > kMaxPlanes)
      throw TooLong("digit schedule: segments too long");
    const std::size_t n = knapsack.itemCount;
    const std::size_t segmentCount = (n + segmentItems - 1) / segmentItems;
    segments.resize(segmentCount);
    for (std::size_t s = 0; s < segmentCount; ++s) {
      Segment& segment = segments[s];
      segment.first = static_cast<std::uint32_t>(s * segmentItems);
      segment.count =
          static_cast<std::uint32_t>(std::min(segmentItems, n - segment.first));
      segment.piece = static_cast<std::uint32_t>(s / segmentsPerPiece_);
      segment.sweeps = {};
    }
    if (counting == Counting::kBuckets) {
      for (Sum& sum : sums) sum.partColumns = {sum.columns, sum.columns};
      arenaPlanes = carries_;
      return;
    }
    buildSweeps(knapsack, threads);
    arenaPlanes = carries_ + carrySlots_;
  }

  // The sweep of the segment that adds its items to one part of a sum.
  SweepGroups groups(const Segment& segment, std::size_t sum,
                     std::size_t part) const {
    const Sweep& sweep = segment.sweeps[sum * 2 + part];
    const Piece& piece = pieces_[segment.piece];
    return {piece.wide.at(std::size_t{sweep.wideFirst} * kWideWords),
            piece.narrow.at(std::size_t{sweep.narrowFirst} * kNarrowWords),
            piece.runs.data() + sweep.runFirst, sweep.runCount};
  }

  // Where the planes lie in a scan's arena, in planes from its start: the
  // parities from plane 0 (kHistory planes of history, then item j of the
  // segment at kHistory + j), the biased sums' columns, the parts' columns,
  // a zero plane then an all-ones plane, a plane for outputs that nothing
  // reads, and the carries.
  std::size_t segmentItems() const { return segmentItems_; }
  // Whether the sweeps read complements: then the parities' complements
  // lie from complementsPlane(), item j of the segment at + j.
  bool usesComplements() const { return complements_; }
  std::size_t complementsPlane() const { return complementPlanes_; }
  std::size_t columnPlane(std::size_t sum, std::size_t column) const {
    return columns_ + sum * kMaxColumns + column;
  }
  std::size_t partPlane(std::size_t sum, std::size_t part,
                        std::size_t column) const {
    return parts_ + (sum * 2 + part) * kMaxColumns + column;
  }

  // After the sweeps of both parts of a sum over every segment of a draw:
  // the biased sum in its columns. The arena as for sweep().
  void finish(std::size_t sum, char* arena, lanes::Kernel kernel) const {
    if (complements_) return;  // the sweeps made it
    const Sum& s = sums[sum];
    const int columns = s.columns;
    // bias + 1 modulo 2^columns (columns <= 64).
    const std::uint64_t addend =
        (s.bias + 1) & (~std::uint64_t{0} >> (64 - columns));
    // Offsets from the first column, which fit 16 bits whatever lies
    // before it.
    const auto from = [&](std::size_t plane) {
      return offsetOf(plane - columns_);
    };
    biasedSum(arena + columns_ * sizeof(Plane) * lanes::halvesOf(kernel),
              from(partPlane(sum, kPlus, 0)), s.partColumns[kPlus],
              from(partPlane(sum, kMinus, 0)), s.partColumns[kMinus], addend,
              from(columnPlane(sum, 0)), columns, kernel);
  }
  std::size_t zeroPlane() const { return zero_; }
  std::size_t sinkPlane() const { return sink_; }
  std::uint16_t zeroOffset() const { return offsetOf(zero_); }

  std::array<Sum, 2> sums;
  std::vector<Segment> segments;
  std::size_t arenaPlanes = 0;

 private:
  // Byte offsets must fit the groups' 16-bit words.
  static constexpr std::size_t kMaxPlanes = 65536 / sizeof(Plane);

  // The number of bits set, summed in ever wider fields (std::popcount is a
  // library call where the target has no instruction for it).
  static std::uint64_t digitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (x * 0x0101010101010101ULL) >> 56;
  }

  static std::uint16_t offsetOf(std::size_t plane) {
    return static_cast<std::uint16_t>(plane * sizeof(Plane));
  }

  // Room for a known most of words, allocated at once and never touched
  // beyond what is used, so that the resident memory is just the schedule.
  class GroupList {
   public:
    void reserve(std::uint64_t words) {
      words_.reset(new std::uint16_t[words]);
      capacity_ = words;
    }
    std::uint16_t* append(std::size_t words) {
      if (size_ + words > capacity_) {
        // Not reached: the room reserved is a bound on the groups.
        throw std::logic_error("digit schedule: more groups than bounded");
      }
      size_ += words;
      return &words_[size_ - words];
    }
    std::size_t size() const { return size_; }
    const std::uint16_t* at(std::size_t word) const { return &words_[word]; }

   private:
    std::unique_ptr<std::uint16_t[]> words_;
    std::uint64_t capacity_ = 0;
    std::size_t size_ = 0;
  };

  // The groups of a run of segmentsPerPiece_ consecutive segments, built
  // by one thread; their sweeps' indices count from the piece's start.
  struct Piece {
    GroupList wide;
    GroupList narrow;
    std::vector<SweepRun> runs;
    std::size_t carrySlots = 0;  // the most carries of one of its sweeps
  };

  // The sweep of a sum's plus and minus digits at once, with complements.
  static constexpr std::size_t kBoth = 2;
  // Build-time only: the inputs of each column of the sweep being built,
  // kMaxInputs per column: a segment's items, the carries from below (one
  // per 16 or 4 inputs there) and the previous segment's column.
  // (rounded up to whole groups).
  static constexpr std::size_t kMaxInputs = 2 * kMaxSegmentItems;
  // The most inputs left over from a column's wide groups that narrow
  // groups take.
  static constexpr std::size_t kNarrowRest = 8;

  // Builds the sweeps of pieces of the schedule, one at a time, in room of
  // its own for a segment's columns: one per thread.
  class SweepBuilder {
   public:
    explicit SweepBuilder(DigitSchedule& schedule) : schedule_(schedule) {}

    // The sweeps of piece p's segments, into `piece`.
    void buildPiece(const Knapsack& knapsack, std::size_t p, Piece& piece) {
      const std::vector<std::int32_t>* values[] = {&knapsack.profits,
                                                   &knapsack.weights};
      std::vector<Segment>& segments = schedule_.segments;
      const std::size_t first = p * schedule_.segmentsPerPiece_;
      const std::size_t end =
          std::min(segments.size(), first + schedule_.segmentsPerPiece_);
      reserve(knapsack, first, end, piece);
      for (std::size_t s = first; s < end; ++s) {
        Segment& segment = segments[s];
        for (std::size_t a = 0; a < 2; ++a) {
          if (schedule_.complements_) {
            segment.sweeps[a * 2 + kPlus] =
                buildSweep(*values[a], segment, a, kBoth, s > 0, piece);
            segment.sweeps[a * 2 + kMinus] = Sweep{};
            continue;
          }
          for (std::size_t part : {kPlus, kMinus}) {
            segment.sweeps[a * 2 + part] =
                buildSweep(*values[a], segment, a, part, s > 0, piece);
          }
        }
      }
    }

   private:
    // Room for every group of segments first .. end - 1 at once, so that
    // the lists are never copied as they grow. With D digits and K =
    // segments x columns: a column's wide groups hold its digits, the
    // carries from below (one per wide group, at most two of narrow ones)
    // and the previous segment's column, padded to whole groups, so there
    // are W <= (D + W + 3K) / 16 + K of them; the narrow ones, holding
    // carries and that column only above the digits and at most two per
    // column with digits, are at most (W + N + K) / 4 + 3K.
    void reserve(const Knapsack& knapsack, std::size_t first, std::size_t end,
                 Piece& piece) const {
      const std::vector<Segment>& segments = schedule_.segments;
      const std::size_t last =
          segments[end - 1].first + segments[end - 1].count;
      std::uint64_t digits = 0;
      for (const std::vector<std::int32_t>* values :
           {&knapsack.profits, &knapsack.weights}) {
        for (std::size_t i = segments[first].first; i < last; ++i) {
          const SignedDigits d = signedDigits((*values)[i]);
          digits += digitCount(d.plus | d.minus);
        }
      }
      std::uint64_t partColumns = 0;  // of all sums
      for (const Sum& sum : schedule_.sums) {
        // The columns of either way of counting, a bound for both.
        partColumns += static_cast<std::uint64_t>(
            sum.columns + sum.partColumns[0] + sum.partColumns[1]);
      }
      const std::uint64_t k = (end - first) * partColumns;
      const std::uint64_t wideGroups = (digits + 19 * k) / 15 + 1;
      piece.wide.reserve(wideGroups * kWideWords);
      piece.narrow.reserve(((wideGroups + 13 * k) / 3 + 1) * kNarrowWords);
    }

    // The sweep of the segment that adds its items to one part of sum a,
    // going on from the previous segment's column when `goesOn`.
    Sweep buildSweep(const std::vector<std::int32_t>& values,
                     const Segment& segment, std::size_t a, std::size_t part,
                     bool goesOn, Piece& piece) {
      const int top = gatherDigits(values, segment, part);
      Sweep sweep;
      sweep.wideFirst =
          static_cast<std::uint32_t>(piece.wide.size() / kWideWords);
      sweep.narrowFirst =
          static_cast<std::uint32_t>(piece.narrow.size() / kNarrowWords);
      sweep.runFirst = static_cast<std::uint32_t>(piece.runs.size());
      const int columns = part == kBoth ? schedule_.sums[a].columns
                                        : schedule_.sums[a].partColumns[part];
      std::size_t slots = 0;
      for (int c = 0; c < columns; ++c) {
        addColumn(a, part, goesOn, c, top, columns, slots, sweep, piece);
      }
      piece.carrySlots = std::max(piece.carrySlots, slots);
      if (schedule_.carries_ + piece.carrySlots > kMaxPlanes) {
        // Not reached with segments of 256 items: at most 256 * 16 digits.
        throw TooLong("digit schedule: too many carries in a segment");
      }
      return sweep;
    }

    // The planes of each column's digits of the segment's items, into the
    // columns' inputs; returns the highest column with a digit (-1: none).
    // Column by column, without a branch on the digits, which follow no
    // pattern a branch predictor could learn: every item's plane is
    // written, then those without a digit overwritten by the next. With
    // complements, a digit -1 reads the complement, `apart` bytes after the
    // plane.
    int gatherDigits(const std::vector<std::int32_t>& values,
                     const Segment& segment, std::size_t part) {
      const std::uint32_t items = segment.count;
      std::uint64_t any = 0;
      for (std::uint32_t j = 0; j < items; ++j) {
        const SignedDigits d = signedDigits(values[segment.first + j]);
        const std::uint64_t digits = part == kBoth
                                         ? d.plus | d.minus
                                         : (part == kPlus ? d.plus : d.minus);
        digits_[j] = static_cast<std::uint32_t>(digits);
        plus_[j] = static_cast<std::uint32_t>(d.plus);
        any |= digits_[j];
      }
      const int top = static_cast<int>(std::bit_width(any)) - 1;
      counts_.fill(0);
      const std::uint32_t apart =
          part == kBoth
              ? offsetOf(schedule_.complementPlanes_ - lanes::kHistory)
              : 0;
      for (int c = 0; c <= top; ++c) {
        std::uint16_t* offsets = offsets_.data();
        std::uint16_t* present = present_.data();
        for (std::uint32_t j = 0; j < items; ++j) {
          const std::uint32_t minus = ((plus_[j] >> c) & 1U) ^ 1U;
          offsets[j] = static_cast<std::uint16_t>(
              offsetOf(lanes::kHistory + j) + minus * apart);
          present[j] = static_cast<std::uint16_t>((digits_[j] >> c) & 1U);
        }
        std::uint16_t* in = &inputs_[static_cast<std::size_t>(c) * kMaxInputs];
        std::size_t k = 0;
        for (std::uint32_t j = 0; j < items; ++j) {
          in[k] = offsets[j];
          k += present[j];
        }
        counts_[static_cast<std::size_t>(c)] = k;
      }
      return top;
    }

    // The groups of column c of the sweep: columns with digits (up to `top`)
    // take wide groups, and narrow ones for the few inputs left over; those
    // above, only carries and the previous column, a few planes, narrow
    // ones.
    void addColumn(std::size_t a, std::size_t part, bool goesOn, int c, int top,
                   int columns, std::size_t& slots, Sweep& sweep,
                   Piece& piece) {
      const auto ci = static_cast<std::size_t>(c);
      const std::uint16_t column =
          offsetOf(part == kBoth ? schedule_.columnPlane(a, ci)
                                 : schedule_.partPlane(a, part, ci));
      if (goesOn) input(ci) = column;
      const std::size_t count = counts_[ci];
      std::size_t wide = 0;
      std::size_t narrow = 0;
      if (c <= top) {
        // A wide group padded to 16 costs its 15 full adders whatever it
        // holds; a narrow group's 3 adders take 4, and the carry one more
        // adder up the column above: narrow ones for a rest of up to 8.
        const std::size_t rest = count % kWideInputs;
        const bool narrowRest = rest == 0 ? count == 0 : rest <= kNarrowRest;
        wide = count / kWideInputs + (narrowRest || rest == 0 ? 0 : 1);
        narrow = narrowRest ? std::max<std::size_t>(
                                  1, (rest + kNarrowInputs - 1) / kNarrowInputs)
                            : 0;
      } else {
        narrow = std::max<std::size_t>(
            1, (count + kNarrowInputs - 1) / kNarrowInputs);
      }
      std::uint16_t* in = &inputs_[ci * kMaxInputs];
      // The last group is padded with the zero plane.
      std::fill(in + count, in + wide * kWideInputs + narrow * kNarrowInputs,
                offsetOf(schedule_.zero_));
      addGroups<kWideInputs, 4>(piece.wide, in, wide, narrow == 0, column, c,
                                columns, slots);
      addGroups<kNarrowInputs, 2>(piece.narrow, in + wide * kWideInputs, narrow,
                                  true, column, c, columns, slots);
      std::vector<SweepRun>& runs = piece.runs;
      if (wide > 0 && (sweep.runCount == 0 || runs.back().narrowCount > 0)) {
        runs.push_back({0, 0});
        ++sweep.runCount;
      }
      if (sweep.runCount == 0) {
        runs.push_back({0, 0});
        ++sweep.runCount;
      }
      runs.back().wideCount += static_cast<std::uint32_t>(wide);
      runs.back().narrowCount += static_cast<std::uint32_t>(narrow);
      sweep.wideCount += static_cast<std::uint32_t>(wide);
      sweep.narrowCount += static_cast<std::uint32_t>(narrow);
    }

    // Appends `groups` groups of kWidth inputs of column c from `in`, each
    // carrying kReach columns up; the last marks the column's end when
    // `ends` and there is one.
    template <std::size_t kWidth, int kReach>
    void addGroups(GroupList& list, const std::uint16_t* in, std::size_t groups,
                   bool ends, std::uint16_t column, int c, int columns,
                   std::size_t& slots) {
      const auto ci = static_cast<std::size_t>(c);
      if (groups == 0) return;
      std::uint16_t* out = list.append(groups * (kWidth + 2));
      for (std::size_t g = 0; g < groups;
           ++g, out += kWidth + 2, in += kWidth) {
        std::copy(in, in + kWidth, out);
        // A carry to a column past the last is zero (no sum reaches
        // 2^columns): it goes to the sink.
        std::uint16_t carry = offsetOf(schedule_.sink_);
        if (c + kReach < columns) {
          carry = offsetOf(schedule_.carries_ + slots++);
          input(ci + kReach) = carry;
        }
        out[kWidth] = carry;
        out[kWidth + 1] = ends && g + 1 == groups
                              ? static_cast<std::uint16_t>(column | 1U)
                              : offsetOf(schedule_.sink_);
      }
    }

    // The next free input of column c.
    std::uint16_t& input(std::size_t c) {
      if (counts_[c] == kMaxInputs) {
        // Not reached: at most one digit per item, and few carries.
        throw std::logic_error("digit schedule: too many inputs in a column");
      }
      return inputs_[c * kMaxInputs + counts_[c]++];
    }

    DigitSchedule& schedule_;
    std::array<std::size_t, kMaxColumns> counts_{};
    std::array<std::uint32_t, kMaxSegmentItems>
        digits_{};                                        // of each item's part
    std::array<std::uint32_t, kMaxSegmentItems> plus_{};  // its plus digits
    std::array<std::uint16_t, kMaxSegmentItems> offsets_{};
    std::array<std::uint16_t, kMaxSegmentItems> present_{};
    std::vector<std::uint16_t> inputs_ =
        std::vector<std::uint16_t>(kMaxColumns * kMaxInputs);
  };

  // Builds every segment's sweeps, piece by piece, on `threads` threads
  // (0: as buildThreads() has it), each with a builder of its own.
  void buildSweeps(const Knapsack& knapsack, unsigned threads) {
    const std::size_t pieceCount =
        (segments.size() + segmentsPerPiece_ - 1) / segmentsPerPiece_;
    pieces_.resize(pieceCount);
    const unsigned workers = buildThreads(2 * std::uint64_t{knapsack.itemCount},
                                          pieceCount, threads);
    std::vector<std::unique_ptr<SweepBuilder>> builders(workers);
    buildPieces(pieceCount, workers, [&](std::size_t piece, unsigned worker) {
      if (!builders[worker]) {
        builders[worker] = std::make_unique<SweepBuilder>(*this);
      }
      builders[worker]->buildPiece(knapsack, piece, pieces_[piece]);
    });
    for (const Piece& piece : pieces_) {
      carrySlots_ = std::max(carrySlots_, piece.carrySlots);
    }
  }

  std::size_t segmentItems_;
  std::size_t segmentsPerPiece_;
  bool complements_;
  std::size_t complementPlanes_;
  std::size_t columns_;
  std::size_t parts_;
  std::size_t zero_;  // then the all-ones plane
  std::size_t sink_;
  std::size_t carries_;
  std::size_t carrySlots_ = 0;
  std::vector<Piece> pieces_;
};

}  // namespace fast_search
