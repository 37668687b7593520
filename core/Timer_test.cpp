#include "core/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace qorv {

TEST(Timer, NowIsWallClockMicroseconds) {
    Timer::init();
    // std::time reads a coarse clock that can lag the precise one by a few milliseconds,
    // so the bounds come from the same precise clock.
    const auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    };
    const int64_t before = micros();
    const int64_t now = Timer::now();
    const int64_t after = micros();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(Timer, TicksAreMonotonicNanoseconds) {
    EXPECT_EQ(Timer::sTicksPerSecond, 1000000000);
    const uint64_t a = Timer::ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t b = Timer::ticks();
    // Only a lower bound: a loaded machine may sleep far longer.
    EXPECT_GE(b - a, 20u * 1000000u);
    EXPECT_LT(b - a, 60u * static_cast<uint64_t>(Timer::sTicksPerSecond));
}

class AppClockTest : public ::testing::Test {
protected:
    void SetUp() override { AppClock::reset(); }
    void TearDown() override { AppClock::reset(); }
    static void tickAt(double seconds, float maxStep) { AppClock::tickAt(seconds, maxStep); }
};

TEST_F(AppClockTest, StartsAtZeroAndInitTakesTheWallTime) {
    EXPECT_EQ(AppClock::Previous, 0.0);
    EXPECT_EQ(AppClock::Current, 0.0);
    EXPECT_EQ(AppClock::Step, 0.0f);
    EXPECT_EQ(AppClock::Accumulation, 0.0);

    const double before = static_cast<double>(Timer::now()) / 1e6;
    AppClock::init();
    const double after = static_cast<double>(Timer::now()) / 1e6;
    EXPECT_GE(AppClock::Current, before);
    EXPECT_LE(AppClock::Current, after);
    EXPECT_EQ(AppClock::Previous, 0.0);
    EXPECT_EQ(AppClock::Step, 0.0f);
    EXPECT_EQ(AppClock::Accumulation, 0.0);
}

TEST_F(AppClockTest, TicksFollowTheWallClock) {
    AppClock::init();
    const double start = AppClock::Current;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    AppClock::tick(-1.0f);
    EXPECT_EQ(AppClock::Previous, start);
    EXPECT_GE(AppClock::Step, 0.029f);
    EXPECT_FLOAT_EQ(AppClock::Step, static_cast<float>(AppClock::Current - start));
    EXPECT_NEAR(AppClock::Accumulation, AppClock::Current - start, 1e-9);
}

TEST_F(AppClockTest, StepCapAndAccumulation) {
    struct Case {
        double delta;
        float maxStep;
        float expectedStep;
    };
    // Dyadic steps from a small base keep every delta exact, so steps compare exactly.
    const Case cases[] = {
        {0.2, 0.05f, 0.05f},          // capped, while the accumulation grows by 0.2
        {0.25, -1.0f, 0.25f},         // negative: no cap
        {0.03125, 0.0625f, 0.03125f}, // below the cap
        {0.0625, 0.0625f, 0.0625f},   // equal: not smaller, so the real step
        {0.375, 0.0f, 0.0f},          // a cap of 0 gives a step of 0
        {0.0, -1.0f, 0.0f},           // two ticks in the same microsecond
        {-0.5, -1.0f, -0.5f},         // a clock set back is not clamped
        {-0.5, 0.0625f, -0.5f},
    };
    const double base = 1024.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delta " << c.delta << " maxStep " << c.maxStep);
        tickAt(base, 0.0f);
        const double accumulated = AppClock::Accumulation;
        tickAt(base + c.delta, c.maxStep);
        EXPECT_EQ(AppClock::Previous, base);
        EXPECT_EQ(AppClock::Current, base + c.delta);
        EXPECT_EQ(AppClock::Step, c.expectedStep);
        EXPECT_NEAR(AppClock::Accumulation - accumulated, c.delta, 1e-6);
    }
}

TEST_F(AppClockTest, AccumulationSumsUncappedStepsSinceTheFirstTick) {
    tickAt(1000.0, 0.0f);  // first tick: no previous time, nothing accumulated
    EXPECT_EQ(AppClock::Accumulation, 0.0);
    EXPECT_EQ(AppClock::Step, 0.0f);
    double t = 1000.0;
    for (int i = 0; i < 10; ++i) {
        t += 0.125;
        tickAt(t, 0.05f);
        EXPECT_EQ(AppClock::Step, 0.05f);
    }
    EXPECT_DOUBLE_EQ(AppClock::Accumulation, 1.25);
}

}  // namespace qorv
