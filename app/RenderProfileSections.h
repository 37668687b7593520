#pragma once

// Times the device layer's profile groups (the named groups every render pass opens)
// as sections of a profiler of its own, so a frame's passes show in the profiler tree
// as they do in GPU captures. While attached it is the device layer's profile listener.
// The groups already carry their GPU debug labels; the profiler's own debug groups are
// left out so that no label is opened twice.
//
// Main thread only.

#include "app/Profiler.h"
#include "app/TimingSource.h"
#include "rux/src/Render.h"

namespace qorv {

class RenderProfileSections : public rux::Render::ProfileListener {
public:
    // Measures with the given source, which must outlive this object.
    explicit RenderProfileSections(TimingSource& source = TimingSource::device());
    ~RenderProfileSections() override;
    RenderProfileSections(const RenderProfileSections&) = delete;
    RenderProfileSections& operator=(const RenderProfileSections&) = delete;

    // Becomes the device layer's listener; detach puts the previous one back.
    void attach();
    void detach();
    // Frames are begun and ended on the profiler by the caller.
    Profiler& getProfiler() { return mProfiler; }

    void onPushProfileGroup(const char* name, int depth) override;
    void onPopProfileGroup(const char* name, int depth) override;

private:
    // The given source without its debug groups.
    class UnlabelledSource : public TimingSource {
    public:
        explicit UnlabelledSource(TimingSource& s) : mSource(s) {}
        uint64_t ticks() override { return mSource.ticks(); }
        int64_t microseconds() override { return mSource.microseconds(); }
        bool gpuTiming() override { return mSource.gpuTiming(); }
        rux::Query* createQuery() override { return mSource.createQuery(); }
        void destroyQuery(rux::Query* q) override { mSource.destroyQuery(q); }
        bool startQuery(rux::Query* q) override { return mSource.startQuery(q); }
        void endQuery() override { mSource.endQuery(); }
        bool resultIsReady(rux::Query* q) override { return mSource.resultIsReady(q); }
        double resultSeconds(rux::Query* q) override { return mSource.resultSeconds(q); }
        void waitForResult(rux::Query* q) override { mSource.waitForResult(q); }
        void pushDebugGroup(const char*) override {}
        void popDebugGroup() override {}

    private:
        TimingSource& mSource;
    };

    UnlabelledSource mSource;
    Profiler mProfiler;
    bool mAttached = false;
    rux::Render::ProfileListener* mPrevious = nullptr;
};

}  // namespace qorv
