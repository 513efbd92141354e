// The benchmarks' instances: n items with profits and weights uniform in
// lo..hi, the same for the same arguments, written to a new temporary file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace bench {

// Uncorrelated, capacity half the total weight; mkstemp makes the file
// itself, so no other user's file or link can be written through.
inline std::string writeInstance(int n, std::int64_t lo, std::int64_t hi) {
  std::string path =
      (std::filesystem::temp_directory_path() / "knapsack-bench-XXXXXX")
          .string();
  const int fd = mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("cannot create a file for " + path);
  close(fd);
  std::mt19937_64 rng(static_cast<unsigned>(n));
  std::uniform_int_distribution<std::int64_t> value(lo, hi);
  std::ofstream out(path);
  out << n << '\n';
  long long totalWeight = 0;
  for (int i = 0; i < n; ++i) out << value(rng) << ' ';
  out << '\n';
  for (int i = 0; i < n; ++i) {
    const std::int64_t w = value(rng);
    totalWeight += w;
    out << w << ' ';
  }
  const long long capacity =
      std::clamp<long long>(totalWeight / 2, INT32_MIN, INT32_MAX);
  out << '\n' << capacity << '\n';
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace bench
