// The shell windows on the device: each window drawn offscreen, read back and compared
// with the images in shell/golden/ within a tolerance. Set LANTRIX_UPDATE_GOLDENS=1 to
// write the goldens instead (then look at them).
#include "app/Preferences.h"
#include "core/Resource.h"
#include "gui/Outline.h"
#include "gui/GUIDraw.h"
#include "gui/LongText.h"
#include "gui/TextBox.h"
#include "gui/ScrollBox.h"
#include "gui/UIFrame.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/ShaderDebugger.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "shell/ConsoleWindow.h"
#include "shell/PreferencesWindow.h"
#include "shell/ProfilerTable.h"
#include "shell/ShaderDebuggerWindow.h"

#include "gui/golden/GoldenTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qorv {
namespace {

const std::string kGoldenDir = LANTRIX_SHELL_GOLDEN_DIR;

class ShellWindowsGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // The drawing state and the cached shader resources are released while the base fixture is
        // still up; its own tear-down comes last.
        GUIDraw::destroy();
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        rux::test::GpuTest::TearDown();
    }

    // Draws control (placed at its bounds) into a width x height target and compares the
    // result with the golden of that name.
    void check(const char* name, Control& control, uint32_t width, uint32_t height)
    {
        // The size is narrowed to 16 bits, so width and height must stay below 65536.
        golden::check(kGoldenDir, name, uint16_t(width), uint16_t(height), 1.0f, [&] { control.draw(); }, false);
    }
};

TEST_F(ShellWindowsGpuTest, PreferencesWithEveryDrawerOpen)
{
    // A local object keeps the settings in Preferences::Global out of the image.
    Preferences prefs;
    // Paths that are the same on every machine.
    prefs.outputDirectory = "/home/artist/Desktop";
    prefs.autoSaveLocation = "/home/artist/autosave";
    prefs.libraryLocalPath = "/home/artist/library";
    prefs.libraryUserPath = "/home/artist/user";
    // An empty host removes callbacks left by an earlier test, so the picture does not depend on
    // test order.
    PreferencesWindow::setHost(PreferencesWindow::Host());
    SmartReference<PreferencesWindow> window(new PreferencesWindow(prefs));
    window->setAllDrawersOpen(true);
    // Leaves a 5 pixel margin on each side of the 360 x 622 target.
    window->setBounds(GUIRect(5, 5, 355, 617));
    window->animate();
    check("preferences", *window, 360, 622);
}

TEST_F(ShellWindowsGpuTest, ConsoleWithText)
{
    SmartReference<ConsoleWindow> console(new ConsoleWindow());
    console->setBounds(GUIRect(5, 5, 545, 385));
    // The text is set directly, so no script runs to produce it.
    console->getOutput()->setText("> print(6*7)\n42\n> for i in range(3): print(i)\n0\n1\n2\n");
    // The scroll box takes in the new text's size first; otherwise scrollEnd() could go to the end
    // of the old content.
    console->getScrollBox()->checkResize();
    console->getScrollBox()->scrollEnd();
    console->input() = "import qorv";
    // The line above changes only the bound string, so the box has to take it over before it is
    // drawn.
    console->getInputBox()->valueToText();
    check("console", *console, 550, 390);
}

TEST_F(ShellWindowsGpuTest, ProfilerTable)
{
    SmartReference<ProfilerTable> table(new ProfilerTable(false));
    // The samples are out of order, so the last one, 2 ms, is neither the smallest nor the
    // largest. Times are stored in seconds with Draw at half of Frame: 3 ms gives 0.003 and
    // 0.0015.
    for (double ms : {3.0, 1.0, 2.0}) {
        Profiler::Group root;
        std::snprintf(root.name, sizeof root.name, "Frame");
        root.cpuTime = ms / 1000.0;
        Profiler::Group draw;
        std::snprintf(draw.name, sizeof draw.name, "Draw");
        draw.cpuTime = ms / 2000.0;
        root.children.push_back(draw);
        table->setPerfData(root);
    }
    table->refreshRowCount();
    table->setBounds(GUIRect(0, 0, 540, 120));
    check("profiler_table", *table, 540, 120);
}

