#pragma once

// The program's sense of time: Timer reads the machine's clocks; AppClock is the
// per-tick clock of the interactive application, advanced once at the start of every
// update so that per-frame code (animations, input smoothing, the timeline) reads one
// consistent time instead of calling the timer itself.

#include <cstdint>

namespace qorv {

class Timer {
public:
    // Rate of ticks(): frame-timing code divides tick differences by it.
    static constexpr int64_t sTicksPerSecond = 1000000000;

    // Nothing to prepare on this platform; start-up calls it once.
    static void init();

    // Wall-clock time of day in microseconds since 1 January 1970. It follows clock
    // adjustments, so it may jump backwards: use it for time stamps, time-outs and
    // intervals of seconds, not for frame timing. Any thread.
    static int64_t now();

    // Nanoseconds of the raw monotonic clock (unaffected by clock adjustments), from an
    // arbitrary origin. Any thread.
    static uint64_t ticks();
};

class AppClock {
public:
    // Read-only views of the clock, valid from static initialisation on (all 0 before init).
    static const double& Previous;      // wall time of the tick before the last one, seconds
    static const double& Current;       // wall time of the last tick, seconds since 1970
    static const float& Step;           // length of the last tick, seconds (capped, see tick)
    static const double& Accumulation;  // sum of the uncapped steps since the first tick

    // A tick with a maximum step of 0: Current becomes the wall time, Step 0, and
    // Accumulation stays 0. Called once when the application initialises.
    static void init();

    // Advances the clock to the wall time now. Step is the time since the previous tick,
    // or maxStep when maxStep is not negative and smaller; a negative maxStep never caps.
    // Accumulation grows by the uncapped time once a previous tick exists. Nothing clamps
    // a wall clock that moved backwards: Step and the addition are negative then.
    // Main thread only (the clock has no lock).
    static void tick(float maxStep);

private:
    friend class AppClockTest;

    // tick() with the wall time given in seconds.
    static void tickAt(double current, float maxStep);
    // Back to the state before init().
    static void reset();

    static double sPrevious;
    static double sCurrent;
    static float sStep;
    static double sAccumulation;
};

}  // namespace qorv
