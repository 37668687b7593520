#pragma once

// An extra history track: one History per object, each holding only what the object
// writes with writeHistoryExtra (the camera track: camera transforms and render
// settings; the object track: outline state). Every per-object history gains exactly
// one state per step of the track, real or a copy, so they advance in step.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "scene/History.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qorv {

class SceneObject;

class HistoryExtra : public SmartReferenceObject {
public:
    using HistoryMap = std::map<uint64_t, SmartReference<History>>;

    HistoryExtra(uint16_t hint, uint32_t limit) : hint(hint), limit(limit) {}

    // Forgets every per-object history, then gives each provided object its first state.
    void init();
    // One step when some provided object's extra data changed.
    bool pushIfModified();
    // Moves by whole steps (offset 0: re-reads the current state of every provided
    // object); false, changing nothing, when the first step lies outside the track.
    bool revert(int32_t offset);

    uint32_t getStateCount() const;
    int32_t getCurrentStateIndex() const;
    std::vector<History::StateInfo> getStateList() const;
    HistoryMap getActiveHistories() const;
    HistoryMap getInactiveHistories() const;
    void clear() { histories.clear(); }
    bool empty() const { return histories.empty(); }

    // FNV-1 over the object's id (8 bytes, least significant first) and its scene's path.
    static uint64_t getHash(const SceneObject* object);

    Function<std::vector<SceneObject*>()> provider;
    HistoryMap histories;
    uint16_t hint;
    uint32_t limit;

private:
    std::vector<SceneObject*> provided() const;
    // The slot of each object's history, in the objects' order (null for a null object,
    // and for one without a history unless `create` adds an empty slot for it).
    std::vector<SmartReference<History>*> lookUp(const std::vector<SceneObject*>& objects, bool create);

    // The provided objects' keys in key order, each with its place in the provider's
    // list, from the last look-up.
    std::vector<std::pair<uint64_t, size_t>> mKeyOrder;
};

}  // namespace qorv
