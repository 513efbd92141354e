/*
 * Cuts runs into parts, passes each through its file text and joins them again, expecting the
 * trace that runTrace gives for the uncut run. The later tests feed altered parts to joinParts and
 * altered text to parsePartFile, and compare the message of the PartError thrown. partsOf supplies
 * the parts in shuffled order, so tests that pick a part by index must sort them first.
 * joinRefusal and readRefusal turn an exception into a string, where an empty one means accepted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TestInstance.h"
#include "core/Knapsack.h"
#include "run/Run.h"
#include "trace/PartError.h"
#include "trace/PartFile.h"
#include "trace/PartJoin.h"
#include "trace/RunPart.h"
#include "trace/RunTrace.h"
#include "trace/TraceRow.h"

namespace {

// Every part of the run, through its file, in a shuffled order.
std::vector<NamedPart> partsOf(const Knapsack& knapsack, std::uint32_t budget,
                               std::uint32_t seed, std::uint32_t parts,
                               const FastSearchOptions& options = {}) {
  std::vector<NamedPart> named;
  // Parts are numbered from 1, and the names p1, p2 and so on reappear at the head of the join's
  // messages.
  for (std::uint32_t k = 1; k <= parts; ++k) {
    const std::string name = "p" + std::to_string(k);
    const std::string text =
        partFileText(runPart(knapsack, budget, seed, k, parts, options));
    const RunPart read = parsePartFile(text, name);
    // What is read is what was written.
    EXPECT_EQ(partFileText(read), text) << name;
    named.push_back({name, read});
  }
  // The shuffle is seeded from the arguments, so a failing order comes back on the next run. It
  // checks that a join does not rely on the order in which parts are given.
  std::shuffle(named.begin(), named.end(), std::mt19937(parts + budget));
  return named;
}

void expectSameTrace(const RunTrace& got, const RunTrace& want,
                     const std::string& where) {
  EXPECT_EQ(got.evalCount, want.evalCount) << where;
  // Guards the indexing below. A fatal assertion leaves only this function, so the caller goes on
  // to its next case.
  ASSERT_EQ(got.rows.size(), want.rows.size()) << where;
  for (std::size_t i = 0; i < want.rows.size(); ++i) {
    EXPECT_EQ(got.rows[i].evaluation, want.rows[i].evaluation) << where;
    // Compares the bit patterns, which is stricter than == on doubles: 0.0 and -0.0 would differ
    // here.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.rows[i].fitness),
              std::bit_cast<std::uint64_t>(want.rows[i].fitness))
        << where;
    EXPECT_EQ(got.rows[i].profit, want.rows[i].profit) << where;
    EXPECT_EQ(got.rows[i].weight, want.rows[i].weight) << where;
    EXPECT_EQ(got.rows[i].feasible, want.rows[i].feasible) << where;
  }
  EXPECT_EQ(got.best.bits, want.best.bits) << where;
}

// Budgets of 0 and 1, parts that fall inside a lane of draws or hold none
// (more parts than draws), a penalty factor of 0, no items at all, bests
// that tie.
TEST(RunPartTest, JoinedPartsAreTheWholeRunsTrace) {
  std::vector<std::pair<const char*, Knapsack>> instances;
  instances.emplace_back("uniform", knapsackOf(uniformInstance(70, 1)));
  // Each profit is below its weight, so every truncated ratio is 0 and overweight draws go
  // unpenalised: all five items weigh 20 against a capacity of 4 and still score 15.
  instances.emplace_back("factorZero",
                         Knapsack({1, 2, 3, 4, 5}, {2, 3, 4, 5, 6}, 4));
  instances.emplace_back("empty", Knapsack({}, {}, 5));
  // Every draw scores 0: each part's best ties the others', and the run's
  // items are the first draw's.
  instances.emplace_back("ties",
                         Knapsack({0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, 99));
  for (auto& [name, knapsack] : instances) {
    for (const std::uint32_t seed : {1U, 4294967295U}) {
      for (const std::uint32_t budget : {0U, 1U, 5U, 1000U, 30000U}) {
        // The uncut run does not depend on the number of parts, so one trace serves for all the
        // ways of cutting it.
        const RunTrace whole = runTrace(knapsack, budget, seed);
        for (const std::uint32_t parts : {1U, 2U, 3U, 7U, 40U}) {
          const std::string where =
              std::string(name) + " seed " + std::to_string(seed) + " budget " +
              std::to_string(budget) + " parts " + std::to_string(parts);
          expectSameTrace(joinParts(knapsack, budget, seed,
                                    partsOf(knapsack, budget, seed, parts)),
                          whole, where);
        }
      }
    }
  }
}

// A part scanned on several threads in blocks that start inside lanes is
// the same part.
TEST(RunPartTest, APartDoesNotDependOnItsThreads) {
  const Knapsack knapsack = knapsackOf(uniformInstance(100, 2));
  for (const std::uint32_t k : {1U, 2U, 3U}) {
    // Comparing the file texts covers everything the writer records, not only the best score.
    EXPECT_EQ(partFileText(runPart(knapsack, 200000, 5, k, 3,
                                   {lanes::fastestKernel(), 4, 37, {}})),
              partFileText(runPart(knapsack, 200000, 5, k, 3)));
  }
}

// The message a join of these parts refuses them with, or "" when it
// takes them.
std::string joinRefusal(const Knapsack& knapsack, std::uint32_t budget,
                        std::uint32_t seed,
                        const std::vector<NamedPart>& parts) {
  // Only PartError counts as a refusal; any other exception escapes and fails the test.
  try {
    joinParts(knapsack, budget, seed, parts);
  } catch (const PartError& e) {
    return e.what();
  }
  return "";
}

TEST(RunPartTest, AJoinTakesOnlyThePartsOfThisVeryRun) {
  const Knapsack knapsack = knapsackOf(uniformInstance(30, 3));
  const auto parts = [&](std::uint32_t budget, std::uint32_t seed,
                         std::uint32_t count) {
    std::vector<NamedPart> all = partsOf(knapsack, budget, seed, count);
    // Undoes the shuffle of partsOf, so that index i holds part i + 1, as the cases below assume.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.part.part < b.part.part;
    });
    return all;
  };
  const std::vector<NamedPart> three = parts(1000, 7, 3);
  // Works on a copy, so each case differs from the valid set in one place and three stays intact
  // for the later checks.
  const auto with = [&](std::size_t index, NamedPart part) {
    std::vector<NamedPart> changed = three;
    changed[index] = std::move(part);
    return changed;
  };
  NamedPart otherFitness = three[1];
  // Raising the last fitness keeps the rows in increasing order, so only recomputing the score
  // from the instance can expose the change.
  otherFitness.part.rows.back().fitness += 1;
  NamedPart otherBest = three[2];
  // The complement of the best selection has the right length but other sums than the part's last
  // row.
  otherBest.part.best.bits.flip();
  // In the case of a part given twice, the copy of part 2 keeps its name, which is why the message
  // names p2 on both sides. The missing parts are listed by number, whatever the order of those
  // given.
  const struct {
    const char* name;
    std::vector<NamedPart> parts;
    std::string message;
  } kCases[] = {
      {"another seed", with(1, parts(1000, 8, 3)[1]),
       "p2: une partie de la graine 8, pas 7"},
      {"another budget", with(1, parts(1001, 7, 3)[1]),
       "p2: une partie d'une course de 1001 évaluations, pas 1000"},
      {"another N", with(2, parts(1000, 7, 4)[2]),
       "p3: la partie 3/4 d'une course coupée en 4 parties, p1 l'est en 3"},
      {"a part twice", with(2, three[1]),
       "p2: la partie 2/3 est donnée deux fois (déjà par p2)"},
      {"a part missing", {three[2], three[0]}, "il manque la partie 2/3"},
      {"parts missing", {three[1]}, "il manque 2 des 3 parties (1/3, 3/3)"},
      {"a row this instance does not score so", with(1, otherFitness),
       "p2: la ligne de l'évaluation " +
           std::to_string(otherFitness.part.rows.back().evaluation) +
           " ne se calcule pas ainsi sur cette instance"},
      {"items that are not the best's", with(2, otherBest),
       "p3: les objets de best ne donnent pas le profit et le poids de la "
       "dernière ligne"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(joinRefusal(knapsack, 1000, 7, c.parts), c.message) << c.name;
  }
  // Both instances have 30 items, so the item count cannot tell them apart. Only the first 34
  // bytes of the message are compared, which ends the expected text inside a word.
  EXPECT_EQ(joinRefusal(knapsackOf(uniformInstance(30, 4)), 1000, 7, three)
                .substr(0, 34),
            "p1: une partie d'une autre instanc");
  // Budget 0 is the run of one evaluation and seed 0 glibc's seed 1: the
  // same runs, whichever way they were asked for.
  EXPECT_EQ(joinRefusal(knapsack, 0, 0, parts(1, 1, 2)), "");
  // The same equivalence the other way round: parts made with budget 0 and seed 0, joined as
  // budget 1 and seed 1.
  EXPECT_EQ(joinRefusal(knapsack, 1, 1, parts(0, 0, 2)), "");
}

std::string readRefusal(const std::string& text) {
  try {
    parsePartFile(text, "f");
  } catch (const PartError& e) {
    return e.what();
  }
  return "";
}

// Only whole files as the writer writes them.
TEST(RunPartTest, AFileCutShortOrEditedIsRefused) {
  const Knapsack knapsack = knapsackOf(uniformInstance(9, 5));
  // Part 2 of 3 over 5000 evaluations covers 1667 to 3333, since 5000 / 3 truncates to 1666 and
  // 10000 / 3 to 3333. The edits below search for these numbers.
  const std::string text = partFileText(runPart(knapsack, 5000, 3, 2, 3));
  // The unaltered text must be accepted first, or the refusals below would prove nothing about the
  // alterations.
  ASSERT_EQ(readRefusal(text), "");
  // Cut anywhere, even at a line's end.
  for (std::size_t size = 0; size < text.size(); ++size) {
    EXPECT_NE(readRefusal(text.substr(0, size)), "") << size << " bytes";
  }
  const auto edited = [&](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // Changes the first occurrence only. If the text is absent, this reports which one before
    // replace() throws on the npos position.
    EXPECT_NE(at, std::string::npos) << from;
    std::string changed = text;
    return changed.replace(at, from.size(), to);
  };
  // The second row, and the lines of the row count and of best.
  const std::size_t second = text.find('\n', text.find("\n1667,") + 1) + 1;
  // The row without its newline. The part needs at least two rows for this to be a row at all.
  const std::string secondRow =
      text.substr(second, text.find('\n', second) - second);
  // The text ends with a newline, so this count is also the number of its last line, "end"; "best"
  // stands on the line before.
  const auto lines = std::count(text.begin(), text.end(), '\n');
  const std::string bestLine = std::to_string(lines - 1);
  // Dropping a row moves "best" up to line lines - 2, where the reader still expects a row because
  // the count was not changed. That is the line named in the message.
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } kCases[] = {
      {"not a part file", "evaluation,fitness\n",
       "f: ce n'est pas un fichier de partie de knapsack-rs-trace"},
      {"another version", edited("part 1\n", "part 2\n"),
       "f: un fichier de partie de version « 2 », ce programme lit la "
       "version 1"},
      {"a leading zero", edited("seed 3", "seed 03"),
       "f: ligne 5 : seed doit être un entier décimal de 0 à 4294967295, pas "
       "« 03 »"},
      {"a part beyond N", edited("part 2/3", "part 4/3"),
       "f: ligne 6 : part K/N demande 1 ≤ K ≤ N"},
      {"other draws", edited("draws 1667 3333", "draws 1 3333"),
       "f: ligne 7 : la partie 2/3 de 5000 évaluations va de 1667 3333 "
       "(draws)"},
      {"a first row after the first draw", edited("\n1667,", "\n1668,"),
       "f: ligne 9 : la première ligne est celle de l'évaluation 1667"},
      {"rows out of order",
       edited("\n" + secondRow.substr(0, secondRow.find(',')) + ",", "\n1667,"),
       "f: ligne 10 : les évaluations et les fitness des lignes croissent "
       "strictement, jusqu'à 3333"},
      {"a row not as written", edited("\n1667,", "\n+1667,"),
       "f: ligne 9 : pas une ligne de trace (évaluation,fitness,profit,"
       "poids,faisable) : « +1667,"},
      {"a row fewer than counted", edited(secondRow + "\n", ""),
       "f: ligne " + std::to_string(lines - 2) + " : pas une ligne de trace"},
      {"a best of the wrong length", edited("\nbest ", "\nbest 0"),
       "f: ligne " + bestLine + " : best : 3 chiffres hexadécimaux attendus"},
      {"more after the end", text + "x\n",
       "f: ligne " + std::to_string(lines) +
           " : « end » est la dernière ligne"},
  };
  for (const auto& c : kCases) {
    // Compares only as many bytes as the expected message has, so a case may leave out the tail of
    // a long message.
    EXPECT_EQ(readRefusal(c.text).substr(0, c.message.size()), c.message)
        << c.name;
  }
  // n = 9 leaves three bits of the last digit unused, which must be 0.
  std::string padded = text;
  // The marker "\nbest " takes 6 bytes, and 2 more reach the third hexadecimal digit. Nine items
  // fill two digits and one bit of the third, so 'f' also sets the three bits that belong to no
  // item.
  padded[text.find("\nbest ") + 6 + 2] = 'f';
  EXPECT_EQ(readRefusal(padded),
            "f: ligne " + bestLine + " : best : un objet au-delà des n objets");
}

}  // namespace
