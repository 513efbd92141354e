// Reads the numbers of a knapsack instance file in order: the item count,
// the profits, the weights, the capacity. Numbers are decimal integers with an
// optional sign, separated by white space; anything else, an early end of
// file, a value outside its range or a file that cannot be read throws an
// InstanceError whose message names the file, the line and the number.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <limits>
#include <streambuf>
#include <string>
#include <utility>

#include "core/ReadFailure.h"

class InstanceReader {
 public:
  // The fields of this format: kItemCount, kProfit, kWeight, kCapacity.
  using Field = FieldName::Kind;

  // Counts of 2^31 or more do not fit the int that solution sizes are.
  static constexpr std::int64_t kMaxItemCount =
      std::numeric_limits<std::int32_t>::max();

  explicit InstanceReader(const char* fileName) : fileName_(fileName) {
    errno = 0;
    file_.open(fileName);
    if (!file_) throw systemError(ReadFailure::Kind::kCannotOpen, errno);
    // Opening a directory for reading succeeds on Linux; only reads fail.
    std::error_code ignored;
    if (std::filesystem::is_directory(fileName, ignored)) {
      throw systemError(ReadFailure::Kind::kCannotRead, EISDIR);
    }
  }

  // Reads the item count, which must lie in 0..kMaxItemCount.
  std::uint32_t readItemCount() {
    itemCount_ = readNumber(Field::kItemCount, 0, 0, kMaxItemCount);
    return static_cast<std::uint32_t>(itemCount_);
  }

  // Reads a profit, a weight (of item `item`) or the capacity.
  std::int32_t readValue(Field field, std::uint32_t item) {
    return static_cast<std::int32_t>(
        readNumber(field, item, std::numeric_limits<std::int32_t>::min(),
                   std::numeric_limits<std::int32_t>::max()));
  }

 private:
  // Magnitudes are accumulated only up to here: beyond it every value is out
  // of range, and a line of a million digits must not overflow.
  static constexpr std::uint64_t kMagnitudeCap = std::uint64_t{1} << 33;

  static bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
  }

  std::int64_t readNumber(Field field, std::uint32_t item, std::int64_t min,
                          std::int64_t max) {
    // The file buffer is read directly: the istream layer would add a sentry
    // per character. A failing read throws std::ios_base::failure from it.
    try {
      return scanNumber(field, item, min, max);
    } catch (const std::ios_base::failure&) {
      throw InstanceError(failure(ReadFailure::Kind::kReadError, 0));
    }
  }

  std::int64_t scanNumber(Field field, std::uint32_t item, std::int64_t min,
                          std::int64_t max) {
    std::streambuf& in = *file_.rdbuf();
    constexpr int kEnd = std::char_traits<char>::eof();
    int c = in.sbumpc();
    while (c != kEnd && isSpace(c)) {
      if (c == '\n') ++line_;
      c = in.sbumpc();
    }
    if (c == kEnd) {
      ReadFailure f = failure(ReadFailure::Kind::kEndOfFile, 0);
      f.field = {field, item};
      f.declared = itemCount_;
      throw InstanceError(std::move(f));
    }

    const std::int64_t tokenLine = line_;
    std::string shown;
    bool negative = false;
    bool wellFormed = true;
    std::size_t digits = 0;
    std::uint64_t magnitude = 0;
    if (c == '+' || c == '-') {
      negative = c == '-';
      shown += static_cast<char>(c);
      c = in.sbumpc();
    }
    bool cut = false;
    for (; c != kEnd && !isSpace(c); c = in.sbumpc()) {
      if (c >= '0' && c <= '9') {
        ++digits;
        if (magnitude < kMagnitudeCap) {
          magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        }
      } else {
        wellFormed = false;
      }
      if (shown.size() < kShownTokenLength) {
        shown += static_cast<char>(c);
      } else {
        cut = true;
        // Once the token is known to be bad and its start is shown, the rest
        // is not read: /dev/zero is one endless token.
        if (!wellFormed || magnitude >= kMagnitudeCap) break;
      }
    }
    // The white space that ended the token may be a line break.
    if (c == '\n') ++line_;
    const auto bad = [&](ReadFailure::Kind kind) {
      ReadFailure f = failure(kind, tokenLine);
      f.field = {field, item};
      f.token = std::move(shown);
      f.tokenCut = cut;
      f.min = min;
      f.max = max;
      return InstanceError(std::move(f));
    };

    if (!wellFormed || digits == 0) throw bad(ReadFailure::Kind::kNotInteger);
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
    if (value < min || value > max) throw bad(ReadFailure::Kind::kOutOfRange);
    return value;
  }

  ReadFailure failure(ReadFailure::Kind kind, std::int64_t line) const {
    ReadFailure f(kind);
    f.file = fileName_;
    f.line = line;
    return f;
  }

  InstanceError systemError(ReadFailure::Kind kind, int errorNumber) const {
    ReadFailure f = failure(kind, 0);
    f.errorNumber = errorNumber;
    return InstanceError(std::move(f));
  }

  std::string fileName_;
  std::ifstream file_;
  std::int64_t itemCount_ = 0;
  // Line of the next character, counted from 1.
  std::int64_t line_ = 1;
};
