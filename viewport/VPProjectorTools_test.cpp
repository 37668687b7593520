#include "viewport/VPProjectorTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

TEST(VPProjectorToolsTest, DragsWriteTheMaterialsFloatsAndNotifyInOrder)
{
    float position[3] = {1, 2, 3}, rotation[3] = {0, 90, 0}, scale[3] = {1, 1, 1};
    auto* target = new ToolTargetMaterialProjector(Slice<float>(position, 3), Slice<float>(rotation, 3),
                                                   Slice<float>(scale, 3), nullptr);
    VPToolProjectorMaterialTransform tool(target);
    std::vector<std::string> calls;
    tool.dragNotice = [&calls]() { calls.push_back("drag"); };
    tool.dragEndNotice = [&calls]() { calls.push_back("end"); };
    tool.deactivateNotice = [&calls]() { calls.push_back("off"); };

    float p[3], r[3], s[3];
    ASSERT_TRUE(target->getTransform(p, r, s));
    EXPECT_EQ(90.0f, r[1]);
    const float np[3] = {4, 5, 6}, nr[3] = {10, 20, 30}, ns[3] = {2, 2, 2};
    tool.dragTo(np, nr, ns);
    tool.endDrag();
    tool.onDeactivate();
    EXPECT_EQ(5.0f, position[1]);
    EXPECT_EQ(30.0f, rotation[2]);
    EXPECT_EQ(2.0f, scale[0]);
    EXPECT_EQ((std::vector<std::string>{"drag", "end", "off"}), calls);

    // A slice shorter than three floats is neither read nor written.
    float two[2] = {7, 8};
    ToolTargetMaterialProjector short_(Slice<float>(two, 2), Slice<float>(rotation, 3), Slice<float>(scale, 3), nullptr);
    EXPECT_FALSE(short_.getTransform(p, r, s));
    short_.setTransform(np, nr, ns);
    EXPECT_EQ(7.0f, two[0]);
}

}  // namespace
}  // namespace qorv
