// Tokens from outside quoted for a one-line message, as knapsack-rs does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/PrintableText.h"

// Messages quote at most this many bytes of a token: enough to recognise
// it, while a line of a million digits still gives a one-line message.
constexpr std::size_t kShownTokenLength = 24;

// « shown », with … before the closing mark when the token went on beyond
// these bytes, escaped as printable() does.
inline std::string quotedCut(std::string_view shown, bool cut) {
  std::string text = "« ";
  text += printable(shown, true);
  text += cut ? "… »" : " »";
  return text;
}

// « text », cut after kShownTokenLength bytes with … (called as ::quoted
// where std::quoted is found too, by argument-dependent lookup).
inline std::string quoted(std::string_view text) {
  return quotedCut(text.substr(0, kShownTokenLength),
                   text.size() > kShownTokenLength);
}
