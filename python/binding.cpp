// knapsack_rs._core: the library's instance, search, trace and data sets for
// Python, a thin front end as the programs are. Arguments arrive checked and
// converted by the package's __init__.py (int32 arrays, integers in range);
// nothing here converts or guesses. Searches release the GIL, obey Ctrl-C,
// report their progress and keep what a stopped search found
// (WatchedCall.h).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WatchedCall.h"
#include "base/ToolError.h"
#include "core/Knapsack.h"
#include "core/ReadFailure.h"
#include "core/Solution.h"
#include "engine/FastRandomSearch.h"
#include "engine/ParallelScan.h"
#include "generator/CapacityFraction.h"
#include "generator/InstanceGenerator.h"
#include "generator/ItemClasses.h"
#include "ioh/DataSetFailure.h"
#include "ioh/IohDataSet.h"
#include "ioh/IohMerge.h"
#include "layouts/Layouts.h"
#include "layouts/LineReader.h"
#include "run/RandomTurns.h"
#include "run/ReadyInstance.h"
#include "run/Run.h"
#include "trace/PartError.h"
#include "trace/PartFile.h"
#include "trace/PartJoin.h"
#include "trace/RunPart.h"
#include "trace/RunTrace.h"
#include "trace/TraceRow.h"

namespace py = pybind11;

#if PY_VERSION_HEX < 0x030C0000
// Set by CPython when a KeyboardInterrupt is left uncaught, which it tells by
// its exact type: the interpreter then ends by SIGINT once it has finalized.
// (Python 3.12 keeps it elsewhere.)
extern "C" {
// NOLINTNEXTLINE(bugprone-reserved-identifier): CPython names it so.
PyAPI_DATA(int) _Py_UnhandledKeyboardInterrupt;
}
#endif

