#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "base/Numbers.h"
#include "generator/CapacityFraction.h"
#include "generator/SplitMix64.h"

// Published outputs of SplitMix64: every generated file depends on them.
TEST(GenTest, SplitMix64MatchesReferenceValues) {
  SplitMix64 zero(0);
  EXPECT_EQ(zero(), 0xE220A8397B1DCDAFu);
  SplitMix64 random(1234567);
  const std::uint64_t kExpected[] = {6457827717110365317u, 3203168211198807973u,
                                     9817491932198370423u, 4593380528125082431u,
                                     16408922859458223821u};
  for (const std::uint64_t expected : kExpected) EXPECT_EQ(random(), expected);
}

// A source that replays given values, to see which draws are kept.
struct Replay {
  std::uint64_t operator()() { return values.at(next++); }
  std::vector<std::uint64_t> values;
  std::size_t next = 0;
};

TEST(GenTest, UniformIntegerRejectsTheBiasedLowValues) {
  // Span 3: 2^64 mod 3 = 1, so 0 is rejected and 1, 2, 3 give 1, 2, 0.
  Replay source{{0, 0, 4, 2, 3}};
  EXPECT_EQ(uniformInteger(source, 10, 12), 11);
  EXPECT_EQ(source.next, 3u);
  EXPECT_EQ(uniformInteger(source, 10, 12), 12);
  EXPECT_EQ(uniformInteger(source, 10, 12), 10);
  // Span 2^32 divides 2^64: nothing is rejected, and lo may be negative.
  Replay full{{0, 0xFFFFFFFFFFFFFFFFu}};
  EXPECT_EQ(uniformInteger(full, -2147483648, 2147483647), -2147483648);
  EXPECT_EQ(uniformInteger(full, -2147483648, 2147483647), 2147483647);
  // A single value still takes one draw.
  Replay one{{7}};
  EXPECT_EQ(uniformInteger(one, 5, 5), 5);
  EXPECT_EQ(one.next, 1u);
}

TEST(GenTest, CapacityFractionIsReadExactly) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> capacityOf100;
  };
  const Case kCases[] = {
      {"0.5", 50},
      {"0.29", 29},  // floating point gives 28.999...
      {"0", 0},
      {"1", 100},
      {"1.000", 100},
      {".25", 25},
      {"0.", 0},
      {"00.999", 99},
      {"0.123456789", 12},
      {"0.5000000000000", 50},
      {"0.1234567891", std::nullopt},  // a tenth decimal
      {"1.5", std::nullopt},
      {"2", std::nullopt},
      {"-0.5", std::nullopt},
      {"5e-1", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"0.5.5", std::nullopt},
      {" 0.5", std::nullopt},
  };
  for (const Case& c : kCases) {
    const std::optional<CapacityFraction> fraction =
        parseCapacityFraction(c.text);
    ASSERT_EQ(fraction.has_value(), c.capacityOf100.has_value())
        << "text: \"" << c.text << '"';
    if (fraction) {
      EXPECT_EQ(capacityFor(100, *fraction), *c.capacityOf100)
          << "text: \"" << c.text << '"';
    }
  }
}

TEST(GenTest, CapacityIsExactForTotalsBeyondDoublePrecision) {
  // 2^62 - 1 is not a double; 0.7 of it, rounded down, is 3228180212899171532.
  const std::uint64_t total = (std::uint64_t{1} << 62) - 1;
  EXPECT_EQ(capacityFor(total, {7, 10}), 3228180212899171532u);
  EXPECT_EQ(capacityFor(total, {999999999, 1000000000}), 4611686013815701884u);
}

// Every number of a converted file goes through parseInteger: a value out of
// 32 bits must be refused, never wrapped, and a token that is not a whole
// decimal must be told apart from one out of range, however long it is.
TEST(GenTest, ParseIntegerIsStrict) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* text;
    NumberStatus status;
    std::int64_t value;
  };
  const Case kCases[] = {
      {"0", NumberStatus::kOk, 0},
      {"-0", NumberStatus::kOk, 0},
      {"+7", NumberStatus::kOk, 7},
      {"007", NumberStatus::kOk, 7},
      {"2147483647", NumberStatus::kOk, kMax},
      {"-2147483648", NumberStatus::kOk, kMin},
      {"2147483648", NumberStatus::kOutOfRange, 0},
      {"-2147483649", NumberStatus::kOutOfRange, 0},
      {"4294967296", NumberStatus::kOutOfRange, 0},  // 2^32 would wrap to 0
      {"9223372036854775808", NumberStatus::kOutOfRange, 0},
      {"99999999999999999999999", NumberStatus::kOutOfRange, 0},
      {"99999999999999999999999x", NumberStatus::kNotDecimal, 0},
      {"", NumberStatus::kNotDecimal, 0},
      {"-", NumberStatus::kNotDecimal, 0},
      {"+-1", NumberStatus::kNotDecimal, 0},
      {"3.5", NumberStatus::kNotDecimal, 0},
      {"0x10", NumberStatus::kNotDecimal, 0},
      {"1e3", NumberStatus::kNotDecimal, 0},
      {" 1", NumberStatus::kNotDecimal, 0},
  };
  for (const Case& c : kCases) {
    std::int64_t value = -1;
    EXPECT_EQ(parseInteger(c.text, kMin, kMax, value), c.status)
        << "text: \"" << c.text << '"';
    if (c.status == NumberStatus::kOk) {
      EXPECT_EQ(value, c.value) << "text: \"" << c.text << '"';
    }
  }
  // The bounds of the widest range, where the magnitude 2^63 fits only as a
  // negative value.
  std::int64_t value = 0;
  EXPECT_EQ(parseInteger("-9223372036854775808",
                         std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max(), value),
            NumberStatus::kOk);
  EXPECT_EQ(value, std::numeric_limits<std::int64_t>::min());
}
