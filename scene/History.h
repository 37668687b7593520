#pragma once

// Undo history over whole-scene snapshots. A snapshot is the scene written by the
// block serializer into a HistoryWriteStream, which cuts the bytes into one chunk
// per committed block and shares every chunk byte-identical to one of the previous
// state's (or named by a writer's chunk key) by reference: a snapshot costs only the
// blocks that changed. History keeps the states in a doubly linked list with a
// current index, a limit on their number and a label per state; reverting hands back
// a HistoryReadStream over the state reached.
//
// Main thread only.

#include "core/Function.h"
#include "core/Serializer.h"
#include "core/SmartReference.h"
#include "core/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Scene;

class HistoryChunk : public SmartReferenceObject {
public:
    HistoryChunk(const void* bytes, uint64_t size);
    ~HistoryChunk() override;
    HistoryChunk(const HistoryChunk&) = delete;
    HistoryChunk& operator=(const HistoryChunk&) = delete;

    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t id = 0;  // from sID, never 0

    static uint64_t sID;
};

struct HistoryState {
    std::vector<SmartReference<HistoryChunk>> chunks;  // in stream order
    uint64_t size = 0;   // bytes of the chunks this state created
    float time = 0.0f;   // seconds spent writing the snapshot
    std::string label;
    HistoryState* previous = nullptr;
    HistoryState* next = nullptr;
    uint8_t smallBuffer = 0;
    uint8_t copy = 0;    // repeats its predecessor
    std::vector<SerializerScope> scopes;  // one per chunk it created
    // The size of its largest chunk, which the next snapshot's buffer starts at; kept
    // so that snapshot need not visit every chunk. kUnknown for a state built by hand.
    static constexpr uint64_t kUnknown = ~0ull;
    uint64_t largestChunk = kUnknown;

    uint64_t totalBytes() const;
    uint64_t getLargestChunk() const;
};

class HistoryWriteStream : public Stream {
public:
    explicit HistoryWriteStream(HistoryState* state);
    ~HistoryWriteStream() override;

    bool valid() const override { return true; }
    int64_t read(void*, int64_t) override { return 0; }
    int64_t write(const void* source, int64_t n) override;
    void flush() override;
    int64_t writeAndFlush(const void* source, int64_t n, uint64_t* chunkId = nullptr) override;
    int64_t length() const override;
    int64_t getPosition() const override;
    // Only inside the pending buffer.
    bool setPosition(int64_t position) override;

    // True while every chunk so far matched the previous state's at the same index.
    bool unchanged() const { return mUnchanged; }

    Serializer* serializer = nullptr;  // whose scopes are recorded with new chunks

private:
    void enterChunk(const void* bytes, uint64_t length, uint64_t* key);
    HistoryChunk* findExisting(const void* bytes, uint64_t length, uint64_t key);

    HistoryState* mState;
    uint8_t* mBuffer = nullptr;
    uint64_t mCapacity = 0;
    uint64_t mPosition = 0;
    uint64_t mHighWater = 0;
    uint64_t mEntered = 0;
    uint64_t mLargest = 0;
    size_t mExpected = 0;
    bool mUnchanged = true;
};

class HistoryReadStream : public Stream {
public:
    explicit HistoryReadStream(const HistoryState* state);

    bool valid() const override { return true; }
    // A null destination skips.
    int64_t read(void* destination, int64_t n) override;
    int64_t write(const void*, int64_t) override { return 0; }
    int64_t length() const override { return (int64_t)mLength; }
    int64_t getPosition() const override { return (int64_t)mPosition; }
    // Fails (nothing changes) at or past the end.
    bool setPosition(int64_t position) override;
    bool reachedEnd() const override { return mPosition >= mLength; }

private:
    bool seekToEnd();

    const HistoryState* mState;
    std::vector<uint64_t> mStarts;  // where each chunk starts in the stream
    uint64_t mPosition = 0;
    uint64_t mOffset = 0;
    uint64_t mLength = 0;
    uint64_t mChunkStart = 0;
    uint32_t mChunk = 0;
};

class History : public SmartReferenceObject {
public:
    struct StateInfo {
        std::string label;
        uint32_t size = 0;
        float time = 0.0f;
        bool copy = false;
    };

    History(uint16_t hint, uint32_t limit);
    ~History() override;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Writes a snapshot and keeps it when it differs from the current state; true when
    // a state was added (its scopes then go to `scopes`).
    bool pushIfModified(const Function<void(Serializer&)>& writer, std::vector<SerializerScope>* scopes = nullptr);
    bool pushIfModified(Scene* scene, std::vector<SerializerScope>* scopes = nullptr);
    // Appends a finished state after the current one, or for null a copy of the
    // current one; cuts and saves the redo branch and trims to the limit.
    void pushState(HistoryState* state);
    // Moves the current index and returns a stream over the state reached (null for
    // an empty history); hand it back to finishRevert.
    HistoryReadStream* revert(int32_t offset, std::vector<SerializerScope>* scopes = nullptr);
    static void finishRevert(HistoryReadStream* stream) { delete stream; }

    bool hasNextData() const;
    HistoryState* getCurrentState() const { return stateAt(mCurrentIndex); }
    uint32_t getStateCount() const;
    int32_t getCurrentIndex() const { return mCurrentIndex; }
    std::string getCurrentStateLabel() const;
    StateInfo getStateInfoAtIndex(int32_t index) const;
    std::vector<StateInfo> getStateList() const;
    std::string getSummary(bool detailed) const;
    void printSummary() const;
    void clear();

    virtual bool canRestoreForwardHistory() const { return mSavedRedo != nullptr; }
    virtual bool restoreForwardHistory();

    uint16_t hint;
    uint32_t limit;
    uint8_t smallBuffer = 0;

    // Pending labels, shared by every history.
    static void setUndoHint(const char* label);
    static void forceUndoHint(const char* label);
    static void suggestUndoHint(const char* label);
    static void setSecondaryUndoHint(const char* label);
    static std::string getAndClearHint();
    static std::string getAndClearSecondaryHint();
    static std::string nextFieldTag;
    static std::string nextFieldSuggestion;
    static std::string secondaryUndoHint;
    static constexpr bool useStasis = true;

private:
    HistoryState* stateAt(int32_t index) const;
    HistoryState* lastState() const;
    static void deleteChain(HistoryState* first);

    int32_t mCurrentIndex = 0;
    HistoryState* mOldest = nullptr;
    HistoryState* mSavedRedo = nullptr;
    int32_t mSavedIndex = -1;
};

}  // namespace qorv
