// knapsack-rs-trace INSTANCE EVALUATIONS SEED [OPTIONS]: runs the search that
// knapsack-rs runs with the same three arguments and prints, as CSV on
// stdout, every strict improvement in drawing order, each with its exact
// fitness, total profit and weight and whether it is within the capacity.
// Options write the best solution's items to a file and append the run to
// an IOHprofiler data set. A bad command line is status 2, any other
// failure status 1, each one line on stderr.
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "ExactNumber.h"
#include "Knapsack.h"
#include "RunTrace.h"
#include "Text.h"
#include "ToolError.h"
#include "ToolMain.h"
#include "TraceRow.h"
#include "cli/Arguments.h"
#include "cli/PrintableText.h"
#include "cli/SystemReason.h"

namespace {

constexpr const char* kProgramName = "knapsack-rs-trace";
constexpr const char* kUsage =
    "usage : knapsack-rs-trace INSTANCE EVALUATIONS GRAINE [--solution "
    "FICHIER]";

UsageError usage(const std::string& reason) {
  return usageError(reason, kUsage);
}

struct Options {
  std::uint32_t budget = 0;
  std::uint32_t seed = 0;
  std::optional<std::string> solutionFile;
};

Options parseArguments(int argc, char* argv[]) {
  if (argc < 4) throw usage(argumentCountReason("au moins 3", argc - 1));
  Options options;
  // EVALUATIONS and SEED, read exactly as knapsack-rs reads them.
  options.budget = argumentValue(argv[2]);
  options.seed = argumentValue(argv[3]);
  for (int i = 4; i < argc; ++i) {
    const std::string_view option = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc)
        throw usage(std::string(option) + " attend une valeur");
      return argv[++i];
    };
    if (option == "--solution") {
      options.solutionFile = value();
    } else {
      throw usage("option inconnue : " + quoted(option));
    }
  }
  return options;
}

// The CSV rows, with their header.
std::string csv(const RunTrace& trace) {
  std::string text = "evaluation,fitness,profit,weight,feasible\n";
  for (const TraceRow& row : trace.rows) {
    text += std::to_string(row.evaluation) + ',' + exactNumber(row.fitness) +
            ',' + std::to_string(row.profit) + ',' +
            std::to_string(row.weight) + ',' + (row.feasible ? '1' : '0') +
            '\n';
  }
  return text;
}

// The best solution's items, indices from 0 in increasing order, on one
// line separated by blanks (an empty line when it holds none).
void writeSolution(const std::string& path, const Solution& best) {
  std::string text;
  for (std::size_t i = 0; i < best.bits.size(); ++i) {
    if (!best.bits[i]) continue;
    if (!text.empty()) text += ' ';
    text += std::to_string(i);
  }
  text += '\n';
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out << text << std::flush;
  if (!out) {
    throw ToolError(
        printable(path, false) +
        " : impossible d'écrire la solution : " + systemReason(errno));
  }
}

int run(int argc, char* argv[]) {
  if (printedHelp(argc, argv, kUsage)) return 0;
  const Options options = parseArguments(argc, argv);
  Knapsack knapsack(argv[1]);
  const RunTrace trace = runTrace(knapsack, options.budget, options.seed);
  if (options.solutionFile) writeSolution(*options.solutionFile, trace.best);
  errno = 0;
  std::cout << csv(trace) << std::flush;
  if (!std::cout) {
    throw ToolError("impossible d'écrire la trace : " + systemReason(errno));
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  return runTool(kProgramName, [&] { return run(argc, argv); });
}
