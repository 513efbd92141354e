/*
 * Feeds items one by one to PenaltyFactor and checks that it reaches the factor Knapsack computes
 * from the same arrays. Once all items are added, warning() is asked with the capacity, and its
 * text is matched against the kind each row expects.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Knapsack.h"
#include "core/PenaltyFactor.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::int32_t> profits;
  std::vector<std::int32_t> weights;
  std::int32_t capacity;
  std::int32_t factor;
  // Which warning: "" none, "0" the unpenalised one, "1" the subset one.
  const char* warning;
};

// In the "subset sum" row each profit equals its weight, so the factor is 1. Items 5 and 9 weigh
// 14 against a capacity of 7 and score 14 - 7 * 1 = 7, more than the 6 of the best choice that
// fits.
TEST(PenaltyFactorTest, IsTheFactorKnapsackComputesAndWarnsWhenWeak) {
  // In the test, not at namespace scope: building the vectors may throw.
  const Case cases[] = {
      {"four items: 7 / 2 truncates to 3",
       {10, 7, 3, 8},
       {5, 2, 4, 6},
       10,
       3,
       ""},
      {"every profit below its weight", {1, 9, 99}, {2, 10, 100}, 5, 0, "0"},
      {"negative profits and weights skipped",
       {2147483647, -5, 50},
       {-2147483648, 3, 0},
       0,
       0,
       "0"},
      {"negative profit over a weight", {-10, 3}, {1, 3}, 1, 1, ""},
      {"largest quotient", {2147483647, 4}, {1, 2}, 0, 2147483647, ""},
      {"subset sum", {5, 9, 1}, {5, 9, 1}, 7, 1, "1"},
      {"factor 1, one profit above its weight", {5, 10}, {5, 9}, 7, 1, ""},
      {"factor 1, one profit below its weight", {5, 8}, {5, 9}, 7, 1, ""},
      // Nothing can weigh more than the capacity: the factor never applies.
      {"capacity holds every item", {1, 2}, {2, 3}, 5, 0, ""},
      {"subset sum within the capacity", {4}, {4}, 4, 1, ""},
      {"no items", {}, {}, 0, 0, ""},
      {"no items, negative capacity", {}, {}, -1, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PenaltyFactor factor;
    for (std::size_t i = 0; i < c.profits.size(); ++i) {
      factor.add(c.profits[i], c.weights[i]);
    }
    EXPECT_EQ(factor.value, c.factor);
    const Knapsack knapsack(c.profits, c.weights, c.capacity);
    EXPECT_EQ(static_cast<double>(factor.value), knapsack.penaltyFactor);

    const std::string warning = factor.warning(c.capacity);
    const std::string kind = std::string(c.warning);
    if (kind.empty()) {
      EXPECT_EQ(warning, "");
    } else {
      // Matches at the start only; the space after the digit keeps "1" from matching a longer
      // number such as 10.
      EXPECT_EQ(warning.rfind("facteur de pénalité " + kind + " ", 0), 0u)
          << warning;
    }
  }
}

}  // namespace
