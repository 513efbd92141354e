// knapsack-bench [CPU | trace | appends | runs | run-figures]: measures, on
// generated instances, each kernel of the engine this CPU runs (AVX-512, AVX2,
// portable) and the plain random search, side by side on one CPU (the first
// this process may use, or CPU), and prints per size the median speed of each,
// the peak memory, and how long loading the file and building the engine's
// schedule took; then the engine's speed on 1, 2, 4, 8 threads and on every
// usable CPU at n = 10^3, 10^6 and 10^7 ("threads": that table alone); then the
// cost of knapsack-rs-trace beside the search's ("trace": that table alone);
// then what an append to an IOHprofiler data set costs as its files grow
// ("appends": that table alone); then where runs stop drawing directly, and
// what runs that share an instance's engine cost ("runs": those alone;
// "run-figures": the latter as figures for bench/module-against-program.py).
// bench/engine-against.sh sets an earlier revision's engine beside these
// kernels. The measures take turns round after round, so that a slow spell of a
// shared machine falls on all of them, and each runs in a child process of its
// own, so that its peak memory is its own.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchInstance.h"
#include "CpuLine.h"
#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#include "engine/FastRandomSearch.h"
#include "engine/LaneGenerator.h"
#include "engine/ParallelScan.h"
#include "ioh/IohDataSet.h"
#include "run/ReadyInstance.h"
#include "run/Run.h"
#include "trace/RunTrace.h"