namespace {

// The instance as the module holds it: the Knapsack and what runs on it
// need built once, kept for every call on the same object. Never moved, so
// that the ready instance's reference stays good.
struct ReadyKnapsack : Knapsack {
  explicit ReadyKnapsack(Knapsack&& knapsack)
      : Knapsack(std::move(knapsack)), ready(*this) {}
  ReadyInstance ready;
};

std::unique_ptr<ReadyKnapsack> readyKnapsack(Knapsack knapsack) {
  return std::make_unique<ReadyKnapsack>(std::move(knapsack));
}

// Whether the engine serves the seed, asked from Python: another thread's
// plain search may hold the generator for long, and the interpreter must not
// wait with it.
bool fastForCall(std::uint32_t seed) {
  return WatchedCall::withoutGil([&] { return runsFast(seed); });
}

// Below this much work a call ends within about 15 ms, soon enough for
// Ctrl-C, and watching it would cost more than it is worth: a thread start,
// about 80 µs. Work counts item-evaluations plus kDrawWork per draw, what a
// draw costs beyond its items (four items take as long as about 36).
constexpr std::uint64_t kWatchedFastWork = std::uint64_t{1} << 26;
constexpr std::uint64_t kWatchedPlainWork = std::uint64_t{1} << 20;
constexpr std::uint64_t kDrawWork = 32;
// How often the engine tells a watched call how far it has got.
constexpr std::chrono::milliseconds kEngineProgressInterval{20};

std::uint64_t workOf(const Knapsack& knapsack, std::uint64_t evaluations) {
  return evaluations * (knapsack.itemCount + kDrawWork);
}

// RunOptions for a call: its stop flag, and its progress when it reports
// one, in what the run counts (draws for one run, runs for many).
RunOptions optionsFor(WatchedCall& call, unsigned threadCount) {
  RunOptions options;
  options.threadCount = threadCount;
  options.stop = &call.stop;
  if (call.reportsProgress()) {
    options.onProgress = [&call](const ScanProgress& done) {
      call.setDone(done.drawsDone);
    };
    options.progressInterval = kEngineProgressInterval;
  }
  return options;
}

// The best's fitness, profit, weight and feasibility, of a run that made a
// draw.
TraceRow bestRow(const Knapsack& knapsack, const SearchRun& run) {
  TraceRow row;
  row.evaluation = run.evalCount;
  row.fitness = run.best.fitness;
  row.profit = run.profit;
  row.weight = run.weight;
  row.feasible = run.weight <= knapsack.capacity;
  return row;
}

py::array_t<bool> bitsArray(const Solution& solution) {
  py::array_t<bool> bits(static_cast<py::ssize_t>(solution.bits.size()));
  bool* out = bits.mutable_data();
  for (std::size_t i = 0; i < solution.bits.size(); ++i) {
    out[i] = solution.bits[i];
  }
  return bits;
}

template <class T>
py::array_t<T> arrayOf(const std::vector<T>& values) {
  py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

std::vector<std::int32_t> vectorOf(
    const py::array_t<std::int32_t, py::array::c_style>& values) {
  if (values.ndim() != 1) throw std::invalid_argument("a 1-D array expected");
  return {values.data(), values.data() + values.size()};
}

py::object resultTuple(const Knapsack& knapsack, const SearchRun& result) {
  if (result.evalCount == 0) return py::none();
  const TraceRow row = bestRow(knapsack, result);
  return py::make_tuple(result.evalCount, row.fitness, bitsArray(result.best),
                        row.profit, row.weight, row.feasible);
}

py::tuple traceTuple(const RunTrace& result) {
  const std::size_t rows = result.rows.size();
  std::vector<std::uint64_t> evaluation(rows);
  std::vector<double> fitness(rows);
  std::vector<std::int64_t> profit(rows);
  std::vector<std::int64_t> weight(rows);
  py::array_t<bool> feasible(static_cast<py::ssize_t>(rows));
  for (std::size_t i = 0; i < rows; ++i) {
    evaluation[i] = result.rows[i].evaluation;
    fitness[i] = result.rows[i].fitness;
    profit[i] = result.rows[i].profit;
    weight[i] = result.rows[i].weight;
    feasible.mutable_data()[i] = result.rows[i].feasible;
  }
  return py::make_tuple(result.evalCount, arrayOf(evaluation), arrayOf(fitness),
                        arrayOf(profit), arrayOf(weight), feasible,
                        bitsArray(result.best));
}

// Every call answers (payload, complete, error): its result, or what the
// draws made in full give when it was stopped (None for none), whether it
// ran to its end, and the exception that stopped it (None when it ran to its
// end or the interpreter stopped it as it exits). The package raises what
// the user sees.
py::tuple outcome(const py::object& payload, bool complete,
                  const WatchedCall& call) {
  return py::make_tuple(payload, complete, call.error());
}

py::tuple run(ReadyKnapsack& knapsack, std::uint32_t evaluations,
              std::uint32_t seed, unsigned threadCount,
              const py::object& progress) {
  WatchedCall call(evaluations, progress);
  const bool fast = fastForCall(seed);
  const std::uint64_t work = workOf(knapsack, evaluations);
  SearchRun result;
  call.run(work >= (fast ? kWatchedFastWork : kWatchedPlainWork), [&] {
    result = runSearch(knapsack.ready, evaluations, seed,
                       optionsFor(call, threadCount));
  });
  return outcome(resultTuple(knapsack, result), result.complete, call);
}

py::tuple trace(ReadyKnapsack& knapsack, std::uint32_t evaluations,
                std::uint32_t seed, unsigned threadCount,
                const py::object& progress) {
  WatchedCall call(evaluations, progress);
  const bool fast = fastForCall(seed);
  const std::uint64_t work = workOf(knapsack, evaluations);
  TracedRun result;
  call.run(work >= (fast ? kWatchedFastWork : kWatchedPlainWork), [&] {
    result = traceRun(knapsack.ready, evaluations, seed,
                      optionsFor(call, threadCount));
  });
  return outcome(result.trace.evalCount == 0
                     ? py::object(py::none())
                     : py::object(traceTuple(result.trace)),
                 result.complete, call);
}

// Whether many runs are worth watching: as for one, their work summed.
bool watchedMany(const Knapsack& knapsack, std::uint32_t evaluations,
                 std::size_t count) {
  return static_cast<double>(workOf(knapsack, evaluations)) *
             static_cast<double>(count) >=
         static_cast<double>(kWatchedFastWork);
}

std::vector<std::uint32_t> seedsOf(
    const py::array_t<std::uint32_t, py::array::c_style>& seeds) {
  return {seeds.data(), seeds.data() + seeds.size()};
}

// The runs of every seed: arrays of their results, and which ran to their
// end (all of them unless the call was stopped).
py::tuple runMany(ReadyKnapsack& knapsack, std::uint32_t evaluations,
                  const py::array_t<std::uint32_t, py::array::c_style>& seeds,
                  unsigned threadCount, const py::object& progress) {
  const std::vector<std::uint32_t> seedList = seedsOf(seeds);
  const std::size_t count = seedList.size();
  WatchedCall call(count, progress);
  std::vector<SearchRun> results(count);
  call.run(watchedMany(knapsack, evaluations, count), [&] {
    results = runSeeds(knapsack.ready, evaluations, seedList,
                       optionsFor(call, threadCount));
  });
  std::vector<std::uint32_t> evalCount(count);
  std::vector<double> fitness(count);
  std::vector<std::int64_t> profit(count);
  std::vector<std::int64_t> weight(count);
  py::array_t<bool> feasible(static_cast<py::ssize_t>(count));
  py::array_t<bool> done(static_cast<py::ssize_t>(count));
  bool complete = true;
  for (std::size_t i = 0; i < count; ++i) {
    const TraceRow row = bestRow(knapsack, results[i]);
    evalCount[i] = results[i].evalCount;
    fitness[i] = row.fitness;
    profit[i] = row.profit;
    weight[i] = row.weight;
    feasible.mutable_data()[i] = row.feasible;
    done.mutable_data()[i] = results[i].complete;
    complete = complete && results[i].complete;
  }
  return outcome(
      py::make_tuple(arrayOf(evalCount), arrayOf(fitness), arrayOf(profit),
                     arrayOf(weight), feasible, done),
      complete, call);
}

// The traces of every seed, None for those that did not run to their end.
py::tuple traceMany(ReadyKnapsack& knapsack, std::uint32_t evaluations,
                    const py::array_t<std::uint32_t, py::array::c_style>& seeds,
                    unsigned threadCount, const py::object& progress) {
  const std::vector<std::uint32_t> seedList = seedsOf(seeds);
  const std::size_t count = seedList.size();
  WatchedCall call(count, progress);
  std::vector<TracedRun> traces(count);
  call.run(watchedMany(knapsack, evaluations, count), [&] {
    traces = traceSeeds(knapsack.ready, evaluations, seedList,
                        optionsFor(call, threadCount));
  });
  py::list out;
  bool complete = true;
  for (std::size_t i = 0; i < count; ++i) {
    out.append(traces[i].complete ? py::object(traceTuple(traces[i].trace))
                                  : py::object(py::none()));
    complete = complete && traces[i].complete;
  }
  return outcome(out, complete, call);
}

// An uncaught Interrupted ends the program as an uncaught KeyboardInterrupt
// does, by SIGINT after the interpreter has finalized: a shell loop running
// the script stops as it would.
void endBySigint() {
#if PY_VERSION_HEX < 0x030C0000
  _Py_UnhandledKeyboardInterrupt = 1;
#endif
}

// One score per row of a 2-D array of solutions, each scored as the search
// scores its draws.
py::array_t<double> fitness(
    Knapsack& knapsack,
    const py::array_t<bool, py::array::c_style>& solutions) {
  if (solutions.ndim() != 2 ||
      solutions.shape(1) != static_cast<py::ssize_t>(knapsack.itemCount)) {
    throw std::invalid_argument("an array of n columns expected");
  }
  const auto rows = static_cast<std::size_t>(solutions.shape(0));
  const std::size_t n = knapsack.itemCount;
  py::array_t<double> scores(static_cast<py::ssize_t>(rows));
  const bool* bits = solutions.data();
  double* out = scores.mutable_data();
  const py::gil_scoped_release release;
  Solution solution;
  for (std::size_t r = 0; r < rows; ++r) {
    solution.bits.assign(bits + r * n, bits + (r + 1) * n);
    knapsack(solution);
    out[r] = solution.fitness;
  }
  return scores;
}

// The parts of a split run, as knapsack-rs-trace --part and --join make
// them: a part travels as its file's text, read by the same reader.

py::bytes tracePart(ReadyKnapsack& knapsack, std::uint32_t evaluations,
                    std::uint32_t seed, std::uint32_t part, std::uint32_t parts,
                    unsigned threadCount) {
  if (!fastForCall(seed)) {
    throw PartError(PartFailure(PartFailure::Kind::kNeedsGlibc));
  }
  // A stopped part keeps nothing: Ctrl-C's KeyboardInterrupt is raised.
  WatchedCall call(0, py::none());
  RunPart found;
  bool complete = false;
  call.run(workOf(knapsack, evaluations / parts) >= kWatchedFastWork, [&] {
    RunOptions options;
    options.threadCount = threadCount;
    options.stop = &call.stop;
    try {
      found =
          runPartOf(knapsack.ready, evaluations, seed, part, parts, options);
      complete = true;
    } catch (const TraceInterrupted&) {
    }
  });
  const py::object error = call.error();
  if (!error.is_none()) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())),
                    error.ptr());
    throw py::error_already_set();
  }
  if (!complete) {
    PyErr_SetString(PyExc_KeyboardInterrupt, "the interpreter is exiting");
    throw py::error_already_set();
  }
  return py::bytes(partFileText(found));
}

