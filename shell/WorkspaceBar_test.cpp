/*
 * Drives the workspace bar through its public calls and callbacks, with real tab bars and with
 * files written to the workspace folder. No frame loop runs, so a test calls animateSelf itself
 * where the bar needs a tick. Tests that fill the bar from that folder without the editor reset
 * Preferences::Global before and after, because a refresh both reads and writes it. The last test
 * runs inside an editor fixture and checks what the callbacks bound by forEditor do to the
 * editor's queue.
 */
#include "shell/WorkspaceBar.h"

#include "app/Preferences.h"
#include "app/UserKeys.h"
#include "core/FileSystem.h"
#include "gui/Workspace.h"
#include "gui/docking/Tab.h"
#include "scene/EditorTestSupport.h"
#include "gui/GUIDraw.h"
#include "gui/docking/TabBar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

TEST(WorkspaceBarTest, TabsOrderCyclingAndCallbacks)
{
    {
        SmartReference<WorkspaceBar> bar(new WorkspaceBar());
        EXPECT_EQ(WorkspaceBar::getInstance(), bar.get());
        bar->setBounds(GUIRect(0, 0, 600, 24));
        std::vector<std::string> chosen;
        bar->onSelect = [&](const std::string& name) { chosen.push_back(name); };
        for (const char* name : {"Classic", "Paint", "Bake"})
            bar->addWorkspace(name);
        bar->setBounds(GUIRect(0, 0, 600, 24));
        EXPECT_EQ(bar->getWorkspaceOrder(), "Classic;Paint;Bake;");
        // Each added tab takes the selection, so the last one holds it.
        EXPECT_EQ(bar->getSelected(), "Bake");

        bar->cycleNext();  // wraps to the first
        bar->cyclePrev();
        bar->cyclePrev();
        // The steps start at "Bake": next wraps to "Classic", prev wraps back to "Bake", and prev
        // again reaches "Paint". onSelect was set before the tabs were added, so a list of exactly
        // three also shows that adding a tab reports nothing.
        EXPECT_EQ(chosen, (std::vector<std::string>{"Classic", "Bake", "Paint"}));
        EXPECT_EQ(bar->getSelected(), "Paint");

        bar->removeWorkspace("Classic");
        bar->setBounds(GUIRect(0, 0, 600, 24));
        EXPECT_EQ(bar->getWorkspaceOrder(), "Paint;Bake;");
        EXPECT_EQ(bar->getSelected(), "Paint") << "removing another tab keeps the selection";

        // The workspace keys step through the tabs.
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        Input in;
        // Ctrl and "]" are the loaded default for the next workspace, which leads from "Paint" to
        // "Bake".
        in.keys[Input::Ctrl].down = in.keys[Input::RightBracket].down = true;
        in.finalize(0.0);
        bar->globalInputKey(in);
        EXPECT_EQ(bar->getSelected(), "Bake");
        // The key bindings are global, so they are emptied again for the tests that follow.
        UserKeys::clear();
    }
    // The block above held the only reference to the bar, so its destructor has run and cleared
    // the instance.
    EXPECT_EQ(WorkspaceBar::getInstance(), nullptr);
    GUIDraw::destroy();
}

// Workspace files in the test's own per-user folder.
void writeWorkspaceBarFiles(const std::vector<std::string>& names)
{
    const std::string folder = Workspace::getFolder();
    // A fatal assertion ends this helper only; the test that called it goes on.
    ASSERT_FALSE(folder.empty());
    FileSystem::createFolder(folder.c_str());
    // The bar goes by file names and does not open the files, so "{}" is enough content.
    for (const std::string& name : names)
        std::ofstream(FileSystem::joinPath(folder.c_str(), name.c_str())) << "{}";
}

std::string workspaceBarTabs(const WorkspaceBar& bar) { return bar.getWorkspaceOrder(); }

