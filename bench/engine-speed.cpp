// knapsack-engine-speed --cpu: the line of bench/CpuLine.h (the processor,
// its caches, the engine's tuning).
// knapsack-engine-speed N LO HI BUDGET KERNEL THREADS [SCORING]: one measure of
// the engine on the generated instance of bench/BenchInstance.h, printed as
// "item-ev/s fitness peak-MB" on one line. The time to build the engine's
// schedule is left out: the engine is built before the clock starts, and on
// several threads fastRandomSearch() searches with it (an older engine
// without that entry builds its own, and a build timed beforehand is taken
// off). THREADS 0: every usable CPU. KERNEL is portable, avx2, avx512
// or plain (the plain search of RandomSearch.h, on one thread). SCORING,
// on one thread: auto (the default), sweep, buckets or bucketsN (segments
// of N items). Built from
// this tree and, by bench/engine-against.sh, from an older revision's engine:
// it uses only what both have (built with -DLANDED_ENGINE for one without
// the AVX-512 kernel, the library or the tuning).
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "BenchInstance.h"
#ifndef LANDED_ENGINE
#include "CpuLine.h"
#endif
// An older tree, from before the headers were put in layers, has them at
// the top of src/.
#if __has_include("core/Knapsack.h")
#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#else
#include "Knapsack.h"
#include "RandomSearch.h"
#endif
#include "engine/FastRandomSearch.h"
#include "engine/LaneGenerator.h"

int main(int argc, char* argv[]) try {
#ifndef LANDED_ENGINE
  if (argc == 2 && std::string(argv[1]) == "--cpu") {
    std::printf("%s\n", bench::cpuLine().c_str());
    return 0;
  }
#endif
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr,
                 "usage: knapsack-engine-speed N LO HI BUDGET KERNEL THREADS "
                 "[SCORING]\n");
    return 2;
  }
  const std::string scoringName = argc == 8 ? argv[7] : "auto";
  const int n = std::atoi(argv[1]);
  const std::int64_t lo = std::atoll(argv[2]);
  const std::int64_t hi = std::atoll(argv[3]);
  const auto budget = static_cast<std::uint32_t>(std::atoll(argv[4]));
  const std::string kernelName = argv[5];
  const auto threads = static_cast<unsigned>(std::atoi(argv[6]));
  const std::string path = bench::writeInstance(n, lo, hi);
  Knapsack knapsack(path.c_str());
  std::remove(path.c_str());
  FastSearchOptions options;
  options.threadCount = threads;
  if (kernelName == "portable") {
    options.kernel = lanes::Kernel::kPortable;
  } else if (kernelName == "avx2") {
    options.kernel = lanes::Kernel::kAvx2;
#ifndef LANDED_ENGINE
  } else if (kernelName == "avx512") {
    options.kernel = lanes::Kernel::kAvx512;
#endif
  } else if (kernelName != "plain") {
    std::fprintf(stderr, "knapsack-engine-speed: no kernel %s\n",
                 kernelName.c_str());
    return 2;
  }
#ifdef LANDED_ENGINE
  std::optional<fast_search::Engine> engine;
#else
  std::optional<FastEngine> engine;
#endif
  double setupSeconds = 0;
  if (kernelName != "plain") {
    const auto built = std::chrono::steady_clock::now();
#ifndef LANDED_ENGINE
    using fast_search::Scoring;
    // bucketsN: segments of N items.
    const bool buckets = scoringName.rfind("buckets", 0) == 0;
    const Scoring scoring = buckets                  ? Scoring::kBuckets
                            : scoringName == "sweep" ? Scoring::kSweep
                                                     : Scoring::kAuto;
    EngineSettings settings;
    settings.kernel = options.kernel;
    settings.scoring = scoring;
    settings.bucketItems = buckets ? std::strtoul(argv[7] + 7, nullptr, 10) : 0;
    engine.emplace(knapsack, settings);
#else
    engine.emplace(knapsack, options.kernel);
#endif
    setupSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - built)
            .count();
#ifdef LANDED_ENGINE
    if (threads != 1) engine.reset();
#endif
  }
  const auto start = std::chrono::steady_clock::now();
  double fitness = 0;
  if (kernelName == "plain") {
    srandom(1);
    RandomSearch search(knapsack, budget);
    search();
    fitness = search.solution.fitness;
  } else if (threads == 1) {
    fitness = engine->blockBest(1, 0, budget).fitness;
  } else {
#ifdef LANDED_ENGINE
    fitness = fastRandomSearch(knapsack, budget, 1, options).solution.fitness;
#else
    fitness = fastRandomSearch(*engine, budget, 1, options).solution.fitness;
#endif
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
#ifdef LANDED_ENGINE
  if (kernelName != "plain" && threads != 1) seconds -= setupSeconds;
#else
  static_cast<void>(setupSeconds);
#endif
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.4g %.17g %.0f\n", static_cast<double>(budget) * n / seconds,
              fitness, static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "knapsack-engine-speed: %s\n", e.what());
  return 1;
}