// The part's number, count, budget, seed and rows; PartError when the text
// is not a whole part file. `name` is the part's file (or empty), as bytes:
// only the package's message shows it.
py::tuple readPart(const std::string& text, const std::string& name) {
  const RunPart part = parsePartFile(text, name);
  RunTrace rows;
  rows.rows = part.rows;
  rows.best = part.best;
  return py::make_tuple(part.part, part.parts, part.evaluations, part.seed,
                        part.itemCount, part.firstEvaluation(),
                        part.lastEvaluation(), traceTuple(rows));
}

// `names`: each part's file (or empty), as for readPart().
py::tuple joinTrace(const Knapsack& knapsack, std::uint32_t evaluations,
                    std::uint32_t seed, const std::vector<std::string>& texts,
                    const std::vector<std::string>& names) {
  if (!fastForCall(seed))
    throw PartError(PartFailure(PartFailure::Kind::kNeedsGlibc));
  RunTrace trace;
  {
    const py::gil_scoped_release release;
    PartJoin join(knapsack, evaluations, seed);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      join.add({names[i], parsePartFile(texts[i], names[i])});
    }
    trace = join.trace();
  }
  return traceTuple(trace);
}

Knapsack knapsackOf(Instance instance) {
  return {std::move(instance.profits), std::move(instance.weights),
          instance.capacity};
}

