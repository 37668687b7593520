/*
 * Turns serialized bytes into snapshots, links them into a list and reads them back. A push runs
 * the writer into a HistoryWriteStream; each flush makes the pending bytes a chunk, shared with
 * the previous state when an equal one is found there and newly allocated otherwise. A snapshot
 * equal to the current state is recycled; a different one goes to pushState, which links it, sets
 * the redo branch aside and trims old states. A revert moves the current index and streams the
 * chunks of the state reached. A state's previous link must be set before its write stream is
 * built, since buffer size and chunk matching depend on it.
 */
#include "scene/History.h"

#include "core/Log.h"
#include "core/SerializerWrite.h"
#include "core/Timer.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace qorv {

namespace {
// The main history's buffer holds a whole large block without reallocating; the
// many small per-object histories of the extra tracks start small.
constexpr uint64_t kLargeBuffer = 16u << 20;
constexpr uint64_t kSmallBuffer = 1024;

uint8_t* allocateOrDie(uint8_t* old, uint64_t size)
{
    // With a null old pointer this is a plain allocation. A size of zero asks for one byte,
    // because realloc may answer a zero size with null, which the next test would take for
    // exhausted memory.
    auto* p = static_cast<uint8_t*>(std::realloc(old, size ? size : 1));
    if (!p)
        throw std::bad_alloc();
    return p;
}

// An extra track writes thousands of small snapshots per step, nearly all of them
// unchanged: the write buffer and the state an unchanged snapshot leaves behind are
// kept for the next one instead of going back to the allocator each time.
struct Spares {
    uint8_t* buffer = nullptr;
    uint64_t capacity = 0;
    std::unique_ptr<HistoryState> state;
    ~Spares() { std::free(buffer); }
};
thread_local Spares spares;

// The capacity goes in as the minimum wanted and comes out as what the buffer really holds: asking
// for 1024 while a 16 MiB spare is waiting yields the spare and its full size. A spare that is too
// small stays where it is.
uint8_t* takeBuffer(uint64_t& capacity)
{
    if (spares.buffer && spares.capacity >= capacity) {
        capacity = spares.capacity;
        return std::exchange(spares.buffer, nullptr);
    }
    return allocateOrDie(nullptr, capacity);
}

void returnBuffer(uint8_t* buffer, uint64_t capacity)
{
    // The larger of the two buffers survives, so the spare grows to the largest size handed back.
    if (spares.buffer && spares.capacity >= capacity) {
        std::free(buffer);
        return;
    }
    std::free(spares.buffer);
    spares.buffer = buffer;
    spares.capacity = capacity;
}

HistoryState* takeState()
{
    if (spares.state)
        return spares.state.release();
    return new HistoryState();
}

// Keeps the state's arrays (their capacity) for the next snapshot.
void returnState(HistoryState* state)
{
    // takeState hands the spare out as it is, so whatever a snapshot may have set has to be reset
    // here. Clearing the chunks also drops their references, so a waiting spare keeps no old scene
    // data alive.
    state->chunks.clear();
    state->scopes.clear();
    state->size = 0;
    state->time = 0.0f;
    state->label.clear();
    state->previous = state->next = nullptr;
    state->smallBuffer = state->copy = 0;
    state->largestChunk = HistoryState::kUnknown;
    if (spares.state)
        delete state;
    else
        spares.state.reset(state);
}
}  // namespace

// --- Chunks and states ----------------------------------------------------------------

uint64_t HistoryChunk::sID = 0;

// The counter is raised before use, so ids start at 1 and 0 stays free to mean "no key" in
// findExisting.
HistoryChunk::HistoryChunk(const void* bytes, uint64_t length) : size(length), id(++sID)
{
    data = allocateOrDie(nullptr, length);
    if (length)
        std::memcpy(data, bytes, length);
}

HistoryChunk::~HistoryChunk() { std::free(data); }

// Normally answered from the value the write stream left behind; a state without one is scanned,
// and an empty state gives 0.
uint64_t HistoryState::getLargestChunk() const
{
    if (largestChunk != kUnknown)
        return largestChunk;
    uint64_t largest = 0;
    for (const auto& chunk : chunks)
        largest = std::max(largest, chunk->size);
    return largest;
}

