// Measures the plain random search and the fast engine side by side on
// generated instances, one thread each, and prints per size their speeds
// (the best of three runs), the ratio and the peak memory of each; then the
// engine's speed on 1, 2, 4, 8 threads and on every usable CPU (the best of
// five rounds); then the cost of the trace beside the search's. Every
// measurement runs in a child process of its own, so that its peak memory is
// its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "Knapsack.h"
#include "RandomSearch.h"
#include "RunTrace.h"
#include "engine/FastRandomSearch.h"
#include "engine/LaneGenerator.h"
#include "engine/ParallelScan.h"

namespace {

constexpr std::uint32_t kSeed = 1;

// Writes an uncorrelated instance (profits and weights uniform in 1..1000,
// capacity half the total weight) to a new temporary file; mkstemp makes the
// file itself, so no other user's file or link can be written through.
std::string writeInstance(int n) {
  std::string path =
      (std::filesystem::temp_directory_path() / "knapsack-bench-XXXXXX")
          .string();
  const int fd = mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("cannot create a file for " + path);
  close(fd);
  std::mt19937 rng(static_cast<unsigned>(n));
  std::uniform_int_distribution<int> value(1, 1000);
  std::ofstream out(path);
  out << n << '\n';
  long long totalWeight = 0;
  for (int i = 0; i < n; ++i) out << value(rng) << ' ';
  out << '\n';
  for (int i = 0; i < n; ++i) {
    const int w = value(rng);
    totalWeight += w;
    out << w << ' ';
  }
  out << '\n' << totalWeight / 2 << '\n';
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
  return path;
}

struct Measure {
  double evalsPerSecond = 0;
  double fitness = 0;
  double peakMegabytes = 0;
};

constexpr unsigned kPlain = 0;  // a thread count that means the plain search

// What a measurement runs: the search (the plain one when threads is kPlain),
// or knapsack-rs-trace's whole work, its rows and their sums included.
enum class Run { kSearch, kTrace };

// Loads the instance and runs one search on it in a child process: the
// plain search, or the engine on `threads` threads, or the engine's trace.
Measure measure(const std::string& path, std::uint32_t budget, unsigned threads,
                Run run = Run::kSearch) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(channel[0]);
    Knapsack knapsack(path.c_str());
    Measure m;
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t count = 0;
    if (run == Run::kTrace) {
      FastSearchOptions options;
      options.threadCount = threads;
      const RunTrace trace = fastRunTrace(knapsack, budget, kSeed, options);
      count = trace.evalCount;
      m.fitness = trace.rows.back().fitness;
    } else if (threads != kPlain) {
      FastSearchOptions options;
      options.threadCount = threads;
      const FastSearchResult result =
          fastRandomSearch(knapsack, budget, kSeed, options);
      count = result.evalCount;
      m.fitness = result.solution.fitness;
    } else {
      srandom(kSeed);
      RandomSearch search(knapsack, budget);
      search();
      count = search.evalCount;
      m.fitness = search.solution.fitness;
    }
    const std::chrono::duration<double> seconds =
        std::chrono::steady_clock::now() - start;
    m.evalsPerSecond = count / seconds.count();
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

// The fastest of a few runs: other work on the machine only slows a run.
Measure bestOf(const std::string& path, std::uint32_t budget,
               unsigned threads) {
  Measure best = measure(path, budget, threads);
  for (int run = 1; run < 3; ++run) {
    const Measure m = measure(path, budget, threads);
    if (m.evalsPerSecond > best.evalsPerSecond) best = m;
  }
  return best;
}

// The engine at n = 1000 on more and more threads, each run of about two
// seconds on one thread; every count must find the same best. The counts
// take turns, round after round, so that a slow spell of a shared machine
// falls on all of them rather than on one.
void scaling() {
  constexpr int kN = 1000;
  constexpr std::uint32_t kBudget = 20000000;
  constexpr int kRounds = 5;
  const unsigned cpus = usableCpuCount();
  std::printf(
      "\nthreads at n = %d, %u evaluations, %u usable CPUs, best of %d "
      "rounds\n\n%8s | %10s %10s | %7s | %s\n",
      kN, kBudget, cpus, kRounds, "threads", "ev/s", "item-ev/s", "speedup",
      "same best");
  const std::string path = writeInstance(kN);
  std::vector<unsigned> counts;
  for (unsigned threads : {1U, 2U, 4U, 8U}) {
    if (threads < cpus) counts.push_back(threads);
  }
  counts.push_back(cpus);
  std::vector<Measure> best(counts.size());
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const Measure m = measure(path, kBudget, counts[i]);
      if (m.evalsPerSecond > best[i].evalsPerSecond) best[i] = m;
    }
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    std::printf("%8u | %10.3g %10.3g | %6.1fx | %s\n", counts[i],
                best[i].evalsPerSecond, best[i].evalsPerSecond * kN,
                best[i].evalsPerSecond / best[0].evalsPerSecond,
                best[i].fitness == best[0].fitness ? "yes" : "NO");
  }
  std::remove(path.c_str());
}

