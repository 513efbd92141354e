// knapsack-bench [CPU | trace]: measures, on generated instances, the engine
// (its AVX2 and its portable kernel), the table engine it replaced
// (TableEngine.h) and the plain random search, side by side on one CPU
// (the first this process may use, or CPU), and prints per size the median
// speed of each, the peak memory of each, and how long loading the file and
// building the engine's schedule took; then the engine's speed on 1, 2, 4, 8
// threads and on every usable CPU; then the cost of knapsack-rs-trace beside
// the search's ("trace": that table alone). The measures take turns round after
// round, so that a slow spell of a shared machine falls on all of them, and
// each runs in a child process of its own, so that its peak memory is its
// own.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchInstance.h"
#include "Knapsack.h"
#include "RandomSearch.h"
#include "RunTrace.h"
#include "ScoreTables.h"
#include "TableEngine.h"
#include "engine/FastRandomSearch.h"
#include "engine/LaneGenerator.h"
#include "engine/ParallelScan.h"

namespace {

constexpr std::uint32_t kSeed = 1;
// Past this the old program did not build its tables and ran the plain
// search instead.
constexpr std::uint64_t kTableLimitBytes = std::uint64_t{256} << 20;

using bench::writeInstance;

// kThreads: the whole search, fastRandomSearch() on `threads` threads.
// kThreads is fastRandomSearch() on some threads, kTrace the whole work of
// knapsack-rs-trace (its rows and their sums included) on as many.
enum class Method { kEngine, kPortable, kTables, kPlain, kThreads, kTrace };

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
                unsigned threads, int cpu) {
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
    if (method == Method::kEngine || method == Method::kPortable) {
      const lanes::Kernel kernel = method == Method::kPortable
                                       ? lanes::Kernel::kPortable
                                       : lanes::fastestKernel();
      const fast_search::Engine engine(knapsack, kernel);
      const auto built = std::chrono::steady_clock::now();
      m.setupSeconds = std::chrono::duration<double>(built - loaded).count();
      m.fitness = engine.blockBest(kSeed, 0, budget).fitness;
      searched = std::chrono::steady_clock::now();
      m.evalsPerSecond =
          budget / std::chrono::duration<double>(searched - built).count();
    } else if (method == Method::kThreads || method == Method::kTrace) {
      FastSearchOptions options;
      options.threadCount = threads;
      m.fitness = method == Method::kTrace
                      ? fastRunTrace(knapsack, budget, kSeed, options)
                            .rows.back()
                            .fitness
                      : fastRandomSearch(knapsack, budget, kSeed, options)
                            .solution.fitness;
      searched = std::chrono::steady_clock::now();
      m.evalsPerSecond =
          budget / std::chrono::duration<double>(searched - loaded).count();
    } else {
      if (method == Method::kTables) {
        m.fitness = table_engine::searchDraws(knapsack, kSeed, budget,
                                              lanes::fastestKernel())
                        .fitness;
      } else {
        srandom(kSeed);
        RandomSearch search(knapsack, budget);
        search();
        m.fitness = search.solution.fitness;
      }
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
  std::uint32_t budget;       // engine and tables, about 0.2 s or more
  std::uint32_t plainBudget;  // the plain search, about 0.5 s
  int rounds;
};

void oneCore(int cpu) {
  constexpr std::int64_t kMin = INT32_MIN;
  constexpr std::int64_t kMax = INT32_MAX;
  const Size kSizes[] = {{1, 1000, 100, 40000000, 200000, 5},
                         {1, 1000, 1000, 6000000, 20000, 5},
                         {1, 1000, 10000, 600000, 2000, 5},
                         {kMin, kMax, 1000, 3000000, 20000, 5},
                         {1, 1000, 1000000, 6000, 20, 3},
                         {1, 1000, 10000000, 600, 2, 3}};
  std::printf(
      "one CPU (%d), seed %u, medians of interleaved rounds; item-ev/s is "
      "evaluations/s times n;\npeak MB is the child's maximum resident set; "
      "load: reading the file, schedule: building the engine's\n\n",
      cpu, kSeed);
  std::printf(
      "%8s %7s | %9s %9s %9s %9s | %6s %6s | %7s %7s %7s | %6s %8s | %s\n", "n",
      "values", "engine", "portable", "tables", "plain", "/table", "/plain",
      "MB eng", "MB tab", "MB pln", "load s", "sched s", "same best");
  for (const Size& size : kSizes) {
    const std::string path = writeInstance(size.n, size.lo, size.hi);
    const bool tablesFit =
        scoreTableBytes<PackedScore>(static_cast<std::uint64_t>(size.n), 4) <=
        kTableLimitBytes;
    std::vector<Measure> engine, portable, tables, plain;
    for (int round = 0; round < size.rounds; ++round) {
      engine.push_back(measure(path, size.budget, Method::kEngine, 1, cpu));
      portable.push_back(measure(path, size.budget, Method::kPortable, 1, cpu));
      if (tablesFit) {
        tables.push_back(measure(path, size.budget, Method::kTables, 1, cpu));
      }
      plain.push_back(measure(path, size.plainBudget, Method::kPlain, 1, cpu));
    }
    // The engine with the plain search's budget must find the same best.
    const Measure check =
        measure(path, size.plainBudget, Method::kEngine, 1, cpu);
    const Summary e = summarize(engine);
    const Summary p = summarize(portable);
    const Summary l = summarize(plain);
    Summary t;
    if (tablesFit) t = summarize(tables);
    const bool same = e.sameFitness && p.fitness == e.fitness &&
                      (!tablesFit || t.fitness == e.fitness) &&
                      check.fitness == l.fitness;
    const double n = size.n;
    char tableSpeed[16] = "   (none)";
    char tableRatio[16] = "     -";
    char tableMemory[16] = "      -";
    if (tablesFit) {
      std::snprintf(tableSpeed, sizeof tableSpeed, "%9.3g",
                    t.evalsPerSecond * n);
      std::snprintf(tableRatio, sizeof tableRatio, "%5.1fx",
                    e.evalsPerSecond / t.evalsPerSecond);
      std::snprintf(tableMemory, sizeof tableMemory, "%7.0f", t.peakMegabytes);
    }
    std::printf(
        "%8d %7s | %9.3g %9.3g %s %9.3g | %s %5.0fx | %7.0f %s %7.0f | "
        "%6.3f %8.3f | %s\n",
        size.n, size.hi == kMax ? "32-bit" : "1..1000", e.evalsPerSecond * n,
        p.evalsPerSecond * n, tableSpeed, l.evalsPerSecond * n, tableRatio,
        e.evalsPerSecond / l.evalsPerSecond, e.peakMegabytes, tableMemory,
        l.peakMegabytes, e.loadSeconds, e.setupSeconds, same ? "yes" : "NO");
    std::fflush(stdout);
    std::remove(path.c_str());
  }
  std::printf(
      "\n(none): the tables would pass %llu MB; the old program ran the plain "
      "search there.\n",
      static_cast<unsigned long long>(kTableLimitBytes >> 20));
}

// The engine at n = 1000 on more and more threads; every count must find
// the same best.
void scaling() {
  constexpr int kN = 1000;
  constexpr std::uint32_t kBudget = 50000000;
  constexpr int kRounds = 5;
  const unsigned cpus = usableCpuCount();
  std::printf(
      "\nthreads at n = %d, %u evaluations, %u usable CPUs, medians of %d "
      "interleaved rounds\n\n%8s | %10s %10s | %7s | %s\n",
      kN, kBudget, cpus, kRounds, "threads", "ev/s", "item-ev/s", "speedup",
      "same best");
  const std::string path = writeInstance(kN, 1, 1000);
  std::vector<unsigned> counts;
  for (unsigned threads : {1U, 2U, 4U, 8U}) {
    if (threads < cpus) counts.push_back(threads);
  }
  counts.push_back(cpus);
  std::vector<std::vector<Measure>> measures(counts.size());
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
      measures[i].push_back(
          measure(path, kBudget, Method::kThreads, counts[i], -1));
    }
  }
  const Summary first = summarize(measures[0]);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const Summary s = summarize(measures[i]);
    std::printf("%8u | %10.3g %10.3g | %6.1fx | %s\n", counts[i],
                s.evalsPerSecond, s.evalsPerSecond * kN,
                s.evalsPerSecond / first.evalsPerSecond,
                s.sameFitness && s.fitness == first.fitness ? "yes" : "NO");
  }
  std::remove(path.c_str());
}