void writeIoh(const std::string& directory, std::uint32_t functionId,
              const std::string& functionName, std::uint32_t instanceId,
              const Knapsack& knapsack, std::uint32_t evaluations,
              std::uint32_t seed,
              const py::array_t<std::uint64_t, py::array::c_style>& evaluation,
              const py::array_t<double, py::array::c_style>& fitness) {
  // The data file holds each row's evaluation and fitness: the rest of a
  // row is not needed to append the run.
  RunTrace trace;
  trace.evalCount = evaluations;
  trace.rows.resize(static_cast<std::size_t>(evaluation.size()));
  for (std::size_t i = 0; i < trace.rows.size(); ++i) {
    trace.rows[i].evaluation = evaluation.data()[i];
    trace.rows[i].fitness = fitness.data()[i];
  }
  const py::gil_scoped_release release;
  // As knapsack-rs-trace --ioh does: refused before, appended after.
  const IohDataSet dataSet(directory, functionId, functionName, knapsack,
                           evaluations, instanceId, seed);
  dataSet.check();
  dataSet.append(trace);
}

// The data set of a run of the caller's own search (Instance.logged): the
// same checks and files as a run of random search, under another algorithm.
IohDataSet loggedDataSet(const std::string& directory,
                         const std::string& algorithm, std::uint32_t functionId,
                         const std::string& functionName,
                         std::uint32_t instanceId, const Knapsack& knapsack,
                         std::uint32_t budget, std::uint32_t seed) {
  return IohDataSet(directory, functionId, functionName, knapsack, budget,
                    instanceId, seed, algorithm);
}

