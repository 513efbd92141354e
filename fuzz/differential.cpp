// knapsack-differential [--seconds S] [--cases N] [--seed S]: runs the fast
// engine (both kernels, one thread and several) and the plain random search on
// random small instances, budgets and seeds, and demands the same evaluation
// count, the same bits and the same fitness, bit for bit. A difference is
// shrunk to a small case that still differs and printed with the command that
// replays it; the status is then 1. At the end it prints how many cases it
// compared.
//
// A program of its own rather than a libFuzzer target: what matters here is
// the shape of the instance (its size against the 64-bit words, the 256
// lanes and the segments, values at the edges of 32 bits, sums at 2^31), which
// a generator aims at directly, while byte mutations of an encoded instance
// would mostly wander among ordinary values. It also builds with any compiler,
// so it runs in the sanitizer build with the tests.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MemoryFile.h"
#include "TestInstance.h"
#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#include "engine/FastRandomSearch.h"
#include "engine/LaneGenerator.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Case {
  Instance instance;
  std::uint32_t budget;
  std::uint32_t seed;
};

struct Counts {
  std::uint64_t compared = 0;
  std::uint64_t skipped = 0;  // the engine cannot serve the case
};

// What differs between the engine and the plain search on a case, or
// nothing. Cases the engine cannot serve are counted as skipped.
std::optional<std::string> difference(const Case& c, MemoryFile& file,
                                      Counts& counts) {
  file.assign(instanceText(c.instance));
  Knapsack knapsack(file.path());
  if (!canRunFast(knapsack, c.seed)) {
    ++counts.skipped;
    return std::nullopt;
  }
  ++counts.compared;
  srandom(c.seed);
  RandomSearch plain(knapsack, c.budget);
  plain();
  // Every kernel on one thread (a request for a kernel the processor cannot
  // run runs the fastest one below it), then the fastest on several threads
  // sharing blocks that start inside lanes and words, chosen from the case
  // itself so that a shrunk case still runs the same way.
  std::vector<FastSearchOptions> runs = {{lanes::Kernel::kPortable, 1, 0, {}},
                                         {lanes::Kernel::kAvx2, 1, 0, {}},
                                         {lanes::Kernel::kAvx512, 1, 0, {}}};
  const std::uint64_t kBlocks[] = {37, 256, 300};
  runs.push_back({lanes::fastestKernel(),
                  2 + c.budget % 4,
                  kBlocks[c.budget / 4 % 3],
                  {}});
  // The engine alone with segments of another size (draws crossing their
  // boundaries inside and at 64-bit words), the weights summed at every
  // draw or for candidates only, and the draws shared among one to four
  // scans run together.
  {
    const std::size_t kSegments[] = {1, 7, 64, 100, 300};
    const std::size_t segment = kSegments[c.seed % 5];
    const auto weights = c.seed / 4 % 2 ? fast_search::Weights::kEveryDraw
                                        : fast_search::Weights::kForCandidates;
    const std::vector<lanes::Kernel> kernels = lanes::runnableKernels();
    const lanes::Kernel kernel = kernels[c.seed / 8 % kernels.size()];
    const std::size_t together = 1 + c.budget / 7 % 4;
    // Every other case through buckets, in segments of the same sizes.
    const bool buckets = c.seed / 16 % 2 != 0;
    const DrawBest best =
        FastEngine(knapsack, {kernel, segment, weights, together,
                              buckets ? fast_search::Scoring::kBuckets
                                      : fast_search::Scoring::kSweep,
                              segment})
            .blockBest(c.seed, 0, plain.evalCount);
    Solution drawn;
    fast_search::drawSolution(c.seed, best.draw, knapsack.itemCount, drawn);
    if (drawn.bits != plain.solution.bits ||
        std::bit_cast<std::uint64_t>(best.fitness) !=
            std::bit_cast<std::uint64_t>(plain.solution.fitness)) {
      return std::string(lanes::kernelName(kernel)) + " engine with " +
             (buckets ? "bucket " : "") + "segments of " +
             std::to_string(segment) + " items, weights " +
             (weights == fast_search::Weights::kEveryDraw ? "at every draw"
                                                          : "for candidates") +
             ", " + std::to_string(together) +
             " scan(s) together: another best than the plain search's";
    }
  }
  for (const FastSearchOptions& options : runs) {
    const lanes::Kernel kernel = options.kernel;
    const FastSearchResult fast =
        fastRandomSearch(knapsack, c.budget, c.seed, options);
    std::string what;
    if (fast.evalCount != plain.evalCount) {
      what += " evaluations " + std::to_string(fast.evalCount) + " vs " +
              std::to_string(plain.evalCount) + ";";
    }
    if (fast.solution.bits != plain.solution.bits) what += " bits differ;";
    const auto fastBits = std::bit_cast<std::uint64_t>(fast.solution.fitness);
    const auto plainBits = std::bit_cast<std::uint64_t>(plain.solution.fitness);
    if (fastBits != plainBits) {
      char text[96];
      std::snprintf(text, sizeof text, " fitness %.17g vs %.17g;",
                    fast.solution.fitness, plain.solution.fitness);
      what += text;
    }
    if (!what.empty()) {
      return std::string(lanes::kernelName(kernel)) + " kernel, " +
             std::to_string(options.threadCount) + " thread(s), blocks of " +
             std::to_string(options.blockDraws) +
             " draws, against the plain search:" + what;
    }
  }
  return std::nullopt;
}

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  Case next() {
    const std::size_t n = itemCount();
    Case c{{valuesOf(n), valuesOf(n), 0}, budget(), seed()};
    c.instance.capacity = capacity(c.instance.weights);
    return c;
  }

 private:
  // Uniform in [lo, hi].
  std::int64_t uniform(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }

  template <class T, std::size_t kSize>
  T oneOf(const T (&values)[kSize]) {
    return values[static_cast<std::size_t>(
        uniform(0, static_cast<std::int64_t>(kSize) - 1))];
  }

  std::int32_t edge() {
    const std::int32_t kEdges[] = {kMin,       kMin + 1, -1,        0,
                                   1,          kMax - 1, kMax,      1 << 30,
                                   -(1 << 30), 1 << 16,  -(1 << 16)};
    return oneOf(kEdges);
  }

  // Sizes around the 64-bit words and the 256-item segments, draws of one
  // long segment or too long for one (wide values), and any size up to a
  // few hundred.
  std::size_t itemCount() {
    const std::size_t kSizes[] = {0,   1,   2,   3,   7,   8,    9,   31,  32,
                                  33,  63,  64,  65,  127, 128,  129, 255, 256,
                                  257, 300, 511, 512, 513, 1100, 1400};
    if (uniform(0, 2) == 0) return oneOf(kSizes);
    return static_cast<std::size_t>(uniform(0, 320));
  }

  std::vector<std::int32_t> valuesOf(std::size_t n) {
    std::vector<std::int32_t> values(n);
    switch (uniform(0, 6)) {
      case 0:  // small, zeros included
        for (auto& v : values) v = static_cast<std::int32_t>(uniform(0, 100));
        break;
      case 1:  // small, either sign
        for (auto& v : values) {
          v = static_cast<std::int32_t>(uniform(-100, 100));
        }
        break;
      case 2:  // anywhere in 32 bits
        for (auto& v : values)
          v = static_cast<std::int32_t>(uniform(kMin, kMax));
        break;
      case 3:  // the edges of 32 bits
        for (auto& v : values) v = edge();
        break;
      case 4:  // edges among ordinary values
        for (auto& v : values) {
          v = uniform(0, 3) == 0
                  ? edge()
                  : static_cast<std::int32_t>(uniform(-1000, 1000));
        }
        break;
      case 5:  // all equal: every draw of a size ties
        values.assign(n, static_cast<std::int32_t>(uniform(-2, 2)));
        break;
      default:
        values = summingNearTheLimit(n);
    }
    return values;
  }

  // Magnitudes whose sum is 2^31 - 1 plus a small offset, sums at the edge
  // of 32 bits, in random parts and with random signs.
  std::vector<std::int32_t> summingNearTheLimit(std::size_t n) {
    std::vector<std::int32_t> values(n);
    if (n == 0) return values;
    const std::int64_t total = std::int64_t{kMax} + uniform(-2, 2);
    // Each magnitude at most 2^31, the magnitude of -2^31.
    std::int64_t left = total;
    for (std::size_t i = 0; i < n; ++i) {
      const auto rest = static_cast<std::int64_t>(n - i - 1);
      const std::int64_t most =
          std::min<std::int64_t>(left, std::int64_t{1} << 31);
      const std::int64_t least =
          std::max<std::int64_t>(0, left - rest * (std::int64_t{1} << 31));
      const std::int64_t magnitude =
          i + 1 == n ? left : uniform(least, std::max(least, most / 2));
      left -= magnitude;
      const bool negative = magnitude > kMax || uniform(0, 1) == 0;
      values[i] = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    }
    return values;
  }

  std::int32_t capacity(const std::vector<std::int32_t>& weights) {
    std::int64_t positive = 0;
    for (const std::int32_t w : weights) positive += std::max(w, 0);
    switch (uniform(0, 4)) {
      case 0:
        return edge();
      case 1:
        return static_cast<std::int32_t>(uniform(-100, 100));
      case 2:
        return static_cast<std::int32_t>(uniform(kMin, kMax));
      default:  // about half the weight a draw can carry
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(positive / 2 + uniform(-3, 3), kMax));
    }
  }

  // Budgets of nothing, one draw, lanes partly filled, and a few thousand.
  std::uint32_t budget() {
    const std::uint32_t kBudgets[] = {0,   1,   2,   3,   255, 256,
                                      257, 511, 512, 513, 4096};
    switch (uniform(0, 2)) {
      case 0:
        return oneOf(kBudgets);
      case 1:
        return static_cast<std::uint32_t>(uniform(0, 100));
      default:
        return static_cast<std::uint32_t>(uniform(0, 4000));
    }
  }

  std::uint32_t seed() {
    const std::uint32_t kSeeds[] = {0, 1, 2147483647U, 2147483648U,
                                    4294967295U};
    if (uniform(0, 3) == 0) return oneOf(kSeeds);
    return static_cast<std::uint32_t>(uniform(0, 4294967295));
  }

  std::mt19937_64 rng_;
};

