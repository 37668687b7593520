#pragma once

// Named, nested sections of work timed per frame, on the CPU always and on the GPU when
// the device has timestamp queries, summed over many frames into a tree of groups with
// total, per-frame best and sample count.
//
// A profiler is an object, not a singleton: each owner (the layer painter, the texture
// project, each baker) keeps its own. Frames are recorded on the thread that records the
// GPU work. Results are collected one or more frames later, so the CPU does not wait
// for the GPU unless a caller asks to (the `wait` variants); they are taken as a tree
// (takeProfileData), written to the log (logProfileData) or converted to JSON.
//
// Every section also opens a GPU debug group of the same name, whether or not the
// frame is measured, so captures of the GPU command stream show the same structure.
//
// Sections nest at most kMaxDepth deep, the root included; deeper ones are not measured
// (their time stays inside the innermost measured one) and the first of them in a frame
// is reported. A frame ended with sections still open has them closed, with a warning.
//
// Not thread-safe: one thread at a time.

#include <cstdint>
#include <deque>

#include "core/Array.h"
#include "core/BlockArray.h"
#include "core/JSONObject.h"

#include "core/PrintfFormat.h"

namespace rux {
class Query;
}

namespace qorv {

class Profiler;
class TimingSource;

// Closes its profiler's innermost section, without waiting, when it goes out of scope.
class ScopedProfile {
public:
    explicit ScopedProfile(Profiler* profiler) : mProfiler(profiler) {}
    ScopedProfile(ScopedProfile&& other) noexcept : mProfiler(other.mProfiler) { other.mProfiler = nullptr; }
    ~ScopedProfile();

    ScopedProfile(const ScopedProfile&) = delete;
    ScopedProfile& operator=(const ScopedProfile&) = delete;
    ScopedProfile& operator=(ScopedProfile&&) = delete;

private:
    Profiler* mProfiler;
};

class Profiler {
public:
    static constexpr uint32_t kNameLength = 64;  // 63 characters and the terminator
    static constexpr uint32_t kMaxDepth = 32;
    static constexpr uint32_t kFormattedNameLength = 128;
    // Best times start here, so the first real one replaces it.
    static constexpr double kNoBestTime = 1000000.0;

    // One measured section of one frame. Records never move while their frame is kept,
    // so parents are plain pointers.
    struct Query {
        char name[kNameLength];
        rux::Query* gpuQuery;  // running or ended timestamp query; null without one
        int64_t cpuStart;      // microseconds
        int64_t cpuEnd;        // equal to cpuStart while open
        Query* parent;         // null for the frame's root section
    };
    using QueryBuffer = BlockArray<Query, 128>;

    // The accumulated result for one named section at one place in the tree. Times are
    // in seconds; GPU times are 0 without GPU timing.
    struct Group {
        char name[kNameLength] = {};
        double cpuTime = 0.0;       // sum over all accumulated frames
        double gpuTime = 0.0;
        double frameCpuTime = 0.0;  // sum within the frame last accumulated
        double frameGpuTime = 0.0;
        double bestCpuTime = kNoBestTime;  // smallest per-frame sum seen
        double bestGpuTime = kNoBestTime;
        uint32_t samples = 0;        // frames in which the section occurred
        int32_t lastFrameIndex = 0;  // the frame in which it last occurred
        Array<Group> children;       // in order of first appearance until sorted

        // Fills object, or a new object when it is not valid, with "name", "cpuTime" and
        // "gpuTime" (milliseconds), "samples", "lastFrameIndex" and, when there are
        // children, the array "children"; returns it.
        JSONObject toJSON(JSONObject object) const;
    };

    // Measures with the machine's clock and the device layer.
    Profiler();
    // Measures with the given source, which must outlive the profiler.
    explicit Profiler(TimingSource& source);
    // Destroys the GPU queries of every kept frame.
    ~Profiler();

    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    // Starts a frame whose root section is called name. With on false nothing is
    // measured (only the debug groups are opened) and every kept frame is dropped.
    // A frame still being recorded is ended first, with a warning.
    void beginFrame(const char* name, bool on);
    // Closes the frame and accumulates the kept frames whose results are in: all of them
    // with wait, else all but the newest. With GPU timing, collection stops at the first
    // frame whose result has not arrived; it is tried again at the next endFrame.
    void endFrame(bool wait);

    // Opens a section inside the innermost open one.
    void pushGroup(const char* name);
    // Closes the innermost open section; with wait, blocks until its GPU result exists.
    void popGroup(bool wait);
    ScopedProfile pushScopedGroup(const char* name);
    // Formats the name into kFormattedNameLength characters (longer names are cut).
    ScopedProfile pushFormattedScopedGroup(const char* format, ...) QORV_PRINTF_FORMAT(2, 3);

    // The innermost open section's name while a measured frame is recorded, else "".
    const char* currentGroup() const;

    // Drops every kept frame, the one being recorded included, without accumulating.
    void flushQueryBuffers();

    // Returns the accumulated tree and starts a new empty one (frame numbering restarts).
    // With average, every group's times become per-frame averages over the frames it
    // occurred in (the root's over all accumulated frames). Children are sorted by the
    // larger of their CPU and GPU time, largest first.
    Group takeProfileData(bool average);
    // takeProfileData(true), written to the log as warnings.
    void logProfileData();

    // Frames recorded and not yet accumulated or dropped (the current one included).
    uint64_t pendingFrameCount() const { return mPending.size(); }

private:
    void accumulateQueryBuffer(const QueryBuffer& frame);
    void destroyQueries(QueryBuffer& frame);
    void closeSection(bool wait);
    const char* frameName() const;

    TimingSource* mSource;
    std::deque<QueryBuffer> mPending;  // oldest first
    QueryBuffer* mFrame = nullptr;     // the frame being recorded
    Query* mCurrent = nullptr;         // innermost open measured section
    Group mRoot;
    bool mOn = false;
    uint32_t mDepth = 0;            // measured sections open
    uint32_t mUnmeasuredDepth = 0;  // sections open beyond those
    bool mDepthReported = false;
};

// Turns sums into per-frame averages (with average), folds the last frame into the
// best times, and sorts the children, largest first; recursively.
void normalizeAndSortProfileGroup(Profiler::Group& group, bool average);
// Logs the group as a warning: a 31-character column holding depth blanks and the name,
// then "CPU=..ms\tGPU=..ms"; then its children one level deeper.
void logProfileGroup(const Profiler::Group& group, int32_t depth);

}  // namespace qorv
