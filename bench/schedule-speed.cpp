// knapsack-schedule-speed N LO HI ROUNDS: how long the engine of the
// generated instance of bench/BenchInstance.h takes to build (its schedules,
// on as many threads as the engine takes for it: restrict the CPUs with
// taskset to see fewer), the median of ROUNDS builds, printed as "seconds
// peak-MB" on one line, the peak resident memory of the process by the end of
// the first build (the instance's included). Built from this tree and, by
// bench/schedules-against.sh, from an earlier commit's engine: it uses
// only FastEngine.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "BenchInstance.h"
#include "core/Knapsack.h"
#include "engine/FastRandomSearch.h"

int main(int argc, char* argv[]) try {
  if (argc != 5) {
    std::fprintf(stderr, "usage: knapsack-schedule-speed N LO HI ROUNDS\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const std::int64_t lo = std::atoll(argv[2]);
  const std::int64_t hi = std::atoll(argv[3]);
  const int rounds = std::max(1, std::atoi(argv[4]));
  const std::string path = bench::writeInstance(n, lo, hi);
  const Knapsack knapsack(path.c_str());
  std::remove(path.c_str());
  std::vector<double> seconds;
  rusage usage{};
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const FastEngine engine(knapsack);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count());
    if (r == 0) getrusage(RUSAGE_SELF, &usage);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.4f %.0f\n", seconds[seconds.size() / 2],
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "knapsack-schedule-speed: %s\n", e.what());
  return 1;
}
