// An instance ready to run: the Knapsack and, built at the first run that
// needs it, the engine of each kernel, then shared by every seed, thread and
// part of the runs on the instance, and by the runs that come after.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "core/Knapsack.h"
#include "engine/FastRandomSearch.h"
#include "engine/Kernel.h"

class ReadyInstance {
 public:
  // REQUIRES: the knapsack outlives this object and does not change.
  explicit ReadyInstance(Knapsack& knapsack) : knapsack_(knapsack) {}
  ReadyInstance(const ReadyInstance&) = delete;
  ReadyInstance& operator=(const ReadyInstance&) = delete;

  // The plain search scores through it, which needs it non-const.
  Knapsack& knapsack() const { return knapsack_; }

  // The engine of this kernel, built by the first call that asks for it;
  // the calls that meanwhile ask for it wait for that one. A build that
  // fails (out of memory) leaves the next call to try again.
  const FastEngine& engine(lanes::Kernel kernel = lanes::fastestKernel()) const;

  // Whether engine(kernel) is built already, and so costs nothing.
  bool hasEngine(lanes::Kernel kernel = lanes::fastestKernel()) const;

 private:
  struct Slot {
    std::once_flag once;
    std::unique_ptr<const FastEngine> engine;
    std::atomic<bool> built{false};
  };
  // One slot per lanes::Kernel (portable, AVX2, AVX-512).
  static constexpr std::size_t kKernels = 3;
  static std::size_t slotOf(lanes::Kernel kernel) {
    return static_cast<std::size_t>(kernel);
  }

  Knapsack& knapsack_;
  mutable std::array<Slot, kKernels> slots_;
};
