// The main menu on a headless frame: the entries it carries, the plug-in menu it hands
// to the plug-in system, and its commands run by their hotkeys through the bar.
#include "app/MainMenu.h"

#include "app/Input.h"
#include "app/Preferences.h"
#include "app/ShellWindows.h"
#include "app/UserKeys.h"
#include "gui/GuiTestSupport.h"
#include "gui/MenuBar.h"
#include "python/PluginSystem.h"
#include "scene/EditorWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(gui.start(800, 600), nullptr);
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        Preferences::Global.updateCheck = false;
        ShellWindows::create(nullptr, 3);
    }
    void TearDown() override
    {
        gui.stop();
        ShellWindows::destroy();
        PluginSystem::destroyMain();
        UserKeys::clear();
    }

    test::HeadlessGui gui;
};

const Menu::MenuItem* findItem(const Menu& menu, const std::string& caption)
{
    for (unsigned i = 0; i < menu.getItemCount(); ++i)
        if (menu.getItem(int(i))->caption == caption)
            return menu.getItem(int(i));
    return nullptr;
}

TEST_F(MainMenuTest, CarriesTheShellCommandsAndHandsOverThePluginMenu)
{
    SmartReference<MainMenu> menu(new MainMenu());
    std::vector<std::string> captions;
    const Menu* edit = nullptr;
    const Menu* help = nullptr;
    for (const MenuBar::MenuRef& ref : menu->getMenuBar()->getMenus()) {
        captions.push_back(ref.menu->getText());
        if (captions.back() == "Edit")
            edit = ref.menu.get();
        if (captions.back() == "Help")
            help = ref.menu.get();
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"File", "Edit", "Help"}));
    ASSERT_TRUE(edit && help);

    const Menu::MenuItem* plugins = findItem(*edit, "Plugins");
    ASSERT_TRUE(plugins && plugins->submenu);
    EXPECT_EQ(plugins->submenu.get(), menu->getPluginsMenu());
    ASSERT_NE(PluginSystem::getExisting(), nullptr);
    EXPECT_EQ(PluginSystem::getExisting()->getMenu(), menu->getPluginsMenu());
    ASSERT_GT(plugins->submenu->getItemCount(), 0u);
    EXPECT_EQ(plugins->submenu->getItem(0)->caption, "Run Again");

    const Menu::MenuItem* prefs = findItem(*edit, "Preferences...");
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(std::string(prefs->keyBind.name), "edit_preferences");
    const Menu::MenuItem* dev = findItem(*help, "Dev");
    ASSERT_TRUE(dev && dev->submenu);
    const Menu::MenuItem* console = findItem(*dev->submenu, "Console...");
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(std::string(console->keyBind.name), "help_dev_console");

    // A main menu that goes takes its plug-in menu out of the plug-in system.
    menu = SmartReference<MainMenu>();
    EXPECT_EQ(PluginSystem::getExisting()->getMenu(), nullptr);
}

// The default bindings Ctrl+, and Ctrl+~ reach the two windows through the bar, with
// the keys tapped within one tick as a quick user (or a test driver) does.
TEST_F(MainMenuTest, HotkeysShowPreferencesAndToggleTheConsole)
{
    SmartReference<MainMenu> menu(new MainMenu());
    auto press = [&](Input::Key key) {
        Input input{};
        for (bool down : {true, false}) {
            input.keyEvent(Input::Ctrl, down);
            input.keyEvent(key, down);
        }
        input.finalize(0.0);
        menu->checkGlobalInput(input);
        UIFrame::updateAll();  // a frame made in this tick joins the frame list
    };
    const struct {
        Input::Key key;
        bool preferences, console;
    } steps[] = {
        {Input::Comma, true, false},  // shows the preferences
        {Input::Comma, true, false},  // shown already: stays
        {Input::Tilde, true, true},   // the console appears
        {Input::Tilde, true, false},  // and hides again
        {Input::Tilde, true, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Input::getKeyName(step.key));
        press(step.key);
        EXPECT_EQ(EditorWindows::frameIsVisible("preferences"), step.preferences);
        EXPECT_EQ(EditorWindows::frameIsVisible("console"), step.console);
    }
    // Each window got one frame of its own.
    EXPECT_NE(EditorWindows::getFrame("preferences"), nullptr);
    EXPECT_NE(EditorWindows::getFrame("preferences"), EditorWindows::getFrame("console"));
    EXPECT_EQ(UIFrame::getFrames().size(), 3u);

    // Unknown windows are nothing to show.
    ShellWindows::destroy();
    press(Input::Comma);
    press(Input::Tilde);
}

}  // namespace
}  // namespace qorv