void checkLogged(const std::string& directory, const std::string& algorithm,
                 std::uint32_t functionId, const std::string& functionName,
                 std::uint32_t instanceId, const Knapsack& knapsack,
                 std::uint32_t budget, std::uint32_t seed) {
  const py::gil_scoped_release release;
  loggedDataSet(directory, algorithm, functionId, functionName, instanceId,
                knapsack, budget, seed)
      .check();
}

// Appends the improvements (evaluation counted from 1, fitness) of a run
// recorded at its budget: a run that stopped early carries its best there.
void appendLogged(
    const std::string& directory, const std::string& algorithm,
    std::uint32_t functionId, const std::string& functionName,
    std::uint32_t instanceId, const Knapsack& knapsack, std::uint32_t budget,
    std::uint32_t seed,
    const py::array_t<std::uint64_t, py::array::c_style>& evaluation,
    const py::array_t<double, py::array::c_style>& fitness) {
  RunTrace trace;
  trace.evalCount = budget;
  trace.rows.resize(static_cast<std::size_t>(evaluation.size()));
  for (std::size_t i = 0; i < trace.rows.size(); ++i) {
    trace.rows[i].evaluation = evaluation.data()[i];
    trace.rows[i].fitness = fitness.data()[i];
  }
  const py::gil_scoped_release release;
  loggedDataSet(directory, algorithm, functionId, functionName, instanceId,
                knapsack, budget, seed)
      .append(trace);
}

// The library's failures reach Python as their facts: knapsack_rs._errors
// makes the exception (English, OSError for the file system) of them.
const char* fieldKindName(FieldName::Kind kind) {
  switch (kind) {
    case FieldName::Kind::kName:
      return "name";
    case FieldName::Kind::kItemCount:
      return "item_count";
    case FieldName::Kind::kCapacity:
      return "capacity";
    case FieldName::Kind::kOptimum:
      return "optimum";
    case FieldName::Kind::kTime:
      return "time";
    case FieldName::Kind::kId:
      return "id";
    case FieldName::Kind::kProfit:
      return "profit";
    case FieldName::Kind::kWeight:
      return "weight";
    case FieldName::Kind::kChoice:
      return "choice";
    case FieldName::Kind::kSeparator:
      break;
  }
  return "separator";
}

const char* readFailureKindName(ReadFailure::Kind kind) {
  using Kind = ReadFailure::Kind;
  switch (kind) {
    case Kind::kCannotOpen:
      return "cannot_open";
    case Kind::kCannotRead:
      return "cannot_read";
    case Kind::kReadError:
      return "read_error";
    case Kind::kEndOfFile:
      return "end_of_file";
    case Kind::kNotInteger:
      return "not_integer";
    case Kind::kOutOfRange:
      return "out_of_range";
    case Kind::kLineTooLong:
      return "line_too_long";
    case Kind::kMissingField:
      return "missing_field";
    case Kind::kExtraText:
      return "extra_text";
    case Kind::kKeyExpected:
      return "key_expected";
    case Kind::kEarlySeparator:
      return "early_separator";
    case Kind::kSeparatorExpected:
      return "separator_expected";
    case Kind::kNotDecimal:
      return "not_decimal";
    case Kind::kWrongId:
      return "wrong_id";
    case Kind::kNoInstance:
      return "no_instance";
    case Kind::kNoInstanceNamed:
      break;
  }
  return "no_instance_named";
}

py::dict readFailureFacts(const ReadFailure& f) {
  py::dict facts;
  facts["kind"] = readFailureKindName(f.kind);
  facts["file"] = py::bytes(f.file);
  facts["path"] = py::bytes(f.file);
  facts["standard_input"] = f.standardInput;
  facts["line"] = f.line;
  facts["field"] = fieldKindName(f.field.kind);
  facts["item"] = f.field.item;
  facts["item_field"] = f.field.isItemField();
  facts["token"] = py::bytes(f.token);
  facts["token_cut"] = f.tokenCut;
  facts["min"] = f.min;
  facts["max"] = f.max;
  facts["errno"] = f.errorNumber;
  facts["declared"] = f.declared;
  facts["found"] = f.found;
  facts["key"] = py::bytes(f.key);
  facts["first"] = py::bytes(f.first);
  facts["last"] = py::bytes(f.last);
  return facts;
}

