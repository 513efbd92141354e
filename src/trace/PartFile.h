// The text of a part of a split run (RunPart.h), as knapsack-rs-trace --part
// prints it and --join reads it. Lines, each ending in a newline:
//   knapsack-rs-trace part 1        the format and its version
//   instance <digest>               instanceDigest() of the instance
//   items <n>
//   evaluations <budget>            the run's, at least 1
//   seed <seed>                     the run's, 0 recorded as 1
//   part <K>/<N>
//   draws <first> <last>            its evaluations (first > last: none)
//   rows <count>
//   <evaluation>,<fitness>,<profit>,<weight>,<feasible>   count times
//   best <hex>                      with a row only: the last row's items
//   end
// The rows are written as the trace writes them; <hex> holds item 4d + j in
// bit j of its digit d (ceil(n / 4) lowercase digits). The reader takes only
// what the writer writes, so a file cut short, edited or of another version
// is refused with the line that is wrong.
#pragma once

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Numbers.h"
#include "base/PrintableText.h"
#include "trace/ExactNumber.h"
#include "trace/PartError.h"
#include "trace/RunPart.h"
#include "trace/TraceRow.h"

namespace part_file {

constexpr std::string_view kMagic = "knapsack-rs-trace part ";
constexpr std::string_view kVersion = "1";

constexpr char kHexDigits[] = "0123456789abcdef";

inline std::string hexOf(const std::vector<bool>& bits) {
  std::string text((bits.size() + 3) / 4, '0');
  for (std::size_t d = 0; d < text.size(); ++d) {
    unsigned digit = 0;
    for (std::size_t j = 0; j < 4 && 4 * d + j < bits.size(); ++j) {
      if (bits[4 * d + j]) digit |= 1U << j;
    }
    text[d] = kHexDigits[digit];
  }
  return text;
}

// Reads the lines of one part file, each line's errors naming it.
class Reader {
 public:
  using Kind = PartFailure::Kind;

  Reader(std::string_view text, std::string name)
      : text_(text), name_(std::move(name)) {}

  // The next line's value after "key ", or the line itself for an empty key.
  std::string_view value(std::string_view key) {
    const std::string_view line = next(key);
    if (key.empty()) return line;
    if (line.substr(0, key.size()) != key ||
        (line.size() > key.size() && line[key.size()] != ' ')) {
      PartFailure failure = at(Kind::kKeyExpected);
      failure.key = std::string(key);
      setToken(failure, line);
      throw PartError(std::move(failure));
    }
    return line.size() > key.size() ? line.substr(key.size() + 1) : "";
  }

  std::uint64_t number(std::string_view key, std::string_view text,
                       std::uint64_t max) {
    std::uint64_t result = 0;
    if (parseUnsigned(text, max, result) != NumberStatus::kOk ||
        (text.size() > 1 && text[0] == '0')) {
      PartFailure failure = at(Kind::kNotNumber);
      failure.key = std::string(key);
      failure.max = max;
      setToken(failure, text);
      throw PartError(std::move(failure));
    }
    return result;
  }

  std::uint64_t numberLine(std::string_view key, std::uint64_t max) {
    return number(key, value(key), max);
  }

  bool atEnd() const { return position_ == text_.size(); }

  // A failure of the line last read.
  PartFailure at(Kind kind) const {
    PartFailure failure = ofFile(kind);
    failure.line = line_;
    return failure;
  }

  [[noreturn]] void fail(Kind kind) const { throw PartError(at(kind)); }

  // A failure of the file as a whole.
  PartFailure ofFile(Kind kind) const {
    PartFailure failure(kind);
    failure.name = name_;
    return failure;
  }

 private:
  std::string_view next(std::string_view key) {
    ++line_;
    const std::size_t end = text_.find('\n', position_);
    if (end == std::string_view::npos) {
      PartFailure failure = at(Kind::kIncomplete);
      failure.key = std::string(key);
      failure.cut = position_ < text_.size();
      throw PartError(std::move(failure));
    }
    const std::string_view line = text_.substr(position_, end - position_);
    position_ = end + 1;
    return line;
  }

