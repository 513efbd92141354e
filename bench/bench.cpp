// Measures the random search on generated instances and prints one line per
// size: evaluations per second and item-evaluations per second.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "Knapsack.h"
#include "RandomSearch.h"

namespace {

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
  return path;
}

}  // namespace

int main() try {
  std::printf("%8s %10s %14s %18s %12s\n", "n", "budget", "evaluations/s",
              "item-evaluations/s", "best");
  for (int n : {100, 1000, 10000}) {
    const std::string path = writeInstance(n);
    Knapsack knapsack(path.c_str());
    // About 2e7 item-evaluations per size: a fraction of a second each.
    const auto budget = static_cast<std::uint32_t>(20000000 / n);
    RandomSearch search(knapsack, budget);
    srandom(1);
    const auto start = std::chrono::steady_clock::now();
    search();
    const std::chrono::duration<double> seconds =
        std::chrono::steady_clock::now() - start;
    const double rate = search.evalCount / seconds.count();
    std::printf("%8d %10u %14.3g %18.3g %12g\n", n, search.evalCount, rate,
                rate * n, search.solution.fitness);
    std::remove(path.c_str());
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "knapsack-bench: %s\n", e.what());
  return 1;
}
