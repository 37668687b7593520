/*
 * Runs TooltipWindow against a headless GUI. The first test measures wrapped and unwrapped text
 * without opening a frame; the second follows one window from open through its fade to close. Each
 * expectation of the second rests on the ticks and updateAll calls before it, so its steps can't
 * be reordered.
 */
#include "gui/TooltipWindow.h"

#include "gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

class TooltipWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(gui.start(), nullptr); }
    void TearDown() override { gui.stop(); }

    test::HeadlessGui gui;
};

TEST_F(TooltipWindowTest, LongTextWrapsAt250PointsPlusPadding)
{
    std::string longText;
    for (int i = 0; i < 30; ++i)
        longText += "word ";
    const struct {
        std::string text;
        bool wraps;
    } cases[] = {{"Undock", false}, {longText, true}};
    for (const auto& c : cases) {
        SmartReference<TooltipWindow> tip(new TooltipWindow());
        tip->setText(c.text.c_str());
        EXPECT_EQ(tip->getCurrentText(), c.text);
        float w, h;
        bool sx, sy;
        tip->getDesiredSize(w, h, sx, sy);
        // The bound is the 250-point wrap width plus 8 points of padding.
        EXPECT_LE(w, 258.0f) << c.text;
        if (!tip->getFont().isLoaded())
            continue;
        // 12 * 1.2 is 14.4, rounded to 14: wrapped text must be taller than 28 points, and the
        // single line must stay below 36 with its padding.
        const float line = std::round(12.0f * 1.2f);
        if (c.wraps)
            EXPECT_GT(h, 2.0f * line) << "several lines";
        else
            EXPECT_LT(h, 2.0f * line + 8.0f);
    }
}

TEST_F(TooltipWindowTest, OpensInItsOwnFrameAndFadesIn)
{
    SmartReference<TooltipWindow> tip(new TooltipWindow());
    tip->open(10, 10);
    EXPECT_EQ(tip->getFrame(), nullptr) << "no text control: no frame";
    tip->setText("Undock these windows");
    // Counted before the open, because the new frame waits in the creation queue and reaches the
    // list only in updateAll.
    const size_t before = UIFrame::getFrames().size();
    tip->open(100, 200);
    UIFrame* frame = tip->getFrame();
    ASSERT_NE(frame, nullptr);
    auto* headless = static_cast<UIFrameHeadless*>(frame);
    EXPECT_EQ(headless->getTransparency(), 255) << "invisible until the fade";
    UIFrame::updateAll();  // the frame joins the list and its tree animates once
    EXPECT_EQ(UIFrame::getFrames().size(), before + 1);
    EXPECT_EQ(tip->getFade(), 95);
    int32_t x, y, w, h;
    bool maximised;
    frame->getPlacement(x, y, w, h, maximised);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    for (int i = 0; i < 9; ++i)
        tip->animateSelf();
    EXPECT_EQ(tip->getFade(), 50);
    // 255 * 50 / 100 is 127.5, cut to 127.
    EXPECT_EQ(headless->getTransparency(), 127);
    // Ten of these ticks take the fade from 50 to 0; the other five prove that it stops there.
    for (int i = 0; i < 15; ++i)
        tip->animateSelf();
    EXPECT_EQ(tip->getFade(), 0) << "opaque after 20 ticks, and it stays there";
    EXPECT_EQ(headless->getTransparency(), 0);
    tip->move(120, 190);
    frame->getPlacement(x, y, w, h, maximised);
    EXPECT_EQ(x, 120);
    tip->close();
    EXPECT_EQ(tip->getParent(), nullptr);
    EXPECT_EQ(tip->getFrame(), nullptr);
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), before);
}

}  // namespace
}  // namespace qorv
