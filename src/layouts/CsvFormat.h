// Reader of the csv layout of benchmark collections: blocks of a name line,
// "n N", "c C", "z Z", "time T", N lines "i,p,w,x" and a "-----" line. One
// block is read, the first or the one of a given name; only the shape of the
// blocks before it is checked, and those after it are not read.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "core/ReadFailure.h"
#include "layouts/Instance.h"
#include "layouts/InstanceLines.h"

namespace csv_format_detail {

using Kind = FieldName::Kind;

constexpr std::string_view kSeparator = "-----";

// The fields of the next line after its key (such as "n"), which must come
// first.
inline Fields keyed(InstanceLines& lines, std::string_view key,
                    FieldName field) {
  const std::string_view line = lines.expect(field);
  Fields fields(lines.reader, line, ' ');
  if (fields.token(field) != key) {
    ReadFailure f = fields.failure(ReadFailure::Kind::kKeyExpected, field,
                                   Fields::trimmed(line));
    f.key = key;
    throw InstanceError(std::move(f));
  }
  return fields;
}

// Digits, optionally followed by a point and more digits, as "0.00".
inline bool isDecimalNumber(std::string_view text) {
  const std::size_t point = text.find('.');
  const auto allDigits = [](std::string_view digits) {
    return !digits.empty() &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (point == std::string_view::npos) return allDigits(text);
  return allDigits(text.substr(0, point)) && allDigits(text.substr(point + 1));
}

// The line of item i, which must not be the "-----" that ends the block.
inline std::string_view itemLine(InstanceLines& lines, std::int64_t i) {
  const std::string_view line = lines.expect({Kind::kId, i});
  if (Fields::trimmed(line) == kSeparator) {
    ReadFailure f =
        lines.reader.failureAtLine(ReadFailure::Kind::kEarlySeparator);
    f.declared = lines.declaredCount;
    f.found = i;
    throw InstanceError(std::move(f));
  }
  return line;
}

inline void expectSeparator(InstanceLines& lines) {
  const std::string_view last = lines.expect({Kind::kSeparator});
  if (Fields::trimmed(last) != kSeparator) {
    ReadFailure f =
        lines.reader.failureAtLine(ReadFailure::Kind::kSeparatorExpected);
    f.field = {Kind::kSeparator};
    setToken(f, Fields::trimmed(last));
    throw InstanceError(std::move(f));
  }
}

// "n N": N becomes the count that the item lines must match.
inline void readCountLine(InstanceLines& lines) {
  Fields count = keyed(lines, "n", {Kind::kItemCount});
  lines.declaredCount = count.itemCount();
  count.end({Kind::kItemCount});
}

inline Instance readBlock(InstanceLines& lines) {
  constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
  Instance instance;
  readCountLine(lines);

  Fields capacity = keyed(lines, "c", {Kind::kCapacity});
  instance.capacity = capacity.value32({Kind::kCapacity});
  capacity.end({Kind::kCapacity});

  // The optimum and the time are checked but not kept: knapsack-rs has no
  // place for them.
  Fields optimum = keyed(lines, "z", {Kind::kOptimum});
  optimum.integer({Kind::kOptimum}, std::numeric_limits<std::int64_t>::min(),
                  std::numeric_limits<std::int64_t>::max());
  optimum.end({Kind::kOptimum});

  Fields time = keyed(lines, "time", {Kind::kTime});
  const std::string_view seconds = time.token({Kind::kTime});
  if (!isDecimalNumber(seconds)) {
    throw time.error(ReadFailure::Kind::kNotDecimal, {Kind::kTime}, seconds);
  }
  time.end({Kind::kTime});

  for (std::int64_t i = 0; i < lines.declaredCount; ++i) {
    Fields fields(lines.reader, itemLine(lines, i), ',');
    // Items are numbered from 1 in this layout, one after the other.
    if (fields.integer({Kind::kId, i}, kInt32Min, kInt32Max) != i + 1) {
      throw fields.error(ReadFailure::Kind::kWrongId, {Kind::kId, i},
                         fields.lastToken());
    }
    instance.profits.push_back(fields.value32({Kind::kProfit, i}));
    instance.weights.push_back(fields.value32({Kind::kWeight, i}));
    fields.integer({Kind::kChoice, i}, 0, 1);
    fields.end({Kind::kChoice, i});
  }

  expectSeparator(lines);
  return instance;
}

// Skips a block that was not asked for. Only its shape is checked: the four
// keys, the item lines that its "n" line announces, then "-----". Stopping
// at the first "-----" instead would take a block that lacks its own for
// part of the next one, and hide the next one's name.
inline void skipBlock(InstanceLines& lines) {
  readCountLine(lines);
  keyed(lines, "c", {Kind::kCapacity});
  keyed(lines, "z", {Kind::kOptimum});
  keyed(lines, "time", {Kind::kTime});
  for (std::int64_t i = 0; i < lines.declaredCount; ++i) itemLine(lines, i);
  expectSeparator(lines);
}

}  // namespace csv_format_detail

// Reads the first block, or with `wanted` the first block of that name.
inline Instance readCsv(LineReader& reader, const std::string* wanted) {
  InstanceLines lines(reader);
  std::int64_t blocks = 0;
  std::string first;
  std::string last;
  std::string_view line;
  while (lines.nextNonBlank(line)) {
    const std::string_view name = Fields::trimmed(line);
    if (wanted == nullptr || name == *wanted) {
      return csv_format_detail::readBlock(lines);
    }
    ++blocks;
    last = name;
    if (blocks == 1) first = last;
    csv_format_detail::skipBlock(lines);
  }
  if (blocks == 0) {
    throw InstanceError(reader.failure(ReadFailure::Kind::kNoInstance));
  }
  ReadFailure f = reader.failure(ReadFailure::Kind::kNoInstanceNamed);
  f.key = *wanted;
  f.found = blocks;
  f.first = first;
  f.last = last;
  throw InstanceError(std::move(f));
}
