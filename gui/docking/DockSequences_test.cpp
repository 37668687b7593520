// Randomized sequences of dock operations (resizes with and without frame edges, column
// and row collapse and expansion, window hides and shows, separator drags, frames dropped
// at the dock's ends and separators) on generated layouts.
// The hierarchy checks run after every step; a drop must do what the highlight showed at
// the same point; every sequence ends with the layout written as a workspace, read back
// into a new dock and written again, which must be equal.
#include "gui/docking/DockInvariants.h"
#include "gui/docking/DockTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <tuple>

namespace qorv {
namespace {

struct Layout {
    std::vector<Workspace::ColumnDesc> columns;
    std::vector<std::string> windows;
    float width = 0.0f, height = 0.0f;
};

// Columns of 1 to 3 rows, rows of 1 or 2 stacks, stacks of 1 or 2 windows; in Auto mode
// the first row of one column holds the auto-resizing stack.
Layout generate(std::mt19937& rng, bool autoMode)
{
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Layout out;
    const int n = pick(1, 6);
    const int autoIndex = autoMode ? pick(0, n - 1) : -1;
    const int H = pick(400, 900);
    int x = 0, id = 0;
    for (int c = 0; c < n; ++c) {
        Workspace::ColumnDesc& col = out.columns.emplace_back();
        const int rows = pick(1, 3);
        int maxStacks = 1;
        std::vector<int> stacksPerRow;
        for (int r = 0; r < rows; ++r)
            maxStacks = std::max(maxStacks, stacksPerRow.emplace_back(pick(1, 2)));
        const int W = pick(maxStacks * 140 + 3, 420);
        col.x = x, col.width = W, col.height = H, col.visible = true;
        int top = H;
        for (int r = 0; r < rows; ++r) {
            const int h = r == rows - 1 ? top : (H - 3 * (rows - 1)) / rows;
            Workspace::RowDesc& row = col.rows.emplace_back();
            row.y = top - h, row.width = W, row.height = h, row.visible = true;
            int sx = 0;
            for (int s = 0; s < stacksPerRow[size_t(r)]; ++s) {
                const int sw = s == stacksPerRow[size_t(r)] - 1 ? W - sx : (W - 3) / 2;
                Workspace::StackDesc& stack = row.stacks.emplace_back();
                stack.x = sx, stack.width = sw, stack.height = h, stack.visible = true;
                stack.autoResize = c == autoIndex && r == 0 && s == 0;
                for (int k = pick(1, 2); k > 0; --k) {
                    const std::string name = "w" + std::to_string(id++);
                    stack.windows.push_back({name, true, {}});
                    out.windows.push_back(name);
                }
                stack.active = stack.windows[0].id;
                sx += sw + 3;
            }
            top -= h + 3;
        }
        x += W + 3;
    }
    out.width = float(x - 3);
    out.height = float(H);
    return out;
}

class DockSequencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        docktest::setUpArt();
        WindowStack::createFloatingFrame = nullptr;
    }
    void TearDown() override { GUIDraw::destroy(); }
};

// Where a window sits: its column, row and stack.
struct Place {
    WindowColumn* column = nullptr;
    WindowRow* row = nullptr;
    WindowStack* stack = nullptr;
};

Place find(const WindowDock& dock, const std::string& id)
{
    for (const auto& c : dock.getColumns())
        for (const auto& r : c->getRows())
            for (const auto& s : r->getStacks())
                if (s->hasWindow(id, false))
                    return {c.get(), r.get(), s.get()};
    return {};
}

// The dock's columns and separators in one line, for failure messages.
std::string describe(const WindowDock& dock)
{
    std::ostringstream out;
    out << "W " << dock.getBounds().getWidth() << " H " << dock.getBounds().getHeight() << ":";
    for (const auto& c : dock.getColumns()) {
        out << " [" << c->getBounds().getX0() << "," << c->getBounds().getX1();
        if (c->getHidden())
            out << " hidden";
        if (c->isCollapsed())
            out << " collapsed";
        if (c->canAutoResize())
            out << " auto";
        // Its rows, bottom to top as y0..y1 with flags (c collapsed, h hidden, a auto).
        out << " rows";
        for (const auto& r : c->getRows()) {
            out << " " << r->getBounds().getY0() << ".." << r->getBounds().getY1();
            if (r->isCollapsed())
                out << "c";
            if (r->getHidden())
                out << "h";
            if (r->canAutoResize())
                out << "a";
        }
        out << "]";
    }
    out << " separators";
    for (const auto& p : dock.getSeparators())
        out << " " << p->getBounds().getX0();
    return out.str();
}

