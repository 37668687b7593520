// Docking a dragged frame's content into a column: as new rows at the column's top, its
// bottom or a separator between rows, or into and beside the stacks of one of its rows.
// Whatever a drop takes apart and then cannot place goes back where it was; whatever a
// successful drop leaves in the dragged content is kept (hidden stacks) or floated.

#include "core/Log.h"
#include "gui/docking/DockHelpers.h"
#include "gui/docking/DockSeparator.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {
using dock::setHeightKeepBottom;
using dock::setHeightKeepTop;
using dock::shiftY;
// Distance from either end of the column within which insertionPoint() means that end and not a
// separator. In a column 600 high, y from 597 up is the top and y up to 3 is the bottom.
constexpr float kColumnDropEndZone = 3.0f;
// Stands in for the real height slack in external mode, where the column can grow: tests such as
// "content height minus row height <= slack" then pass for ordinary sizes.
constexpr float kExternalSlack = 8192.0f;

// The visible stacks of a row from left to right.
std::vector<const WindowStack*> columnDropVisibleByX(const WindowRow& row)
{
    return dock::shownAlong<const WindowStack>(row.getStacks(), &GUIRect::getX0);
}

// Stacks moved out of their rows by a drop in progress, to be put back if it is refused.
struct Taken {
    // Holds a reference, so the stack survives the time between leaving one row and entering
    // another.
    SmartReference<WindowStack> stack;
    // The row the stack came from, also kept alive, so that putBack() has somewhere to return it
    // to.
    SmartReference<WindowRow> from;
    GUIRect rect;
    bool collapsedHorizontal;
};

// Undoes a refused drop from the notes made before it. Each stack goes back to its own row first
// and gets its rectangle and collapsed state afterwards, so the recorded values replace what the
// moves left behind.
void putBack(std::vector<Taken>& taken)
{
    for (Taken& t : taken) {
        // A noted stack may never have moved, because a row can refuse it. Adding it to its row
        // again would be a second entry, so only its rectangle and state are restored then.
        if (t.stack->getParent() != t.from.get()) {
            // The cast gives null when the stack has no parent or sits in something other than a
            // row; there is then no row to take it out of.
            if (auto* holder = dynamic_cast<WindowRow*>(t.stack->getParent()))
                holder->removeStack(t.stack);
            t.from->addStack(t.stack);
        }
        t.stack->setBounds(t.rect);
        if (t.collapsedHorizontal)
            t.stack->collapseHorizontal();
        else
            t.stack->expandHorizontal();
    }
    // With the list empty, a second call does nothing.
    taken.clear();
}

// Notes the visible stacks of a row before a drop moves them.
void note(std::vector<Taken>& taken, WindowRow* row)
{
    // Appends without clearing, so one list can cover the rows of several dragged columns. Hidden
    // stacks are left out, and putBack() does not touch them.
    for (const SmartReference<WindowStack>& s : row->getStacks())
        if (!s->getHidden())
            taken.push_back({s, SmartReference<WindowRow>(row), s->getBounds(), s->isCollapsedHorizontal()});
}
}  // namespace

// ---- The carrier ----

ColumnCarrier::~ColumnCarrier() = default;

void ColumnCarrier::addColumn(const SmartReference<WindowColumn>& column)
{
    // A null column is dropped here, which lets the other methods dereference each entry without a
    // test.
    if (column)
        mColumns.push_back(column);
}

int ColumnCarrier::getColumnCount(bool visibleOnly) const
{
    if (!visibleOnly)
        return int(mColumns.size());
    return int(std::count_if(mColumns.begin(), mColumns.end(), [](const auto& c) { return !c->getHidden(); }));
}

WindowColumn* ColumnCarrier::getColumn(int index) const
{
    // The sign is tested before the cast: a negative index turned into size_t would become huge,
    // and is answered with null like one past the end.
    return index >= 0 && size_t(index) < mColumns.size() ? mColumns[size_t(index)].get() : nullptr;
}

WindowColumn* ColumnCarrier::findWindowColumn(float x, float y) const
{
    // The point is compared with the columns' bounds as they stand, with no conversion. Where two
    // shown columns both contain it, the one added first wins.
    for (const SmartReference<WindowColumn>& c : mColumns)
        if (!c->getHidden() && c->getBounds().contains(x, y))
            return c.get();
    return nullptr;
}

float ColumnCarrier::getMinWidth(int) const
{
    // Adds up the present widths of the shown columns and one separator between each pair of
    // neighbours. With separators 4 wide, columns of 200, 150 and 100 give 458; a single column
    // gives just its width.
    float w = 0.0f;
    int n = 0;
    for (const SmartReference<WindowColumn>& c : mColumns)
        if (!c->getHidden()) {
            w += c->getBounds().getWidth();
            ++n;
        }
    return n > 1 ? w + float(n - 1) * WindowColumn::separatorWidth() : w;
}

float ColumnCarrier::getMinHeight(int) const
{
    float h = 0.0f;
    int n = 0;
    for (const SmartReference<WindowColumn>& c : mColumns)
        if (!c->getHidden()) {
            h = std::max(h, c->getMinHeight());
            ++n;
        }
    return n > 1 ? h + float(n - 1) * WindowColumn::separatorHeight() : h;
}

bool ColumnCarrier::isToolbar() const
{
    // Hidden columns count too, and a carrier without columns answers true, as all_of does for an
    // empty range.
    return std::all_of(mColumns.begin(), mColumns.end(), [](const auto& c) { return c->isToolbar(); });
}

void ColumnCarrier::removeColumn(WindowColumn* column)
{
    auto it = std::find_if(mColumns.begin(), mColumns.end(), [column](const auto& c) { return c.get() == column; });
    // A column that is not in the list is ignored. Erasing drops the carrier's reference, so a
    // caller that still needs the column must hold its own, as keepLeftovers() does.
    if (it != mColumns.end())
        mColumns.erase(it);
}

// ---- Zones ----

