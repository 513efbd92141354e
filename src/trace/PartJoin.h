// The trace of a run from its parts (RunPart.h), without scanning a draw:
// the parts must be exactly parts 1 .. N of this very run, in any order. A
// draw beats every earlier draw of the run when it beats every earlier draw
// of its part and every draw of the parts before, so the parts' rows, taken
// in part order and kept while they beat the rows kept, are the run's; the
// last one kept is the last row of its part, whose items the part holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Knapsack.h"
#include "ioh/IohDataSet.h"
#include "trace/PartError.h"
#include "trace/RunPart.h"
#include "trace/RunTrace.h"
#include "trace/TraceRow.h"

struct NamedPart {
  std::string name;  // where it came from, for the messages
  RunPart part;
};

namespace part_join {

// A failure of the part `named`, given index-th.
inline PartFailure failureOf(PartFailure::Kind kind, const NamedPart& named,
                             std::size_t index) {
  PartFailure failure(kind);
  failure.name = named.name;
  failure.index = index;
  failure.part = named.part.part;
  failure.parts = named.part.parts;
  return failure;
}

// Refuses a part of another run than knapsack-rs INSTANCE budget seed, or
// whose rows or items do not score on this instance as they say.
inline void checkPart(const NamedPart& named, std::size_t index,
                      const Knapsack& knapsack, const std::string& digest,
                      std::uint32_t budget, std::uint32_t seed) {
  using Kind = PartFailure::Kind;
  const RunPart& part = named.part;
  const auto refused = [&](Kind kind, std::uint64_t found,
                           std::uint64_t expected) {
    PartFailure failure = failureOf(kind, named, index);
    failure.found = found;
    failure.expected = expected;
    return failure;
  };
  if (part.instanceDigest != digest || part.itemCount != knapsack.itemCount) {
    PartFailure failure =
        refused(Kind::kOtherInstance, part.itemCount, knapsack.itemCount);
    failure.theirs = part.instanceDigest;
    failure.ours = digest;
    throw PartError(std::move(failure));
  }
  if (part.evaluations != runEvaluations(budget)) {
    throw PartError(
        refused(Kind::kOtherBudget, part.evaluations, runEvaluations(budget)));
  }
  if (part.seed != runSeed(seed)) {
    throw PartError(refused(Kind::kOtherSeed, part.seed, runSeed(seed)));
  }
  for (const TraceRow& row : part.rows) {
    if (knapsack.fitnessOf(row.profit, row.weight) != row.fitness ||
        row.feasible != (row.weight <= knapsack.capacity)) {
      PartFailure failure = failureOf(Kind::kRowNotScored, named, index);
      failure.evaluation = row.evaluation;
      throw PartError(std::move(failure));
    }
  }
  if (!part.rows.empty()) {
    const TraceRow best =
        traceRow(knapsack, part.rows.back().evaluation, part.best);
    if (best.profit != part.rows.back().profit ||
        best.weight != part.rows.back().weight) {
      throw PartError(failureOf(Kind::kBestNotLastRow, named, index));
    }
  }
}

}  // namespace part_join

// The join of the parts of the run knapsack-rs INSTANCE budget seed, given
// one by one: each is checked as it comes and only its rows are kept, and
// the items of the one part that may hold the run's best so far, so that a
// run cut into many parts of many items is joined in the memory of one.
class PartJoin {
 public:
  PartJoin(const Knapsack& knapsack, std::uint32_t budget, std::uint32_t seed)
      : knapsack_(knapsack),
        digest_(instanceDigest(knapsack)),
        budget_(budget),
        seed_(seed) {}

  // Throws PartError, naming the part and telling which it was given as
  // (from 0), for a part of another run (another instance, budget or seed,
  // or another N than the first part's) or a part already given.
  void add(NamedPart named) {
    using Kind = PartFailure::Kind;
    const std::size_t index = given_++;
    part_join::checkPart(named, index, knapsack_, digest_, budget_, seed_);
    const RunPart& part = named.part;
    if (parts_.empty()) {
      count_ = part.parts;
      first_ = {named.name, index};
    } else if (part.parts != count_) {
      PartFailure failure =
          part_join::failureOf(Kind::kOtherCount, named, index);
      failure.other = first_.name;
      failure.otherIndex = first_.index;
      failure.expected = count_;
      throw PartError(std::move(failure));
    }
    const auto [at, added] = parts_.try_emplace(part.part);
    if (!added) {
      PartFailure failure =
          part_join::failureOf(Kind::kGivenTwice, named, index);
      failure.other = at->second.name;
      failure.otherIndex = at->second.index;
      throw PartError(std::move(failure));
    }
    // The run's best is the last row of the first part, in part order,
    // whose last row is the greatest.
    if (!part.rows.empty()) {
      const double last = part.rows.back().fitness;
      if (bestPart_ == 0 || last > bestFitness_ ||
          (last == bestFitness_ && part.part < bestPart_)) {
        best_ = std::move(named.part.best);
        bestFitness_ = last;
        bestPart_ = part.part;
      }
    }
    at->second = {std::move(named.name), index, std::move(named.part.rows)};
  }

  // What knapsack-rs-trace INSTANCE budget seed prints, once every part
  // is given; throws PartError when parts are missing.
  // REQUIRES: a part was given.
  RunTrace trace() const {
    if (parts_.size() != count_) throw PartError(missingParts());
    RunTrace trace;
    trace.evalCount = runEvaluations(budget_);
    for (const auto& [number, given] : parts_) {
      for (const TraceRow& row : given.rows) {
        if (trace.rows.empty() || row.fitness > trace.rows.back().fitness) {
          trace.rows.push_back(row);
        }
      }
    }
    // The first draw of the first part that has one is evaluation 1, a row.
    trace.best = best_;
    return trace;
  }

 private:
  struct Named {
    std::string name;
    std::size_t index = 0;  // the order it was given in, from 0
  };
  struct Given {
    std::string name;
    std::size_t index = 0;
    std::vector<TraceRow> rows;
  };

  // How many are missing, and the first few, in order.
  PartFailure missingParts() const {
    constexpr std::size_t kShown = 3;
    PartFailure failure(PartFailure::Kind::kMissing);
    failure.parts = count_;
    failure.found = count_ - parts_.size();
    std::uint32_t expected = 1;
    for (auto it = parts_.begin();
         failure.missing.size() < kShown && expected <= count_; ++expected) {
      if (it != parts_.end() && it->first == expected) {
        ++it;
        continue;
      }
      failure.missing.push_back(expected);
    }
    return failure;
  }

  const Knapsack& knapsack_;
  std::string digest_;
  std::uint32_t budget_;
  std::uint32_t seed_;
  std::uint32_t count_ = 0;               // N, from the first part
  Named first_;                           // the first part taken
  std::size_t given_ = 0;                 // parts given so far
  std::map<std::uint32_t, Given> parts_;  // by K
  Solution best_;
  double bestFitness_ = 0.0;
  std::uint32_t bestPart_ = 0;  // 0: no part with a row yet
};

// The same, of parts all at hand.
// REQUIRES: parts is not empty.
inline RunTrace joinParts(const Knapsack& knapsack, std::uint32_t budget,
                          std::uint32_t seed, std::vector<NamedPart> parts) {
  PartJoin join(knapsack, budget, seed);
  for (NamedPart& part : parts) join.add(std::move(part));
  return join.trace();
}