  std::string_view text_;
  std::string name_;
  std::size_t position_ = 0;
  std::uint64_t line_ = 0;
};

// A row as the trace writes it, checked to read back to the same text.
inline TraceRow rowOf(Reader& reader, std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  TraceRow row;
  bool ok = fields.size() == 5;
  if (ok) {
    std::int64_t profit = 0;
    std::int64_t weight = 0;
    std::uint64_t evaluation = 0;
    const auto [end, error] = std::from_chars(
        fields[1].data(), fields[1].data() + fields[1].size(), row.fitness);
    ok = parseUnsigned(fields[0], std::numeric_limits<std::uint32_t>::max(),
                       evaluation) == NumberStatus::kOk &&
         error == std::errc() && end == fields[1].data() + fields[1].size() &&
         parseInteger(fields[2], std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(),
                      profit) == NumberStatus::kOk &&
         parseInteger(fields[3], std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(),
                      weight) == NumberStatus::kOk &&
         (fields[4] == "0" || fields[4] == "1");
    row.evaluation = evaluation;
    row.profit = profit;
    row.weight = weight;
    row.feasible = fields[4] == "1";
    // Only the writer's own text: the same numbers written back.
    ok = ok && std::to_string(row.evaluation) == fields[0] &&
         exactNumber(row.fitness) == fields[1] &&
         std::to_string(row.profit) == fields[2] &&
         std::to_string(row.weight) == fields[3];
  }
  if (!ok) {
    PartFailure failure = reader.at(PartFailure::Kind::kNotRow);
    setToken(failure, line);
    throw PartError(std::move(failure));
  }
  return row;
}

}  // namespace part_file

inline std::string partFileText(const RunPart& part) {
  std::string text =
      std::string(part_file::kMagic) + std::string(part_file::kVersion) + '\n';
  text += "instance " + part.instanceDigest + '\n';
  text += "items " + std::to_string(part.itemCount) + '\n';
  text += "evaluations " + std::to_string(part.evaluations) + '\n';
  text += "seed " + std::to_string(part.seed) + '\n';
  text += "part " + std::to_string(part.part) + '/' +
          std::to_string(part.parts) + '\n';
  text += "draws " + std::to_string(part.firstEvaluation()) + ' ' +
          std::to_string(part.lastEvaluation()) + '\n';
  text += "rows " + std::to_string(part.rows.size()) + '\n';
  for (const TraceRow& row : part.rows) {
    text += std::to_string(row.evaluation) + ',' + exactNumber(row.fitness) +
            ',' + std::to_string(row.profit) + ',' +
            std::to_string(row.weight) + ',' + (row.feasible ? '1' : '0') +
            '\n';
  }
  if (!part.rows.empty())
    text += "best " + part_file::hexOf(part.best.bits) + '\n';
  text += "end\n";
  return text;
}

