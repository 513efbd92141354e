// Why a part of a split run could not be read or joined, as facts (the part,
// the line, what was refused, the values found and expected, the system's
// errno): PartError carries them, and frenchMessage() makes the programs'
// one-line message of them. Other front ends make their own message from the
// same facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/PrintableText.h"
#include "base/SystemReason.h"
#include "base/Text.h"

struct PartFailure {
  enum class Kind {
    // A part file that is not whole: `name`, and `line` (from 1) where a
    // line is at fault.
    kCannotRead,      // errorNumber
    kNotPartFile,     // it does not start as a part file
    kOtherVersion,    // version `token`, this reader's is `ours`
    kIncomplete,      // `line` (of `key`; empty: a row) missing, or `cut`
    kKeyExpected,     // `key` should start the line: `token`
    kNotNumber,       // `key` is not a decimal 0 .. `max`: `token`
    kBadDigest,       // the instance digest is not 16 hexadecimal digits
    kNoEvaluations,   // evaluations 0
    kZeroSeed,        // seed 0, which is written 1
    kPartExpected,    // the part line is not K/N
    kPartOutOfRange,  // K/N without 1 <= K <= N
    kOtherDraws,      // part/parts of `evaluations` draws first .. last
    kNoRows,          // draws but no row
    kNotRow,          // `token` is not a row as the trace writes it
    kFirstRow,        // the first row is not of `evaluation`
    kRowOrder,        // rows that do not rise strictly up to `evaluation`
    kBestDigits,      // best is not `expected` hexadecimal digits
    kBestBeyond,      // best holds an item beyond n
    kAfterEnd,        // a line after "end"
    // A part of another run, `name`, given `index`-th (from 0) to the join.
    kOtherInstance,   // digest `theirs`, `found` items; here `ours`, `expected`
    kOtherBudget,     // `found` evaluations, `expected` here
    kOtherSeed,       // seed `found`, `expected` here
    kRowNotScored,    // the row of `evaluation` scores otherwise here
    kBestNotLastRow,  // best's items do not make the last row
    kOtherCount,      // part/parts, but `other` (`otherIndex`) of `expected`
    kGivenTwice,      // part/parts, given already as `other` (`otherIndex`)
    // A join as a whole.
    kMissing,  // `found` of the `parts` parts missing, `missing` the first
    // A part starts in the middle of the run, which only the model of glibc's
    // generator can do, and the parts hold glibc's run, this program's run
    // only where random() is glibc's: elsewhere no part is made or joined.
    kNeedsGlibc,
  };

  explicit PartFailure(Kind failureKind) : kind(failureKind) {}

  Kind kind;
  std::string name;        // the part, as messages name it
  std::uint64_t line = 0;  // from 1; 0 when no line is concerned
  std::string key;
  // The text that failed: its first bytes, and whether more followed.
  std::string token;
  bool tokenCut = false;
  bool cut = false;  // kIncomplete: the line is there in part
  std::uint64_t max = 0;
  int errorNumber = 0;
  std::uint32_t part = 0;
  std::uint32_t parts = 0;
  std::uint64_t evaluations = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t evaluation = 0;
  std::uint64_t found = 0;
  std::uint64_t expected = 0;
  std::string theirs;
  std::string ours;
  std::size_t index = 0;
  std::string other;  // the other part, as messages name it
  std::size_t otherIndex = 0;
  std::vector<std::uint32_t> missing;
};