py::dict generatorFailureFacts(const GeneratorError& e) {
  py::dict facts;
  facts["kind"] = e.reason == GeneratorError::Reason::kRangeTooLarge
                      ? "range_too_large"
                      : "capacity_too_large";
  facts["r"] = e.range;
  facts["class_name"] = e.className;
  facts["value"] = e.value;
  facts["total_weight"] = e.totalWeight;
  facts["limit"] = GeneratorError::kLimit;
  return facts;
}

const char* dataSetKindName(DataSetFailure::Kind kind) {
  using Kind = DataSetFailure::Kind;
  switch (kind) {
    case Kind::kSystem:
      return "system";
    case Kind::kNotWritable:
      return "not_writable";
    case Kind::kNotAFolder:
      return "not_a_folder";
    case Kind::kIncomplete:
      return "incomplete";
    case Kind::kNotMetaData:
      return "not_meta_data";
    case Kind::kMissingData:
      return "missing_data";
    case Kind::kNotDataFile:
      return "not_data_file";
    case Kind::kBlockCount:
      return "block_count";
    case Kind::kBlockBytes:
      return "block_bytes";
    case Kind::kUnreadableKey:
      return "unreadable_key";
    case Kind::kOtherValue:
      return "other_value";
    case Kind::kOtherInstance:
      return "other_instance";
    case Kind::kThirdLine:
      return "third_line";
    case Kind::kUnreadableEntry:
      return "unreadable_entry";
    case Kind::kNoSeeds:
      return "no_seeds";
    case Kind::kOtherBudget:
      return "other_budget";
    case Kind::kDuplicate:
      return "duplicate";
    case Kind::kOtherName:
      return "other_name";
    case Kind::kCannotRead:
      return "cannot_read";
    case Kind::kTwoInfoFiles:
      return "two_info_files";
    case Kind::kNoDataSet:
      return "no_data_set";
    case Kind::kNotOfFormat:
      return "not_of_format";
    case Kind::kOtherAttribute:
      return "other_attribute";
    case Kind::kUnreadableHeader:
      return "unreadable_header";
    case Kind::kEntryWithoutSeed:
      return "entry_without_seed";
    case Kind::kTwoBudgets:
      return "two_budgets";
    case Kind::kNoDigest:
      return "no_digest";
    case Kind::kListedTwice:
      return "listed_twice";
    case Kind::kShortData:
      return "short_data";
    case Kind::kNotTheirBlocks:
      return "not_their_blocks";
    case Kind::kDoesNotFit:
      return "does_not_fit";
    case Kind::kRunElsewhere:
      break;
  }
  return "run_elsewhere";
}

py::dict dataSetFailureFacts(const DataSetFailure& f) {
  py::dict facts;
  facts["kind"] = dataSetKindName(f.kind);
  facts["file"] = py::bytes(f.file);
  facts["path"] = py::bytes(f.file);
  facts["errno"] = f.errorNumber;
  facts["count"] = f.count;
  facts["expected"] = f.expected;
  facts["key"] = f.key;
  facts["theirs"] = py::bytes(f.theirs);
  facts["ours"] = py::bytes(f.ours);
  facts["other"] = py::bytes(f.other);
  facts["zero_seed"] = f.zeroSeed;
  facts["merging"] = f.merging;
  return facts;
}

