// A scan of consecutive draws of a run on one kernel's lanes: the planes of
// every step summed into the draws' bit-sliced profits, the few lanes whose
// profit could beat the best known looked at closely. Engine
// (FastRandomSearch.h) cuts a run into blocks and runs a scan per block.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Knapsack.h"
#include "core/Solution.h"
#include "engine/BucketSchedule.h"
#include "engine/CandidateWeights.h"
#include "engine/ColumnCounter.h"
#include "engine/DigitSchedule.h"
#include "engine/DrawBest.h"
#include "engine/EngineTuning.h"
#include "engine/FastRandomSearch.h"
#include "engine/GlibcRandom.h"
#include "engine/JumpAhead.h"
#include "engine/LaneComparison.h"
#include "engine/LaneGenerator.h"

namespace fast_search {

using lanes::Kernel;
using lanes::kLanes;
using lanes::kMaxHalves;
using lanes::Plane;

// Lanes of a scan at most: two halves of kLanes with the AVX-512 kernel.
constexpr std::size_t kMaxLanes = kMaxHalves * kLanes;

// Items of a bucket schedule's segment, unless asked otherwise: their planes
// stay in the second-level cache with the generator's (the kernel's pairs of
// planes count for two).
inline std::size_t bucketSegmentItems(Kernel kernel, std::size_t n,
                                      const EngineTuning& tuning) {
  const std::size_t items = n >= tuning.longBucketDraws
                                ? tuning.bucketSegmentItems
                                : tuning.shortBucketSegmentItems;
  return items / lanes::halvesOf(lanes::usableKernel(kernel));
}

// Draws firstDraw .. firstDraw + drawCount - 1 of a run, on the kernel's
// lanes: one half of kLanes, or two side by side (LaneGenerator.h), each
// with its own planes of candidates and thresholds. Lane L is bit L % kLanes
// of the planes of half L / kLanes.
class LaneScan {
 public:
  // REQUIRES: knapsack.itemCount > 0, drawCount > 0, schedule built from
  // knapsack.
  // buckets: null, or the bucket schedule that sums the segments of the
  // schedule, then built with Counting::kBuckets.
  // weights64: the weights as 64-bit words, or null when draws are too long
  // to keep their planes.
  LaneScan(const Knapsack& knapsack, const DigitSchedule& schedule,
           const BucketSchedule* buckets, const std::int64_t* weights64,
           std::uint32_t seed, std::uint64_t firstDraw, std::uint64_t drawCount,
           Kernel kernel, Weights weights, const EngineTuning& tuning)
      : thresholds_{LaneThresholds(schedule.sums[DigitSchedule::kProfit]),
                    LaneThresholds(schedule.sums[DigitSchedule::kProfit])},
        halves_(lanes::halvesOf(lanes::usableKernel(kernel))),
        lanes_(kLanes * halves_),
        arena_((buckets != nullptr ? buckets->arenaPlanes()
                                   : schedule.arenaPlanes) *
               halves_),
        knapsack_(knapsack),
        schedule_(schedule),
        buckets_(buckets),
        weights64_(weights64),
        firstDraw_(firstDraw),
        perLane_((drawCount + lanes_ - 1) / lanes_),
        seed_(seed),
        kernel_(lanes::usableKernel(kernel)),
        weights_(weights),
        weightsWindow_(tuning.weightsWindow),
        fewCandidates_(
            std::min(kFewCandidates, tuning.fewCandidates * halves_)),
        eager_(weights == Weights::kEveryDraw),
        oneSegment_(schedule.segments.size() == 1) {
    for (std::size_t h = 0; h < halves_; ++h) {
      arena_[(schedule.zeroPlane() + 1) * halves_ + h] = ~Plane{};
    }
    if (weights64_ != nullptr && schedule.segments.size() > 1) {
      drawPlanes_.emplace(knapsack.itemCount * halves_);
    }
    // Lanes hold perLane_ draws, but the last ones with draws may hold
    // fewer (`shortDraws`), and those after them none.
    for (std::size_t lane = 0; lane < lanes_; ++lane) {
      const std::uint64_t start = lane * perLane_;
      laneDraws_[lane] =
          start < drawCount ? std::min(perLane_, drawCount - start) : 0;
      if (laneDraws_[lane] == perLane_) setLane(full_, lane);
      if (laneDraws_[lane] > 0) {
        setLane(some_, lane);
        shortDraws_ = std::min(shortDraws_, laneDraws_[lane]);
      }
    }
  }

