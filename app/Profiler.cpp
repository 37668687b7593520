#include "app/Profiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/TimingSource.h"
#include "core/Log.h"

namespace qorv {

ScopedProfile::~ScopedProfile()
{
    if (mProfiler)
        mProfiler->popGroup(false);
}

Profiler::Profiler() : Profiler(TimingSource::device()) {}

Profiler::Profiler(TimingSource& source) : mSource(&source) {}

Profiler::~Profiler() { flushQueryBuffers(); }

// ---- Recording ----

void Profiler::beginFrame(const char* name, bool on)
{
    if (mFrame) {
        Log::warning("Profiler::beginFrame - the frame \"%s\" was not ended", frameName());
        endFrame(false);
    }
    mPending.emplace_back();
    mFrame = &mPending.back();
    mCurrent = nullptr;
    mDepth = 0;
    mUnmeasuredDepth = 0;
    mDepthReported = false;
    mOn = on;
    if (!on)
        flushQueryBuffers();
    pushGroup(name);
}

void Profiler::pushGroup(const char* name)
{
    if (!name)
        name = "";
    mSource->pushDebugGroup(name);
    if (!mFrame || !mOn)
        return;

    // Deeper sections would outgrow the device's query stack and the accumulation path;
    // they are counted so that their pops stay paired, and their time stays inside the
    // innermost measured section.
    if (mUnmeasuredDepth > 0 || mDepth >= kMaxDepth) {
        if (!mDepthReported)
            Log::warning("Profiler::pushGroup - \"%s\" is nested deeper than %u sections and is not measured", name,
                         kMaxDepth);
        mDepthReported = true;
        ++mUnmeasuredDepth;
        return;
    }
    if (mDepth == 0 && mFrame->size > 0) {
        Log::warning("Profiler::pushGroup - \"%s\" opened after the frame's root section closed", name);
        ++mUnmeasuredDepth;
        return;
    }

    Query section;
    std::memset(&section, 0, sizeof(section));
    std::strncpy(section.name, name, kNameLength - 1);
    section.cpuStart = mSource->microseconds();
    section.cpuEnd = section.cpuStart;
    section.parent = mCurrent;
    if (mSource->gpuTiming()) {
        rux::Query* query = mSource->createQuery();
        // A query the device's stack refused was never begun; it must not be ended.
        if (query && !mSource->startQuery(query)) {
            mSource->destroyQuery(query);
            query = nullptr;
        }
        section.gpuQuery = query;
    }
    mFrame->push_back(section);
    mCurrent = &(*mFrame)[mFrame->size - 1];
    ++mDepth;
}

void Profiler::popGroup(bool wait)
{
    mSource->popDebugGroup();
    if (!mFrame || !mOn)
        return;
    if (mUnmeasuredDepth > 0) {
        --mUnmeasuredDepth;
        return;
    }
    if (!mCurrent) {
        Log::warning("Profiler::popGroup - no section is open");
        return;
    }
    closeSection(wait);
}

void Profiler::closeSection(bool wait)
{
    Query* section = mCurrent;
    if (section->gpuQuery) {
        mSource->endQuery();
        section->cpuEnd = mSource->microseconds();
        if (wait)
            mSource->waitForResult(section->gpuQuery);
    } else {
        section->cpuEnd = mSource->microseconds();
    }
    mCurrent = section->parent;
    --mDepth;
}

ScopedProfile Profiler::pushScopedGroup(const char* name)
{
    pushGroup(name);
    return ScopedProfile(this);
}

ScopedProfile Profiler::pushFormattedScopedGroup(const char* format, ...)
{
    char name[kFormattedNameLength];
    name[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(name, sizeof(name), format, args);
        va_end(args);
    }
    return pushScopedGroup(name);
}

const char* Profiler::frameName() const { return mFrame && mFrame->size > 0 ? (*mFrame)[0].name : ""; }

const char* Profiler::currentGroup() const { return mFrame && mOn && mCurrent ? mCurrent->name : ""; }

// ---- Collecting ----

void Profiler::endFrame(bool wait)
{
    if (mFrame && mOn && mCurrent && mCurrent->parent) {
        // Sections left open would keep their queries on the device's query stack, where
        // they would take the place of other timers' queries.
        Log::warning("Profiler::endFrame - %u sections were left open in the frame \"%s\" (innermost \"%s\")",
                     mDepth - 1, frameName(), mCurrent->name);
        while (mCurrent->parent)
            closeSection(false);
    }
    mUnmeasuredDepth = 0;
    popGroup(wait);
    mFrame = nullptr;
    mCurrent = nullptr;
    mDepth = 0;

    if (mOn) {
        // Without wait the newest frame stays: its GPU work has usually not finished.
        const size_t keep = wait ? 0 : 1;
        while (mPending.size() > keep) {
            QueryBuffer& frame = mPending.front();
            if (frame.size > 0) {
                const Query& root = frame[0];
                if (root.gpuQuery) {
                    if (!mSource->resultIsReady(root.gpuQuery))
                        break;
                    if (mSource->resultSeconds(root.gpuQuery) > 0.0)
                        accumulateQueryBuffer(frame);
                } else if (root.cpuEnd != root.cpuStart) {
                    accumulateQueryBuffer(frame);
                }
                destroyQueries(frame);
            }
            mPending.pop_front();
        }
    }
    mOn = false;
}

void Profiler::accumulateQueryBuffer(const QueryBuffer& frame)
{
    const Query& root = frame[0];
    const bool gpu = root.gpuQuery != nullptr;
    std::memcpy(mRoot.name, root.name, kNameLength);
    mRoot.cpuTime += double(root.cpuEnd - root.cpuStart) / 1000000.0;
    if (gpu)
        mRoot.gpuTime += mSource->resultSeconds(root.gpuQuery);
    else
        mRoot.gpuTime = 0.0;
    mRoot.samples += 1;
    const int32_t frameIndex = ++mRoot.lastFrameIndex;

    // The open path from the root to the section last visited. Sections are kept in the
    // order they were opened, so a section's parent is always on this path.
    struct Step {
        const Query* section;
        Group* group;
    };
    Step path[kMaxDepth];
    uint32_t depth = 1;
    path[0] = {&root, &mRoot};

    for (uint64_t i = 1; i < frame.size; ++i) {
        const Query& section = frame[i];
        uint32_t level = depth;
        while (level > 0 && path[level - 1].section != section.parent)
            --level;
        if (level == 0 || level >= kMaxDepth)
            continue;  // not below the root, or deeper than a frame records
        depth = level;

        Group& parent = *path[depth - 1].group;
        Group* child = nullptr;
        for (Group& candidate : parent.children) {
            if (std::strncmp(candidate.name, section.name, kNameLength) == 0) {
                child = &candidate;
                break;
            }
        }
        if (!child) {
            child = &parent.children.emplace_back();
            std::memcpy(child->name, section.name, kNameLength);
        }

        if (child->lastFrameIndex != frameIndex) {
            if (child->frameCpuTime > 0.0 && child->frameCpuTime < child->bestCpuTime)
                child->bestCpuTime = child->frameCpuTime;
            if (child->frameGpuTime > 0.0 && child->frameGpuTime < child->bestGpuTime)
                child->bestGpuTime = child->frameGpuTime;
            child->frameCpuTime = 0.0;
            child->frameGpuTime = 0.0;
            child->lastFrameIndex = frameIndex;
            child->samples += 1;
        }

        const double cpu = double(section.cpuEnd - section.cpuStart) / 1000000.0;
        child->cpuTime += cpu;
        child->frameCpuTime += cpu;
        if (gpu && section.gpuQuery) {
            const double seconds = mSource->resultSeconds(section.gpuQuery);
            child->gpuTime += seconds;
            child->frameGpuTime += seconds;
        }
        path[depth++] = {&section, child};
    }
}

// Innermost first: a section still open has its query on the device's query stack, and
// taking the innermost off first leaves no empty levels behind.
void Profiler::destroyQueries(QueryBuffer& frame)
{
    for (uint64_t i = frame.size; i > 0; --i) {
        Query& section = frame[i - 1];
        mSource->destroyQuery(section.gpuQuery);
        section.gpuQuery = nullptr;
    }
}

void Profiler::flushQueryBuffers()
{
    for (QueryBuffer& frame : mPending)
        destroyQueries(frame);
    mPending.clear();
    mFrame = nullptr;
    mCurrent = nullptr;
    mDepth = 0;
    mUnmeasuredDepth = 0;
}

}  // namespace qorv
