#include "paint/VPToolPaintSelect.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

uint32_t paintToolCode(const char* text) { return makeToolCode(text[0], text[1], text[2], text[3]); }

TEST(PaintToolStandInTest, TheFactoryMakesEachCodeWithItsNameAndRecord)
{
    registerPaintTools();
    enum Record { None, Selection, ThreeD };
    struct Case {
        const char* code;
        const char* name;
        Record record;
    };
    const Case cases[] = {
        {"LPMS", "Marquee Select", ThreeD}, {"LPME", "Ellipse Select", ThreeD},
        {"LPPS", "Polygon Select", ThreeD}, {"LPPL", "Lasso Select", ThreeD},
        {"LPFS", "Face Select", Selection}, {"LPUS", "UV Island Select", Selection},
        {"LPCS", "Mesh Select", Selection}, {"WAND", "Wand", Selection},
        {"DECL", "Decal", None},
    };
    for (const Case& c : cases) {
        SmartReference<VPTool> tool(VPTool::allocByType(paintToolCode(c.code)));
        ASSERT_TRUE(tool) << c.code;
        EXPECT_EQ(tool->getType(), paintToolCode(c.code));
        EXPECT_STREQ(tool->getName(), c.name) << c.code;
        tool->loadSettings();
        VPTool::Settings* record = VPTool::Prefs[paintToolCode(c.code)].get();
        ASSERT_NE(record, nullptr) << c.code;
        auto* selection = dynamic_cast<VPToolPaintSelect::SelectionSettings*>(record);
        auto* threeD = dynamic_cast<VPToolPaintSelect3D::ThreeDSelectionSettings*>(record);
        EXPECT_EQ(selection != nullptr, c.record != None) << c.code;
        EXPECT_EQ(threeD != nullptr, c.record == ThreeD) << c.code;
        if (threeD) {
            EXPECT_EQ(threeD->backfaceCulling, 180.0f);
            EXPECT_TRUE(threeD->antiAliased);
            EXPECT_TRUE(threeD->viewportShadowing);
        }
    }
    VPToolPaintSelectEllipse ellipse;
    EXPECT_TRUE(ellipse.isEllipse());
    EXPECT_FALSE(VPToolPaintSelectMarquee().isEllipse());
    EXPECT_EQ(VPTool::allocByType(paintToolCode("LPNT")), nullptr);  // made by the paint layers, not the factory
}

}  // namespace
}  // namespace qorv
