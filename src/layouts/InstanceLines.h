// The lines of an instance file as the formats see them: blank lines are
// skipped, each other line is cut into fields that are read one by one, and
// every failure is a ToolError naming the file, the line and the field.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "cli/Numbers.h"
#include "cli/Text.h"
#include "layouts/LineReader.h"

// What a field holds. Its French name is built only when a message needs
// it, so reading a million lines builds no strings.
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

  // Items are numbered from 0, as knapsack-rs numbers them.
  std::string text() const {
    const std::string ofItem = " de l'objet " + std::to_string(item);
    switch (kind) {
      case Kind::kName:
        return "le nom de l'instance";
      case Kind::kItemCount:
        return "le nombre d'objets";
      case Kind::kCapacity:
        return "la capacité";
      case Kind::kOptimum:
        return "la valeur optimale z";
      case Kind::kTime:
        return "la durée time";
      case Kind::kId:
        return "le numéro" + ofItem;
      case Kind::kProfit:
        return "le profit" + ofItem;
      case Kind::kWeight:
        return "le poids" + ofItem;
      case Kind::kChoice:
        return "le choix x" + ofItem;
      case Kind::kSeparator:
        break;
    }
    return "la ligne « ----- »";
  }

  Kind kind;
  std::int64_t item = 0;
};

// The fields of one line, separated by blanks and tabs, or by commas (with
// blanks around them allowed). It views the line, so it is used up before
// the reader moves on to the next.
class Fields {
 public:
  Fields(const LineReader& reader, std::string_view line, char separator)
      : reader_(reader), rest_(line), commas_(separator == ',') {}

  // The next field as text; throws when the line has no more, or when it
  // is empty (nothing between two commas).
  std::string_view token(FieldName field) {
    if (!next(last_) || last_.empty()) {
      throw reader_.errorAtLine("il manque " + field.text());
    }
    return last_;
  }

  // The field last read, as text.
  std::string_view lastToken() const { return last_; }

  // The next field as an integer in [min, max].
  std::int64_t integer(FieldName field, std::int64_t min, std::int64_t max) {
    const std::string_view text = token(field);
    std::int64_t value = 0;
    switch (parseInteger(text, min, max, value)) {
      case NumberStatus::kOk:
        return value;
      case NumberStatus::kNotDecimal:
        throw reader_.errorAtLine(
            field.text() + " n'est pas un entier décimal : " + ::quoted(text));
      case NumberStatus::kOutOfRange:
        break;
    }
    throw reader_.errorAtLine(field.text() + " est hors limites (" +
                              std::to_string(min) + " à " +
                              std::to_string(max) + ") : " + ::quoted(text));
  }

  // A profit, a weight or a capacity: a signed 32-bit integer.
  std::int32_t value32(FieldName field) {
    return static_cast<std::int32_t>(
        integer(field, std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max()));
  }

  // The item count, which knapsack-rs takes up to 2^31 - 1.
  std::int64_t itemCount() {
    return integer({FieldName::Kind::kItemCount}, 0,
                   std::numeric_limits<std::int32_t>::max());
  }

  // Throws when anything but blanks follows the field `last`.
  void end(FieldName last) {
    const std::string_view rest = trimmed(rest_);
    if (!rest.empty()) {
      throw reader_.errorAtLine("texte en trop après " + last.text() + " : " +
                                ::quoted(rest));
    }
  }

  static bool isBlank(char c) { return c == ' ' || c == '\t'; }

  static std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
  }

 private:
  bool next(std::string_view& field) {
    if (commas_) {
      // rest_ is the whole line before the first field, and then starts
      // with the comma before the next one (kept so that text in excess
      // shows it).
      if (started_) {
        if (rest_.empty()) return false;
        rest_.remove_prefix(1);
      }
      started_ = true;
      const std::size_t comma = rest_.find(',');
      field = trimmed(rest_.substr(0, comma));
      rest_ = comma == std::string_view::npos ? std::string_view()
                                              : rest_.substr(comma);
      return true;
    }
    std::size_t start = 0;
    while (start < rest_.size() && isBlank(rest_[start])) ++start;
    if (start == rest_.size()) return false;
    std::size_t stop = start;
    while (stop < rest_.size() && !isBlank(rest_[stop])) ++stop;
    field = rest_.substr(start, stop - start);
    rest_.remove_prefix(stop);
    return true;
  }

  const LineReader& reader_;
  std::string_view rest_;
  bool commas_;
  bool started_ = false;
  std::string_view last_;
};

// The reader seen as a sequence of non-blank lines.
class InstanceLines {
 public:
  explicit InstanceLines(LineReader& reader) : reader(reader) {}

  // The next non-blank line; throws at the end of the file, naming `first`,
  // the first field that line should hold.
  std::string_view expect(FieldName first) {
    std::string_view line;
    if (!nextNonBlank(line)) {
      std::string message = "fin du fichier avant " + first.text();
      if (first.isItemField()) {
        message += " (le fichier annonce " + std::to_string(declaredCount) +
                   " objets)";
      }
      throw reader.lineNumber() == 0 ? reader.error(message)
                                     : reader.errorAtLine(message);
    }
    return line;
  }

  // Throws if a non-blank line follows `last`, the last field of the file.
  void expectEnd(FieldName last) {
    std::string_view line;
    if (nextNonBlank(line)) {
      throw reader.errorAtLine("texte en trop après " + last.text() + " : " +
                               ::quoted(Fields::trimmed(line)));
    }
  }

  bool nextNonBlank(std::string_view& line) {
    while (reader.next(line)) {
      if (!Fields::trimmed(line).empty()) return true;
    }
    return false;
  }

  LineReader& reader;
  // The item count that the file announced, once read.
  std::int64_t declaredCount = 0;
};
