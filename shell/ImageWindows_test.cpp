/*
 * Checks on a headless desktop that the editor builds the real image tool windows and that the
 * texture box's window services act on the editor's registry. The fixture sets preferences and
 * platform first, then registers the factories, then creates the editor, and takes the global
 * state down again after each test.
 */
#include "shell/ImageWindows.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"
#include "image/ui/ResourceLocatorWindow.h"
#include "image/ui/UIServices.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class ImageWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Preferences are global, so they start from defaults, with auto-saving, update checks and
        // library updates off to keep background work out of the test.
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        Preferences::Global.libraryAutoUpdate = false;
        WindowSystem::setHeadless(true);
        UIFrame::setPlatform(&desktop);
        ImageWindows::registerWithEditor();
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        UIFrame::updateAll();
    }
    void TearDown() override
    {
        editor.reset();
        Editor::Main = nullptr;
        // The hooks are static and would otherwise still be installed when the next test starts.
        UIServices::isWindowVisibleHook = {};
        UIServices::showWindowHook = {};
        UIServices::hideWindowHook = {};
        UIServices::clearWindows();
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
        WindowSystem::setHeadless(false);
        Preferences::Global.reset();
    }
    UIFrameHeadlessPlatform desktop;
    std::unique_ptr<Editor> editor;
};

TEST_F(ImageWindowsTest, TheEditorMakesTheRealWindowsAndTheBoxShowsThemThroughIt)
{
    ASSERT_TRUE(editor->init(3));
    for (const char* id : {"texturepreview", "textureoptions", "resourcelocator"}) {
        Window* window = editor->getWindow(id);
        ASSERT_NE(window, nullptr) << id;
        // A null cast is the wanted result: it shows that the registered factory made this window.
        EXPECT_EQ(dynamic_cast<StandInWindow*>(window), nullptr) << id << " is still a stand-in";
    }
    // The registry and the locator's own instance pointer must name one object, since the scene
    // info hook goes through getInstance().
    EXPECT_EQ(editor->getWindow<ResourceLocatorWindow>("resourcelocator"), ResourceLocatorWindow::getInstance());

    // The texture box's window services answer with the editor's registry.
    EXPECT_FALSE(UIServices::isWindowVisible("texturepreview"));
    UIServices::showWindow("texturepreview");
    UIFrame::updateAll();
    EXPECT_TRUE(editor->isWindowVisible("texturepreview"));
    EXPECT_TRUE(UIServices::isWindowVisible("texturepreview"));
    UIServices::hideWindow("texturepreview");
    EXPECT_FALSE(editor->isWindowVisible("texturepreview"));
    // An id the registry does not know reads as hidden.
    EXPECT_FALSE(UIServices::isWindowVisible("nosuchwindow"));
}

}  // namespace
}  // namespace qorv