namespace part_failure_detail {

// Messages show a token this long at most.
constexpr std::size_t kShownPartTokenLength = 40;

inline std::string quotedToken(const PartFailure& f) {
  return quotedCut(f.token, f.tokenCut);
}

inline std::string numberOf(std::uint32_t part, std::uint32_t parts) {
  return std::to_string(part) + '/' + std::to_string(parts);
}

inline std::string missingText(const PartFailure& f) {
  std::string shown;
  for (const std::uint32_t part : f.missing) {
    if (!shown.empty()) shown += ", ";
    shown += numberOf(part, f.parts);
  }
  if (f.found == 1) return "il manque la partie " + shown;
  return "il manque " + std::to_string(f.found) + " des " +
         std::to_string(f.parts) + " parties (" + shown +
         (f.found > f.missing.size() ? ", …)" : ")");
}

// Why the join refuses a part, or the parts as a whole.
inline std::string joinReason(const PartFailure& f) {
  using Kind = PartFailure::Kind;
  const auto number = [](std::uint64_t n) { return std::to_string(n); };
  switch (f.kind) {
    case Kind::kOtherInstance:
      return "une partie d'une autre instance (empreinte " + f.theirs + ", " +
             number(f.found) + " objets ; " + f.ours + ", " +
             number(f.expected) + " objets pour celle-ci)";
    case Kind::kOtherBudget:
      return "une partie d'une course de " + number(f.found) +
             " évaluations, pas " + number(f.expected);
    case Kind::kOtherSeed:
      return "une partie de la graine " + number(f.found) + ", pas " +
             number(f.expected);
    case Kind::kRowNotScored:
      return "la ligne de l'évaluation " + number(f.evaluation) +
             " ne se calcule pas ainsi sur cette instance";
    case Kind::kBestNotLastRow:
      return "les objets de best ne donnent pas le profit et le poids de la "
             "dernière ligne";
    case Kind::kOtherCount:
      return "la partie " + numberOf(f.part, f.parts) +
             " d'une course coupée en " + number(f.parts) + " parties, " +
             f.other + " l'est en " + number(f.expected);
    case Kind::kGivenTwice:
      return "la partie " + numberOf(f.part, f.parts) +
             " est donnée deux fois (déjà par " + f.other + ")";
    case Kind::kMissing:
      return missingText(f);
    default:
      break;
  }
  return "le random() de cette bibliothèque C n'est pas celui de la glibc, le "
         "seul avec lequel une course se coupe en parties";
}

// Why a part file is not whole here, why the join refuses from joinReason().
inline std::string frenchReason(const PartFailure& f) {
  using Kind = PartFailure::Kind;
  const auto number = [](std::uint64_t n) { return std::to_string(n); };
  switch (f.kind) {
    case Kind::kCannotRead:
      return "impossible de lire : " + systemReason(f.errorNumber);
    case Kind::kNotPartFile:
      return "ce n'est pas un fichier de partie de knapsack-rs-trace";
    case Kind::kOtherVersion:
      return "un fichier de partie de version " + quotedToken(f) +
             ", ce programme lit la version " + f.ours;
    case Kind::kIncomplete:
      return "fichier incomplet : la ligne " + number(f.line) + " (« " +
             (f.key.empty() ? "une ligne de trace" : f.key) + " ») manque" +
             (f.cut ? " ou est coupée" : "");
    case Kind::kKeyExpected:
      return "« " + f.key + " » attendu, pas " + quotedToken(f);
    case Kind::kNotNumber:
      return f.key + " doit être un entier décimal de 0 à " + number(f.max) +
             ", pas " + quotedToken(f);
    case Kind::kBadDigest:
      return "l'empreinte d'instance doit être de 16 chiffres hexadécimaux";
    case Kind::kNoEvaluations:
      return "evaluations vaut au moins 1";
    case Kind::kZeroSeed:
      return "la graine 0 s'écrit 1";
    case Kind::kPartExpected:
      return "part K/N attendu";
    case Kind::kPartOutOfRange:
      return "part K/N demande 1 ≤ K ≤ N";
    case Kind::kOtherDraws:
      return "la partie " + numberOf(f.part, f.parts) + " de " +
             number(f.evaluations) + " évaluations va de " + number(f.first) +
             ' ' + number(f.last) + " (draws)";
    case Kind::kNoRows:
      return "une partie non vide a des lignes";
    case Kind::kNotRow:
      return "pas une ligne de trace (évaluation,fitness,profit,poids,"
             "faisable) : " +
             quotedToken(f);
    case Kind::kFirstRow:
      return "la première ligne est celle de l'évaluation " +
             number(f.evaluation);
    case Kind::kRowOrder:
      return "les évaluations et les fitness des lignes croissent "
             "strictement, jusqu'à " +
             number(f.evaluation);
    case Kind::kBestDigits:
      return "best : " + number(f.expected) + " chiffres hexadécimaux attendus";
    case Kind::kBestBeyond:
      return "best : un objet au-delà des n objets";
    case Kind::kAfterEnd:
      return "« end » est la dernière ligne";
    default:
      return joinReason(f);
  }
}

}  // namespace part_failure_detail

// The text of a failure: its first bytes as messages show them, and whether
// it was longer.
inline void setToken(PartFailure& failure, std::string_view token) {
  constexpr std::size_t kShown = part_failure_detail::kShownPartTokenLength;
  failure.tokenCut = token.size() > kShown;
  failure.token = std::string(token.substr(0, kShown));
}

// "name: reason", "name: ligne N : reason", or the reason alone for a join
// as a whole, in French.
inline std::string frenchMessage(const PartFailure& failure) {
  using Kind = PartFailure::Kind;
  std::string reason = part_failure_detail::frenchReason(failure);
  if (failure.kind == Kind::kMissing || failure.kind == Kind::kNeedsGlibc) {
    return reason;
  }
  std::string text = failure.name;
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about
  // "literal" + std::string temporaries here.
  text += ": ";
  if (failure.line > 0 && failure.kind != Kind::kIncomplete) {
    text += "ligne ";
    text += std::to_string(failure.line);
    text += " : ";
  }
  text += reason;
  return text;
}
