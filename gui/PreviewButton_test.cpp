/*
 * Checks how PreviewButton sorts presses, fits its icon and times its popup, using a recording
 * draw backend instead of a real one. The callbacks append words to a shared log, so one string
 * comparison checks both which callbacks ran and in what order. Time is controlled by rewriting
 * the button's public time fields or by passing explicit event times and tick lengths, so no test
 * has to wait.
 */
#include "gui/PreviewButton.h"

#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class PreviewButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300}));
        GUIDraw::init(1.0f);
        // The size is registered under the name before createTexture below asks for that name; its
        // 2:1 shape is what the letterbox test relies on.
        GUIDraw::setTextureSize("wide.tga", 64, 32, false);
        root = new Control();
        root->setBounds(GUIRect(0, 0, 400, 300));
        button = new PreviewButton();
        button->setBounds(GUIRect(100, 100, 140, 140));
        button->setIcon(GUIDraw::createTexture("wide.tga").get());
        root->add(button);
        button->pressCallback = [this] { log += "press "; };
        button->doubleClickCallback = [this] { log += "double "; };
        button->middleClickCallback = [this] { log += "middle "; };
    }
    void TearDown() override
    {
        // The controls hold textures, so they are released before GUIDraw is torn down.
        button = nullptr;
        root = nullptr;
        GUIDraw::destroy();
    }

    SmartReference<Control> root;
    SmartReference<PreviewButton> button;
    std::string log;
    Input input;
};

TEST_F(PreviewButtonTest, PressesTellSingleDoubleMiddleAndShiftApart)
{
    button->mouseDown(Input::LMB, 120, 120, input);
    button->mouseUp(Input::LMB, 120, 120, input);
    button->lastPressTime = 1e300;  // within the window however slow the machine is
    button->mouseDown(Input::LMB, 120, 120, input);
    button->mouseUp(Input::LMB, 120, 120, input);
    // The double click stored its time already moved back by 0.333 s, so with these 0.2 s the gap
    // is at least 0.533 s and the press is single.
    button->lastPressTime -= 0.2;  // 0.2 s later
    button->mouseDown(Input::LMB, 120, 120, input);  // a third quick press: single again
    button->mouseUp(Input::LMB, 120, 120, input);
    EXPECT_EQ(log, "press double press ");

    log.clear();
    // Puts the previous press far in the past, so that the next one cannot pair with it.
    button->lastPressTime = -100.0;
    button->mouseDown(Input::MMB, 120, 120, input);
    EXPECT_EQ(log, "middle ");

    log.clear();
    button->lastPressTime = -100.0;
    Input shift;
    shift.keys[Input::Shift].down = true;
    button->mouseDown(Input::LMB, 120, 120, shift);
    EXPECT_EQ(log, "press ") << "no Shift callback: an ordinary press";
    button->mouseUp(Input::LMB, 120, 120, shift);
    button->shiftClickCallback = [this] { log += "shift "; };
    button->lastPressTime = -100.0;
    log.clear();
    button->mouseDown(Input::LMB, 120, 120, shift);
    EXPECT_EQ(log, "shift ");
    // The Shift path bypasses Button::mouseDown, so no mouseUp is needed to release the button
    // here.
    EXPECT_FALSE(button->getPressed());
}

// Judged by the presses' own times: the handling times (real, here) play no part.
TEST_F(PreviewButtonTest, PressesAreJudgedByTheirEventTimes)
{
    auto press = [&](double made) {
        Input at;
        at.mouse.pressSeconds[Input::LMB] = made;
        button->mouseDown(Input::LMB, 120, 120, at);
        button->mouseUp(Input::LMB, 120, 120, at);
    };
    press(100.0);
    button->lastPressTime = 1e300;  // the handling clock alone would take the pair
    press(100.6);
    EXPECT_EQ(log, "press press ") << "made 0.6 s apart, handled at once: two single presses";
    log.clear();
    press(200.0);
    // By the handling clock the next pair would be too far apart, so the double click has to come
    // from the event times.
    button->lastPressTime -= 1.0;  // handled 1 s later
    press(200.2);
    // The double click at 200.2 stored 199.867, which leaves a gap of 0.433 s to this press, more
    // than the 0.333 s window.
    press(200.3);
    EXPECT_EQ(log, "press double press ") << "made 0.2 s apart; a third quick press is single";
}

TEST_F(PreviewButtonTest, AWideImageIsLetterboxed)
{
    // The icon is 40 wide at full width and so 20 high, which leaves 10 above and 10 below in the
    // 40 by 40 button.
    const GUIRect r = button->imageRect();
    EXPECT_EQ(r.getX0(), 100.0f);
    EXPECT_EQ(r.getX1(), 140.0f);
    EXPECT_EQ(r.getY0(), 110.0f) << "half the height, centred vertically";
    EXPECT_EQ(r.getY1(), 130.0f);
}

TEST_F(PreviewButtonTest, APopupAfterOneSecondOfRestGoesOnMotion)
{
    button->popupEnabled = true;
    button->setMouseOver(true);
    button->animateBy(0.6f);
    button->animateBy(0.4f);
    EXPECT_EQ(button->getPopup(), nullptr) << "one second is not more than one second";
    button->animateBy(0.05f);
    ASSERT_NE(button->getPopup(), nullptr);
    // Taken before the move, since getPopup returns null afterwards. The pointer stays usable
    // because the root still holds the popup while it fades.
    PopupImagePreview* popup = button->getPopup();
    EXPECT_EQ(popup->getParent(), root.get());
    button->mouseMove(121, 120, 1, 0, input);
    EXPECT_EQ(button->getPopup(), nullptr);
    EXPECT_TRUE(popup->dismissed) << "dismissed, fading out";
}

}  // namespace
}  // namespace qorv
