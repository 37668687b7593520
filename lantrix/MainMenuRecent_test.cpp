// The main menu's recent files ("recent.txt", Open Recent) and its workspace submenu,
// on a headless frame with the per-user folder of the test.
#include "lantrix/MainMenu.h"

#include "app/Preferences.h"
#include "app/UserKeys.h"
#include "core/FileSystem.h"
#include "gui/GuiTestSupport.h"
#include "gui/Menu.h"
#include "gui/Workspace.h"
#include "python/PluginSystem.h"
#include "shell/ShellWindows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

class MainMenuRecentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(gui.start(800, 600), nullptr);
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        Preferences::Global.updateCheck = false;
        ShellWindows::create(nullptr, 3);
        recentPath = MainMenu::getRecentFilesPath();
        ASSERT_FALSE(recentPath.empty());
        folder = std::filesystem::path(recentPath).parent_path();
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        gui.stop();
        ShellWindows::destroy();
        PluginSystem::destroyMain();
        UserKeys::clear();
    }
    // An existing scene file in the per-user folder.
    std::string makeRecentScene(const std::string& name)
    {
        const std::string path = (folder / name).string();
        std::ofstream(path) << "scene";
        return path;
    }
    static std::vector<std::string> captionsOf(const Menu& menu)
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < menu.getItemCount(); ++i)
            out.push_back(menu.getItem(int(i))->caption);
        return out;
    }
    static std::vector<std::string> recentFileLines(const std::string& path)
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    test::HeadlessGui gui;
    std::string recentPath;
    std::filesystem::path folder;
};

TEST_F(MainMenuRecentTest, PushKeepsTheNewestTenFirst)
{
    MainMenu::RecentFiles recent;
    for (const char* path : {"/s/a", "/s/b", "/s/c", "/s/d"})
        recent.push(path);
    EXPECT_EQ(recent.paths, (std::vector<std::string>{"/s/d", "/s/c", "/s/b", "/s/a"}));
    // The third moves to the top; the length stays.
    recent.push("/s/b");
    EXPECT_EQ(recent.paths, (std::vector<std::string>{"/s/b", "/s/d", "/s/c", "/s/a"}));
    // Letter case makes another path.
    recent.push("/s/B");
    EXPECT_EQ(recent.paths.size(), 5u);
    for (int i = 0; i < 6; ++i)
        recent.push("/s/n" + std::to_string(i));
    ASSERT_EQ(recent.paths.size(), 10u);
    EXPECT_EQ(recent.paths.front(), "/s/n5");
    EXPECT_EQ(recent.paths.back(), "/s/c");  // "/s/a" was the oldest and went
}

TEST_F(MainMenuRecentTest, TheEleventhSceneDropsTheOldestFromTheFile)
{
    SmartReference<MainMenu> menu(new MainMenu());
    std::vector<std::string> scenes;
    for (int i = 0; i < 11; ++i) {
        scenes.push_back(makeRecentScene("scene " + std::to_string(i) + ".lqscene"));
        menu->addRecentlyUsed(scenes.back());
    }
    const std::vector<std::string> lines = recentFileLines(recentPath);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.front(), scenes[10]);
    EXPECT_EQ(lines.back(), scenes[1]);

    // A new menu reads the list back; a deleted scene leaves Open Recent but stays in the
    // file, and returns to the submenu when it exists again.
    std::filesystem::remove(scenes[5]);
    menu = new MainMenu();
    ASSERT_NE(menu->getRecentMenu(), nullptr);
    EXPECT_EQ(menu->getRecentFiles().paths.size(), 10u);
    std::vector<std::string> listed = captionsOf(*menu->getRecentMenu());
    EXPECT_EQ(listed.size(), 9u);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), scenes[5]), 0);
    menu->saveRecentFileList();
    EXPECT_EQ(recentFileLines(recentPath).size(), 10u);
    makeRecentScene("scene 5.lqscene");
    menu->buildRecentFileListMenu();
    listed = captionsOf(*menu->getRecentMenu());
    EXPECT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed[5], scenes[5]);
}

