// The profit and weight sums of DigitSchedule.h counted through buckets, for
// long draws: fewer planes to add per item, and a schedule small enough to
// stream from memory at every draw.
//
// Identity: write each value in signed windows of w bits,
// v = sum_k d_k 2^(w k) with -2^(w-1) <= d_k < 2^(w-1). The items of a
// segment whose window k holds the digit d form the bucket (k, d), and a
// draw's sum over the segment is sum over buckets of d 2^(w k) times the
// number of the bucket's items taken. So each bucket first counts its
// items' planes (bit-sliced, ColumnCounter.h), then the count is added into
// the columns with its weight's signed binary digits: the
// positive terms into the plus part P, the negative ones into the minus
// part M, both modulo 2^columns of the biased sum, which DigitSchedule's
// finish() forms once per draw (bias - M = ~M + bias + 1). With w = 6 an
// item of values up to 1000 is about two bucket entries where it has about
// four signed binary digits, and a bucket's count is a few planes read
// once however many items it holds.
//
// Segments are long (thousands of items, whose planes stay in the
// second-level cache), so offsets count 8 bytes rather than one: plane p is
// at 4p, bit 0 is free for the mark of a column's last group, and 16384
// planes are in reach. Eight bytes, the largest scale of an x86 address,
// spare the kernel a shift for every input it loads.
//
// A bucket of m items is counted by ceil(m / 16) wide groups from zero
// registers, with no shift between them: its count is r0 + 2 r1 + 4 r2 +
// 8 r3 + 16 (the groups' carries), and those 4 + ceil(m / 16) planes are
// the terms added for it, rather than the count's bits, which would take a
// group for each of its higher columns.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Knapsack.h"
#include "engine/ColumnCounter.h"
#include "engine/DigitSchedule.h"
#include "engine/LaneGenerator.h"
#include "engine/PieceBuild.h"

namespace fast_search {

constexpr std::size_t kBucketUnit = 8;
// Planes a bucket schedule's offsets reach (the last group's mark included).
constexpr std::size_t kMaxBucketPlanes = 65536 / (sizeof(Plane) / kBucketUnit);

// A run of groups summed from zero registers: its wide groups, then its
// narrow ones, as a sweep of ColumnCounter.h.
using BucketBlock = SweepRun;

// What adds one segment's items into one sum's parts: first the counts of
// countCount buckets, each a record of its number of wide groups G, the G
// groups (16 inputs and where their carry goes), then where its four
// registers go; then the blocks, whose groups follow one another in the
// two lists.
struct BucketPass {
  const std::uint16_t* counts;
  std::uint32_t countCount;
  const BucketBlock* blocks;
  std::uint32_t blockCount;
  const std::uint16_t* wide;
  const std::uint16_t* narrow;
};
constexpr std::size_t kCountWords = kWideInputs + 1;

namespace detail {

template <class Logic>
[[gnu::always_inline]] inline void store(char* arena, std::uint16_t offset,
                                         const typename Logic::Vec& v) {
  *reinterpret_cast<typename Logic::Vec*>(arena + Logic::kScale * kBucketUnit *
                                                      offset) = v;
}

template <class Logic>
[[gnu::always_inline]] inline void bucketPassBody(const BucketPass& pass,
                                                  char* arena,
                                                  std::uint16_t zero) {
  using Vec = typename Logic::Vec;
  // A bucket's count: the registers and the carries of its groups, whose
  // sum r0 + 2 r1 + 4 r2 + 8 r3 + 16 (carries) is the number of its items
  // taken. No shift between groups: the count is not written out in bits.
  const std::uint16_t* p = pass.counts;
  for (std::uint32_t b = 0; b < pass.countCount; ++b) {
    const std::uint32_t groups = *p++;
    Vec r[4] = {};
    for (std::uint32_t g = 0; g < groups; ++g, p += kCountWords) {
      __builtin_prefetch(p + kPrefetchGroups * kCountWords);
      Vec carry;
      addWideGroup<Logic, kBucketUnit>(r, carry, p, arena);
      store<Logic>(arena, p[kWideInputs], carry);
    }
    for (std::size_t k = 0; k < 4; ++k) store<Logic>(arena, p[k], r[k]);
    p += 4;
  }
  const std::uint16_t* wide = pass.wide;
  const std::uint16_t* narrow = pass.narrow;
  for (std::uint32_t b = 0; b < pass.blockCount; ++b) {
    const BucketBlock& block = pass.blocks[b];
    sweepRun<Logic, kBucketUnit>(wide, block.wideCount, narrow,
                                 block.narrowCount, arena, zero);
    wide += std::size_t{block.wideCount} * kWideWords;
    narrow += std::size_t{block.narrowCount} * kNarrowWords;
  }
}

inline void bucketPassPortable(const BucketPass& pass, char* arena,
                               std::uint16_t zero) {
  bucketPassBody<PortableLogic>(pass, arena, zero);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::flatten]] inline void bucketPassAvx2(
    const BucketPass& pass, char* arena, std::uint16_t zero) {
  bucketPassBody<BlendLogic>(pass, arena, zero);
}

[[gnu::target(LANES_AVX512_TARGET), gnu::flatten]] inline void bucketPassAvx512(
    const BucketPass& pass, char* arena, std::uint16_t zero) {
  bucketPassBody<TernaryLogic>(pass, arena, zero);
}
#endif

}  // namespace detail

