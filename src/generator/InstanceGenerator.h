// The instance knapsack-rs-gen writes for a class, N, R, a seed and a
// capacity fraction: the items drawn from SplitMix64 in order, the capacity
// the exact fraction of their total weight. Arguments whose values could
// leave 32 bits throw GeneratorError before anything is kept.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/ToolError.h"
#include "generator/CapacityFraction.h"
#include "generator/ItemClasses.h"
#include "generator/SplitMix64.h"
#include "layouts/Instance.h"

struct GeneratorArguments {
  ItemClass itemClass = ItemClass::kUncorrelated;
  // The class as the command line named it, for messages.
  std::string className = "uncorrelated";
  std::int64_t count = 0;  // 0 .. 2^31 - 1
  std::int64_t range = 1;  // 1 .. 2^31 - 1
  std::uint64_t seed = 0;
  CapacityFraction fraction{5, 10};
};

// Arguments the generator cannot take, as facts: the programs' French line
// is made of them in what(), other front ends make their own.
class GeneratorError : public ToolError {
 public:
  enum class Reason {
    kRangeTooLarge,     // R lets a value of the class reach `value`
    kCapacityTooLarge,  // the capacity would be `value`, of `totalWeight`
  };

  GeneratorError(Reason failureReason, const GeneratorArguments& arguments,
                 std::uint64_t reached, std::uint64_t weightTotal)
      : ToolError(Kind::kArgumentsOutOfRange,
                  frenchText(failureReason, arguments, reached, weightTotal)),
        reason(failureReason),
        range(arguments.range),
        className(arguments.className),
        value(reached),
        totalWeight(weightTotal) {}

  static constexpr std::int64_t kLimit =
      std::numeric_limits<std::int32_t>::max();

  Reason reason;
  std::int64_t range;
  std::string className;
  std::uint64_t value;
  std::uint64_t totalWeight;

 private:
  static std::string frenchText(Reason reason,
                                const GeneratorArguments& arguments,
                                std::uint64_t value,
                                std::uint64_t totalWeight) {
    if (reason == Reason::kRangeTooLarge) {
      return "R = " + std::to_string(arguments.range) +
             " est trop grand pour la classe " + arguments.className +
             " : une valeur pourrait atteindre " + std::to_string(value) +
             ", au-delà de " + std::to_string(kLimit);
    }
    return "la capacité serait " + std::to_string(value) +
           " (fraction d'un total des poids de " + std::to_string(totalWeight) +
           "), au-delà de " + std::to_string(kLimit) +
           " : réduire N, R ou la fraction";
  }
};

// Calls use(item) for every item, in order. The same arguments draw the
// same items every time, so a caller may go over them again rather than
// keep them.
template <class Use>
void eachGeneratedItem(const GeneratorArguments& arguments, Use&& use) {
  SplitMix64 random(arguments.seed);
  for (std::int64_t i = 0; i < arguments.count; ++i) {
    use(drawItem(arguments.itemClass, arguments.range, random));
  }
}

// Goes over the items once, calling use(item) for each, and returns the
// capacity. Throws GeneratorError when R is too large for the class (before any
// item is drawn) or the capacity would not fit 32 bits.
template <class Use>
std::int32_t generatedCapacity(const GeneratorArguments& arguments, Use&& use) {
  constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
  const std::int64_t largest =
      largestValue(arguments.itemClass, arguments.range);
  if (largest > kInt32Max) {
    throw GeneratorError(GeneratorError::Reason::kRangeTooLarge, arguments,
                         static_cast<std::uint64_t>(largest), 0);
  }
  std::uint64_t totalWeight = 0;
  eachGeneratedItem(arguments, [&](const GeneratedItem& item) {
    use(item);
    totalWeight += static_cast<std::uint64_t>(item.weight);
  });
  const std::uint64_t capacity = capacityFor(totalWeight, arguments.fraction);
  if (capacity > static_cast<std::uint64_t>(kInt32Max)) {
    throw GeneratorError(GeneratorError::Reason::kCapacityTooLarge, arguments,
                         capacity, totalWeight);
  }
  return static_cast<std::int32_t>(capacity);
}

// The whole instance in memory, as the program would write it.
inline Instance generateInstance(const GeneratorArguments& arguments) {
  Instance instance;
  instance.capacity =
      generatedCapacity(arguments, [&](const GeneratedItem& item) {
        instance.profits.push_back(static_cast<std::int32_t>(item.profit));
        instance.weights.push_back(static_cast<std::int32_t>(item.weight));
      });
  return instance;
}
