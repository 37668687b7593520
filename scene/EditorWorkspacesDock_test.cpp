// Workspaces built into live frames and saved back from them, on headless frames.
#include "scene/Editor.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "gui/docking/DockTestKit.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowStack.h"
#include "gui/Workspace.h"
#include "scene/EditorTestSupport.h"
#include "scene/MaterialWindow.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qorv {
namespace {

// Frames live on the desktop member, so it is installed as the platform before the editor is used
// and taken away only after every frame has been destroyed. The tests go through real files: a
// layout is written, loaded into live frames, and often saved and read back to see what the frames
// kept.
class EditorWorkspacesDockTest : public testing::EditorFixture {
protected:
    void beforeEditor() override
    {
        docktest::setUpArt();
        UIFrame::setPlatform(&desktop);
        const std::string folder = Workspace::getFolder();
        // Made up front because one test writes its file with a plain ofstream, which does not
        // create missing folders.
        FileSystem::createFolder(folder.c_str());
    }
    void afterEditor() override
    {
        // Frames go while their platform is still set; the other order would leave them without
        // the platform they were made on.
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
    }
    // Writes the layout under the name, loads it and lets new frames join the list.
    void load(const Workspace& layout, const char* name)
    {
        // A failed ASSERT returns from this helper alone and the calling test goes on, so callers
        // assert again on the dock or the frame count before they index into anything.
        ASSERT_TRUE(layout.writeToFile(name));
        ASSERT_TRUE(editor->loadWorkspace(name));
        UIFrame::updateAll();
    }
    // Null when there is no main frame or it has no root yet, so tests assert on it before use.
    static WindowDock* mainDock()
    {
        UIFrame* main = UIFrame::getMainFrame();
        return main && main->getRoot() ? main->getRoot()->getDock() : nullptr;
    }
    // A floating frame of one column, one row, one stack holding the ids.
    static Workspace::FrameDesc floating(const std::vector<std::string>& ids, int x, int y, int width, int height,
                                         bool visible = true)
    {
        // Every level gets the frame's full size, so the nested sizes agree. The visible argument
        // reaches the frame alone: column, row, stack and windows stay visible, which lets a test
        // hide a frame without emptying it.
        Workspace::FrameDesc frame;
        frame.x = x, frame.y = y, frame.width = width, frame.height = height, frame.visible = visible;
        Workspace::ColumnDesc& column = frame.columns.emplace_back();
        column.width = width, column.height = height, column.visible = true;
        Workspace::RowDesc& row = column.rows.emplace_back();
        row.width = width, row.height = height, row.visible = true;
        Workspace::StackDesc& stack = row.stacks.emplace_back();
        // The first id becomes the active tab, so ids must not be empty: front() on an empty
        // vector is undefined.
        stack.width = width, stack.height = height, stack.visible = true, stack.active = ids.front();
        for (const std::string& id : ids)
            stack.windows.push_back({id, true, {}});
        return frame;
    }

    UIFrameHeadlessPlatform desktop;
};

TEST_F(EditorWorkspacesDockTest, TheDefaultLayoutBecomesTheMainDockAndSavesBack)
{
    Workspace layout;
    layout.loadDefault();
    load(layout, "Layout");
    WindowDock* dock = mainDock();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->getColumnCount(true), 3);
    for (const char* id : {"scene", "material"})
        EXPECT_TRUE(editor->isWindowVisible(id)) << id;
    EXPECT_EQ(UIFrame::getFrame("scene"), UIFrame::getMainFrame());

    // Saved from the live dock: the same columns and windows, and a second load of the
    // saved file saves the very same text.
    ASSERT_TRUE(editor->saveWorkspace("Saved"));
    Workspace saved;
    ASSERT_TRUE(saved.loadFromFile("Saved"));
    // Asserted, not expected, because the loop below indexes columns 0 to 2.
    ASSERT_EQ(saved.editor.columns.size(), 3u);
    EXPECT_EQ(saved.editor.x, 0);
    // The saved width is that of the live dock, not the number the default layout was written
    // with.
    EXPECT_EQ(saved.editor.width, int(UIFrame::getMainFrame()->getRoot()->getDockBounds().getWidth()));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(saved.editor.columns[i].rows.size(), layout.editor.columns[i].rows.size()) << i;
    ASSERT_TRUE(editor->loadWorkspace("Saved"));
    UIFrame::updateAll();
    ASSERT_TRUE(editor->saveWorkspace("Again"));
    Workspace again;
    ASSERT_TRUE(again.loadFromFile("Again"));
    // The two saves are compared with each other and not with the default's text, since the first
    // save already carries live sizes. Equal text means that a load followed by a save settles at
    // once and does not drift a little each time.
    EXPECT_EQ(again.writeText(), saved.writeText());
}

