// knapsack-rs-trace INSTANCE EVALUATIONS SEED [OPTIONS]: runs the search that
// knapsack-rs runs with the same three arguments and prints, as CSV on
// stdout, every strict improvement in drawing order, each with its exact
// fitness, total profit and weight and whether it is within the capacity.
// Options write the best solution's items to a file and append the run to
// an IOHprofiler data set. A bad command line is status 2, any other
// failure status 1, each one line on stderr. Ctrl-C or SIGTERM stops the
// search: the rows of the draws made in full are printed, the solution
// written, nothing appended, one line on stderr says how far it got, and the
// program ends by that signal. --part K/N prints one part of the run, for
// a job of its own, and --join makes the run's outputs of all its parts.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Numbers.h"
#include "base/PrintableText.h"
#include "base/SystemReason.h"
#include "base/Text.h"
#include "base/ToolError.h"
#include "base/Writable.h"
#include "cli/Arguments.h"
#include "cli/ProgressLine.h"
#include "cli/StopOnSignal.h"
#include "cli/StoppedLine.h"
#include "cli/ToolMain.h"
#include "core/Knapsack.h"
#include "engine/ParallelScan.h"
#include "ioh/IohDataSet.h"
#include "run/ReadyInstance.h"
#include "run/Run.h"
#include "trace/ExactNumber.h"
#include "trace/PartFile.h"
#include "trace/PartJoin.h"
#include "trace/RunPart.h"
#include "trace/RunTrace.h"
#include "trace/TraceRow.h"

