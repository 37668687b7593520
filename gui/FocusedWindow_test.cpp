// The pop-up panel on headless frames: its frame, its borders and its focus rules.
#include "gui/FocusedWindow.h"

#include "gui/Buttons.h"
#include "gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Starts a headless GUI with a main frame, a button to anchor to and a popup holding one 60 x 20
// button. The fixture keeps its own reference to the popup, so closing it or losing its frame does
// not delete it.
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
        // The controls are released before the GUI they live in stops.
        popup = nullptr;
        anchor = nullptr;
        gui.stop();
    }
    // Includes the main frame: 1 means no popup, 2 means one is open.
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
    // The second pass opens while the first frame is still up, which tests replacement as well as
    // the border of 1.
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
        // The border counts on both sides, so the second pass expects a frame 2 wider and 2 higher
        // than the content.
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
    // The flag is static and stays set until it is put back, so the main window counts as focused
    // for each tick in between.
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
    // The popup's frame has the focus again: the tick below must not raise the count past 2.
    UIFrame::sMainFocused = false;
    popup->animateSelf();
    EXPECT_EQ(2, lost);
    popup->close();
}

// The pop-up's frame can go before the pop-up does (every frame destroyed at exit, a
// scene torn down): the pop-up then counts as closed, opens again, and when the frame's
// window tree held its last reference it is deleted exactly once.
TEST_F(FocusedWindowTest, AFrameThatGoesFirstLeavesThePopupClosed)
{
    popup->open(anchor.get(), 0.0f, 0.0f, 1.0f, 1.0f);
    UIFrame::updateAll();
    // Destroys the frame without going through the popup; the serial check then makes isOpen()
    // false although close() never ran.
    UIFrame::destroy(popup->getPopupFrame());
    UIFrame::updateAll();
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(nullptr, popup->getPopupFrame());
    popup->open(anchor.get(), 0.0f, 0.0f, 1.0f, 1.0f);
    UIFrame::updateAll();
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(2, openFrames());
    popup->close();
    UIFrame::updateAll();

    // Counts its own destructions in an int that outlives it, so a missed or doubled delete shows
    // up as 0 or 2.
    struct Counted : FocusedWindow {
        explicit Counted(int& deletes) : deletes(deletes) {}
        ~Counted() override { ++deletes; }
        int& deletes;
    };
    int deletes = 0;
    SmartReference<FocusedWindow> owned(new Counted(deletes));
    owned->emplaceElement<Button>("Only")->setBounds(GUIRect(0, 0, 40, 20));
    owned->open(anchor.get(), 0.0f, 0.0f, 0.0f, 0.0f);
    UIFrame::updateAll();
    UIFrame* frame = owned->getPopupFrame();
    ASSERT_NE(nullptr, frame);
    owned = nullptr;  // the frame's window tree holds the last reference
    EXPECT_EQ(0, deletes);
    // Tearing down the frame drops the window tree's reference, so the popup's destructor runs as
    // part of it; the count must end at exactly 1.
    UIFrame::destroy(frame);
    UIFrame::updateAll();
    EXPECT_EQ(1, deletes);
    EXPECT_EQ(1, openFrames());
}

}  // namespace
}  // namespace qorv