TEST_F(EditorWorkspacesDockTest, UnknownIdsLeaveTheMainFrameAndGetPlaceholdersElsewhere)
{
    Workspace layout;
    layout.loadDefault();
    // A fourth column whose only stack names nobody: stack, row and column vanish.
    Workspace::ColumnDesc extra = layout.editor.columns.back();
    // Moved past the right edge of the last column, so that the copy does not lie on top of its
    // original.
    extra.x += extra.width + 3;
    // The copy still carries the real windows of the last column. It is cut down to one row with
    // one stack, and that stack's list is replaced, so no known id is left to keep the column
    // alive.
    extra.rows.resize(1);
    extra.rows[0].stacks.resize(1);
    extra.rows[0].stacks[0].windows = {{"nosuchwindow", true, {}}};
    extra.rows[0].stacks[0].active = "nosuchwindow";
    extra.rows[0].stacks[0].autoResize = false;
    layout.editor.columns.push_back(extra);
    layout.frames.push_back(floating({"history", "laterwindow"}, 200, 200, 300, 200));
    load(layout, "Unknown");

    ASSERT_NE(mainDock(), nullptr);
    // Four columns were written and three are built, hidden ones included or not: the fourth is
    // gone, not merely invisible.
    EXPECT_EQ(mainDock()->getColumnCount(false), 3);
    EXPECT_EQ(editor->getWindow("nosuchwindow"), nullptr);

    // The main frame comes first in the list and the floating one second; the assert guards the
    // index below.
    ASSERT_EQ(UIFrame::getFrames().size(), 2u);
    UIFrame* frame = UIFrame::getFrames()[1];
    EXPECT_EQ(UIFrame::getFrame("history"), frame);
    Window* placeholder = editor->getWindow("laterwindow");
    ASSERT_NE(placeholder, nullptr) << "an undocked frame keeps unknown ids as placeholders";
    EXPECT_EQ(placeholder->getText(), std::string("laterwindow"));
    EXPECT_EQ(placeholder->getMinWidth(), 300.0f);
    EXPECT_EQ(UIFrame::getFrame("laterwindow"), frame);
    // One column, one row, one stack: nothing to undock it from.
    const WindowStack* stack =
        frame->getRoot()->getDock()->getColumn(0)->getRows().front()->getStacks().front().get();
    // The button object exists even here, so it is the hidden flag that tells whether undocking is
    // offered.
    ASSERT_NE(stack->getUndockButton(), nullptr);
    EXPECT_TRUE(stack->getUndockButton()->getHidden());

    // Saved over the file that load() wrote, so the reload further down reads what the live frames
    // produced and not the layout built above.
    ASSERT_TRUE(editor->saveWorkspace("Unknown"));
    Workspace saved;
    ASSERT_TRUE(saved.loadFromFile("Unknown"));
    ASSERT_EQ(saved.frames.size(), 1u);
    // A reference into saved, which must outlive it. at() throws if a level is missing, so a wrong
    // shape fails the test instead of reading past the end.
    const auto& windows = saved.frames[0].columns.at(0).rows.at(0).stacks.at(0).windows;
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].id, "history");
    // The placeholder is saved under its id and in its tab position, so a window this program does
    // not know survives a load and save round.
    EXPECT_EQ(windows[1].id, "laterwindow");

    // A reload starts from scratch: the floating frame is rebuilt, not doubled.
    ASSERT_TRUE(editor->loadWorkspace("Unknown"));
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 2u);
}

