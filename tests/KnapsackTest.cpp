/*
 * Exercises Knapsack along both ways of building one, from a text file and from arrays, and the
 * fitness its call operator writes into a Solution. File tests put the numbers in a TempFile, load
 * its path and read the fields back. Scoring tests go through score(), which wraps the bits in a
 * Solution, applies the knapsack and returns the fitness. Error tests go through errorOf() and
 * loadError(), which turn the thrown InstanceError into text, so that whole messages are compared.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempFile.h"
#include "base/ToolError.h"
#include "core/Knapsack.h"
#include "core/Solution.h"

namespace {

// In file order: the item count 4, the profits 10 7 3 8, the weights 5 2 4 6, then the capacity
// 10.
const char kFourItems[] = "4 10 7 3 8 5 2 4 6 10";

// kFourItems given as arrays.
Knapsack fourItems() { return {{10, 7, 3, 8}, {5, 2, 4, 6}, 10}; }

Solution take(std::vector<bool> bits) { return Solution{std::move(bits)}; }

// The knapsack reports through s.fitness, so the solution is a named local that is read after the
// call.
double score(Knapsack& knapsack, std::vector<bool> bits) {
  Solution s = take(std::move(bits));
  knapsack(s);
  return s.fitness;
}

// The message of the InstanceError that loading `path` throws; "" when it
// loads.
std::string errorOf(const char* path) {
  try {
    // Constructing is the whole check. An exception other than InstanceError is not caught here
    // and fails the calling test.
    Knapsack knapsack(path);
  } catch (const InstanceError& e) {
    return e.what();
  }
  return "";
}

// The same for a file holding `contents`, without its name in front.
std::string loadError(const std::string& contents) {
  TempFile file(contents);
  const std::string message = errorOf(file.path());
  const std::string prefix = file.path();
  // rfind from position 0 can match only at the start, so this tests for a prefix. A message that
  // lacks the path comes back whole, and the caller's comparison then shows it.
  if (message.rfind(prefix, 0) != 0) return message;
  return message.substr(prefix.size());
}

}  // namespace

TEST(KnapsackTest, LoadsTheFourItemExample) {
  TempFile file(kFourItems);
  Knapsack knapsack(file.path());
  EXPECT_EQ(knapsack.itemCount, 4u);
  EXPECT_EQ(knapsack.solutionSize, 4);
  EXPECT_EQ(knapsack.profits, (std::vector<std::int32_t>{10, 7, 3, 8}));
  EXPECT_EQ(knapsack.weights, (std::vector<std::int32_t>{5, 2, 4, 6}));
  EXPECT_EQ(knapsack.capacity, 10);
  // Quotients 2, 3, 0 and 1, truncated: 7 / 2 counts as 3, not 3.5.
  EXPECT_EQ(knapsack.penaltyFactor, 3.0);
}

TEST(KnapsackTest, ScoresProfitLessPenaltyOnExcessWeight) {
  Knapsack knapsack = fourItems();
  EXPECT_EQ(score(knapsack, {false, false, false, false}), 0.0);
  // Weights 5 + 2 = 7 fit within 10, so the profit 10 + 7 counts in full.
  EXPECT_EQ(score(knapsack, {true, true, false, false}), 17.0);
  EXPECT_EQ(score(knapsack, {true, true, false, true}), 16.0);  // 25 - 3 * 3
  EXPECT_EQ(score(knapsack, {true, true, true, true}), 7.0);    // 28 - 7 * 3
}

TEST(KnapsackTest, ScoringOverwritesFitnessAndKeepsBits) {
  Knapsack knapsack = fourItems();
  // The odd starting fitness would show through if scoring added to it. Items 0 and 2 weigh 9,
  // within 10, and bring 10 + 3 = 13.
  Solution s{{true, false, true, false}, -123.0};
  knapsack(s);
  EXPECT_EQ(s.fitness, 13.0);
  EXPECT_EQ(s.bits, (std::vector<bool>{true, false, true, false}));
}

// The factor is the largest truncated quotient of profit by weight, and stays 0 when no item
// counts. In "2 9 4 -1 2 0" the profits are 9 and 4 and the weights -1 and 2, so only 4 / 2 = 2
// counts.
TEST(KnapsackTest, PenaltyFactorIgnoresNonPositiveWeightsAndNegativeProfits) {
  struct Case {
    const char* contents;
    double factor;
  };
  const Case kCases[] = {
      {"0 5", 0.0},
      {"3 9 9 9 0 0 0 1", 0.0},                // all weights 0
      {"2 9 4 -1 2 0", 2.0},                   // negative weight skipped
      {"2 -10 4 -2 2 0", 2.0},                 // -10 / -2 would be 5
      {"2 -9 4 1 2 0", 2.0},                   // negative profit skipped
      {"2 2147483647 0 1 1 0", 2147483647.0},  // largest quotient
      {"3 5 1 8 2 3 3 0", 2.0},                // 2, 0 and 2: first kept
  };
  for (const Case& c : kCases) {
    TempFile file(c.contents);
    Knapsack knapsack(file.path());
    EXPECT_EQ(knapsack.penaltyFactor, c.factor) << c.contents;
    // The same numbers given as arrays make the same instance.
    const Knapsack fromArrays(knapsack.profits, knapsack.weights,
                              knapsack.capacity);
    EXPECT_EQ(fromArrays.penaltyFactor, c.factor) << c.contents;
    EXPECT_EQ(fromArrays.itemCount, knapsack.itemCount) << c.contents;
    EXPECT_EQ(fromArrays.solutionSize, knapsack.solutionSize) << c.contents;
  }
}

TEST(KnapsackTest, ArraysOfDifferentLengthsAreRefused) {
  EXPECT_THROW(Knapsack({1, 2}, {1}, 0), std::invalid_argument);
}

TEST(KnapsackTest, EmptySolutionWithNegativeCapacity) {
  Knapsack withFactor({6}, {2}, -5);  // factor 3
  // Taking nothing weighs 0, which is still 5 above a capacity of -5: 0 - 5 * 3 = -15.
  EXPECT_EQ(score(withFactor, {false}), -15.0);

  Knapsack withoutFactor({6}, {0}, -5);  // factor 0
  const double fitness = score(withoutFactor, {false});
  EXPECT_EQ(fitness, 0.0);
  // 0.0 and -0.0 compare equal, so the check above cannot tell them apart; the sign bit can.
  EXPECT_FALSE(std::signbit(fitness)) << "printed as -0";
}

TEST(KnapsackTest, ZeroFactorLeavesOverweightUnpenalised) {
  // Zero weights leave the factor at 0. The load exceeds the capacity by 10, but 10 * 0 takes
  // nothing off the profit 4 + 6.
  Knapsack knapsack({4, 6}, {0, 0}, -10);
  EXPECT_EQ(score(knapsack, {true, true}), 10.0);
}

TEST(KnapsackTest, EmptyInstance) {
  // With no items, the number right after the count is the capacity.
  TempFile file("0\n7\n");
  Knapsack knapsack(file.path());
  EXPECT_EQ(knapsack.itemCount, 0u);
  EXPECT_EQ(knapsack.solutionSize, 0);
  EXPECT_EQ(knapsack.penaltyFactor, 0.0);
  EXPECT_EQ(knapsack.capacity, 7);
  EXPECT_EQ(score(knapsack, {}), 0.0);
}

TEST(KnapsackTest, LayoutOfNumbersCarriesNoMeaning) {
  // Each row holds the same ten numbers: one per line, with CRLF endings, with tabs, vertical tabs
  // and form feeds, with plus signs, and with trailing text that must not make the load fail.
  const char* kLayouts[] = {
      "4\n10\n7\n3\n8\n5\n2\n4\n6\n10\n",
      "4\r\n10 7 3 8\r\n5 2 4 6\r\n10\r\n",
      "  \t4\t10 7\v3\f8\n\n\n5 2 4 6 10",
      "+4 +10 7 3 8 5 2 4 6 +10",
      "4 10 7 3 8 5 2 4 6 10 and anything after the capacity 3.5 -x",
  };
  for (const char* layout : kLayouts) {
    TempFile file(layout);
    Knapsack knapsack(file.path());
    EXPECT_EQ(knapsack.profits, (std::vector<std::int32_t>{10, 7, 3, 8}))
        << layout;
    EXPECT_EQ(knapsack.weights, (std::vector<std::int32_t>{5, 2, 4, 6}))
        << layout;
    EXPECT_EQ(knapsack.capacity, 10) << layout;
  }
}

TEST(KnapsackTest, AcceptsTheWholeThirtyTwoBitRange) {
  // Both ends of the range occur among the profits and among the weights, and the lower end as
  // capacity. The malformed-file test covers values one step outside.
  TempFile file("2 -2147483648 2147483647 2147483647 -2147483648 -2147483648");
  Knapsack knapsack(file.path());
  EXPECT_EQ(knapsack.profits,
            (std::vector<std::int32_t>{INT32_MIN, INT32_MAX}));
  EXPECT_EQ(knapsack.weights,
            (std::vector<std::int32_t>{INT32_MAX, INT32_MIN}));
  EXPECT_EQ(knapsack.capacity, INT32_MIN);
}

// Sums that leave 32 bits must not wrap around.
TEST(KnapsackTest, SumsAreExactBeyondThirtyTwoBits) {
  // 300 items of profit 3e8 and weight 1e8, capacity 1e9, factor 3: all
  // taken, profit 9e10 and weight 3e10, so 9e10 - 2.9e10 * 3 = 3e9.
  Knapsack knapsack(std::vector<std::int32_t>(300, 300000000),
                    std::vector<std::int32_t>(300, 100000000), 1000000000);
  EXPECT_EQ(score(knapsack, std::vector<bool>(300, true)), 3e9);

  // Three profits of -2^31: a profit sum of -3 * 2^31, within the capacity.
  Knapsack negativeKnapsack(std::vector<std::int32_t>(3, INT32_MIN), {1, 1, 1},
                            3);
  // Wrapped to 32 bits, this sum would come out as -2^31.
  EXPECT_EQ(score(negativeKnapsack, {true, true, true}), -6442450944.0);

  // Sums within 32 bits, but the excess 2^31 - 1 - (-2^31) is not; factor 2.
  Knapsack excessKnapsack({2, 0}, {1, INT32_MAX}, INT32_MIN);
  // Item 1 has profit 0, so the result is the penalty alone. An excess wrapped to 32 bits would be
  // -1 and look like no excess at all.
  EXPECT_EQ(score(excessKnapsack, {false, true}), -2.0 * 4294967295.0);
}

TEST(KnapsackTest, MalformedFilesNameTheNumberThatFailed) {
  struct Case {
    // A std::string rather than a pointer, because one row contains a NUL byte and passes its
    // length, 8, explicitly.
    std::string contents;
    const char* error;
  };
  // Items count from 0 and lines from 1, blank lines included. A huge announced count must fail on
  // the first missing number: running out of memory would throw something errorOf() does not
  // catch. 4294967296 is 2^32, which would pass for 0 if cut to 32 bits. The byte order mark is a
  // separate literal because a hex escape would otherwise swallow the 1 after it. An overlong
  // number is quoted only in part.
  const Case kCases[] = {
      {"", ": fin du fichier avant le nombre d'objets"},
      {" \n\t ", ": fin du fichier avant le nombre d'objets"},
      {"2 1",
       ": fin du fichier avant le profit de l'objet 1 "
       "(le fichier annonce 2 objets)"},
      {"2 1 2 3",
       ": fin du fichier avant le poids de l'objet 1 "
       "(le fichier annonce 2 objets)"},
      {"1 5 3\n", ": fin du fichier avant la capacité"},
      {"2000000000 1 2 3",
       ": fin du fichier avant le profit de l'objet 3 "
       "(le fichier annonce 2000000000 objets)"},
      {"abc", ":1: le nombre d'objets n'est pas un entier décimal : « abc »"},
      {"2 1 3.5 1 1 10",
       ":1: le profit de l'objet 1 n'est pas un entier "
       "décimal : « 3.5 »"},
      {"1\n5\n0x10\n7",
       ":3: le poids de l'objet 0 n'est pas un entier "
       "décimal : « 0x10 »"},
      {"1 5 3 10abc",
       ":1: la capacité n'est pas un entier décimal : "
       "« 10abc »"},
      {"1 + 5 3 1",
       ":1: le profit de l'objet 0 n'est pas un entier "
       "décimal : « + »"},
      {"1 --5 3 1",
       ":1: le profit de l'objet 0 n'est pas un entier "
       "décimal : « --5 »"},
      {std::string("1 5\0 3 1", 8),
       ":1: le profit de l'objet 0 n'est pas un entier décimal : « 5\\x00 »"},
      {"\xEF\xBB\xBF"
       "1 5 3 1",
       ":1: le nombre d'objets n'est pas un entier décimal : "
       "« \\xEF\\xBB\\xBF1 »"},
      {"-1 5 3 1",
       ":1: le nombre d'objets est hors limites "
       "(0 à 2147483647) : « -1 »"},
      {"2147483648",
       ":1: le nombre d'objets est hors limites "
       "(0 à 2147483647) : « 2147483648 »"},
      {"4294967296",
       ":1: le nombre d'objets est hors limites "
       "(0 à 2147483647) : « 4294967296 »"},
      {"2147483647 1",
       ": fin du fichier avant le profit de l'objet 1 "
       "(le fichier annonce 2147483647 objets)"},
      {"1 1 -2147483649 1",
       ":1: le poids de l'objet 0 est hors limites "
       "(-2147483648 à 2147483647) : « -2147483649 »"},
      {"1\n\n-2147483649 1 1",
       ":3: le profit de l'objet 0 est hors limites "
       "(-2147483648 à 2147483647) : "
       "« -2147483649 »"},
      {"1 1 1\n2147483648\n",
       ":2: la capacité est hors limites "
       "(-2147483648 à 2147483647) : "
       "« 2147483648 »"},
      {"1 " + std::string(1000, '9'),
       ":1: le profit de l'objet 0 est hors limites (-2147483648 à "
       "2147483647) : « 999999999999999999999999… »"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(loadError(c.contents), c.error) << "contents: " << c.contents;
  }
}

TEST(KnapsackTest, UnreadableFilesSayWhy) {
  const std::string missing = testing::TempDir() + "no-such-instance.txt";
  EXPECT_EQ(errorOf(missing.c_str()), missing +
                                          ": impossible d'ouvrir le fichier : "
                                          "aucun fichier ou dossier de ce nom");
  // On Linux a directory can be opened for reading and fails only when read, hence a different
  // message from the missing file's.
  const std::string directory = testing::TempDir();
  EXPECT_EQ(errorOf(directory.c_str()),
            directory + ": impossible de lire le fichier : c'est un dossier");
}

// What the front ends report: the file system's error, or the file's.
TEST(KnapsackTest, ErrorsNameWhatFailed) {
  using Kind = ToolError::Kind;
  const std::string missing = testing::TempDir() + "no-such-instance.txt";
  // The x stands where the profit of item 1 belongs, so this file is readable but its content is
  // invalid.
  const TempFile malformed("2 1 x");
  const struct {
    std::string path;
    Kind kind;
  } kCases[] = {{missing, Kind::kInputUnreadable},
                {testing::TempDir(), Kind::kInputUnreadable},
                {malformed.path(), Kind::kInstanceInvalid}};
  for (const auto& c : kCases) {
    try {
      Knapsack knapsack(c.path.c_str());
      // Without this, a path that loaded would pass unnoticed, since the checks sit in the
      // handler.
      ADD_FAILURE() << c.path << " loaded";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.kind, c.kind) << c.path;
      EXPECT_EQ(e.status(), 1) << c.path;
    }
  }
}

TEST(KnapsackTest, UnreadableWithoutPermission) {
  // Root bypasses permission bits, so the file would load and the expected error would not occur.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFile file(kFourItems);
  // Mode 0 takes read access from the owner too. ASSERT ends the test here if the mode could not
  // be changed, as the message check would then mean nothing.
  ASSERT_EQ(chmod(file.path(), 0), 0);
  EXPECT_EQ(errorOf(file.path()), std::string(file.path()) +
                                      ": impossible d'ouvrir le fichier : "
                                      "permission refusée");
}
