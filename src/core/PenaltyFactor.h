// The penalty factor of an instance, gathered item by item: the largest
// truncated quotient profit / weight over the items of positive weight and
// non-negative profit, 0 when there is none. Knapsack scores with it; the
// tools also say when it lets the best fitness come from a selection above
// the capacity without a word: a factor of 0 does not penalise overweight at
// all, and a factor of 1 with every profit equal to its weight (subset sum)
// scores every selection min(weight, capacity).
#pragma once

#include <cstdint>
#include <string>

class PenaltyFactor {
 public:
  void add(std::int32_t profit, std::int32_t weight) {
    // Truncated on purpose: profit 7 and weight 2 count as 3, not 3.5. No
    // overflow: both signs are known.
    if (weight > 0 && profit >= 0 && profit / weight > value) {
      value = profit / weight;
    }
    if (weight > 0) heaviestSelection_ += weight;
    if (profit != weight) allProfitsEqualWeights_ = false;
  }

  // A French sentence saying why the best fitness cannot be trusted on this
  // instance, or "" when it can. When no selection can weigh more than the
  // capacity, the penalty never applies and nothing is said.
  std::string warning(std::int32_t capacity) const {
    if (heaviestSelection_ <= capacity) return "";
    if (value == 0) {
      return "facteur de pénalité 0 (aucun objet de poids positif n'a un "
             "profit au moins égal à son poids) : le poids au-delà de la "
             "capacité n'est pas pénalisé, la meilleure fitness peut venir "
             "d'une sélection trop lourde et dépasser tout ce qui tient dans "
             "la capacité";
    }
    if (value == 1 && allProfitsEqualWeights_) {
      return "facteur de pénalité 1 et chaque profit égal à son poids : "
             "toute sélection vaut min(poids, capacité), la meilleure fitness "
             "est la capacité dès qu'un tirage l'atteint ou la dépasse, "
             "qu'une sélection la remplisse exactement ou non";
    }
    return "";
  }

  // The factor, an integer, which Knapsack's double holds exactly.
  std::int32_t value = 0;

 private:
  // Sum of the positive weights: the heaviest any selection can be. At most
  // 2^31 values below 2^31 keep it within 2^62.
  std::int64_t heaviestSelection_ = 0;
  bool allProfitsEqualWeights_ = true;
};