const char* partKindName(PartFailure::Kind kind) {
  using Kind = PartFailure::Kind;
  switch (kind) {
    case Kind::kCannotRead:
      return "cannot_read";
    case Kind::kNotPartFile:
      return "not_part_file";
    case Kind::kOtherVersion:
      return "other_version";
    case Kind::kIncomplete:
      return "incomplete";
    case Kind::kKeyExpected:
      return "key_expected";
    case Kind::kNotNumber:
      return "not_number";
    case Kind::kBadDigest:
      return "bad_digest";
    case Kind::kNoEvaluations:
      return "no_evaluations";
    case Kind::kZeroSeed:
      return "zero_seed";
    case Kind::kPartExpected:
      return "part_expected";
    case Kind::kPartOutOfRange:
      return "part_out_of_range";
    case Kind::kOtherDraws:
      return "other_draws";
    case Kind::kNoRows:
      return "no_rows";
    case Kind::kNotRow:
      return "not_row";
    case Kind::kFirstRow:
      return "first_row";
    case Kind::kRowOrder:
      return "row_order";
    case Kind::kBestDigits:
      return "best_digits";
    case Kind::kBestBeyond:
      return "best_beyond";
    case Kind::kAfterEnd:
      return "after_end";
    case Kind::kOtherInstance:
      return "other_instance";
    case Kind::kOtherBudget:
      return "other_budget";
    case Kind::kOtherSeed:
      return "other_seed";
    case Kind::kRowNotScored:
      return "row_not_scored";
    case Kind::kBestNotLastRow:
      return "best_not_last_row";
    case Kind::kOtherCount:
      return "other_count";
    case Kind::kGivenTwice:
      return "given_twice";
    case Kind::kMissing:
      return "missing";
    case Kind::kNeedsGlibc:
      break;
  }
  return "needs_glibc";
}

py::dict partFailureFacts(const PartFailure& f) {
  py::dict facts;
  facts["kind"] = partKindName(f.kind);
  facts["name"] = py::bytes(f.name);
  facts["path"] =
      f.name.empty() ? py::object(py::none()) : py::object(py::bytes(f.name));
  facts["line"] = f.line;
  facts["key"] = f.key;
  facts["token"] = py::bytes(f.token);
  facts["token_cut"] = f.tokenCut;
  facts["cut"] = f.cut;
  facts["max"] = f.max;
  facts["errno"] = f.errorNumber;
  facts["part"] = f.part;
  facts["parts"] = f.parts;
  facts["evaluations"] = f.evaluations;
  facts["first"] = f.first;
  facts["last"] = f.last;
  facts["evaluation"] = f.evaluation;
  facts["found"] = f.found;
  facts["expected"] = f.expected;
  facts["theirs"] = py::bytes(f.theirs);
  facts["ours"] = py::bytes(f.ours);
  facts["index"] = f.index;
  facts["other"] = py::bytes(f.other);
  facts["other_index"] = f.otherIndex;
  facts["missing"] = f.missing;
  return facts;
}

const char* errorKindName(ToolError::Kind kind) {
  using Kind = ToolError::Kind;
  switch (kind) {
    case Kind::kUsage:
      return "usage";
    case Kind::kInputUnreadable:
      return "input_unreadable";
    case Kind::kOutputUnwritable:
      return "output_unwritable";
    case Kind::kInstanceInvalid:
      return "instance_invalid";
    case Kind::kPartRefused:
      return "part_refused";
    case Kind::kDataSetRefused:
      return "data_set_refused";
    case Kind::kArgumentsOutOfRange:
      break;
  }
  return "arguments_out_of_range";
}

// Sets the exception that knapsack_rs._errors.failure() makes of what
// failed and the facts; "path" is the file an OSError names, None for none.
void raiseMade(const ToolError& error, const py::dict& facts) {
  const py::object made =
      py::module_::import("knapsack_rs._errors")
          .attr("failure")(errorKindName(error.kind), facts);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(made.ptr())), made.ptr());
}

void registerErrorTranslators() {
  // pybind11 calls translators through a pointer to a function taking the
  // exception_ptr by value.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const InstanceError& e) {
      raiseMade(e, readFailureFacts(e.failure()));
    } catch (const DataSetError& e) {
      raiseMade(e, dataSetFailureFacts(e.failure()));
    } catch (const GeneratorError& e) {
      raiseMade(e, generatorFailureFacts(e));
    } catch (const PartError& e) {
      raiseMade(e, partFailureFacts(e.failure()));
    }
  });
}

