// The about window: its shake (the generator's first values, the decay per tick), the
// version text's place, and the clicks that close it or start a shake.
#include "scene/AboutWindow.h"

#include "gui/Text.h"
#include "gui/UIFrame.h"
#include "gui/UIFrameHeadless.h"
#include "scene/EditorTestSupport.h"
#include "scene/EditorWindows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

TEST(AboutWindowShake, TheGeneratorsFirstShakesAndTheirDecay)
{
    // Picture::randomState starts at 0 as well, so these two figures come back in the window test
    // below.
    uint32_t state = 0;
    EXPECT_NEAR(AboutWindow::nextShake(state), 1.614f, 0.001f);
    EXPECT_NEAR(AboutWindow::nextShake(state), 1.584f, 0.001f);
    for (int i = 0; i < 1000; ++i) {
        const float shake = AboutWindow::nextShake(state);
        ASSERT_GE(shake, 1.3f);
        ASSERT_LT(shake, 2.3f);
    }
    EXPECT_NEAR(AboutWindow::decayShake(1.0f, 1.0f / 60.0f), 0.953f, 0.001f);
    // Sixty small steps must multiply up to exp(-2.9), about 0.055, the same as a single step of
    // one second.
    float shake = 1.0f;
    for (int tick = 0; tick < 60; ++tick)
        shake = AboutWindow::decayShake(shake, 1.0f / 60.0f);
    EXPECT_NEAR(shake, 0.055f, 0.001f) << "about 5 % after one second";
}

class AboutWindowTest : public testing::EditorFixture {
protected:
    // The fixture holds the headless platform as a member and installs its address before the
    // editor exists.
    void beforeEditor() override { UIFrame::setPlatform(&desktop); }
    void afterEditor() override
    {
        // Frames go first, while their platform is still set; the pointer is cleared before the
        // member it refers to dies.
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
    }
    UIFrameHeadlessPlatform desktop;
};

TEST_F(AboutWindowTest, VersionInTheCornerAndClicksCloseOrShake)
{
    // The factory returns the base type, so the cast proves which class was made.
    SmartReference<Window> made = EditorWindows::createAboutWindow();
    auto* about = dynamic_cast<AboutWindow*>(made.get());
    ASSERT_NE(about, nullptr) << "the editor makes the real window";
    EXPECT_FALSE(about->isStackable());
    EXPECT_EQ(about->getMinWidth(), 640.0f);
    EXPECT_EQ(about->getDefaultHeight(), 360.0f);
    const float W = about->getBounds().getWidth();
    EXPECT_GT(W, 0.0f);
    const GUIRect& text = about->getVersionText()->getBounds();
    EXPECT_NEAR(W - text.getX1(), 7.0f, 0.5f) << "7 points from the right edge";
    EXPECT_FLOAT_EQ(text.getY0(), 30.0f);
    const GUIRect& shadow = about->getVersionShadow()->getBounds();
    EXPECT_FLOAT_EQ(shadow.getX0(), text.getX0() - 1.0f);
    EXPECT_FLOAT_EQ(shadow.getY0(), text.getY0() - 1.0f);
    EXPECT_STREQ(about->getVersionText()->getText(), "v5.02 (5022)");
    // The shadow lies under the text, the input surface over everything.
    const auto& children = about->getChildren();
    // In the order of adding: picture, shadow, text, surface. Later children lie above earlier
    // ones.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[1].get(), about->getVersionShadow());
    EXPECT_EQ(children[3].get(), about->getInputSurface());

    Input input{};
    Control* surface = about->getInputSurface();
    // The press takes the generator's first value and the release its second, so the exact figures
    // also show that each event starts just one shake.
    surface->mouseDown(Input::RMB, 5, 5, input);
    EXPECT_NEAR(about->getPicture()->shake, 1.614f, 0.001f) << "the first right click";
    surface->mouseUp(Input::RMB, 5, 5, input);
    EXPECT_NEAR(about->getPicture()->shake, 1.584f, 0.001f) << "the release is a right-button event too";
    surface->mouseMove(6, 6, 1, 1, input);
    EXPECT_GT(about->getPicture()->shake, 1.3f) << "moves keep shaking after a right click";

    // Closing goes through the editor by window id, so this part needs the instance the editor
    // itself holds, not the one made above.
    editor->toggleAboutWindow();
    UIFrame::updateAll();
    ASSERT_TRUE(editor->isWindowVisible("about"));
    auto* shown = dynamic_cast<AboutWindow*>(editor->getWindow("about"));
    ASSERT_NE(shown, nullptr);
    shown->getInputSurface()->mouseDown(Input::LMB, 5, 5, input);
    EXPECT_NE(editor->getWindow("about"), nullptr) << "not under its own callback";
    // The press merely queued the destruction; this update carries it out.
    editor->update();
    EXPECT_EQ(editor->getWindow("about"), nullptr) << "a left click closes it";
}

}  // namespace
}  // namespace qorv
