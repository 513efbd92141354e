// The classical classes of generated knapsack instances, by how an item's
// profit relates to its weight, for a data range R. R / 10 and R / 500 are
// integer divisions. For each item the weight is drawn first, then the
// profit (inverse: the profit, then the weight); each draw is one
// uniformInteger, a value fixed by a formula draws nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "generator/SplitMix64.h"

enum class ItemClass {
  kUncorrelated,  // w, p uniform in 1..R
  kWeakly,        // w in 1..R, p in max(1, w - R/10)..w + R/10
  kStrongly,      // w in 1..R, p = w + R/10
  kInverse,       // p in 1..R, w = p + R/10
  kAlmost,        // w in 1..R, p in w + R/10 - R/500..w + R/10 + R/500
  kSubset,        // w in 1..R, p = w
  kSimilar,       // w in 100000..100100, p in 1..1000; R is not used
};

inline std::optional<ItemClass> itemClassNamed(std::string_view name) {
  if (name == "uncorrelated") return ItemClass::kUncorrelated;
  if (name == "weakly") return ItemClass::kWeakly;
  if (name == "strongly") return ItemClass::kStrongly;
  if (name == "inverse") return ItemClass::kInverse;
  if (name == "almost") return ItemClass::kAlmost;
  if (name == "subset") return ItemClass::kSubset;
  if (name == "similar") return ItemClass::kSimilar;
  return std::nullopt;
}

struct GeneratedItem {
  std::int64_t profit;
  std::int64_t weight;
};

namespace item_classes_detail {
constexpr std::int64_t kSimilarWeightLow = 100000;
constexpr std::int64_t kSimilarWeightHigh = 100100;
constexpr std::int64_t kSimilarProfitHigh = 1000;
}  // namespace item_classes_detail

// The largest profit or weight the class can give, so that a range too
// large for 32-bit values is refused before anything is drawn.
// REQUIRES: 1 <= range < 2^62.
inline std::int64_t largestValue(ItemClass itemClass, std::int64_t range) {
  switch (itemClass) {
    case ItemClass::kUncorrelated:
    case ItemClass::kSubset:
      return range;
    case ItemClass::kWeakly:
    case ItemClass::kStrongly:
    case ItemClass::kInverse:
      return range + range / 10;
    case ItemClass::kAlmost:
      return range + range / 10 + range / 500;
    case ItemClass::kSimilar:
      break;
  }
  return item_classes_detail::kSimilarWeightHigh;
}

// REQUIRES: 1 <= range < 2^62.
inline GeneratedItem drawItem(ItemClass itemClass, std::int64_t range,
                              SplitMix64& random) {
  using item_classes_detail::kSimilarProfitHigh;
  using item_classes_detail::kSimilarWeightHigh;
  using item_classes_detail::kSimilarWeightLow;
  const std::int64_t tenth = range / 10;
  switch (itemClass) {
    case ItemClass::kUncorrelated: {
      const std::int64_t weight = uniformInteger(random, 1, range);
      return {uniformInteger(random, 1, range), weight};
    }
    case ItemClass::kWeakly: {
      // "At least 1" bounds the interval, rather than clamping a draw, so
      // the profit stays uniform over the values it can take.
      const std::int64_t weight = uniformInteger(random, 1, range);
      const std::int64_t low = weight - tenth < 1 ? 1 : weight - tenth;
      return {uniformInteger(random, low, weight + tenth), weight};
    }
    case ItemClass::kStrongly: {
      const std::int64_t weight = uniformInteger(random, 1, range);
      return {weight + tenth, weight};
    }
    case ItemClass::kInverse: {
      const std::int64_t profit = uniformInteger(random, 1, range);
      return {profit, profit + tenth};
    }
    case ItemClass::kAlmost: {
      const std::int64_t weight = uniformInteger(random, 1, range);
      const std::int64_t spread = range / 500;
      return {uniformInteger(random, weight + tenth - spread,
                             weight + tenth + spread),
              weight};
    }
    case ItemClass::kSubset: {
      const std::int64_t weight = uniformInteger(random, 1, range);
      return {weight, weight};
    }
    case ItemClass::kSimilar:
      break;
  }
  const std::int64_t weight =
      uniformInteger(random, kSimilarWeightLow, kSimilarWeightHigh);
  return {uniformInteger(random, 1, kSimilarProfitHigh), weight};
}
