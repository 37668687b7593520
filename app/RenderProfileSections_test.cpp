/*
 * Runs device profile groups against a scripted clock and checks the resulting profiler tree, then
 * checks that attaching and detaching hand the listener role back correctly. Time moves only where
 * a test adds to microNow, so the expected durations are sums of those steps.
 */
#include "app/RenderProfileSections.h"

#include "app/TimingSource_testutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

// Looks at direct children only and compares the text of the names; null means there is no such
// section.
const Profiler::Group* child(const Profiler::Group& group, const char* name)
{
    for (const Profiler::Group& c : group.children)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

// Passes opened through the device layer become nested profiler sections with their
// own times; the profiler opens no device groups of its own (no doubled labels).
TEST(RenderProfileSectionsTest, DeviceGroupsBecomeTimedSections)
{
    testing::FakeTiming timing;
    RenderProfileSections sections(timing);
    sections.attach();
    Profiler& profiler = sections.getProfiler();

    profiler.beginFrame("Frame", true);
    // A debug group opened by the profiler for the frame would make this 1.
    EXPECT_EQ(0, rux::Render::getProfileGroupDepth());
    rux::Render::pushProfileGroup("Prepass");
    timing.microNow += 2000;
    rux::Render::popProfileGroup();
    rux::Render::pushProfileGroup("Lighting");
    rux::Render::pushProfileGroup("Shadows");
    timing.microNow += 500;
    rux::Render::popProfileGroup();
    timing.microNow += 1000;
    rux::Render::popProfileGroup();
    timing.microNow += 100;
    profiler.endFrame(true);
    sections.detach();

    // Detached: groups reach the profiler no more.
    rux::Render::pushProfileGroup("Post Render");
    rux::Render::popProfileGroup();

    const Profiler::Group root = profiler.takeProfileData(false);
    EXPECT_STREQ("Frame", root.name);
    ASSERT_EQ(2u, root.children.size());
    const Profiler::Group* prepass = child(root, "Prepass");
    const Profiler::Group* lighting = child(root, "Lighting");
    ASSERT_NE(nullptr, prepass);
    ASSERT_NE(nullptr, lighting);
    EXPECT_DOUBLE_EQ(0.002, prepass->cpuTime);
    // A section includes its children: 500 microseconds inside Shadows plus 1000 after it. The
    // final 100 belong to the frame alone.
    EXPECT_DOUBLE_EQ(0.0015, lighting->cpuTime);
    const Profiler::Group* shadows = child(*lighting, "Shadows");
    ASSERT_NE(nullptr, shadows);
    EXPECT_DOUBLE_EQ(0.0005, shadows->cpuTime);
    EXPECT_EQ(nullptr, child(root, "Post Render"));
}

TEST(RenderProfileSectionsTest, DetachRestoresThePreviousListener)
{
    testing::FakeTiming timing;
    RenderProfileSections outer(timing);
    outer.attach();
    {
        RenderProfileSections inner(timing);
        inner.attach();
        // Destroyed while attached: detaches itself.
    }
    // The setter returns the listener it replaces, so passing outer again reads the current one
    // without changing it.
    EXPECT_EQ(&outer, rux::Render::setProfileListener(&outer));
    outer.detach();
    // Expects that no listener was registered before outer attached.
    EXPECT_EQ(nullptr, rux::Render::setProfileListener(nullptr));
}

}  // namespace
}  // namespace qorv
