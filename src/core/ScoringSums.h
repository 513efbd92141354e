// The range of the sums that scoring forms over every selection of items,
// to tell whether an implementation that keeps them in 32 bits (as simple
// ones do) would overflow on an instance. knapsack-rs sums in 64 bits.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class ScoringSums {
 public:
  void add(std::int32_t profit, std::int32_t weight) {
    (profit > 0 ? profitHigh_ : profitLow_) += profit;
    (weight > 0 ? weightHigh_ : weightLow_) += weight;
  }

  // The sums that leave the signed 32-bit range for some selection, as a
  // French clause ("le total des profits peut sortir ..."), or "" if none.
  // The excess weight - capacity is formed only when it is positive, so its
  // largest value is the one that matters.
  std::string overflowing(std::int32_t capacity) const {
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::vector<std::string> sums;
    if (profitHigh_ > kMax || profitLow_ < kMin) {
      sums.emplace_back("le total des profits");
    }
    if (weightHigh_ > kMax || weightLow_ < kMin) {
      sums.emplace_back("le total des poids");
    }
    if (weightHigh_ - capacity > kMax) {
      sums.emplace_back("l'excès de poids sur la capacité");
    }
    if (sums.empty()) return "";
    std::string clause = sums[0];
    for (std::size_t i = 1; i < sums.size(); ++i) {
      clause += (i + 1 == sums.size() ? " et " : ", ") + sums[i];
    }
    return clause + (sums.size() == 1 ? " peut" : " peuvent") +
           " sortir des entiers signés de 32 bits : un calcul du score en 32 "
           "bits déborderait sur cette instance (knapsack-rs calcule en 64 "
           "bits)";
  }

 private:
  // Sums of the positive and of the negative values: every selection's sum
  // lies between them. At most 2^31 values of magnitude at most 2^31 keep
  // them within 2^62.
  std::int64_t profitHigh_ = 0;
  std::int64_t profitLow_ = 0;
  std::int64_t weightHigh_ = 0;
  std::int64_t weightLow_ = 0;
};
