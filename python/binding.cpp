// knapsack_rs._core: the library's instance, search, trace and data sets for
// Python, a thin front end as the programs are. Arguments arrive checked and
// converted by the package's __init__.py (int32 arrays, integers in range);
// nothing here converts or guesses. Long calls release the GIL and obey
// Ctrl-C.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Knapsack.h"
#include "RandomSearch.h"
#include "ReadFailure.h"
#include "Solution.h"
#include "cli/CountingEval.h"
#include "cli/ToolError.h"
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
#include "trace/PartError.h"
#include "trace/PartFile.h"
#include "trace/PartJoin.h"
#include "trace/RunPart.h"
#include "trace/RunTrace.h"
#include "trace/TraceRow.h"

namespace py = pybind11;

namespace {

// srandom() and random() share one state per process: the platform check
// and the plain search take turns through this, whichever Python thread
// calls them.
std::mutex& randomMutex() {
  static std::mutex mutex;
  return mutex;
}

bool fastFor(const Knapsack& knapsack, std::uint32_t seed) {
  const std::lock_guard<std::mutex> lock(randomMutex());
  return canRunFast(knapsack, seed);
}

// Below this much work a call ends within about 15 ms, soon enough for
// Ctrl-C, and watching it would cost more than it is worth: a thread start,
// about 80 µs. Work counts item-evaluations plus kDrawWork per draw, what a
// draw costs beyond its items (four items take as long as about 36).
constexpr std::uint64_t kWatchedFastWork = std::uint64_t{1} << 26;
constexpr std::uint64_t kWatchedPlainWork = std::uint64_t{1} << 20;
constexpr std::uint64_t kDrawWork = 32;
// How often a watched call looks for Ctrl-C.
constexpr std::chrono::milliseconds kSignalInterval{10};

std::uint64_t workOf(const Knapsack& knapsack, std::uint64_t evaluations) {
  return evaluations * (knapsack.itemCount + kDrawWork);
}

// Runs work() without the GIL. A watched call runs it on a thread of its
// own while the calling thread takes the GIL back every kSignalInterval to
// run Python's signal handlers (only the main thread's call does anything):
// when one raises, `stop` asks the work to end, and the handler's exception
// (KeyboardInterrupt for Ctrl-C) is raised once the work has stopped.
template <class Work>
auto interruptible(bool watched, std::atomic<bool>& stop, Work&& work)
    -> decltype(work()) {
  using Result = decltype(work());
  if (!watched) {
    const py::gil_scoped_release release;
    return work();
  }
  std::optional<Result> result;
  std::exception_ptr failure;
  bool interrupted = false;
  {
    const py::gil_scoped_release release;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread worker;
    try {
      worker = std::thread([&] {
        try {
          result.emplace(work());
        } catch (...) {
          failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the work runs here, unwatched.
      return work();
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, kSignalInterval, [&] { return done; })) {
      if (interrupted) continue;
      lock.unlock();
      {
        const py::gil_scoped_acquire gil;
        interrupted = PyErr_CheckSignals() != 0;
      }
      if (interrupted) stop = true;
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

struct RunResult {
  std::uint32_t evalCount = 0;
  Solution best;
  TraceRow row;  // the best's fitness, profit, weight and feasibility
};

// What knapsack-rs FILE evaluations seed computes. threadCount 0: as the
// program chooses.
RunResult runOnce(Knapsack& knapsack, std::uint32_t evaluations,
                  std::uint32_t seed, unsigned threadCount,
                  const std::atomic<bool>& stop, bool fast) {
  RunResult result;
  if (fast) {
    FastSearchOptions options;
    options.threadCount = threadCount;
    options.stop = &stop;
    FastSearchResult found =
        fastRandomSearch(knapsack, evaluations, seed, options);
    result.evalCount = found.evalCount;
    result.best = std::move(found.solution);
  } else {
    const std::lock_guard<std::mutex> lock(randomMutex());
    srandom(seed);
    CountingEval eval(knapsack, stop);
    RandomSearch search(eval, evaluations);
    search();
    result.evalCount = search.evalCount;
    result.best = std::move(search.solution);
  }
  result.row = traceRow(knapsack, result.evalCount, result.best);
  return result;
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

py::tuple resultTuple(const RunResult& result) {
  return py::make_tuple(result.evalCount, result.row.fitness,
                        bitsArray(result.best), result.row.profit,
                        result.row.weight, result.row.feasible);
}

py::tuple run(Knapsack& knapsack, std::uint32_t evaluations, std::uint32_t seed,
              unsigned threadCount) {
  std::atomic<bool> stop{false};
  const bool fast = fastFor(knapsack, seed);
  const std::uint64_t work = workOf(knapsack, evaluations);
  const RunResult result = interruptible(
      work >= (fast ? kWatchedFastWork : kWatchedPlainWork), stop, [&] {
        return runOnce(knapsack, evaluations, seed, threadCount, stop, fast);
      });
  return resultTuple(result);
}

py::tuple trace(Knapsack& knapsack, std::uint32_t evaluations,
                std::uint32_t seed, unsigned threadCount) {
  std::atomic<bool> stop{false};
  const bool fast = fastFor(knapsack, seed);
  const std::uint64_t work = workOf(knapsack, evaluations);
  const RunTrace result = interruptible(
      work >= (fast ? kWatchedFastWork : kWatchedPlainWork), stop, [&] {
        if (fast) {
          FastSearchOptions options;
          options.threadCount = threadCount;
          options.stop = &stop;
          return fastRunTrace(knapsack, evaluations, seed, options);
        }
        const std::lock_guard<std::mutex> lock(randomMutex());
        return plainRunTrace(knapsack, evaluations, seed, &stop);
      });
  const std::size_t rows = result.rows.size();
  std::vector<std::uint64_t> evaluation(rows);
  std::vector<double> fitness(rows);
  std::vector<std::int64_t> profit(rows);
  std::vector<std::int64_t> weight(rows);
  std::vector<bool> feasible(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    evaluation[i] = result.rows[i].evaluation;
    fitness[i] = result.rows[i].fitness;
    profit[i] = result.rows[i].profit;
    weight[i] = result.rows[i].weight;
    feasible[i] = result.rows[i].feasible;
  }
  py::array_t<bool> feasibleArray(static_cast<py::ssize_t>(rows));
  std::copy(feasible.begin(), feasible.end(), feasibleArray.mutable_data());
  return py::make_tuple(result.evalCount, arrayOf(evaluation), arrayOf(fitness),
                        arrayOf(profit), arrayOf(weight), feasibleArray,
                        bitsArray(result.best));
}

// Short runs fill the CPUs one run per thread, seeds taken in turn; long
// runs are each spread over the threads, one after the other. A run's result
// is the same either way.
py::tuple runMany(Knapsack& knapsack, std::uint32_t evaluations,
                  const py::array_t<std::uint32_t, py::array::c_style>& seeds,
                  unsigned threadCount) {
  const std::vector<std::uint32_t> seedList(seeds.data(),
                                            seeds.data() + seeds.size());
  const std::size_t count = seedList.size();
  std::vector<RunResult> results(count);
  std::atomic<bool> stop{false};
  const std::uint64_t work = workOf(knapsack, evaluations);
  const unsigned threads = threadCount == 0 ? usableCpuCount() : threadCount;
  // Runs the engine itself would keep on one thread.
  const bool shortRuns =
      evaluations * std::max<std::uint64_t>(knapsack.itemCount, 1) <
      fast_search::kMinParallelWork;
  const auto one = [&](std::size_t i, unsigned runThreads) {
    const bool fast = fastFor(knapsack, seedList[i]);
    results[i] =
        runOnce(knapsack, evaluations, seedList[i], runThreads, stop, fast);
  };
  const bool watched = static_cast<double>(work) * static_cast<double>(count) >=
                       static_cast<double>(kWatchedFastWork);
  interruptible(watched, stop, [&] {
    if (!shortRuns || threads == 1 || count < 2) {
      for (std::size_t i = 0; i < count; ++i) {
        if (stop) throw ScanInterrupted{};
        one(i, shortRuns ? 1 : threadCount);
      }
      return 0;
    }
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto worker = [&] {
      try {
        for (std::size_t i = next++; i < count && !stop; i = next++) {
          one(i, 1);
        }
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    };
    std::vector<std::thread> pool;
    const std::size_t helpers = std::min<std::size_t>(threads, count) - 1;
    for (std::size_t t = 0; t < helpers; ++t) {
      // Threads that cannot be started leave their share to the others.
      try {
        pool.emplace_back(worker);
      } catch (const std::system_error&) {
        break;
      }
    }
    worker();
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
    if (stop) throw ScanInterrupted{};
    return 0;
  });
  std::vector<std::uint32_t> evalCount(count);
  std::vector<double> fitness(count);
  std::vector<std::int64_t> profit(count);
  std::vector<std::int64_t> weight(count);
  py::array_t<bool> feasible(static_cast<py::ssize_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    evalCount[i] = results[i].evalCount;
    fitness[i] = results[i].row.fitness;
    profit[i] = results[i].row.profit;
    weight[i] = results[i].row.weight;
    feasible.mutable_data()[i] = results[i].row.feasible;
  }
  return py::make_tuple(arrayOf(evalCount), arrayOf(fitness), arrayOf(profit),
                        arrayOf(weight), feasible);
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

py::bytes tracePart(Knapsack& knapsack, std::uint32_t evaluations,
                    std::uint32_t seed, std::uint32_t part, std::uint32_t parts,
                    unsigned threadCount) {
  std::atomic<bool> stop{false};
  if (!fastFor(knapsack, seed)) {
    throw PartError(kPartsNeedGlibc);
  }
  const RunPart found = interruptible(
      workOf(knapsack, evaluations / parts) >= kWatchedFastWork, stop, [&] {
        FastSearchOptions options;
        options.threadCount = threadCount;
        options.stop = &stop;
        return runPart(knapsack, evaluations, seed, part, parts, options);
      });
  return py::bytes(partFileText(found));
}

// The part's number, count, budget, seed and rows; PartError when the text
// is not a whole part file.
py::tuple readPart(const std::string& text, const std::string& name) {
  const RunPart part = parsePartFile(text, name);
  RunTrace rows;
  rows.rows = part.rows;
  rows.best = part.best;
  return py::make_tuple(part.part, part.parts, part.evaluations, part.seed,
                        part.itemCount, part.firstEvaluation(),
                        part.lastEvaluation(), traceTuple(rows));
}

py::tuple joinTrace(const Knapsack& knapsack, std::uint32_t evaluations,
                    std::uint32_t seed, const std::vector<std::string>& texts,
                    const std::vector<std::string>& names) {
  if (!fastFor(knapsack, seed)) throw PartError(kPartsNeedGlibc);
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
  facts["kind"] = e.kind == GeneratorError::Kind::kRangeTooLarge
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

// Sets the exception that knapsack_rs._errors.<maker>(facts) returns.
void raiseMade(const char* maker, const py::dict& facts) {
  const py::object made =
      py::module_::import("knapsack_rs._errors").attr(maker)(facts);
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
      raiseMade("read_failure", readFailureFacts(e.failure()));
    } catch (const DataSetError& e) {
      raiseMade("data_set_failure", dataSetFailureFacts(e.failure()));
    } catch (const GeneratorError& e) {
      raiseMade("generator_failure", generatorFailureFacts(e));
    }
  });
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The knapsack-rs library: see the knapsack_rs package.";
  registerErrorTranslators();
  // The parts of a split run that cannot be read or joined: the library's
  // message as it is.
  py::register_exception<PartError>(m, "PartError", PyExc_ValueError);

  py::class_<Knapsack>(m, "Knapsack")
      .def(py::init(
          [](const py::array_t<std::int32_t, py::array::c_style>& profits,
             const py::array_t<std::int32_t, py::array::c_style>& weights,
             std::int32_t capacity) {
            return Knapsack(vectorOf(profits), vectorOf(weights), capacity);
          }))
      .def_readonly("item_count", &Knapsack::itemCount)
      .def_readonly("capacity", &Knapsack::capacity)
      .def_readonly("penalty_factor", &Knapsack::penaltyFactor)
      .def_property_readonly(
          "profits", [](const Knapsack& k) { return arrayOf(k.profits); })
      .def_property_readonly(
          "weights", [](const Knapsack& k) { return arrayOf(k.weights); });
  // The parts of a split run.
  m.def("trace_part", &tracePart);
  m.def("read_part", &readPart);
  m.def("join_parts", &joinTrace);

  m.def("load", [](const std::string& path) {
    const py::gil_scoped_release release;
    return Knapsack(path.c_str());
  });
  m.def("load_layout", [](const std::string& path, const std::string& layout,
                          const std::optional<std::string>& name) {
    const std::optional<Layout> chosen = layoutNamed(layout);
    if (!chosen) throw std::invalid_argument("unknown layout: " + layout);
    const py::gil_scoped_release release;
    LineReader reader(path);
    return knapsackOf(readLayout(*chosen, reader, name ? &*name : nullptr));
  });
  m.def("generate", [](const std::string& kind, std::int64_t count,
                       std::int64_t range, std::uint64_t seed,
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
    return knapsackOf(generateInstance(arguments));
  });
  m.def("fitness", &fitness);
  m.def("run", &run);
  m.def("trace", &trace);
  m.def("run_many", &runMany);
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
  m.def("engine_available", [] { return fastFor(Knapsack({}, {}, 0), 1); });
  m.def("usable_cpu_count", &usableCpuCount);
  m.def("check_logged", &checkLogged);
  m.def("append_logged", &appendLogged);
  m.def("instance_digest", [](const Knapsack& knapsack) {
    return std::stoull(instanceDigest(knapsack), nullptr, 16);
  });
}