namespace part_file {

// The lines before the rows: the format and its version, then the run and
// the part's place in it, each checked.
inline RunPart headerOf(Reader& reader, std::string_view text) {
  using Kind = PartFailure::Kind;
  constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  if (text.substr(0, kMagic.size()) != kMagic) {
    throw PartError(reader.ofFile(Kind::kNotPartFile));
  }
  const std::string_view version =
      reader.value(kMagic.substr(0, kMagic.size() - 1));
  if (version != kVersion) {
    PartFailure failure = reader.ofFile(Kind::kOtherVersion);
    setToken(failure, version);
    failure.ours = std::string(kVersion);
    throw PartError(std::move(failure));
  }
  RunPart part;
  part.instanceDigest = std::string(reader.value("instance"));
  if (part.instanceDigest.size() != 16 ||
      part.instanceDigest.find_first_not_of("0123456789abcdef") !=
          std::string::npos) {
    reader.fail(Kind::kBadDigest);
  }
  part.itemCount =
      static_cast<std::uint32_t>(reader.numberLine("items", kMax32));
  part.evaluations =
      static_cast<std::uint32_t>(reader.numberLine("evaluations", kMax32));
  part.seed = static_cast<std::uint32_t>(reader.numberLine("seed", kMax32));
  if (part.evaluations == 0) reader.fail(Kind::kNoEvaluations);
  if (part.seed == 0) reader.fail(Kind::kZeroSeed);
  const std::string_view number = reader.value("part");
  const std::size_t slash = number.find('/');
  part.part = static_cast<std::uint32_t>(
      reader.number("K", number.substr(0, slash), kMax32));
  if (slash == std::string_view::npos) reader.fail(Kind::kPartExpected);
  part.parts = static_cast<std::uint32_t>(
      reader.number("N", number.substr(slash + 1), kMax32));
  if (part.part < 1 || part.part > part.parts) {
    reader.fail(Kind::kPartOutOfRange);
  }
  const std::uint64_t first = part.firstEvaluation();
  const std::uint64_t last = part.lastEvaluation();
  if (reader.value("draws") !=
      std::to_string(first) + ' ' + std::to_string(last)) {
    PartFailure failure = reader.at(Kind::kOtherDraws);
    failure.part = part.part;
    failure.parts = part.parts;
    failure.evaluations = part.evaluations;
    failure.first = first;
    failure.last = last;
    throw PartError(std::move(failure));
  }
  return part;
}

// The rows: the running maxima of the part's draws, the first at its first
// draw.
inline void readRows(Reader& reader, RunPart& part) {
  using Kind = PartFailure::Kind;
  const std::uint64_t first = part.firstEvaluation();
  const std::uint64_t last = part.lastEvaluation();
  const std::uint64_t draws = first > last ? 0 : last - first + 1;
  const std::uint64_t rows = reader.numberLine("rows", draws);
  if (draws > 0 && rows == 0) reader.fail(Kind::kNoRows);
  part.rows.reserve(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    const TraceRow row = rowOf(reader, reader.value(""));
    const bool inOrder = i == 0
                             ? row.evaluation == first
                             : row.evaluation > part.rows.back().evaluation &&
                                   row.fitness > part.rows.back().fitness;
    if (!inOrder || row.evaluation > last) {
      PartFailure failure =
          reader.at(i == 0 ? Kind::kFirstRow : Kind::kRowOrder);
      failure.evaluation = i == 0 ? first : last;
      throw PartError(std::move(failure));
    }
    part.rows.push_back(row);
  }
}

// The best solution's line: n bits in hexadecimal digits, none beyond.
inline void readBest(Reader& reader, RunPart& part) {
  using Kind = PartFailure::Kind;
  const std::string_view hex = reader.value("best");
  const std::size_t n = part.itemCount;
  if (hex.size() != (n + 3) / 4 ||
      hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    PartFailure failure = reader.at(Kind::kBestDigits);
    failure.expected = (n + 3) / 4;
    throw PartError(std::move(failure));
  }
  part.best.bits.assign(n, false);
  for (std::size_t d = 0; d < hex.size(); ++d) {
    const int digit = hex[d] <= '9' ? hex[d] - '0' : hex[d] - 'a' + 10;
    for (std::size_t j = 0; j < 4; ++j) {
      if (((digit >> j) & 1) == 0) continue;
      if (4 * d + j >= n) reader.fail(Kind::kBestBeyond);
      part.best.bits[4 * d + j] = true;
    }
  }
  part.best.fitness = part.rows.back().fitness;
}

}  // namespace part_file

// The part a part file holds; `name` starts every message. Throws PartError
// for anything that is not a whole part file as partFileText() writes it:
// its rows must be the running maxima of its draws, the first at its first
// draw, and its best must have n bits. Whether the rows agree with an
// instance is for the join to check.
inline RunPart parsePartFile(std::string_view text, const std::string& name) {
  part_file::Reader reader(text, name);
  RunPart part = part_file::headerOf(reader, text);
  part_file::readRows(reader, part);
  if (!part.rows.empty()) part_file::readBest(reader, part);
  reader.value("end");
  if (!reader.atEnd()) reader.fail(PartFailure::Kind::kAfterEnd);
  return part;
}

// The part in the file at `path`, named by its path in messages.
inline RunPart readPartFile(const std::string& path) {
  const std::string name = printable(path, false);
  const auto unreadable = [&name] {
    PartFailure failure(PartFailure::Kind::kCannotRead);
    failure.name = name;
    failure.errorNumber = errno;
    return PartError(std::move(failure));
  };
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw unreadable();
  std::string text;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  // A folder opens, and its first read fails (EISDIR).
  const bool failed = std::ferror(file) != 0;
  const int reason = errno;
  std::fclose(file);
  if (failed) {
    errno = reason;
    throw unreadable();
  }
  return parsePartFile(text, name);
}