TEST(WorkspaceBarTest, TabsFollowTheStoredOrderThenTheFolder)
{
    Preferences::Global.reset();
    writeWorkspaceBarFiles({"Baking.json", "Scene.json", "Texture.json", "notes.JSON", "Modeling.json"});
    SmartReference<WorkspaceBar> bar(new WorkspaceBar());
    bar->setBounds(GUIRect(0, 0, 900, 24));
    // Splitting at ";" gives empty pieces, "Texture", "Scene" and "Gone". The empty ones are
    // skipped and "Gone" fails the file check, which leaves "Texture;Scene;" at the front.
    Preferences::Global.workspaceOrder = ";;Texture;;Scene;Gone;";
    bar->refreshWorkspaceTabs();
    const std::string order = workspaceBarTabs(*bar);
    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // prefix test.
    EXPECT_EQ(order.rfind("Texture;Scene;", 0), 0u) << order;
    // These two are not in the stored order. They must appear, but the test leaves open which
    // comes first.
    EXPECT_NE(order.find("Baking;"), std::string::npos) << order;
    EXPECT_NE(order.find("Modeling;"), std::string::npos) << order;
    EXPECT_EQ(order.find("notes"), std::string::npos) << "only exactly \".json\"";
    EXPECT_EQ(order.find("Gone"), std::string::npos) << "a name without a file is dropped";
    EXPECT_EQ(Preferences::Global.workspaceOrder, order) << "the order is stored again";
    Preferences::Global.reset();
    GUIDraw::destroy();
}

// A folder whose order was never stored (a headless run installed it) shows the
// shipped workspaces in their order, whatever order the folder lists its files in;
// others follow.
TEST(WorkspaceBarTest, WithoutAStoredOrderTheShippedWorkspacesComeInTheirOrder)
{
    Preferences::Global.reset();
    writeWorkspaceBarFiles({"Animate.json", "Render.json", "Mine.json", "Setup.json", "Texture.json", "Classic.json"});
    SmartReference<WorkspaceBar> bar(new WorkspaceBar());
    bar->setBounds(GUIRect(0, 0, 900, 24));
    bar->refreshWorkspaceTabs();
    // "Mine" is not a shipped name, so it comes last although it was written third.
    EXPECT_EQ(workspaceBarTabs(*bar), "Classic;Setup;Texture;Render;Animate;Mine;");
    Preferences::Global.reset();
    GUIDraw::destroy();
}

TEST(WorkspaceBarTest, TheAddTabStaysVisibleRightOfTheTabs)
{
    SmartReference<WorkspaceBar> bar(new WorkspaceBar());
    // Forty such names want far more than 500 points, which pushes the tab bar to its limit.
    for (int i = 0; i < 40; ++i)
        bar->addWorkspace("A rather long workspace name " + std::to_string(i));
    bar->setBounds(GUIRect(0, 0, 500, 24));
    // The "+" tab takes 32 points, or more when its caption needs it.
    const float addWidth = bar->getAddTabBar()->getBounds().getWidth();
    EXPECT_GE(addWidth, 32.0f);
    float w = 0, h = 0;
    bool sx = false, sy = false;
    bar->getAddTabBar()->getDesiredSize(w, h, sx, sy);
    EXPECT_GT(addWidth, w) << "the + tab is shown whole, without scroll buttons";
    // With a 32-point "+" the tabs end at 500 - 32 = 468, and "+" runs from 467 to 499,
    // overlapping them by one point.
    EXPECT_FLOAT_EQ(bar->getTabBar()->getBounds().getWidth(), 500.0f - addWidth) << "limited to the width - 32";
    EXPECT_FLOAT_EQ(bar->getAddTabBar()->getBounds().getX0(), 500.0f - addWidth - 1.0f);
    EXPECT_LE(bar->getAddTabBar()->getBounds().getX1(), 500.0f);

    bar->clearWorkspaces();
    bar->addWorkspace("One");
    bar->setBounds(GUIRect(0, 0, 500, 24));
    EXPECT_LT(bar->getTabBar()->getBounds().getWidth(), 200.0f) << "a short bar is as wide as its tabs";
    EXPECT_GT(bar->getTabBar()->getBounds().getWidth(), 20.0f) << "and its tab is shown";
    EXPECT_FLOAT_EQ(bar->getAddTabBar()->getBounds().getX0(), bar->getTabBar()->getBounds().getX1() - 1.0f);
    Input input;
    // The one tab ends before x = 200, so nothing lies under x = 490.
    EXPECT_EQ(bar->createContextMenu(490.0f, 2.0f, input), nullptr) << "no tab there: no menu";
    GUIDraw::destroy();
}

