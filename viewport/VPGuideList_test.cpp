// The scene's guide list as the editor makes it once the viewports are registered.
#include "render/VPGuides.h"
#include "scene/EditorTestSupport.h"
#include "viewport/VPGuideScaleRef.h"
#include "viewport/VPGuideWatermark.h"

#include <string>
#include <vector>

namespace qorv {
namespace {

// Takes the bytes from the highest down, so 0x4D495343 gives "MISC" and a failed comparison prints
// readable codes instead of numbers.
std::string guideListCode(uint32_t type)
{
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8)
        code += char((type >> shift) & 0xff);
    return code;
}

class GuideListTest : public testing::EditorFixture {};

TEST_F(GuideListTest, TheEditorMakesOneGuideOfEachKindInDrawingOrderAndDropsThemWithItsScene)
{
    std::vector<std::string> codes;
    // A null entry becomes the text "null", so it fails the comparison below instead of being
    // dereferenced.
    for (const SmartReference<VPGuide>& guide : VPGuide::sceneGuides())
        codes.push_back(guide ? guideListCode(guide->getType()) : "null");
    // Comparing the whole vector makes a missing, extra, doubled or reordered guide fail alike.
    EXPECT_EQ(codes, (std::vector<std::string>{"TXPV", "TXPS", "TTXP", "DGMT", "MISC", "WTMK", "SREF", "PATH", "OUTL", "SELE", "BAKE"}));
    EXPECT_NE(VPGuide::findFirst<VPGuideWatermark>(), nullptr);
    EXPECT_NE(VPGuide::findFirst<VPGuideScaleRef>(), nullptr);
    editor.reset();
    EXPECT_TRUE(VPGuide::sceneGuides().empty());
}

}  // namespace
}  // namespace qorv
