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
#include <stdexcept>
#include <streambuf>
#include <string>

#include "cli/PrintableText.h"
#include "cli/SystemReason.h"

// A file that does not hold a readable instance. what() is one line of text,
// starting with the file name.
class InstanceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InstanceReader {
 public:
  enum class Field { kItemCount, kProfit, kWeight, kCapacity };

  // Counts of 2^31 or more do not fit the int that solution sizes are.
  static constexpr std::int64_t kMaxItemCount =
      std::numeric_limits<std::int32_t>::max();

  explicit InstanceReader(const char* fileName)
      : fileName_(printable(fileName, false)) {
    errno = 0;
    file_.open(fileName);
    if (!file_) {
      throw error("impossible d'ouvrir le fichier : " + systemReason(errno));
    }
    // Opening a directory for reading succeeds on Linux; only reads fail.
    std::error_code ignored;
    if (std::filesystem::is_directory(fileName, ignored)) {
      throw error("impossible de lire le fichier : " + systemReason(EISDIR));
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
  // A token longer than this many bytes is shown cut in messages.
  static constexpr std::size_t kShownTokenLength = 24;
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
      throw error("erreur de lecture du fichier");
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
      std::string message = "fin du fichier avant " + name(field, item);
      if (field == Field::kProfit || field == Field::kWeight) {
        message +=
            " (le fichier annonce " + std::to_string(itemCount_) + " objets)";
      }
      throw error(message);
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
    // Only a failing number is shown, so only then is it made printable.
    const auto quoted = [&] {
      return " : « " + printable(shown, true) + (cut ? "… »" : " »");
    };
    // The white space that ended the token may be a line break.
    if (c == '\n') ++line_;

    if (!wellFormed || digits == 0) {
      throw errorAtLine(
          tokenLine,
          name(field, item) + " n'est pas un entier décimal" + quoted());
    }
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
    if (value < min || value > max) {
      throw errorAtLine(tokenLine, name(field, item) + " est hors limites (" +
                                       std::to_string(min) + " à " +
                                       std::to_string(max) + ")" + quoted());
    }
    return value;
  }

  // Items are numbered from 0, like the bits of a solution.
  static std::string name(Field field, std::uint32_t item) {
    switch (field) {
      case Field::kItemCount:
        return "le nombre d'objets";
      case Field::kProfit:
        return "le profit de l'objet " + std::to_string(item);
      case Field::kWeight:
        return "le poids de l'objet " + std::to_string(item);
      case Field::kCapacity:
        break;
    }
    return "la capacité";
  }

  InstanceError error(const std::string& message) const {
    return InstanceError(fileName_ + ": " + message);
  }

  InstanceError errorAtLine(std::int64_t line,
                            const std::string& message) const {
    return InstanceError(fileName_ + ":" + std::to_string(line) + ": " +
                         message);
  }

  std::string fileName_;
  std::ifstream file_;
  std::int64_t itemCount_ = 0;
  // Line of the next character, counted from 1.
  std::int64_t line_ = 1;
};