// Runs a pass over the arena, with offsets in kBucketUnit bytes; the arena as
// for sweep().
inline void bucketPass(const BucketPass& pass, char* arena, std::uint16_t zero,
                       [[maybe_unused]] lanes::Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  if (kernel == lanes::Kernel::kAvx512) {
    detail::bucketPassAvx512(pass, arena, zero);
    return;
  }
  if (kernel == lanes::Kernel::kAvx2) {
    detail::bucketPassAvx2(pass, arena, zero);
    return;
  }
#endif
  detail::bucketPassPortable(pass, arena, zero);
}

// Windows of a value: |v| <= 2^31 takes at most this many.
constexpr std::size_t kMaxWindows = 34;

// v = sum_k digits[k] 2^(window k), -2^(window-1) <= digits[k] <
// 2^(window-1); returns the number of windows up to the last non-zero one.
// REQUIRES: 2 <= window <= 16.
inline std::size_t windowDigits(std::int64_t v, int window,
                                std::int32_t (&digits)[kMaxWindows]) {
  const std::int64_t size = std::int64_t{1} << window;
  std::size_t count = 0;
  while (v != 0) {
    // The residue modulo 2^w, taken in [-2^(w-1), 2^(w-1)); v - r is then a
    // multiple of 2^w and the shift exact.
    std::int64_t r = v & (size - 1);
    if (r >= size / 2) r -= size;
    digits[count++] = static_cast<std::int32_t>(r);
    // An exact multiple of 2^w: the arithmetic shift divides it (a division
    // by a window known only at run time would cost tens of cycles).
    v = (v - r) >> window;
  }
  return count;
}

class BucketSchedule {
 public:
  static constexpr int kMinWindow = 2;
  static constexpr int kMaxWindow = 10;

  struct Estimate;

  // REQUIRES: layout built from knapsack with Counting::kBuckets,
  // kMinWindow <= window <= kMaxWindow.
  // Throws std::length_error when the arena would pass kMaxBucketPlanes.
  // The segments are built in pieces of about kPieceItems items on
  // `threads` threads (0: as buildThreads() has it), the same schedule on
  // any number.
  BucketSchedule(const Knapsack& knapsack, const DigitSchedule& layout,
                 int window, unsigned threads = 0)
      : BucketSchedule(layout, window) {
    build(knapsack, threads);
  }

  // The schedule of the estimate's window, going on from the segments its
  // trial built.
  // REQUIRES: estimate made by estimate(knapsack, layout), and as above.
  BucketSchedule(const Knapsack& knapsack, const DigitSchedule& layout,
                 Estimate&& estimate, unsigned threads = 0);

  // The window of least estimated work over the first segments, among
  // those whose arena fits, and that work: inputs of groups per item (a
  // narrow group's 4 inputs cost about as much as 4 of a wide group's 16),
  // beside the signed binary digits per item that the digit schedule's
  // sweeps add; and what the trial built for that window.
  struct Estimate {
    int window = 6;
    double inputsPerItem = std::numeric_limits<double>::infinity();
    double digitsPerItem = 0;
    std::unique_ptr<BucketSchedule> trial;  // null when no window fits
  };