namespace {
// The values inZone() takes as a plain int. kNone has no case there and so matches no point.
enum Zone { kBottom, kTop, kSeparator, kUnderCollapsed, kNone };

// The shown rows of a column from the bottom up (the order they tile it in).
std::vector<WindowRow*> visibleRowsBottomUp(const WindowColumn& c)
{
    return dock::shownAlong<WindowRow>(c.getRows(), &GUIRect::getY0);
}

WindowColumn* firstVisibleColumn(const DockContent& d)
{
    // The index runs over hidden columns as well, so the loop needs the full count and not the
    // count of shown ones.
    for (int i = 0, n = d.getColumnCount(false); i < n; ++i)
        if (WindowColumn* c = d.getColumn(i); c && !c->getHidden())
            return c;
    return nullptr;
}

// Everything a successful drop left in the dragged content: hidden stacks stay hidden in
// the row that took the drop (shown again later like any hidden stack); visible ones go
// into floating frames, else stay hidden there too. Then the content is emptied.
void keepLeftovers(DockContent& d, WindowRow* target)
{
    // The columns are collected first because removeColumn() below changes the list the indices
    // refer to. The references also keep each column alive until its stacks are dealt with.
    std::vector<SmartReference<WindowColumn>> columns;
    for (int i = 0, n = d.getColumnCount(false); i < n; ++i)
        if (WindowColumn* c = d.getColumn(i))
            columns.emplace_back(c);
    for (const SmartReference<WindowColumn>& c : columns) {
        // Rows and stacks are walked over copies for the same reason: removeStack() changes the
        // row's own list during the loop.
        const std::vector<SmartReference<WindowRow>> rows = c->getRows();
        for (const SmartReference<WindowRow>& r : rows) {
            const std::vector<SmartReference<WindowStack>> stacks = r->getStacks();
            for (const SmartReference<WindowStack>& s : stacks) {
                // A stack without windows has nothing worth keeping, so it stays in its old row
                // and goes when the content is emptied.
                if (s->getWindows().empty())
                    continue;
                // The stack leaves its old row before it is offered to a floating frame or to the
                // target, so that it is not listed in two rows. The copied reference keeps it
                // alive in between.
                r->removeStack(s);
                if (!s->getHidden() && WindowColumn::floatStack(s.get()))
                    continue;
                if (!target) {
                    // Every successful drop places at least one row: not reached.
                    Log::error("WindowColumn - a drop left windows with no row to keep them");
                    r->addStack(s);
                    continue;
                }
                if (!s->getHidden())
                    Log::error("WindowColumn - no frame for a stack left over by a drop; it is kept hidden");
                target->addStack(s);
                // Hidden whatever it was before: a stack that was visible but got no frame must
                // not show up in a row that has no space laid out for it.
                s->setHidden(true);
            }
        }
        d.removeColumn(c.get());
    }
    d.clearChildren();
}
}  // namespace

// Tests a point in the column's own space, where y grows upwards from the column's bottom edge.
// The separator is written only on a kSeparator hit, and callers that don't need it pass null. For
// kBottom and kTop a drop also accepts the right edge itself, which a hover does not.
bool WindowColumn::inZone(int zone, float lx, float ly, bool forDrop, const DockSeparator** separator) const
{
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    // The separator height scaled by mPointToPixel and rounded up. With a scale of 1.5 and
    // separators 5 high, t is 8: the bottom zone is then 0 to 16 and the top zone the last 8.
    const float t = std::ceil(mPointToPixel * separatorHeight());
    const bool inX = lx >= 0.0f && (forDrop ? lx <= W : lx < W);
    switch (zone) {
    case kBottom:
        return inX && ly >= 0.0f && ly <= 2.0f * t;
    case kTop:
        return inX && ly >= H - t && ly <= H;
    case kSeparator:
        for (const SmartReference<DockSeparator>& p : mSeparators) {
            const GUIRect& b = p->getBounds();
            // The hit area reaches 2t above the separator, so it covers the lowest strip of the
            // row over it. Callers therefore pass on the separator's own position and not the
            // pointer's.
            if (lx >= b.getX0() && lx <= b.getX1() && ly >= b.getY0() && ly <= b.getY1() + 2.0f * t) {
                if (separator)
                    *separator = p.get();
                return true;
            }
        }
        return false;
    // Applies only in auto mode with each shown row collapsed; one expanded row ends the test. The
    // zone is the strip 6 high just below the lowest row.
    case kUnderCollapsed: {
        if (!isAutoMode())
            return false;
        float m = std::numeric_limits<float>::infinity();
        for (const SmartReference<WindowRow>& r : mRows) {
            if (r->getHidden())
                continue;
            if (!r->isCollapsed())
                return false;
            m = std::min(m, r->getBounds().getY0());
        }
        // With no row shown, m is still infinity and the zone does not exist.
        return std::isfinite(m) && lx >= 0.0f && lx <= W && ly >= m - 6.0f && ly <= m;
    }
    default:
        return false;
    }
}

namespace {
// Gathers the dragged content's columns into T, side by side: each column's bottom row
// docks its stacks at T's right end. The moved stacks are noted in taken.
void gather(DockContent& d, WindowRow* T, bool secondFlag, std::vector<Taken>& taken)
{
    const float SW = WindowColumn::separatorWidth();
    // Read once before the loop, because moving stacks out of the dragged content can change what
    // it reports.
    const float h = d.getMinHeight(0);
    T->setBounds(GUIRect(0.0f, 0.0f, 0.0f, h));
    // Handed to checkDrop() as the flag its other callers set for content of a single row: true
    // when the caller asks for it or when fewer than two columns are shown.
    const bool second = secondFlag || d.getColumnCount(true) < 2;
    std::vector<const WindowColumn*> seen;
    for (WindowColumn* c = d.findWindowColumn(0.0f, 0.0f); c && std::find(seen.begin(), seen.end(), c) == seen.end();) {
        // Guards the walk: if the lookup to the right of a column found one already visited, the
        // loop would otherwise not end.
        seen.push_back(c);
        const GUIRect tb = T->getBounds();
        // The row is widened before each column docks, so there is room at its right end. Starting
        // from 0, a column with a minimum width of 120 and a separator of 4 makes it 124, and the
        // drop is aimed at x = 124.
        T->setBounds(GUIRect(0.0f, 0.0f, tb.getWidth() + c->getMinWidth() + SW, h));
        if (WindowRow* b = c->getBottomRow()) {
            // Noted before checkDrop(), since afterwards the stacks' parent and rectangle may
            // already be new ones.
            note(taken, b);
            T->checkDrop(int(T->getBounds().getWidth()), 0, b, true, second, h);
        }
        c = d.findWindowColumn(c->getBounds().getX1() + SW, 0.0f);
    }
}

// The shown stacks of the dragged columns' bottom rows, the columns walked left to right
// from the one at 0: what gather() moves into its row, as the row's tests see them.
WindowRow::Incoming gathered(const DockContent& d)
{
    // Only reads, so a hover can ask it repeatedly. The walk must stay in step with gather(); if
    // the two visit different columns or rows, the highlight promises something the drop does not
    // do.
    WindowRow::Incoming in;
    std::vector<const WindowColumn*> seen;
    for (const WindowColumn* c = d.findWindowColumn(0.0f, 0.0f); c && std::find(seen.begin(), seen.end(), c) == seen.end();) {
        seen.push_back(c);
        if (const WindowRow* b = c->getBottomRow())
            for (const WindowStack* s : columnDropVisibleByX(*b)) {
                in.minWidths.push_back(s->getMinWidth());
                // Side by side, the stacks need the height of the tallest one, while their minimum
                // widths stay separate for the row to add up.
                in.minHeight = std::max(in.minHeight, s->getMinHeight());
                // Combined with "and": a single stack that is not stackable, or below not a
                // toolbar, settles the answer for the whole group.
                in.stackable = in.stackable && s->isStackable();
                in.toolbar = in.toolbar && s->isToolbar();
            }
        c = d.findWindowColumn(c->getBounds().getX1() + WindowColumn::separatorWidth(), 0.0f);
    }
    return in;
}

// The stacks a drop over row R at frame point (x, y) brings to it, as checkDrop gathers
// them: the bottom rows of the dragged columns side by side when the row takes them beside
// its stacks, else the first row of the first column (which the caller checked exists).
WindowRow::Incoming incomingFor(const WindowRow& R, int x, int y, const DockContent& d, float slack)
{
    // The same condition that makes checkDropContent() call gather(). When it fails, or nothing is
    // shown to gather, the drop hands over the first row as it is, and so does this.
    if (d.getMinHeight(0) - R.getBounds().getHeight() <= slack && R.testRowDrop(x, y, 0.0f, false))
        if (WindowRow::Incoming in = gathered(d); !in.minWidths.empty())
            return in;
    return WindowRow::Incoming::of(*d.getColumn(0)->getRows().front());
}

}  // namespace