// Counts shared chunks too, unlike the size field, which covers the chunks this state created.
uint64_t HistoryState::totalBytes() const
{
    uint64_t total = 0;
    for (const auto& chunk : chunks)
        total += chunk->size;
    return total;
}

// --- Write stream -----------------------------------------------------------------

HistoryWriteStream::HistoryWriteStream(HistoryState* state) : mState(state)
{
    mCapacity = state->smallBuffer ? kSmallBuffer : kLargeBuffer;
    if (const HistoryState* previous = state->previous) {
        // Starting at the previous state's largest chunk avoids growing again for a block that was
        // already large last time: with a largest chunk of 5000 bytes, a small history starts at
        // 5000 instead of 1024.
        mCapacity = std::max(mCapacity, previous->getLargestChunk());
        state->chunks.reserve(previous->chunks.size());
    } else {
        state->chunks.reserve(1024);
    }
    mBuffer = takeBuffer(mCapacity);
}

HistoryWriteStream::~HistoryWriteStream()
{
    // This writes into the state, so the state must outlive the stream. pushIfModified closes the
    // stream's scope before it recycles or links the state for that reason.
    mState->largestChunk = mLargest;
    returnBuffer(mBuffer, mCapacity);
}

int64_t HistoryWriteStream::write(const void* source, int64_t n)
{
    if (n <= 0)
        return 0;
    const uint64_t needed = mPosition + (uint64_t)n;
    if (needed > mCapacity) {
        // Doubling keeps repeated small writes cheap: a capacity of 1024 that needs 5000 goes
        // through 2048 and 4096 to 8192. The capacity starts above zero, so the loop ends.
        while (mCapacity < needed)
            mCapacity *= 2;
        mBuffer = allocateOrDie(mBuffer, mCapacity);
    }
    std::memcpy(mBuffer + mPosition, source, (size_t)n);
    mPosition = needed;
    // The high-water mark remembers the end of the pending bytes when a writer seeks back to patch
    // something. After writing 100 bytes, seeking to 20 and writing 4, the position is 24 but the
    // chunk is still 100 bytes long.
    mHighWater = std::max(mHighWater, mPosition);
    return n;
}

void HistoryWriteStream::flush()
{
    if (mPosition > 0)
        enterChunk(mBuffer, mHighWater, nullptr);
}

// With nothing pending, the caller's bytes form a chunk of their own without passing through the
// buffer, and the key is both used and updated. Otherwise they are joined to the pending bytes,
// and the key is set to 0 because no chunk holds exactly that block.
int64_t HistoryWriteStream::writeAndFlush(const void* source, int64_t n, uint64_t* chunkId)
{
    if (n <= 0)
        return 0;
    if (mPosition == 0) {
        enterChunk(source, (uint64_t)n, chunkId);
        return n;
    }
    write(source, n);
    flush();
    if (chunkId)
        *chunkId = 0;
    return n;
}

int64_t HistoryWriteStream::length() const { return (int64_t)(mEntered + mHighWater); }
int64_t HistoryWriteStream::getPosition() const { return (int64_t)(mEntered + mPosition); }

bool HistoryWriteStream::setPosition(int64_t position)
{
    // Bytes already entered as chunks may be shared with other states and cannot be rewritten.
    // With 100 bytes entered and 20 pending, positions 100 to 120 are accepted, the end included.
    if (position < (int64_t)mEntered || position > (int64_t)(mEntered + mHighWater))
        return false;
    mPosition = (uint64_t)position - mEntered;
    return true;
}

// Looks first at the chunk following the last match, which makes an unchanged snapshot one pass,
// and scans the whole previous state only when that fails. Any result other than the expected
// chunk marks the snapshot as changed, even when the bytes are found elsewhere.
HistoryChunk* HistoryWriteStream::findExisting(const void* bytes, uint64_t length, uint64_t key)
{
    const HistoryState* previous = mState->previous;
    if (!previous || previous->chunks.empty()) {
        mUnchanged = false;
        return nullptr;
    }
    const auto& candidates = previous->chunks;
    auto matches = [&](const HistoryChunk* c) {
        // Once the lengths agree, a matching non-zero key stands in for the byte comparison. A
        // caller must therefore not keep a key after changing the block's bytes, or the old chunk
        // would be shared in its place.
        return c->size == length && ((key != 0 && c->id == key) || std::memcmp(c->data, bytes, length) == 0);
    };
    if (mExpected < candidates.size() && matches(candidates[mExpected].get()))
        return candidates[mExpected++].get();
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (matches(candidates[i].get())) {
            // Continuing behind the match brings the search back in step after an insertion or
            // removal. With A B C before and A C now, C fails against B, is found at index 2, and
            // the next chunk is expected at 3.
            mExpected = i + 1;
            mUnchanged = false;
            return candidates[i].get();
        }
    }
    mUnchanged = false;
    return nullptr;
}

