// The layouts of benchmark collections that knapsack-rs-convert reads, by
// name: kp, items, pairs (LineFormats.h) and csv (CsvFormat.h). Failures
// throw InstanceError naming the file, the line and the field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "layouts/CsvFormat.h"
#include "layouts/Instance.h"
#include "layouts/LineFormats.h"
#include "layouts/LineReader.h"

enum class Layout { kKp, kItems, kPairs, kCsv };

inline std::optional<Layout> layoutNamed(std::string_view name) {
  if (name == "kp") return Layout::kKp;
  if (name == "items") return Layout::kItems;
  if (name == "pairs") return Layout::kPairs;
  if (name == "csv") return Layout::kCsv;
  return std::nullopt;
}

// Reads the instance; `instanceName` chooses a block of a csv file (the
// first one when null) and must be null for the other layouts.
inline Instance readLayout(Layout layout, LineReader& reader,
                           const std::string* instanceName = nullptr) {
  switch (layout) {
    case Layout::kKp:
      return readKp(reader);
    case Layout::kItems:
      return readItems(reader);
    case Layout::kPairs:
      return readPairs(reader);
    case Layout::kCsv:
      break;
  }
  return readCsv(reader, instanceName);
}
