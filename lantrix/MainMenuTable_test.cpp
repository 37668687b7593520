// The main menu's command table on a headless frame: the whole bar dumped against the
// table (captions, command ids, order, separators, submenus), the Texture entries
// refused without a project by mouse and by hotkey, and the Render Mode bindings.
#include "lantrix/MainMenu.h"

#include "app/Input.h"
#include "app/Preferences.h"
#include "app/UserKeys.h"
#include "core/Log.h"
#include "gui/GuiTestSupport.h"
#include "gui/MenuBar.h"
#include "lantrix/MainMenuActions.h"
#include "library/LibraryHelper.h"
#include "python/PluginSystem.h"
#include "scene/History.h"
#include "shell/ShellWindows.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Builds the main menu on a headless GUI frame, or calls its static commands directly, and
// compares the outcome with fixed expectations. Tests reach entries through the menu bar and run
// them with selectItem or by feeding key events to checkGlobalInput. What an entry did is read
// back from process-wide state: the history hint, the log, the preferences and the selected
// texture project. That state outlives a test, so the fixture resets part of it around each one
// and the tests clear the rest before measuring. The help page test stands apart, without the
// fixture, and observes a small script placed on PATH.
class MainMenuTableTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs, so
    // TearDown has to cope with a setup that stopped at its first line.
    void SetUp() override
    {
        ASSERT_NE(gui.start(800, 600), nullptr);
        // Clearing before loading makes the default table the only source of bindings, which the
        // id check and the Alt+A presses below depend on.
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        Preferences::Global.updateCheck = false;
        ShellWindows::create(nullptr, 3);
        LayerProject::selected = nullptr;
    }
    void TearDown() override
    {
        // The projects the tests select are owned by local unique_ptrs and are already destroyed
        // when TearDown runs. The static pointer is reset first so that nothing called below can
        // follow it.
        LayerProject::selected = nullptr;
        gui.stop();
        ShellWindows::destroy();
        PluginSystem::destroyMain();
        UserKeys::clear();
    }

    test::HeadlessGui gui;
};

// One line per entry: "> " per submenu level, then "---" for a separator or the caption
// in quotes followed by its command id when it has one. The Plugins submenu is the plug-in
// system's, so its entries are left out.
void dumpMenuTable(const Menu& menu, int depth, std::ostringstream& out)
{
    for (unsigned i = 0; i < menu.getItemCount(); ++i) {
        const Menu::MenuItem* item = menu.getItem(int(i));
        // The prefix repeats once per level: "Blur" sits two submenus below the Texture menu, so
        // depth is 2 and its line starts with "> > ".
        for (int d = 0; d < depth; ++d)
            out << "> ";
        // Both conditions are needed: a submenu whose caption was lost still prints as "" with its
        // children, instead of passing for a separator.
        if (item->caption.empty() && !item->submenu) {
            out << "---\n";
            continue;
        }
        out << '"' << item->caption << '"';
        // An empty name means no command id. A binding with a hash but no name gets its own text,
        // which occurs nowhere in the expected table, so it fails the comparison instead of
        // looking like an unbound entry.
        if (item->keyBind.name[0] != '\0')
            out << ' ' << item->keyBind.name;
        else if (item->keyBind.hash != 0)
            out << " (unnamed binding)";
        out << '\n';
        // Only the children are skipped; the "Plugins" line itself has been written above and
        // stays part of the comparison.
        if (item->submenu && item->caption != "Plugins")
            dumpMenuTable(*item->submenu, depth + 1, out);
    }
}