// knapsack-rs-trace against knapsack-rs at n = 1000 on every usable CPU,
// both the engine's, taking turns over three rounds; the trace should cost
// at most 1.2 times the search.
void traceCost() {
  constexpr int kN = 1000;
  constexpr int kRounds = 3;
  std::printf(
      "\ntrace at n = %d on every usable CPU (%u), best of %d rounds\n\n"
      "%11s | %10s %10s | %10s %10s | %6s | %s\n",
      kN, usableCpuCount(), kRounds, "evaluations", "search s", "ev/s",
      "trace s", "ev/s", "cost", "same best");
  const std::string path = writeInstance(kN);
  for (const std::uint32_t budget : {1000000U, 100000000U}) {
    Measure search;
    Measure trace;
    for (int round = 0; round < kRounds; ++round) {
      const Measure s = measure(path, budget, usableCpuCount());
      if (s.evalsPerSecond > search.evalsPerSecond) search = s;
      const Measure t = measure(path, budget, usableCpuCount(), Run::kTrace);
      if (t.evalsPerSecond > trace.evalsPerSecond) trace = t;
    }
    std::printf("%11u | %10.3f %10.3g | %10.3f %10.3g | %5.2fx | %s\n", budget,
                budget / search.evalsPerSecond, search.evalsPerSecond,
                budget / trace.evalsPerSecond, trace.evalsPerSecond,
                search.evalsPerSecond / trace.evalsPerSecond,
                search.fitness == trace.fitness ? "yes" : "NO");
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
  const bool avx2 = lanes::fastestKernel() == lanes::Kernel::kAvx2;
  std::printf(
      "one thread, %s kernel, seed %u, best of 3 runs; item-evaluations/s "
      "is evaluations/s times n\n\n",
      avx2 ? "AVX2" : "portable", kSeed);
  std::printf("%8s | %10s %10s %8s | %10s %10s %8s | %6s | %s\n", "n",
              "plain ev/s", "item-ev/s", "peak MB", "fast ev/s", "item-ev/s",
              "peak MB", "ratio", "same best");
  struct Size {
    int n;
    std::uint32_t plainBudget;  // about 0.4 s each
    std::uint32_t fastBudget;
  };
  const Size kSizes[] = {{100, 200000, 40000000},
                         {1000, 20000, 4000000},
                         {10000, 2000, 400000},
                         {1000000, 20, 2000}};
  for (const Size& size : kSizes) {
    const std::string path = writeInstance(size.n);
    const Measure plain = bestOf(path, size.plainBudget, kPlain);
    const Measure fast = bestOf(path, size.fastBudget, 1);
    // The engine with the plain search's budget must find the same best.
    const Measure check = measure(path, size.plainBudget, 1);
    std::printf(
        "%8d | %10.3g %10.3g %8.1f | %10.3g %10.3g %8.1f | %5.0fx | %s\n",
        size.n, plain.evalsPerSecond, plain.evalsPerSecond * size.n,
        plain.peakMegabytes, fast.evalsPerSecond, fast.evalsPerSecond * size.n,
        fast.peakMegabytes, fast.evalsPerSecond / plain.evalsPerSecond,
        check.fitness == plain.fitness ? "yes" : "NO");
    std::remove(path.c_str());
  }
  scaling();
  traceCost();
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "knapsack-bench: %s\n", e.what());
  return 1;
}
