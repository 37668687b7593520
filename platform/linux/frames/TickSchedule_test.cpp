#include "platform/linux/frames/TickSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qorv::platform {
namespace {

// Runs a loop that wakes at given times and ticks when due, with each tick taking a
// given time; returns the start times of the ticks.
std::vector<double> simulate(TickSchedule& schedule, double end, double tickLength, double wakeStep)
{
    std::vector<double> ticks;
    double now = 0.0;
    schedule.start(now);
    for (;;) {
        now += std::max(schedule.waitTime(now), wakeStep);
        if (now >= end)
            break;
        if (!schedule.due(now))
            continue;
        ticks.push_back(now);
        now += tickLength;
        schedule.fired(now);
    }
    return ticks;
}

TEST(TickScheduleTest, FiresOnTheGridAndNeverBursts)
{
    struct Case {
        const char* name;
        double tickLength;
        int expectedTicks;  // in one second (grid points 1 to 60)
        double minimumGap;
    };
    const double period = 1.0 / 60.0;
    const Case cases[] = {
        {"quick ticks keep the rate", 0.001, 60, period * 0.99},
        {"ticks of 2.5 periods run every third grid point", period * 2.5, 20, period * 2.5},
        {"a tick longer than a second does not catch up", 1.2, 1, 1.2},
    };
    for (const Case& c : cases) {
        TickSchedule schedule(period);
        const std::vector<double> ticks = simulate(schedule, 1.0 + period / 2, c.tickLength, 1e-4);
        EXPECT_EQ(int(ticks.size()), c.expectedTicks) << c.name;
        for (size_t i = 1; i < ticks.size(); ++i)
            EXPECT_GE(ticks[i] - ticks[i - 1], c.minimumGap - 1e-9) << c.name << " tick " << i;
    }
}

TEST(TickScheduleTest, NextTickIsTheFirstGridPointAfterALongTick)
{
    TickSchedule schedule(0.1);
    schedule.start(0.0);
    EXPECT_FALSE(schedule.due(0.05));
    EXPECT_DOUBLE_EQ(schedule.waitTime(0.05), 0.05);
    EXPECT_TRUE(schedule.due(0.1));
    schedule.fired(0.37);  // the tick ran until 0.37
    EXPECT_NEAR(schedule.next(), 0.4, 1e-12);
    schedule.fired(0.4);  // ending exactly on a grid point moves past it
    EXPECT_NEAR(schedule.next(), 0.5, 1e-12);
    schedule.fired(0.45);  // fired before the next point: unchanged
    EXPECT_NEAR(schedule.next(), 0.5, 1e-12);
}

}  // namespace
}  // namespace qorv::platform
