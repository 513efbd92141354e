#include <gtest/gtest.h>

#include <cstdint>

#include "cli/Arguments.h"

TEST(ArgumentsTest, ReadsAsAtoiAndWrapsToUnsigned32) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  const Case kCases[] = {
      {"10", 10},
      {"0", 0},
      {"abc", 0},
      {"", 0},
      {"12xyz", 12},
      {"  \t+7", 7},
      {"-3", 4294967293u},
      {"-1", 4294967295u},
      {"2147483648", 2147483648u},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      // Beyond the range of long, strtol stops at its maximum, 2^63 - 1.
      {"99999999999999999999", 4294967295u},
      {"- 5", 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(argumentValue(c.text), c.value) << "text: \"" << c.text << '"';
  }
}
