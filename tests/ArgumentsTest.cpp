/*
 * Checks how the text of a command-line argument is read as an unsigned 32-bit number, and when a
 * warning says that text and number differ. Both tests walk a table of texts: the first compares
 * argumentValue with the expected number, the second compares the French message of
 * argumentWarning, or its absence.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "cli/Arguments.h"

TEST(ArgumentsTest, ReadsAsAtoiAndWrapsToUnsigned32) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  // Values are kept modulo 2^32: -3 becomes 4294967296 - 3 = 4294967293. Reading stops at the
  // first character that cannot continue the number, so 12xyz gives 12, while the space after the
  // sign in "- 5" leaves no digits and gives 0.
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

TEST(ArgumentsTest, WarnsWhenTheTextDoesNotPlainlySayItsValue) {
  struct Case {
    const char* text;
    ArgumentRole role;
    const char* warning;  // nullptr: none
  };
  // Seed messages end at the value read; evaluation messages add the resulting count, where 0
  // counts as 1. -2147483649 is one below the range and wraps to 4294967296 - 2147483649 =
  // 2147483647.
  const Case kCases[] = {
      // Plain: optional white space and sign, digits, within -2^31 .. 2^32-1.
      {"-1", ArgumentRole::kEvaluations, nullptr},
      {"4294967295", ArgumentRole::kEvaluations, nullptr},
      {"-2147483648", ArgumentRole::kSeed, nullptr},
      {" \t+0", ArgumentRole::kEvaluations, nullptr},
      {"1e6", ArgumentRole::kEvaluations,
       "ÉVALUATIONS « 1e6 » n'est pas un entier décimal : lu comme 1, soit 1 "
       "évaluation"},
      {"4294967296", ArgumentRole::kEvaluations,
       "ÉVALUATIONS « 4294967296 » est hors limites (-2147483648 à "
       "4294967295) : lu comme 0, soit 1 évaluation"},
      {"-2147483649", ArgumentRole::kEvaluations,
       "ÉVALUATIONS « -2147483649 » est hors limites (-2147483648 à "
       "4294967295) : lu comme 2147483647, soit 2147483647 évaluations"},
      {"", ArgumentRole::kSeed,
       "GRAINE «  » n'est pas un entier décimal : lu comme 0"},
      {"+", ArgumentRole::kSeed,
       "GRAINE « + » n'est pas un entier décimal : lu comme 0"},
      {"- 5", ArgumentRole::kSeed,
       "GRAINE « - 5 » n'est pas un entier décimal : lu comme 0"},
      {"-3x", ArgumentRole::kSeed,
       "GRAINE « -3x » n'est pas un entier décimal : lu comme 4294967293"},
      {"7\n", ArgumentRole::kSeed,
       "GRAINE « 7\\x0A » n'est pas un entier décimal : lu comme 7"},
      // Beyond the range of long: strtol's bound, 2^63 - 1, modulo 2^32.
      {"123456789012345678901234567890", ArgumentRole::kSeed,
       "GRAINE « 123456789012345678901234… » est hors limites (-2147483648 "
       "à 4294967295) : lu comme 4294967295"},
  };
  for (const Case& c : kCases) {
    const auto warning = argumentWarning(c.text, c.role);
    if (c.warning == nullptr) {
      // The message is evaluated only when the expectation fails, so *warning is reached only if
      // there is a warning.
      EXPECT_FALSE(warning) << "text: \"" << c.text << "\" got " << *warning;
    } else {
      // A missing warning compares as "(none)" and fails readably, with no empty optional
      // dereferenced.
      EXPECT_EQ(warning.value_or("(none)"), c.warning)
          << "text: \"" << c.text << '"';
    }
  }
}
