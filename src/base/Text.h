// Numbers from outside quoted for a one-line message, as knapsack-rs does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/PrintableText.h"

// « text », cut after 24 bytes with …, as knapsack-rs quotes a bad number.
inline std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 24;
  if (text.size() <= kShown) return "« " + printable(text, true) + " »";
  return "« " + printable(text.substr(0, kShown), true) + "… »";
}
