/*
 * Drives separators by calling their mouse methods directly and records what reaches the owner
 * through lambdas set as callbacks. The fixture gives the two images fixed sizes, from which the
 * expected positions follow. Pointer positions are in frame space while the grip's bounds are in
 * the separator's, which matters once the separator sits in an offset parent.
 */
#include "gui/docking/DockSeparator.h"

#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"
#include "gui/docking/SeparatorHandle.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

const Input kSeparatorInput{};

class DockSeparatorTest : public ::testing::Test {
protected:
    // The sizes must be set before a separator is built, because its constructor reads them from
    // the texture.
    void SetUp() override
    {
        GUIDraw::setTextureSize("dockseparator.tga", 3, 3, false);
        GUIDraw::setTextureSize("dockseparatorhandle.tga", 3, 20, false);
    }
    void TearDown() override { GUIDraw::destroy(); }
};

TEST_F(DockSeparatorTest, TakesTheImageSizeAndCentresItsHandle)
{
    SmartReference<DockSeparator> plain(new DockSeparator(DockSeparator::Vertical, false));
    EXPECT_EQ(plain->getBounds().getWidth(), 3.0f);
    EXPECT_EQ(plain->getHandle(), nullptr);
    EXPECT_EQ(DockSeparator::getImageWidth(), 3.0f);

    SmartReference<DockSeparator> s(new DockSeparator(DockSeparator::Vertical, true));
    s->setBounds(GUIRect(300, 0, 303, 100));
    ASSERT_NE(s->getHandle(), nullptr);
    // Half of 100 less half of the grip's 20 is 40, and the grip ends 20 higher.
    EXPECT_EQ(s->getHandle()->getBounds().getY0(), 40.0f);
    EXPECT_EQ(s->getHandle()->getBounds().getY1(), 60.0f);
    EXPECT_EQ(s->getHandle()->getBounds().getWidth(), 3.0f);
}

TEST_F(DockSeparatorTest, DragsReportMovementAlongTheAxis)
{
    struct Case {
        const char* what;
        DockSeparator::SeparatorType type;
        MouseButton button;
        int calls;
        float amount;
    };
    // Each case gets the same movement of 7 across and -4 along y, so the amount shows which axis
    // was used. Refused buttons leave both counters at 0.
    const Case cases[] = {
        {"vertical, left button", DockSeparator::Vertical, Input::LMB, 1, 7.0f},
        {"horizontal, left button", DockSeparator::Horizontal, Input::LMB, 1, -4.0f},
        {"right button", DockSeparator::Vertical, Input::RMB, 0, 0.0f},
        {"middle button", DockSeparator::Horizontal, Input::MMB, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SmartReference<DockSeparator> s(new DockSeparator(c.type, false));
        s->setBounds(GUIRect(300, 0, 303, 100));
        int calls = 0;
        float amount = 0.0f;
        s->dragCallback = [&](DockSeparator* sender, float a) {
            EXPECT_EQ(sender, s.get());
            ++calls;
            amount = a;
        };
        s->mouseDown(c.button, 301, 10, kSeparatorInput);
        s->mouseDrag(c.button, 308, 6, 7, -4, kSeparatorInput);
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(amount, c.amount) << c.what;
    }
}

TEST_F(DockSeparatorTest, HandleDragsInOneSpace)
{
    // The separator sits inside a parent: frame and separator spaces differ.
    SmartReference<Control> parent(new Control());
    parent->setBounds(GUIRect(0, 200, 1000, 400));
    SmartReference<DockSeparator> s(new DockSeparator(DockSeparator::Vertical, true));
    parent->add(s);
    s->setBounds(GUIRect(300, 0, 303, 100));  // handle at world y 240..260
    // Starts at -1 so that a reported 0 differs from a callback that never ran.
    float amount = -1.0f;
    s->dragCallback = [&amount](DockSeparator*, float a) { amount = a; };

    // A drag begun below the grip that passes over it does not move.
    s->mouseDown(Input::LMB, 301, 210, kSeparatorInput);
    // The parent's offset of 200 makes the press at 210 local y 10, off the grip, and this point
    // local y 50, inside 40 to 60. Comparing the unconverted 250 would miss the grip and report 5.
    s->mouseDrag(Input::LMB, 301, 250, 5, 40, kSeparatorInput);
    EXPECT_EQ(amount, 0.0f);
    // Still the same press: movement is held back only while the pointer is over the grip.
    s->mouseDrag(Input::LMB, 306, 210, 5, -40, kSeparatorInput);
    EXPECT_EQ(amount, 5.0f);

    // A drag begun on the grip reaches the separator through the handle and moves it.
    amount = -1.0f;
    s->getHandle()->mouseDown(Input::LMB, 301, 250, kSeparatorInput);
    s->getHandle()->mouseDrag(Input::LMB, 311, 250, 10, 0, kSeparatorInput);
    EXPECT_EQ(amount, 10.0f);

    // Hover on the grip goes to the owner with the separator.
    DockSeparator* hovered = nullptr;
    bool on = false;
    s->handleHoverCallback = [&](DockSeparator* sender, bool o) {
        hovered = sender;
        on = o;
    };
    s->getHandle()->setMouseOver(true);
    EXPECT_EQ(hovered, s.get());
    EXPECT_TRUE(on);
    // The grip passes the hover on without marking itself as hovered.
    EXPECT_FALSE(s->getHandle()->getMouseOver());
}

TEST_F(DockSeparatorTest, CursorFollowsThePointer)
{
    // A pushed kind other than the arrow lets the check after leaving tell a reset to 0 from a
    // return to 12.
    ASSERT_TRUE(WindowSystem::pushMouseCursor(12));
    SmartReference<DockSeparator> v(new DockSeparator(DockSeparator::Vertical, false));
    SmartReference<DockSeparator> h(new DockSeparator(DockSeparator::Horizontal, false));
    v->setMouseOver(true);
    EXPECT_EQ(WindowSystem::getMouseCursor(), 4);
    v->setMouseOver(false);
    EXPECT_EQ(WindowSystem::getMouseCursor(), 0) << "the arrow, not the kind pushed before";
    h->setMouseOver(true);
    EXPECT_EQ(WindowSystem::getMouseCursor(), 5);
    h->setMouseOver(false);
    // Balances the push above, since the cursor state is shared beyond this test.
    WindowSystem::popMouseCursor();
}

}  // namespace
}  // namespace qorv
