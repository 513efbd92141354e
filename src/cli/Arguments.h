// Reading of the numeric command-line arguments.
#pragma once

#include <cstdint>
#include <cstdlib>

// Reads a number as atoi does (leading white space, an optional sign, then
// decimal digits up to the first other character; 0 without digits) and
// takes it modulo 2^32, so "-3" gives 2^32 - 3. strtol is used because atoi
// is undefined outside the int range; for every text this gives what glibc's
// atoi, which is (int) strtol, gives.
inline std::uint32_t argumentValue(const char* text) {
  return static_cast<std::uint32_t>(std::strtol(text, nullptr, 10));
}
