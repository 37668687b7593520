/*
 * Checks a window's default sizes and mode flags, and how a background image set on one window
 * reaches its children. Drawing goes to a recorder, so the texture used can be read back without a
 * screen.
 */
#include "gui/Window.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(WindowTest, DefaultsAndModal)
{
    SmartReference<Window> w(new Window("Title"));
    EXPECT_STREQ(w->getText(), "Title");
    EXPECT_EQ(w->getMinWidth(), 64.0f);
    EXPECT_EQ(w->getMinHeight(), 64.0f);
    EXPECT_EQ(w->getDefaultWidth(), 0.0f);
    EXPECT_TRUE(w->isStackable() && w->isDockable() && w->isResizeable());
    w->setModal();
    // Joined with "or", so it fails if even one of the three abilities survives setModal.
    EXPECT_FALSE(w->isStackable() || w->isDockable() || w->isResizeable());
    w->setToolbarMode();
    EXPECT_TRUE(w->isToolbar());
}

TEST(WindowTest, BackgroundFlowsThroughFramelessChildrenOnly)
{
    GUIDraw::setTextureSize("custombg.tga", 8, 8, false);
    SmartReference<GUITexture> custom = GUIDraw::createTexture("custombg.tga");
    SmartReference<Window> top(new Window()), frameless(new Window()), inner(new Window()), framed(new Window()),
        shielded(new Window());
    frameless->setVisibleFrame(false);
    inner->setVisibleFrame(false);
    shielded->setVisibleFrame(false);
    top->add(frameless);
    frameless->add(inner);
    top->add(framed);
    framed->add(shielded);
    // Set after the tree is built, so the image has to travel down to children that are already
    // attached.
    top->setBackground(custom.get(), true);

    auto recorder = std::make_unique<GUIDrawRecorder>();
    // GUIDraw takes ownership of the recorder below, so this plain pointer is for use before
    // GUIDraw::destroy.
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    const auto drawn = [rec](const Window& w) {
        rec->draws.clear();
        w.drawSelf();
        // Null means either no draw or a draw without a texture, which is why the bare window's
        // draw count is checked as well.
        return rec->draws.empty() ? nullptr : rec->draws[0].texture;
    };
    EXPECT_EQ(drawn(*inner), custom.get()) << "through nested frameless windows";
    EXPECT_NE(drawn(*shielded), custom.get()) << "a framed window shields its children";

    SmartReference<Window> bare(new Window());
    bare->setFrameTexture(nullptr);
    EXPECT_EQ(drawn(*bare), nullptr) << "no image: the white texture";
    EXPECT_EQ(rec->draws.size(), 1u);
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv
