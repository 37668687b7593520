#pragma once

// The queue of bakes that advance one budget per tick. Bakes arrive with the baker
// subsystem; until then the queue is always empty.
//
// Main thread only.

namespace qorv {

class Baker;

class BakerQueue {
public:
    // Advances the first queued bake by the budget; true when the queue is empty after.
    static bool process(int budget);
    static int defaultBudget() { return 1; }
    // Cancels the baker's queued bakes, or every queued bake for null.
    static void cancel(Baker* baker);
};

}  // namespace qorv