void HistoryWriteStream::enterChunk(const void* bytes, uint64_t length, uint64_t* key)
{
    mLargest = std::max(mLargest, length);
    HistoryChunk* existing = findExisting(bytes, length, key ? *key : 0);
    if (existing) {
        // The state takes its own reference to the shared chunk, so the chunk survives when the
        // previous state is deleted.
        mState->chunks.emplace_back(existing);
        mEntered += existing->size;
        if (key)
            *key = existing->id;
    } else {
        SmartReference<HistoryChunk> chunk(new HistoryChunk(bytes, length));
        mState->chunks.push_back(chunk);
        // Only new bytes count here. A size of 0 thus means that nothing was added, which the
        // extra tracks use to tell real changes from copies.
        mState->size += length;
        mEntered += length;
        // A first state has nothing to differ from, so it records no scopes.
        if (serializer && mState->previous)
            mState->scopes.push_back(serializer->scope);
        if (key)
            *key = chunk->id;
    }
    mPosition = 0;
    mHighWater = 0;
}

// --- Read stream ------------------------------------------------------------------

HistoryReadStream::HistoryReadStream(const HistoryState* state) : mState(state)
{
    // A null state gives an empty stream: the length stays 0 and reads return 0.
    if (!state)
        return;
    // Where each chunk starts, so a seek finds its chunk by binary search: the scene
    // reader moves back and forth over tens of thousands of chunks.
    mStarts.reserve(state->chunks.size());
    uint64_t start = 0;
    for (const auto& chunk : state->chunks) {
        mStarts.push_back(start);
        start += chunk->size;
    }
    mLength = start;
}

// Crosses chunk boundaries and returns fewer bytes than asked when the stream ends. With chunks of
// 4 and 6 bytes, reading 7 takes 4 and then 3, leaving the stream in the second chunk at offset 3.
int64_t HistoryReadStream::read(void* destination, int64_t n)
{
    if (!mState || n <= 0)
        return 0;
    uint64_t handled = 0;
    auto* out = static_cast<uint8_t*>(destination);
    while (handled < (uint64_t)n && mChunk < mState->chunks.size()) {
        const HistoryChunk* chunk = mState->chunks[mChunk].get();
        const uint64_t take = std::min(chunk->size - mOffset, (uint64_t)n - handled);
        if (out && take)
            std::memcpy(out + handled, chunk->data + mOffset, take);
        handled += take;
        mOffset += take;
        mPosition += take;
        // An empty chunk meets this test with nothing taken, so the loop moves past it instead of
        // standing still.
        if (mOffset >= chunk->size) {
            mChunkStart += chunk->size;
            mOffset = 0;
            ++mChunk;
        }
    }
    return (int64_t)handled;
}

bool HistoryReadStream::setPosition(int64_t position)
{
    // A position equal to the length moves to the end and succeeds; a negative or larger one
    // returns false and leaves the stream where it was.
    if (!mState || position < 0 || (uint64_t)position >= mLength)
        return position >= 0 && (uint64_t)position == mLength && seekToEnd();
    // The last chunk starting at or before the position; empty chunks before it are
    // passed over, as reading does.
    const auto after = std::upper_bound(mStarts.begin(), mStarts.end(), (uint64_t)position);
    if (after == mStarts.begin())
        return false;
    // The search found the first start beyond the position, so the chunk wanted is the one before
    // it. With starts 0, 4 and 10, position 9 stops at the 10 and gives chunk 1 at offset 5.
    uint32_t chunk = (uint32_t)(after - mStarts.begin() - 1);
    while (chunk < mState->chunks.size() && mState->chunks[chunk]->size == 0)
        ++chunk;
    if (chunk >= mState->chunks.size())
        return false;
    const uint64_t start = mStarts[chunk];
    mChunk = chunk;
    mChunkStart = start;
    mOffset = (uint64_t)position - start;
    mPosition = (uint64_t)position;
    return true;
}

