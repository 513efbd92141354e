// The weights of a few lanes' draws, read item by item from the draw's
// parity planes: cheaper than summing the weights of all 256 lanes
// bit-sliced when only a few lanes are candidates.
//
// Identity: a lane's weight is the sum over items of w_i x_i, x_i its bit of
// plane i; -x_i is 0 or all ones, so w_i & -x_i is w_i x_i without a branch.
// Four lanes are summed at once in the words of one vector; with AVX-512
// eight, from both halves: a pair of planes is eight words, and one
// permutation brings each lane's word to its place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/LaneGenerator.h"
#include "engine/X86Intrinsics.h"

namespace fast_search {

using lanes::Plane;

// The most candidates whose weights are read from the planes at once (two
// passes of eight with AVX-512); how many are, EngineTuning says: beyond, a
// bit-sliced sweep of all lanes costs less.
constexpr std::size_t kFewCandidates = 16;

namespace detail {

// out[0..4) = the weights of lanes[0..4).
inline void fourWeightsPortable(const Plane* planes, std::size_t stride,
                                const std::int64_t* weights, std::size_t n,
                                const std::size_t* lanes, std::int64_t* out) {
  std::size_t word[4];
  std::uint64_t shift[4];
  for (int c = 0; c < 4; ++c) {
    word[c] = lanes::wordOfLane(lanes[c]);
    shift[c] = lanes::bitOfLane(lanes[c]);
  }
  std::int64_t sum[4] = {};
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c) {
      const std::uint64_t bit = (planes[i * stride][word[c]] >> shift[c]) & 1U;
      sum[c] += weights[i] & -static_cast<std::int64_t>(bit);
    }
  }
  for (int c = 0; c < 4; ++c) out[c] = sum[c];
}

#if defined(__x86_64__) || defined(__i386__)
// The same, each lane's word of a plane moved to its place in the vector by
// one permutation, its bit tested by a comparison.
[[gnu::target("avx2")]] inline void fourWeightsAvx2(
    const Plane* planes, std::size_t stride, const std::int64_t* weights,
    std::size_t n, const std::size_t* lanes, std::int64_t* out) {
  alignas(32) std::int32_t halves[8];
  alignas(32) std::uint64_t bits[4];
  for (std::size_t c = 0; c < 4; ++c) {
    const auto word = static_cast<std::int32_t>(lanes::wordOfLane(lanes[c]));
    halves[2 * c] = 2 * word;
    halves[2 * c + 1] = 2 * word + 1;
    bits[c] = std::uint64_t{1} << lanes::bitOfLane(lanes[c]);
  }
  const __m256i permutation =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(halves));
  const __m256i bit = _mm256_load_si256(reinterpret_cast<const __m256i*>(bits));
  __m256i sum0 = _mm256_setzero_si256();
  __m256i sum1 = _mm256_setzero_si256();
  // Two sums, over even and odd items: half the latency of one.
  for (std::size_t i = 0; i < n; ++i) {
    const __m256i x = _mm256_permutevar8x32_epi32(
        _mm256_load_si256(
            reinterpret_cast<const __m256i*>(&planes[i * stride])),
        permutation);
    const __m256i taken = _mm256_cmpeq_epi64(_mm256_and_si256(x, bit), bit);
    const __m256i term =
        _mm256_and_si256(taken, _mm256_set1_epi64x(weights[i]));
    if (i % 2 == 0) {
      sum0 = _mm256_add_epi64(sum0, term);
    } else {
      sum1 = _mm256_add_epi64(sum1, term);
    }
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_add_epi64(sum0, sum1));
}