TEST_F(EditorWorkspacesDockTest, FloatingFramesThatCannotFitAreBroughtBack)
{
    struct Case {
        const char* what;
        int x, y, width, height;
        bool shrinks;    // to its minimum size at the main frame's position
        bool centred;    // on the main frame
    };
    // Each bad case breaks one rule alone: 3841 and 2161 are one past the limits named beside
    // them, at a position that is fine, while the last case has a fine size at a position no
    // screen covers.
    const Case cases[] = {
        {"fits", 100, 100, 300, 200, false, false},
        {"wider than 3840", 100, 100, 3841, 200, true, false},
        {"taller than 2160", 100, 100, 300, 2161, true, false},
        {"off every screen", 5000, 5000, 300, 200, false, true},
    };
    // All cases run on one editor and rewrite one file. Each load rebuilds the floating frames, so
    // the list holds two entries in every pass and entry 1 belongs to the current case.
    for (const Case& c : cases) {
        Workspace layout;
        layout.loadDefault();
        layout.frames.push_back(floating({"history"}, c.x, c.y, c.width, c.height));
        load(layout, "Frames");
        ASSERT_EQ(UIFrame::getFrames().size(), 2u) << c.what;
        UIFrame* frame = UIFrame::getFrames()[1];
        UIFrame* main = UIFrame::getMainFrame();
        int32_t x = 0, y = 0, w = 0, h = 0;
        bool maximised = false;
        frame->getPlacement(x, y, w, h, maximised);
        if (c.shrinks) {
            EXPECT_EQ(x, main->getViewPosX()) << c.what;
            EXPECT_EQ(y, main->getViewPosY()) << c.what;
            // The minimum comes from the frame's own root, so no pixel number is fixed here. In
            // the too tall case the width of 300 was allowed, yet it shrinks as well and must end
            // below 300.
            EXPECT_EQ(w, int32_t(frame->getRoot()->getMinWidth(0))) << c.what;
            EXPECT_LT(w, c.width) << c.what;
        } else if (c.centred) {
            int32_t cx = 0, cy = 0;
            // The expected corner is worked out from the size in the file, 300 by 200, and not
            // from the size the frame ended up with.
            UIFrame::centerFrameInMain(cx, cy, c.width, c.height);
            EXPECT_EQ(x, cx) << c.what;
            EXPECT_EQ(y, cy) << c.what;
        } else {
            EXPECT_EQ(x, c.x) << c.what;
            EXPECT_EQ(y, c.y) << c.what;
        }
        EXPECT_FALSE(frame->isHidden()) << c.what;
    }
}

TEST_F(EditorWorkspacesDockTest, HiddenFramesAreBuiltHiddenAndEmptyOnesNotAtAll)
{
    Workspace layout;
    layout.loadDefault();
    layout.frames.push_back(floating({"history"}, 100, 100, 300, 200, false));
    layout.frames.push_back(floating({"nosuch"}, 100, 100, 300, 200));
    // Being unknown is not enough to empty a floating frame, as a visible unknown id gets a
    // placeholder there. Marked not visible it gets none, so stack, row, column and finally the
    // frame have nothing to hold.
    layout.frames.back().columns[0].rows[0].stacks[0].windows[0].visible = false;
    load(layout, "Hidden");
    ASSERT_EQ(UIFrame::getFrames().size(), 2u) << "a frame whose every column came out empty is never made";
    UIFrame* frame = UIFrame::getFrame("history");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isHidden());
    // The window's own flag was saved as visible; it is the hidden frame around it that makes the
    // answer false.
    EXPECT_FALSE(editor->isWindowVisible("history"));
    editor->showWindow("history");
    // Showing the window reveals the frame it already sits in and does not make a second one.
    EXPECT_EQ(UIFrame::getFrame("history"), frame);
    EXPECT_TRUE(editor->isWindowVisible("history"));
}

