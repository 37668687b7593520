#include "app/FrameTimer.h"

#include "core/Timer.h"

namespace qorv {

void FrameTimer::beginFrame() { startTicks = Timer::ticks(); }

void FrameTimer::endFrame()
{
    if (startTicks == 0)
        return;
    cpuSeconds = double(Timer::ticks() - startTicks) / double(Timer::sTicksPerSecond);
    startTicks = 0;
}

void FrameTimer::clear()
{
    cpuSeconds = 0.0;
    gpuSeconds = 0.0;
}

void FrameTimer::reset()
{
    startTicks = 0;
    clear();
}

}  // namespace qorv