// The instance knapsack-rs-gen makes of these arguments.
std::unique_ptr<ReadyKnapsack> generateKnapsack(const std::string& kind,
                                                std::int64_t count,
                                                std::int64_t range,
                                                std::uint64_t seed,
                                                const std::string& fraction) {
  GeneratorArguments arguments;
  const std::optional<ItemClass> itemClass = itemClassNamed(kind);
  if (!itemClass) throw std::invalid_argument("unknown kind: " + kind);
  arguments.itemClass = *itemClass;
  arguments.className = kind;
  arguments.count = count;
  arguments.range = range;
  arguments.seed = seed;
  const std::optional<CapacityFraction> parsed =
      parseCapacityFraction(fraction);
  if (!parsed) {
    throw std::invalid_argument(
        "fraction must be a decimal from 0 to 1 with at most 9 decimals, "
        "got " +
        fraction);
  }
  arguments.fraction = *parsed;
  const py::gil_scoped_release release;
  return readyKnapsack(knapsackOf(generateInstance(arguments)));
}

// The module's instances, and how they are loaded, converted or generated.
void defineInstances(py::module_& m) {
  // The instance's items, which every function taking a Knapsack reads; the
  // module's instances are all ReadyKnapsack, made below.
  py::class_<Knapsack>(m, "Items")
      .def_readonly("item_count", &Knapsack::itemCount)
      .def_readonly("capacity", &Knapsack::capacity)
      .def_readonly("penalty_factor", &Knapsack::penaltyFactor)
      .def_property_readonly(
          "profits", [](const Knapsack& k) { return arrayOf(k.profits); })
      .def_property_readonly(
          "weights", [](const Knapsack& k) { return arrayOf(k.weights); });
  py::class_<ReadyKnapsack, Knapsack>(m, "Knapsack")
      .def(py::init(
          [](const py::array_t<std::int32_t, py::array::c_style>& profits,
             const py::array_t<std::int32_t, py::array::c_style>& weights,
             std::int32_t capacity) {
            return readyKnapsack(
                Knapsack(vectorOf(profits), vectorOf(weights), capacity));
          }));
  m.def("load", [](const std::string& path) {
    const py::gil_scoped_release release;
    return readyKnapsack(Knapsack(path.c_str()));
  });
  m.def("load_layout", [](const std::string& path, const std::string& layout,
                          const std::optional<std::string>& name) {
    const std::optional<Layout> chosen = layoutNamed(layout);
    if (!chosen) throw std::invalid_argument("unknown layout: " + layout);
    const py::gil_scoped_release release;
    LineReader reader(path);
    return readyKnapsack(
        knapsackOf(readLayout(*chosen, reader, name ? &*name : nullptr)));
  });
  m.def("generate", &generateKnapsack);
}

// Runs, traces, and the parts of a split run; and what the interpreter's
// exit needs of the calls still running.
void defineRuns(py::module_& m) {
  m.def("fitness", &fitness);
  m.def("run", &run);
  m.def("trace", &trace);
  m.def("run_many", &runMany);
  m.def("trace_many", &traceMany);
  // For the interpreter's exit: every running call asked to stop, and how
  // many have not yet returned.
  m.def("stop_all", &WatchedCall::stopAll);
  m.def("running_calls", &WatchedCall::runningCount);
  m.def("end_by_sigint", &endBySigint);
  RandomTurns::install();
  WatchedCall::install();
  // The parts of a split run.
  m.def("trace_part", &tracePart);
  m.def("read_part", &readPart);
  m.def("join_parts", &joinTrace);
}

// IOHprofiler data sets: the logged runs, appends and merges.
void defineDataSets(py::module_& m) {
  m.def("write_ioh", &writeIoh);
  // knapsack-rs-merge: the paths come as bytes, the file system's own.
  m.def("merge", [](const std::string& destination,
                    const std::vector<std::string>& sources) {
    const py::gil_scoped_release release;
    IohMerge(destination, sources).merge();
  });
  m.def("ioh_function_name", &iohFunctionName);
  m.def("is_safe_function_name",
        [](const std::string& name) { return isSafeFunctionName(name); });
  m.def("engine_available", [] { return fastForCall(1); });
  m.def("usable_cpu_count", &usableCpuCount);
  m.def("check_logged", &checkLogged);
  m.def("append_logged", &appendLogged);
  m.def("instance_digest", [](const Knapsack& knapsack) {
    return std::stoull(instanceDigest(knapsack), nullptr, 16);
  });
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The knapsack-rs library: see the knapsack_rs package.";
  registerErrorTranslators();
  defineInstances(m);
  defineRuns(m);
  defineDataSets(m);
}
