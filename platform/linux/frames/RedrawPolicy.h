#pragma once

// Whether a tick draws. Drawing (the viewports' scenes, every frame's GUI, the present)
// is the expensive half of a tick, so a tick draws only when something the user could
// see may have changed: input or a window event arrived, the program reports a change
// or work that is still refining the picture, or an update is forced. After a change the
// ticks keep drawing for a short settle time, so what follows input without further
// events (hover looks, a tooltip after its delay, layout that settles over a tick or
// two) still reaches the screen; then drawing stops until the next change.
//
// Times are seconds on any monotonic clock. Pure: no clock of its own.

#include <cstdint>

namespace qorv::platform {

class RedrawPolicy {
public:
    // Seconds, and ticks, a change keeps the ticks drawing.
    static constexpr double kSettleSeconds = 1.0;
    static constexpr uint32_t kSettleTicks = 3;

    // Something that may show changed at now.
    void changed(double now);
    // Whether the tick at now draws; call once per tick.
    bool tick(double now);

    uint64_t drawnTicks() const { return mDrawn; }

private:
    bool mChanged = true;  // the first tick draws
    double mLastChange = 0.0;
    uint32_t mTicksSinceChange = 0;
    uint64_t mDrawn = 0;
};

}  // namespace qorv::platform