  // The trial windows are built on `threads` threads (0: as buildThreads()
  // has it), each by one.
  // REQUIRES: knapsack.itemCount > 0.
  static Estimate estimate(const Knapsack& knapsack,
                           const DigitSchedule& layout, unsigned threads = 0) {
    const std::vector<std::int32_t>* values[] = {&knapsack.profits,
                                                 &knapsack.weights};
    const std::size_t segments =
        std::min<std::size_t>(layout.segments.size(), kTrialSegments);
    const DigitSchedule::Segment& last = layout.segments[segments - 1];
    const std::uint32_t trialItems = last.first + last.count;
    const auto items = static_cast<double>(trialItems);
    constexpr std::size_t kWindows = kMaxWindow - kMinWindow + 1;
    // Each trial kept only while it is the best so far: of least work, on
    // a tie the narrowest window, as trying the windows in order would keep.
    Estimate best;
    std::mutex mutex;  // guards best
    buildPieces(
        kWindows,
        buildThreads(2 * kWindows * std::uint64_t{trialItems}, kWindows,
                     threads),
        [&](std::size_t t, unsigned /*worker*/) {
          const int window = kMinWindow + static_cast<int>(t);
          auto trial = std::unique_ptr<BucketSchedule>(
              new BucketSchedule(layout, window));
          trial->buildTrial(knapsack, segments);
          if (trial->planesNeeded() > kMaxBucketPlanes) return;
          const std::size_t groupInputs = trial->wideGroups() * kWideInputs +
                                          trial->narrowGroups() * kNarrowInputs;
          const double inputs = static_cast<double>(groupInputs) / items;
          const std::lock_guard<std::mutex> lock(mutex);
          if (inputs < best.inputsPerItem ||
              (inputs == best.inputsPerItem && best.trial &&
               window < best.window)) {
            best.inputsPerItem = inputs;
            best.window = window;
            best.trial = std::move(trial);
          }
        });
    std::uint64_t digits = 0;
    for (std::size_t a = 0; a < 2; ++a) {
      for (std::uint32_t i = 0; i < trialItems; ++i) {
        const SignedDigits d = signedDigits((*values[a])[i]);
        digits += static_cast<std::uint64_t>(std::popcount(d.plus | d.minus));
      }
    }
    best.digitsPerItem = static_cast<double>(digits) / items;
    return best;
  }

  static int windowFor(const Knapsack& knapsack, const DigitSchedule& layout) {
    return estimate(knapsack, layout).window;
  }

  int window() const { return window_; }
  // Planes of the arena: the layout's, then the buckets' counts and the
  // carries.
  std::size_t arenaPlanes() const { return arenaPlanes_; }
  // Buckets counted before their weights are added, over all segments and
  // both sums (the others add their items' planes as they are).
  std::size_t countedBuckets() const {
    std::size_t counted = 0;
    for (const Piece& piece : pieces_) counted += piece.countedBuckets;
    return counted;
  }
  // Groups of the whole schedule, for the record.
  std::size_t wideGroups() const {
    std::size_t groups = 0;
    for (const Piece& piece : pieces_) {
      groups += piece.wide.size() / kWideWords + piece.countGroups;
    }
    return groups;
  }
  std::size_t narrowGroups() const {
    std::size_t groups = 0;
    for (const Piece& piece : pieces_) {
      groups += piece.narrow.size() / kNarrowWords;
    }
    return groups;
  }

  // What adds the items of segment `segment` to the parts of sum `sum`.
  BucketPass pass(std::size_t segment, std::size_t sum) const {
    const Pass& p = passes_[segment * 2 + sum];
    const Piece& piece = pieces_[p.piece];
    return {piece.counts.data() + p.countFirst,
            p.countCount,
            piece.blocks.data() + p.firstBlock,
            p.blockCount,
            piece.wide.data() + p.wideFirst,
            piece.narrow.data() + p.narrowFirst};
  }

  // Adds the items of segment `segment` (planes as the layout has them) to
  // the parts of sum `sum`, going on from the previous segment's parts.
  void add(std::size_t segment, std::size_t sum, char* arena,
           lanes::Kernel kernel) const {
    bucketPass(pass(segment, sum), arena, unitOf(layout_.zeroPlane()), kernel);
  }

 private:
  // Segments the window's estimate builds.
  static constexpr std::size_t kTrialSegments = 2;
  // Columns of few inputs take narrow groups.
  static constexpr std::size_t kNarrowMost = 6;

