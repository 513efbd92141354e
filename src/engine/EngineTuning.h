// The engine's tuning: the sizes that decide its speed and memory, never its
// results, sized for the processor it runs on from its data caches.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace fast_search {

// The sizes of the data caches of one core, in bytes; 0 where unknown.
struct CpuCaches {
  std::size_t level1 = 0;
  std::size_t level2 = 0;

  // As the C library reports them (cpuid on x86; often unknown elsewhere).
  static CpuCaches ofThisCpu() {
    const auto size = [](int name) {
      const long bytes = sysconf(name);
      return bytes > 0 ? static_cast<std::size_t>(bytes) : std::size_t{0};
    };
#if defined(_SC_LEVEL1_DCACHE_SIZE) && defined(_SC_LEVEL2_CACHE_SIZE)
    return {size(_SC_LEVEL1_DCACHE_SIZE), size(_SC_LEVEL2_CACHE_SIZE)};
#else
    static_cast<void>(size);
    return {};
#endif
  }
};

// Work is counted in item-evaluations (draws times items), segments in
// items, whose planes are 32 bytes each (a kernel of two halves takes half
// as many pairs).
struct EngineTuning {
  // Threads and blocks (planBlocks in FastRandomSearch.h). Below
  // minParallelWork starting threads gains nothing (about two milliseconds
  // on one core). Blocks hold minBlockWork to maxBlockWork, at least a draw
  // per lane, so that jumping the lanes to their runs costs a few per cent,
  // threads finish close together, and progress and stop requests are seen
  // many times a second; a lone thread that may be asked to stop scans
  // blocks of loneBlockWork.
  std::uint64_t minParallelWork = std::uint64_t{1} << 24;
  std::uint64_t minBlockWork = std::uint64_t{1} << 25;
  std::uint64_t maxBlockWork = std::uint64_t{1} << 30;
  std::uint64_t loneBlockWork = std::uint64_t{1} << 30;

  // The digit schedule's segments of draws longer than one
  // (DigitSchedule::fastest): longSegmentItems where their arena fits, up to
  // draws of longSegmentsMostItems on kernels of one half (past it their
  // complements' third store a step costs less than the parts' second
  // sweep), on every draw length with two halves.
  std::size_t longSegmentItems = 1024;
  std::size_t longSegmentsMostItems = std::size_t{1} << 15;

  // Buckets (BucketSchedule.h): considered from minBucketItems items, taken
  // where their estimated work is under bucketsWorkRatio times the sweeps'
  // digits. Their segments hold bucketSegmentItems planes on draws of
  // longBucketDraws items or more, shortBucketSegmentItems below, where a
  // scan's memory must stay small beside the instance's.
  std::size_t minBucketItems = 1000;
  double bucketsWorkRatio = 1.1;
  std::size_t bucketSegmentItems = 8192;
  std::size_t shortBucketSegmentItems = 4096;
  std::size_t longBucketDraws = std::size_t{1} << 16;

  // Candidates' weights (CandidateWeights.h, LaneScan.h): with kAuto the
  // decision to sum them at every draw is taken again after every window of
  // weightsWindow draws; draws of at most storedDrawItems keep their planes
  // for their candidates, whose weights are read from them up to
  // fewCandidates per half of lanes (at most kFewCandidates in all).
  std::uint64_t weightsWindow = 32;
  std::size_t storedDrawItems = 8192;
  std::size_t fewCandidates = 8;

  // The tuning for these caches: a long draw's bucket segment takes a
  // quarter of the second-level cache, leaving the rest to the generator,
  // the counts and the schedule streamed through it (the fastest share on
  // a 512 KB and on a 1 MB cache), in a power of two of items between 1024
  // and 8192 (the most the bucket offsets reach with their counts); the
  // short one no more than 4096. Unknown caches keep the defaults.
  static EngineTuning forCaches(const CpuCaches& caches) {
    EngineTuning tuning;
    if (caches.level2 > 0) {
      const std::size_t planes = caches.level2 / 4 / kPlaneBytes;
      tuning.bucketSegmentItems = std::clamp<std::size_t>(
          std::bit_floor(std::max<std::size_t>(planes, 1)), 1024, 8192);
      tuning.shortBucketSegmentItems =
          std::min<std::size_t>(tuning.bucketSegmentItems, 4096);
    }
    return tuning;
  }

  // The tuning for the processor this runs on, found once.
  static const EngineTuning& forThisCpu() {
    static const EngineTuning tuning = forCaches(CpuCaches::ofThisCpu());
    return tuning;
  }

 private:
  static constexpr std::size_t kPlaneBytes = 32;
};

}  // namespace fast_search