namespace {

constexpr std::uint32_t kSeed = 1;

using bench::writeInstance;

// kEngine: one kernel on one thread, the schedule built before the clock
// starts. kThreads: fastRandomSearch() on some threads with an engine built
// before the clock starts; kSearch the same building its own, kTrace the whole
// work of knapsack-rs-trace (its rows and their sums included) on as many.
enum class Method { kEngine, kPlain, kThreads, kSearch, kTrace };

struct Measure {
  double evalsPerSecond = 0;
  double fitness = 0;
  double loadSeconds = 0;
  double setupSeconds = 0;  // the engine's schedule
  double peakMegabytes = 0;
};

// Loads the instance and runs one search on it in a child process, pinned
// to `cpu` unless it is negative.
Measure measure(const std::string& path, std::uint32_t budget, Method method,
                unsigned threads, int cpu,
                lanes::Kernel kernel = lanes::fastestKernel()) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(channel[0]);
    if (cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    Measure m;
    const auto start = std::chrono::steady_clock::now();
    Knapsack knapsack(path.c_str());
    const auto loaded = std::chrono::steady_clock::now();
    m.loadSeconds = std::chrono::duration<double>(loaded - start).count();
    auto searched = loaded;
    if (method == Method::kEngine) {
      const FastEngine engine(knapsack, {kernel});
      const auto built = std::chrono::steady_clock::now();
      m.setupSeconds = std::chrono::duration<double>(built - loaded).count();
      m.fitness = engine.blockBest(kSeed, 0, budget).fitness;
      searched = std::chrono::steady_clock::now();
      m.evalsPerSecond =
          budget / std::chrono::duration<double>(searched - built).count();
    } else if (method == Method::kThreads || method == Method::kSearch ||
               method == Method::kTrace) {
      std::optional<FastEngine> engine;
      if (method == Method::kThreads) {
        engine.emplace(knapsack);
        m.setupSeconds = std::chrono::duration<double>(
                             std::chrono::steady_clock::now() - loaded)
                             .count();
      }
      const auto started = std::chrono::steady_clock::now();
      FastSearchOptions options;
      options.threadCount = threads;
      if (method == Method::kTrace) {
        m.fitness =
            fastRunTrace(knapsack, budget, kSeed, options).rows.back().fitness;
      } else if (engine) {
        m.fitness =
            fastRandomSearch(*engine, budget, kSeed, options).solution.fitness;
      } else {
        m.fitness =
            fastRandomSearch(knapsack, budget, kSeed, options).solution.fitness;
      }
      searched = std::chrono::steady_clock::now();
      m.evalsPerSecond =
          budget / std::chrono::duration<double>(searched - started).count();
    } else {
      srandom(kSeed);
      RandomSearch search(knapsack, budget);
      search();
      m.fitness = search.solution.fitness;
      searched = std::chrono::steady_clock::now();
      m.evalsPerSecond =
          budget / std::chrono::duration<double>(searched - loaded).count();
    }
    const bool sent = write(channel[1], &m, sizeof m) == sizeof m;
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  Measure m;
  const bool received = read(channel[0], &m, sizeof m) == sizeof m;
  close(channel[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !received ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("a measurement failed");
  }
  m.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return m;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Medians of several measures of one method: speed, load and set-up times;
// the peak memory is the largest seen, the fitness the first.
struct Summary {
  double evalsPerSecond = 0;
  double loadSeconds = 0;
  double setupSeconds = 0;
  double peakMegabytes = 0;
  double fitness = 0;
  bool sameFitness = true;
};

Summary summarize(const std::vector<Measure>& measures) {
  Summary s;
  std::vector<double> speed, load, setup;
  for (const Measure& m : measures) {
    speed.push_back(m.evalsPerSecond);
    load.push_back(m.loadSeconds);
    setup.push_back(m.setupSeconds);
    s.peakMegabytes = std::max(s.peakMegabytes, m.peakMegabytes);
    s.sameFitness = s.sameFitness && m.fitness == measures[0].fitness;
  }
  s.evalsPerSecond = median(speed);
  s.loadSeconds = median(load);
  s.setupSeconds = median(setup);
  s.fitness = measures[0].fitness;
  return s;
}

struct Size {
  std::int64_t lo, hi;
  int n;
  std::uint32_t budget;       // the engine, about 0.2 s or more
  std::uint32_t plainBudget;  // the plain search, about 0.5 s
  int rounds;
};

void oneCore(int cpu) {
  constexpr std::int64_t kMin = INT32_MIN;
  constexpr std::int64_t kMax = INT32_MAX;
  const Size kSizes[] = {{1, 1000, 100, 40000000, 200000, 5},
                         {1, 1000, 1000, 8000000, 20000, 5},
                         {1, 1000, 10000, 800000, 2000, 5},
                         {kMin, kMax, 1000, 4000000, 20000, 5},
                         {1, 1000, 1000000, 32768, 20, 3},
                         {1, 1000, 10000000, 8192, 2, 3}};
  const std::vector<lanes::Kernel> kernels = lanes::runnableKernels();
  std::printf(
      "one CPU (%d), %s\nseed %u, medians of interleaved rounds; item-ev/s "
      "is evaluations/s times n;\npeak MB is the child's maximum resident set "
      "(the fastest kernel's); load: reading the file, schedule: building "
      "the engine's\n\n",
      cpu, bench::cpuLine().c_str(), kSeed);
  std::printf("%8s %7s |", "n", "values");
  for (auto k = kernels.rbegin(); k != kernels.rend(); ++k) {
    std::printf(" %9s", lanes::kernelName(*k));
  }
  std::printf(" %9s | %7s | %7s %7s | %6s %8s | %s\n", "plain", "/plain",
              "MB eng", "MB pln", "load s", "sched s", "same best");
  for (const Size& size : kSizes) {
    const std::string path = writeInstance(size.n, size.lo, size.hi);
    std::vector<std::vector<Measure>> engine(kernels.size());
    std::vector<Measure> plain;
    for (int round = 0; round < size.rounds; ++round) {
      for (std::size_t k = 0; k < kernels.size(); ++k) {
        // The portable kernel, far slower, on a quarter of the budget.
        const std::uint32_t budget =
            kernels[k] == lanes::Kernel::kPortable
                ? std::max<std::uint32_t>(1, size.budget / 4)
                : size.budget;
        engine[k].push_back(
            measure(path, budget, Method::kEngine, 1, cpu, kernels[k]));
      }
      plain.push_back(measure(path, size.plainBudget, Method::kPlain, 1, cpu));
    }
    // Each kernel with the plain search's budget must find the same best,
    // and every kernel with the full budget the fastest one's.
    const Summary l = summarize(plain);
    const Summary fastest = summarize(engine.back());
    bool same = l.sameFitness;
    for (std::size_t k = 0; k < kernels.size(); ++k) {
      const Summary e = summarize(engine[k]);
      same = same && e.sameFitness;
      if (kernels[k] != lanes::Kernel::kPortable) {
        same = same && e.fitness == fastest.fitness;
      }
      const Measure check =
          measure(path, size.plainBudget, Method::kEngine, 1, cpu, kernels[k]);
      same = same && check.fitness == l.fitness;
    }
    const double n = size.n;
    std::printf("%8d %7s |", size.n, size.hi == kMax ? "32-bit" : "1..1000");
    for (std::size_t k = kernels.size(); k-- > 0;) {
      std::printf(" %9.3g", summarize(engine[k]).evalsPerSecond * n);
    }
    std::printf(" %9.3g | %6.0fx | %7.0f %7.0f | %6.3f %8.3f | %s\n",
                l.evalsPerSecond * n, fastest.evalsPerSecond / l.evalsPerSecond,
                fastest.peakMegabytes, l.peakMegabytes, fastest.loadSeconds,
                fastest.setupSeconds, same ? "yes" : "NO");
    std::fflush(stdout);
    std::remove(path.c_str());
  }
}

// The engine (its fastest kernel) at n = 10^3, 10^6 and 10^7 on more and
// more threads, the schedule built before the clock starts. Each thread
// count scans `perThread` draws per thread, so that every measure lasts
// about as long (near a second) and the threads' start and the last
// blocks' wait weigh alike in all of them; the rounds of a count must find
// the same best (that any count finds the same best for the same draws,
// the tests prove).
void scaling() {
  struct Scale {
    int n;
    std::uint32_t perThread;
    int rounds;
  };
  const Scale kScales[] = {
      {1000, 100000000, 5}, {1000000, 61440, 3}, {10000000, 7680, 3}};
  const unsigned cpus = usableCpuCount();
  std::vector<unsigned> counts;
  for (unsigned threads : {1U, 2U, 4U, 8U}) {
    if (threads < cpus) counts.push_back(threads);
  }
  counts.push_back(cpus);
  std::printf(
      "\nthreads, %u usable CPUs, item-ev/s (the schedule built before the "
      "clock starts), medians of interleaved rounds, each count on its draws "
      "per thread times the count;\nkernel %s; %s; load average %s\n\n%8s "
      "%10s |",
      cpus, lanes::kernelName(lanes::fastestKernel()), bench::cpuLine().c_str(),
      bench::firstLine("/proc/loadavg", "").c_str(), "n", "per thread");
  for (unsigned threads : counts) std::printf(" %9u", threads);
  std::printf(" | %7s | %s\n", "speedup", "same best");
  for (const Scale& scale : kScales) {
    const std::string path = writeInstance(scale.n, 1, 1000);
    std::vector<std::vector<Measure>> measures(counts.size());
    for (int round = 0; round < scale.rounds; ++round) {
      for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::uint64_t budget =
            std::min<std::uint64_t>(std::uint64_t{scale.perThread} * counts[i],
                                    std::numeric_limits<std::uint32_t>::max());
        measures[i].push_back(measure(path, static_cast<std::uint32_t>(budget),
                                      Method::kThreads, counts[i], -1));
      }
    }
    std::printf("%8d %10u |", scale.n, scale.perThread);
    const Summary first = summarize(measures[0]);
    bool same = true;
    double last = 0;
    for (const std::vector<Measure>& m : measures) {
      const Summary s = summarize(m);
      std::printf(" %9.3g", s.evalsPerSecond * scale.n);
      same = same && s.sameFitness;
      last = s.evalsPerSecond;
    }
    std::printf(" | %6.1fx | %s\n", last / first.evalsPerSecond,
                same ? "yes" : "NO");
    std::fflush(stdout);
    std::remove(path.c_str());
  }
  std::printf("load average after: %s\n",
              bench::firstLine("/proc/loadavg", "").c_str());
}

// knapsack-rs-trace against knapsack-rs at n = 1000 on every usable CPU,
// both the engine's, taking turns round after round; the trace should cost
// at most 1.2 times the search.
void traceCost() {
  constexpr int kN = 1000;
  const unsigned cpus = usableCpuCount();
  std::printf(
      "\ntrace at n = %d on every usable CPU (%u), medians of 15 interleaved "
      "rounds for 10^6 evaluations, of 5 for 10^8;\nkernel %s; %s\n\n"
      "%11s | %10s %10s | %10s %10s | %6s | %s\n",
      kN, cpus, lanes::kernelName(lanes::fastestKernel()),
      bench::cpuLine().c_str(), "evaluations", "search s", "ev/s", "trace s",
      "ev/s", "cost", "same best");
  const std::string path = writeInstance(kN, 1, 1000);
  for (const std::uint32_t budget : {1000000U, 100000000U}) {
    std::vector<Measure> searches;
    std::vector<Measure> traces;
    // A run of 10^6 lasts a few milliseconds, where a busy machine's noise
    // is largest; more rounds of it cost little.
    const int rounds = budget == 1000000U ? 15 : 5;
    for (int round = 0; round < rounds; ++round) {
      searches.push_back(measure(path, budget, Method::kSearch, cpus, -1));
      traces.push_back(measure(path, budget, Method::kTrace, cpus, -1));
    }
    const Summary search = summarize(searches);
    const Summary trace = summarize(traces);
    std::printf("%11u | %10.4f %10.3g | %10.4f %10.3g | %5.2fx | %s\n", budget,
                budget / search.evalsPerSecond, search.evalsPerSecond,
                budget / trace.evalsPerSecond, trace.evalsPerSecond,
                search.evalsPerSecond / trace.evalsPerSecond,
                search.sameFitness && trace.sameFitness &&
                        search.fitness == trace.fitness
                    ? "yes"
                    : "NO");
  }
  std::remove(path.c_str());
}

// Appends of runs of a 100-item instance to one function's files, as
// knapsack-rs-trace --ioh makes them (check() before the search, append()
// after), in the temporary directory (TMPDIR): the median time of the
// appends in windows of 100 runs, and the data file's size there. An append
// writes its own block and the meta-data, so run 2000 should cost at most
// twice what run 100 did.
void appendCost() {
  constexpr int kN = 100;
  constexpr std::uint32_t kBudget = 100000;
  constexpr int kRuns = 2000;
  constexpr int kWindow = 100;
  const std::string path = writeInstance(kN, 1, 1000);
  Knapsack knapsack(path.c_str());
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() /
      ("knapsack-bench-appends-" + std::to_string(getpid()));
  std::filesystem::remove_all(directory);
  std::printf(
      "\nappends of runs of %u evaluations at n = %d to one function's files "
      "in %s, medians of windows of %d runs; %s\n\n%12s | %12s | %12s\n",
      kBudget, kN, directory.parent_path().c_str(), kWindow,
      bench::firstLine("/proc/cpuinfo", "model name").c_str(), "runs",
      "ms / append", "data KB");
  std::vector<double> window;
  double first = 0;
  for (int run = 1; run <= kRuns; ++run) {
    const RunTrace trace =
        runTrace(knapsack, kBudget, static_cast<std::uint32_t>(run));
    // Each run its own seed, as a campaign's are.
    const IohDataSet dataSet(directory.string(), 1, "bench", knapsack, kBudget,
                             1, static_cast<std::uint32_t>(run));
    const auto start = std::chrono::steady_clock::now();
    dataSet.check();
    dataSet.append(trace);
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - start;
    window.push_back(took.count());
    if (run % kWindow != 0) continue;
    std::nth_element(window.begin(), window.begin() + kWindow / 2,
                     window.end());
    const double median = window[kWindow / 2];
    if (run == kWindow) first = median;
    if (run == kWindow || run == 500 || run == 1000 || run == kRuns) {
      const double kilobytes = static_cast<double>(std::filesystem::file_size(
                                   directory / dataSet.dataName())) /
                               1024;
      std::printf("%5d .. %4d | %12.3f | %12.1f", run - kWindow + 1, run,
                  median, kilobytes);
      if (run == kRuns) std::printf("   (%.2fx the first)", median / first);
      std::printf("\n");
    }
    window.clear();
  }
  std::filesystem::remove_all(directory);
  std::remove(path.c_str());
}

// The wall time of f(), in seconds.
template <class F>
double timed(const F& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

template <class F>
double medianTime(int rounds, const F& f) {
  std::vector<double> times(static_cast<std::size_t>(rounds));
  for (double& time : times) time = timed(f);
  return median(times);
}

Knapsack benchKnapsack(int n) {
  const std::string path = writeInstance(n, 1, 1000);
  Knapsack knapsack(path.c_str());
  std::remove(path.c_str());
  return knapsack;
}

// Where the run layer stops drawing directly: per n, a direct draw's cost
// against the engine's build and a built engine's run of one draw. A run
// of d draws is cheaper direct than on a new engine while d is under
// "draws = build", and than on a built one while d * n is under
// "items = run".
void directCutoff() {
  std::printf(
      "\ndirect draws against the engine, one thread, medians; kernel %s; %s"
      "\n\n%8s | %12s %12s %12s | %14s %14s\n",
      lanes::kernelName(lanes::fastestKernel()), bench::cpuLine().c_str(), "n",
      "direct/draw", "engine build", "1-draw run", "draws = build",
      "items = run");
  for (const int n : {10, 100, 1000, 10000, 100000, 1000000}) {
    Knapsack knapsack = benchKnapsack(n);
    const int rounds = n >= 100000 ? 5 : 21;
    const auto draws = static_cast<std::uint32_t>(std::max(1, 2000000 / n));
    const double direct =
        medianTime(rounds,
                   [&] { run_detail::directSearch(knapsack, draws, kSeed); }) /
        draws;
    const double build =
        medianTime(rounds, [&] { FastEngine engine(knapsack); });
    const FastEngine engine(knapsack);
    FastSearchOptions one;
    one.threadCount = 1;
    const double run =
        medianTime(rounds, [&] { fastRandomSearch(engine, 1, kSeed, one); });
    std::printf("%8d | %10.2f us %10.3f ms %10.2f us | %14.0f %14.0f\n", n,
                direct * 1e6, build * 1e3, run * 1e6, build / direct,
                run / direct * n);
  }
}

// The costs of runs that the run layer shares work between: a budget-1 run
// at n = 999 and 1000, the first run on an instance just loaded at 10^7,
// one many-seeds call of 8 seeds against one run there, and many seeds
// against a pool of one-thread runs on examples/strongly-1000.txt.
// With `figures`, one "key<TAB>seconds" line each instead, and the kernel,
// for bench/module-against-program.py to set beside the module's.
void runCosts(bool figures) {
  const unsigned cpus = usableCpuCount();
  if (figures) {
    std::printf("kernel\t%s\n", lanes::kernelName(lanes::fastestKernel()));
  } else {
    std::printf(
        "\nruns, %u usable CPUs, %s, kernel %s, medians of rounds (a new "
        "instance each round where it says \"new\")\n\n%-58s %12s\n",
        cpus, bench::cpuLine().c_str(),
        lanes::kernelName(lanes::fastestKernel()), "what", "time");
  }
  const auto row = [figures](const char* key, const std::string& what,
                             double seconds) {
    if (figures) {
      std::printf("%s\t%.9f\n", key, seconds);
    } else {
      std::printf("%-58s %10.3f ms\n", what.c_str(), seconds * 1e3);
    }
  };
  for (const int n : {999, 1000}) {
    Knapsack knapsack = benchKnapsack(n);
    row(n == 999 ? "n999" : "n1000",
        "budget 1, n = " + std::to_string(n) + ", new", medianTime(51, [&] {
          const ReadyInstance instance(knapsack);
          runSearch(instance, 1, kSeed);
        }));
  }
  {
    Knapsack knapsack = benchKnapsack(10000000);
    const std::vector<std::uint32_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const std::uint32_t budget : {1U, 100U}) {
      const std::string at =
          "n = 10^7, budget " + std::to_string(budget) + ", new";
      row(budget == 1 ? "one1" : "one100", "one run, " + at, medianTime(3, [&] {
            const ReadyInstance instance(knapsack);
            runSearch(instance, budget, kSeed);
          }));
      row(budget == 1 ? "eight1" : "eight100", "8 seeds in one call, " + at,
          medianTime(3, [&] {
            const ReadyInstance instance(knapsack);
            runSeeds(instance, budget, eight);
          }));
    }
  }
  {
    Knapsack knapsack("examples/strongly-1000.txt");
    std::vector<std::uint32_t> seeds(200);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      seeds[i] = static_cast<std::uint32_t>(i + 1);
    }
    const ReadyInstance instance(knapsack);
    instance.engine();
    const auto many = [&] { runSeeds(instance, 100000, seeds); };
    // The pool a user would write: a thread per CPU taking seeds in turn,
    // each running one-thread runs on the same instance.
    const auto pooled = [&] {
      std::atomic<std::size_t> next{0};
      RunOptions one;
      one.threadCount = 1;
      std::vector<std::jthread> threads;
      for (unsigned t = 0; t < cpus; ++t) {
        threads.emplace_back([&] {
          for (std::size_t i = next++; i < seeds.size(); i = next++) {
            runSearch(instance, 100000, seeds[i], one);
          }
        });
      }
    };
    // Taking turns, so that a slow spell falls on both.
    std::vector<double> manyTimes(11);
    std::vector<double> poolTimes(manyTimes.size());
    for (std::size_t round = 0; round < manyTimes.size(); ++round) {
      manyTimes[round] = timed(many);
      poolTimes[round] = timed(pooled);
    }
    const double manySeconds = median(manyTimes);
    const double pool = median(poolTimes);
    row("many", "strongly-1000, 200 seeds x 10^5, one many-seeds call",
        manySeconds);
    row("pool", "strongly-1000, 200 seeds x 10^5, pool of one-thread runs",
        pool);
    if (!figures)
      std::printf("%-58s %10.2fx\n", "many seeds / pool", manySeconds / pool);
  }
}
}  // namespace

int main(int argc, char* argv[]) try {
  // "knapsack-bench trace" measures the trace alone, "appends" the appends,
  // "threads" the threads.
  if (argc == 2 && std::string(argv[1]) == "threads") {
    scaling();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "trace") {
    traceCost();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "appends") {
    appendCost();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "runs") {
    directCutoff();
    runCosts(false);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "run-figures") {
    runCosts(true);
    return 0;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  int cpu = 0;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &cpus)) ++cpu;
  }
  if (argc > 1) cpu = std::atoi(argv[1]);
  std::printf("fastest kernel %s\n", lanes::kernelName(lanes::fastestKernel()));
  oneCore(cpu);
  scaling();
  traceCost();
  appendCost();
  directCutoff();
  runCosts(false);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "knapsack-bench: %s\n", e.what());
  return 1;
}
