// The line a search stopped by a signal leaves on stderr: how many
// evaluations it made of its budget and the best fitness among them, the
// same in every program.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

// "interrompu après N évaluations sur BUDGET, meilleur B", without the best
// when nothing was evaluated.
inline std::string stoppedLine(std::uint64_t evalCount, std::uint32_t budget,
                               double bestFitness) {
  std::ostringstream line;
  line << "interrompu après " << evalCount
       << (evalCount == 1 ? " évaluation" : " évaluations") << " sur "
       << budget;
  if (evalCount > 0) line << ", meilleur " << bestFitness;
  return line.str();
}
