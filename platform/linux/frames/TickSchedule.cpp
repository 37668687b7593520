#include "platform/linux/frames/TickSchedule.h"

#include <cmath>

namespace qorv::platform {

void TickSchedule::fired(double now)
{
    if (!(mPeriod > 0.0)) {
        mNext = now;
        return;
    }
    if (mNext > now)
        return;
    // Skip every grid point that has passed, in one step however long the tick ran.
    const double missed = std::floor((now - mNext) / mPeriod) + 1.0;
    mNext += missed * mPeriod;
    if (mNext <= now)  // rounding at the grid point itself
        mNext += mPeriod;
}

}  // namespace qorv::platform