// ---- Hover and drop ----

bool WindowColumn::hasAvailableSpaceContent(const DockContent& d) const
{
    // Several columns side by side are taken only when there is an auto-resize row; without one
    // the answer is no before any height is compared.
    if (!findAutoResizeRow() && d.getColumnCount(true) > 1)
        return false;
    const WindowColumn* c = d.getColumn(0);
    return c && c->getMinHeight() <= spareHeight();
}

// Returns true when a highlight was set, which is not the same as the drop being possible: an edge
// or separator that cannot take the content still shows its rectangle, with mHoverValid false.
bool WindowColumn::checkHoverContent(int x, int y, DockContent& d, bool allowed, bool externalMode)
{
    if (mCollapsed)
        return false;
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    const GUIRect b = getBounds();
    auto show = [this](const GUIRect& rect, bool valid) {
        mHoverRect = rect;
        mHoverShown = true;
        mHoverValid = valid;
        return true;
    };
    // The edges and separators show whether the vertical docking the drop does there
    // takes the content.
    auto docks = [&](float dx, float dy) { return allowed && !d.isToolbar() && canDockVertical(d, dx, dy, externalMode); };
    const float S = separatorHeight(), H = b.getHeight();
    const DockSeparator* p = nullptr;
    // Zones are tested in the order checkDropContent() uses, and the first hit wins. The height
    // passed on is the edge itself and not the pointer's: the bottom zone can reach further up
    // than the end zone in insertionPoint().
    if (inZone(kBottom, lx, ly, false, nullptr))
        return show(GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY0() + S), docks(lx, 0.0f));
    if (inZone(kTop, lx, ly, false, nullptr))
        return show(GUIRect(b.getX0(), b.getY1() - S, b.getX1(), b.getY1()), docks(lx, H));
    if (inZone(kSeparator, lx, ly, false, &p)) {
        GUIRect r = p->getBounds();
        // Separator bounds are in the column's space, the hover rectangle in the space of the
        // column's own bounds.
        r.shift(b.getX0(), b.getY0());
        // The zone reaches above the separator, so the pointer may be over a row. Clamping x and
        // taking the separator's bottom as y gives a point that lies on the separator.
        return show(r, docks(std::clamp(lx, p->getBounds().getX0(), p->getBounds().getX1()), p->getBounds().getY0()));
    }
    float slack = kExternalSlack;
    if (!externalMode) {
        // Tested only outside external mode, where rows can leave free height beneath them.
        if (inZone(kUnderCollapsed, lx, ly, false, nullptr)) {
            const float m = freeHeight();
            // A strip 3 high directly under the lowest row, at the upper end of the free height.
            // The test is made for the bottom edge, because that is where such a drop docks.
            return show(GUIRect(b.getX0(), b.getY0() + m - 3.0f, b.getX1(), b.getY0() + m), docks(0.0f, 0.0f));
        }
        slack = getMinCollapsedHeight();
    }
    // The rows decide as they do for the drop, with the stacks the drop would bring.
    const WindowColumn* C = d.getColumn(0);
    // incomingFor() dereferences the first column and its first row, so content without them has
    // to stop here.
    if (!C || C->getRows().empty())
        return false;
    const bool beside = allowed && findAutoResizeRow() != nullptr;
    // True for exactly one shown column with exactly one shown row, the same condition the drop
    // computes.
    const bool single = allowed && d.getColumnCount(true) == 1 && C->getRowCount(true) == 1;
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden() || !r->getBounds().contains(lx, ly))
            continue;
        if (r->checkHover(x, y, incomingFor(*r, x, y, d, slack), beside, single, slack))
            return true;
    }
    return false;
}

