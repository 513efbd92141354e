// Jump-ahead for the additive generator of GlibcRandom.h: the window m values
// later, in about 30 microseconds for any m, instead of m steps.
//
// Why it works. For t >= 3 the values satisfy r[t+31] = r[t+28] + r[t]
// (mod 2^32), the recurrence whose characteristic polynomial is
// P(x) = x^31 - x^28 - 1. Write the window at t as the map x^j -> r[t+j] for
// j < 31, extended linearly to polynomials; shifting the window by one is
// multiplying by x, and the recurrence says exactly that x^31 and x^28 + 1
// map to the same value. So x^m may be replaced by its remainder
// g(x) = x^m mod P(x) = sum of g_j x^j, which gives
//   r[t+m] = sum over j < 31 of g_j r[t+j]      (mod 2^32, t >= 3),
// and applied to t, t+1, ..., t+30 the whole window at t+m.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/GlibcRandom.h"

namespace glibc_random {

// Coefficients of a polynomial of degree below 31, modulo 2^32.
using JumpPolynomial = std::array<std::uint32_t, kDegree>;

namespace detail {

// a * b mod P. The product has degree at most 60; terms are folded from the
// top with x^d = x^(d-3) + x^(d-31), which never touches a higher degree.
inline JumpPolynomial multiplyModP(const JumpPolynomial& a,
                                   const JumpPolynomial& b) {
  std::array<std::uint32_t, 2 * kDegree - 1> product{};
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == 0) continue;
    for (std::size_t j = 0; j < b.size(); ++j) {
      product[i + j] += a[i] * b[j];
    }
  }
  for (std::size_t d = product.size() - 1; d >= kDegree; --d) {
    product[d - kSeparation] += product[d];
    product[d - kDegree] += product[d];
  }
  JumpPolynomial result{};
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = product[i];
  return result;
}

// a * x mod P.
inline JumpPolynomial timesX(const JumpPolynomial& a) {
  JumpPolynomial result{};
  const std::uint32_t top = a[kDegree - 1];
  for (std::size_t i = kDegree - 1; i > 0; --i) result[i] = a[i - 1];
  result[0] = top;
  result[kDegree - kSeparation] += top;
  return result;
}

}  // namespace detail

// x^m mod P, by squaring from the top bit of m down.
inline JumpPolynomial jumpPolynomial(std::uint64_t m) {
  JumpPolynomial g{};
  g[0] = 1;
  for (int bit = 63; bit >= 0; --bit) {
    g = detail::multiplyModP(g, g);
    if ((m >> bit) & 1) g = detail::timesX(g);
  }
  return g;
}

// The window m values after the given one, g being jumpPolynomial(m).
// REQUIRES: the window starts at t >= 3 (any window after srandom() does).
inline Window jump(const Window& window, const JumpPolynomial& g) {
  // The window at t+m needs r[t+m+i] for i < 31, hence r[t..t+60].
  std::array<std::uint32_t, 2 * kDegree - 1> r{};
  Stepper stepper(window);
  for (std::size_t i = 0; i < kDegree; ++i) r[i] = window[i];
  for (std::size_t i = kDegree; i < r.size(); ++i) r[i] = stepper.next();
  Window result{};
  for (std::size_t i = 0; i < result.size(); ++i) {
    std::uint32_t sum = 0;
    for (std::size_t j = 0; j < g.size(); ++j) sum += g[j] * r[i + j];
    result[i] = sum;
  }
  return result;
}

// The window at kFirstOutput - 31 + offset: the one whose next value is the
// value behind random() call number `offset` after srandom(seed).
inline Window windowBeforeCall(std::uint32_t seed, std::uint64_t offset) {
  const Window first = firstWindow(seed);
  return offset == 0 ? first : jump(first, jumpPolynomial(offset));
}

}  // namespace glibc_random
