// Writes an instance to standard output exactly as knapsack-rs reads it: n,
// the profits, the weights and the capacity, one line each, numbers
// separated by single blanks (so with n = 0 the two middle lines are empty).
// A failed write throws ToolError.
#pragma once

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/SystemReason.h"
#include "base/ToolError.h"
#include "layouts/Instance.h"

class InstanceOutput {
 public:
  InstanceOutput() : buffer_(kSize) {}

  void number(std::int64_t value) {
    room(kLongestNumber);
    // Cannot fail: there is room for any 64-bit integer.
    const auto result = std::to_chars(buffer_.data() + used_,
                                      buffer_.data() + buffer_.size(), value);
    used_ = static_cast<std::size_t>(result.ptr - buffer_.data());
  }

  void put(char c) {
    room(1);
    buffer_[used_++] = c;
  }

  // Writes what is buffered and checks that all of it reached the output.
  void finish() {
    flush();
    errno = 0;
    if (std::fflush(stdout) != 0) fail();
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 16;
  static constexpr std::size_t kLongestNumber = 20;  // "-9223372036854775808"

  void room(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) flush();
  }

  void flush() {
    errno = 0;
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, stdout) != used_) {
      fail();
    }
    used_ = 0;
  }

  [[noreturn]] static void fail() {
    throw ToolError(ToolError::Kind::kOutputUnwritable,
                    "impossible d'écrire l'instance : " + systemReason(errno));
  }

  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

inline void writeLine(InstanceOutput& out,
                      const std::vector<std::int32_t>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.put(' ');
    out.number(values[i]);
  }
  out.put('\n');
}

inline void writeInstance(InstanceOutput& out, const Instance& instance) {
  out.number(static_cast<std::int64_t>(instance.profits.size()));
  out.put('\n');
  writeLine(out, instance.profits);
  writeLine(out, instance.weights);
  out.number(instance.capacity);
  out.put('\n');
  out.finish();
}
