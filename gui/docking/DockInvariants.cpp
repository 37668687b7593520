/*
 * Walks docks without changing them and returns one line of text per broken layout rule; an empty
 * list means that all the checks held. Geometry is checked from the dock down through columns and
 * rows to stacks, each level appending to the same list and prefixing its place. Bounds are
 * relative to the parent, so each level compares its children with 0 to its own width or height.
 * Hidden columns, rows and stacks are left out of the geometry, but their windows still count when
 * window ids are matched against the registered ones.
 */
#include "gui/docking/DockInvariants.h"

#include "gui/docking/DockSeparator.h"
#include "gui/GUIDraw.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace qorv::dock {

namespace {

constexpr float kInvariantEps = WindowDock::kEpsilon;

// The limit itself still counts as near. A NaN gives false, so the checks written as !near report
// it, while plain < and > comparisons let it pass.
bool near(float a, float b) { return std::fabs(a - b) <= kInvariantEps; }

std::string describe(const char* what, const GUIRect& r)
{
    // Longer text is cut to fit but stays terminated. %g prints six significant digits, so two
    // edges reported as different can look equal in the message.
    char text[160];
    std::snprintf(text, sizeof text, "%s (%g, %g)-(%g, %g)", what, r.getX0(), r.getY0(), r.getX1(), r.getY1());
    return text;
}

struct Piece {
    GUIRect rect;
    std::string name;
    // Read only by the tiling check of the dock; the overlap check treats columns, rows, stacks
    // and separators alike.
    bool separator;
};

// Pieces along one axis (x when horizontal) must not overlap by more than epsilon.
void checkOverlaps(std::vector<Piece> pieces, bool horizontal, const std::string& where, std::vector<std::string>& out)
{
    auto lo = [horizontal](const GUIRect& r) { return horizontal ? r.getX0() : r.getY0(); };
    auto hi = [horizontal](const GUIRect& r) { return horizontal ? r.getX1() : r.getY1(); };
    std::sort(pieces.begin(), pieces.end(), [&](const Piece& a, const Piece& b) { return lo(a.rect) < lo(b.rect); });
    // Comparing neighbours is enough to detect an overlap: if a piece reaches past the start of a
    // later one, it also reaches past the start of the next one in order. Not every overlapping
    // pair gets a line, though: 0-100, 10-20 and 30-40 give one line, for the first two.
    for (size_t i = 1; i < pieces.size(); ++i)
        if (lo(pieces[i].rect) < hi(pieces[i - 1].rect) - kInvariantEps)
            out.push_back(where + ": " + describe(pieces[i - 1].name.c_str(), pieces[i - 1].rect) + " overlaps " +
                          describe(pieces[i].name.c_str(), pieces[i].rect));
}

// Stacks must lie inside the row and must not overlap each other or a separator. Gaps between them
// are not reported.
void checkRow(const WindowRow& row, const std::string& where, std::vector<std::string>& out)
{
    const float W = row.getBounds().getWidth(), H = row.getBounds().getHeight();
    std::vector<Piece> pieces;
    for (const SmartReference<WindowStack>& s : row.getStacks()) {
        if (s->getHidden())
            continue;
        const GUIRect& b = s->getBounds();
        if (b.getX0() < -kInvariantEps || b.getX1() > W + kInvariantEps || b.getY0() < -kInvariantEps || b.getY1() > H + kInvariantEps)
            out.push_back(where + ": " + describe("stack outside its row", b));
        pieces.push_back({b, "stack", false});
    }
    for (const SmartReference<DockSeparator>& s : row.getSeparators())
        pieces.push_back({s->getBounds(), "separator", true});
    checkOverlaps(pieces, true, where, out);
}

void checkColumn(const WindowColumn& column, const std::string& where, std::vector<std::string>& out)
{
    const float W = column.getBounds().getWidth(), H = column.getBounds().getHeight();
    // Only the width of a collapsed column is checked; its rows are not looked at.
    if (column.isCollapsed()) {
        if (!near(W, WindowColumn::kCollapsedWidth))
            out.push_back(where + ": collapsed column is " + std::to_string(W) + " wide");
        return;
    }
    const float S = WindowColumn::separatorHeight();
    std::vector<const WindowRow*> rows;
    for (const SmartReference<WindowRow>& r : column.getRows())
        if (!r->getHidden())
            rows.push_back(r.get());
    // y grows upwards, so sorting by falling top edge puts the top row at index 0. Row numbers in
    // the messages therefore count shown rows from the top, not positions in the column's list.
    std::sort(rows.begin(), rows.end(),
              [](const WindowRow* a, const WindowRow* b) { return a->getBounds().getY1() > b->getBounds().getY1(); });
    std::vector<Piece> pieces;
    for (size_t i = 0; i < rows.size(); ++i) {
        const GUIRect& b = rows[i]->getBounds();
        const std::string rowWhere = where + " row " + std::to_string(i);
        if (!near(b.getX0(), 0.0f) || !near(b.getX1(), W))
            out.push_back(rowWhere + ": " + describe("row does not span its column", b));
        if (i == 0 && !near(b.getY1(), H))
            out.push_back(rowWhere + ": " + describe("top row does not reach the column's top", b) + " H " +
                          std::to_string(H));
        // The lowest row may end above 0; only reaching below it is reported.
        if (b.getY0() < -kInvariantEps)
            out.push_back(rowWhere + ": " + describe("row reaches below its column", b));
        if (i > 0) {
            const GUIRect& upper = rows[i - 1]->getBounds();
            // Neighbouring rows lie exactly one separator apart. With S at 3, a lower row from 0
            // to 78 needs the upper one to start at 81, and a separator from 78 to 81 between
            // them.
            if (!near(upper.getY0(), b.getY1() + S))
                out.push_back(rowWhere + ": " + describe("gap or overlap under", upper) + " above " +
                              describe("row", b));
            const bool separated = std::any_of(column.getSeparators().begin(), column.getSeparators().end(), [&](const auto& s) {
                return near(s->getBounds().getY0(), b.getY1()) && near(s->getBounds().getY1(), b.getY1() + S);
            });
            if (!separated)
                out.push_back(rowWhere + ": no separator on top of it");
        }
        pieces.push_back({b, "row", false});
        checkRow(*rows[i], rowWhere, out);
    }
    for (const SmartReference<DockSeparator>& s : column.getSeparators())
        pieces.push_back({s->getBounds(), "separator", true});
    checkOverlaps(pieces, false, where, out);
}

}  // namespace