  // Where a pass's records lie in its piece's lists.
  struct Pass {
    std::uint32_t piece = 0;
    std::size_t countFirst = 0;  // words
    std::uint32_t countCount = 0;
    std::size_t firstBlock = 0;
    std::uint32_t blockCount = 0;
    std::size_t wideFirst = 0;  // words
    std::size_t narrowFirst = 0;
  };

  // The passes of a run of segmentsPerPiece_ consecutive segments, built by
  // one thread.
  struct Piece {
    std::vector<BucketBlock> blocks;
    std::vector<std::uint16_t> wide;
    std::vector<std::uint16_t> narrow;
    std::vector<std::uint16_t> counts;  // the passes' count records
    std::size_t scratchPlanes = 0;  // most counts' bits and carries of a pass
    std::size_t countedBuckets = 0;
    std::size_t countGroups = 0;
    std::size_t builtSegments = 0;  // from the piece's first
  };

  class PassBuilder;

  // An empty schedule to build into.
  BucketSchedule(const DigitSchedule& layout, int window)
      : window_(window),
        layout_(layout),
        segmentsPerPiece_(std::max<std::size_t>(
            kTrialSegments,
            kPieceItems / std::max<std::size_t>(1, layout.segmentItems()))),
        passes_(layout.segments.size() * 2),
        pieces_((layout.segments.size() + segmentsPerPiece_ - 1) /
                segmentsPerPiece_) {}

  static std::uint16_t unitOf(std::size_t plane) {
    return static_cast<std::uint16_t>(plane * (sizeof(Plane) / kBucketUnit));
  }

  // Each pass's counts' bits lie from the layout's end, its carries after
  // them.
  std::size_t planesNeeded() const {
    std::size_t scratch = 0;
    for (const Piece& piece : pieces_) {
      scratch = std::max(scratch, piece.scratchPlanes);
    }
    return layout_.arenaPlanes + scratch;
  }

  // The first `segments` segments' passes, all in the first piece.
  void buildTrial(const Knapsack& knapsack, std::size_t segments);
  // The passes of every segment not yet built, piece by piece.
  void build(const Knapsack& knapsack, unsigned threads);

  int window_;
  const DigitSchedule& layout_;
  std::size_t segmentsPerPiece_;
  std::vector<Pass> passes_;
  std::vector<Piece> pieces_;
  std::size_t arenaPlanes_ = 0;
};

// Builds passes into pieces, one segment and sum at a time, in room of its
// own: one per thread.
class BucketSchedule::PassBuilder {
 public:
  PassBuilder(const DigitSchedule& layout, int window)
      : layout_(layout),
        window_(window),
        count_(kMaxWindows << window, 0),
        end_(kMaxWindows << window, 0) {}

  // The builder's own lists, holding a copy of `piece`.
  Piece& lists(const Piece& piece) {
    lists_.blocks.assign(piece.blocks.begin(), piece.blocks.end());
    lists_.wide.assign(piece.wide.begin(), piece.wide.end());
    lists_.narrow.assign(piece.narrow.begin(), piece.narrow.end());
    lists_.counts.assign(piece.counts.begin(), piece.counts.end());
    lists_.scratchPlanes = piece.scratchPlanes;
    lists_.countedBuckets = piece.countedBuckets;
    lists_.countGroups = piece.countGroups;
    lists_.builtSegments = piece.builtSegments;
    return lists_;
  }

