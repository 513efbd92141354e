/*
 * Checks the bit-sliced lane generator on every kernel this machine can run, against one scalar
 * Stepper per lane and against its own output after a restore. Each advance(count) writes one
 * plane per step and half, with one bit per lane, after the kHistory steps kept at the front of
 * the parity buffer. The next call writes over the same place, so results must be compared or
 * copied between calls.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/GlibcRandom.h"
#include "engine/JumpAhead.h"
#include "engine/LaneGenerator.h"

namespace {

using lanes::Kernel;
using lanes::kHistory;
using lanes::kLanes;
using lanes::Plane;

// Lanes that start at unrelated places: different seeds and offsets.
std::vector<glibc_random::Window> unrelatedWindows(std::size_t lanes) {
  // The product is cut to 32 bits to make the seed: lane 2 gets 5308871522 - 2^32 = 1013904226,
  // and offset 14.
  std::vector<glibc_random::Window> windows;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    windows.push_back(glibc_random::windowBeforeCall(
        static_cast<std::uint32_t>(lane * 2654435761U), lane * 7 + lane / 3));
  }
  return windows;
}

TEST(LaneGeneratorTest, EachLaneYieldsTheParitiesOfItsStream) {
  // Stretches of every length up to the most, and of one and two steps,
  // whatever their length modulo the unrolling by three and the ring of 31
  // slots (the ring starts every stretch at another slot); every lane of
  // each half for a kernel of two; with complements and without.
  const std::size_t kStretches[] = {1, 2, 3, 4, 5, 31, 32, 64, 100, 93, 2, 1};
  // Sizes the buffers, so no entry of kStretches may exceed it.
  constexpr std::size_t kMaxSteps = 100;
  for (Kernel kernel : lanes::runnableKernels()) {
    for (bool withComplements : {true, false}) {
      const std::size_t halves = lanes::halvesOf(kernel);
      const auto windows = unrelatedWindows(lanes::laneCount(kernel));
      lanes::PlaneBuffer parities((kHistory + kMaxSteps) * halves);
      lanes::PlaneBuffer complements(kMaxSteps * halves);
      lanes::LaneGenerator generator(
          windows, kMaxSteps, parities.data(),
          withComplements ? complements.data() : nullptr, kernel);
      // The steppers run on through the stretches without being reset, so a state wrongly carried
      // from one advance to the next shows up as a mismatch.
      std::vector<glibc_random::Stepper> steppers(windows.begin(),
                                                  windows.end());
      std::size_t stretchIndex = 0;
      for (std::size_t count : kStretches) {
        generator.advance(count);
        for (std::size_t t = 0; t < count; ++t) {
          for (std::size_t lane = 0; lane < windows.size(); ++lane) {
            const std::size_t h = lane / kLanes;
            // Halves of one step lie side by side: with two halves, lane kLanes + 5 at step 3 is
            // bit 5 of plane (kHistory + 3) * 2 + 1.
            const Plane& plane = parities[(kHistory + t) * halves + h];
            // The shift gives the value random() would return, and its lowest bit is the parity.
            const bool expected = ((steppers[lane].next() >> 1) & 1U) != 0;
            ASSERT_EQ(lanes::laneBit(plane, lane % kLanes), expected)
                << lanes::kernelName(kernel) << " stretch " << stretchIndex
                << " step " << t << " lane " << lane;
            if (withComplements) {
              ASSERT_NE(
                  lanes::laneBit(complements[t * halves + h], lane % kLanes),
                  expected);
            }
          }
        }
        ++stretchIndex;
      }
    }
  }
}

TEST(LaneGeneratorTest, RestoredGeneratorRepeatsItsSteps) {
  constexpr std::size_t kSteps = 40;
  for (Kernel kernel : lanes::runnableKernels()) {
    const std::size_t halves = lanes::halvesOf(kernel);
    const auto windows = unrelatedWindows(lanes::laneCount(kernel));
    lanes::PlaneBuffer parities((kHistory + kSteps) * halves);
    lanes::LaneGenerator generator(windows, kSteps, parities.data(), nullptr,
                                   kernel);
    // Moves off the initial state, so that the save happens partway through the ring.
    generator.advance(7);
    lanes::LaneGenerator::History saved;
    generator.save(saved);
    std::vector<std::vector<Plane>> first;
    // The second stretch starts from what the first left behind, so repeating both also tests the
    // state after a restored stretch.
    for (std::size_t count : {kSteps, std::size_t{5}}) {
      generator.advance(count);
      // Copied without the history, since the next advance overwrites these planes.
      first.emplace_back(parities.data() + kHistory * halves,
                         parities.data() + (kHistory + count) * halves);
    }
    // The generator is 45 steps past the save here; the same two stretches must now come out
    // again.
    generator.restore(saved);
    std::size_t i = 0;
    for (std::size_t count : {kSteps, std::size_t{5}}) {
      generator.advance(count);
      for (std::size_t t = 0; t < count * halves; ++t) {
        for (std::size_t w = 0; w < 4; ++w) {
          ASSERT_EQ(parities[kHistory * halves + t][w], first[i][t][w])
              << lanes::kernelName(kernel) << " stretch " << i << " plane "
              << t;
        }
      }
      ++i;
    }
  }
}

}  // namespace