std::vector<std::string> checkLayout(const WindowDock& dock)
{
    std::vector<std::string> out;
    const float W = dock.getBounds().getWidth(), H = dock.getBounds().getHeight();
    const float SW = WindowDock::separatorWidth();
    std::vector<Piece> pieces;
    for (size_t i = 0; i < dock.getColumns().size(); ++i) {
        const WindowColumn& c = *dock.getColumns()[i];
        if (c.getHidden())
            continue;
        // The number is the index in the dock's list, hidden columns included, unlike the row
        // numbers.
        const std::string where = "column " + std::to_string(i);
        const GUIRect& b = c.getBounds();
        if (!near(b.getY0(), 0.0f) || !near(b.getY1(), H))
            out.push_back(where + ": " + describe("does not span the dock's height", b) + " H " + std::to_string(H));
        pieces.push_back({b, where, false});
        checkColumn(c, where, out);
    }
    for (const SmartReference<DockSeparator>& s : dock.getSeparators()) {
        const GUIRect& b = s->getBounds();
        if (!near(b.getWidth(), SW))
            out.push_back(describe("separator of the wrong width", b));
        pieces.push_back({b, "separator", true});
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.rect.getX0() < b.rect.getX0(); });
    // Tiling: column, separator, column, ..., column from 0 to W.
    float x = 0.0f;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        // Even positions hold columns and odd ones separators. With 3-point separators, columns of
        // 120, 200 and 100 start at 0, 123 and 326 and end at 426, which must be the dock's width.
        const bool wantSeparator = i % 2 == 1;
        if (p.separator != wantSeparator)
            out.push_back("tiling: " + describe(p.name.c_str(), p.rect) + (wantSeparator ? " where a separator belongs" : " where a column belongs"));
        if (!near(p.rect.getX0(), x))
            out.push_back("tiling: " + describe(p.name.c_str(), p.rect) + " should start at " + std::to_string(x));
        // Continuing from the piece's actual end keeps one misplaced piece from making all the
        // later ones look misplaced.
        x = p.rect.getX1();
    }
    if (!pieces.empty()) {
        if (pieces.back().separator)
            out.push_back("tiling: the rightmost piece is a separator");
        if (!near(x, W))
            out.push_back("tiling: the pieces end at " + std::to_string(x) + ", the dock at " + std::to_string(W));
    }
    checkOverlaps(pieces, true, "dock", out);
    return out;
}

std::vector<std::string> checkWindows(const std::vector<const WindowDock*>& docks, const std::vector<std::string>& registered)
{
    // Hidden and collapsed levels are counted as well, since a window that is not shown must still
    // be held exactly once.
    std::map<std::string, int> count;
    for (const WindowDock* d : docks)
        for (const SmartReference<WindowColumn>& c : d->getColumns())
            for (const SmartReference<WindowRow>& r : c->getRows())
                for (const SmartReference<WindowStack>& s : r->getStacks())
                    for (const SmartReference<Window>& w : s->getWindows())
                        ++count[w->getId()];
    std::vector<std::string> out;
    for (const std::string& id : registered) {
        const int n = count.count(id) ? count[id] : 0;
        if (n != 1)
            out.push_back("window \"" + id + "\" is held " + std::to_string(n) + " times");
        // What remains after this loop is held but not registered. An id listed twice in
        // registered finds no entry the second time and is reported as held 0 times.
        count.erase(id);
    }
    for (const auto& [id, n] : count)
        out.push_back("window \"" + id + "\" is held " + std::to_string(n) + " times but not registered");
    return out;
}

// Window lines come first, then the layout lines of each dock under its index. The dock pointers
// are dereferenced unchecked, so none may be null.
std::vector<std::string> checkHierarchy(const std::vector<const WindowDock*>& docks, const std::vector<std::string>& registered)
{
    std::vector<std::string> out = checkWindows(docks, registered);
    for (size_t i = 0; i < docks.size(); ++i)
        for (const std::string& line : checkLayout(*docks[i]))
            out.push_back("dock " + std::to_string(i) + ": " + line);
    return out;
}

}  // namespace qorv::dock
