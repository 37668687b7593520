#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"

namespace rux {
namespace {

// Writes "+name@depth" and "-name@depth" in the order the groups open and close.
class Recorder : public Render::ProfileListener {
public:
    void onPushProfileGroup(const char* name, int depth) override
    {
        events.push_back("+" + std::string(name) + "@" + std::to_string(depth));
    }
    void onPopProfileGroup(const char* name, int depth) override
    {
        events.push_back("-" + std::string(name) + "@" + std::to_string(depth));
    }
    std::vector<std::string> events;
};

class ProfileGroupTest : public test::GpuTest {
protected:
    void SetUp() override
    {
        test::GpuTest::SetUp();
        mPrevious = Render::setProfileListener(&mRecorder);
    }
    void TearDown() override
    {
        Render::setProfileListener(mPrevious);
        test::GpuTest::TearDown();
    }
    Recorder mRecorder;
    Render::ProfileListener* mPrevious = nullptr;
};

// Groups around real work, across a submission, keep their order and nesting, and the
// labels they put on the command stream stay balanced (the validation run checks it).
TEST_F(ProfileGroupTest, NestedGroupsAroundPassesReportTheirOrder)
{
    TextureDesc d;
    d.width = 16;
    d.height = 16;
    d.format = PIXEL_FORMAT_RGBA8;
    d.renderTarget = true;
    d.global = false;
    Texture target;
    ASSERT_TRUE(target.create(d));
    Output output;
    ASSERT_TRUE(output.create(&target, nullptr));

    Render::pushProfileGroup("Frame");
    Render::pushProfileGroup("Prepass");
    Render::setOutput(&output);
    Render::clear(CLEAR_COLOR0, 1, 0, 0, 1, 1, 0);
    EXPECT_EQ(2, Render::getProfileGroupDepth());
    EXPECT_STREQ("Prepass", Render::getProfileGroupName(1));
    Render::popProfileGroup();
    Render::flush();
    Render::pushProfileGroup("Lighting");
    Render::clear(CLEAR_COLOR0, 0, 1, 0, 1, 1, 0);
    Render::popProfileGroup();
    Render::popProfileGroup();
    Render::finish();

    const std::vector<std::string> expected = {"+Frame@0",    "+Prepass@1", "-Prepass@1",
                                               "+Lighting@1", "-Lighting@1", "-Frame@0"};
    EXPECT_EQ(expected, mRecorder.events);
    EXPECT_EQ(0, Render::getProfileGroupDepth());
    EXPECT_EQ(nullptr, Render::getProfileGroupName(0));
}

TEST_F(ProfileGroupTest, UnbalancedAndTooDeepGroupsStayHarmless)
{
    // A pop without a push is ignored.
    Render::popProfileGroup();
    EXPECT_EQ(0, Render::getProfileGroupDepth());
    EXPECT_TRUE(mRecorder.events.empty());

    // Groups beyond the recorded depth are counted, not told, and pop back cleanly.
    for (int i = 0; i < Render::kMaxProfileDepth + 3; ++i)
        Render::pushProfileGroup("Deep");
    EXPECT_EQ(Render::kMaxProfileDepth + 3, Render::getProfileGroupDepth());
    EXPECT_EQ(size_t(Render::kMaxProfileDepth), mRecorder.events.size());
    EXPECT_EQ(nullptr, Render::getProfileGroupName(Render::kMaxProfileDepth));
    for (int i = 0; i < Render::kMaxProfileDepth + 3; ++i)
        Render::popProfileGroup();
    EXPECT_EQ(0, Render::getProfileGroupDepth());
    EXPECT_EQ(size_t(2 * Render::kMaxProfileDepth), mRecorder.events.size());

    // Long and null names are cut or empty, never overrun.
    const std::string longName(200, 'x');
    Render::pushProfileGroup(longName.c_str());
    Render::pushProfileGroup(nullptr);
    EXPECT_EQ(std::string(Render::kProfileNameLength - 1, 'x'), Render::getProfileGroupName(0));
    EXPECT_STREQ("", Render::getProfileGroupName(1));
    Render::popProfileGroup();
    Render::popProfileGroup();
}

} // namespace
} // namespace rux
