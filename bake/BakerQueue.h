#pragma once

// The one process-wide list of bakes: each item is a bake state of one bake project,
// advanced by that project's engine. The application's tick advances the first item by
// defaultBudget; a bake that must finish at once runs processAtOnce, a loop of
// modalBudget calls under a cancellable "Baker" progress panel.
//
// Items hold plain pointers to their projects: a project cancels its own items when it
// is destroyed. Main thread only.

#include "core/Serializer.h"
#include "core/SmartReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class BakerSceneObject;
class BakerState;
class Scene;

class BakerQueue {
public:
    static constexpr int64_t kModalBudget = 256;

    // Appends an item; ignored for a null project or state or a state with no map.
    // Adds the state's map count to the maps in process.
    static void add(BakerSceneObject* project, const SmartReference<BakerState>& state);
    // Unless paused, advances the first item by the budget, dropping it once finished.
    // True when the queue is empty after (an empty queue gives true, a paused queue with
    // items false).
    static bool process(int64_t budget);
    // Runs the queue to its end under the progress panel; a Cancel there cancels every
    // item of every project.
    static void processAtOnce();
    // Removes the project's items (every item for null), cancelling each in its engine
    // in queue order, then zeroes the completed and in-process counts, also when items
    // of other projects remain. True when any item was removed.
    static bool cancel(BakerSceneObject* project);

    static void setPaused(bool paused);
    static bool paused();
    static bool inProgress();
    static size_t size();
    // Whether the project has a queued item.
    static bool holds(const BakerSceneObject* project);
    // 0..1 over the items completed since the queue was last empty and those queued.
    static float progress();
    // "Baking <n> maps..." while maps are in process, else empty.
    static std::string progressString();
    // A number that moves whenever what the status bar shows of the queue changes
    // (whether it works or is paused, its text, its bar to a thousandth): the program
    // draws only after changes, and the end of a bake is one.
    static uint64_t shownStamp();

    // While set (at start-up and after a scene load), edits never start a bake.
    static void setAutoBakeSafety(bool on);
    static bool getAutoBakeSafety();
    // Unless the safety is set, lets every bake project of the scene (depth first from
    // the root) decide whether the change of the scopes concerns it.
    static void considerAutoBake(Scene& scene, const std::vector<SerializerScope>& scopes);

    static int64_t defaultBudget() { return 1; }
    static int64_t modalBudget() { return kModalBudget; }
};

}  // namespace qorv
