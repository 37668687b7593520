#include "app/FrameTimer.h"

#include "app/TimingSource.h"
#include "core/Timer.h"

namespace qorv {

FrameTimer::FrameTimer() : mSource(&TimingSource::device()) {}

FrameTimer::FrameTimer(TimingSource& source) : mSource(&source) {}

FrameTimer::~FrameTimer() { destroyQueries(); }

void FrameTimer::beginFrame()
{
    startTicks = mSource->ticks();
    mInFrame = true;
    if (mQueryRunning || !mSource->gpuTiming())
        return;
    if (!query)
        query = mSource->createQuery();
    // A refused start (the device's query stack is full) leaves the query idle for the
    // next frame: ending it would end somebody else's query.
    if (query)
        mQueryRunning = mSource->startQuery(query);
}

void FrameTimer::endFrame()
{
    if (!mInFrame)
        return;
    cpuSeconds = double(mSource->ticks() - startTicks) / double(Timer::sTicksPerSecond);
    startTicks = 0;
    mInFrame = false;
    if (!mQueryRunning)
        return;
    mSource->endQuery();
    mQueryRunning = false;
    pendingQueries.push_back(query);
    query = nullptr;

    // The newest query's work has usually not reached the GPU yet; only an older one is
    // worth asking, and only when its result can be read without waiting.
    if (pendingQueries.size() >= 2 && mSource->resultIsReady(pendingQueries[0])) {
        query = pendingQueries[0];
        pendingQueries.erase(pendingQueries.begin());
        gpuSeconds = mSource->resultSeconds(query);
    }
}

void FrameTimer::clear()
{
    cpuSeconds = 0.0;
    gpuSeconds = 0.0;
}

void FrameTimer::reset()
{
    destroyQueries();
    startTicks = 0;
    mInFrame = false;
    clear();
}

bool FrameTimer::reportsGPUTime() { return TimingSource::device().gpuTiming(); }

void FrameTimer::destroyQueries()
{
    for (rux::Query* pending : pendingQueries)
        mSource->destroyQuery(pending);
    pendingQueries.clear();
    mSource->destroyQuery(query);
    query = nullptr;
    mQueryRunning = false;
}

}  // namespace qorv
