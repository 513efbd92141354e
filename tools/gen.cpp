// knapsack-rs-gen CLASS N RANGE SEED [CAPACITY_FRACTION]: writes on stdout a
// generated instance of a classical class, in the format knapsack-rs reads.
// The same arguments give the same bytes everywhere (SplitMix64, exact
// capacity). A bad command line is status 2, values that would not fit in
// 32 bits status 1; either way nothing is written. Warnings (sums beyond 32
// bits, a penalty that lets overweight win) leave the instance written.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/Numbers.h"
#include "base/Text.h"
#include "base/ToolError.h"
#include "cli/ToolMain.h"
#include "core/PenaltyFactor.h"
#include "core/ScoringSums.h"
#include "generator/CapacityFraction.h"
#include "generator/InstanceGenerator.h"
#include "generator/ItemClasses.h"
#include "layouts/InstanceOutput.h"

namespace {

constexpr const char* kProgramName = "knapsack-rs-gen";
constexpr const char* kUsage =
    "usage : knapsack-rs-gen CLASSE N R GRAINE [FRACTION], CLASSE parmi "
    "uncorrelated, weakly, strongly, inverse, almost, subset, similar";
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

UsageError usage(const std::string& reason) {
  return usageError(reason, kUsage);
}

// N or R: digits only, from min to 2^31 - 1 (n is an int in knapsack-rs).
std::int64_t countArgument(std::string_view text, const char* name,
                           std::int64_t min) {
  std::uint64_t value = 0;
  if (parseUnsigned(text, kInt32Max, value) != NumberStatus::kOk ||
      static_cast<std::int64_t>(value) < min) {
    throw usage(std::string(name) + " doit être un entier décimal de " +
                std::to_string(min) + " à " + std::to_string(kInt32Max) +
                " : " + quoted(text));
  }
  return static_cast<std::int64_t>(value);
}

GeneratorArguments parseArguments(int argc, char* argv[]) {
  if (argc != 5 && argc != 6) {
    throw usage(argumentCountReason("4 ou 5", argc - 1));
  }
  GeneratorArguments arguments;
  const std::optional<ItemClass> itemClass = itemClassNamed(argv[1]);
  if (!itemClass) throw usage("classe inconnue : " + quoted(argv[1]));
  arguments.itemClass = *itemClass;
  arguments.className = argv[1];
  arguments.count = countArgument(argv[2], "N", 0);
  arguments.range = countArgument(argv[3], "R", 1);
  if (parseUnsigned(argv[4], std::numeric_limits<std::uint64_t>::max(),
                    arguments.seed) != NumberStatus::kOk) {
    throw usage(
        "GRAINE doit être un entier décimal de 0 à 18446744073709551615 : " +
        quoted(argv[4]));
  }
  if (argc == 6) {
    const std::optional<CapacityFraction> fraction =
        parseCapacityFraction(argv[5]);
    if (!fraction) {
      throw usage(
          "FRACTION doit être un nombre décimal de 0 à 1, avec au plus 9 "
          "décimales : " +
          quoted(argv[5]));
    }
    arguments.fraction = *fraction;
  }
  return arguments;
}

int run(int argc, char* argv[]) {
  if (printedHelp(argc, argv, kUsage)) return 0;
  const GeneratorArguments arguments = parseArguments(argc, argv);
  // The items are drawn three times from the same seed, rather than kept:
  // first for the total weight (the capacity must be known to fit before
  // anything is written), then for the profits line, then for the weights
  // line. Memory stays constant whatever N.
  ScoringSums sums;
  PenaltyFactor factor;
  const std::int32_t capacity =
      generatedCapacity(arguments, [&](const GeneratedItem& item) {
        const auto profit = static_cast<std::int32_t>(item.profit);
        const auto weight = static_cast<std::int32_t>(item.weight);
        sums.add(profit, weight);
        factor.add(profit, weight);
      });

  InstanceOutput out;
  out.number(arguments.count);
  out.put('\n');
  for (const bool profits : {true, false}) {
    bool first = true;
    eachGeneratedItem(arguments, [&](const GeneratedItem& item) {
      if (!first) out.put(' ');
      first = false;
      out.number(profits ? item.profit : item.weight);
    });
    out.put('\n');
  }
  out.number(capacity);
  out.put('\n');
  out.finish();

  const std::string overflow = sums.overflowing(capacity);
  if (!overflow.empty()) warn(kProgramName, overflow);
  const std::string weak = factor.warning(capacity);
  if (!weak.empty()) warn(kProgramName, weak);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  return runTool(kProgramName, [&] { return run(argc, argv); });
}