  // The pass that adds segment s's items to sum a, into `piece`.
  Pass buildPass(const std::vector<std::int32_t>& values, std::size_t s,
                 std::size_t a, std::uint32_t p, Piece& piece) {
    const int columns = layout_.sums[a].columns;
    sortIntoBuckets(values, layout_.segments[s]);
    // Each counted bucket's bits, then the carries.
    std::size_t bits = 0;
    for (const std::uint32_t key : touched_) {
      const std::size_t m = count_[key];
      if (worthCounting(m, weightDigits(key, columns))) {
        bits += 4 + (m + kWideInputs - 1) / kWideInputs;
      }
    }
    const std::size_t bitBase = layout_.arenaPlanes;
    const std::size_t carryBase = bitBase + bits;
    Pass pass{p,
              piece.counts.size(),
              0,
              piece.blocks.size(),
              0,
              piece.wide.size(),
              piece.narrow.size()};
    for (std::size_t part : {DigitSchedule::kPlus, DigitSchedule::kMinus}) {
      for (int c = 0; c < columns; ++c) {
        std::vector<std::uint16_t>& terms = terms_[part][c];
        terms.clear();
        // The parts go on from the previous segment's.
        if (s > 0) terms.push_back(unitOf(layout_.partPlane(a, part, c)));
      }
    }
    std::size_t nextBit = bitBase;
    for (const std::uint32_t key : touched_) {
      addBucket(key, columns, nextBit, pass, piece);
    }
    // The parts: wide groups up to the last column of many inputs.
    std::uint16_t outputs[DigitSchedule::kMaxColumns] = {};
    std::size_t slots = 0;
    for (std::size_t part : {DigitSchedule::kPlus, DigitSchedule::kMinus}) {
      int wideColumns = 0;
      for (int c = 0; c < columns; ++c) {
        in_[c].swap(terms_[part][c]);
        if (in_[c].size() > kNarrowMost) wideColumns = c + 1;
        outputs[c] =
            unitOf(layout_.partPlane(a, part, static_cast<std::size_t>(c)));
      }
      slots = std::max(
          slots, addBlock(columns, wideColumns, outputs, carryBase, piece));
      for (int c = 0; c < columns; ++c) in_[c].swap(terms_[part][c]);
    }
    pass.blockCount =
        static_cast<std::uint32_t>(piece.blocks.size() - pass.firstBlock);
    piece.scratchPlanes = std::max(piece.scratchPlanes, bits + slots);
    return pass;
  }

 private:
  struct Entry {
    std::uint32_t key;
    std::uint32_t item;
  };

  // The items of each bucket of the segment together, the buckets in order:
  // touched_ the buckets' keys (k << w) + d + 2^(w-1), count_ their items,
  // and their planes from planes_[end_[key]] on.
  void sortIntoBuckets(const std::vector<std::int32_t>& values,
                       const DigitSchedule::Segment& segment) {
    const int w = window_;
    const std::int32_t half = std::int32_t{1} << (w - 1);
    entries_.clear();
    touched_.clear();
    std::int32_t digits[kMaxWindows];
    for (std::uint32_t j = 0; j < segment.count; ++j) {
      const std::size_t windows =
          windowDigits(values[segment.first + j], w, digits);
      for (std::size_t k = 0; k < windows; ++k) {
        if (digits[k] == 0) continue;
        const auto key = static_cast<std::uint32_t>(k << w) +
                         static_cast<std::uint32_t>(digits[k] + half);
        if (count_[key]++ == 0) touched_.push_back(key);
        entries_.push_back({key, j});
      }
    }
    std::sort(touched_.begin(), touched_.end());
    std::size_t at = 0;
    for (const std::uint32_t key : touched_) {
      at += count_[key];
      end_[key] = static_cast<std::uint32_t>(at);
    }
    planes_.resize(entries_.size());
    for (const Entry& e : entries_) {
      planes_[--end_[e.key]] = unitOf(lanes::kHistory + e.item);
    }
  }

