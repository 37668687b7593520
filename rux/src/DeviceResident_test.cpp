// Objects a module keeps while the device lives: a device restart lets them go and the
// next use makes them again; at exit they go before the statics their making set up
// (a benchmark scene whose project reached caches first made crashed the program's end).
#include "rux/src/DeviceResident.h"

#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qorv {
namespace {

bool gResidentWitnessGone = false;

struct ResidentWitness {
    ~ResidentWitness() { gResidentWitnessGone = true; }
};

// What a holder's making sets up first, as a cache's own static would be.
template <int N>
ResidentWitness& residentWitness()
{
    static ResidentWitness witness;
    return witness;
}

// Ends the process with code 3 when it goes after the witness.
template <int N>
struct ResidentExitProbe {
    ~ResidentExitProbe()
    {
        if (gResidentWitnessGone)
            std::_Exit(3);
    }
};

template <int N, int Witness>
void makeResidentExitProbe()
{
    DeviceResident<ResidentExitProbe<N>>::get([] {
        residentWitness<Witness>();
        return std::make_unique<ResidentExitProbe<N>>();
    });
}

TEST(DeviceResident, AtExitTheHeldObjectsGoBeforeTheStaticsTheirMakingSetUp)
{
    // A process of its own: the holders and statics are the child's alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {
        {"made once", [] { makeResidentExitProbe<0, 0>(); }},
        // As after a device restart: the second making sets up a static of its own.
        {"made again after a release",
         [] {
             makeResidentExitProbe<1, 1>();
             DeviceResident<ResidentExitProbe<1>>::release();
             makeResidentExitProbe<1, 2>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                c.run();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

struct ResidentCounted {
    static inline int made = 0;
    ResidentCounted() { ++made; }
};
struct ResidentSlotTag;

using DeviceResidentGpu = rux::test::GpuTest;

TEST_F(DeviceResidentGpu, ADeviceRestartLetsTheHeldObjectsGoAndTheNextUseMakesThemAgain)
{
    ResidentCounted* first = &DeviceResident<ResidentCounted>::instance();
    EXPECT_EQ(&DeviceResident<ResidentCounted>::instance(), first);
    EXPECT_EQ(ResidentCounted::made, 1);
    deviceResidentSlot<ResidentSlotTag, 2, std::shared_ptr<std::string>>(1) = std::make_shared<std::string>("held");
    ASSERT_NO_FATAL_FAILURE(rux::test::restartDevice());

    EXPECT_EQ(DeviceResident<ResidentCounted>::peek(), nullptr);
    EXPECT_FALSE((deviceResidentSlot<ResidentSlotTag, 2, std::shared_ptr<std::string>>(1)));
    DeviceResident<ResidentCounted>::instance();
    EXPECT_EQ(ResidentCounted::made, 2);
}

}  // namespace
}  // namespace qorv