  // Keeps, for improvements(), each draw that beats `floor` and every
  // earlier draw of the range. A lane's draws all come after those of the
  // lanes before it, so a lane's threshold is the best so far of its own
  // draws, of those lanes' and the floor: fewer candidates, the same draws
  // kept. floors_ stays non-decreasing across the lanes.
  void record(double floor = -std::numeric_limits<double>::infinity()) {
    laneImprovements_.emplace();
    floors_.emplace();
    floors_->fill(floor);
    if (floor > -std::numeric_limits<double>::infinity()) {
      for (LaneThresholds& half : thresholds_) half.raise(~Plane{}, floor);
    }
  }

  // Only draws that beat `known`, the best of other draws of the run, and
  // the best of the range found so far are looked for: run() then gives
  // the first best of the range when it beats `known`, and otherwise a draw
  // that does not. Far fewer lanes are candidates. Not with record().
  void lookOnlyPast(const DrawBest& known) {
    pruning_ = true;
    if (known.fitness > -std::numeric_limits<double>::infinity()) {
      bound_ = known;
      tighten();
    }
  }

  // What the draws of earlier scans of the run said (sweptMost()): with
  // kAuto, whether this scan's first draws sum their weights at once. A scan
  // of few draws per lane, one of many blocks of a long run, would otherwise
  // learn it only when its own draws are done.
  void expectSweeps(bool most) { swept_ = most ? weightsWindow_ : 0; }

  // After run(): whether most of the last window's draws needed their
  // weights summed (a first draw with nothing known counts as it would
  // have with its best known); nothing when no draw counted.
  std::optional<bool> sweptMost() const {
    if (windowDraws_ == 0) return std::nullopt;
    return 2 * swept_ > windowDraws_;
  }

  // The first best of the draws.
  DrawBest run() {
    start();
    for (std::uint64_t draw = 0; draw < perLane_; ++draw) {
      beginDraw(draw);
      for (const DigitSchedule::Segment& segment : schedule_.segments) {
        sumSegment(segment);
      }
      endDraw(draw);
    }
    return best();
  }

  // run() in pieces, so that several scans can go through each segment in
  // turn while its schedule is in cache (runTogether): start(), then for
  // each draw below drawsPerLane() beginDraw, sumSegment for every segment
  // in order, endDraw; then best().
  void start() {
    generator_.emplace(laneWindows(), schedule_.segmentItems(), &arena_[0],
                       schedule_.usesComplements()
                           ? &arena_[schedule_.complementsPlane() * halves_]
                           : nullptr,
                       kernel_);
    // A draw of one segment leaves its planes in place.
    planes_ = oneSegment_ ? &arena_[lanes::kHistory * halves_]
                          : (drawPlanes_ ? drawPlanes_->data() : nullptr);
    if (weights64_ == nullptr) planes_ = nullptr;
  }

  std::uint64_t drawsPerLane() const { return perLane_; }
  const std::vector<DigitSchedule::Segment>& segments() const {
    return schedule_.segments;
  }

