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
#include <vector>

#include "Knapsack.h"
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

inline std::string numberOf(const RunPart& part) {
  return std::to_string(part.part) + '/' + std::to_string(part.parts);
}

// Refuses a part of another run than knapsack-rs INSTANCE budget seed, or
// whose rows or items do not score on this instance as they say.
inline void checkPart(const NamedPart& named, const Knapsack& knapsack,
                      const std::string& digest, std::uint32_t budget,
                      std::uint32_t seed) {
  const RunPart& part = named.part;
  const auto refuse = [&named](const std::string& reason) {
    throw PartError(named.name + ": " + reason);
  };
  if (part.instanceDigest != digest || part.itemCount != knapsack.itemCount) {
    refuse("une partie d'une autre instance (empreinte " + part.instanceDigest +
           ", " + std::to_string(part.itemCount) + " objets ; " + digest +
           ", " + std::to_string(knapsack.itemCount) +
           " objets pour celle-ci)");
  }
  if (part.evaluations != runEvaluations(budget)) {
    refuse("une partie d'une course de " + std::to_string(part.evaluations) +
           " évaluations, pas " + std::to_string(runEvaluations(budget)));
  }
  if (part.seed != runSeed(seed)) {
    refuse("une partie de la graine " + std::to_string(part.seed) + ", pas " +
           std::to_string(runSeed(seed)));
  }
  for (const TraceRow& row : part.rows) {
    if (knapsack.fitnessOf(row.profit, row.weight) != row.fitness ||
        row.feasible != (row.weight <= knapsack.capacity)) {
      refuse("la ligne de l'évaluation " + std::to_string(row.evaluation) +
             " ne se calcule pas ainsi sur cette instance");
    }
  }
  if (!part.rows.empty()) {
    const TraceRow best =
        traceRow(knapsack, part.rows.back().evaluation, part.best);
    if (best.profit != part.rows.back().profit ||
        best.weight != part.rows.back().weight) {
      refuse(
          "les objets de best ne donnent pas le profit et le poids de la "
          "dernière ligne");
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

  // Throws PartError, naming the part, for a part of another run (another
  // instance, budget or seed, or another N than the first part's) or a part
  // already given.
  void add(NamedPart named) {
    part_join::checkPart(named, knapsack_, digest_, budget_, seed_);
    const RunPart& part = named.part;
    if (parts_.empty()) {
      count_ = part.parts;
      firstName_ = named.name;
    } else if (part.parts != count_) {
      throw PartError(named.name + ": la partie " + part_join::numberOf(part) +
                      " d'une course coupée en " + std::to_string(part.parts) +
                      " parties, " + firstName_ + " l'est en " +
                      std::to_string(count_));
    }
    const auto [at, added] = parts_.try_emplace(part.part);
    if (!added) {
      throw PartError(named.name + ": la partie " + part_join::numberOf(part) +
                      " est donnée deux fois (déjà par " + at->second.name +
                      ")");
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
    at->second = {std::move(named.name), std::move(named.part.rows)};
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
  struct Given {
    std::string name;
    std::vector<TraceRow> rows;
  };

  // The first few missing, in order.
  std::string missingParts() const {
    std::string missing;
    std::size_t shown = 0;
    std::uint32_t expected = 1;
    for (auto it = parts_.begin(); shown < 3 && expected <= count_;
         ++expected) {
      if (it != parts_.end() && it->first == expected) {
        ++it;
        continue;
      }
      missing += (shown++ == 0 ? "" : ", ") + std::to_string(expected) + '/' +
                 std::to_string(count_);
    }
    const std::uint64_t absent = count_ - parts_.size();
    return absent == 1 ? "il manque la partie " + missing
                       : "il manque " + std::to_string(absent) + " des " +
                             std::to_string(count_) + " parties (" + missing +
                             (absent > shown ? ", …)" : ")");
  }

  const Knapsack& knapsack_;
  std::string digest_;
  std::uint32_t budget_;
  std::uint32_t seed_;
  std::uint32_t count_ = 0;  // N, from the first part
  std::string firstName_;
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
