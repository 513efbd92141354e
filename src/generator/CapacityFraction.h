// The capacity as an exact fraction of the total weight: the fraction is
// read from its decimal text as a ratio of integers, so 0.29 of 100 is 29,
// where floating point would give 28.999... and round it down to 28.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// numerator / denominator, with denominator a power of ten up to 10^9.
struct CapacityFraction {
  std::uint64_t numerator;
  std::uint64_t denominator;
};

// Reads a decimal in [0, 1]: digits, optionally a point and more digits
// (either side may be empty, not both), at most 9 digits after the point
// once trailing zeros are dropped. No sign, no exponent.
inline std::optional<CapacityFraction> parseCapacityFraction(
    std::string_view text) {
  constexpr std::size_t kMaxDecimals = 9;
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view decimals = point == std::string_view::npos
                                  ? std::string_view()
                                  : text.substr(point + 1);
  const auto isDigits = [](std::string_view digits) {
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if ((whole.empty() && decimals.empty()) || !isDigits(whole) ||
      !isDigits(decimals)) {
    return std::nullopt;
  }
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!decimals.empty() && decimals.back() == '0') decimals.remove_suffix(1);
  if (decimals.size() > kMaxDecimals || whole.size() > 1) return std::nullopt;
  CapacityFraction fraction{0, 1};
  for (const char c : decimals) {
    fraction.numerator =
        fraction.numerator * 10 + static_cast<std::uint64_t>(c - '0');
    fraction.denominator *= 10;
  }
  if (whole == "1") {
    if (fraction.numerator != 0) return std::nullopt;
    fraction.numerator = fraction.denominator;
  } else if (!whole.empty()) {
    return std::nullopt;
  }
  return fraction;
}

// floor(total × numerator / denominator), exactly: with total = q × d + r,
// it is q × n + floor(r × n / d), where r × n < d² ≤ 10^18 fits in 64 bits
// and q × n ≤ total.
// REQUIRES: numerator <= denominator <= 10^9.
inline std::uint64_t capacityFor(std::uint64_t total,
                                 CapacityFraction fraction) {
  const std::uint64_t q = total / fraction.denominator;
  const std::uint64_t r = total % fraction.denominator;
  return q * fraction.numerator + r * fraction.numerator / fraction.denominator;
}
