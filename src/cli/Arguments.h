// Reading of the numeric command-line arguments, and the warning for a text
// that is not read as it looks.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/Text.h"

// Reads a number as atoi does (leading white space, an optional sign, then
// decimal digits up to the first other character; 0 without digits) and
// takes it modulo 2^32, so "-3" gives 2^32 - 3. strtol is used because atoi
// is undefined outside the int range; for every text this gives what glibc's
// atoi, which is (int) strtol, gives.
inline std::uint32_t argumentValue(const char* text) {
  return static_cast<std::uint32_t>(std::strtol(text, nullptr, 10));
}

// What a numeric argument is for: the warning names it and, for the budget,
// says how many evaluations it makes.
enum class ArgumentRole { kEvaluations, kSeed };

// The warning for an argument whose text does not plainly say its value (the
// program reads it all the same, with argumentValue()), or nothing. Plain is
// optional white space and sign, then decimal digits only, for a value from
// -2^31 to 2^32 - 1: so "-1" and "4294967295", the largest budget, are
// plain, while "1e6" (read as 1) and "4294967296" (read as 0, hence one
// evaluation) are not. The text is quoted as quoted() does, so that the
// warning stays one line.
inline std::optional<std::string> argumentWarning(const char* text,
                                                  ArgumentRole role) {
  const std::string_view all(text);
  std::size_t i = 0;
  // The white space that strtol skips in the C locale.
  while (i < all.size() && std::isspace(static_cast<unsigned char>(all[i]))) {
    ++i;
  }
  if (i < all.size() && (all[i] == '+' || all[i] == '-')) ++i;
  const std::size_t digitsStart = i;
  while (i < all.size() && all[i] >= '0' && all[i] <= '9') ++i;
  const bool decimal = i > digitsStart && i == all.size();
  // strtol stops at the bounds of long, which lie beyond this range.
  const long whole = std::strtol(text, nullptr, 10);
  const bool inRange = whole >= -2147483648L && whole <= 4294967295L;
  if (decimal && inRange) return std::nullopt;

  std::string warning =
      role == ArgumentRole::kEvaluations ? "ÉVALUATIONS " : "GRAINE ";
  warning += ::quoted(all);
  warning += decimal ? " est hors limites (-2147483648 à 4294967295)"
                     : " n'est pas un entier décimal";
  const std::uint32_t value = argumentValue(text);
  warning += " : lu comme " + std::to_string(value);
  if (role == ArgumentRole::kEvaluations) {
    const std::uint32_t evaluations = value == 0 ? 1 : value;
    warning += ", soit " + std::to_string(evaluations) +
               (evaluations == 1 ? " évaluation" : " évaluations");
  }
  return warning;
}

// Writes on standard error, before a run, one line
// "<program>: attention : <warning>" for each of the two arguments that has a
// warning.
inline void warnAboutArguments(const char* programName,
                               const char* evaluationsText,
                               const char* seedText) {
  for (const auto& [text, role] :
       {std::pair{evaluationsText, ArgumentRole::kEvaluations},
        std::pair{seedText, ArgumentRole::kSeed}}) {
    if (const auto warning = argumentWarning(text, role)) {
      std::cerr << programName << ": attention : " << *warning << '\n';
    }
  }
}
