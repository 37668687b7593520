#include "shell/ShellWindows.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"
#include "scene/Editor.h"
#include "shell/ConsoleWindow.h"
#include "shell/PreferencesWindow.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(ShellWindowsTest, CreatesBothWindowsOnceHiddenWithTheEditorStandIns)
{
    Preferences::Global.updateCheck = false;
    ShellWindows::create(nullptr, 3);
    Window* prefs = ShellWindows::find("preferences");
    Window* console = ShellWindows::find("console");
    ASSERT_NE(dynamic_cast<PreferencesWindow*>(prefs), nullptr);
    ASSERT_NE(dynamic_cast<ConsoleWindow*>(console), nullptr);
    EXPECT_TRUE(prefs->getHidden());
    EXPECT_TRUE(console->getHidden());
    ShellWindows::create(nullptr, 3);
    EXPECT_EQ(ShellWindows::find("preferences"), prefs) << "created once";
    EXPECT_EQ(ShellWindows::find("update"), nullptr);

    // No back end: nothing to switch, and the status says so.
    EXPECT_FALSE(ShellWindows::setTraceBackend(1));
    EXPECT_EQ(PreferencesWindow::getHost().currentBackend(), -1);

    // The update check runs once per run, and only while it is switched on.
    ShellWindows::checkForUpdates();
    EXPECT_EQ(ShellWindows::getUpdateCheckCount(), 0u);
    Preferences::Global.updateCheck = true;
    ShellWindows::checkForUpdates();
    ShellWindows::checkForUpdates();
    EXPECT_EQ(ShellWindows::getUpdateCheckCount(), 1u);
    Preferences::Global.updateCheck = false;

    ShellWindows::destroy();
    EXPECT_EQ(ShellWindows::find("console"), nullptr);
    GUIDraw::destroy();
}

TEST(ShellWindowsTest, TraceBackendSwitchesOnlyToAnotherType)
{
    ShellWindows::create(nullptr, 0);
    EXPECT_FALSE(ShellWindows::setTraceBackend(0));
    EXPECT_TRUE(ShellWindows::setTraceBackend(1));
    EXPECT_EQ(ShellWindows::getTraceBackend(), 1);
    EXPECT_FALSE(ShellWindows::setTraceBackend(7));
    EXPECT_EQ(PreferencesWindow::getHost().currentBackend(), 0);
    ShellWindows::destroy();
    GUIDraw::destroy();
}

// At start-up the editor's init makes both windows through the factories: its registry
// and find() hold the same instances, and the preferences window asks the editor.
TEST(ShellWindowsTest, TheEditorRegistersBothWindowsThroughTheFactories)
{
    Preferences::Global.reset();
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    Preferences::Global.libraryAutoUpdate = false;
    WindowSystem::setHeadless(true);
    UIFrameHeadlessPlatform desktop;
    UIFrame::setPlatform(&desktop);
    {
        ShellWindows::registerFactories();
        Editor editor;
        Editor::Main = &editor;
        ASSERT_TRUE(editor.init(0));
        ShellWindows::create(&editor, 0);
        EXPECT_NE(editor.getWindow<PreferencesWindow>("preferences"), nullptr);
        EXPECT_NE(editor.getWindow<ConsoleWindow>("console"), nullptr);
        EXPECT_EQ(editor.getWindow("preferences"), ShellWindows::find("preferences"));
        EXPECT_EQ(editor.getWindow("console"), ShellWindows::find("console"));
        // The software path answers for the editor's back end.
        EXPECT_EQ(PreferencesWindow::getHost().currentBackend(), 0);
        Editor::Main = nullptr;
    }
    ShellWindows::destroy();
    UIFrame::destroyAll();
    UIFrame::setPlatform(nullptr);
    GUIDraw::destroy();
    WindowSystem::setHeadless(false);
    Preferences::Global.reset();
}

}  // namespace
}  // namespace qorv