  // The bucket's count record, when counting it pays, into the piece; then
  // its terms into the columns' inputs: d 2^(w k) in signed binary digits,
  // each term at each digit's column plus its own weight's place (registers
  // 0 to 3, carries 4), or its items as they are (weight 1 each).
  void addBucket(std::uint32_t key, int columns, std::size_t& nextBit,
                 Pass& pass, Piece& piece) {
    const int w = window_;
    const std::size_t m = count_[key];
    count_[key] = 0;
    const std::uint16_t* planes = &planes_[end_[key]];
    std::size_t terms = m;
    const bool counted = worthCounting(m, weightDigits(key, columns));
    if (counted) {
      const std::size_t groups = (m + kWideInputs - 1) / kWideInputs;
      terms = 4 + groups;
      std::vector<std::uint16_t>& outputs = countPlanes_;
      outputs.resize(terms);
      for (std::size_t k = 0; k < terms; ++k) outputs[k] = unitOf(nextBit + k);
      nextBit += terms;
      std::vector<std::uint16_t>& counts = piece.counts;
      counts.push_back(static_cast<std::uint16_t>(groups));
      for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t i = 0; i < kWideInputs; ++i) {
          const std::size_t at = g * kWideInputs + i;
          counts.push_back(at < m ? planes[at] : unitOf(layout_.zeroPlane()));
        }
        counts.push_back(outputs[4 + g]);
      }
      counts.insert(counts.end(), outputs.begin(), outputs.begin() + 4);
      planes = outputs.data();
      ++pass.countCount;
      ++piece.countedBuckets;
      piece.countGroups += groups;
    }
    const std::int32_t d = static_cast<std::int32_t>(key & ((1U << w) - 1)) -
                           (std::int32_t{1} << (w - 1));
    const std::size_t shift = (key >> w) * static_cast<std::size_t>(w);
    SignedDigits sd = signedDigits(d < 0 ? -d : d);
    if (d < 0) std::swap(sd.plus, sd.minus);
    const std::uint64_t partDigits[2] = {sd.plus, sd.minus};
    for (std::size_t part : {DigitSchedule::kPlus, DigitSchedule::kMinus}) {
      for (std::uint64_t x = partDigits[part]; x != 0; x &= x - 1) {
        const std::size_t column =
            shift + static_cast<std::size_t>(std::countr_zero(x));
        for (std::size_t t = 0; t < terms; ++t) {
          // Past the columns: a multiple of 2^columns, nothing modulo it.
          const std::size_t c =
              column + (counted ? std::min<std::size_t>(t, 4) : 0);
          if (c < static_cast<std::size_t>(columns)) {
            terms_[part][c].push_back(planes[t]);
          }
        }
      }
    }
  }

  // Whether counting a bucket of m items whose weight has `digits` signed
  // binary digits costs less than adding its items' planes to the parts
  // directly (m * digits inputs), in inputs of a wide group: its items in
  // G = m / 16 groups, rounded up, then each of its four registers and G
  // carries once per digit.
  static bool worthCounting(std::size_t m, std::size_t digits) {
    const std::size_t groups = (m + kWideInputs - 1) / kWideInputs;
    return groups * kWideInputs + 4 + (4 + groups) * digits < m * digits;
  }

  // The signed binary digits of a bucket's weight within the columns.
  std::size_t weightDigits(std::uint32_t key, int columns) const {
    const int w = window_;
    const std::int32_t d = static_cast<std::int32_t>(key & ((1U << w) - 1)) -
                           (std::int32_t{1} << (w - 1));
    const std::size_t shift = (key >> w) * static_cast<std::size_t>(w);
    const SignedDigits sd = signedDigits(d < 0 ? -d : d);
    std::size_t count = 0;
    for (std::uint64_t x = sd.plus | sd.minus; x != 0; x &= x - 1) {
      count += shift + static_cast<std::size_t>(std::countr_zero(x)) <
               static_cast<std::size_t>(columns);
    }
    return count;
  }

  // Appends a block summing in_[c] into column c, c < columns, whose bit
  // goes to outputs[c]; the first wideColumns columns in wide groups, the
  // others in narrow ones. A wide group's carry goes 4 columns up, a narrow
  // one's 2, from carryBase on; past the last column, to the sink. Returns
  // the carries taken.
  std::size_t addBlock(int columns, int wideColumns,
                       const std::uint16_t* outputs, std::size_t carryBase,
                       Piece& piece) {
    const std::uint16_t zero = unitOf(layout_.zeroPlane());
    const std::uint16_t sink = unitOf(layout_.sinkPlane());
    BucketBlock block{0, 0};
    std::size_t slots = 0;
    for (int c = 0; c < columns; ++c) {
      const bool wide = c < wideColumns;
      const std::size_t width = wide ? kWideInputs : kNarrowInputs;
      const int reach = wide ? 4 : 2;
      std::vector<std::uint16_t>& in = in_[c];
      const std::size_t groups =
          std::max<std::size_t>(1, (in.size() + width - 1) / width);
      // The last group is padded with the zero plane.
      in.resize(groups * width, zero);
      std::vector<std::uint16_t>& list = wide ? piece.wide : piece.narrow;
      for (std::size_t g = 0; g < groups; ++g) {
        list.insert(list.end(),
                    in.begin() + static_cast<std::ptrdiff_t>(g * width),
                    in.begin() + static_cast<std::ptrdiff_t>((g + 1) * width));
        std::uint16_t carry = sink;
        if (c + reach < columns) {
          carry = unitOf(carryBase + slots++);
          in_[c + reach].push_back(carry);
        }
        list.push_back(carry);
        list.push_back(g + 1 == groups
                           ? static_cast<std::uint16_t>(outputs[c] | 1U)
                           : sink);
      }
      (wide ? block.wideCount : block.narrowCount) +=
          static_cast<std::uint32_t>(groups);
    }
    piece.blocks.push_back(block);
    return slots;
  }

  const DigitSchedule& layout_;
  int window_;
  Piece lists_;
  std::vector<std::uint32_t> count_;  // items of each bucket
  std::vector<std::uint32_t> end_;    // then where its planes start
  std::vector<std::uint32_t> touched_;
  std::vector<Entry> entries_;
  std::vector<std::uint16_t> planes_;
  std::vector<std::uint16_t> countPlanes_;  // of a counted bucket
  std::vector<std::vector<std::uint16_t>> in_ =
      std::vector<std::vector<std::uint16_t>>(DigitSchedule::kMaxColumns);
  std::vector<std::vector<std::uint16_t>> terms_[2] = {
      std::vector<std::vector<std::uint16_t>>(DigitSchedule::kMaxColumns),
      std::vector<std::vector<std::uint16_t>>(DigitSchedule::kMaxColumns)};
};

