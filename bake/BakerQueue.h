#pragma once

// The queue of bakes: each entry is a bake state and the engine that advances it. The
// application advances the first entry by one budget a tick (defaultBudget); a modal
// bake calls process with modalBudget in a loop until the queue is empty.
//
// Main thread only.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class Baker;
class BakerState;

class BakerQueue {
public:
    static constexpr int kModalBudget = 256;

    // Queues the state behind the others; the baker must outlive the entry.
    static void add(Baker* baker, const SmartReference<BakerState>& state);
    // Advances the first queued bake by the budget, dropping it once finished; true
    // when the queue is empty after.
    static bool process(int budget);
    static int defaultBudget() { return 1; }
    static int modalBudget() { return kModalBudget; }
    // Cancels the baker's queued bakes (their queued file writes finish whole), or every
    // queued bake for null.
    static void cancel(Baker* baker);
    static size_t size();
};

}  // namespace qorv
