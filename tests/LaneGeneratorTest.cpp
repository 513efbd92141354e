#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/GlibcRandom.h"
#include "engine/JumpAhead.h"
#include "engine/LaneGenerator.h"

namespace {

using lanes::Kernel;
using lanes::kLanes;

std::vector<Kernel> availableKernels() {
  std::vector<Kernel> kernels = {Kernel::kPortable};
  if (lanes::fastestKernel() == Kernel::kAvx2) kernels.push_back(Kernel::kAvx2);
  return kernels;
}

TEST(LaneGeneratorTest, EachLaneYieldsTheParitiesOfItsStream) {
  // Lanes start at unrelated places: different seeds and offsets.
  std::vector<glibc_random::Window> windows;
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    windows.push_back(glibc_random::windowBeforeCall(
        static_cast<std::uint32_t>(lane * 2654435761U), lane * 7 + lane / 3));
  }
  constexpr int kBlocks = 3;
  for (Kernel kernel : availableKernels()) {
    lanes::LaneGenerator generator(windows, kernel);
    std::vector<std::vector<std::uint64_t>> blocks(
        kBlocks, std::vector<std::uint64_t>(kLanes));
    for (auto& block : blocks) generator.next(block.data());
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      glibc_random::Stepper stepper(windows[lane]);
      for (int b = 0; b < kBlocks; ++b) {
        std::uint64_t expected = 0;
        for (int i = 0; i < 64; ++i) {
          expected |= std::uint64_t{(stepper.next() >> 1) & 1U} << i;
        }
        ASSERT_EQ(blocks[b][lane], expected)
            << "kernel " << static_cast<int>(kernel) << " lane " << lane
            << " block " << b;
      }
    }
  }
}

}  // namespace
