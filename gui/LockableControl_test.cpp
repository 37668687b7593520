/*
 * Checks the child order, sizes and picking of a lockable control through locking, unlocking and
 * swapping the wrapped control, and then where its desired size and tooltip come from. It needs no
 * window frame: bounds and picking are exercised on the controls directly.
 */
#include "gui/LockableControl.h"

#include "gui/Tooltip.h"
#include "gui/Window.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(LockableControlTest, TheWallIsOneTopmostChildWhileLocked)
{
    SmartReference<LockableControl> lock(new LockableControl());
    SmartReference<Control> panel(new Control());
    lock->setContainedControl(panel);
    // Gives a size of 100 × 50, which both the wrapped control and the wall must take on although
    // the wall is not a child yet.
    lock->setBounds(GUIRect(10, 10, 110, 60));
    EXPECT_EQ(panel->getBounds().getWidth(), 100.0f);
    EXPECT_EQ(panel->getBounds().getHeight(), 50.0f);
    EXPECT_EQ(lock->getWall()->getBounds().getWidth(), 100.0f);
    EXPECT_EQ(lock->getChildCount(), 1u);

    lock->setLocked(false);
    EXPECT_EQ(lock->getChildCount(), 1u) << "unlocking an unlocked control changes nothing";
    lock->setLocked(true);
    lock->setLocked(true);
    ASSERT_EQ(lock->getChildCount(), 2u) << "one wall after locking twice";
    EXPECT_EQ(lock->getChild(1).get(), lock->getWall());
    EXPECT_EQ(lock->pick(50, 30).get(), lock->getWall()) << "picking finds the wall first";

    SmartReference<Control> other(new Control());
    // Swapped while locked, the case where a plain add would put the new control over the wall.
    lock->setContainedControl(other);
    ASSERT_EQ(lock->getChildCount(), 2u);
    EXPECT_EQ(lock->getChild(0).get(), other.get());
    EXPECT_EQ(lock->getChild(1).get(), lock->getWall()) << "the wall stays above the new control";
    // The replaced control must be fully detached, not just hidden.
    EXPECT_EQ(panel->getParent(), nullptr);

    lock->setLocked(false);
    EXPECT_EQ(lock->getChildCount(), 1u);
    EXPECT_EQ(other->getBounds().getWidth(), 1.0f) << "a new control is fitted by the next layout";
    // setContainedControl() does not resize what it is given; this pass does.
    lock->checkResize();
    EXPECT_EQ(other->getBounds().getWidth(), 100.0f);
    EXPECT_EQ(lock->pick(50, 30).get(), other.get());

    float r, g, b, a;
    lock->getWall()->getBounds().getColorCorner(0, r, g, b, a);
    // The constructor's translucent grey has to survive the resizes above.
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(a, 0.3f);
}

TEST(LockableControlTest, DesiredSizeComesFromTheWrappedControl)
{
    SmartReference<LockableControl> lock(new LockableControl());
    lock->setBounds(GUIRect(0, 0, 33, 44));
    float w, h;
    bool sx, sy;
    lock->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 33.0f) << "its own size without a wrapped control";
    EXPECT_EQ(h, 44.0f);
    SmartReference<Control> panel(new Control());
    panel->setBounds(GUIRect(0, 0, 70, 20));
    // Different stretch flags show that these are passed through along with the size.
    panel->setStretchable(true, false);
    lock->setContainedControl(panel);
    lock->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 70.0f);
    EXPECT_EQ(h, 20.0f);
    EXPECT_TRUE(sx);
}

TEST(LockableControlTest, TheTooltipGoesToTheWall)
{
    SmartReference<LockableControl> lock(new LockableControl());
    lock->setTooltip("Locked while several objects are selected", true);
    EXPECT_TRUE(lock->getWall()->getTooltip());
    // Asks the base class explicitly, to show that the control itself kept no tooltip.
    EXPECT_FALSE(lock->Control::getTooltip());
}

}  // namespace
}  // namespace qorv