  void beginDraw(std::uint64_t draw) {
    // With nothing known, a first draw has every lane as a candidate: its
    // weights are summed at once, and it counts for the window as it would
    // have with its best known (learnFromBlindDraw).
    blind_ =
        draw == 0 && bound_.fitness == -std::numeric_limits<double>::infinity();
    if (weights_ == Weights::kAuto && draw % weightsWindow_ == 0) {
      eager_ = !oneSegment_ && (blind_ || 2 * swept_ > weightsWindow_);
      swept_ = 0;
      windowDraws_ = 0;
    }
    if (!eager_ && !oneSegment_) generator_->save(start_);
  }

  void sumSegment(const DigitSchedule::Segment& segment) {
    sumSegment(segment, eager_, true);
    if (!eager_ && drawPlanes_) {
      // Kept for the candidates' weights. Generating the draw again for
      // them instead, only for draws with candidates, was measured slower.
      std::memcpy(static_cast<void*>(&(*drawPlanes_)[segment.first * halves_]),
                  &arena_[lanes::kHistory * halves_],
                  segment.count * halves_ * sizeof(Plane));
    }
  }

  void endDraw(std::uint64_t draw) {
    std::size_t candidateLanes[kMaxLanes];
    std::size_t halfCounts[kMaxHalves] = {};
    std::size_t count = 0;
    for (std::size_t h = 0; h < halves_; ++h) {
      // Lanes whose draw `draw` lies past their run take no part.
      Plane candidates = draw < shortDraws_ ? some_[h] : full_[h];
      thresholds_[h].keepReaching(columns(DigitSchedule::kProfit, h),
                                  candidates, halves_, kernel_);
      halfCounts[h] = lanesOf(candidates, &candidateLanes[count]);
      count += halfCounts[h];
    }
    if (!blind_) ++windowDraws_;
    if (count == 0) return;
    const bool few = weightsFromPlanes(count);
    if (!few && !blind_) ++swept_;
    // The lanes numbered across the halves.
    for (std::size_t c = halfCounts[0]; c < count; ++c) {
      candidateLanes[c] += kLanes;
    }
    std::int64_t candidateWeights[kFewCandidates];
    if (!eager_ && few) {
      fast_search::candidateWeights(planes_, weights64_, knapsack_.itemCount,
                                    candidateLanes, count, candidateWeights,
                                    kernel_);
    }
    if (eager_) {
      scoreCandidates(candidateLanes, count, nullptr, draw);
    } else if (few) {
      scoreCandidates(candidateLanes, count, candidateWeights, draw);
    } else {
      if (oneSegment_) {
        addSegment(schedule_.segments[0], DigitSchedule::kWeight);
      } else {
        generator_->restore(start_);
        for (const DigitSchedule::Segment& segment : schedule_.segments) {
          sumSegment(segment, true, false);
        }
      }
      scoreCandidates(candidateLanes, count, nullptr, draw);
    }
    if (blind_ && weights_ == Weights::kAuto) learnFromBlindDraw(draw);
  }

  // The first best of the draws, after the last endDraw.
  DrawBest best() const {
    DrawBest best;
    for (std::size_t lane = 0; lane < lanes_; ++lane) {
      // Strictly greater: on a tie the lane of earlier draws stays.
      if (laneDraws_[lane] > 0 && bests_[lane].fitness > best.fitness) {
        best = {bests_[lane].fitness,
                firstDraw_ + lane * perLane_ + bests_[lane].draw};
      }
    }
    return best;
  }

  // With lookOnlyPast(): the best draw known to the scan, which other scans
  // of the same run may look past too (shareBound).
  const DrawBest& bound() const { return bound_; }

  // With lookOnlyPast(): `found` is a draw of the run; only draws that beat
  // it are looked for from now on. The result of run() stays what
  // lookOnlyPast() says, `found` being one of the other draws.
  void shareBound(const DrawBest& found) {
    if (pruning_ && beats(found, bound_)) {
      bound_ = found;
      tighten();
    }
  }

  // After run() with record(floor): every draw of the range that beats the
  // floor and all the earlier draws of the range, in drawing order. Such a
  // draw beats its lane's threshold when it is scored, so it was kept.
  std::vector<DrawBest> improvements() const {
    std::vector<DrawBest> all;
    for (const auto& lane : *laneImprovements_) {
      all.insert(all.end(), lane.begin(), lane.end());
    }
    std::sort(all.begin(), all.end(), [](const DrawBest& x, const DrawBest& y) {
      return x.draw < y.draw;
    });
    std::vector<DrawBest> prefixMaxima;
    for (const DrawBest& d : all) {
      if (prefixMaxima.empty() || d.fitness > prefixMaxima.back().fitness) {
        prefixMaxima.push_back(d);
      }
    }
    return prefixMaxima;
  }

 private:
  std::vector<glibc_random::Window> laneWindows() const {
    const std::uint64_t n = knapsack_.itemCount;
    const glibc_random::JumpPolynomial step =
        glibc_random::jumpPolynomial(perLane_ * n);
    // Lanes without draws keep lane 0's window: their bits are never used.
    std::vector<glibc_random::Window> windows(
        lanes_, glibc_random::windowBeforeCall(seed_, firstDraw_ * n));
    for (std::size_t lane = 1; lane < lanes_ && laneDraws_[lane] > 0; ++lane) {
      windows[lane] = glibc_random::jump(windows[lane - 1], step);
    }
    return windows;
  }

  // Column 0 of a sum of one half; column c is halves_ * c planes further.
  const Plane* columns(std::size_t sum, std::size_t half) const {
    return &arena_[schedule_.columnPlane(sum, 0) * halves_ + half];
  }

  static void setLane(Plane (&planes)[kMaxHalves], std::size_t lane) {
    const std::size_t bit = lane % kLanes;
    planes[lane / kLanes][lanes::wordOfLane(bit)] |= std::uint64_t{1}
                                                     << lanes::bitOfLane(bit);
  }

  // Generates the segment's items of one draw of every lane and sums their
  // profits and/or weights into their columns.
  void sumSegment(const DigitSchedule::Segment& segment, bool weights,
                  bool profits) {
    generator_->advance(segment.count);
    if (profits) addSegment(segment, DigitSchedule::kProfit);
    if (weights) addSegment(segment, DigitSchedule::kWeight);
  }

  // Adds the segment's planes, in place, to one sum; after the draw's last
  // segment, forms the biased sum.
  void addSegment(const DigitSchedule::Segment& segment, std::size_t sum) {
    char* arena = reinterpret_cast<char*>(arena_.data());
    if (buckets_ != nullptr) {
      buckets_->add(static_cast<std::size_t>(&segment - &schedule_.segments[0]),
                    sum, arena, kernel_);
    } else {
      for (std::size_t part : {DigitSchedule::kPlus, DigitSchedule::kMinus}) {
        sweep(schedule_.groups(segment, sum, part), arena,
              schedule_.zeroOffset(), kernel_);
      }
    }
    if (&segment == &schedule_.segments.back()) {
      schedule_.finish(sum, arena, kernel_);
    }
  }

  // Whether a draw with `count` candidates reads their weights from its
  // kept planes rather than summing every lane's bit-sliced.
  bool weightsFromPlanes(std::size_t count) const {
    return planes_ != nullptr && count <= fewCandidates_;
  }

  // A first draw with nothing known has every lane as a candidate. What it
  // tells of the draws after it is whether lanes would still be candidates
  // once its best is known: its profits compared again with the thresholds
  // its scoring raised. The profit columns are still the draw's.
  void learnFromBlindDraw(std::uint64_t draw) {
    std::size_t count = 0;
    for (std::size_t h = 0; h < halves_; ++h) {
      Plane candidates = draw < shortDraws_ ? some_[h] : full_[h];
      thresholds_[h].keepReaching(columns(DigitSchedule::kProfit, h),
                                  candidates, halves_, kernel_);
      for (std::size_t word = 0; word < 4; ++word) {
        count += static_cast<std::size_t>(
            std::popcount(static_cast<std::uint64_t>(candidates[word])));
      }
    }
    ++windowDraws_;
    if (count > 0 && !weightsFromPlanes(count)) ++swept_;
  }

