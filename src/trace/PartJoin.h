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

// What knapsack-rs-trace INSTANCE budget seed prints, from the parts of that
// run. Throws PartError, naming the part, for a part of another run (another
// instance, budget or seed, or another N than the others), a part given
// twice, or parts missing.
// REQUIRES: parts is not empty.
inline RunTrace joinParts(const Knapsack& knapsack, std::uint32_t budget,
                          std::uint32_t seed,
                          const std::vector<NamedPart>& parts) {
  const std::string digest = instanceDigest(knapsack);
  const std::uint32_t count = parts.front().part.parts;
  std::map<std::uint32_t, const NamedPart*> byNumber;
  for (const NamedPart& named : parts) {
    part_join::checkPart(named, knapsack, digest, budget, seed);
    const RunPart& part = named.part;
    if (part.parts != count) {
      throw PartError(named.name + ": la partie " + part_join::numberOf(part) +
                      " d'une course coupée en " + std::to_string(part.parts) +
                      " parties, " + parts.front().name + " l'est en " +
                      std::to_string(count));
    }
    const auto [at, added] = byNumber.emplace(part.part, &named);
    if (!added) {
      throw PartError(named.name + ": la partie " + part_join::numberOf(part) +
                      " est donnée deux fois (déjà par " + at->second->name +
                      ")");
    }
  }
  if (byNumber.size() != count) {
    // The first few missing, in order.
    std::string missing;
    std::size_t shown = 0;
    std::uint32_t expected = 1;
    for (auto it = byNumber.begin(); shown < 3 && expected <= count;
         ++expected) {
      if (it != byNumber.end() && it->first == expected) {
        ++it;
        continue;
      }
      missing += (shown++ == 0 ? "" : ", ") + std::to_string(expected) + '/' +
                 std::to_string(count);
    }
    const std::uint64_t absent = count - byNumber.size();
    throw PartError(absent == 1
                        ? "il manque la partie " + missing
                        : "il manque " + std::to_string(absent) + " des " +
                              std::to_string(count) + " parties (" + missing +
                              (absent > shown ? ", …)" : ")"));
  }
  RunTrace trace;
  trace.evalCount = runEvaluations(budget);
  const RunPart* bestPart = nullptr;
  for (const auto& [number, named] : byNumber) {
    for (const TraceRow& row : named->part.rows) {
      if (trace.rows.empty() || row.fitness > trace.rows.back().fitness) {
        trace.rows.push_back(row);
        bestPart = &named->part;
      }
    }
  }
  // Part 1's first draw, or the first draw of the first part that has one,
  // is evaluation 1: there is always a row.
  trace.best = bestPart->best;
  return trace;
}
