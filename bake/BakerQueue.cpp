#include "bake/BakerQueue.h"

#include "bake/engine/Baker.h"
#include "bake/engine/BakerState.h"

#include <deque>
#include <utility>

namespace qorv {

namespace {

struct BakerQueueEntry {
    Baker* baker = nullptr;
    SmartReference<BakerState> state;
};

std::deque<BakerQueueEntry>& bakerQueueEntries() {
    static std::deque<BakerQueueEntry> entries;
    return entries;
}

}  // namespace

void BakerQueue::add(Baker* baker, const SmartReference<BakerState>& state) {
    if (baker && state)
        bakerQueueEntries().push_back({baker, state});
}

bool BakerQueue::process(int budget) {
    auto& entries = bakerQueueEntries();
    if (entries.empty())
        return true;
    BakerQueueEntry first = entries.front();
    if (first.baker->process(*first.state, budget) && !entries.empty() && entries.front().state == first.state)
        entries.pop_front();
    return entries.empty();
}

void BakerQueue::cancel(Baker* baker) {
    auto& entries = bakerQueueEntries();
    std::deque<BakerQueueEntry> kept;
    std::deque<BakerQueueEntry> cancelled;
    for (BakerQueueEntry& entry : entries)
        (baker == nullptr || entry.baker == baker ? cancelled : kept).push_back(std::move(entry));
    entries = std::move(kept);
    for (BakerQueueEntry& entry : cancelled)
        entry.baker->cancel(*entry.state);
}

size_t BakerQueue::size() { return bakerQueueEntries().size(); }

}  // namespace qorv