// A point (frame space) where a column's own drop zones or its rows' decide: the
// column's bottom or top edge, one of its separators, the band under collapsed rows, a
// row's separator or a stack's tab strip. Any point when no column is shown.
std::pair<float, int> pointInColumn(const WindowDock& dock, std::mt19937& rng)
{
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<const WindowColumn*> shown;
    for (const auto& c : dock.getColumns())
        if (!c->getHidden() && !c->isCollapsed())
            shown.push_back(c.get());
    const GUIRect& db = dock.getBounds();
    if (shown.empty())
        return {float(pick(0, int(db.getWidth()))), pick(0, int(db.getHeight()))};
    const WindowColumn& c = *shown[size_t(pick(0, int(shown.size()) - 1))];
    const GUIRect& cb = c.getBounds();
    std::vector<const WindowRow*> rows;
    for (const auto& r : c.getRows())
        if (!r->getHidden())
            rows.push_back(r.get());
    const float x = cb.getX0() + float(pick(0, int(cb.getWidth())));
    switch (pick(0, 5)) {
    case 0:
        return {x, int(cb.getY0()) + pick(0, 7)};
    case 1:
        return {x, int(cb.getY1()) - pick(0, 4)};
    case 2:
        if (!c.getSeparators().empty()) {
            const GUIRect& p = c.getSeparators()[size_t(pick(0, int(c.getSeparators().size()) - 1))]->getBounds();
            return {x, int(cb.getY0() + p.getY0()) + pick(-1, 10)};
        }
        break;
    case 3: {  // just under the lowest row (the band under collapsed rows)
        float m = cb.getHeight();
        for (const WindowRow* r : rows)
            m = std::min(m, r->getBounds().getY0());
        return {x, int(cb.getY0() + m) - pick(0, 7)};
    }
    case 4:
    case 5:
        if (!rows.empty()) {
            const WindowRow& r = *rows[size_t(pick(0, int(rows.size()) - 1))];
            const GUIRect& rb = r.getBounds();
            const float top = cb.getY0() + rb.getY1();
            const int ry = int(cb.getY0() + rb.getY0()) + pick(0, int(rb.getHeight()));
            if (!r.getSeparators().empty() && pick(0, 1) == 0) {  // near a separator between stacks
                const GUIRect& p = r.getSeparators()[size_t(pick(0, int(r.getSeparators().size()) - 1))]->getBounds();
                return {cb.getX0() + rb.getX0() + p.getX0() + float(pick(-8, 10)), ry};
            }
            return {x, int(top) - pick(0, 24)};  // a stack's tab strip
        }
        break;
    }
    return {x, pick(0, int(db.getHeight()))};
}

std::string save(const WindowDock& dock)
{
    Workspace w;
    w.loadDefault();
    w.editor.columns.clear();
    dock.serialize(w.editor.columns);
    return w.writeText();
}

