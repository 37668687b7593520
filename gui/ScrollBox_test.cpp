/*
 * Drives the box and the separator directly through mouse, wheel and tick calls and checks the
 * resulting bounds and offsets. The content's height is fixed by a small control, so every
 * expected number follows from the box's 250 points.
 */
#include "gui/ScrollBox.h"

#include "gui/GUIDraw.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Content that asks for a fixed height.
class Tall : public Control {
public:
    explicit Tall(float h) : mH(h) {}
    void getDesiredSize(float& w, float& h, bool& sx, bool& sy) const override
    {
        // The base class fills in the width and stretch flags; just the height is replaced.
        Control::getDesiredSize(w, h, sx, sy);
        h = mH;
    }

private:
    float mH;
};

class ScrollBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Standard art: 16-point arrows and gutter (the generated art's icon size).
        box = new ScrollBox();
    }
    void TearDown() override { GUIDraw::destroy(); }
    SmartReference<ScrollBox> box;
};

// The 100-point content grows to 250, equal to the box, so the scroll range is 0 and there is no
// bar.
TEST_F(ScrollBoxTest, ShortContentIsStretchedAndNeverScrolls)
{
    SmartReference<Control> content(new Tall(100));
    box->setContainedControl(content);
    box->setBounds(GUIRect(0, 0, 200, 250));
    EXPECT_EQ(content->getBounds().getHeight(), 250.0f);
    float position, size;
    EXPECT_FALSE(box->computeSliderPosition(position, size));
    box->scroll(-100);
    EXPECT_EQ(box->getOffset(), 0.0f);
}

TEST_F(ScrollBoxTest, EndHoldAndWheel)
{
    SmartReference<Control> content(new Tall(1000));
    box->setContainedControl(content);
    box->setBounds(GUIRect(0, 0, 200, 250));
    // At offset 0 the content starts at 250 - 1000 = -750, which puts its top edge at 250.
    EXPECT_EQ(content->getBounds().getY1(), 250.0f) << "the top of the content at the top of the box";
    box->scrollEnd();
    // The range is 1000 - 250 = 750, and there the content's bottom meets the box's.
    EXPECT_EQ(box->getOffset(), 750.0f);
    EXPECT_EQ(content->getBounds().getY0(), 0.0f);
    box->scrollHome();
    EXPECT_EQ(box->getOffset(), 0.0f);

    // Holding the down arrow (the bottom of the bar column) scrolls 500 points a second.
    box->mouseDown(Input::LMB, 195, 2, Input());
    for (int i = 0; i < 10; ++i)
        box->animateBy(0.1f);
    // Ten ticks of 0.1 seconds move 50 points each; the tolerance absorbs float rounding.
    EXPECT_NEAR(box->getOffset(), 500.0f, 1e-3);
    // A whole second would reach 1000, past the limit of 750.
    box->animateBy(1.0f);
    EXPECT_EQ(box->getOffset(), 750.0f) << "clamped at the end";
    box->mouseUp(Input::LMB, 195, 2, Input());
    // After the release a tick must leave the offset alone.
    box->animateBy(1.0f);
    EXPECT_EQ(box->getOffset(), 750.0f);

    EXPECT_TRUE(box->scrollWheel(10, Input())) << "the wheel never passes to the parent";
    // Ten wheel units are 40 points towards the top, 750 - 40.
    EXPECT_EQ(box->getOffset(), 710.0f);
    float position, size;
    ASSERT_TRUE(box->computeSliderPosition(position, size));
    EXPECT_GT(size, 0.0f);
}

TEST(SeparatorTest, ShiftsAreClampedToTheMinimumSize)
{
    struct Case {
        float drag, first, second;
    };
    // With widths 100 and 200 and a minimum of 50, 80 stops at 50 because of the first control,
    // -170 stops at -150 because of the second, and 10.7 is floored to 10.
    const Case cases[] = {{80, 50, 250}, {-170, 250, 50}, {10.7f, 90, 210}};
    for (const Case& c : cases) {
        SmartReference<Control> a(new Control()), b(new Control());
        a->setBounds(GUIRect(0, 0, 100, 20));
        b->setBounds(GUIRect(110, 0, 310, 20));
        SmartReference<Separator> sep(new Separator());
        sep->setHorizontal(true);
        sep->setSeparatedControls(a, b, 50);
        float told = 0.0f;
        sep->onShift = [&told](float d) { told = d; };
        sep->shift(c.drag);
        EXPECT_EQ(a->getBounds().getWidth(), c.first) << c.drag;
        EXPECT_EQ(b->getBounds().getWidth(), c.second) << c.drag;
        // The callback must hear the distance really moved, which is what the second control
        // gained.
        EXPECT_EQ(told, c.second - 200.0f) << c.drag;
        GUIDraw::destroy();
    }
}

}  // namespace
}  // namespace qorv