namespace {

constexpr const char* kProgramName = "knapsack-rs-trace";
constexpr const char* kUsage =
    "usage : knapsack-rs-trace INSTANCE EVALUATIONS GRAINE [--solution "
    "FICHIER] [--ioh DOSSIER [--function-id N] [--function-name NOM] "
    "[--instance-id N]] [--part K/N | --join PARTIE...]";
constexpr std::uint64_t kIdMax = std::numeric_limits<std::int32_t>::max();

UsageError usage(const std::string& reason) {
  return usageError(reason, kUsage);
}

struct Options {
  std::uint32_t budget = 0;
  std::uint32_t seed = 0;
  std::optional<std::string> solutionFile;
  std::optional<std::string> iohDirectory;
  std::uint32_t functionId = 1;
  std::optional<std::string> functionName;
  std::uint32_t instanceId = 1;
  // --part K/N, or the files after --join.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> part;
  std::vector<std::string> joinFiles;
};

std::uint32_t idArgument(const std::string& option, const std::string& text,
                         std::uint64_t min) {
  std::uint64_t value = 0;
  if (parseUnsigned(text, kIdMax, value) != NumberStatus::kOk || value < min) {
    throw usage(option + " doit être un entier décimal de " +
                std::to_string(min) + " à " + std::to_string(kIdMax) + " : " +
                ::quoted(text));
  }
  return static_cast<std::uint32_t>(value);
}

// K/N, 1 <= K <= N < 2^32.
std::pair<std::uint32_t, std::uint32_t> partArgument(const std::string& text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::size_t slash = text.find('/');
  std::uint64_t part = 0;
  std::uint64_t parts = 0;
  if (slash == std::string::npos ||
      parseUnsigned(std::string_view(text).substr(0, slash), kMax, part) !=
          NumberStatus::kOk ||
      parseUnsigned(std::string_view(text).substr(slash + 1), kMax, parts) !=
          NumberStatus::kOk ||
      part < 1 || part > parts) {
    throw usage("--part attend K/N, deux entiers décimaux avec 1 ≤ K ≤ N ≤ " +
                std::to_string(kMax) + " : " + ::quoted(text));
  }
  return {static_cast<std::uint32_t>(part), static_cast<std::uint32_t>(parts)};
}

Options parseArguments(int argc, char* argv[]) {
  // An option given first would otherwise be read as the instance's name
  // (or a count) and fail as a missing file.
  for (int i = 1; i < std::min(argc, 4); ++i) {
    if (std::string_view(argv[i]).substr(0, 2) == "--") {
      throw usage("les options viennent après INSTANCE ÉVALUATIONS GRAINE : " +
                  ::quoted(argv[i]));
    }
  }
  if (argc < 4) throw usage(argumentCountReason("au moins 3", argc - 1));
  Options options;
  // EVALUATIONS and SEED, read exactly as knapsack-rs reads them.
  options.budget = argumentValue(argv[2]);
  options.seed = argumentValue(argv[3]);
  bool iohOption = false;  // an option that only --ioh uses
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw usage(option + " attend une valeur");
      return argv[++i];
    };
    // An empty path names no file: said now, with the option's name.
    const auto path = [&](const char* what) {
      std::string text = value();
      if (text.empty())
        throw usage(option + " attend " + what + ", pas un nom vide");
      return text;
    };
    if (option == "--solution") {
      options.solutionFile = path("un fichier");
    } else if (option == "--ioh") {
      options.iohDirectory = path("un dossier");
    } else if (option == "--function-id") {
      options.functionId = idArgument(option, value(), 1);
      iohOption = true;
    } else if (option == "--function-name") {
      options.functionName = value();
      if (!isSafeFunctionName(*options.functionName)) {
        throw usage(
            "--function-name ne prend que des lettres, des chiffres, - et _ "
            ": " +
            ::quoted(*options.functionName));
      }
      iohOption = true;
    } else if (option == "--instance-id") {
      options.instanceId = idArgument(option, value(), 0);
      iohOption = true;
    } else if (option == "--part") {
      options.part = partArgument(value());
    } else if (option == "--join") {
      // Every argument after it is a part file, whatever it looks like.
      for (++i; i < argc; ++i) {
        if (*argv[i] == '\0') {
          throw usage("--join attend des fichiers, pas un nom vide");
        }
        options.joinFiles.emplace_back(argv[i]);
      }
      if (options.joinFiles.empty()) {
        throw usage("--join attend au moins un fichier de partie");
      }
    } else {
      throw usage("option inconnue : " + ::quoted(option));
    }
  }
  if (options.part && !options.joinFiles.empty()) {
    throw usage("--part et --join ne vont pas ensemble");
  }
  if (options.part && (options.solutionFile || options.iohDirectory)) {
    // A part is no run of its own: its files are written by the join.
    throw usage("--solution et --ioh vont avec --join, pas avec --part");
  }
  if (iohOption && !options.iohDirectory) {
    throw usage(
        "--function-id, --function-name et --instance-id vont avec "
        "--ioh");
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

ToolError solutionError(const std::string& path, int reason) {
  return ToolError(
      ToolError::Kind::kOutputUnwritable,
      printable(path, false) +
          ": impossible d'écrire la solution : " + systemReason(reason));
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
  if (!out) throw solutionError(path, errno);
}

// The CSV on stdout.
void printRows(const RunTrace& trace) {
  errno = 0;
  std::cout << csv(trace) << std::flush;
  if (!std::cout) {
    throw ToolError(ToolError::Kind::kOutputUnwritable,
                    "impossible d'écrire la trace : " + systemReason(errno));
  }
}

// The options of a run that shows its progress on a terminal (on stderr,
// erased before anything is written) and stops on Ctrl-C or SIGTERM.
RunOptions watchedRun(ProgressLine& progress) {
  RunOptions runOptions;
  if (progress.enabled()) {
    runOptions.onProgress = [&progress](const ScanProgress& done) {
      progress.update(done);
    };
  }
  runOptions.stop = &StopOnSignal::requested();
  return runOptions;
}

// --part K/N: the part's file on stdout. A part stopped by a signal prints
// nothing (a part file is whole or is not), says so, and ends by the signal.
int printPart(const ReadyInstance& instance, const Options& options) {
  const auto [number, count] = *options.part;
  ProgressLine progress(STDERR_FILENO);
  StopOnSignal signals;
  const RunOptions runOptions = watchedRun(progress);
  // Its range, for the line of a part stopped part-way.
  RunPart part;
  part.evaluations = runEvaluations(options.budget);
  part.part = number;
  part.parts = count;
  RunTrace done;
  try {
    part = runPartOf(instance, options.budget, options.seed, number, count,
                     runOptions);
  } catch (TraceInterrupted& stopped) {
    done = std::move(stopped.done);
  }
  progress.erase();
  if (signals.release()) {
    const std::uint64_t draws =
        part.lastEvaluation() + 1 - part.firstEvaluation();
    std::cerr << kProgramName << ": "
              << stoppedLine(done.evalCount, static_cast<std::uint32_t>(draws),
                             done.rows.empty() ? 0.0 : done.rows.back().fitness)
              << " de la partie " << number << '/' << count
              << " ; rien n'est écrit\n";
    signals.endBySignal();
  }
  errno = 0;
  std::cout << partFileText(part) << std::flush;
  if (!std::cout) {
    throw ToolError(ToolError::Kind::kOutputUnwritable,
                    "impossible d'écrire la partie : " + systemReason(errno));
  }
  return 0;
}

// --join: the run's trace from the files of its parts, each read whole and
// checked before anything is written, one at a time.
RunTrace joinedTrace(const Knapsack& knapsack, const Options& options) {
  PartJoin join(knapsack, options.budget, options.seed);
  for (const std::string& file : options.joinFiles) {
    join.add({printable(file, false), readPartFile(file)});
  }
  if (!runsFast(options.seed))
    throw PartError(PartFailure(PartFailure::Kind::kNeedsGlibc));
  return join.trace();
}

int run(int argc, char* argv[]) {
  if (printedHelp(argc, argv, kUsage)) return 0;
  const Options options = parseArguments(argc, argv);
  warnAboutArguments(kProgramName, argv[2], argv[3]);
  Knapsack knapsack(argv[1]);
  const ReadyInstance instance(knapsack);
  if (options.part) return printPart(instance, options);
  std::optional<IohDataSet> ioh;
  if (options.iohDirectory) {
    ioh.emplace(*options.iohDirectory, options.functionId,
                options.functionName.value_or(iohFunctionName(argv[1])),
                knapsack, options.budget, options.instanceId, options.seed);
    // A run the data set would refuse is refused before it is made.
    ioh->check();
  }
  if (options.solutionFile) {
    const int reason = fileWriteError(*options.solutionFile);
    if (reason != 0) throw solutionError(*options.solutionFile, reason);
  }
  if (!options.joinFiles.empty()) {
    const RunTrace trace = joinedTrace(knapsack, options);
    printRows(trace);
    if (options.solutionFile) writeSolution(*options.solutionFile, trace.best);
    if (ioh) ioh->append(trace);
    return 0;
  }
  // A long run on a terminal shows its progress on stderr, as knapsack-rs
  // does, erased before anything is written.
  ProgressLine progress(STDERR_FILENO);
  StopOnSignal signals;
  RunTrace trace =
      traceRun(instance, options.budget, options.seed, watchedRun(progress))
          .trace;
  progress.erase();
  // A signal that came as the search ended stops the run all the same.
  const bool stopped = signals.release();
  // The rows first: whatever fails after them, they are not lost.
  printRows(trace);
  if (options.solutionFile && !trace.rows.empty()) {
    writeSolution(*options.solutionFile, trace.best);
  }
  if (stopped) {
    // Not appended: a data set's runs all spent their budget.
    std::cerr << kProgramName << ": "
              << stoppedLine(
                     trace.evalCount,
                     std::max<std::uint32_t>(options.budget, 1),
                     trace.rows.empty() ? 0.0 : trace.rows.back().fitness)
              << '\n';
    signals.endBySignal();
  }
  if (ioh) ioh->append(trace);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  return runTool(kProgramName, [&] { return run(argc, argv); });
}