// The text is compared byte for byte, so the trailing space in "Add Layer Mask " counts, and so do
// the absence of a newline before "File" and the one after the last entry. Bar titles stand
// without quotes, entries with them. The Render Mode lines match the bindings for renderer 0:
// Raster has no id, the other two carry their own.
const char* const kMainMenuTable = R"(File
"New Scene" file_new_scene
"Open Scene..." file_open_scene
"Open Recent"
---
"Save Scene" file_save_scene
"Save Scene As..." file_save_scene_as
"Save Backup" file_save_backup
"Revert..." file_revert
---
"Import..." file_import
"Export..." file_export
"Export Selected..." file_export_selected
---
"Open Scene Folder..." file_open_scene_folder
---
"Save Scene to Library..." file_save_scene_to_library
"Save Selected Objects to Library..." file_save_selected_objects_to_library
---
"Quit" file_quit
Edit
"Undo" edit_undo
"Redo" edit_redo
---
"Undo Camera" edit_undo_camera
"Redo Camera" edit_redo_camera
---
"Templates"
> "Set Template Scene..." edit_templates_set_template_scene
> "Clear Template Scene..." edit_templates_clear_template_scene
> ---
> "Set Template Material..." edit_templates_set_template_material
> "Clear Template Material..." edit_templates_clear_template_material
"Plugins"
---
"Preferences..." edit_preferences
"Hotkeys..." edit_hotkeys
View
"Hide/Show Selection" view_toggle_visibility
"Show All" view_show_all
"Deselect" view_deselect
---
"Frame Selection" view_frame_selection
"Frame Scene" view_frame_scene
---
"Next Viewport Mode" view_next_vp_mode
"Previous Viewport Mode" view_prev_vp_mode
"Default Viewport Mode" view_default_vp_mode
"Maximize Viewport" view_maximize_vp
---
"Show Guides" view_show_guides
"Selection Behavior"
> "None" view_selection_behavior_none
> "Selection Highlights" view_selection_behavior_highlights
> "Selection Outline" view_selection_behavior_outline
Scene
"Add Object"
> "Camera" scene_add_camera
> "Turntable" scene_add_turntable
> ---
> "Light"
> > "Directional" scene_add_directional_light
> > "Spot" scene_add_spot_light
> > "Omni" scene_add_omni_light
> "Sky" scene_add_sky
> "Fog" scene_add_fog
> ---
> "Backdrop" scene_add_backdrop
> "Shadow Catcher" scene_add_shadow_catcher
> ---
> "Bake Project" scene_add_bake_project
> "Texture Project" scene_add_texture_project
---
"Group Selection"
"Duplicate Selection"
"Lock Selection" scene_lock_selection
Texture
"New Texture Project"
---
"Add Layer Mask " texture_add_layer_mask
"Delete Layer Mask" texture_delete_layer_mask
---
"Add Paint Layer" texture_add_paint_layer
"Add Fill Layer" texture_add_fill_layer
"Add Decal Layer" texture_add_decal_layer
"Add Layer"
> "Adjustments"
> > "Blur" texture_add_adjustments_blur
> > "Curves" texture_add_adjustments_curves
> > "Gradient Map" texture_add_adjustments_gradient_map
> > "Hue / Saturation" texture_add_adjustments_hue_saturation
> > "Invert" texture_add_adjustments_invert
> > "Levels" texture_add_adjustments_levels
> > "Sharpen" texture_add_adjustments_sharpen
> > "Recolor" texture_add_adjustments_recolor
> "Processors"
> > "Color Selection" texture_add_processors_color_selection
> > "Curvature" texture_add_processors_curvature
> > "Direction" texture_add_processors_direction
> > "Dirt" texture_add_processors_dirt
> > "Height" texture_add_processors_height
> > "Occlusion" texture_add_processors_occlusion
> > "Scratch" texture_add_processors_scratch
> > "Thickness" texture_add_processors_thickness
> "Procedurals"
> > "Cellular" texture_add_procedurals_cellular
> > "Checkered" texture_add_procedurals_checkered
> > "Clouds" texture_add_procedurals_clouds
> > "Gradient" texture_add_procedurals_gradient
> > "Perlin" texture_add_procedurals_perlin
> > "Tiles" texture_add_procedurals_tiles
> > "Turbulence" texture_add_procedurals_turbulence
> > "Voronoi" texture_add_procedurals_voronoi
---
"Previous Map" texture_prev_map
"Next Map" texture_next_map
---
"Selected Layer Color"
> "Gray"
> "Red"
> "Orange"
> "Yellow"
> "Green"
> "Cyan"
> "Blue"
> "Purple"
"Group Layers"
"Ungroup" texture_ungroup
"Duplicate Selected Layers"
"Delete Selected Layers"
"Rasterize"
> "Layer" texture_rasterize_layer
> "Layer With Children" texture_rasterize_layer_with_children
> "Mask" texture_rasterize_mask
"Merge Selection" texture_merge_selected_layers
---
"Select"
> "All" texture_select_all
> "None" texture_select_none
> "Invert" texture_select_invert
---
"Export Material Copy"
"Collapse Texture Project"
"Collapse Bake Project"
Material
"New Material" material_create_new
---
"Import..." material_import
"Export..." material_export
---
"Duplicate Selected"
"Clear Unused" material_clear_unused
---
"Apply to Selection" material_apply_to_selection
Render
"Viewport" render_viewport
"Viewport to Clipboard" render_vp_to_clipboard
---
"All Images" render_all_imgs
"All Videos" render_all_vids
---
"Bake All" render_bake_all
---
"Open When Done" render_open_when_done
---
"Render Mode"
> "Raster"
> "Hybrid" render_mode_enable_hybrid
> "Ray Tracing" render_mode_enable_raytracing
"Render Options..." render_options
Window
"Scene" window_scene
"Render"
"Materials" window_materials
"History" window_history
---
"Library" window_library
---
"Tool Settings" window_tool_settings
---
"Layers" window_layers
"Layer Settings" window_layer_settings
---
"Timeline" window_timeline
"Keyframes" window_keyframes
---
"Workspace Bar" window_workspace_bar
"Status Bar" window_status_bar
---
"Workspace"
> ---
> "Reset Workspace" window_reset_workspace
> "Add Workspace" window_add_workspace
> "Delete Workspace" window_delete_workspace
> ---
> "Reset Default Workspaces" window_reset_default_workspace
Help
"About" help_about
---
"Tutorials" help_tutorials
"Documentation" help_docs
"Python API Reference" help_python_api_ref
---
"Send Feedback..." help_send_feedback
---
"Dev"
> "GUI Skin..."
> "Reload GUI"
> ---
> "Reload Shaders" help_dev_reload_shaders
> "Performance..." help_dev_performance
> ---
> "View Log"
> "Console..." help_dev_console
)";

