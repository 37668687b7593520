#include "platform/linux/frames/RedrawPolicy.h"

#include <gtest/gtest.h>

namespace qorv::platform {
namespace {

// Ticks at a fixed period from start to end; returns how many drew.
int drawnTicks(RedrawPolicy& policy, double start, double end, double period)
{
    int drawn = 0;
    for (double t = start; t < end; t += period)
        drawn += policy.tick(t) ? 1 : 0;
    return drawn;
}

TEST(RedrawPolicyTest, DrawsAfterAChangeForTheSettleTimeThenStops)
{
    struct Case {
        const char* name;
        double period;
        int drawnAfterChange;  // ticks from the change on
    };
    const Case cases[] = {
        {"60 ticks a second: the settle time decides", 1.0 / 64.0, 65},
        {"slow ticks: at least the settle ticks draw", 2.0, RedrawPolicy::kSettleTicks + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedrawPolicy policy;
        // The first ticks draw (nothing was shown yet), then the picture stands.
        EXPECT_GT(drawnTicks(policy, 0.0, 30.0, c.period), 0);
        EXPECT_EQ(drawnTicks(policy, 30.0, 60.0, c.period), 0) << "an unchanged picture is not drawn again";
        policy.changed(60.0);
        EXPECT_EQ(drawnTicks(policy, 60.0, 90.0, c.period), c.drawnAfterChange);
        EXPECT_EQ(drawnTicks(policy, 90.0, 120.0, c.period), 0);
    }
}

TEST(RedrawPolicyTest, EveryChangeRestartsTheSettleTime)
{
    RedrawPolicy policy;
    drawnTicks(policy, 0.0, 10.0, 0.5);
    const uint64_t before = policy.drawnTicks();
    // A change on every tick (a refining render) draws every tick.
    for (int i = 0; i < 100; ++i) {
        policy.changed(10.0 + i);
        EXPECT_TRUE(policy.tick(10.0 + i)) << i;
    }
    EXPECT_EQ(policy.drawnTicks(), before + 100);
    // A clock that went backwards does not end the settle time early.
    policy.changed(500.0);
    for (uint32_t i = 0; i <= RedrawPolicy::kSettleTicks + 2; ++i)
        EXPECT_TRUE(policy.tick(400.0)) << i;
}

}  // namespace
}  // namespace qorv::platform
