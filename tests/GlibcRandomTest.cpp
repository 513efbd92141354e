#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/GlibcRandom.h"
#include "engine/JumpAhead.h"

namespace {

using glibc_random::Stepper;
using glibc_random::Window;

// Seeds at the edges of the signed and unsigned ranges, and a few others.
std::vector<std::uint32_t> testSeeds() {
  std::vector<std::uint32_t> seeds = {
      0, 1, 2, 2147483647, 2147483648, 2147483649, 4294967295, 12345};
  std::mt19937 pick(2026);
  for (int i = 0; i < 8; ++i) seeds.push_back(pick());
  return seeds;
}

// random() after srandom(seed) and `skip` calls, then `count` more values.
std::vector<long> platformValues(std::uint32_t seed, std::uint64_t skip,
                                 int count) {
  srandom(seed);
  for (std::uint64_t i = 0; i < skip; ++i) random();
  std::vector<long> values;
  for (int i = 0; i < count; ++i) values.push_back(random());
  return values;
}

std::vector<long> modelValues(const Window& window, int count) {
  Stepper stepper(window);
  std::vector<long> values;
  for (int i = 0; i < count; ++i) {
    values.push_back(static_cast<long>(stepper.next() >> 1));
  }
  return values;
}

TEST(GlibcRandomTest, ModelGivesThePlatformValues) {
  for (std::uint32_t seed : testSeeds()) {
    EXPECT_EQ(modelValues(glibc_random::firstWindow(seed), 2000),
              platformValues(seed, 0, 2000))
        << "seed " << seed;
    EXPECT_TRUE(glibc_random::matchesPlatform(seed)) << "seed " << seed;
  }
}

TEST(GlibcRandomTest, PlatformCheckLeavesTheGeneratorFreshlySeeded) {
  // The check draws from the process-wide generator, then seeds it again: the
  // next values are the seed's first ones, whatever was drawn before.
  srandom(77);
  const long first = random();
  const long second = random();
  srandom(5);
  random();
  EXPECT_TRUE(glibc_random::matchesPlatform(77));
  EXPECT_EQ(random(), first);
  EXPECT_EQ(random(), second);
}

TEST(GlibcRandomTest, JumpLandsWhereStepsDo) {
  // Offsets inside the first window, across the ring's wrap and far away.
  const std::uint64_t offsets[] = {0,  1,   2,   3,    30,    31,     32,
                                   33, 343, 344, 1000, 65543, 1000003};
  for (std::uint32_t seed : {0U, 2147483648U, 4294967295U, 987654321U}) {
    for (std::uint64_t offset : offsets) {
      EXPECT_EQ(modelValues(glibc_random::windowBeforeCall(seed, offset), 40),
                platformValues(seed, offset, 40))
          << "seed " << seed << " offset " << offset;
    }
  }
}

TEST(GlibcRandomTest, JumpsCompose) {
  // Beyond what stepping can check: jumping a then b equals jumping a + b,
  // and jumps by 1 equal steps.
  const Window start = glibc_random::firstWindow(31337);
  const std::uint64_t a = (std::uint64_t{1} << 40) + 12345;
  const std::uint64_t b = (std::uint64_t{1} << 62) - 1;
  const Window ab = glibc_random::jump(
      glibc_random::jump(start, glibc_random::jumpPolynomial(a)),
      glibc_random::jumpPolynomial(b));
  EXPECT_EQ(ab, glibc_random::jump(start, glibc_random::jumpPolynomial(a + b)));

  Stepper stepper(start);
  stepper.next();
  EXPECT_EQ(glibc_random::jump(start, glibc_random::jumpPolynomial(1)),
            stepper.window());
}

}  // namespace
