/*
 * Exercises a frame's title strip on fake windowing: its layout, dragging, closing and border
 * hover. SetUp makes a main frame without a bar and a second frame with one, and tick plays input
 * through the second frame's GUI. Two pointers are set separately: the fake's desktop pointer,
 * from which the frame is placed during a drag, and the view point given to tick, which decides
 * what control is under the mouse.
 */
#include "gui/UIFrameBar.h"

#include "app/WindowSystem.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "platform/linux/fake/FakeWindowing.h"
#include "platform/linux/frames/UIFrameLinux.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class UIFrameBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setTextureSize("framebar.tga", 64, 22, false);
        GUIDraw::setTextureSize("framebarclose.tga", 20, 20, false);
        GUIDraw::setTextureSize("framebarcontrol.tga", 8, 22, false);
        UIFrameDesc mainDesc;
        mainDesc.x = 0;
        mainDesc.y = 0;
        mainDesc.width = 1000;
        mainDesc.height = 800;
        mainDesc.frameBar = false;
        main = UIFrame::create(mainDesc);
        UIFrameDesc desc;
        desc.x = 100;
        desc.y = 100;
        desc.width = 300;
        desc.height = 200;
        // frameBar is left at its default here, and that default is what gives this frame a bar.
        frame = dynamic_cast<platform::UIFrameLinux*>(UIFrame::create(desc));
        UIFrame::updateAll();
        bar = frame->getRoot()->getFrameBar();
        bar->setText("Layers");
    }

    void TearDown() override
    {
        UIFrame::destroyAll();
        GUIDraw::destroy();
        // The hover flag is shared by all frames and outlives them, so it is cleared to keep one
        // test from affecting the next.
        platform::UIFrameLinux::setBorderHover(false);
    }

    // One tick of the frame's GUI with the pointer at view point (x, y).
    void tick(int32_t x, int32_t y)
    {
        Input& input = frame->getInput();
        input.mouse.x = x;
        input.mouse.y = y;
        input.finalize(0.0);
        frame->update();
        input.prepare();
    }

    platform::test::FakeWindowing fake;
    UIFrame* main = nullptr;
    platform::UIFrameLinux* frame = nullptr;
    UIFrameBar* bar = nullptr;
};

TEST_F(UIFrameBarTest, OnlyFramesThatAskForABarGetOne)
{
    EXPECT_EQ(main->getRoot()->getFrameBar(), nullptr);
    ASSERT_NE(bar, nullptr);
}

TEST_F(UIFrameBarTest, LayoutAlongTheTopWithTheCloseStripAtTheRight)
{
    const GUIRect& b = bar->getBounds();
    EXPECT_EQ(b.getX0(), 0.0f);
    // The bar hangs from the top of a view whose y grows upwards: 200 - 22 = 178.
    EXPECT_EQ(b.getY0(), 178.0f);
    EXPECT_EQ(b.getWidth(), 300.0f);
    EXPECT_EQ(b.getHeight(), 22.0f);
    const GUIRect controls = bar->getControlsBounds();
    // The strip is as wide as the close texture, so it starts at 300 - 20 = 280.
    EXPECT_EQ(controls.getX0(), 280.0f);
    EXPECT_EQ(controls.getWidth(), 20.0f);
    EXPECT_EQ(controls.getHeight(), 22.0f);
    EXPECT_EQ(frame->getRoot()->getFrameControlBounds().getX0(), 280.0f);
    // A title of any length is clipped before the close strip.
    bar->setText("A title far wider than the three hundred pixels this frame bar has to show it");
    const GUIRect clip = bar->getTitleClip();
    EXPECT_EQ(clip.getX0(), 0.0f);
    EXPECT_EQ(clip.getWidth(), 280.0f);
    float w, h;
    bool sx, sy;
    bar->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, bar->getTextWidth() + 20.0f);
    EXPECT_EQ(h, 22.0f);

    // After a resize the bar follows the new top.
    frame->getRoot()->resize(GUIRect(0, 0, 500, 400), true, 0);
    EXPECT_EQ(bar->getBounds().getY0(), 378.0f);
    EXPECT_EQ(bar->getControlsBounds().getX0(), 480.0f);
}

TEST_F(UIFrameBarTest, LeftDragMovesTheFrameOtherButtonsDoNot)
{
    struct Case {
        Input::ButtonState Input::MouseState::*button;
        bool moves;
    };
    const Case cases[] = {{&Input::MouseState::middle, false},
                          {&Input::MouseState::right, false},
                          {&Input::MouseState::left, true}};
    for (const Case& c : cases) {
        // Each case starts from the same placement, so its expected position does not depend on
        // the case before.
        frame->setPlacement(100, 100, 300, 200, false);
        fake.setMouseFrame(200, 290);
        (frame->getInput().mouse.*c.button).down = true;
        tick(100, 190);
        EXPECT_EQ(frame->isRepositioning(), c.moves);
        fake.setMouseFrame(400, 390);
        // The pointer has gone 200 right and 100 up since the press, so a drag takes the frame
        // from (100, 100) to (300, 200).
        tick(100, 190);
        int32_t x, y, w, h;
        bool maximised;
        frame->getPlacement(x, y, w, h, maximised);
        EXPECT_EQ(x, c.moves ? 300 : 100);
        EXPECT_EQ(y, c.moves ? 200 : 100);
        (frame->getInput().mouse.*c.button).down = false;
        tick(100, 190);
        EXPECT_FALSE(frame->isRepositioning());
    }
}

TEST_F(UIFrameBarTest, CloseButtonClosesTheFrame)
{
    Input& input = frame->getInput();
    input.mouse.left.down = true;
    tick(290, 190);
    EXPECT_FALSE(frame->isRepositioning());  // the close strip is not the bar's to drag
    input.mouse.left.down = false;
    tick(290, 190);
    // The click only asks for the close: the frame stays in the list until updateAll runs.
    EXPECT_EQ(UIFrame::getFrames().size(), 2u);
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);
    EXPECT_EQ(UIFrame::getMainFrame(), main);
}

TEST_F(UIFrameBarTest, BorderHoverStaysOutOfTheCloseStrip)
{
    // x = 298 lies inside the strip that starts at 280, so no hover is set; lower down, the same x
    // is plain border.
    frame->checkBorderHover(298, 190);  // right edge, beside the close button
    EXPECT_FALSE(platform::UIFrameLinux::getBorderHover());
    frame->checkBorderHover(298, 100);
    EXPECT_TRUE(platform::UIFrameLinux::getBorderHover());
    EXPECT_EQ(WindowSystem::getMouseCursor(), 4);
}

}  // namespace
}  // namespace qorv