bool WindowColumn::canDockVertical(const DockContent& d, float x, float y, bool external) const
{
    // Answers for a hover and is asked again by both docking methods before they change anything,
    // so the highlight and the drop cannot disagree on it.
    WindowRow *lower = nullptr, *upper = nullptr;
    if (!insertionPoint(x, y, external, lower, upper))
        return false;
    const float S = separatorHeight();
    const int n = d.getColumnCount(true);
    // In external mode the column grows by what it takes in, so no spare height is asked for; the
    // content just must not have two or more shown columns, and its first column needs a shown
    // row.
    if (external) {
        const WindowColumn* C = d.getColumn(0);
        return n < 2 && C && !visibleRowsBottomUp(*C).empty();
    }
    // Several columns need an auto-resize row here too, as in hasAvailableSpaceContent().
    if (n == 0 || (n > 1 && !findAutoResizeRow()))
        return false;
    if (n == 1) {
        const WindowColumn* C = firstVisibleColumn(d);
        // The new rows bring one separator more than the column's own minimum height counts. With
        // a minimum of 180 and separators 5 high, 185 must be spare.
        return !visibleRowsBottomUp(*C).empty() && C->getMinHeight() + S <= spareHeight();
    }
    // Several columns: their first shown stacks side by side in one row.
    if (d.getMinHeight(0) + S > spareHeight())
        return false;
    // Looks at the front row of each shown column, because dockVerticalAutoContent() takes its
    // stacks from there. One shown stack is enough for a row to be built.
    for (int i = 0; i < d.getColumnCount(false); ++i)
        if (const WindowColumn* c = d.getColumn(i); c && !c->getHidden() && !c->getRows().empty() &&
                                                    c->getRows().front()->getStackCount(true) > 0)
            return true;
    return false;
}

bool WindowColumn::checkDropContent(int x, int y, DockContent& d, bool externalMode)
{
    if (mCollapsed)
        return false;
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    const float H = getBounds().getHeight();
    // From here on the mode only chooses the docking method and the slack; the zones and their
    // order are those of the hover.
    auto docking = [&](float dx, float dy) {
        return externalMode ? dockVerticalExternalContent(d, dx, dy) : dockVerticalAutoContent(d, dx, dy);
    };
    const DockSeparator* p = nullptr;
    if (inZone(kBottom, lx, ly, true, nullptr))
        return docking(lx, 0.0f);
    if (inZone(kTop, lx, ly, true, nullptr))
        return docking(lx, H);
    if (inZone(kSeparator, lx, ly, true, &p))
        return docking(std::clamp(lx, p->getBounds().getX0(), p->getBounds().getX1()), p->getBounds().getY0());
    float slack = kExternalSlack;
    if (!externalMode) {
        if (inZone(kUnderCollapsed, lx, ly, true, nullptr))
            return dockVerticalAutoContent(d, 0.0f, 0.0f);
        slack = getMinCollapsedHeight();
    }
    WindowColumn* C = d.getColumn(0);
    if (!C || C->getRows().empty())
        return false;
    const bool hasAuto = findAutoResizeRow() != nullptr;
    // A copy, so the loop stays valid if a drop changes the column's own row list.
    const std::vector<SmartReference<WindowRow>> rows = mRows;
    for (const SmartReference<WindowRow>& R : rows) {
        if (R->getHidden() || !R->getBounds().contains(lx, ly))
            continue;
        // Read before the drop, which may take this very row apart; line by line below, m0 and rh
        // describe the state before anything moved.
        const float m0 = C->getRows().front()->getMinHeight();
        const float rh = R->getBounds().getHeight();
        const bool single = d.getColumnCount(true) == 1 && C->getRowCount(true) == 1;
        // A temporary row that collects the stacks of several columns, so that the target row has
        // only one row to take in.
        SmartReference<WindowRow> T(new WindowRow(mPointToPixel));
        std::vector<Taken> taken;
        if (d.getMinHeight(0) - rh <= slack && R->testRowDrop(x, y, 0.0f, false))
            gather(d, T.get(), false, taken);
        // Falls back to the first dragged row when nothing was gathered. That row is not noted in
        // taken, so a refusal then leaves putBack() nothing to do.
        WindowRow* src = T->getStackCount(true) > 0 ? T.get() : C->getRows().front().get();
        const bool ok = R->checkDrop(x, y, src, hasAuto, single, slack);
        // A refusal undoes the gathering at once, so the next row under the point meets the
        // content in its original state.
        if (!ok) {
            putBack(taken);
            continue;
        }
        keepLeftovers(d, R.get());
        // The row was lower than the dropped content's minimum, say 200 against 240, and has to be
        // given the height now.
        if (m0 > rh)
            adjustRowHeight(R.get(), externalMode);
        return true;
    }
    return false;
}

// ---- Vertical docking ----

bool WindowColumn::insertionPoint(float x, float y, bool external, WindowRow*& lower, WindowRow*& upper) const
{
    const float H = getBounds().getHeight();
    // Cleared first, because null carries meaning: only lower set is the top end, only upper set
    // the bottom end, and neither an end with no row touching it, as in an empty column.
    lower = upper = nullptr;
    auto visibleWhere = [this](auto pred) -> WindowRow* {
        for (const SmartReference<WindowRow>& r : mRows)
            if (!r->getHidden() && pred(r->getBounds()))
                return r.get();
        return nullptr;
    };
    // The top is tested before the bottom. In a column less than 6 high the two end zones overlap,
    // and the shared heights count as top.
    if (y >= H - kColumnDropEndZone) {
        lower = visibleWhere([H](const GUIRect& b) { return dock::same(b.getY1(), H); });
        return true;
    }
    if (y <= kColumnDropEndZone) {
        // Outside external mode the lowest row stands on the free height and not on 0, so that is
        // where its bottom edge is looked for.
        const float bottom = external ? 0.0f : freeHeight();
        upper = visibleWhere([bottom](const GUIRect& b) { return dock::same(b.getY0(), bottom); });
        return true;
    }
    const DockSeparator* p = findSeparator(x, y);
    if (!p)
        return false;
    const GUIRect pb = p->getBounds();
    // The neighbours are found by touching edges, compared with a tolerance. For a separator from
    // 200 to 205, lower has its top at 200 and upper its bottom at 205.
    lower = visibleWhere([&](const GUIRect& b) { return dock::same(b.getY1(), pb.getY0()); });
    upper = visibleWhere([&](const GUIRect& b) { return dock::same(b.getY0(), pb.getY1()); });
    // One neighbour is enough; a separator that touches no shown row gives no place to insert.
    return lower || upper;
}