TEST(WorkspaceBarTest, RenamesToUnsafeNamesAreRefusedAndTheTabsRebuiltLater)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {{"Paint 2", true}, {"a;b", false}, {"a/b", false}, {"..", false}, {"a\\b", false},
                          {"tab\there", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(WorkspaceBar::isAcceptedName(c.name), c.accepted) << c.name;

    Preferences::Global.reset();
    writeWorkspaceBarFiles({"Paint.json"});
    SmartReference<WorkspaceBar> bar(new WorkspaceBar());
    bar->setBounds(GUIRect(0, 0, 600, 24));
    bar->refreshWorkspaceTabs();
    int renames = 0;
    bar->onRename = [&](const std::string&, const std::string&) { ++renames; };
    ASSERT_TRUE(bar->getTabBar()->onRename);
    // Calls the handler the bar gave its tab bar, as a typed name would. The refusal must not
    // reach the owner's onRename, but it does ask for a rebuild.
    bar->getTabBar()->onRename("Paint", "Pa;int");
    EXPECT_EQ(renames, 0);
    bar->animateSelf();  // the next tick rebuilds from the files
    EXPECT_EQ(workspaceBarTabs(*bar), "Paint;");
    bar->getTabBar()->onRename("Paint", "Paint 2");
    // An accepted name is passed on once; the bar itself renames no file.
    EXPECT_EQ(renames, 1);
    Preferences::Global.reset();
    GUIDraw::destroy();
}

// Supplies the editor used below. The bar's callbacks reach it through Editor::Main, so both must
// be the same object.
struct WorkspaceBarEditorTest : testing::EditorFixture {};

TEST_F(WorkspaceBarEditorTest, ChoosingATabSavesTheActiveOneAndQueuesTheLoad)
{
    // The bar shows names that have a file, so both workspaces are saved before it is filled.
    editor->saveWorkspace("Left");
    editor->saveWorkspace("Right");
    Preferences::Global.activeWorkspace = "Left";
    SmartReference<WorkspaceBar> bar = WorkspaceBar::forEditor();
    bar->setBounds(GUIRect(0, 0, 600, 24));
    bar->animateSelf();  // the editor's bar fills itself on its first tick
    ASSERT_NE(bar->getWorkspaceOrder().find("Right;"), std::string::npos);
    EXPECT_EQ(bar->getSelected(), "Left");

    bar->onSelect("Left");
    EXPECT_EQ(editor->getQueuedWorkspaceOperation(), Editor::WorkspaceNone) << "the active one: nothing";
    // Runs the same callback as a click on the tab: "Left" is saved, "Right" is queued, and the
    // preference and the selection move at once.
    bar->onSelect("Right");
    EXPECT_EQ(editor->getQueuedWorkspaceOperation(), Editor::WorkspaceLoad);
    EXPECT_EQ(editor->getQueuedWorkspaceName(), "Right");
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Right") << "at once, before the load runs";
    EXPECT_EQ(bar->getSelected(), "Right");

    // "+" makes a workspace of the current layout; its tab comes on the next tick.
    const unsigned before = bar->getTabBar()->getNumTabs();
    bar->onAdd();
    bar->animateSelf();
    EXPECT_EQ(bar->getTabBar()->getNumTabs(), before + 1);
    EXPECT_EQ(bar->getSelected(), Preferences::Global.activeWorkspace);
    EXPECT_EQ(bar->getAddTabBar()->getSelectedTab(), nullptr) << "the + tab is never left selected";

    // A workspace operation the bar did not ask for shows on the next tick.
    editor->saveWorkspace("Later");
    // Nothing asks the bar for a refresh here. The changed active name alone makes animateSelf
    // rebuild, and the new file then gives the tab.
    Preferences::Global.activeWorkspace = "Later";
    bar->animateSelf();
    EXPECT_NE(bar->getWorkspaceOrder().find("Later;"), std::string::npos);
    EXPECT_EQ(bar->getSelected(), "Later");
}

}  // namespace
}  // namespace qorv
