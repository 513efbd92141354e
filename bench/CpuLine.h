// What the benchmarks' tables say of the machine: the processor's model,
// its data caches and the engine's tuning chosen from them.
#pragma once

#include <fstream>
#include <string>

#include "engine/EngineTuning.h"

namespace bench {

// The value of the first line of `path` that starts with `key` (after its
// colon), or that whole line without a colon; "" when there is none.
inline std::string firstLine(const char* path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return line;
    const std::size_t value = line.find_first_not_of(" \t", colon + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

// "AMD EPYC, L1d 32 KB, L2 512 KB; bucket segments 4096 items, 4096 below
// 65536": the model, the caches as the engine sees them, its tuning.
inline std::string cpuLine() {
  const fast_search::CpuCaches caches = fast_search::CpuCaches::ofThisCpu();
  const fast_search::EngineTuning& tuning =
      fast_search::EngineTuning::forThisCpu();
  const auto kb = [](std::size_t bytes) {
    return bytes == 0 ? std::string("?") : std::to_string(bytes / 1024) + " KB";
  };
  return firstLine("/proc/cpuinfo", "model name") + ", L1d " +
         kb(caches.level1) + ", L2 " + kb(caches.level2) +
         "; bucket segments " + std::to_string(tuning.bucketSegmentItems) +
         " items, " + std::to_string(tuning.shortBucketSegmentItems) +
         " below " + std::to_string(tuning.longBucketDraws);
}

}  // namespace bench
