// The lines of an instance file as the formats see them: blank lines are
// skipped, each other line is cut into fields that are read one by one, and
// every failure is an InstanceError naming the file, the line and the field.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "base/Numbers.h"
#include "core/ReadFailure.h"
#include "layouts/LineReader.h"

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
      throw error(ReadFailure::Kind::kMissingField, field, {});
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
        throw error(ReadFailure::Kind::kNotInteger, field, text);
      case NumberStatus::kOutOfRange:
        break;
    }
    ReadFailure f = failure(ReadFailure::Kind::kOutOfRange, field, text);
    f.min = min;
    f.max = max;
    throw InstanceError(std::move(f));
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
    if (!rest.empty()) throw error(ReadFailure::Kind::kExtraText, last, rest);
  }

  static bool isBlank(char c) { return c == ' ' || c == '\t'; }

  static std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
  }

  // A failure of `field` at this line, about `token`.
  ReadFailure failure(ReadFailure::Kind kind, FieldName field,
                      std::string_view token) const {
    ReadFailure f = reader_.failureAtLine(kind);
    f.field = field;
    setToken(f, token);
    return f;
  }

  InstanceError error(ReadFailure::Kind kind, FieldName field,
                      std::string_view token) const {
    return InstanceError(failure(kind, field, token));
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
      // Before the first line, the file as a whole is at fault.
      ReadFailure f = reader.lineNumber() == 0
                          ? reader.failure(ReadFailure::Kind::kEndOfFile)
                          : reader.failureAtLine(ReadFailure::Kind::kEndOfFile);
      f.field = first;
      f.declared = declaredCount;
      throw InstanceError(std::move(f));
    }
    return line;
  }

  // Throws if a non-blank line follows `last`, the last field of the file.
  void expectEnd(FieldName last) {
    std::string_view line;
    if (nextNonBlank(line)) {
      ReadFailure f = reader.failureAtLine(ReadFailure::Kind::kExtraText);
      f.field = last;
      setToken(f, Fields::trimmed(line));
      throw InstanceError(std::move(f));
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
