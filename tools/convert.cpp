// knapsack-rs-convert [--instance NAME] FORMAT FILE: reads an instance in one
// of the layouts of benchmark collections and writes it on stdout in the
// format knapsack-rs reads. A bad input is one line on stderr and status 1,
// a bad command line status 2; nothing is written unless all of it was read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PenaltyFactor.h"
#include "ScoringSums.h"
#include "ToolMain.h"
#include "cli/Text.h"
#include "cli/ToolError.h"
#include "layouts/CsvFormat.h"
#include "layouts/Instance.h"
#include "layouts/InstanceLines.h"
#include "layouts/InstanceOutput.h"
#include "layouts/LineFormats.h"
#include "layouts/LineReader.h"

namespace {

constexpr const char* kProgramName = "knapsack-rs-convert";
constexpr const char* kUsage =
    "usage : knapsack-rs-convert [--instance NOM] FORMAT FICHIER, FORMAT "
    "parmi kp, items, pairs, csv, FICHIER - pour l'entrée standard";

enum class Format { kKp, kItems, kPairs, kCsv };

std::optional<Format> formatNamed(std::string_view name) {
  if (name == "kp") return Format::kKp;
  if (name == "items") return Format::kItems;
  if (name == "pairs") return Format::kPairs;
  if (name == "csv") return Format::kCsv;
  return std::nullopt;
}

UsageError usage(const std::string& reason) {
  return usageError(reason, kUsage);
}

struct Arguments {
  Format format = Format::kKp;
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
  const std::optional<Format> format = formatNamed(positional[0]);
  if (!format) throw usage("format inconnu : " + quoted(positional[0]));
  if (arguments.instance && *format != Format::kCsv) {
    throw usage("--instance ne vaut que pour le format csv");
  }
  arguments.format = *format;
  arguments.fileName = positional[1];
  return arguments;
}

Instance read(const Arguments& arguments, LineReader& reader) {
  switch (arguments.format) {
    case Format::kKp:
      return readKp(reader);
    case Format::kItems:
      return readItems(reader);
    case Format::kPairs:
      return readPairs(reader);
    case Format::kCsv:
      break;
  }
  return readCsv(reader, arguments.instance ? &*arguments.instance : nullptr);
}

int run(int argc, char* argv[]) {
  if (printedHelp(argc, argv, kUsage)) return 0;
  const Arguments arguments = parseArguments(argc, argv);
  LineReader reader(arguments.fileName);
  const Instance instance = read(arguments, reader);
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