  // The lanes of a plane, in increasing order; returns how many.
  static std::size_t lanesOf(const Plane& plane, std::size_t* out) {
    std::size_t count = 0;
    for (std::size_t word = 0; word < 4; ++word) {
      for (std::uint64_t m = plane[word]; m != 0; m &= m - 1) {
        out[count++] =
            word * 64 + static_cast<std::size_t>(std::countr_zero(m));
      }
    }
    return count;
  }

  // Scores the candidates' draws: their weights are given, or in the
  // weight columns.
  void scoreCandidates(const std::size_t* lanes, std::size_t count,
                       const std::int64_t* weights, std::uint64_t draw) {
    const DigitSchedule::Sum& profit = schedule_.sums[DigitSchedule::kProfit];
    const DigitSchedule::Sum& weight = schedule_.sums[DigitSchedule::kWeight];
    for (std::size_t c = 0; c < count; ++c) {
      const std::size_t lane = lanes[c];
      const std::size_t half = lane / kLanes;
      // Two's complement wrap-around: the true sums are within 2^62.
      const auto p = static_cast<std::int64_t>(
          laneValue(columns(DigitSchedule::kProfit, half), profit.columns,
                    lane % kLanes, halves_) -
          profit.bias);
      const std::int64_t w =
          weights != nullptr
              ? weights[c]
              : static_cast<std::int64_t>(
                    laneValue(columns(DigitSchedule::kWeight, half),
                              weight.columns, lane % kLanes, halves_) -
                    weight.bias);
      const double fitness = knapsack_.fitnessOf(p, w);
      if (floors_) {
        keepIfImprovement(lane, fitness, draw);
        continue;
      }
      // Strictly greater: on a tie the earlier draw of the lane stays.
      if (fitness > bests_[lane].fitness) {
        bests_[lane] = {fitness, draw};
        if (!pruning_) {
          thresholds_[half].raise(lane % kLanes, fitness);
        } else if (const DrawBest found{fitness,
                                        firstDraw_ + lane * perLane_ + draw};
                   beats(found, bound_)) {
          bound_ = found;
          tighten();
        }
      }
    }
  }

  // With record(): keeps the lane's draw when it beats the lane's threshold,
  // which it then raises for this lane and every later one below it.
  void keepIfImprovement(std::size_t lane, double fitness, std::uint64_t draw) {
    std::array<double, kMaxLanes>& floors = *floors_;
    if (!(fitness > floors[lane])) return;
    bests_[lane] = {fitness, draw};
    (*laneImprovements_)[lane].push_back(
        {fitness, firstDraw_ + lane * perLane_ + draw});
    Plane raised[kMaxHalves] = {};
    for (std::size_t m = lane; m < lanes_ && floors[m] < fitness; ++m) {
      floors[m] = fitness;
      setLane(raised, m);
    }
    for (std::size_t h = 0; h < halves_; ++h) {
      thresholds_[h].raise(raised[h], fitness);
    }
  }

  // The planes first, the narrow fields last: no padding between them.
  lanes::LaneGenerator::History start_;                // of the current draw
  std::array<LaneThresholds, kMaxHalves> thresholds_;  // of each half
  Plane full_[kMaxHalves] = {};  // lanes with perLane_ draws
  Plane some_[kMaxHalves] = {};  // lanes with draws
  std::array<std::uint64_t, kMaxLanes> laneDraws_{};
  std::array<DrawBest, kMaxLanes> bests_{};  // draw: index within the lane
  std::optional<std::array<std::vector<DrawBest>, kMaxLanes>> laneImprovements_;
  std::optional<std::array<double, kMaxLanes>> floors_;  // with record()
  std::size_t halves_;
  std::size_t lanes_;         // kLanes * halves_
  lanes::PlaneBuffer arena_;  // plane p of half h at p * halves_ + h
  std::optional<lanes::PlaneBuffer> drawPlanes_;  // of a draw of segments
  static bool beats(const DrawBest& x, const DrawBest& y) {
    return x.fitness > y.fitness || (x.fitness == y.fitness && x.draw < y.draw);
  }

