// The window dock: relayout per resize event (the default workspace, and 6 columns
// holding 20 stacks), a workspace switch (resetUI and rebuilding the frames, target under
// 100 ms), and the cost of the hierarchy checks that run after docking steps in tests.
#include <benchmark/benchmark.h>

#include "gui/docking/DockInvariants.h"
#include "gui/docking/DockTestKit.h"
#include "gui/GUI.h"
#include "gui/UIFrameHeadless.h"

#include <string>

namespace {

using namespace qorv;

std::vector<Workspace::ColumnDesc> defaultColumns()
{
    Workspace w;
    w.loadDefault();
    return w.editor.columns;
}

// 6 columns, 20 stacks: columns of 3 or 4 rows of one stack, one row in each of two
// columns split in two; the second column's top stack auto-resizes.
std::vector<Workspace::ColumnDesc> wideColumns()
{
    std::vector<Workspace::ColumnDesc> out;
    const int H = 900, W = 300;
    int id = 0;
    for (int c = 0; c < 6; ++c) {
        Workspace::ColumnDesc& col = out.emplace_back();
        col.x = c * (W + 3), col.width = W, col.height = H, col.visible = true;
        const int rows = c < 2 ? 4 : 3;
        int top = H;
        for (int r = 0; r < rows; ++r) {
            const int h = r == rows - 1 ? top : (H - 3 * (rows - 1)) / rows;
            Workspace::RowDesc& row = col.rows.emplace_back();
            row.y = top - h, row.width = W, row.height = h, row.visible = true;
            const int stacks = (c >= 4 && r == 0) ? 2 : 1;
            for (int s = 0; s < stacks; ++s) {
                Workspace::StackDesc& st = row.stacks.emplace_back();
                st.x = s * 150, st.width = stacks == 1 ? W : (s == 0 ? 147 : 150), st.height = h, st.visible = true;
                st.autoResize = c == 1 && r == 0;
                st.active = "w" + std::to_string(id++);
                st.windows.push_back({st.active, true, {}});
            }
            top -= h + 3;
        }
    }
    return out;
}

std::vector<std::string> ids(const std::vector<Workspace::ColumnDesc>& columns)
{
    std::vector<std::string> out;
    for (const auto& c : columns)
        for (const auto& r : c.rows)
            for (const auto& s : r.stacks)
                for (const auto& w : s.windows)
                    out.push_back(w.id);
    return out;
}

float widthOf(const std::vector<Workspace::ColumnDesc>& columns)
{
    return float(columns.back().x + columns.back().width);
}

// One resize event: the dock alternates between its own width and one 600 points
// narrower, so that each step collapses columns beside the auto column or widens it.
void relayout(benchmark::State& state, const std::vector<Workspace::ColumnDesc>& columns, float H)
{
    docktest::setUpArt();
    SmartReference<WindowDock> dock(new WindowDock(1.0f));
    const float W = widthOf(columns);
    docktest::fillDock(*dock, columns, W, H);
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        dock->resize(GUIRect(0, 0, narrow ? W - 600.0f : W, H), true, 0);
    }
    GUIDraw::destroy();
}

void BM_DockRelayoutDefaultWorkspace(benchmark::State& state) { relayout(state, defaultColumns(), 640.0f); }
BENCHMARK(BM_DockRelayoutDefaultWorkspace);

void BM_DockRelayout6Columns20Stacks(benchmark::State& state) { relayout(state, wideColumns(), 900.0f); }
BENCHMARK(BM_DockRelayout6Columns20Stacks);

void checks(benchmark::State& state, const std::vector<Workspace::ColumnDesc>& columns, float H)
{
    docktest::setUpArt();
    SmartReference<WindowDock> dock(new WindowDock(1.0f));
    docktest::fillDock(*dock, columns, widthOf(columns), H);
    const std::vector<std::string> registered = ids(columns);
    for (auto _ : state)
        benchmark::DoNotOptimize(dock::checkHierarchy({dock.get()}, registered));
    GUIDraw::destroy();
}

void BM_DockChecksDefaultWorkspace(benchmark::State& state) { checks(state, defaultColumns(), 640.0f); }
BENCHMARK(BM_DockChecksDefaultWorkspace);

void BM_DockChecks6Columns20Stacks(benchmark::State& state) { checks(state, wideColumns(), 900.0f); }
BENCHMARK(BM_DockChecks6Columns20Stacks);

// A workspace switch: every frame reset, then the main frame's dock rebuilt from the
// records and two floating frames made for stacks, as loading a workspace does.
void BM_WorkspaceSwitch(benchmark::State& state)
{
    docktest::setUpArt();
    WindowStack::createFloatingFrame = nullptr;
    UIFrameHeadlessPlatform desktop;
    UIFrame::setPlatform(&desktop);
    UIFrameDesc desc;
    desc.width = 1920;
    desc.height = 1080;
    desc.frameBar = false;
    UIFrame* main = UIFrame::create(desc);
    UIFrame::updateAll();
    const std::vector<Workspace::ColumnDesc> columns = wideColumns();
    auto build = [&] {
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        docktest::fillDock(*dock, columns, widthOf(columns), 900.0f);
        main->getRoot()->setDock(dock.get());
        for (const char* id : {"history", "console"}) {
            SmartReference<Window> w(new Window(id));
            w->setId(id);
            w->setDefaultWidth(300);
            w->setDefaultHeight(400);
            UIFrame::showWindow(w);
        }
        UIFrame::updateAll();
    };
    build();
    for (auto _ : state) {
        UIFrame::resetUI();
        UIFrame::updateAll();
        build();
    }
    UIFrame::destroyAll();
    UIFrame::setPlatform(nullptr);
    GUIDraw::destroy();
}
BENCHMARK(BM_WorkspaceSwitch)->Unit(benchmark::kMillisecond);

}  // namespace