// A fixed tree for the outline's look: a hidden root with two groups, one open with a
// selected child, a collapsed one, and a hidden, locked leaf.
class FixedOutline : public Outline {
public:
    // The parent is an index into mNodes, or -1 for the root. Children must come after their
    // parent, because fill() counts only later nodes.
    struct Node {
        const char* name;
        int parent;
        bool collapsed, visible, locked;
    };
    FixedOutline()
        : mNodes{{"root", -1, false, true, false}, {"Lights", 0, false, true, false}, {"Key", 1, false, true, false},
                 {"Fill", 1, false, false, true}, {"Props", 0, true, true, false}, {"Chair", 4, false, true, false}}
    {
    }
    Entry fill(int i) const
    {
        Entry e;
        e.text = mNodes[i].name;
        // The user data is the index plus one, so a zero value names no node; getChild() and
        // getParent() subtract the one again.
        e.userData = uint64_t(i + 1);
        // The pointer difference is the node's index. For the root this counts Lights and Props,
        // giving 2; for Props it counts Chair, giving 1.
        for (const Node& n : mNodes)
            e.childCount += (&n - mNodes) > i && n.parent == i ? 1 : 0;
        e.collapsed = mNodes[i].collapsed;
        e.visible = mNodes[i].visible;
        e.locked = mNodes[i].locked;
        // Node 2, Key, is the selected one; getSelected() and getSelectedCount() must agree with
        // this.
        e.selected = i == 2;
        e.hiddenRow = i == 0;
        return e;
    }
    bool getRoot(Entry& root) override
    {
        root = fill(0);
        return true;
    }
    bool getChild(const Entry& parent, unsigned index, Entry& child) override
    {
        unsigned k = 0;
        // k advances only on nodes with the right parent. For Lights and index 1, Key matches with
        // k at 0 and is passed over, then Fill matches with k at 1 and is returned.
        for (int i = 0; i < 6; ++i)
            if (mNodes[i].parent == int(parent.userData) - 1 && k++ == index) {
                child = fill(i);
                return true;
            }
        return false;
    }
    bool getParent(const Entry& entry, Entry& parent) override
    {
        const int p = mNodes[entry.userData - 1].parent;
        // The root has parent -1, so it reports no parent and leaves the output entry untouched.
        if (p < 0)
            return false;
        parent = fill(p);
        return true;
    }
    bool addChild(const Entry&, const Entry&, unsigned) override { return false; }
    bool getSelected(Entry& entry, unsigned index) override
    {
        if (index)
            return false;
        entry = fill(2);
        return true;
    }
    unsigned getSelectedCount() override { return 1; }
    // The editing calls do nothing, so the tree stays the same whatever the outline asks for.
    void select(const Entry&, bool, bool) override {}
    void deselect(const Entry&) override {}
    void deselectAll() override {}
    void setCollapsed(const Entry&, bool) override {}
    void setLocked(const Entry&, bool) override {}
    void setVisible(const Entry&, bool) override {}

private:
    Node mNodes[6];
};

TEST_F(ShellWindowsGpuTest, OutlineWithTogglesAndSelection)
{
    SmartReference<FixedOutline> outline(new FixedOutline());
    outline->refreshRowCount();
    // Of the six nodes, the root's row is hidden and Chair sits under the collapsed Props, which
    // leaves Lights, Key, Fill and Props.
    EXPECT_EQ(outline->getRowCount(), 4);
    outline->setBounds(GUIRect(0, 0, 240, 100));
    check("outline", *outline, 240, 100);
}

TEST_F(ShellWindowsGpuTest, ShaderDebuggerWindow)
{
    // Declared before the window that refers to it, so it is destroyed after it.
    ShaderDebugger debugger;
    SmartReference<ShaderDebuggerWindow> window(new ShaderDebuggerWindow(debugger));
    window->placeGUI();
    debugger.setDebugCoord(3, 4, ShaderDebugger::HOLD_SET);
    window->enableState() = true;
    // Writing enableState() changes only the window's value; this call makes the window act on it.
    window->onEnableChanged();
    window->setBounds(GUIRect(5, 5, 405, 145));
    window->animate();
    check("shader_debugger", *window, 410, 150);
    // Switched off again while the debugger and the device still exist.
    window->enableState() = false;
    window->onEnableChanged();
}

}  // namespace
}  // namespace qorv