// Makes two passes over the same menus: the first turns them into text for the table, the second
// checks each entry's flags and id. A renamed, moved or added entry needs the same change in the
// table.
TEST_F(MainMenuTableTest, TheBarHoldsTheWholeCommandTable)
{
    SmartReference<MainMenu> menu(new MainMenu());
    std::ostringstream dump;
    for (const MenuBar::MenuRef& ref : menu->getMenuBar()->getMenus()) {
        dump << ref.menu->getText() << '\n';
        dumpMenuTable(*ref.menu, 0, dump);
    }
    EXPECT_EQ(dump.str(), kMainMenuTable);
    // Check marks come only from predicates; no entry is checkable by itself, and every
    // id is a bound hotkey command of the default table.
    std::set<std::string> registered;
    for (const KeybindUIData& data : UserKeys::getAllKeybinds())
        registered.insert(data.id);
    // Unknown ids are gathered into one string, so a single failure names all of them.
    std::ostringstream unbound;
    // The lambda calls itself through this variable, which therefore needs a spelled-out type and
    // capture by reference. Unlike the dump, this walk also enters the Plugins submenu, so
    // bindings there must be registered too.
    Function<void(const Menu&)> visit = [&](const Menu& m) {
        for (unsigned i = 0; i < m.getItemCount(); ++i) {
            const Menu::MenuItem* item = m.getItem(int(i));
            EXPECT_FALSE(item->checkable) << item->caption;
            if (item->keyBind.name[0] != '\0' && !registered.count(item->keyBind.name))
                unbound << item->keyBind.name << ' ';
            if (item->submenu)
                visit(*item->submenu);
        }
    };
    for (const MenuBar::MenuRef& ref : menu->getMenuBar()->getMenus())
        visit(*ref.menu);
    EXPECT_EQ(unbound.str(), "");
    // The dump shows that these submenus exist but not that the accessors return anything, hence
    // the separate checks.
    EXPECT_NE(menu->getRecentMenu(), nullptr);
    EXPECT_NE(menu->getWorkspaceMenu(), nullptr);
    EXPECT_NE(menu->getRenderModeMenu(), nullptr);
}

