// Why an instance file could not be read, as facts (the file, the line, the
// field and its item, the token, the numbers involved): InstanceError carries
// them, and frenchMessage() makes the programs' one-line message of them.
// Other front ends make their own message from the same facts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/PrintableText.h"
#include "base/SystemReason.h"
#include "base/Text.h"
#include "base/ToolError.h"

// What a field of an instance file holds, and of which item.
struct FieldName {
  enum class Kind {
    kName,
    kItemCount,
    kCapacity,
    kOptimum,
    kTime,
    kId,
    kProfit,
    kWeight,
    kChoice,
    kSeparator,
  };

  bool isItemField() const {
    return kind == Kind::kId || kind == Kind::kProfit ||
           kind == Kind::kWeight || kind == Kind::kChoice;
  }

  Kind kind;
  std::int64_t item = 0;  // numbered from 0, like the bits of a solution
};

struct ReadFailure {
  enum class Kind {
    kCannotOpen,         // errorNumber
    kCannotRead,         // errorNumber
    kReadError,          // a read failed, no reason known
    kEndOfFile,          // before `field`; `declared` items announced
    kNotInteger,         // `field` is not a decimal integer: `token`
    kOutOfRange,         // `field` lies outside min..max: `token`
    kLineTooLong,        // longer than `max` bytes
    kMissingField,       // the line ends before `field`
    kExtraText,          // `token` after `field`, the last of its line
    kKeyExpected,        // `key` should start the line of `field`: `token`
    kEarlySeparator,     // "-----" after `found` of `declared` items
    kSeparatorExpected,  // `token` where "-----" should follow the items
    kNotDecimal,         // `field` is not a decimal number: `token`
    kWrongId,            // `field` should be item + 1: `token`
    kNoInstance,         // a csv file without any block
    kNoInstanceNamed,    // no block `key`; `found` blocks, `first`..`last`
  };

  explicit ReadFailure(Kind failureKind) : kind(failureKind) {}

  Kind kind;
  std::string file;            // as given to the reader
  bool standardInput = false;  // read from standard input ("-")
  std::int64_t line = 0;       // from 1; 0 when no line is concerned
  FieldName field{FieldName::Kind::kItemCount};
  // The token that failed: its first bytes, and whether more followed.
  std::string token;
  bool tokenCut = false;
  std::int64_t min = 0;
  std::int64_t max = 0;
  int errorNumber = 0;
  std::int64_t declared = 0;
  std::int64_t found = 0;
  std::string key;
  std::string first;
  std::string last;
};

