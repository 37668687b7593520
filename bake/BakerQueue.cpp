/*
 * Runs bakes one after another from a single queue shared by the process. add appends a project
 * with its state, process gives the front item a slice of time through the project's baker, and
 * processAtOnce repeats that behind a progress dialog until the queue is empty, paused or
 * cancelled. Counters beside the items feed the progress value, its text and the stamp. Projects
 * are held as bare pointers, so one must be cancelled here before it is destroyed. Nothing is
 * locked, so calls must not overlap between threads.
 */
#include "bake/BakerQueue.h"

#include "app/Progress.h"
#include "bake/BakerSceneObjects.h"
#include "bake/engine/Baker.h"
#include "bake/engine/BakerState.h"
#include "rux/src/Render.h"
#include "scene/Scene.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <thread>
#include <utility>

namespace qorv {

namespace {

struct BakerQueueItem {
    BakerSceneObject* project = nullptr;
    SmartReference<BakerState> state;
};

struct BakerQueueState {
    std::deque<BakerQueueItem> items;
    bool paused = false;
    // Jobs finished since the queue was last empty; together with the waiting items they make up
    // the total for progress.
    uint32_t completedJobs = 0;
    uint32_t mapsInProcess = 0;
    bool autoBakeSafety = true;
};

BakerQueueState& bakerQueueState() {
    static BakerQueueState state;
    return state;
}

void bakerQueueVisit(SceneObject* object, const std::vector<SerializerScope>& scopes) {
    if (!object)
        return;
    if (object->getType() == BakerSceneObject::kType)
        static_cast<BakerSceneObject*>(object)->considerRebake(scopes);
    // A re-bake may change the tree: walk a copy of the children.
    const std::vector<SmartReference<SceneObject>> children = object->children;
    for (const SmartReference<SceneObject>& child : children)
        bakerQueueVisit(child.get(), scopes);
}

}  // namespace

// A state without immediate passes is refused even if it has deferred ones. A project may be
// queued more than once.
void BakerQueue::add(BakerSceneObject* project, const SmartReference<BakerState>& state) {
    if (!project || !state || state->passes.empty())
        return;
    BakerQueueState& queue = bakerQueueState();
    queue.items.push_back({project, state});
    // Every map the state bakes: those baked later, one at a time, count too.
    queue.mapsInProcess += (uint32_t)(state->passes.size() + state->deferredPasses.size());
}

// True means the queue is empty, not that one job finished: with jobs left, or while paused with
// jobs waiting, it returns false.
bool BakerQueue::process(int64_t budget) {
    BakerQueueState& queue = bakerQueueState();
    if (queue.items.empty())
        return true;
    if (queue.paused)
        return false;
    // A copy, so its reference keeps the state alive if the call below removes the item from the
    // queue.
    BakerQueueItem first = queue.items.front();
    const bool finished = first.project->baker.process(*first.state, budget);
    // The engine's call may have cancelled or replaced the item (a completion baking
    // again): drop it only when it is still first.
    if (finished && !queue.items.empty() && queue.items.front().state == first.state) {
        queue.items.pop_front();
        if (!queue.items.empty()) {
            // Only a job with others behind it is counted; the last one resets both counters, so
            // the next batch starts from zero.
            ++queue.completedJobs;
            return false;
        }
        queue.completedJobs = 0;
        queue.mapsInProcess = 0;
    }
    return queue.items.empty();
}

void BakerQueue::processAtOnce() {
    BakerQueueState& queue = bakerQueueState();
    if (queue.items.empty())
        return;
    Progress::open("Baker", true);
    Progress::setName(progressString().c_str());
    for (;;) {
        Progress::setProgress(progress());
        if (process(kModalBudget)) {
            queue.completedJobs = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (Progress::wasCancelled()) {
            // Cancelling the dialog drops every queued bake, not just the running one.
            cancel(nullptr);
            queue.completedJobs = 0;
            break;
        }
        // A paused queue never empties: leave it queued rather than spin.
        if (queue.paused)
            break;
    }
    // The finished bakes' textures go before the caller goes on: a script's next bake
    // would otherwise make its own while the device still holds these (waiting for the
    // last submission destroys what it held).
    rux::Render::wait(rux::Render::flush());
    Progress::close();
}

// Null cancels everything. Returns whether any item was removed.
bool BakerQueue::cancel(BakerSceneObject* project) {
    BakerQueueState& queue = bakerQueueState();
    std::deque<BakerQueueItem> kept;
    std::deque<BakerQueueItem> cancelled;
    for (BakerQueueItem& item : queue.items)
        (project == nullptr || item.project == project ? cancelled : kept).push_back(std::move(item));
    // The queue is put in order before the bakers are told, so code they call back finds the
    // cancelled items already gone.
    queue.items = std::move(kept);
    for (BakerQueueItem& item : cancelled)
        item.project->baker.cancel(*item.state);
    queue.completedJobs = 0;
    queue.mapsInProcess = 0;
    return !cancelled.empty();
}

void BakerQueue::setPaused(bool paused) { bakerQueueState().paused = paused; }
bool BakerQueue::paused() { return bakerQueueState().paused; }
bool BakerQueue::inProgress() { return !bakerQueueState().items.empty(); }
size_t BakerQueue::size() { return bakerQueueState().items.size(); }

bool BakerQueue::holds(const BakerSceneObject* project) {
    for (const BakerQueueItem& item : bakerQueueState().items)
        if (item.project == project)
            return true;
    return false;
}

// With one job done, three queued and the first of them half baked, the total is 4 and the result
// 1/4 + 0.5/4 = 0.375.
float BakerQueue::progress() {
    const BakerQueueState& queue = bakerQueueState();
    const float total = (float)queue.items.size() + (float)queue.completedJobs;
    if (total <= 0.0f)
        return 0.0f;
    float p = (float)queue.completedJobs / total;
    if (!queue.items.empty())
        p += queue.items.front().state->getProgress() / total;
    return p;
}

// The number is the sum of what was added, and does not fall as single maps finish.
std::string BakerQueue::progressString() {
    const uint32_t maps = bakerQueueState().mapsInProcess;
    return maps ? "Baking " + std::to_string(maps) + " maps..." : std::string();
}

// Mixes the empty and paused bits, the map count and the progress in thousandths, so 0.375 enters
// as 375. Progress steps too small to change the rounded value leave the stamp as it was.
uint64_t BakerQueue::shownStamp() {
    const BakerQueueState& queue = bakerQueueState();
    uint64_t stamp = (queue.items.empty() ? 0u : 1u) | (queue.paused ? 2u : 0u);
    stamp = stamp * 1099511628211ull + queue.mapsInProcess;
    return stamp * 1099511628211ull + (uint64_t)std::lround(progress() * 1000.0f);
}

void BakerQueue::setAutoBakeSafety(bool on) { bakerQueueState().autoBakeSafety = on; }
bool BakerQueue::getAutoBakeSafety() { return bakerQueueState().autoBakeSafety; }

// The safety starts on, so no scene change leads to a bake until setAutoBakeSafety(false). After
// that the whole tree is walked, and each project decides from `scopes` for itself.
void BakerQueue::considerAutoBake(Scene& scene, const std::vector<SerializerScope>& scopes) {
    if (bakerQueueState().autoBakeSafety)
        return;
    bakerQueueVisit(scene.root.get(), scopes);
}

}  // namespace qorv
