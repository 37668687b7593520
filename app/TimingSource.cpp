#include "app/TimingSource.h"

#include "core/Timer.h"
#include "rux/src/Context.h"
#include "rux/src/Query.h"
#include "rux/src/Render.h"

namespace qorv {

namespace {

class DeviceTiming final : public TimingSource {
public:
    uint64_t ticks() override { return Timer::ticks(); }

    // The wall clock follows clock adjustments; section times come from the monotonic
    // clock so that a clock step cannot make a section negative.
    int64_t microseconds() override { return int64_t(Timer::ticks() / 1000u); }

    bool gpuTiming() override { return rux::Render::getInitialized() && rux::Render::getContext().timestampQueries; }

    rux::Query* createQuery() override
    {
        rux::Query* query = new rux::Query;
        if (!query->create(rux::QUERY_ELAPSED_TIME)) {
            delete query;
            return nullptr;
        }
        return query;
    }

    void destroyQuery(rux::Query* query) override { delete query; }

    bool startQuery(rux::Query* query) override
    {
        if (!rux::Render::getInitialized())
            return false;
        rux::Render::startQuery(query);
        // A full stack reports the overflow and pushes nothing.
        return rux::Render::getQuery() == query;
    }

    void endQuery() override
    {
        if (rux::Render::getInitialized())
            rux::Render::endQuery();
    }

    bool resultIsReady(rux::Query* query) override { return query && query->resultIsReady(); }

    double resultSeconds(rux::Query* query) override
    {
        return query ? rux::Query::toSeconds(query->getResult()) : 0.0;
    }

    // Fetching the result submits what is recorded and waits on the GPU's progress
    // itself; polling alone would never see work that was not submitted yet.
    void waitForResult(rux::Query* query) override
    {
        if (query)
            query->getResult();
    }

    void pushDebugGroup(const char* name) override { rux::Render::pushProfileGroup(name); }
    void popDebugGroup() override { rux::Render::popProfileGroup(); }
};

}  // namespace

TimingSource& TimingSource::device()
{
    // Never destroyed: timers in statics may outlive any ordinary static.
    static TimingSource* source = new DeviceTiming;
    return *source;
}

}  // namespace qorv