namespace read_failure_detail {

inline std::string fieldText(const FieldName& field) {
  const std::string ofItem = " de l'objet " + std::to_string(field.item);
  switch (field.kind) {
    case FieldName::Kind::kName:
      return "le nom de l'instance";
    case FieldName::Kind::kItemCount:
      return "le nombre d'objets";
    case FieldName::Kind::kCapacity:
      return "la capacité";
    case FieldName::Kind::kOptimum:
      return "la valeur optimale z";
    case FieldName::Kind::kTime:
      return "la durée time";
    case FieldName::Kind::kId:
      return "le numéro" + ofItem;
    case FieldName::Kind::kProfit:
      return "le profit" + ofItem;
    case FieldName::Kind::kWeight:
      return "le poids" + ofItem;
    case FieldName::Kind::kChoice:
      return "le choix x" + ofItem;
    case FieldName::Kind::kSeparator:
      break;
  }
  return "la ligne « ----- »";
}

inline std::string quotedToken(const ReadFailure& failure) {
  return quotedCut(failure.token, failure.tokenCut);
}

inline std::string frenchReason(const ReadFailure& f) {
  using Kind = ReadFailure::Kind;
  const std::string field = fieldText(f.field);
  switch (f.kind) {
    case Kind::kCannotOpen:
      return "impossible d'ouvrir le fichier : " + systemReason(f.errorNumber);
    case Kind::kCannotRead:
      return "impossible de lire le fichier : " + systemReason(f.errorNumber);
    case Kind::kReadError:
      return "erreur de lecture du fichier";
    case Kind::kEndOfFile:
      return "fin du fichier avant " + field +
             (f.field.isItemField()
                  ? " (le fichier annonce " + std::to_string(f.declared) +
                        " objets)"
                  : "");
    case Kind::kNotInteger:
      return field + " n'est pas un entier décimal : " + quotedToken(f);
    case Kind::kOutOfRange:
      return field + " est hors limites (" + std::to_string(f.min) + " à " +
             std::to_string(f.max) + ") : " + quotedToken(f);
    case Kind::kLineTooLong:
      return "ligne trop longue (plus de " + std::to_string(f.max) + " octets)";
    case Kind::kMissingField:
      return "il manque " + field;
    case Kind::kExtraText:
      return "texte en trop après " + field + " : " + quotedToken(f);
    case Kind::kKeyExpected:
      return "« " + f.key + " » attendu en tête de ligne pour " + field +
             " : " + quotedToken(f);
    case Kind::kEarlySeparator:
      return "« ----- » avant la fin des objets : le bloc en annonce " +
             std::to_string(f.declared) + ", il en a " +
             std::to_string(f.found);
    case Kind::kSeparatorExpected:
      return "ligne « ----- » attendue après le dernier objet annoncé : " +
             quotedToken(f);
    case Kind::kNotDecimal:
      return field + " n'est pas un nombre décimal : " + quotedToken(f);
    case Kind::kWrongId:
      return field + " devrait être " + std::to_string(f.field.item + 1) +
             " (les objets se suivent à partir de 1) : " + quotedToken(f);
    case Kind::kNoInstance:
      return "aucune instance dans le fichier";
    case Kind::kNoInstanceNamed:
      break;
  }
  const std::string has = f.found == 1 ? "n'en a qu'une, " + ::quoted(f.first)
                                       : "en a " + std::to_string(f.found) +
                                             ", de " + ::quoted(f.first) +
                                             " à " + ::quoted(f.last);
  return "aucune instance nommée " + ::quoted(f.key) + " (le fichier " + has +
         ")";
}

}  // namespace read_failure_detail

// The token of a failure: its first bytes as messages show them, and
// whether it was longer.
inline void setToken(ReadFailure& failure, std::string_view token) {
  failure.tokenCut = token.size() > kShownTokenLength;
  failure.token = std::string(token.substr(0, kShownTokenLength));
}

// The file as the programs' messages name it.
inline std::string frenchFileName(const std::string& file, bool standardInput) {
  return standardInput ? "(entrée standard)" : printable(file, false);
}

// "file: reason" or "file:line: reason", in French.
inline std::string frenchMessage(const ReadFailure& failure) {
  std::string text = frenchFileName(failure.file, failure.standardInput);
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about
  // "literal" + std::string temporaries here.
  if (failure.line > 0) {
    text += ':';
    text += std::to_string(failure.line);
  }
  text += ": ";
  text += read_failure_detail::frenchReason(failure);
  return text;
}

// What failed: the file system, or what the file holds.
inline ToolError::Kind errorKind(const ReadFailure& failure) {
  using Kind = ReadFailure::Kind;
  const bool unreadable = failure.kind == Kind::kCannotOpen ||
                          failure.kind == Kind::kCannotRead ||
                          failure.kind == Kind::kReadError;
  return unreadable ? ToolError::Kind::kInputUnreadable
                    : ToolError::Kind::kInstanceInvalid;
}

// A file that does not hold a readable instance. what() is one line of text,
// starting with the file name; failure() holds the facts it was made of.
class InstanceError : public ToolError {
 public:
  explicit InstanceError(ReadFailure failure)
      : ToolError(errorKind(failure), frenchMessage(failure)),
        failure_(std::move(failure)) {}

  const ReadFailure& failure() const { return failure_; }

 private:
  ReadFailure failure_;
};
