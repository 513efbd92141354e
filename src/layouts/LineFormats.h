// Readers of the three formats with one item per line: kp (n, then the
// capacity, then n lines "profit weight"), items (n, then n lines "id profit
// weight", then the capacity) and pairs ("n capacity", then n lines "profit
// weight"). Each line holds exactly its numbers; blank lines are skipped;
// only blank lines may follow the last number. Failures throw InstanceError.
#pragma once

#include <cstdint>

#include "layouts/Instance.h"
#include "layouts/InstanceLines.h"

namespace line_formats_detail {

using Kind = FieldName::Kind;

inline void reserveFor(Instance& instance, std::int64_t count) {
  // Memory follows the lines actually read, so a file claiming 2^31 items
  // fails at its end instead of first asking for gigabytes.
  constexpr std::int64_t kReserve = 1 << 16;
  const auto reserved =
      static_cast<std::size_t>(count < kReserve ? count : kReserve);
  instance.profits.reserve(reserved);
  instance.weights.reserve(reserved);
}

// Reads `count` item lines: with `withId` "id profit weight", where the id
// is any integer (sets number their items from 0 or from 1), else "profit
// weight".
inline void readItemLines(InstanceLines& lines, Instance& instance,
                          bool withId) {
  reserveFor(instance, lines.declaredCount);
  for (std::int64_t i = 0; i < lines.declaredCount; ++i) {
    Fields fields(lines.reader,
                  lines.expect({withId ? Kind::kId : Kind::kProfit, i}), ' ');
    if (withId) fields.value32({Kind::kId, i});
    instance.profits.push_back(fields.value32({Kind::kProfit, i}));
    instance.weights.push_back(fields.value32({Kind::kWeight, i}));
    fields.end({Kind::kWeight, i});
  }
}

// A line that holds only the item count.
inline void readCountLine(InstanceLines& lines) {
  Fields count(lines.reader, lines.expect({Kind::kItemCount}), ' ');
  lines.declaredCount = count.itemCount();
  count.end({Kind::kItemCount});
}

// A line that holds only the capacity.
inline std::int32_t readCapacityLine(InstanceLines& lines) {
  Fields capacity(lines.reader, lines.expect({Kind::kCapacity}), ' ');
  const std::int32_t value = capacity.value32({Kind::kCapacity});
  capacity.end({Kind::kCapacity});
  return value;
}

// Only blank lines may follow the item lines, which come last (or the
// capacity, when there are no items).
inline void expectEndAfterItems(InstanceLines& lines) {
  lines.expectEnd(lines.declaredCount == 0
                      ? FieldName{Kind::kCapacity}
                      : FieldName{Kind::kWeight, lines.declaredCount - 1});
}

}  // namespace line_formats_detail

inline Instance readKp(LineReader& reader) {
  using namespace line_formats_detail;
  InstanceLines lines(reader);
  Instance instance;
  readCountLine(lines);
  instance.capacity = readCapacityLine(lines);
  readItemLines(lines, instance, false);
  expectEndAfterItems(lines);
  return instance;
}

inline Instance readItems(LineReader& reader) {
  using namespace line_formats_detail;
  InstanceLines lines(reader);
  Instance instance;
  readCountLine(lines);
  readItemLines(lines, instance, true);
  instance.capacity = readCapacityLine(lines);
  lines.expectEnd({Kind::kCapacity});
  return instance;
}

inline Instance readPairs(LineReader& reader) {
  using namespace line_formats_detail;
  InstanceLines lines(reader);
  Instance instance;
  Fields header(reader, lines.expect({Kind::kItemCount}), ' ');
  lines.declaredCount = header.itemCount();
  instance.capacity = header.value32({Kind::kCapacity});
  header.end({Kind::kCapacity});
  readItemLines(lines, instance, false);
  expectEndAfterItems(lines);
  return instance;
}