// The entry of the running renderer has no binding, and when that is not Raster, its toggle id
// moves to Raster. With renderer 1, Raster holds the hybrid id, Hybrid holds none and Ray Tracing
// keeps its own, so the same key leads back. Values outside 0 to 2 bind nothing.
TEST_F(MainMenuTableTest, RenderModeBindingsFollowTheRenderer)
{
    const struct {
        int renderer;
        const char* raster;
        const char* hybrid;
        const char* rayTracing;
    } cases[] = {
        {0, "", "render_mode_enable_hybrid", "render_mode_enable_raytracing"},
        {1, "render_mode_enable_hybrid", "", "render_mode_enable_raytracing"},
        {2, "render_mode_enable_raytracing", "render_mode_enable_hybrid", ""},
        {3, "", "", ""},
        {-1, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        // The array index is the entry's position in the submenu: 0 Raster, 1 Hybrid, 2 Ray
        // Tracing.
        const char* expected[3] = {c.raster, c.hybrid, c.rayTracing};
        for (int entry = 0; entry < 3; ++entry) {
            const KeyBind bind = MainMenu::renderModeBinding(entry, c.renderer);
            EXPECT_STREQ(bind.name, expected[entry]);
            // Name and hash must agree: the hash is zero exactly when the name is empty. The
            // dump's "(unnamed binding)" case is the opposite situation.
            EXPECT_EQ(bind.hash == 0, expected[entry][0] == '\0');
        }
    }
}

// Returns the submenu under the caption, not the entry. Null means either that no direct child has
// the caption or that the first one that does has no submenu; deeper levels are not searched.
const Menu* findMenuTableEntry(const Menu& menu, const char* caption)
{
    for (unsigned i = 0; i < menu.getItemCount(); ++i)
        if (menu.getItem(int(i))->caption == caption)
            return menu.getItem(int(i))->submenu.get();
    return nullptr;
}

// Without a selected texture project no project entry runs, by mouse or by hotkey; with
// one they do, and the Select entries reach the paint selection (each leaves its undo
// step's name; an empty project has no tile to invert, so Invert leaves none).
TEST_F(MainMenuTableTest, TextureEntriesNeedASelectedProject)
{
    SmartReference<MainMenu> menu(new MainMenu());
    const Menu* texture = nullptr;
    for (const MenuBar::MenuRef& ref : menu->getMenuBar()->getMenus())
        if (std::string(ref.menu->getText()) == "Texture")
            texture = ref.menu.get();
    ASSERT_NE(texture, nullptr);
    Menu* select = const_cast<Menu*>(findMenuTableEntry(*texture, "Select"));
    ASSERT_NE(select, nullptr);

    // Sends both key downs and then both key ups within a single tick. Each call starts from a
    // fresh Input, so no key stays held between presses.
    auto pressAltA = [&] {
        Input input{};
        for (bool down : {true, false}) {
            input.keyEvent(Input::Alt, down);
            input.keyEvent(Input::A, down);
        }
        input.finalize(0.0);
        menu->checkGlobalInput(input);
    };

    // Reading the hint also clears it, so the empty hint expected after the refused entries cannot
    // be spoiled by an earlier one.
    History::getAndClearHint();
    for (unsigned i = 0; i < texture->getItemCount(); ++i) {
        const Menu::MenuItem* item = texture->getItem(int(i));
        // Separators have nothing to run, and "New Texture Project" is the one entry that must
        // work without a project. Entries that merely open a submenu are tried as well and must be
        // refused too.
        if (item->caption.empty() || item->caption == "New Texture Project")
            continue;
        EXPECT_FALSE(const_cast<Menu*>(texture)->selectItem(int(i), true)) << item->caption;
    }
    pressAltA();
    EXPECT_EQ(History::getAndClearHint(), "");

    auto project = std::make_unique<LayerProject>();
    LayerProject::selected = project.get();
    // The menu is the same object that refused this key a moment ago, so the selection has to be
    // looked up at each press and not when the menu is built.
    pressAltA();
    EXPECT_EQ(History::getAndClearHint(), "Select All");

    const struct {
        const char* caption;
        const char* hint;
    } entries[] = {{"All", "Select All"}, {"None", "Deselect"}, {"Invert", ""}};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.caption);
        int index = -1;
        for (unsigned i = 0; i < select->getItemCount(); ++i)
            if (select->getItem(int(i))->caption == entry.caption)
                index = int(i);
        ASSERT_GE(index, 0);
        // The log is copied before and after the action and searched only from the old length
        // onwards, so messages from earlier steps cannot fail this entry.
        std::string before;
        Log::getBuffer(before, false);
        EXPECT_TRUE(select->selectItem(index, true));
        EXPECT_EQ(History::getAndClearHint(), entry.hint);
        std::string after;
        Log::getBuffer(after, false);
        EXPECT_EQ(after.find("not available in this build", before.size()), std::string::npos);
    }
}