// A hostile file: far too many lines, an overlong line, empty lines and format
// directives. At most 1,000 lines are read, overlong ones skipped, paths kept as bytes.
TEST_F(MainMenuRecentTest, AHostileRecentFileIsBoundedAndNeverFormatted)
{
    const std::string formatted = makeRecentScene("odd %s%n%% name .lqscene");
    {
        std::ofstream out(recentPath, std::ios::binary);
        out << formatted << "\n\n" << std::string(5000, 'x') << "\n";
        for (int i = 0; i < 3000; ++i)
            out << "/missing/" << i << "\n";
    }
    SmartReference<MainMenu> menu(new MainMenu());
    const std::vector<std::string>& paths = menu->getRecentFiles().paths;
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), formatted);
    EXPECT_LE(paths.size(), MainMenu::RecentFiles::kMaxLines);
    EXPECT_EQ(paths.back(), "/missing/996");  // 1,000 lines: the scene, an empty, the long one, 997 more
    for (const std::string& path : paths)
        EXPECT_LE(path.size(), MainMenu::RecentFiles::kMaxLineBytes);
    EXPECT_EQ(captionsOf(*menu->getRecentMenu()), (std::vector<std::string>{formatted}));
    // The next recorded path keeps the list from growing.
    menu->addRecentlyUsed("/s/new");
    EXPECT_EQ(menu->getRecentFiles().paths.size(), paths.size());
}

// Recording a scene from inside an Open Recent entry's action (the load records its
// path) must not rebuild the submenu under that action: the entries stay until the
// menu's next tick.
TEST_F(MainMenuRecentTest, RecordingDefersTheSubmenuRebuildToTheNextTick)
{
    const std::string first = makeRecentScene("first.lqscene");
    const std::string second = makeRecentScene("second.lqscene");
    SmartReference<MainMenu> menu(new MainMenu());
    menu->addRecentlyUsed(first);
    menu->animateSelf();
    Menu* recent = menu->getRecentMenu();
    ASSERT_EQ(recent->getItemCount(), 1u);
    const Menu::MenuItem* running = recent->getItem(0);

    menu->addRecentlyUsed(second);
    EXPECT_EQ(recent->getItemCount(), 1u);
    EXPECT_EQ(recent->getItem(0), running);
    menu->animateSelf();
    EXPECT_EQ(captionsOf(*recent), (std::vector<std::string>{second, first}));
}

TEST_F(MainMenuRecentTest, WorkspaceSubmenuListsJsonFilesInByteOrder)
{
    const std::filesystem::path workspaces = Workspace::getFolder();
    std::filesystem::create_directories(workspaces);
    for (const char* name : {"Modeling.json", "animation.json", "Baking.json", "notes.JSON", "layout.json.bak",
                             "a;b.json", ".json"})
        std::ofstream(workspaces / name) << "{}";
    Preferences::Global.activeWorkspace = "Modeling";
    SmartReference<MainMenu> menu(new MainMenu());
    Menu* submenu = menu->getWorkspaceMenu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(captionsOf(*submenu),
              (std::vector<std::string>{"Baking", "Modeling", "animation", "", "Reset Workspace", "Add Workspace",
                                        "Delete Workspace", "", "Reset Default Workspaces"}));
    EXPECT_STREQ(submenu->getItem(0)->keyBind.name, "workspace_Baking");

    auto registered = [] {
        std::set<std::string> ids;
        for (const KeybindUIData& data : UserKeys::getAllKeybinds())
            if (data.id.rfind("workspace_", 0) == 0)
                ids.insert(data.id);
        return ids;
    };
    EXPECT_EQ(registered(), (std::set<std::string>{"workspace_Baking", "workspace_Modeling", "workspace_animation"}));

    // A refresh withdraws the commands of workspaces that went.
    std::filesystem::remove(workspaces / "Modeling.json");
    menu->refreshWorkspaceMenu();
    EXPECT_EQ(registered(), (std::set<std::string>{"workspace_Baking", "workspace_animation"}));
    EXPECT_EQ(submenu->getItem(1)->caption, "animation");

    EXPECT_FALSE(MainMenu::isWorkspaceMenuName("a;b"));
    EXPECT_FALSE(MainMenu::isWorkspaceMenuName("../x"));
    EXPECT_TRUE(MainMenu::isWorkspaceMenuName("Texture"));
    Preferences::Global.activeWorkspace.clear();
}

}  // namespace
}  // namespace qorv
