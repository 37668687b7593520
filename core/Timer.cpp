/*
 * Turns the system's wall and raw monotonic clocks into plain integers, and keeps the
 * application's per-tick time in private statics that tickAt advances and the public const
 * references expose.
 */
#include "core/Timer.h"

#include <sys/time.h>
#include <time.h>

namespace qorv {

void Timer::init() {}

int64_t Timer::now() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

uint64_t Timer::ticks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * static_cast<uint64_t>(sTicksPerSecond) +
           static_cast<uint64_t>(ts.tv_nsec);
}

double AppClock::sPrevious = 0.0;
double AppClock::sCurrent = 0.0;
float AppClock::sStep = 0.0f;
double AppClock::sAccumulation = 0.0;

const double& AppClock::Previous = AppClock::sPrevious;
const double& AppClock::Current = AppClock::sCurrent;
const float& AppClock::Step = AppClock::sStep;
const double& AppClock::Accumulation = AppClock::sAccumulation;

void AppClock::init() {
    tick(0.0f);
}

void AppClock::tick(float maxStep) {
    tickAt(static_cast<double>(Timer::now()) / 1000000.0, maxStep);
}

// The old time must be saved before it is overwritten. The difference is taken in double and
// narrowed afterwards, because a float near today's epoch seconds has steps of 128 s. A previous
// time of 0.0 stands for "no tick yet", which is why reset() zeroes sCurrent as well.
void AppClock::tickAt(double current, float maxStep) {
    sPrevious = sCurrent;
    sCurrent = current;
    const double delta = sCurrent - sPrevious;
    const float step = static_cast<float>(delta);
    sStep = (maxStep >= 0.0f && maxStep < step) ? maxStep : step;
    // The first tick has no previous time: its delta is the whole epoch, not a step.
    if (sPrevious != 0.0) {
        sAccumulation += delta;
    }
}

void AppClock::reset() {
    sPrevious = 0.0;
    sCurrent = 0.0;
    sStep = 0.0f;
    sAccumulation = 0.0;
}

}  // namespace qorv