bool HistoryReadStream::seekToEnd()
{
    if (!mState)
        return false;
    // One past the last chunk, which ends the loop in read at once.
    mChunk = (uint32_t)mState->chunks.size();
    mChunkStart = mLength;
    mOffset = 0;
    mPosition = mLength;
    return true;
}

// --- History ----------------------------------------------------------------------

std::string History::nextFieldTag;
std::string History::nextFieldSuggestion;
std::string History::secondaryUndoHint;

History::History(uint16_t hint, uint32_t limit) : hint(hint), limit(limit) {}

History::~History() { clear(); }

// Follows the next links only, so the caller must reset whatever still points into the chain.
// Chunks referenced by states outside it live on.
void History::deleteChain(HistoryState* first)
{
    while (first) {
        HistoryState* next = first->next;
        delete first;
        first = next;
    }
}

// Clamps instead of failing: a negative index gives the oldest state, one past the end gives the
// newest, and null comes back only for an empty list.
HistoryState* History::stateAt(int32_t index) const
{
    HistoryState* state = mOldest;
    for (int32_t i = 0; state && i < index && state->next; ++i)
        state = state->next;
    return state;
}

HistoryState* History::lastState() const
{
    HistoryState* state = mOldest;
    while (state && state->next)
        state = state->next;
    return state;
}

uint32_t History::getStateCount() const
{
    uint32_t count = 0;
    for (HistoryState* s = mOldest; s; s = s->next)
        ++count;
    return count;
}

bool History::pushIfModified(const Function<void(Serializer&)>& writer, std::vector<SerializerScope>* scopes)
{
    const int64_t startTime = Timer::now();
    HistoryState* state = takeState();
    state->smallBuffer = smallBuffer;
    // Must come before the stream is constructed, since the stream sizes its buffer and finds
    // shared chunks through this link. It is the current state, not the newest, so a push after an
    // undo is compared with what was undone to.
    state->previous = getCurrentState();
    bool unchanged = false;
    {
        HistoryWriteStream stream(state);
        Serializer serializer(&stream, (Serializer::Hint)hint);
        stream.serializer = &serializer;
        writer(serializer);
        stream.flush();  // writers commit whole blocks; anything left is kept, not lost
        // The count is needed as well as the flag: a snapshot that merely stops early, A B after A
        // B C, matches at every index it has. Without a previous state the snapshot is kept.
        unchanged = state->previous && state->chunks.size() == state->previous->chunks.size() && stream.unchanged();
    }
    state->time = (float)((double)(Timer::now() - startTime) / 1e6);
    // Returning before the labels are taken leaves them pending for the next push that does keep a
    // state.
    if (unchanged) {
        returnState(state);
        return false;
    }
    state->label = getAndClearHint();
    if (hint == Serializer::HintSecondaryHistoryA && state->label.empty())
        state->label = getAndClearSecondaryHint();
    pushState(state);
    // The list owns the state by now, but trimming keeps the newest state, so it can still be read
    // here.
    if (scopes)
        *scopes = state->scopes;
    return true;
}

bool History::pushIfModified(Scene* scene, std::vector<SerializerScope>* scopes)
{
    if (!scene)
        return false;
    return pushIfModified([scene](Serializer& s) { scene->write(s); }, scopes);
}