// out[0..8) = the weights of lanes[0..8), numbered across the two halves,
// from pairs of planes: lane L's word is word (L / kLanes) * 4 + the word of
// L % kLanes in the pair, its bit L % 64.
[[gnu::target(LANES_AVX512_TARGET)]] inline void eightWeightsAvx512(
    const Plane* pairs, const std::int64_t* weights, std::size_t n,
    const std::size_t* lanes, std::int64_t* out) {
  alignas(64) std::uint64_t words[8];
  alignas(64) std::uint64_t bits[8];
  for (std::size_t c = 0; c < 8; ++c) {
    words[c] = lanes[c] / lanes::kLanes * 4 +
               lanes::wordOfLane(lanes[c] % lanes::kLanes);
    bits[c] = std::uint64_t{1} << lanes::bitOfLane(lanes[c]);
  }
  const __m512i permutation = _mm512_load_si512(words);
  const __m512i bit = _mm512_load_si512(bits);
  __m512i sum0 = _mm512_setzero_si512();
  __m512i sum1 = _mm512_setzero_si512();
  // Two sums, over even and odd items: half the latency of one.
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m512i x0 = _mm512_maskz_permutexvar_epi64(
        0xFF, permutation, _mm512_load_si512(&pairs[2 * i]));
    const __m512i x1 = _mm512_maskz_permutexvar_epi64(
        0xFF, permutation, _mm512_load_si512(&pairs[2 * i + 2]));
    sum0 = _mm512_mask_add_epi64(sum0, _mm512_test_epi64_mask(x0, bit), sum0,
                                 _mm512_set1_epi64(weights[i]));
    sum1 = _mm512_mask_add_epi64(sum1, _mm512_test_epi64_mask(x1, bit), sum1,
                                 _mm512_set1_epi64(weights[i + 1]));
  }
  if (i < n) {
    const __m512i x = _mm512_maskz_permutexvar_epi64(
        0xFF, permutation, _mm512_load_si512(&pairs[2 * i]));
    sum0 = _mm512_mask_add_epi64(sum0, _mm512_test_epi64_mask(x, bit), sum0,
                                 _mm512_set1_epi64(weights[i]));
  }
  _mm512_storeu_si512(out, _mm512_add_epi64(sum0, sum1));
}
#endif

}  // namespace detail

// out[c] = the weight of lane lanes[c]'s draw, for c < count, lanes
// numbered across the kernel's halves: lane L's bit of item i is in
// planes[i * H + L / kLanes], H = halvesOf(kernel).
// REQUIRES: count <= kFewCandidates, kernel as usableKernel() gives it.
inline void candidateWeights(const Plane* planes, const std::int64_t* weights,
                             std::size_t n, const std::size_t* lanes,
                             std::size_t count, std::int64_t* out,
                             lanes::Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  if (kernel == lanes::Kernel::kAvx512) {
    for (std::size_t first = 0; first < count; first += 8) {
      // A last group of fewer than eight repeats its first lane.
      std::size_t eight[8];
      for (std::size_t c = 0; c < 8; ++c) {
        eight[c] = lanes[first + c < count ? first + c : first];
      }
      std::int64_t sums[8];
      detail::eightWeightsAvx512(planes, weights, n, eight, sums);
      for (std::size_t c = first; c < count && c < first + 8; ++c) {
        out[c] = sums[c - first];
      }
    }
    return;
  }
#endif
  const std::size_t stride = 1;
  for (std::size_t first = 0; first < count; first += 4) {
    // A last group of fewer than four repeats its first lane.
    std::size_t four[4];
    for (std::size_t c = 0; c < 4; ++c) {
      four[c] = lanes[first + c < count ? first + c : first];
    }
    std::int64_t sums[4];
#if defined(__x86_64__) || defined(__i386__)
    if (kernel == lanes::Kernel::kAvx2) {
      detail::fourWeightsAvx2(planes, stride, weights, n, four, sums);
    } else {
      detail::fourWeightsPortable(planes, stride, weights, n, four, sums);
    }
#else
    (void)kernel;
    detail::fourWeightsPortable(planes, stride, weights, n, four, sums);
#endif
    for (std::size_t c = first; c < count && c < first + 4; ++c) {
      out[c] = sums[c - first];
    }
  }
}

}  // namespace fast_search