inline BucketSchedule::BucketSchedule(const Knapsack& knapsack,
                                      const DigitSchedule& layout,
                                      Estimate&& estimate, unsigned threads)
    : BucketSchedule(layout, estimate.window) {
  if (estimate.trial) {
    passes_ = std::move(estimate.trial->passes_);
    pieces_ = std::move(estimate.trial->pieces_);
  }
  build(knapsack, threads);
}

inline void BucketSchedule::buildTrial(const Knapsack& knapsack,
                                       std::size_t segments) {
  const std::vector<std::int32_t>* values[] = {&knapsack.profits,
                                               &knapsack.weights};
  PassBuilder builder(layout_, window_);
  Piece& piece = pieces_[0];
  for (std::size_t s = 0; s < segments; ++s) {
    for (std::size_t a = 0; a < 2; ++a) {
      passes_[s * 2 + a] = builder.buildPass(*values[a], s, a, 0, piece);
    }
  }
  piece.builtSegments = segments;
}

inline void BucketSchedule::build(const Knapsack& knapsack, unsigned threads) {
  const std::vector<std::int32_t>* values[] = {&knapsack.profits,
                                               &knapsack.weights};
  const std::size_t segmentCount = layout_.segments.size();
  const unsigned workers = buildThreads(2 * std::uint64_t{knapsack.itemCount},
                                        pieces_.size(), threads);
  std::vector<std::unique_ptr<PassBuilder>> builders(workers);
  buildPieces(pieces_.size(), workers, [&](std::size_t p, unsigned worker) {
    if (!builders[worker]) {
      builders[worker] = std::make_unique<PassBuilder>(layout_, window_);
    }
    PassBuilder& builder = *builders[worker];
    // Built in the builder's lists, which keep their room from piece to
    // piece, then copied to lists of just their size: lists grown in place
    // on many threads would leave the room they grew out of to each
    // thread's heap, past the schedule's own size.
    Piece& piece = builder.lists(pieces_[p]);
    const std::size_t first = p * segmentsPerPiece_;
    const std::size_t end = std::min(segmentCount, first + segmentsPerPiece_);
    for (std::size_t s = first + piece.builtSegments; s < end; ++s) {
      for (std::size_t a = 0; a < 2; ++a) {
        passes_[s * 2 + a] = builder.buildPass(
            *values[a], s, a, static_cast<std::uint32_t>(p), piece);
      }
      // The first segment too many for the arena ends the build.
      if (layout_.arenaPlanes + piece.scratchPlanes > kMaxBucketPlanes) {
        throw std::length_error(
            "bucket schedule: too many buckets for the segments");
      }
    }
    piece.builtSegments = end - first;
    pieces_[p] = piece;
  });
  arenaPlanes_ = planesNeeded();
  // Where a trial built every segment.
  if (arenaPlanes_ > kMaxBucketPlanes) {
    throw std::length_error(
        "bucket schedule: too many buckets for the segments");
  }
}

}  // namespace fast_search
