// knapsack-rs-convert [--instance NAME] FORMAT FILE: reads an instance in one
// of the layouts of benchmark collections and writes it on stdout in the
// format knapsack-rs reads. A bad input is one line on stderr and status 1,
// a bad command line status 2; nothing is written unless all of it was read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Text.h"
#include "base/ToolError.h"
#include "cli/ToolMain.h"
#include "core/PenaltyFactor.h"
#include "core/ScoringSums.h"
#include "layouts/Instance.h"
#include "layouts/InstanceLines.h"
#include "layouts/InstanceOutput.h"
#include "layouts/Layouts.h"
#include "layouts/LineReader.h"

namespace {

constexpr const char* kProgramName = "knapsack-rs-convert";
constexpr const char* kUsage =
    "usage : knapsack-rs-convert [--instance NOM] FORMAT FICHIER, FORMAT "
    "parmi kp, items, pairs, csv, FICHIER - pour l'entrée standard";

UsageError usage(const std::string& reason) {
  return usageError(reason, kUsage);
}

struct Arguments {
  Layout format = Layout::kKp;
  std::string fileName;
  std::optional<std::string> instance;
};

// --instance NAME may stand anywhere: before FORMAT, between, or after FILE.
Arguments parseArguments(int argc, char* argv[]) {
  Arguments arguments;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--instance") {
      // Name lines are compared without their surrounding blanks, so the
      // name is too, and an empty one, which no block has, is refused.
      const std::string_view name =
          i + 1 == argc ? std::string_view() : Fields::trimmed(argv[i + 1]);
      if (name.empty()) throw usage("--instance sans nom d'instance");
      if (arguments.instance) throw usage("--instance donné deux fois");
      arguments.instance = std::string(name);
      ++i;
    } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
      throw usage("option inconnue : " + quoted(argument));
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2) {
    throw usage(argumentCountReason("2", static_cast<int>(positional.size())));
  }
  const std::optional<Layout> format = layoutNamed(positional[0]);
  if (!format) throw usage("format inconnu : " + quoted(positional[0]));
  if (arguments.instance && *format != Layout::kCsv) {
    throw usage("--instance ne vaut que pour le format csv");
  }
  arguments.format = *format;
  arguments.fileName = positional[1];
  return arguments;
}

int run(int argc, char* argv[]) {
  if (printedHelp(argc, argv, kUsage)) return 0;
  const Arguments arguments = parseArguments(argc, argv);
  LineReader reader(arguments.fileName);
  const Instance instance =
      readLayout(arguments.format, reader,
                 arguments.instance ? &*arguments.instance : nullptr);
  InstanceOutput out;
  writeInstance(out, instance);

  ScoringSums sums;
  PenaltyFactor factor;
  for (std::size_t i = 0; i < instance.profits.size(); ++i) {
    sums.add(instance.profits[i], instance.weights[i]);
    factor.add(instance.profits[i], instance.weights[i]);
  }
  const std::string overflow = sums.overflowing(instance.capacity);
  if (!overflow.empty()) warn(kProgramName, reader.name() + ": " + overflow);
  const std::string weak = factor.warning(instance.capacity);
  if (!weak.empty()) warn(kProgramName, reader.name() + ": " + weak);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  return runTool(kProgramName, [&] { return run(argc, argv); });
}