  // Every lane's threshold from bound_: a lane whose draws all come before
  // bound_'s may tie it, the others must beat it. The bound is at least
  // every lane's best, so no threshold goes down.
  void tighten() {
    Plane before[kMaxHalves] = {};
    for (std::size_t lane = 0; lane < lanes_; ++lane) {
      if (firstDraw_ + lane * perLane_ + laneDraws_[lane] <= bound_.draw) {
        setLane(before, lane);
      }
    }
    for (std::size_t h = 0; h < halves_; ++h) {
      thresholds_[h].raise(~before[h], bound_.fitness);
      thresholds_[h].raise(
          before[h], std::nextafter(bound_.fitness,
                                    -std::numeric_limits<double>::infinity()));
    }
  }

  const Knapsack& knapsack_;
  const DigitSchedule& schedule_;
  const BucketSchedule* buckets_;  // or null: the schedule's sweeps
  const std::int64_t* weights64_;
  std::uint64_t firstDraw_;
  std::uint64_t perLane_;
  std::uint64_t shortDraws_ = ~std::uint64_t{0};
  std::uint64_t swept_ = 0;        // draws of the window that needed a sweep
  std::uint64_t windowDraws_ = 0;  // draws of the window that count
  const Plane* planes_ = nullptr;  // the current draw's, when kept
  DrawBest bound_;                 // when pruning_
  std::optional<lanes::LaneGenerator> generator_;  // from start()
  std::uint32_t seed_;
  Kernel kernel_;
  Weights weights_;
  std::uint64_t weightsWindow_;  // draws between kAuto's decisions
  std::size_t fewCandidates_;    // read from the planes at most
  bool pruning_ = false;
  bool eager_;          // weights summed at every draw
  bool blind_ = false;  // the current draw is a first one with nothing known
  bool oneSegment_;
};

// Runs the scans as one: each segment of a draw is generated and summed by
// every scan in turn while the segment's schedule is in cache, instead of
// the whole schedule being read again from memory for each scan's draw.
// With lookOnlyPast(), each scan looks past the best draw any of them has
// found. Each scan's results are those of its own run().
inline void runTogether(std::deque<LaneScan>& scans) {
  if (scans.size() == 1) {
    // Alone, a scan's own loop: none of the bookkeeping below at every
    // draw.
    scans[0].run();
    return;
  }
  for (LaneScan& scan : scans) scan.start();
  std::vector<std::uint64_t> next(scans.size(), 0);  // each scan's next draw
  std::vector<std::size_t> active;
  // The next draw of the scans of `active`, each segment by all in turn.
  const auto drawTogether = [&] {
    for (std::size_t k : active) scans[k].beginDraw(next[k]);
    for (const DigitSchedule::Segment& segment : scans[0].segments()) {
      for (std::size_t k : active) scans[k].sumSegment(segment);
    }
    DrawBest bound;
    for (std::size_t k : active) {
      scans[k].endDraw(next[k]++);
      bound.keepBetter(scans[k].bound());
    }
    for (LaneScan& scan : scans) scan.shareBound(bound);
  };
  // The first scan's first draw alone: with nothing known, a first draw
  // has every lane as a candidate; the others then look past its best
  // from their first draw on.
  if (scans.size() > 1) {
    active = {0};
    drawTogether();
  }
  for (;;) {
    active.clear();
    for (std::size_t k = 0; k < scans.size(); ++k) {
      if (next[k] < scans[k].drawsPerLane()) active.push_back(k);
    }
    if (active.empty()) break;
    drawTogether();
  }
}

}  // namespace fast_search
