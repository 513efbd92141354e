// Replacements for the C library's generator, preloaded (LD_PRELOAD) into
// knapsack-rs and knapsack-plain-search by platform_test.sh. One is chosen
// when building:
//   KNAPSACK_RANDOM_OTHER: srandom() and random() of another generator;
//   KNAPSACK_RANDOM_LARGER_STATE: the C library's own, given a state of 256
//     bytes (a generator of degree 63) before main() runs;
//   KNAPSACK_RANDOM_DIVERGING: the C library's values until the 100th call
//     after srandom(), then each with its parity flipped.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#if defined(KNAPSACK_RANDOM_OTHER)

namespace {
std::uint64_t state = 0;
}  // namespace

// A 64-bit linear congruential generator (Knuth's MMIX constants), its top
// 31 bits as the value.
extern "C" void srandom(unsigned seed) noexcept { state = seed; }

extern "C" long random() noexcept {
  state = state * 6364136223846793005U + 1442695040888963407U;
  return static_cast<long>(state >> 33);
}

#elif defined(KNAPSACK_RANDOM_LARGER_STATE)

namespace {
char state[256];

[[gnu::constructor]] void restate() { initstate(1, state, sizeof state); }
}  // namespace

#elif defined(KNAPSACK_RANDOM_DIVERGING)

namespace {
unsigned long callsSinceSeeding = 0;

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" void srandom(unsigned seed) noexcept {
  static const auto real = next<void (*)(unsigned)>("srandom");
  callsSinceSeeding = 0;
  real(seed);
}

extern "C" long random() noexcept {
  static const auto real = next<long (*)()>("random");
  const long value = real();
  return callsSinceSeeding++ < 100 ? value : value ^ 1;
}

#else
#error "choose a replacement"
#endif
