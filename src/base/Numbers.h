// Strict reading of decimal integers: an optional sign (for signed values),
// then decimal digits, and nothing else, so "3.5", "0x10", "10abc" and ""
// are rejected rather than read in part.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

enum class NumberStatus { kOk, kNotDecimal, kOutOfRange };

namespace numbers_detail {

// The value of `digits`; kOutOfRange beyond 2^64 - 1, which is out of every
// range asked for, once all of them are known to be digits (so "1e999..." is
// reported as not decimal whatever its length).
inline NumberStatus magnitudeOf(std::string_view digits,
                                std::uint64_t& magnitude) {
  if (digits.empty()) return NumberStatus::kNotDecimal;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  bool overflow = false;
  magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return NumberStatus::kNotDecimal;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (kMax - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  return overflow ? NumberStatus::kOutOfRange : NumberStatus::kOk;
}

}  // namespace numbers_detail

// REQUIRES: min <= max.
inline NumberStatus parseInteger(std::string_view text, std::int64_t min,
                                 std::int64_t max, std::int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  const NumberStatus status = numbers_detail::magnitudeOf(text, magnitude);
  if (status != NumberStatus::kOk) return status;
  // 2^63 is the one magnitude that fits only as a negative value.
  constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;
  if (magnitude > kTwoTo63 || (!negative && magnitude == kTwoTo63)) {
    return NumberStatus::kOutOfRange;
  }
  std::int64_t result = 0;
  if (!negative) {
    result = static_cast<std::int64_t>(magnitude);
  } else if (magnitude == kTwoTo63) {
    result = std::numeric_limits<std::int64_t>::min();
  } else {
    result = -static_cast<std::int64_t>(magnitude);
  }
  if (result < min || result > max) return NumberStatus::kOutOfRange;
  value = result;
  return NumberStatus::kOk;
}

// Digits only, no sign.
inline NumberStatus parseUnsigned(std::string_view text, std::uint64_t max,
                                  std::uint64_t& value) {
  std::uint64_t magnitude = 0;
  const NumberStatus status = numbers_detail::magnitudeOf(text, magnitude);
  if (status != NumberStatus::kOk) return status;
  if (magnitude > max) return NumberStatus::kOutOfRange;
  value = magnitude;
  return NumberStatus::kOk;
}
