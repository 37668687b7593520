#include "platform/linux/frames/RedrawPolicy.h"

namespace qorv::platform {

void RedrawPolicy::changed(double now)
{
    mChanged = true;
    mLastChange = now;
    mTicksSinceChange = 0;
}

bool RedrawPolicy::tick(double now)
{
    if (!mChanged)
        return false;
    ++mTicksSinceChange;
    // A clock that went backwards counts as no time passed.
    const double since = now > mLastChange ? now - mLastChange : 0.0;
    if (mTicksSinceChange > kSettleTicks && since >= kSettleSeconds)
        mChanged = false;
    ++mDrawn;
    return true;
}

}  // namespace qorv::platform