// knapsack-rs-trace against knapsack-rs at n = 1000 on every usable CPU,
// both the engine's, taking turns round after round; the trace should cost
// at most 1.2 times the search.
void traceCost() {
  constexpr int kN = 1000;
  const unsigned cpus = usableCpuCount();
  std::printf(
      "\ntrace at n = %d on every usable CPU (%u), medians of 15 interleaved "
      "rounds for 10^6 evaluations, of 5 for 10^8\n\n"
      "%11s | %10s %10s | %10s %10s | %6s | %s\n",
      kN, cpus, "evaluations", "search s", "ev/s", "trace s", "ev/s", "cost",
      "same best");
  const std::string path = writeInstance(kN, 1, 1000);
  for (const std::uint32_t budget : {1000000U, 100000000U}) {
    std::vector<Measure> searches;
    std::vector<Measure> traces;
    // A run of 10^6 lasts a few milliseconds, where a busy machine's noise
    // is largest; more rounds of it cost little.
    const int rounds = budget == 1000000U ? 15 : 5;
    for (int round = 0; round < rounds; ++round) {
      searches.push_back(measure(path, budget, Method::kThreads, cpus, -1));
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

}  // namespace

int main(int argc, char* argv[]) try {
  // "knapsack-bench trace" measures the trace alone.
  if (argc == 2 && std::string(argv[1]) == "trace") {
    traceCost();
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
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "knapsack-bench: %s\n", e.what());
  return 1;
}
