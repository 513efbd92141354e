// libFuzzer target for the instance loader: every input must either load or
// throw an InstanceError whose message is one bounded line, never crash,
// hang, leak or allocate in proportion to a claimed item count (run it with
// -malloc_limit_mb, as `make fuzz` does, so that an allocation sized by the
// count fails the run). Each input is also read by a small reference reader
// written from the documented format; both must agree on whether it loads,
// on every value, and on the line of a malformed number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MemoryFile.h"
#include "core/InstanceReader.h"
#include "core/Knapsack.h"

namespace {

// A message shows the file name, a field name, the range and at most 24
// bytes of the token, each as \xHH at worst; far less than this.
constexpr std::size_t kMaxMessageBytes = 400;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// What the reference reader makes of a file: the numbers, or where it fails.
struct Expected {
  std::vector<std::int64_t> numbers;  // n, profits, weights, capacity
  bool loads = false;
  // For a failure: the line of the bad number, or 0 for an early end.
  std::int64_t failureLine = 0;
};

// The value of a token [+-]?[0-9]+, saturated far beyond 32 bits, or none.
std::optional<std::int64_t> tokenValue(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    i = 1;
  }
  if (i == token.size()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return std::nullopt;
    if (magnitude < (std::int64_t{1} << 40)) {
      magnitude = magnitude * 10 + (token[i] - '0');
    }
  }
  return negative ? -magnitude : magnitude;
}

Expected referenceRead(std::string_view text) {
  Expected expected;
  std::size_t pos = 0;
  std::int64_t line = 1;
  std::int64_t wanted = 1;  // numbers to read; known once n is read
  while (static_cast<std::int64_t>(expected.numbers.size()) < wanted) {
    while (pos < text.size() && isSpace(text[pos])) {
      if (text[pos] == '\n') ++line;
      ++pos;
    }
    if (pos == text.size()) return expected;  // early end, failureLine 0
    const std::size_t start = pos;
    while (pos < text.size() && !isSpace(text[pos])) ++pos;
    const std::optional<std::int64_t> value =
        tokenValue(text.substr(start, pos - start));
    const bool isCount = expected.numbers.empty();
    const std::int64_t min = isCount ? 0 : INT32_MIN;
    if (!value || *value < min || *value > INT32_MAX) {
      expected.failureLine = line;
      return expected;
    }
    expected.numbers.push_back(*value);
    if (isCount) wanted = 2 * *value + 2;
  }
  expected.loads = true;
  return expected;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static MemoryFile file;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  file.assign(text);
  const Expected expected = referenceRead(text);
  try {
    const Knapsack knapsack(file.path());
    check(expected.loads);
    const std::size_t n = knapsack.itemCount;
    check(knapsack.profits.size() == n && knapsack.weights.size() == n);
    check(knapsack.solutionSize == static_cast<std::int32_t>(n));
    check(expected.numbers[0] == static_cast<std::int64_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
      check(expected.numbers[1 + i] == knapsack.profits[i]);
      check(expected.numbers[1 + n + i] == knapsack.weights[i]);
    }
    check(expected.numbers[1 + 2 * n] == knapsack.capacity);
  } catch (const InstanceError& e) {
    check(!expected.loads);
    const std::string message = e.what();
    check(message.size() <= kMaxMessageBytes);
    check(message.find('\n') == std::string::npos);
    const std::string prefix =
        std::string(file.path()) +
        (expected.failureLine == 0
             ? ": fin du fichier avant "
             : ":" + std::to_string(expected.failureLine) + ": ");
    check(message.rfind(prefix, 0) == 0);
  }
  return 0;
}