bool WindowColumn::dockVerticalExternalContent(DockContent& d, float x, float y)
{
    // The refusals come before the resize below, since this method has no step that takes a resize
    // back.
    if (!canDockVertical(d, x, y, true))
        return false;
    WindowColumn* C = d.getColumn(0);
    if (!C || visibleRowsBottomUp(*C).empty())
        return false;  // nothing shown to dock
    const float S = separatorHeight();
    WindowRow *lower = nullptr, *upper = nullptr;
    if (!insertionPoint(x, y, true, lower, upper))
        return false;
    // The height to make room for: the content and one more separator. Content 300 high with
    // separators of 5 needs 305.
    const float g = d.getHeight() + S;
    const float oldH = getBounds().getHeight();
    if (resizeCallback)
        resizeCallback(0.0f, g);
    // The callback may be unset or may not deliver the full amount; the column makes up the
    // difference itself. From 600 with g = 305, a callback that reached 800 leaves 105 to add.
    if (!dock::same(getBounds().getHeight(), oldH + g))
        growForInsert(oldH + g - getBounds().getHeight());
    // Measured again, because the size has just changed and the new rows must span the present
    // width.
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    WindowRow* bottomRow = rowAt(0.0f);
    float pos = 0.0f;
    // A missing lower neighbour means the bottom and a missing upper one the top. With both
    // missing it is the bottom, the case of an empty column.
    enum { kAtBottom, kAtTop, kAtSeparator } where = !lower ? kAtBottom : (!upper ? kAtTop : kAtSeparator);
    if (mRows.empty() || !bottomRow) {
        where = kAtBottom;
    } else if (where == kAtBottom) {
        // Shrinking from below opens the gap 0 to g. With g = 305 and rows of 100 and 195 it fills
        // exactly: row to 100, separator to 105, row to 300, separator to 305.
        setHeightKeepTop(bottomRow, bottomRow->getBounds().getHeight() - g);
    } else if (where == kAtTop) {
        // The rows above the bottom one move down by g, and the bottom row gives up that height at
        // its top, so the gap opens at the column's top.
        shiftWhere([](float y0) { return !dock::same(y0, 0.0f); }, -g, nullptr);
        setHeightKeepBottom(bottomRow, bottomRow->getBounds().getHeight() - g);
        for (const SmartReference<DockSeparator>& p : mSeparators)
            if (dock::same(p->getBounds().getY0(), 0.0f))
                shiftY(p.get(), -g);  // a separator at the very bottom moves with the rest
        // The gap starts at H - g and begins with a separator, so the first row starts S higher.
        // With H = 905 and g = 305, the separator fills 600 to 605 and the rows run up to 905.
        pos = H - g + S;
    } else {
        const float lb = lower->getBounds().getY0();
        setHeightKeepBottom(bottomRow, bottomRow->getBounds().getHeight() - g);
        // The rows up to and including lower slide down, except the bottom row, which stays at 0
        // and has just been shortened instead.
        for (const SmartReference<WindowRow>& r : mRows)
            if (!dock::same(r->getBounds().getY0(), 0.0f) && r->getBounds().getY0() <= lb)
                shiftY(r.get(), -g);
        // Strictly below lower's bottom, so the separator between lower and upper stays under
        // upper. Each new row brings the separator beneath itself.
        for (const SmartReference<DockSeparator>& p : mSeparators)
            if (p->getBounds().getY0() < lb)
                shiftY(p.get(), -g);
        pos = upper->getBounds().getY0() - g;
    }
    // The dragged rows, bottom-up, each with its separator.
    const std::vector<WindowRow*> incoming = visibleRowsBottomUp(*C);
    WindowRow* last = nullptr;
    for (size_t i = 0; i < incoming.size(); ++i) {
        // The reference keeps the row alive between removeRow() and addRow().
        SmartReference<WindowRow> r(incoming[i]);
        const float h = r->getBounds().getHeight();
        C->removeRow(r);
        addRow(r);
        r->setBounds(GUIRect(0.0f, pos, W, pos + h));
        const bool topmost = i + 1 == incoming.size();
        // Nothing above the topmost of rows put into an empty column.
        if (where == kAtBottom && !(topmost && mRows.size() == incoming.size())) {
            // At the bottom each new row carries its separator on top, which also parts the last
            // of them from the old bottom row.
            SmartReference<DockSeparator> sep(new DockSeparator(DockSeparator::Horizontal, false));
            sep->setBounds(GUIRect(0.0f, pos + h, W, pos + h + S));
            addSeparator(sep);
        } else if (where != kAtBottom) {
            // At the top or at a separator each new row carries its separator underneath, parting
            // the first of them from the row below.
            SmartReference<DockSeparator> sep(new DockSeparator(DockSeparator::Horizontal, false));
            sep->setBounds(GUIRect(0.0f, pos - S, W, pos));
            addSeparator(sep);
        }
        pos += h + S;
        last = r.get();
    }
    // The topmost of the docked rows receives the stacks that have to be kept hidden.
    keepLeftovers(d, last);
    showUndockButton();
    return true;
}