// Takes ownership of the state. The new state becomes both the current and the newest one,
// whatever followed the current state before.
void History::pushState(HistoryState* state)
{
    HistoryState* current = getCurrentState();
    if (!state && !current) {
        Log::error("Invalid history push");
        return;
    }
    if (!state) {
        // The copy shares the chunks by reference and inherits label and time. It creates no bytes
        // of its own, hence the size of 0.
        state = new HistoryState(*current);
        state->next = nullptr;
        state->previous = current;
        state->size = 0;
        state->copy = 1;
    }
    state->previous = current;
    state->next = nullptr;
    if (current) {
        // One cut branch is kept at a time, so the older one goes first. With states 0 to 4 and
        // index 2, a push saves 3 and 4 together with index 2, and the new state becomes 3.
        // Without a redo branch the saved pointer becomes null.
        deleteChain(mSavedRedo);
        mSavedRedo = current->next;
        mSavedIndex = mCurrentIndex;
        current->next = state;
    } else {
        mOldest = state;
    }

    // A limit of 0 still keeps one state, the one just pushed.
    const uint32_t keep = limit ? limit : 1;
    uint32_t count = 0;
    for (HistoryState* s = state; s; s = s->previous)
        ++count;
    if (count > keep) {
        HistoryState* newOldest = state;
        for (uint32_t i = 0; i + 1 < keep; ++i)
            newOldest = newOldest->previous;
        HistoryState* drop = mOldest;
        while (drop != newOldest) {
            HistoryState* next = drop->next;
            // The saved branch points back at the state it was cut from. Clearing that link keeps
            // it from dangling, and restoreForwardHistory then refuses the branch instead of
            // attaching it to the wrong state.
            if (mSavedRedo && mSavedRedo->previous == drop)
                mSavedRedo->previous = nullptr;
            delete drop;
            drop = next;
        }
        newOldest->previous = nullptr;
        // Chunks shared with the dropped states now belong to this one, so its size becomes its
        // full byte count. With a limit of 3, a fourth state drops the first, and the second takes
        // over its bytes.
        newOldest->size = newOldest->totalBytes();
        mOldest = newOldest;
        mCurrentIndex = (int32_t)keep - 1;
    } else {
        mCurrentIndex = (int32_t)count - 1;
    }
}

HistoryReadStream* History::revert(int32_t offset, std::vector<SerializerScope>* scopes)
{
    if (limit == 0)
        offset = 0;
    HistoryState* target = stateAt(mCurrentIndex + offset);
    if (!target)
        return nullptr;
    // Kept inside the list: a track's younger per-object histories have fewer states.
    mCurrentIndex = std::clamp(mCurrentIndex + offset, 0, (int32_t)getStateCount() - 1);
    // The scopes wanted are those of the states whose changes are crossed. Going from index 5 back
    // to 3 collects states 4 and 5; going from 3 forward to 5 collects 5 and then 4. The target's
    // own scopes matter only when moving forward.
    if (scopes) {
        scopes->clear();
        if (offset < 0) {
            HistoryState* s = target->next;
            for (int32_t i = 0; s && i < -offset; ++i, s = s->next)
                scopes->insert(scopes->end(), s->scopes.begin(), s->scopes.end());
        } else if (offset > 0) {
            HistoryState* s = target;
            for (int32_t i = 0; s && i < offset; ++i, s = s->previous)
                scopes->insert(scopes->end(), s->scopes.begin(), s->scopes.end());
        }
    }
    // The stream reads the state's chunks in place, so it has to be finished before a push or
    // clear can delete that state.
    return new HistoryReadStream(target);
}

bool History::hasNextData() const
{
    const HistoryState* current = getCurrentState();
    return current && current->next;
}

std::string History::getCurrentStateLabel() const
{
    const HistoryState* current = getCurrentState();
    return current ? current->label : std::string();
}

// Index 0 and indices outside the list give a blank entry with size 0. Unlike stateAt it does not
// clamp, and HistoryExtra relies on the blank to skip rows that a shorter history lacks.
History::StateInfo History::getStateInfoAtIndex(int32_t index) const
{
    StateInfo info;
    if (index <= 0)
        return info;
    HistoryState* s = mOldest;
    for (int32_t i = 0; s && i < index; ++i)
        s = s->next;
    if (!s)
        return info;
    info.label = s->label.empty() ? "Unnamed Action" : s->label;
    info.size = (uint32_t)s->size;
    info.time = s->time;
    info.copy = s->copy != 0;
    return info;
}

std::vector<History::StateInfo> History::getStateList() const
{
    std::vector<StateInfo> list;
    const uint32_t count = getStateCount();
    for (uint32_t i = 0; i < count; ++i)
        list.push_back(getStateInfoAtIndex((int32_t)i));
    if (!list.empty())
        list[0].label = "Initial State";
    return list;
}

