// The pop-up panel on headless frames: its frame, its borders and its focus rules.
#include "gui/FocusedWindow.h"

#include "gui/Buttons.h"
#include "gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class FocusedWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = gui.start(400, 300, 100, 100, false);
        ASSERT_NE(main, nullptr);
        anchor = new Button("Filter");
        anchor->setBounds(GUIRect(20, 200, 80, 220));
        main->getRoot()->add(SmartReference<Control>(anchor.get()));
        popup = new FocusedWindow();
        auto* b = popup->emplaceElement<Button>("Item");
        b->setBounds(GUIRect(0, 0, 60, 20));
        UIFrame::updateAll();
    }
    void TearDown() override
    {
        popup = nullptr;
        anchor = nullptr;
        gui.stop();
    }
    static int openFrames() { return int(UIFrame::getFrames().size()); }

    test::HeadlessGui gui;
    UIFrameHeadless* main = nullptr;
    SmartReference<Button> anchor;
    SmartReference<FocusedWindow> popup;
};

TEST_F(FocusedWindowTest, OpensBesideTheAnchorWithItsBorders)
{
    popup->moveTo(anchor.get(), 0, 0);  // closed: nothing
    popup->close();
    EXPECT_FALSE(popup->isOpen());
    for (float border : {0.0f, 1.0f}) {
        popup->open(anchor.get(), 0.0f, -5.0f, border, border);
        UIFrame::updateAll();  // the new frame joins the frame list
        ASSERT_TRUE(popup->isOpen());
        EXPECT_EQ(2, openFrames()) << "opening again replaces the frame";
        float w, h;
        bool sx, sy;
        popup->getDesiredSize(w, h, sx, sy);
        int32_t x, y, fw, fh;
        bool maximised;
        popup->getPopupFrame()->getPlacement(x, y, fw, fh, maximised);
        EXPECT_EQ(int32_t(std::ceil(w)) + 2 * int32_t(border), fw) << border;
        EXPECT_EQ(int32_t(std::ceil(h)) + 2 * int32_t(border), fh) << border;
        EXPECT_EQ(popup->getFrame(), popup->getPopupFrame());
        EXPECT_EQ(GUI::getFocus().get(), popup.get()) << "auto focus";
    }
    popup->close();
    UIFrame::updateAll();
    EXPECT_EQ(1, openFrames());
    EXPECT_EQ(nullptr, popup->getParent());
}

TEST_F(FocusedWindowTest, LosingTheFocusClosesUnlessSelfDestructIsOff)
{
    popup->open(anchor.get(), 0.0f, 0.0f, 1.0f, 1.0f);
    UIFrame::updateAll();
    popup->animateSelf();
    EXPECT_TRUE(popup->isOpen()) << "its own frame is focused";
    UIFrame::sMainFocused = true;  // the main window was clicked
    popup->animateSelf();
    EXPECT_FALSE(popup->isOpen());

    UIFrame::sMainFocused = false;
    popup->setSelfDestruct(false);
    popup->open(anchor.get(), 0.0f, 0.0f, 1.0f, 1.0f);
    UIFrame::updateAll();
    UIFrame::sMainFocused = true;
    popup->animateSelf();
    EXPECT_TRUE(popup->isOpen()) << "without a handler it stays";
    int lost = 0;
    popup->onFocusLost = [&] { ++lost; };
    popup->animateSelf();
    popup->animateSelf();
    EXPECT_EQ(2, lost) << "every frame until the owner acts";
    UIFrame::sMainFocused = false;
    popup->animateSelf();
    EXPECT_EQ(2, lost);
    popup->close();
}

}  // namespace
}  // namespace qorv