// File > Save Selected Objects to Library asks for a USD asset of the selection; while
// the program has installed no USD asset window that is an error, never silence.
TEST_F(MainMenuTableTest, SaveSelectedObjectsToLibraryAsksForAnAssetOfTheSelection)
{
    SmartReference<MainMenu> menu(new MainMenu());
    Menu* file = nullptr;
    for (const MenuBar::MenuRef& ref : menu->getMenuBar()->getMenus())
        if (std::string(ref.menu->getText()) == "File")
            file = ref.menu.get();
    ASSERT_NE(file, nullptr);
    int index = -1;
    for (unsigned i = 0; i < file->getItemCount(); ++i)
        if (file->getItem(int(i))->caption == "Save Selected Objects to Library...")
            index = int(i);
    ASSERT_GE(index, 0);

    // The hook below is a lambda without captures, so it can reach the record only because it is
    // static. A static keeps its contents when the test is repeated in one process, hence the
    // clear.
    static std::vector<bool> sAsked;
    sAsked.clear();
    LibraryHelper::openUsdAssetWindow = [](bool selectedOnly) { sAsked.push_back(selectedOnly); };
    EXPECT_TRUE(file->selectItem(index, true));
    // Removing the hook sets up the second half, where no window is installed, and keeps it from
    // leaking into later tests.
    LibraryHelper::openUsdAssetWindow = nullptr;
    // Comparing whole vectors also checks the count: exactly one request, and it was for the
    // selection only.
    EXPECT_EQ(sAsked, std::vector<bool>{true});

    // Emptied so that the message read below can only come from the second call.
    Log::clearLastError();
    file->selectItem(index, true);
    std::string error;
    Log::getLastError(error);
    EXPECT_EQ(error, "saving objects to the library as USD is not available");
}