TEST_F(DockSequencesTest, RandomOperationsKeepTheHierarchySound)
{
    constexpr int kSteps = 40;
    // LANTRIX_DOCK_SEED=N replays one sequence (the seed a failure names), printing every step;
    // LANTRIX_DOCK_SEQUENCES=N runs another number than the usual 600.
    const char* only = std::getenv("LANTRIX_DOCK_SEED");
    const char* count = std::getenv("LANTRIX_DOCK_SEQUENCES");
    const int kSequences = count ? std::max(1, std::atoi(count)) : 600;
    const int first = only ? std::atoi(only) : 1, last = only ? first : kSequences;
    for (int seed = first; seed <= last; ++seed) {
        std::mt19937 rng{uint32_t(seed)};
        auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const bool autoMode = seed % 3 != 0;
        Layout layout = generate(rng, autoMode);
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        docktest::fillDock(*dock, layout.columns, layout.width, layout.height);
        // The frame follows the dock's requests (External mode) at once.
        dock->resizeCallback = [&dock](float dw, float dh, bool) {
            const GUIRect& r = dock->getBounds();
            dock->resize(GUIRect(r.getX0(), r.getY0(), r.getX1() + dw, r.getY1() + dh), true, 0);
        };
        std::string op = "built";
        std::string before;
        auto check = [&](int step) {
            std::vector<std::string> problems = dock::checkHierarchy({dock.get()}, layout.windows);
            // Whatever the layout becomes, the workspace reader takes what the writer wrote:
            // a file it refused would be replaced by the default layout on the next start.
            // Every fourth step (and the end) keeps the sequences quick.
            const std::string saved = step % 4 == 0 ? save(*dock) : std::string();
            if (Workspace w; !saved.empty() && !w.readText(saved.data(), saved.size()))
                problems.push_back("the workspace reader refuses the saved layout:\n" + saved);
            if (problems.empty())
                return true;
            std::ostringstream text;
            text << "seed " << seed << " step " << step << " (" << op << ")\n  before: " << before
                 << "\n  after:  " << describe(*dock);
            for (const std::string& p : problems)
                text << "\n  " << p;
            ADD_FAILURE() << text.str();
            return false;
        };
        if (!check(0))
            continue;
        bool stop = false;
        for (int step = 1; step <= kSteps && !stop; ++step) {
            const GUIRect b = dock->getBounds();
            // Heights stay above the rows' minimum heights: below them External mode
            // leaves rows sticking out (the frame's minimum height keeps it from that).
            float minH = 0.0f;
            for (const auto& c : dock->getColumns())
                minH = std::max(minH, c->getMinHeight());
            before = describe(*dock);
            switch (pick(0, 7)) {
            case 0: {  // a frame resize, by a border or not
                const int edges = std::array<int, 3>{0, 1, 4}[size_t(pick(0, 2))];
                float w = b.getWidth() + float(pick(-400, 400));
                const float h = std::max(minH, b.getHeight() + float(pick(-200, 200)));
                if (!autoMode) {
                    // A frame without a visible column is hidden: nobody resizes it.
                    if (dock->getColumnCount(true) == 0)
                        continue;
                    // The frame follows the content: only a border drag changes the
                    // width, and not below the minimum the content allows.
                    w = edges == 0 ? b.getWidth() : std::max(w, dock->getMinWidth(edges));
                }
                op = "resize to " + std::to_string(int(w)) + " x " + std::to_string(int(h)) + " edges " + std::to_string(edges);
                dock->resize(GUIRect(0, 0, std::max(w, 1.0f), h), true, edges);
                break;
            }
            case 1: {  // collapse or expand a column
                WindowColumn* c = dock->getColumn(size_t(pick(0, int(dock->getColumnCount(false)) - 1)));
                if (!c || c->getHidden())
                    continue;
                op = std::string(c->isCollapsed() ? "expand" : "collapse") + " column at " + std::to_string(int(c->getBounds().getX0()));
                if (c->isCollapsed())
                    c->expandCallback();
                else if (c->collapseCallback)
                    c->collapseCallback();
                break;
            }
            case 2:
            case 3: {  // hide or show a window
                const std::string& id = layout.windows[size_t(pick(0, int(layout.windows.size()) - 1))];
                const Place p = find(*dock, id);
                if (!p.stack)
                    continue;
                if (dock->hasWindow(id, true)) {
                    op = "hide " + id;
                    dock->hideWindow(id);
                } else {
                    op = "show " + id;
                    dock->showWindow(id);
                }
                break;
            }
            case 4: {  // drag a separator
                if (dock->getSeparators().empty())
                    continue;
                DockSeparator* s = dock->getSeparators()[size_t(pick(0, int(dock->getSeparators().size()) - 1))].get();
                const float amount = float(pick(-300, 300));
                op = "drag separator at " + std::to_string(int(s->getBounds().getX0())) + " by " + std::to_string(int(amount));
                s->dragCallback(s, amount);
                break;
            }
            case 6: {  // a frame of one window dropped at an end or a separator
                // Hidden frames (no visible column) are not offered drops.
                if (dock->getColumnCount(true) == 0)
                    continue;
                const int w = pick(130, 300);
                Layout dropped;
                dropped.columns = docktest::simpleColumns({w}, -1, int(b.getHeight()));
                const std::string id = "d" + std::to_string(step);
                dropped.columns[0].rows[0].stacks[0].active = id;
                dropped.columns[0].rows[0].stacks[0].windows[0].id = id;
                SmartReference<WindowDock> carrier(new WindowDock(1.0f));
                docktest::fillDock(*carrier, dropped.columns, float(w), b.getHeight());
                // The dock's ends and separators, any point, or a place inside a column
                // where its own zones and its rows' decide.
                const size_t separators = dock->getSeparators().size();
                const size_t where = size_t(pick(0, int(separators) + 3));
                float x = 1.0f;
                // Mostly inside the dock's height, now and then just above or below it.
                int y = pick(-20, int(b.getHeight()) + 20);
                if (where == separators + 2)
                    x = float(pick(0, int(b.getWidth())));
                else if (where == separators + 3)
                    std::tie(x, y) = pointInColumn(*dock, rng);
                else if (where == 1)
                    x = b.getWidth() - 1.0f;
                else if (where >= 2)
                    x = dock->getSeparators()[where - 2]->getBounds().getX0() + 1.0f;
                op = "drop a " + std::to_string(w) + "-point column at " + std::to_string(int(x)) + ", " + std::to_string(y);
                // The highlight at the drop point promises what the drop does: a valid
                // highlight docks, a refusing one (or none) leaves the layout alone.
                const bool shown = dock->checkHover(int(x), y, carrier.get());
                const docktest::Highlight lit = docktest::highlight(*dock);
                const bool promised = shown && lit.shown && lit.valid;
                dock->clearHover();
                const bool docked = dock->checkDrop(int(x), y, carrier.get());
                if (docked)
                    layout.windows.push_back(id);
                if (docked != promised) {
                    ADD_FAILURE() << "seed " << seed << " step " << step << " (" << op << "): the highlight "
                                  << (shown ? (promised ? "accepted" : "refused") : "showed nothing")
                                  << (lit.shown ? " (" + lit.where + ")" : std::string()) << " but the drop "
                                  << (docked ? "docked" : "refused") << "\n  before: " << before;
                    stop = true;
                }
                break;
            }
            case 7: {  // collapse or expand a row
                WindowColumn* c = dock->getColumn(size_t(pick(0, int(dock->getColumnCount(false)) - 1)));
                if (!c || c->getHidden() || c->getRows().empty())
                    continue;
                WindowRow* r = c->getRows()[size_t(pick(0, int(c->getRows().size()) - 1))].get();
                if (r->getHidden())
                    continue;
                op = std::string(r->isCollapsed() ? "expand" : "collapse") + " row at " + std::to_string(int(r->getBounds().getY0())) +
                     " of column at " + std::to_string(int(c->getBounds().getX0()));
                if (r->isCollapsed()) {
                    if (r->expandCallback)
                        r->expandCallback();
                } else if (r->collapseCallback) {
                    r->collapseCallback();
                }
                break;
            }
            default: {  // a height change alone
                if (!autoMode && dock->getColumnCount(true) == 0)
                    continue;  // a hidden frame, as above
                const float h = std::max(minH, b.getHeight() + float(pick(-200, 200)));
                op = "height " + std::to_string(int(h));
                dock->resize(GUIRect(0, 0, b.getWidth(), h), true, 0);
                break;
            }
            }
            // Replaying one seed prints every step.
            if (only)
                std::printf("step %d (%s)\n  %s\n", step, op.c_str(), describe(*dock).c_str());
            if (stop || !check(step))
                break;
        }
        // Save, load into a new dock, save again: equal.
        const std::string first = save(*dock);
        Workspace loaded;
        if (!loaded.readText(first.data(), first.size())) {
            ADD_FAILURE() << "seed " << seed << ": the reader refuses the saved layout";
            continue;
        }
        SmartReference<WindowDock> again(new WindowDock(1.0f));
        docktest::fillDock(*again, loaded.editor.columns, dock->getBounds().getWidth(), dock->getBounds().getHeight());
        const std::string second = save(*again);
        if (second != first) {
            // The first differing line, with the lines before it for context.
            std::istringstream a(first), b(second);
            std::vector<std::string> before;
            std::string la, lb;
            int line = 1;
            while (std::getline(a, la) && std::getline(b, lb) && la == lb) {
                before.push_back(la);
                ++line;
            }
            std::string context;
            for (size_t i = before.size() > 8 ? before.size() - 8 : 0; i < before.size(); ++i)
                context += before[i] + "\n";
            ADD_FAILURE() << "seed " << seed << ": save, load, save differ at line " << line << "\n"
                          << context << "first:  " << la << "\nsecond: " << lb;
        }
    }
}

}  // namespace
}  // namespace qorv
