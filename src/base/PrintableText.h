// Text from outside (file names, tokens, names of instances) made safe to
// show inside a one-line message.
#pragma once

#include <string>
#include <string_view>

// Control bytes, and with `escapeNonAscii` every byte outside printable
// ASCII, become \xHH, so that a message stays one line and a byte-order mark
// or a stray UTF-8 byte in a token is visible.
inline std::string printable(std::string_view text, bool escapeNonAscii) {
  std::string result;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7f || (escapeNonAscii && byte >= 0x80)) {
      constexpr char kHex[] = "0123456789ABCDEF";
      result += "\\x";
      result += kHex[byte >> 4];
      result += kHex[byte & 0xf];
    } else {
      result += ch;
    }
  }
  return result;
}