namespace {
// Values up to and including 1024 are printed as whole bytes; larger ones get two decimals, so
// 1536 becomes 1.50 KB. The unit stops at GB. Number and unit are separated by a tab.
std::string formatSize(uint64_t bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    double value = (double)bytes;
    int unit = 0;
    int decimals = 0;
    if (bytes > 1024) {
        decimals = 2;
        while (value > 1024.0 && unit < 3) {
            value /= 1024.0;
            ++unit;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f\t%s", decimals, value, units[unit]);
    return text;
}
}  // namespace

std::string History::getSummary(bool detailed) const
{
    const HistoryState* current = getCurrentState();
    if (!current)
        return "History is Empty";
    uint64_t total = 0;
    // Each size covers what a state added to its predecessor, so chunks shared along the list do
    // not inflate the total. The saved redo branch is left out.
    for (HistoryState* s = mOldest; s; s = s->next)
        total += s->size;
    char line[512];
    std::string text;
    std::snprintf(line, sizeof line, detailed ? "HISTORY STACK, newest on top (total %s):\n" : "Total Size: %s\n",
                  formatSize(total).c_str());
    text += line;
    for (HistoryState* s = lastState(); s; s = s->previous) {
        const char* marker = s == current ? " ->" : "";
        const std::string size = formatSize(s->size);
        if (detailed) {
            const uint64_t identity = (uint64_t)(uintptr_t)s;
            std::snprintf(line, sizeof line, "%s\t%.8llx %.8llx: %8s %.0f ms      %s\n", marker,
                          (unsigned long long)(identity >> 32), (unsigned long long)(identity & 0xffffffffu),
                          size.c_str(), s->time * 1000.0, s->label.c_str());
        } else {
            std::snprintf(line, sizeof line, "%s\t%-16s \t%.0f ms \t%-20s \n", marker, size.c_str(), s->time * 1000.0,
                          s->label.c_str());
        }
        text += line;
    }
    return text;
}

void History::printSummary() const { Log::info("%s\n==============================", getSummary(true).c_str()); }

// The saved branch is outside the main list and has to be deleted separately. The saved index may
// keep its value, as it is read only while a branch is saved.
void History::clear()
{
    deleteChain(mOldest);
    mOldest = nullptr;
    deleteChain(mSavedRedo);
    mSavedRedo = nullptr;
    mCurrentIndex = 0;
}

// Undoes the cut made by the last push. With states 0 to 4 cut at index 2, the index returns to 2,
// the states pushed since are deleted, and 3 and 4 are attached again as redo.
bool History::restoreForwardHistory()
{
    if (!mSavedRedo)
        return false;
    mCurrentIndex = mSavedIndex;
    HistoryState* state = stateAt(mCurrentIndex);
    if (!state)
        return false;
    if (state->next != mSavedRedo) {
        if (mSavedRedo->previous != state) {
            Log::error("State mismatch with history restore");
            return false;
        }
        deleteChain(state->next);
        state->next = mSavedRedo;
    }
    // The main list owns the branch again; keeping the pointer would make clear delete it twice.
    mSavedRedo = nullptr;
    return true;
}

// --- Labels -------------------------------------------------------------------------

void History::setUndoHint(const char* label)
{
    // The first label set wins until a push takes it, so an outer action keeps its name when inner
    // steps set their own. forceUndoHint overrides this.
    if (nextFieldTag.empty() && label)
        nextFieldTag = label;
}
void History::forceUndoHint(const char* label) { nextFieldTag = label ? label : ""; }
void History::suggestUndoHint(const char* label)
{
    if (nextFieldSuggestion.empty() && label)
        nextFieldSuggestion = label;
}
void History::setSecondaryUndoHint(const char* label)
{
    if (secondaryUndoHint.empty() && label)
        secondaryUndoHint = label;
}
// A suggestion is used only when there is no tag. Both are cleared either way, so an unused
// suggestion cannot name a later action.
std::string History::getAndClearHint()
{
    std::string label = !nextFieldTag.empty() ? nextFieldTag : nextFieldSuggestion;
    nextFieldTag.clear();
    nextFieldSuggestion.clear();
    return label;
}
std::string History::getAndClearSecondaryHint()
{
    std::string label = secondaryUndoHint;
    secondaryUndoHint.clear();
    return label;
}

}  // namespace qorv
