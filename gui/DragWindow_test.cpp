/*
 * Checks a drag window on its own, for its child, sizes and flags, and then inside a headless
 * frame, where drags and the release must reach that frame.
 */
#include "gui/DragWindow.h"

#include "gui/GuiTestSupport.h"
#include "gui/ImageBox.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(DragWindowTest, PlainBackgroundAndSizes)
{
    SmartReference<DragWindow> w(new DragWindow(nullptr));
    ASSERT_EQ(w->getChildCount(), 1u);
    EXPECT_NE(dynamic_cast<ImageBox*>(w->getChild(0).get()), nullptr) << "the plain background image box";
    EXPECT_FALSE(w->isStackable());
    EXPECT_FALSE(w->isDockable());
    EXPECT_FALSE(w->isResizeable());
    w->setBounds(GUIRect(0, 0, 120, 40));
    // The second size is smaller, so a minimum kept from 120 x 40 would show up in the checks
    // below.
    w->setBounds(GUIRect(0, 0, 90, 30));
    EXPECT_EQ(w->getMinWidth(), 90.0f);
    EXPECT_EQ(w->getMinHeight(), 30.0f);
    EXPECT_EQ(w->getDefaultWidth(), 90.0f);
    EXPECT_EQ(w->getDefaultHeight(), 30.0f);

    SmartReference<Control> image(new Control());
    SmartReference<DragWindow> withImage(new DragWindow(image));
    ASSERT_EQ(withImage->getChildCount(), 1u);
    EXPECT_EQ(withImage->getChild(0).get(), image.get());

    // Without a parent drags and releases reach no frame.
    Input input;
    // w has no parent here, so its frame lookup gives null and both calls must simply return.
    w->mouseDrag(Input::LMB, 5, 5, 1, 1, input);
    w->mouseUp(Input::LMB, 5, 5, input);
}

TEST(DragWindowTest, DragsMoveItsOwnFrame)
{
    test::HeadlessGui gui;
    UIFrameHeadless* frame = gui.start(100, 40);
    ASSERT_NE(frame, nullptr);
    SmartReference<DragWindow> w(new DragWindow(nullptr));
    frame->getRoot()->add(w);
    // The move is begun by hand, because the window's drag only continues it and its release ends
    // it.
    frame->beginReposition();
    Input input;
    w->mouseDrag(Input::LMB, 5, 5, 1, 1, input);
    EXPECT_TRUE(frame->userIsPositioning());
    w->mouseUp(Input::LMB, 5, 5, input);
    EXPECT_FALSE(frame->userIsPositioning()) << "the release ends the frame's move";
    w = nullptr;
}

}  // namespace
}  // namespace qorv
