/*
 * Runs one small History per object as a single track whose undo steps stay aligned. A push writes
 * each provided object into its own history, found by a hash key, and if an existing one changed,
 * the other existing histories receive a copy so that they advance together. The track's length
 * and index are the largest among its histories; those that began later are lined up by their
 * current index. A revert moves them in step and reads the states reached back into the provided
 * objects.
 */
#include "scene/HistoryExtra.h"

#include "core/Hash.h"
#include "core/MemoryStream.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qorv {

// The key depends on id and scene path, not on the address, so an object recreated with the same
// two finds its earlier history.
uint64_t HistoryExtra::getHash(const SceneObject* object)
{
    Hash hash;
    hash.mix(object->id);
    if (object->scene)
        hash.mix(object->scene->getPath().c_str());
    return hash.get();
}

std::vector<SceneObject*> HistoryExtra::provided() const
{
    return provider ? provider() : std::vector<SceneObject*>();
}

// The push gives each provided object a first state in a new history, which does not count as a
// change.
void HistoryExtra::init()
{
    histories.clear();
    pushIfModified();
}

// The result runs parallel to objects, with null for a null object or, without create, for one
// that has no history. The pointers lead into the map and hold until their entries are erased.
std::vector<SmartReference<History>*> HistoryExtra::lookUp(const std::vector<SceneObject*>& objects, bool create)
{
    // Looking thousands of keys up one by one walks the tree from its root each time;
    // in key order they are found in one pass along it.
    // The provider hands the same objects in the same order from tick to tick: the
    // order found last time is checked in one pass and sorting is needed only when it
    // no longer holds.
    std::vector<uint64_t> keyOf(objects.size(), 0);
    size_t present = 0;
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i]) {
            keyOf[i] = getHash(objects[i]);
            ++present;
        }
    // Equal counts, matching keys and strictly rising pairs together prove that the remembered
    // order lists each non-null object exactly once.
    bool ordered = mKeyOrder.size() == present;
    for (size_t j = 0; ordered && j < mKeyOrder.size(); ++j) {
        const auto& [key, index] = mKeyOrder[j];
        ordered = index < objects.size() && objects[index] && keyOf[index] == key &&
                  (j == 0 || mKeyOrder[j - 1] < mKeyOrder[j]);
    }
    if (!ordered) {
        mKeyOrder.clear();
        mKeyOrder.reserve(present);
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i])
                mKeyOrder.emplace_back(keyOf[i], i);
        std::sort(mKeyOrder.begin(), mKeyOrder.end());
    }
    std::vector<SmartReference<History>*> slots(objects.size(), nullptr);
    auto at = histories.begin();
    for (const auto& [key, index] : mKeyOrder) {
        // Keys rise, so the iterator only moves forward. It stops at the first entry not below the
        // key, which is also the right hint for an insertion. Objects with equal keys end up
        // sharing a slot.
        while (at != histories.end() && at->first < key)
            ++at;
        if (at != histories.end() && at->first == key)
            slots[index] = &at->second;
        else if (create)
            slots[index] = &(at = histories.emplace_hint(at, key, nullptr))->second;
    }
    return slots;
}

bool HistoryExtra::pushIfModified()
{
    if (!provider)
        return false;
    bool changed = false;
    std::vector<History*> unchanged;
    std::vector<History*> active;
    const std::vector<SceneObject*> objects = provided();
    const std::vector<SmartReference<History>*> slots = lookUp(objects, true);
    active.reserve(objects.size());
    // One writer for every object: making a callable per object costs an allocation each.
    SceneObject* object = nullptr;
    const Function<void(Serializer&)> writer = [&object](Serializer& s) { object->writeHistoryExtra(s); };
    for (size_t i = 0; i < objects.size(); ++i) {
        // The writer holds this variable by reference, so it must be set before the push below.
        object = objects[i];
        if (!object)
            continue;
        SmartReference<History>& slot = *slots[i];
        if (slot) {
            active.push_back(slot.get());
            if (slot->pushIfModified(writer))
                changed = true;
            else
                unchanged.push_back(slot.get());
        } else {
            slot = new History(hint, limit);
            // Must be set before the first push, which copies it into the state to choose the
            // buffer size.
            slot->smallBuffer = 1;
            active.push_back(slot.get());
            slot->pushIfModified(writer);
        }
    }
    // New histories do not set the flag, so a step that merely adds objects returns false and
    // needs no copies.
    if (!changed)
        return false;
    // A history that keeps one state would only swap that state for a copy of itself
    // (same chunks, label and time; the size of a lone state is all its bytes), so the
    // object track skips the copies and a step costs only the objects that changed.
    if (limit <= 1)
        return true;
    // The copy moves an unchanged history on by one state and cuts its redo branch, like those
    // that changed. If A changed and B did not, both advance by one.
    for (History* history : unchanged)
        history->pushState(nullptr);
    // Sorted by address for the search below, which finds the histories of objects no longer
    // provided; they need the copy as well.
    std::sort(active.begin(), active.end());
    for (auto& [key, history] : histories)
        if (history && !std::binary_search(active.begin(), active.end(), history.get()))
            history->pushState(nullptr);
    return true;
}

