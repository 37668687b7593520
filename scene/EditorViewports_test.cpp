#include "scene/EditorViewports.h"

#include "gui/GUIDraw.h"
#include "scene/EditorWindows.h"

#include <gtest/gtest.h>

using namespace qorv;

// This program installs no viewport services: the editor then makes stand-in containers
// (titled as the real ones), never a null window, and sees no window as a container.
TEST(EditorViewports, WithoutTheViewportServicesContainersAreStandIns)
{
    ASSERT_FALSE(EditorViewports::hooks().createContainer);
    SmartReference<Window> window = EditorWindows::createViewportContainer("viewportcontainer1");
    auto* standIn = dynamic_cast<StandInWindow*>(window.get());
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->getKind(), StandInWindow::ViewportContainer);
    EXPECT_EQ(window->getId(), "viewportcontainer1");
    EXPECT_STREQ(window->getText(), "Viewport");
}
