// ReadyInstance's engines, each built once.
#include "run/ReadyInstance.h"

#include <memory>
#include <mutex>

#include "engine/FastRandomSearch.h"
#include "engine/Kernel.h"

const FastEngine& ReadyInstance::engine(lanes::Kernel kernel) const {
  Slot& slot = slots_.at(slotOf(kernel));
  // A build that throws leaves the flag unset, so the next caller runs this again.
  std::call_once(slot.once, [&] {
    EngineSettings settings;
    settings.kernel = kernel;
    slot.engine = std::make_unique<const FastEngine>(knapsack_, settings);
    // Stored last, with the pointer already in place: hasEngine() reads it from other threads
    // without passing through call_once.
    slot.built.store(true, std::memory_order_release);
  });
  return *slot.engine;
}

bool ReadyInstance::hasEngine(lanes::Kernel kernel) const {
  return slots_.at(slotOf(kernel)).built.load(std::memory_order_acquire);
}