bool WindowColumn::dockVerticalAutoContent(DockContent& d, float x, float y)
{
    const float S = separatorHeight(), SW = separatorWidth();
    WindowRow* A = findAutoResizeRow();
    const int visibleColumns = d.getColumnCount(true);
    // Asked before any stack is taken out of the dragged content, so a plain refusal needs no
    // undoing.
    if (!canDockVertical(d, x, y, false))
        return false;
    SmartReference<WindowColumn> C;
    float need = 0.0f;
    std::vector<Taken> taken;
    SmartReference<WindowColumn> built;
    if (visibleColumns == 1) {
        C = firstVisibleColumn(d);
        need = C->getMinHeight() + S;
    } else if (visibleColumns > 1) {
        need = d.getMinHeight(0) + S;
        if (need <= spareHeight()) {
            // The first stack of each dragged column, side by side in one new row.
            built = new WindowColumn(mPointToPixel);
            SmartReference<WindowRow> Q(new WindowRow(mPointToPixel));
            built->addRow(Q);
            std::vector<const WindowColumn*> seen;
            for (WindowColumn* c = d.findWindowColumn(0.0f, 0.0f); c && std::find(seen.begin(), seen.end(), c) == seen.end();
                 c = d.findWindowColumn(c->getBounds().getX1() + SW, 0.0f)) {
                seen.push_back(c);
                if (c->getRows().empty())
                    continue;
                // The front row of the list, the same one canDockVertical() checks for a shown
                // stack.
                WindowRow* first = c->getRows().front().get();
                WindowStack* stack = nullptr;
                for (const SmartReference<WindowStack>& st : first->getStacks())
                    if (!st->getHidden()) {
                        stack = st.get();
                        break;
                    }
                if (!stack)
                    continue;
                SmartReference<WindowStack> keep(stack);
                // Recorded before the removal and the resizing below, which overwrite the
                // rectangle that putBack() needs.
                taken.push_back({keep, SmartReference<WindowRow>(first), stack->getBounds(), stack->isCollapsedHorizontal()});
                first->removeStack(keep);
                const bool empty = Q->getStackCount(true) == 0;
                const GUIRect qb = Q->getBounds();
                // The row grows to the right with each stack. With minimum widths of 120 and 100
                // and a separator of 4 it is first 120 and then 224 wide.
                const float w = empty ? stack->getMinWidth() : qb.getWidth() + stack->getMinWidth() + SW;
                Q->setBounds(GUIRect(0.0f, 0.0f, w, stack->getBounds().getHeight()));
                // checkDrop() takes a row and not a bare stack, so each stack travels in a
                // temporary row of its own minimum size.
                SmartReference<WindowRow> carrier(new WindowRow(mPointToPixel));
                const GUIRect mins(0.0f, 0.0f, stack->getMinWidth(), stack->getMinHeight());
                carrier->setBounds(mins);
                stack->setBounds(mins);
                carrier->addStack(keep);
                // A refused stack goes straight back to its row and its note is removed, while the
                // walk goes on with the other columns. It is handled later with the leftovers.
                if (!Q->checkDrop(empty ? 0 : int(Q->getBounds().getWidth()), 0, carrier.get(), true, false, kExternalSlack)) {
                    carrier->removeStack(keep);
                    first->addStack(keep);
                    keep->setBounds(taken.back().rect);
                    taken.pop_back();
                }
            }
            built->setBounds(GUIRect(0.0f, 0.0f, Q->getBounds().getWidth(), Q->getBounds().getHeight()));
            C = built;
        }
    }
    // Tested again because the combined column exists only now, with its real minimum height. It
    // may also have no content if no stack was accepted. For a single column the list is empty and
    // putBack() does nothing.
    if (!C || visibleRowsBottomUp(*C).empty() || need > spareHeight() || C->getMinHeight() > spareHeight()) {
        putBack(taken);
        return false;
    }
    WindowRow *lower = nullptr, *upper = nullptr;
    if (!insertionPoint(x, y, false, lower, upper)) {
        putBack(taken);
        return false;
    }
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float F = freeHeight();
    auto newSeparator = [this, W, S](float bottom) {
        SmartReference<DockSeparator> sep(new DockSeparator(DockSeparator::Horizontal, false));
        sep->setBounds(GUIRect(0.0f, bottom, W, bottom + S));
        addSeparator(sep);
    };
    WindowRow* last = nullptr;
    // The free height at the bottom is enough, so no existing row has to shrink or collapse.
    if (need <= F) {
        float bottom = 0.0f;
        if (lower) {
            // Lower and all beneath it drop by the whole free height, which moves the free space
            // up to the insertion point. Lower's top is read only after that move.
            const float lb = lower->getBounds().getY0();
            shiftWhere([lb](float y0) { return y0 <= lb; }, -F, nullptr);
            bottom = lower->getBounds().getY1() + S;
        }
        SmartReference<WindowRow> r;
        for (const SmartReference<WindowRow>& q : C->getRows())
            if (!q->getHidden()) {
                r = q;  // the first shown row in list order
                break;
            }
        // Only this one row is placed here. The stacks of further rows in C go through
        // keepLeftovers() at the end.
        C->removeRow(r);
        addRow(r);
        // The row fills the whole gap. With F = 200, S = 5, lower at 200 to 500 and upper from
        // 505, lower moves to 0 to 300 and the new row gets 305 to 500.
        r->setBounds(GUIRect(0.0f, bottom, W, upper ? upper->getBounds().getY0() - S : H));
        if (lower)
            newSeparator(lower->getBounds().getY1());
        else if (upper)
            newSeparator(F - S);
        last = r.get();
    } else {
        // With an auto-resize row the content asks for its present height, as far as there is
        // spare height for it; without one it asks only for its minimum. At 300 high with S = 5
        // and 250 spare, the demand is 250.
        float demand = A ? std::min(C->getBounds().getHeight() + S, spareHeight()) : need;
        // Moves rows and separators on the lower side of the insertion point (between a
        // row's bottom and the point) down, or on the upper side up.
        // Read the point's neighbours before the giving row changes: the rows next to the
        // point may be the ones giving.
        auto moveBelowPoint = [&](float fromBottom, float dy, float lb, float lt) {
            // The giving row itself is excluded by the strict comparison, since it only changes
            // its height. Without a lower row lb is -1 and nothing matches.
            for (const SmartReference<WindowRow>& r : mRows)
                if (r->getBounds().getY0() > fromBottom && r->getBounds().getY0() <= lb)
                    shiftY(r.get(), dy);
            // The limit is a little under lower's top, so the separator at the insertion point is
            // not moved and stays with upper.
            for (const SmartReference<DockSeparator>& p : mSeparators)
                if (p->getBounds().getY0() > fromBottom && p->getBounds().getY0() < lt - dock::kEpsilon)
                    shiftY(p.get(), dy);
        };
        auto moveAbovePoint = [&](float toBottom, float dy, float ub) {
            for (const SmartReference<WindowRow>& r : mRows)
                if (r->getBounds().getY0() >= ub && r->getBounds().getY0() < toBottom)
                    shiftY(r.get(), dy);
            // With a lower row there is a separator directly under upper, and it has to rise with
            // it; the tolerance absorbs rounding. Without a lower row there is none to include.
            const float sepFrom = lower ? ub - S - dock::kEpsilon : ub;
            for (const SmartReference<DockSeparator>& p : mSeparators)
                if (p->getBounds().getY0() >= sepFrom && p->getBounds().getY0() < toBottom)
                    shiftY(p.get(), dy);
        };
        auto lowerBottom = [&] { return lower ? lower->getBounds().getY0() : -1.0f; };
        auto lowerTop = [&] { return lower ? lower->getBounds().getY1() : -1.0f; };
        auto upperBottom = [&] { return upper ? upper->getBounds().getY0() : H; };
        if (A && demand > 0.0f) {
            // The auto row gives first, down to its minimum height. With a demand of 305, a height
            // of 400 and a minimum of 150, it gives 250 and 55 remain for the other rows.
            const float s = std::max(0.0f, std::min(demand, A->getBounds().getHeight() - A->getMinHeight()));
            const float ab = A->getBounds().getY0();
            // The auto row is upper itself or lies above it: it shrinks from its bottom, and the
            // rows between it and the point rise by the same amount.
            if (upper && upper->getBounds().getY0() <= ab) {
                moveAbovePoint(ab, s, upperBottom());
                setHeightKeepTop(A, A->getBounds().getHeight() - s);
            } else {
                // Read before the auto row shrinks, because it may be lower itself and its top
                // would already have moved.
                const float lb = lowerBottom(), lt = lowerTop();
                setHeightKeepBottom(A, A->getBounds().getHeight() - s);
                moveBelowPoint(ab, -s, lb, lt);
            }
            demand -= s;
        }
        // Counted after the auto row has given, so it holds only what is still available without
        // collapsing a row.
        float shrinkable = 0.0f;
        for (const SmartReference<WindowRow>& r : mRows)
            if (!r->getHidden() && !r->isCollapsed())
                shrinkable += std::max(0.0f, r->getBounds().getHeight() - r->getMinHeight());
        // Settles for C's minimum height when that can be had by shrinking and the larger demand
        // cannot, so that no row has to collapse.
        if (demand > shrinkable && shrinkable >= C->getMinHeight() + S)
            demand = C->getMinHeight() + S;
        // Goes from the insertion point outwards, the nearest row first, and stops as soon as the
        // demand is met. The list of visited rows ends the walk if a lookup returns to one of
        // them.
        auto walk = [&](WindowRow* from, bool down, auto give) {
            std::vector<const WindowRow*> seen;
            for (WindowRow* r = from; r && demand > 0.0f && std::find(seen.begin(), seen.end(), r) == seen.end();) {
                seen.push_back(r);
                // Looked up before the row gives, since giving moves the edges by which the
                // neighbour is found.
                WindowRow* next = down ? rowAt(r->getBounds().getY0() - S) : rowAt(r->getBounds().getY1() + S);
                give(r);
                r = next;
            }
        };
        // Shrinking is chosen only if it covers the whole demand; otherwise rows are collapsed
        // instead.
        if (demand > 0.0f && demand <= shrinkable) {
            walk(lower, true, [&](WindowRow* r) {
                if (r->isCollapsed())
                    return;
                const float s = std::max(0.0f, std::min(demand, r->getBounds().getHeight() - r->getMinHeight()));
                if (s <= 0.0f)
                    return;
                const float lb = lowerBottom(), lt = lowerTop();
                setHeightKeepBottom(r, r->getBounds().getHeight() - s);
                // The row's bottom edge is unchanged by the shrinking, so it can still be read
                // here.
                moveBelowPoint(r->getBounds().getY0(), -s, lb, lt);
                demand -= s;
            });
            walk(upper, false, [&](WindowRow* r) {
                if (r->isCollapsed())
                    return;
                const float s = std::max(0.0f, std::min(demand, r->getBounds().getHeight() - r->getMinHeight()));
                if (s <= 0.0f)
                    return;
                // Read first, unlike on the lower side: shrinking with the top kept raises this
                // row's bottom edge.
                const float rb = r->getBounds().getY0(), ub = upperBottom();
                setHeightKeepTop(r, r->getBounds().getHeight() - s);
                moveAbovePoint(rb, s, ub);
                demand -= s;
            });
        } else if (demand > 0.0f) {
            walk(lower, true, [&](WindowRow* r) {
                if (r == A || r->getBounds().getHeight() <= kCollapsedRowHeight)
                    return;
                // A collapsing row gives all it has above the collapsed height, even beyond the
                // demand. If 176 come free for a demand of 100, the demand turns negative, the
                // walk stops and the new rows get the surplus.
                const float s = r->getBounds().getHeight() - kCollapsedRowHeight;
                const float lb = lowerBottom(), lt = lowerTop();
                r->collapse();
                setHeightKeepBottom(r, kCollapsedRowHeight);
                moveBelowPoint(r->getBounds().getY0(), -s, lb, lt);
                demand -= s;
            });
            walk(upper, false, [&](WindowRow* r) {
                if (r == A || r->getBounds().getHeight() <= kCollapsedRowHeight)
                    return;
                const float s = r->getBounds().getHeight() - kCollapsedRowHeight;
                const float rb = r->getBounds().getY0(), ub = upperBottom();
                r->collapse();
                setHeightKeepTop(r, kCollapsedRowHeight);
                moveAbovePoint(rb, s, ub);
                demand -= s;
            });
        }
        // Between two rows the existing separator stays under upper, so the gap ends S below it.
        // Without a lower row the new rows bring their own separator at the top of the gap.
        float gapTop = upper ? upper->getBounds().getY0() - (lower ? S : 0.0f) : H;
        const float gapBottom = lower ? lower->getBounds().getY1() : 0.0f;
        // C's rows top-down: each but the bottom one at its minimum height from the top of
        // the gap, the bottom one taking what is left.
        std::vector<WindowRow*> incoming = visibleRowsBottomUp(*C);
        std::reverse(incoming.begin(), incoming.end());
        // Must be worked out before the first addRow() below, after which the column is no longer
        // empty.
        const bool emptyBefore = getRowCount(false) == 0 || (!lower && !upper);
        for (size_t i = 0; i < incoming.size(); ++i) {
            SmartReference<WindowRow> r(incoming[i]);
            const bool isBottom = i + 1 == incoming.size();
            const float m = r->getMinHeight();
            C->removeRow(r);
            addRow(r);
            if (lower) {
                if (!isBottom) {
                    // Each row has its separator underneath. For a gap of 300 to 505 with S = 5
                    // and a first row of 100, that row gets 405 to 505, its separator 400 to 405,
                    // and the bottom row 305 to 400 over a separator at 300.
                    r->setBounds(GUIRect(0.0f, gapTop - m, W, gapTop));
                    newSeparator(gapTop - m - S);
                    gapTop -= m + S;
                } else {
                    r->setBounds(GUIRect(0.0f, gapBottom + S, W, gapTop));
                    newSeparator(gapBottom);
                }
            } else {
                const bool topmost = i == 0;
                if (!isBottom) {
                    // At the column's bottom the separators lie above the rows. With gapTop = 305,
                    // S = 5 and a first row of 100, that row gets 200 to 300, its separator 300 to
                    // 305, and the bottom row 0 to 195.
                    r->setBounds(GUIRect(0.0f, gapTop - m - S, W, gapTop - S));
                    if (!(topmost && emptyBefore))
                        newSeparator(gapTop - S);
                    gapTop -= m + S;
                } else if (topmost && emptyBefore) {
                    r->setBounds(GUIRect(0.0f, 0.0f, W, gapTop));  // alone in an empty column
                } else {
                    r->setBounds(GUIRect(0.0f, 0.0f, W, gapTop - S));
                    newSeparator(gapTop - S);
                }
            }
            last = r.get();
        }
    }
    if (built) {
        // The combined row is placed; the dragged columns keep what was not taken.
        keepLeftovers(d, last);
    } else {
        // C's remaining stacks are dealt with first through a carrier of its own, then those of
        // the other dragged columns. C is still held by its reference here.
        ColumnCarrier rest(GUIRect(0.0f, 0.0f, 0.0f, 0.0f));
        rest.addColumn(C);
        keepLeftovers(rest, last);
        keepLeftovers(d, last);
    }
    showUndockButton();
    return true;
}

