// knapsack-rs-convert [--instance NAME] FORMAT FILE: reads an instance in one
// of the layouts of benchmark collections and writes it on stdout in the
// format knapsack-rs reads. A bad input is one line on stderr and status 1,
// a bad command line status 2; nothing is written unless all of it was read.
#include <cstddef>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CsvFormat.h"
#include "Instance.h"
#include "InstanceOutput.h"
#include "LineFormats.h"
#include "LineReader.h"
#include "ScoringSums.h"
#include "Text.h"
#include "ToolError.h"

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
  return UsageError(reason + " ; " + kUsage);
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
      if (i + 1 == argc) throw usage("--instance sans nom d'instance");
      if (arguments.instance) throw usage("--instance donné deux fois");
      arguments.instance = argv[++i];
    } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
      throw usage("option inconnue : " + quoted(argument));
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2) {
    throw usage("2 arguments attendus, " + std::to_string(positional.size()) +
                " donnés");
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
  const Arguments arguments = parseArguments(argc, argv);
  LineReader reader(arguments.fileName);
  const Instance instance = read(arguments, reader);
  InstanceOutput out;
  writeInstance(out, instance);

  ScoringSums sums;
  for (std::size_t i = 0; i < instance.profits.size(); ++i) {
    sums.add(instance.profits[i], instance.weights[i]);
  }
  const std::string overflow = sums.overflowing(instance.capacity);
  if (!overflow.empty()) {
    std::cerr << kProgramName << ": attention : " << reader.name() << ": "
              << overflow << '\n';
  }
  return 0;
}

int fail(int status, const char* message) {
  std::cerr << kProgramName << ": " << message << '\n';
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    return run(argc, argv);
  } catch (const UsageError& e) {
    return fail(2, e.what());
  } catch (const std::bad_alloc&) {
    return fail(1, "mémoire insuffisante");
  } catch (const std::exception& e) {
    return fail(1, e.what());
  }
}
