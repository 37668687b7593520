// The window tests' harness: a run under a private X server that does not end by itself
// (a program waiting for ever) must not leave its server, or anything else it started,
// running once the test gives up on it, nor once the test outside is gone.
#include "platform/linux/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qorv::test {
namespace {

size_t liveMembers(pid_t group, const char* name = nullptr)
{
    size_t count = 0;
    for (const GroupMember& m : groupMembers(group))
        count += m.live && (!name || m.name == name);
    return count;
}

// Until the condition holds, at most `seconds`.
template <class Condition>
bool waitUntil(Condition condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string readyPath() { return std::string(std::getenv("HOME")) + "/xvfb-ready"; }

TEST(XvfbRunTest, ARunThatNeverEndsIsEndedWithItsServer)
{
    if (std::getenv(kInsideXvfb)) {
        // The run: tells it is up and under which display, then waits for ever.
        endRunWithTheOuterTest();
        // Written whole under another name first: the test outside reads it once it exists.
        const char* display = std::getenv("DISPLAY");
        std::ofstream(readyPath() + ".part") << (display ? display : "");
        std::rename((readyPath() + ".part").c_str(), readyPath().c_str());
        for (;;)
            pause();
    }
    if (!privateXServerAvailable())
        GTEST_SKIP() << "Xvfb is not installed; the harness's time-out is not tested";
    struct Case {
        const char* name;
        bool outerGone;  // else the test gives up on the run
    };
    const Case cases[] = {
        {"the run is over its time", false},
        {"the test outside is gone", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(readyPath().c_str());
        const std::string output = makeTempFolder("xvfb") + "/output.txt";
        const XvfbStart start = startSelfUnderXvfb("XvfbRunTest.ARunThatNeverEndsIsEndedWithItsServer", "320x240x24",
                                                   "", output);
        ASSERT_GT(start.pid, 0);
        // Up and under its own server, which belongs to the run's group.
        const bool up = waitUntil([&] { return pathExists(readyPath()); }, 120.0);
        EXPECT_TRUE(up) << readWholeFile(output);
        const std::string display = readWholeFile(readyPath());
        ASSERT_EQ(display.rfind(':', 0), 0u) << display;
        const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
        EXPECT_TRUE(pathExists(socket)) << socket;
        EXPECT_EQ(liveMembers(start.pid, "Xvfb"), 1u);
        if (c.outerGone) {
            // All the run sees of a test that died: its lifeline has no writer left.
            close(start.lifeline);
            EXPECT_TRUE(waitUntil([&] { return processEnded(start.pid); }, 60.0));
            waitForProcessGroup(start.pid, 0.0);  // reaps it
        } else {
            EXPECT_EQ(waitForProcessGroup(start.pid, 0.0), -1);
            close(start.lifeline);
        }
        // Signals take effect a moment after they are sent.
        EXPECT_TRUE(waitUntil([&] { return liveMembers(start.pid) == 0; }, 60.0))
            << liveMembers(start.pid) << " processes of the run still live, " << liveMembers(start.pid, "Xvfb")
            << " of them the server";
    }
}

}  // namespace
}  // namespace qorv::test