// Candidates nearer 0 than v, nearest first; each is at least a quarter of
// the way, so a value shrinks in a logarithmic number of steps.
std::vector<std::int64_t> smallerValues(std::int64_t v) {
  std::vector<std::int64_t> smaller;
  for (const std::int64_t candidate : {std::int64_t{0}, v / 2, v / 4 * 3}) {
    if (candidate != v) smaller.push_back(candidate);
  }
  return smaller;
}

// Shrinks a differing case while it still differs: a smaller budget, fewer
// items, a smaller seed, values nearer 0. Greedy, each accepted step
// smaller, and at most kMaxAttempts runs.
Case shrink(Case c, MemoryFile& file) {
  constexpr int kMaxAttempts = 20000;
  int attempts = 0;
  Counts ignored;
  // Takes the candidate when it still differs.
  const auto tryCase = [&](const Case& candidate) {
    if (attempts >= kMaxAttempts) return false;
    ++attempts;
    if (!difference(candidate, file, ignored)) return false;
    c = candidate;
    return true;
  };
  const auto tryNumber = [&](auto Case::*field) {
    bool shrunk = false;
    for (bool again = true; again;) {
      again = false;
      for (const std::int64_t value : smallerValues(c.*field)) {
        Case smaller = c;
        smaller.*field = static_cast<std::uint32_t>(value);
        if (tryCase(smaller)) {
          again = shrunk = true;
          break;
        }
      }
    }
    return shrunk;
  };
  bool progress = true;
  while (progress && attempts < kMaxAttempts) {
    // The budget first: every later run is then shorter.
    progress = tryNumber(&Case::budget);
    // Blocks of items, halving the block size.
    for (std::size_t block = c.instance.profits.size(); block > 0; block /= 2) {
      for (std::size_t start = 0; start + block <= c.instance.profits.size();) {
        Case smaller = c;
        auto& p = smaller.instance.profits;
        auto& w = smaller.instance.weights;
        const auto first = static_cast<std::ptrdiff_t>(start);
        const auto last = static_cast<std::ptrdiff_t>(start + block);
        p.erase(p.begin() + first, p.begin() + last);
        w.erase(w.begin() + first, w.begin() + last);
        if (tryCase(smaller)) {
          progress = true;
        } else {
          start += block;
        }
      }
    }
    progress = tryNumber(&Case::seed) || progress;
    const std::size_t n = c.instance.profits.size();
    for (std::size_t i = 0; i <= 2 * n; ++i) {
      const auto valueOf = [i, n](Case& of) -> std::int32_t& {
        if (i == 2 * n) return of.instance.capacity;
        return i < n ? of.instance.profits[i] : of.instance.weights[i - n];
      };
      for (const std::int64_t value : smallerValues(valueOf(c))) {
        Case smaller = c;
        valueOf(smaller) = static_cast<std::int32_t>(value);
        if (tryCase(smaller)) {
          progress = true;
          break;
        }
      }
    }
  }
  return c;
}

