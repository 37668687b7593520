#include "gui/GUI.h"

#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// A bar window of a fixed height.
class Bar : public Window {
public:
    Bar(const char* id, float h) : mH(h) { setId(id); }
    void getDesiredSize(float& w, float& h, bool& sx, bool& sy) const override
    {
        Control::getDesiredSize(w, h, sx, sy);
        h = mH;
    }

private:
    float mH;
};

class GUIRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIFrame::setPlatform(&desktop);
        UIFrameDesc desc;
        desc.width = 400;
        desc.height = 300;
        desc.frameBar = false;
        main = UIFrame::create(desc);
        UIFrame::updateAll();
        root = main->getRoot();
    }
    void TearDown() override
    {
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
    }
    UIFrameHeadlessPlatform desktop;
    UIFrame* main = nullptr;
    GUIRoot* root = nullptr;
};

TEST_F(GUIRootTest, TheMainFramesDockStartsAPointAboveTheBorder)
{
    root->resize(GUIRect(0, 0, 400, 300), true, 0);
    EXPECT_EQ(root->getDockBounds().getY0(), 1.0f + 3.0f);
    EXPECT_EQ(root->getDockBounds().getX0(), 3.0f);
    main->maximize();
    root->resize(GUIRect(0, 0, 400, 300), true, 0);
    EXPECT_EQ(root->getDockBounds().getX0(), 0.0f) << "a maximised frame has no border";
    EXPECT_EQ(root->getDockBounds().getWidth(), 400.0f);
}

TEST_F(GUIRootTest, TogglingATopBarMovesTheBarsBelowIt)
{
    SmartReference<Window> menu(new Bar("menubar", 30)), tools(new Bar("toolbar", 20));
    root->addTopBar(menu, false);
    root->addTopBar(tools, true);
    EXPECT_EQ(menu->getBounds().getY1(), 300.0f);
    EXPECT_EQ(tools->getBounds().getY1(), 300.0f - 30.0f - 3.0f);
    const float before = tools->getBounds().getY0();
    EXPECT_FALSE(root->toggleBar("menubar"));
    EXPECT_FALSE(root->isGuiBarVisible("menubar"));
    EXPECT_EQ(tools->getBounds().getY0(), before + 33.0f);
    EXPECT_TRUE(root->toggleBar("menubar"));
    EXPECT_EQ(tools->getBounds().getY0(), before);
    EXPECT_FALSE(root->toggleBar("nothing"));
    EXPECT_TRUE(root->isGuiBarVisible("toolbar"));
}

}  // namespace
}  // namespace qorv