// ---- Docking beside the stacks of a row ----

bool WindowColumn::checkRowDropContent(int x, int y, DockContent& d)
{
    const float S = separatorHeight();
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    WindowRow* A = findAutoResizeRow();
    // Read now, because the height correction after the drop needs it and the content has been
    // emptied by then.
    const float min1 = d.getMinHeight(1);
    // The height the column could free for the target: the auto row down to its minimum, the other
    // shown rows down to the collapsed height.
    float give = 0.0f;
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden())
            continue;
        give += r.get() == A ? r->getBounds().getHeight() - r->getMinHeight() : r->getBounds().getHeight() - kCollapsedRowHeight;
    }
    const std::vector<SmartReference<WindowRow>> rows = mRows;
    for (const SmartReference<WindowRow>& R : rows) {
        if (R->getHidden() || R->isCollapsed() || !R->getBounds().contains(lx, ly))
            continue;
        // The highlight asks the same question.
        if (!canTakeRowDropContent(x, y, d))
            return false;
        // The neighbour is found by position before the drop. A lookup that ends at R itself
        // counts as no row below.
        WindowRow* below = rowAt(R->getBounds().getY0() - S);
        if (below == R.get())
            below = nullptr;
        SmartReference<WindowRow> T(new WindowRow(mPointToPixel));
        std::vector<Taken> taken;
        gather(d, T.get(), true, taken);
        const bool ok = R->checkDrop(x, y, T.get(), A != nullptr, true, give);
        if (!ok) {
            putBack(taken);
            // The row under the point has been asked and has refused, so the search ends here and
            // no other row is tried.
            return false;
        }
        keepLeftovers(d, R.get());
        // What the row still lacks for the content's minimum height. With min1 = 300, a row of 200
        // and S = 5 that is 95, taken from the auto row as far as it can give.
        const float extra = min1 - R->getBounds().getHeight() - S;
        if (extra > 0.0f && A) {
            const float s = std::max(0.0f, std::min(extra, A->getBounds().getHeight() - A->getMinHeight()));
            const GUIRect ab = A->getBounds(), rb = R->getBounds();
            // The auto row lies below R: it is lowered from the top, and what stands between the
            // two moves down. In the other case it shrinks from its bottom and the rows between
            // move up.
            if (ab.getY0() < rb.getY0()) {
                setHeightKeepBottom(A, ab.getHeight() - s);
                shiftWhere([lo = ab.getY0(), hi = rb.getY0()](float y0) { return y0 > lo && y0 < hi; }, -s, A);
            } else {
                setHeightKeepTop(A, ab.getHeight() - s);
                shiftWhere([lo = rb.getY0(), hi = ab.getY0()](float y0) { return y0 > lo && y0 < hi; }, s, A);
            }
            // Taken from the row below after the shift. If the auto row was below, R's bottom
            // sinks by s and its top stays; if it was above, the bottom stays and the top rises by
            // s.
            const float bottom = below ? below->getBounds().getY1() + S : 0.0f;
            R->setBounds(GUIRect(0.0f, bottom, rb.getWidth(), bottom + rb.getHeight() + s));
        }
        return true;
    }
    return false;
}

