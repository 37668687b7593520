/*
 * Wraps a Vulkan timer query in a small state machine: create, begin, end, then poll or fetch the
 * result. mPending marks a result not yet fetched from the delegate, and mResult caches it
 * afterwards. Destroying or move-assigning a query first takes it off Render's stack of running
 * queries.
 */
#include "rux/src/Query.h"

#include <utility>

#include "rux/src/BackendImpl.h"
#include "rux/src/Callback.h"
#include "rux/src/Render.h"
#include "rux/src/vulkan/VulkanQuery.h"

namespace rux {

template class Backend<VulkanQuery>;

Query::Query(Query&& other) noexcept
    : mDelegate(std::move(other.mDelegate)), mCreated(std::exchange(other.mCreated, false)),
      mPending(std::exchange(other.mPending, false)), mResult(std::exchange(other.mResult, 0))
{
    Render::detach(&other);
}

Query& Query::operator=(Query&& other) noexcept
{
    if (this != &other) {
        destroy();
        // Detaching ends the source if it is still running, which has to happen while it owns its
        // delegate.
        Render::detach(&other);
        mDelegate = std::move(other.mDelegate);
        mCreated = std::exchange(other.mCreated, false);
        mPending = std::exchange(other.mPending, false);
        mResult = std::exchange(other.mResult, 0);
    }
    return *this;
}

bool Query::create(uint8_t type)
{
    destroy();
    if (type != QUERY_ELAPSED_TIME) {
        RUX_ERROR("invalid query type");
        return false;
    }
    if (!Render::getContext().timestampQueries || !mDelegate->onCreate(type)) {
        RUX_ERROR("cannot create query object");
        return false;
    }
    mCreated = true;
    return true;
}

void Query::destroy()
{
    // Must come before onDestroy, because detaching a running query calls end on the delegate.
    Render::detach(this);
    mDelegate->onDestroy();
    mCreated = false;
    mPending = false;
    mResult = 0;
}

bool Query::valid(bool report) const
{
    if (!mCreated && report)
        RUX_ERROR("query object has not been successfuly created");
    return mCreated;
}

void Query::begin()
{
    if (!mCreated) {
        RUX_ERROR("uninitialized query object");
        return;
    }
    if (!mDelegate->onBegin())
        RUX_ERROR("query delegate failed to begin");
}

void Query::end()
{
    if (!mCreated) {
        RUX_ERROR("uninitialized query object");
        return;
    }
    if (!mDelegate->onEnd())
        RUX_ERROR("query delegate failed to end");
    mPending = true;
}

bool Query::resultIsReady()
{
    if (!mCreated) {
        RUX_ERROR("uninitialized query object");
        return false;
    }
    // With nothing pending the answer is true, as getResult then returns the stored value without
    // asking the delegate.
    return mPending ? mDelegate->onCheckReady() : true;
}

int64_t Query::getResult()
{
    if (!mCreated)
        RUX_ERROR("uninitialized query object");
    if (mCreated && mPending) {
        // Fetched once for each end; later calls return the cached ticks.
        mDelegate->onGetResult(mResult);
        mPending = false;
    }
    return mResult;
}

double Query::toSeconds(int64_t ticks)
{
    // The frequency is in ticks per second: 2,000,000 ticks at 1,000,000,000 give 0.002 seconds.
    return (double)ticks / (double)Render::getContext().timestampFrequency;
}

} // namespace rux