// Next Map wraps from the last channel to the first; Previous Map stops at the first.
TEST_F(MainMenuTableTest, MapStepsWrapForwardAndStopAtTheFirst)
{
    auto project = std::make_unique<LayerProject>();
    project->channels = ChannelBitmask();
    for (int32_t channel : {1, 2, 5})
        project->channels.set(channel);
    // The channels' order is asked from the mask and not assumed to be 1, 2, 5. Three channels
    // keep the second apart from the last, so a plain step and a wrap give different results.
    const int32_t first = project->channels.firstOrdered();
    const int32_t second = project->channels.nextOrdered(first);
    const int32_t last = project->channels.lastOrdered();
    ASSERT_NE(first, last);
    MainMenuActions::stepMap(true);  // no project: nothing
    LayerProject::selected = project.get();

    project->activeChannel = first;
    MainMenuActions::stepMap(true);
    EXPECT_EQ(project->getActiveChannel(), second);
    project->activeChannel = last;
    MainMenuActions::stepMap(true);
    EXPECT_EQ(project->getActiveChannel(), first);
    // Continues from the wrap above: the first channel is active, and stepping back must leave it
    // there.
    MainMenuActions::stepMap(false);
    EXPECT_EQ(project->getActiveChannel(), first);
    project->activeChannel = second;
    MainMenuActions::stepMap(false);
    EXPECT_EQ(project->getActiveChannel(), first);
}

// "Open When Done" flips the preference and writes the preferences file each time.
TEST_F(MainMenuTableTest, OpenWhenDoneWritesThePreferencesOnEveryToggle)
{
    const std::string path = Preferences::getPreferredPath();
    ASSERT_FALSE(path.empty());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The checks are relative to the value found, so the test works from either setting, and the
    // second toggle puts it back.
    const bool before = Preferences::Global.autoOpenRenders;
    MainMenu::onToggleOpenWhenDone(nullptr, nullptr);
    EXPECT_NE(Preferences::Global.autoOpenRenders, before);
    ASSERT_TRUE(std::filesystem::exists(path));
    // A separate object is filled from the file, so a toggle that changed only the value in memory
    // would fail here.
    Preferences written;
    ASSERT_TRUE(written.fromFile(path.c_str()));
    EXPECT_EQ(written.autoOpenRenders, !before);
    MainMenu::onToggleOpenWhenDone(nullptr, nullptr);
    EXPECT_EQ(Preferences::Global.autoOpenRenders, before);
    ASSERT_TRUE(written.fromFile(path.c_str()));
    EXPECT_EQ(written.autoOpenRenders, before);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The help pages reach the opener as one argument, and only web addresses do.
TEST(MainMenuHelpPages, OnlyWebAddressesReachTheOpenerAsOneArgument)
{
    // The process id keeps test processes running side by side from sharing a script or a record
    // file.
    const std::string bin = ::testing::TempDir() + "/help-opener-" + std::to_string(::getpid());
    std::filesystem::create_directories(bin);
    const std::string record = bin + "/argv.txt";
    {
        // The inner block closes the stream before the script is run: its text must be flushed,
        // and Linux refuses to execute a file that is still open for writing.
        std::ofstream script(bin + "/xdg-open");
        // Appends one line per run: the argument count, a bar, then the first argument.
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record << "'\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    // The folder goes in front so that its xdg-open is found before an installed one.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    struct Case {
        const char* address;
        bool opened;
    };
    // Only the last case begins with the https scheme. The third merely contains it, so searching
    // for it anywhere in the text would not do. The spaces and the semicolon in the last one would
    // raise the argument count above 1 if a shell split the address.
    const Case cases[] = {
        {"", false},
        {"file:///etc/passwd", false},
        {"-x https://a.invalid", false},
        {"javascript:alert(1)", false},
        {"https://docs.invalid/python api; rm -rf ~", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainMenuActions::openHelpPage("Documentation", c.address), c.opened) << c.address;
    setenv("PATH", oldPath.c_str(), 1);
    // The opener runs detached: wait for its whole line (the file exists before the
    // line is written), with a bound only against a program that never runs.
    std::string text;
    // At most 12000 passes of 10 ms, about two minutes. Each pass opens the file again, and while
    // it does not exist the text simply stays empty.
    for (int i = 0; i < 12000 && (text.empty() || text.back() != '\n'); ++i) {
        std::ifstream in(record);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (text.empty() || text.back() != '\n')
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The whole record is compared, so a line already written for a refused address would fail
    // here too.
    EXPECT_EQ(text, "1|https://docs.invalid/python api; rm -rf ~\n");
    std::filesystem::remove_all(bin);
}

}  // namespace
}  // namespace qorv