// The scene window's outline height comes back from a workspace as it was saved, on
// the first load of a run and on later ones, and a save then load round keeps it.
TEST_F(EditorWorkspacesDockTest, TheSceneOutlineHeightComesBackAsSaved)
{
    // Yields -1 when the scene window or its entry is missing, which equals none of the heights
    // asked for, so a lost entry fails the comparison. It is written -1.0 because all returns of a
    // lambda without a declared type must agree on one type.
    auto outlineHeight = [](const Workspace& saved) {
        for (const Workspace::ColumnDesc& column : saved.editor.columns)
            for (const Workspace::RowDesc& row : column.rows)
                for (const Workspace::StackDesc& stack : row.stacks)
                    for (const Workspace::WindowDesc& window : stack.windows)
                        for (const Window::WorkspaceAux& aux : window.aux)
                            if (window.id == "scene" && aux.name == "outlineSize")
                                return aux.numVal;
        return -1.0;
    };
    // The same editor takes all three heights, first up from 120 to 250 and then down to 180, so a
    // height left over from the load before, or one that can only grow, would show.
    for (const double asked : {120.0, 250.0, 180.0}) {
        SCOPED_TRACE(asked);
        Workspace layout;
        layout.loadDefault();
        bool placed = false;
        for (Workspace::ColumnDesc& column : layout.editor.columns)
            for (Workspace::RowDesc& row : column.rows)
                for (Workspace::StackDesc& stack : row.stacks)
                    for (Workspace::WindowDesc& window : stack.windows)
                        if (window.id == "scene") {
                            Window::WorkspaceAux aux;
                            aux.name = "outlineSize";
                            aux.numVal = asked;
                            // Replaces whatever entries the default layout gives the window, so
                            // there is one outline height in the file.
                            window.aux = {aux};
                            placed = true;
                        }
        ASSERT_TRUE(placed) << "the default layout holds the scene window";
        load(layout, "Outline");
        // Round 0 saves what came from the layout written above. It then loads its own save, so
        // round 1 checks a height that has been through the live window and back.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(editor->saveWorkspace("Outline"));
            Workspace saved;
            ASSERT_TRUE(saved.loadFromFile("Outline"));
            EXPECT_DOUBLE_EQ(outlineHeight(saved), asked) << "round " << round;
            ASSERT_TRUE(editor->loadWorkspace("Outline"));
            UIFrame::updateAll();
        }
    }
}

// A workspace file from before the material window kept its own entries: its view mode
// lives in the material record only. Loading hands it to the window, clamped to 0..3;
// a window's own "itemSize" entry, read after it, wins.
TEST_F(EditorWorkspacesDockTest, OldFilesGiveTheMaterialWindowTheirViewMode)
{
    SmartReference<MaterialWindow> materials(new MaterialWindow());
    // The id has to be freed first: registering a second window under a taken id keeps the first
    // one in the map.
    editor->unregisterWindow("material");  // the fixture's stand-in
    editor->registerWindow("material", materials);
    // Composed by hand so that the material record can be left out or hold a value out of range.
    // The aux text lands inside the window's object, before its closing brace, and so starts with
    // a comma; the record lands between two members and so ends with one.
    auto write = [](const char* name, const std::string& material, const std::string& aux) {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the load reads it.
        std::ofstream(Workspace::makePath(name))
            << R"({"version": 5, "editor": {"x": 0, "y": 0, "width": 640, "height": 480, "visible": true,
  "columns": [{"x": 0, "y": 0, "width": 302, "height": 480, "visible": true, "collapsed": false, "expandW": 0,
  "rows": [{"x": 0, "y": 0, "width": 302, "height": 480, "visible": true, "collapsed": false, "expandH": 0,
  "stacks": [{"x": 0, "y": 0, "width": 302, "height": 480, "visible": true, "collapsedH": false,
  "collapsedV": false, "expandH": 0, "auto": false, "active": "material",
  "windows": [{"id": "material", "visible": true)"
            << aux << "}]}]}]}]}, " << material << R"("frames": [], "viewports": [], "libraries": []})";
    };
    struct Case {
        const char* material;  // the file's material record ("" none)
        const char* aux;       // the window's own entries ("" none)
        int32_t itemSize;
    };
    // Clamping turns 7 into 3 and -2 into 0. One window serves all cases, and the expected modes
    // 0, 3, 0, 3, 2 each differ from the one before, so a load that left the old mode in place
    // would fail.
    const Case cases[] = {
        {R"("material": {"itemSize": 0},)", "", 0},
        {R"("material": {"itemSize": 7},)", "", 3},
        {R"("material": {"itemSize": -2},)", "", 0},
        {R"("material": {"itemSize": 1},)", R"(, "aux": [{"name": "itemSize", "strVal": "", "numVal": 3}])", 3},
        {"", "", 2},  // no record: the record's own default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + c.aux);
        write("Old", c.material, c.aux);
        ASSERT_TRUE(editor->loadWorkspace("Old"));
        UIFrame::updateAll();
        EXPECT_TRUE(editor->isWindowVisible("material"));
        EXPECT_EQ(materials->getItemSize(), c.itemSize);
        EXPECT_EQ(materials->getMaterialPalette().getViewMode(), c.itemSize);
    }
}

}  // namespace
}  // namespace qorv
