// The workspaces shipped in data/workspace are made here, by Workspace::writeToFile's
// own writer: this test fails when a file differs from what the layouts below produce.
// After changing a layout, regenerate the files with
//   LANTRIX_WRITE_SHIPPED_WORKSPACES=1 build/gui/gui_tests --gtest_filter='WorkspaceShippedTest.*'
#include "gui/Workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace qorv {
namespace {

constexpr int kHeight = 640;      // the dock area's height in the built-in layout
constexpr int kSeparator = 3;     // dockseparator.tga
constexpr int kBottomRow = 200;   // height of a lower row under a split

Workspace::StackDesc* findStack(Workspace& w, const char* id)
{
    for (Workspace::ColumnDesc& column : w.editor.columns)
        for (Workspace::RowDesc& row : column.rows)
            for (Workspace::StackDesc& stack : row.stacks)
                for (const Workspace::WindowDesc& window : stack.windows)
                    if (window.id == id)
                        return &stack;
    return nullptr;
}

// Splits a column of the built-in layout into its existing row on top and a new row of
// kBottomRow points below it holding these windows (the first one active).
void addBottomRow(Workspace::ColumnDesc& column, std::initializer_list<const char*> ids)
{
    const int topHeight = kHeight - kBottomRow - kSeparator;
    Workspace::RowDesc& top = column.rows[0];
    top.y = kBottomRow + kSeparator;
    top.height = topHeight;
    for (Workspace::StackDesc& stack : top.stacks)
        stack.height = topHeight;
    Workspace::RowDesc bottom;
    bottom.width = column.width;
    bottom.height = kBottomRow;
    bottom.visible = true;
    Workspace::StackDesc& stack = bottom.stacks.emplace_back();
    stack.width = column.width;
    stack.height = kBottomRow;
    stack.visible = true;
    stack.active = *ids.begin();
    for (const char* id : ids)
        stack.windows.push_back({id, true, {}});
    column.rows.push_back(std::move(bottom));
}

// "Classic": the built-in default with the render settings stacked after the material
// window, as the start-up migration leaves an older default.
Workspace classic()
{
    Workspace w;
    w.loadDefault();
    findStack(w, "material")->windows.push_back({"rendersettings", true, {}});
    return w;
}

Workspace layout(const std::string& name)
{
    Workspace w = classic();
    if (name == "Setup") {
        // Scene set-up: the undo history under the material and render settings.
        addBottomRow(w.editor.columns[2], {"history"});
    } else if (name == "Texture") {
        // Texturing: the layer stack first beside the scene outline.
        Workspace::StackDesc& stack = *findStack(w, "scene");
        stack.windows.insert(stack.windows.begin(), {"newlayersview", true, {}});
        stack.active = "newlayersview";
    } else if (name == "Render") {
        // Rendering: the render settings lead the right stack.
        Workspace::StackDesc& stack = *findStack(w, "material");
        std::swap(stack.windows[0], stack.windows[1]);
        stack.active = "rendersettings";
        addBottomRow(w.editor.columns[0], {"console"});
    } else if (name == "Animate") {
        // Animation: the timeline and key frames under the viewport.
        addBottomRow(w.editor.columns[1], {"timeline", "animprops"});
        w.viewports[0].root->height = kHeight - kBottomRow - kSeparator;
    }
    return w;
}


std::string shippedPath(const char* name)
{
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    return std::string(source ? source : ".") + "/data/workspace/" + name + ".json";
}

TEST(WorkspaceShippedTest, FilesAreWhatTheWriterProduces)
{
    const bool regenerate = std::getenv("LANTRIX_WRITE_SHIPPED_WORKSPACES") != nullptr;
    for (const char* name : Workspace::kShippedOrder) {
        const std::string text = layout(name).writeText();
        if (regenerate)
            std::ofstream(shippedPath(name), std::ios::binary) << text;
        std::ifstream in(shippedPath(name), std::ios::binary);
        std::stringstream file;
        file << in.rdbuf();
        EXPECT_EQ(file.str(), text) << name;

        Workspace back;
        ASSERT_TRUE(back.readText(file.str().data(), file.str().size())) << name;
        EXPECT_EQ(back.version, Workspace::kVersion) << name;
        EXPECT_EQ(back.writeText(), file.str()) << name;
    }
}

// Each layout tiles its columns like the built-in one, and names each registered window
// once.
TEST(WorkspaceShippedTest, LayoutsTileAndNameEachWindowOnce)
{
    for (const char* name : Workspace::kShippedOrder) {
        Workspace w = layout(name);
        std::set<std::string> seen;
        int x = 0;
        for (const Workspace::ColumnDesc& column : w.editor.columns) {
            EXPECT_EQ(column.x, x) << name;
            x += column.width + kSeparator;
            int top = column.height;
            for (const Workspace::RowDesc& row : column.rows) {
                EXPECT_EQ(row.y + row.height, top) << name;  // rows fill the column from the top
                top = row.y - kSeparator;
                for (const Workspace::StackDesc& stack : row.stacks) {
                    bool activeFound = false;
                    for (const Workspace::WindowDesc& window : stack.windows) {
                        EXPECT_TRUE(seen.insert(window.id).second) << name << " " << window.id;
                        activeFound |= window.id == stack.active;
                    }
                    EXPECT_TRUE(activeFound) << name;
                }
            }
            EXPECT_EQ(top, -kSeparator) << name;
        }
        EXPECT_EQ(x - kSeparator, w.editor.width) << name;
    }
}

}  // namespace
}  // namespace qorv