std::uint64_t numberArgument(const char* option, const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0) {
    throw std::invalid_argument(std::string(option) + " wants a number, not " +
                                text);
  }
  return value;
}

}  // namespace

int main(int argc, char* argv[]) try {
  double seconds = 10;
  std::uint64_t maxCases = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t runSeed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 == argc ||
        (option != "--seconds" && option != "--cases" && option != "--seed")) {
      std::fprintf(stderr,
                   "usage: knapsack-differential [--seconds S] [--cases N] "
                   "[--seed S]\n");
      return 2;
    }
    const std::uint64_t value = numberArgument(argv[i], argv[i + 1]);
    ++i;
    if (option == "--seconds") seconds = static_cast<double>(value);
    if (option == "--cases") maxCases = value;
    if (option == "--seed") runSeed = value;
  }
  std::printf(
      "knapsack-differential: seed %llu (replay with --seed), "
      "fastest kernel %s\n",
      static_cast<unsigned long long>(runSeed),
      lanes::kernelName(lanes::fastestKernel()));
  std::fflush(stdout);

  Generator generator(runSeed);
  MemoryFile file;
  Counts counts;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start)
        .count();
  };
  while (counts.compared + counts.skipped < maxCases && elapsed() < seconds) {
    const Case c = generator.next();
    if (!difference(c, file, counts)) continue;
    std::printf("difference found, shrinking it\n");
    std::fflush(stdout);
    const Case small = shrink(c, file);
    Counts ignored;
    const std::string what = *difference(small, file, ignored);
    std::printf(
        "DIFFERENCE after %llu cases: %s\n"
        "smallest case found: budget %u, seed %u, instance:\n%s"
        "replay: printf '%%s' '%s' >case.txt && knapsack-rs case.txt %u %u\n",
        static_cast<unsigned long long>(counts.compared), what.c_str(),
        small.budget, small.seed, instanceText(small.instance).c_str(),
        instanceText(small.instance).c_str(), small.budget, small.seed);
    return 1;
  }
  std::printf("%llu cases compared, %llu skipped, no difference, %.1f s\n",
              static_cast<unsigned long long>(counts.compared),
              static_cast<unsigned long long>(counts.skipped), elapsed());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "knapsack-differential: %s\n", e.what());
  return 1;
}
