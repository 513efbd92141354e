// A fitness written exactly: the shortest decimal that reads back to the same
// double, and an integral value in plain digits, never with an exponent
// (1500000, not 1.5e+06), so that any reader parses it alike.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

inline std::string exactNumber(double value) {
  // The largest double has 309 integral digits; a sign makes 310.
  char text[320];
  // Fixed notation with no precision is the shortest that reads back; for an
  // integral value it is the integer itself, its exact digits included
  // beyond 2^53 (where every double is an integer). Other values would need
  // a long fraction in fixed notation, so they take the shortest form.
  const bool integral = std::isfinite(value) && std::trunc(value) == value;
  const std::to_chars_result end =
      integral ? std::to_chars(text, text + sizeof text, value,
                               std::chars_format::fixed)
               : std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}
