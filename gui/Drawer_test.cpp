/*
 * Checks two folding containers by calling them directly and reading their state back, without
 * calling drawSelf(). The drawer tests send mouse releases at chosen points, nest drawers through
 * contained windows and switch one off and on. The disclosure test feeds time steps by hand
 * through animateBy(), so its result does not depend on a clock, and uses Sized, a control with a
 * fixed desired size, to make the expected heights plain sums.
 */
#include "gui/Drawer.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(DrawerTest, TitleClicksToggleAndContentsClicksDoNot)
{
    SmartReference<Drawer> drawer(new Drawer("Settings"));
    SmartReference<AutoWindow> contents(new AutoWindow());
    contents->addElement(SmartReference<Control>(new Control()));
    drawer->setContainedWindow(contents, false);
    drawer->setBounds(GUIRect(0, 0, 200, 120));
    int changes = 0;
    drawer->callback = [&changes] { ++changes; };
    // The title strip takes 20 of the 120 units, which leaves 100 for the contents.
    EXPECT_EQ(contents->getBounds().getHeight(), 100.0f);
    drawer->mouseUp(Input::LMB, 50, 50, Input());  // in the contents
    EXPECT_TRUE(drawer->getOpen());
    // y grows upwards: the contents fill 0 to 100 and the strip 100 to 120, so y = 110 hits the
    // title.
    drawer->mouseUp(Input::LMB, 150, 110, Input());  // in the title strip, on the text or not
    EXPECT_FALSE(drawer->getOpen());
    EXPECT_EQ(changes, 1);
    float w, h;
    bool sx, sy;
    drawer->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 20.0f) << "closed: the header only";
    GUIDraw::destroy();
}

TEST(DrawerTest, NestingLevelsAndTheDisabledCover)
{
    SmartReference<Drawer> a(new Drawer("a")), b(new Drawer("b")), c(new Drawer("c")), d(new Drawer("d"));
    SmartReference<Window> wa(new Window()), wb(new Window()), wc(new Window());
    a->setContainedWindow(wa, true);
    b->setContainedWindow(wb, true);
    c->setContainedWindow(wc, true);
    wa->add(b);
    wb->add(c);
    wc->add(d);
    EXPECT_EQ(a->getLevel(), 0);
    EXPECT_EQ(c->getLevel(), 2);
    EXPECT_EQ(d->getLevel(), 3) << "a fourth level (drawn with the third level's art)";

    a->setBounds(GUIRect(0, 0, 200, 100));
    a->setEnabled(false);
    EXPECT_TRUE(a->isCovered());
    a->setOpen(false);
    a->setOpen(true);
    EXPECT_TRUE(a->isCovered()) << "the cover stays on top after closing and opening";
    EXPECT_EQ(a->getChild(a->getChildCount() - 1)->getBounds().getWidth(), 200.0f);
    a->setEnabled(true);
    EXPECT_FALSE(a->isCovered());

    SmartReference<Drawer> empty(new Drawer("empty"));
    // Drawers start open, and this one was given no contained window, so the first animation tick
    // shuts it.
    empty->animateSelf();
    EXPECT_FALSE(empty->getOpen()) << "an open drawer with empty contents closes itself";
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

class Sized : public Control {
public:
    Sized(float w, float h) : mW(w), mH(h) {}
    void getDesiredSize(float& w, float& h, bool& sx, bool& sy) const override
    {
        Control::getDesiredSize(w, h, sx, sy);
        w = mW, h = mH;
    }

private:
    float mW, mH;
};

TEST(DiscloseableTest, SlidesOpenOverATenthOfASecond)
{
    SmartReference<Discloseable> d(new Discloseable());
    d->setTopControl(SmartReference<Control>(new Sized(100, 10)));
    float w, h;
    bool sx, sy;
    d->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 23.0f) << "no bottom control: the top's height (at least 18) plus 5";
    EXPECT_TRUE(d->getToggle()->getHidden());

    SmartReference<Control> bottom(new Sized(100, 40));
    d->setBottomControl(bottom);
    d->setBounds(GUIRect(0, 0, 200, 30));
    d->setOpen(true);
    d->animateBy(0.05f);
    EXPECT_NEAR(d->getProgress(), 0.5f, 1e-6);
    EXPECT_EQ(bottom->getParent(), d.get());
    d->animateBy(0.05f);
    EXPECT_EQ(d->getProgress(), 1.0f);
    d->getDesiredSize(w, h, sx, sy);
    // The 40 high bottom control adds 42 once fully open, giving 65.
    EXPECT_EQ(h, 23.0f + 42.0f);
    d->setOpen(false);
    d->setAnimated(false);
    // With animation on, 0.01 s of the 0.1 s slide would only bring progress down to 0.9; with it
    // off one tick goes straight to 0.
    d->animateBy(0.01f);
    EXPECT_EQ(d->getProgress(), 0.0f);
    EXPECT_EQ(bottom->getParent(), nullptr) << "a shut bottom control is not a child";
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv
