// The dock on the device against the images in gui/golden/: the built-in default layout,
// the drop highlight where a dragged frame fits and where it does not, and a collapsed
// column and a collapsed row.
#include "gui/docking/DockTestKit.h"
#include "gui/golden/GoldenTestSupport.h"
#include "rux/src/GpuTestSupport.h"

namespace qorv {
namespace {

const std::string kDockGoldenDir = LANTRIX_GOLDEN_DIR;

class DockGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        GUIDraw::destroy();
        UIFrame::sMaxPointToPixelMultiplier = 1.0f;
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::test::GpuTest::TearDown();
    }
    // A dock of the columns filling W x H points, drawn after `change`.
    void checkDock(const char* name, const std::vector<Workspace::ColumnDesc>& columns, int W, int H,
                   const std::function<void(WindowDock&)>& change)
    {
        golden::check(kDockGoldenDir, name, uint16_t(W), uint16_t(H), 1.0f, [&] {
            SmartReference<WindowDock> dock(new WindowDock(1.0f));
            docktest::fillDock(*dock, columns, float(W), float(H));
            if (change)
                change(*dock);
            dock->draw();
            dock->onDestroy();
        });
    }
};

// Three columns 120, 200 (auto) and 100 points wide.
std::vector<Workspace::ColumnDesc> small() { return docktest::simpleColumns({120, 200, 100}, 1, 160); }

TEST_F(DockGpuTest, DefaultLayout)
{
    Workspace layout;
    layout.loadDefault();
    checkDock("dock_default", layout.editor.columns, 1018, 640, nullptr);
}

TEST_F(DockGpuTest, DropHighlightsValidAndRefusing)
{
    for (const auto& [name, width] : {std::pair{"dock_drop_valid", 60}, std::pair{"dock_drop_refused", 900}})
        checkDock(name, small(), 426, 160, [width = width](WindowDock& dock) {
            SmartReference<WindowDock> dragged(new WindowDock(1.0f));
            docktest::fillDock(*dragged, docktest::simpleColumns({width}, -1, 100), float(width), 100.0f);
            ASSERT_TRUE(dock.checkHover(4, 80, dragged.get()));
            EXPECT_EQ(dock.isHoverValid(), width == 60);
            dragged->onDestroy();
        });
}

TEST_F(DockGpuTest, CollapsedColumnAndRow)
{
    checkDock("dock_collapsed_column", small(), 426, 160, [](WindowDock& dock) {
        dock.getColumn(2)->collapseCallback();
        EXPECT_TRUE(dock.getColumn(2)->isCollapsed());
    });
    // The first column split into two rows; the upper one collapses to its tab strip.
    std::vector<Workspace::ColumnDesc> rows = small();
    Workspace::RowDesc lower = rows[0].rows[0];
    rows[0].rows[0].y = 81, rows[0].rows[0].height = 79;
    rows[0].rows[0].stacks[0].y = 81, rows[0].rows[0].stacks[0].height = 79;
    lower.y = 0, lower.height = 78;
    lower.stacks[0].height = 78;
    lower.stacks[0].active = "c0b";
    lower.stacks[0].windows = {{"c0b", true, {}}};
    rows[0].rows.push_back(lower);
    checkDock("dock_collapsed_row", rows, 426, 160, [](WindowDock& dock) {
        WindowColumn* column = dock.getColumn(0);
        WindowRow* upper = column->getRows().front().get();
        column->onRowCollapse(upper);
        EXPECT_TRUE(upper->isCollapsed());
    });
}

}  // namespace
}  // namespace qorv