bool WindowColumn::canTakeRowDropContent(int x, int y, const DockContent& d) const
{
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    // Stacks go in beside a row's own only while an expanded auto row can give the
    // height they may need.
    const WindowRow* A = findAutoResizeRow();
    if (!A)
        return false;
    float give = 0.0f;
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden())
            continue;
        give += r.get() == A ? r->getBounds().getHeight() - r->getMinHeight() : r->getBounds().getHeight() - kCollapsedRowHeight;
    }
    for (const SmartReference<WindowRow>& R : mRows) {
        if (R->getHidden() || R->isCollapsed() || !R->getBounds().contains(lx, ly))
            continue;
        // The auto row does not take such a drop itself, as it is the one that gives height. The
        // others need enough height to be found and a point that testRowDrop() accepts.
        if (R.get() == A || give < d.getMinHeight(0) - R->getBounds().getHeight() || !R->testRowDrop(x, y, 0.0f, true))
            return false;
        // The stacks the drop brings, as gather() takes them.
        return R->widthForStacks(gathered(d).minWidths) >= 0.0f;
    }
    return false;
}

bool WindowColumn::testRowDropContent(int x, int y, const DockContent& d) const
{
    const WindowRow* A = findAutoResizeRow();
    // A stack set in beside others also needs a separator, so its width is asked for as well.
    // Without an auto-resize row, A is null and excludes no row.
    const float width = d.getMinWidth(0) + separatorWidth();
    // The point is in frame space; the rows are in the column's.
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    return std::any_of(mRows.begin(), mRows.end(), [&](const auto& r) {
        return r.get() != A && !r->getHidden() && r->getBounds().contains(lx, ly) && r->testRowDrop(x, y, width, true);
    });
}

GUIRect WindowColumn::getAutoHover(float x, float y) const
{
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    // The strip has no height until a shown row is found at this height. The rows are tested at x
    // = 0 of the column, so only the pointer's height decides, and the top and bottom are taken
    // from the row in the column's space.
    GUIRect out(x, 0.0f, x + separatorWidth(), 0.0f);
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden() && r->getBounds().contains(0.0f, ly))
            out = GUIRect(x, r->getBounds().getY0(), x + separatorWidth(), r->getBounds().getY1());
    return out;
}

bool WindowColumn::isAutoRow(int x, int y) const
{
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    const WindowRow* r = findWindowRow(lx, ly);
    const WindowRow* A = findAutoResizeRow();
    // Without an auto-resize row, the place where no row is found stands in for it.
    return A ? r == A : r == nullptr;
}

float WindowColumn::getRowHeight(int x, int y) const
{
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    // A collapsed row does not count, so a point on one gives 0, just like a point outside the
    // rows.
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden() && !r->isCollapsed() && r->getBounds().contains(lx, ly))
            return r->getBounds().getHeight();
    return 0.0f;
}

}  // namespace qorv