// The offset counts steps with a real change, not states: if the first state back holds copies
// alone, an offset of -1 goes on to the next. An offset of 0 reads the current state once.
bool HistoryExtra::revert(int32_t offset)
{
    const int32_t steps = offset == 0 ? 1 : std::abs(offset);
    const int32_t direction = offset > 0 ? 1 : offset < 0 ? -1 : 0;
    const int32_t count = (int32_t)getStateCount();
    const int32_t index = getCurrentStateIndex();
    const std::vector<SceneObject*> objects = provided();
    const std::vector<SmartReference<History>*> slots = lookUp(objects, false);
    // Re-reading the current state (offset 0) moves no inactive history.
    const HistoryMap inactive = offset != 0 ? getInactiveHistories() : HistoryMap();

    int32_t target = index + direction;
    // Tested before anything moves, so a false result leaves objects and histories untouched.
    if (offset != 0 && (target < 0 || target > count - 1))
        return false;
    int32_t counted = 0;
    for (;;) {
        bool realChange = false;
        for (size_t i = 0; i < objects.size(); ++i) {
            SceneObject* object = objects[i];
            if (!object || !slots[i] || !*slots[i])
                continue;
            History* history = slots[i]->get();
            if (HistoryReadStream* stream = history->revert(direction)) {
                Serializer serializer(stream, (Serializer::Hint)hint);
                object->readHistoryExtra(serializer);
                History::finishRevert(stream);
            }
            // Copies have size 0, and so does the blank entry for index 0, so neither makes this
            // round count.
            if (history->getStateInfoAtIndex(history->getCurrentIndex()).size != 0)
                realChange = true;
        }
        // Histories without a provided object move too, or they would fall out of line; their
        // streams are discarded unread.
        if (offset != 0)
            for (const auto& [key, history] : inactive)
                if (history)
                    History::finishRevert(history->revert(direction));
        if (realChange || offset == 0)
            ++counted;
        if (counted >= steps || offset == 0)
            break;
        target += direction;
        // Running out of states ends the walk with success, even if fewer changes were found than
        // asked for.
        if (target < 0 || target > count - 1)
            break;
    }
    return true;
}

uint32_t HistoryExtra::getStateCount() const
{
    uint32_t count = 0;
    for (const auto& [key, history] : histories)
        if (history)
            count = std::max(count, history->getStateCount());
    return count;
}

int32_t HistoryExtra::getCurrentStateIndex() const
{
    int32_t index = 0;
    for (const auto& [key, history] : histories)
        if (history)
            index = std::max(index, history->getCurrentIndex());
    return index;
}

HistoryExtra::HistoryMap HistoryExtra::getActiveHistories() const
{
    HistoryMap active;
    const std::vector<SceneObject*> objects = provided();
    // The cast is needed because lookUp refreshes its remembered key order; with create false it
    // adds no history.
    const auto slots = const_cast<HistoryExtra*>(this)->lookUp(objects, false);
    for (size_t i = 0; i < objects.size(); ++i)
        if (slots[i])
            active.emplace(getHash(objects[i]), *slots[i]);
    return active;
}

HistoryExtra::HistoryMap HistoryExtra::getInactiveHistories() const
{
    const HistoryMap active = getActiveHistories();
    HistoryMap inactive;
    for (const auto& entry : histories)
        if (!active.count(entry.first))
            inactive.insert(inactive.end(), entry);
    return inactive;
}

std::vector<History::StateInfo> HistoryExtra::getStateList() const
{
    const int32_t rows = (int32_t)getStateCount();
    const int32_t top = getCurrentStateIndex();
    const HistoryMap active = getActiveHistories();
    std::vector<History::StateInfo> list(rows);
    for (auto& row : list)
        row.copy = true;
    if (rows > 0)
        list[0].label = "Initial State";
    for (int32_t i = 0; i < rows; ++i) {
        for (const auto& [key, history] : histories) {
            if (!history)
                continue;
            // Lines up the current indices: with top 5, a history at index 2 puts its state 2 in
            // row 5 and state 1 in row 4. Lower rows ask for index 0 or less and get a blank
            // entry.
            const History::StateInfo info = history->getStateInfoAtIndex(i + history->getCurrentIndex() - top);
            if (info.copy || info.size == 0)
                continue;
            if (list[i].label.empty())
                list[i].label = info.label.empty() ? "Unnamed Action" : info.label;
            list[i].size += info.size;
            list[i].time += info.time;
            // A change in an inactive history adds to size and time, but the row still counts as a
            // copy unless a provided object changed there too.
            if (active.count(key))
                list[i].copy = false;
        }
    }
    if (rows > 0)
        list[0].copy = false;
    return list;
}

}  // namespace qorv
