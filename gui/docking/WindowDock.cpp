/*
 * Lays out window columns side by side with vertical separators between them, and keeps that
 * layout whole while columns are resized, collapsed, hidden, shown, removed or dragged in. With an
 * auto-resizing column (Auto mode) the frame's width stands and that column absorbs changes;
 * without one (External mode) the frame is asked through resizeCallback to follow the columns.
 * Neighbours are found by their x edges, not by list order, so geometry must stay exact and many
 * steps depend on running before or after a move. Hovering and dropping share one path: edgeZoneAt
 * picks the zone, zoneDrop decides, and the dockHorizontal methods or a column carry it out.
 */
#include "gui/docking/WindowDock.h"

#include "core/Log.h"
#include "gui/docking/DockHelpers.h"
#include "gui/docking/DockInvariants.h"
#include "gui/docking/DockSeparator.h"
#include "gui/GUIDraw.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowRow.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Shared by every dock and written by the constructor. Both are zero until a dock has loaded the
// separator texture, and columns are then laid out with no gap.
float sDockSeparatorWidth = 0.0f;
float sDockSeparatorHeight = 0.0f;

constexpr float kDockEps = WindowDock::kEpsilon;
// Width a collapsed column keeps. The sums of available width count on a non-auto column being
// able to shrink to this and no further.
constexpr float kStrip = WindowDock::kCollapsedWidth;

// Edges that should meet are often reached through different chains of float additions, so they
// are compared with a tolerance instead of exactly.
bool same(float a, float b) { return std::fabs(a - b) < kDockEps; }

float left(const Control* c) { return c->getBounds().getX0(); }
float right(const Control* c) { return c->getBounds().getX1(); }
float width(const Control* c) { return c->getBounds().getWidth(); }

// The control's rectangle with new left and right edges (bottom and top kept), through
// setBounds.
void setSpan(Control* c, float x0, float x1)
{
    // The new rectangle is complete before setBounds runs, so it does not matter that b refers to
    // the control's own bounds.
    const GUIRect& b = c->getBounds();
    c->setBounds(GUIRect(x0, b.getY0(), x1, b.getY1()));
}
void moveX(Control* c, float dx) { setSpan(c, left(c) + dx, right(c) + dx); }
// Width changes by dw, the left edge staying.
void growRight(Control* c, float dw) { setSpan(c, left(c), right(c) + dw); }
// Changes the stored rectangle directly and does not go through setBounds, unlike moveX. It suits
// pure moves, where the size stays as it is.
void shiftInPlace(Control* c, float dx) { c->getBounds().shift(dx, 0.0f); }

// Debug builds check the layout after every docking operation that changes it and log
// what broke (tests run the same checks and fail on them).
void verify([[maybe_unused]] const WindowDock& dock, [[maybe_unused]] const char* operation)
{
#ifndef NDEBUG
    for (const std::string& problem : dock::checkLayout(dock))
        Log::warning("WindowDock::%s - %s", operation, problem.c_str());
#endif
}

}  // namespace

WindowDock::WindowDock(float pointToPixel)
    : mValidTexture(GUIDraw::createTexture("hovervalid.tga", 0, 1)),
      mInvalidTexture(GUIDraw::createTexture("hoverinvalid.tga", 0, 1)),
      mPointToPixel(pointToPixel)
{
    // Each new dock writes the shared size again, also the short-lived carriers made in
    // enableColumn and growColumnAuto. When the texture is not there, the size set earlier stays
    // in force.
    if (SmartReference<GUITexture> separator = GUIDraw::createTexture("dockseparator.tga", 0, 1)) {
        sDockSeparatorWidth = separator->pointWidth();
        sDockSeparatorHeight = separator->pointHeight();
    }
}

WindowDock::~WindowDock()
{
    // Columns still in this dock lose the callbacks that point at it; columns another
    // dock has adopted since keep theirs.
    for (const SmartReference<WindowColumn>& c : mColumns)
        if (c->getParent() == this)
            release(c.get());
    // Separators are reference counted and can outlive the dock, while their callbacks capture a
    // plain pointer to it. Clearing them keeps a surviving separator from calling into a destroyed
    // dock.
    for (const SmartReference<DockSeparator>& s : mSeparators) {
        if (s->getParent() == this) {
            s->dragCallback = nullptr;
            s->handleHoverCallback = nullptr;
        }
    }
}

float WindowDock::separatorWidth() { return sDockSeparatorWidth; }
float WindowDock::separatorHeight() { return sDockSeparatorHeight; }

// ---- The column list ----

void WindowDock::adopt(WindowColumn* c)
{
    // Sets the callbacks a column needs in both modes; collapse, expand and hide are set by the
    // callers that want them. The lambdas hold plain pointers: c is valid because it owns them,
    // and the dock must call release before it lets go of the column or is destroyed.
    c->removalCallback = [this, c] { onColumnRemoval(c); };
    c->resizeCallback = [this](float dx, float dy) { onColumnResize(dx, dy); };
    c->dockAutoMode = [this] { return hasAutoResizeWindow(); };
}

void WindowDock::release(WindowColumn* c)
{
    // Clears more than adopt sets, because the collapse, expand and hide callbacks added elsewhere
    // capture the same dock pointer.
    c->removalCallback = nullptr;
    c->resizeCallback = nullptr;
    c->collapseCallback = nullptr;
    c->expandCallback = nullptr;
    c->hideCallback = nullptr;
    c->dockAutoMode = nullptr;
}

void WindowDock::addColumn(WindowColumn* c)
{
    if (!c)
        return;
    // The column enters both mColumns and the child controls, and removeColumn undoes both. Its
    // bounds are left alone, so the caller places it afterwards. New columns go to the end of the
    // list wherever they stand on screen, which is why list order says nothing about x order.
    SmartReference<WindowColumn> ref(c);
    mColumns.push_back(ref);
    add(ref);
    adopt(c);
}

void WindowDock::addColumn(WindowColumn* c, float x, float, float w, float)
{
    if (!c)
        return;
    addColumn(c);
    // Only x and w count; a column stands at the top of its dock and spans the full height. The
    // dock's own bounds must therefore be set before this call.
    c->setBounds(GUIRect(x, 0.0f, x + w, getBounds().getHeight()));
    c->collapseCallback = [this, c] { onCollapseAttempt(c); };
    c->expandCallback = [this, c] { onExpandAttempt(c); };
}

void WindowDock::removeColumn(WindowColumn* c)
{
    // Takes the column out without closing the gap it leaves. Callers that want the gap closed
    // call rebalanceColumns first, while the column's bounds still show where it was.
    auto it = std::find_if(mColumns.begin(), mColumns.end(), [c](const auto& e) { return e.get() == c; });
    if (it == mColumns.end())
        return;
    // The list may hold the last reference, and the column is still used after the erase.
    SmartReference<WindowColumn> keep = *it;
    mColumns.erase(it);
    // A column that another dock has already added has a new parent and new callbacks. Then only
    // the stale list entry goes; releasing here would cut the callbacks of the new owner.
    // dockHorizontalExternal relies on this.
    if (keep->getParent() == this) {
        remove(keep);
        release(c);
    }
}

WindowColumn* WindowDock::findAutoResizeColumn() const
{
    bool hiddenAuto = false;
    for (const SmartReference<WindowColumn>& c : mColumns) {
        if (!c->canAutoResize())
            continue;
        if (!c->getHidden())
            return c.get();
        hiddenAuto = true;
    }
    // During enableColumn the returning column is in no list of this dock. Counting it through
    // mReturning keeps the mode from switching to External halfway through when it is the only
    // auto column.
    if (!hiddenAuto && !(mReturning && mReturning->canAutoResize()))
        return nullptr;
    // A hidden auto column takes no width and cannot absorb: while it is hidden the first
    // visible expanded column (else the first visible one) stands in for it, so the gap
    // it leaves and later size changes go to a column that is shown.
    WindowColumn* standIn = nullptr;
    for (const SmartReference<WindowColumn>& c : mColumns) {
        if (c->getHidden())
            continue;
        if (!c->isCollapsed())
            return c.get();
        // Keeps the first collapsed column as a fallback while the search goes on for an expanded
        // one. With no visible column the result is null, so callers must check for it even in
        // Auto mode.
        standIn = standIn ? standIn : c.get();
    }
    return standIn;
}

bool WindowDock::hasAutoResizeWindow() const
{
    // The mode stays while the auto column is hidden: the frame still does not follow
    // the columns.
    return dock::any(mColumns, &WindowColumn::canAutoResize) || (mReturning && mReturning->canAutoResize());
}

WindowColumn* WindowDock::findWindowColumn(float x, float y) const { return dock::elementAt(mColumns, x, y, true); }

WindowColumn* WindowDock::getColumn(size_t i) const { return i < mColumns.size() ? mColumns[i].get() : nullptr; }

int WindowDock::getColumnCount(bool onlyVisible) const
{
    if (!onlyVisible)
        return int(mColumns.size());
    return int(std::count_if(mColumns.begin(), mColumns.end(), [](const auto& c) { return !c->getHidden(); }));
}

int WindowDock::getRowCount(bool onlyVisible) const
{
    int n = 0;
    for (const SmartReference<WindowColumn>& c : mColumns)
        n += c->getRowCount(onlyVisible && !c->getHidden());
    return n;
}

int WindowDock::getStackCount(bool onlyVisible) const
{
    int n = 0;
    for (const SmartReference<WindowColumn>& c : mColumns)
        n += c->getStackCount(onlyVisible && !c->getHidden());
    return n;
}

bool WindowDock::isDockable() const { return dock::every(mColumns, &WindowColumn::isDockable); }
bool WindowDock::isToolbar() const { return dock::every(mColumns, &WindowColumn::isToolbar); }
bool WindowDock::isStackable() const { return dock::every(mColumns, &WindowColumn::isStackable); }
bool WindowDock::isResizeable() const { return dock::every(mColumns, &WindowColumn::isResizeable); }
bool WindowDock::canSerialize() const { return dock::any(mColumns, &WindowColumn::canSerialize); }

bool WindowDock::hasWindow(const std::string& id, bool onlyVisible) const
{
    return std::any_of(mColumns.begin(), mColumns.end(), [&](const auto& c) { return c->hasWindow(id, onlyVisible); });
}

void WindowDock::setPointToPixelMultiplier(float m)
{
    mPointToPixel = m;
    for (const SmartReference<WindowColumn>& c : mColumns)
        c->setPointToPixelMultiplier(m);
}

void WindowDock::onHide() { dock::tellShown(mColumns, &WindowColumn::onHide); }
void WindowDock::onDestroy() { dock::tellEach(mColumns, &WindowColumn::onDestroy); }
void WindowDock::onDpiChange() { dock::tellEach(mColumns, &WindowColumn::onDpiChange); }

void WindowDock::clearHover()
{
    mHoverShown = mHoverValid = false;
    for (const SmartReference<WindowColumn>& c : mColumns)
        c->clearHover();
}

void WindowDock::serialize(std::vector<Workspace::ColumnDesc>& out) const
{
    // Hidden columns are written too, in list order, which need not be their order on screen.
    for (const SmartReference<WindowColumn>& c : mColumns) {
        Workspace::ColumnDesc desc;
        c->serialize(desc);
        out.push_back(std::move(desc));
    }
}

float WindowDock::giveableWidth(const WindowColumn* c, const WindowColumn* autoColumn) const
{
    // Width a column can hand over: the auto column down to its collapsed minimum, an expanded one
    // down to a strip, a collapsed one nothing. With a strip of 20, a column 200 wide gives 180.
    // An auto column already below its minimum yields a negative number, which lowers the sums
    // built on it.
    if (c == autoColumn)
        return width(c) - c->getMinCollapsedWidth();
    return c->isCollapsed() ? 0.0f : width(c) - kStrip;
}

// ---- Sizing ----

void WindowDock::resize(const GUIRect& r, bool relayout, int edges)
{
    // In Auto mode a rectangle that is too small is enlarged to the minimum, its left and top
    // edges staying, so the collapse walks below can find enough width. In External mode it is
    // taken as given.
    const bool autoMode = hasAutoResizeWindow();
    GUIRect rect = r;
    if (autoMode) {
        const float minW = getMinWidth(edges), minH = getMinHeight(edges);
        if (minW > rect.getWidth())
            rect.setPos(rect.getX0(), rect.getY0(), rect.getX0() + minW, rect.getY1());
        if (minH > rect.getHeight())
            rect.setPos(rect.getX0(), rect.getY0(), rect.getX1(), rect.getY0() + minH);
    }
    // A copy taken before the bounds change: both layout methods work from the difference between
    // the old and new size, and the External one also finds the rightmost column by the old width.
    const GUIRect previous = getBounds();
    Control::setBounds(rect);
    // Without relayout only the dock's rectangle changes; columns and separators keep their places
    // and heights.
    if (!relayout)
        return;
    if (autoMode)
        resizeAuto(previous, edges);
    else
        resizeExternal(previous, edges);
    verify(*this, "resize");
}

void WindowDock::resizeAuto(const GUIRect& previous, int edges)
{
    // A positive d means the dock got narrower: from 1000 to 900 gives 100. The auto column's old
    // left edge and width are kept because its neighbours still stand beside them after it has
    // been narrowed.
    WindowColumn* A = findAutoResizeColumn();
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float SW = sDockSeparatorWidth;
    const float d = A ? previous.getWidth() - W : 0.0f;  // no visible column: no width to share
    const float dh = previous.getHeight() - H;
    const float a0 = A ? left(A) : 0.0f, aw = A ? width(A) : 0.0f;

    // Every column and separator right of the auto column's left edge moves by dx.
    auto moveRightOfA = [this, A](float dx) {
        const float ax = left(A);
        for (const SmartReference<WindowColumn>& c : mColumns)
            if (c.get() != A && left(c.get()) > ax)
                moveX(c.get(), dx);
        for (const SmartReference<DockSeparator>& s : mSeparators)
            if (left(s.get()) > ax)
                moveX(s.get(), dx);
    };
    auto rightSideFirst = [&](float rem) {
        // Runs once the auto column is at its minimum and rem is still wanted. Say it is 100..350
        // after giving 50 of 100, with a separator at 400 and a column 404..604, the strip being
        // 20. The walk frees 180 for a rem of 50, so the column grows by 130 to 480; the later
        // shift by -100 brings the separator from 580 to 480 and the strip to 484..504.
        const float got = collapseRightSide(a0 + aw + SW, rem);
        if (got > 0.0f) {
            growRight(A, std::max(got - rem, 0.0f));
            rem -= got;
        }
        if (rem > 0.0f) {
            // The left walk opens its gap at the auto column's left edge while the width is wanted
            // at its right. The left edge takes all that was freed and the right edge gives up
            // rem, so any surplus ends up as extra width.
            const float got2 = collapseLeftSide(a0 - SW, rem);
            setSpan(A, left(A) - got2, right(A) - rem);
        }
    };

    if (d < 0.0f) {
        moveRightOfA(-d);
        growRight(A, -d);
    } else if (d > 0.0f) {
        // The walks run before the columns right of the auto column move by d: walking
        // after the move would start beside the auto column's old right edge, where the
        // moved neighbour no longer is (and columns moved into the walks' intervals would
        // be moved twice). Dragging the right edge walks the left side first: the room
        // opens at the auto column's right, where the columns beyond then move into it.
        if ((edges & 4) && !(edges & 1)) {
            makeRoomRightOfAuto(A, d);
        } else {
            // An auto column already narrower than its minimum gives nothing (rather
            // than growing while the dock shrinks).
            const float take = std::max(0.0f, std::min(d, aw - A->getMinCollapsedWidth()));
            growRight(A, -take);
            if (d - take > 0.0f)
                rightSideFirst(d - take);
        }
        moveRightOfA(-d);
    }
    if (dh != 0.0f) {
        // Hidden columns are included, so they come back with the right height.
        for (const SmartReference<WindowColumn>& c : mColumns) {
            const GUIRect& b = c->getBounds();
            c->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY0() + H));
        }
        for (const SmartReference<DockSeparator>& s : mSeparators) {
            const GUIRect& b = s->getBounds();
            s->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY0() + H));
        }
    }
}

void WindowDock::resizeExternal(const GUIRect& previous, int edges)
{
    // Without an auto column a single column takes the change in width: the one at the dragged
    // edge, or the rightmost one. In edges, bit 1 stands for the left edge and bit 4 for the
    // right.
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float d = previous.getWidth() - W;
    // A column already narrower than its minimum (its stacks squeezed) gives nothing: it
    // must not widen while the frame keeps its width.
    auto give = [d](const WindowColumn* c) { return d >= 0.0f ? std::min(d, std::max(0.0f, width(c) - c->getMinWidth())) : d; };
    if (edges & 1) {
        WindowColumn* L = nullptr;
        for (const SmartReference<WindowColumn>& c : mColumns)
            if (!c->getHidden() && same(left(c.get()), 0.0f)) {
                L = c.get();
                break;
            }
        if (L) {
            // If the frame is 80 narrower and the column is 200 wide with a minimum of 150, s is
            // 50 and everything to its right moves left by 50. If the frame is wider, s is
            // negative, and the same lines widen the column and push the others right.
            const float s = give(L);
            setSpan(L, left(L), right(L) - s);
            for (const SmartReference<WindowColumn>& c : mColumns)
                if (c.get() != L && !c->getHidden())
                    moveX(c.get(), -s);
            for (const SmartReference<DockSeparator>& sep : mSeparators)
                shiftInPlace(sep.get(), -s);
        }
    } else if (edges & 4) {
        // The dock already has its new width, so the column at the right edge is recognised by the
        // old one.
        for (const SmartReference<WindowColumn>& c : mColumns)
            if (!c->getHidden() && same(right(c.get()), previous.getWidth())) {
                const float s = give(c.get());
                setSpan(c.get(), left(c.get()), right(c.get()) - s);
                break;
            }
    } else if (edges == 0 && !isDockable()) {
        // With no edge dragged, a dock that is not dockable passes the change to the column
        // reaching furthest right. A dockable one keeps its column widths here, as the code that
        // asked the frame to resize places the columns itself.
        WindowColumn* R = nullptr;
        for (const SmartReference<WindowColumn>& c : mColumns)
            if (!c->getHidden() && (!R || right(c.get()) > right(R)))
                R = c.get();
        if (R) {
            const float s = give(R);
            setSpan(R, left(R), right(R) - s);
        }
    }
    // Hidden columns follow the height too (as in Auto mode): a stale height would be
    // written to the workspace and come back different.
    for (const SmartReference<WindowColumn>& c : mColumns) {
        const GUIRect& b = c->getBounds();
        c->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY0() + H));
    }
    for (const SmartReference<DockSeparator>& s : mSeparators) {
        const GUIRect& b = s->getBounds();
        s->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY0() + H));
    }
}

float WindowDock::getMinWidth(int edges) const
{
    // In Auto mode the limit is the auto column's collapsed minimum, a strip for every visible
    // column including the auto one, and the separators. With a minimum of 200, three columns,
    // strips of 20 and separators of 4 that is 200 + 60 + 8 = 268.
    const float SW = sDockSeparatorWidth;
    const float W = getBounds().getWidth();
    int n = 0;
    float total = 0.0f;
    for (const SmartReference<WindowColumn>& c : mColumns)
        if (!c->getHidden()) {
            ++n;
            total += width(c.get());
        }
    const float separators = n > 1 ? float(n - 1) * SW : 0.0f;
    if (const WindowColumn* A = findAutoResizeColumn())
        return A->getMinCollapsedWidth() + kStrip * float(n) + separators;
    // In External mode only the column at the dragged edge can shrink, as in resizeExternal, so
    // the minimum is the present total less that column's slack. Columns of 200 and 300 with a
    // separator of 4 make 504; if the dragged one can give 50, the minimum is 454.
    total += separators;
    auto slack = [](const WindowColumn* c) { return c ? std::max(width(c) - c->getMinWidth(), 0.0f) : 0.0f; };
    const WindowColumn* atZero = nullptr;
    const WindowColumn* atW = nullptr;
    for (const SmartReference<WindowColumn>& c : mColumns) {
        if (c->getHidden())
            continue;
        if (same(left(c.get()), 0.0f))
            atZero = c.get();
        if (same(right(c.get()), W))
            atW = c.get();
    }
    if (edges & 1)
        return total - slack(atZero);
    if (edges & 4)
        return total - slack(atW ? atW : atZero);
    // No horizontal edge is being dragged, so no column is expected to give way.
    return total;
}

float WindowDock::getMinHeight(int) const
{
    // Columns stand side by side, so the tallest visible one decides. In Auto mode its collapsed
    // height counts, because rows may fold up to fit.
    const bool autoMode = hasAutoResizeWindow();
    int n = 0;
    float m = 0.0f;
    for (const SmartReference<WindowColumn>& c : mColumns) {
        if (c->getHidden())
            continue;
        ++n;
        m = std::max(m, autoMode ? c->getCollapsedHeight() : c->getMinHeight());
    }
    if (n > 1)
        m += float(n - 1) * sDockSeparatorHeight;
    return m;
}

float WindowDock::collapseRightSide(float x, float need) { return collapseSide(x, need, false); }
float WindowDock::collapseLeftSide(float x, float need) { return collapseSide(x, need, true); }

float WindowDock::collapseSide(float x, float need, bool leftward)
{
    // Walks away from the auto column, turning columns into strips until need is met, and returns
    // the width freed. Whole columns collapse, so the result can exceed need: for 50 wanted, a
    // column 200 wide with a strip of 20 frees 180. The auto column itself is not touched; the gap
    // is left beside it, and the caller must place its edges and use the surplus.
    WindowColumn* A = findAutoResizeColumn();
    const float SW = sDockSeparatorWidth;
    float got = 0.0f;
    // Callers pass the point one separator beyond the auto column's edge, where the neighbour
    // begins. If no column is there, nothing is freed.
    WindowColumn* c = findWindowColumn(x, 0.0f);
    if (!c || need <= 0.0f)
        return 0.0f;
    std::vector<const WindowColumn*> seen;  // a degenerate layout must not loop
    while (c && need > 0.0f && std::find(seen.begin(), seen.end(), c) == seen.end()) {
        seen.push_back(c);
        const float w = width(c) - kStrip;
        // Strips, hidden columns and the auto column are stepped over without counting, so the
        // walk can still reach an expanded column beyond them.
        if (w > 0.0f && !c->getHidden() && c != A) {
            // The strip stays at the column's far edge; what lies between it and the
            // auto column closes up behind it.
            c->collapse(leftward);
            if (leftward)
                setSpan(c, left(c), left(c) + kStrip);
            else
                setSpan(c, right(c) - kStrip, right(c));
            // Only what lies strictly between this column and the auto column moves, by the width
            // freed. The limits are read after the column has become a strip, so the separator
            // next to it falls inside the interval on either side.
            const float lo = leftward ? left(c) : (A ? left(A) : 0.0f);
            const float hi = leftward ? (A ? left(A) : getBounds().getWidth()) : left(c);
            const float dx = leftward ? -w : w;
            for (const SmartReference<WindowColumn>& o : mColumns)
                if (o.get() != A && o.get() != c && left(o.get()) > lo && left(o.get()) < hi)
                    moveX(o.get(), dx);
            for (const SmartReference<DockSeparator>& s : mSeparators)
                if (left(s.get()) > lo && left(s.get()) < hi)
                    shiftInPlace(s.get(), dx);
            need -= w;
            got += w;
        }
        if (leftward) {
            // The leftmost column is reached; there is nothing further to look up.
            if (same(left(c), 0.0f))
                break;
            c = findWindowColumn(left(c) - SW, 0.0f);
        } else {
            // The walk ends where no column follows. (Stopping at a right edge equal to
            // W would stop early while a shrinking dock still holds its old layout: W is
            // already the new width, and a column may end exactly there by chance.)
            c = findWindowColumn(right(c) + SW, 0.0f);
        }
    }
    return got;
}

namespace {

// The auto column narrows by what it can give of `need` (down to its collapsed minimum)
// on the side where room is wanted; returns what is still wanted.
float giveSlack(WindowColumn* A, float need, bool atLeft)
{
    // An auto column 300 wide with a minimum of 250, asked for 80, moves one edge by 50 and
    // returns 30. At or below its minimum it does not move and the whole need comes back.
    const float slack = width(A) - A->getMinCollapsedWidth();
    if (slack <= 0.0f)
        return need;
    const float take = std::min(need, slack);
    if (atLeft)
        setSpan(A, left(A) + take, right(A));
    else
        growRight(A, -take);
    return need - take;
}

}  // namespace

void WindowDock::makeRoomLeftOfAuto(WindowColumn* A, float need)
{
    // Opens a gap of need just left of the auto column, first from its own slack, then by
    // collapsing to its right, last to its left. The columns left of the gap are not moved into
    // it; the caller does that. Callers first limit need by summing giveableWidth, so the walks
    // can cover it.
    const float SW = sDockSeparatorWidth;
    const float a0 = left(A), aw = width(A);
    float rem = giveSlack(A, need, true);
    // Collapsing right of the auto column opens the gap at its right edge: it slides
    // over into it, widening by whatever the walk freed beyond the need.
    if (rem > 0.0f) {
        const float got = collapseRightSide(a0 + aw + SW, rem);
        if (got > 0.0f) {
            // With 30 still wanted and 180 freed on the right, the left edge moves by 30 and the
            // right edge by 180. The column meets its right neighbour's separator again and is 150
            // wider.
            const float dx = std::min(got, rem);
            setSpan(A, left(A) + dx, right(A) + dx + std::max(got - rem, 0.0f));
            rem -= got;
        }
    }
    // Collapsing left of it opens the gap where the room is wanted.
    if (rem > 0.0f) {
        // Starts from the old left edge a0, since the neighbour still stands there although the
        // auto column has moved away. Of the gap got2, only rem is kept open and the column widens
        // back over the rest.
        const float got2 = collapseLeftSide(a0 - SW, rem);
        setSpan(A, left(A) - (got2 - rem), right(A));
    }
}

void WindowDock::makeRoomRightOfAuto(WindowColumn* A, float need)
{
    // Mirror of makeRoomLeftOfAuto: the gap opens right of the auto column, and the side walked
    // first is the left one. Columns to the right are left for the caller to move.
    const float SW = sDockSeparatorWidth;
    const float a0 = left(A), aw = width(A);
    float rem = giveSlack(A, need, false);
    if (rem > 0.0f) {
        const float got = collapseLeftSide(a0 - SW, rem);
        if (got > 0.0f) {
            // With 30 wanted and 180 freed on the left, the left edge moves by -180 and the right
            // edge by -30, so the column closes up to its left neighbour and leaves 30 open at its
            // right.
            setSpan(A, left(A) - got, right(A) - got + std::max(got - rem, 0.0f));
            rem -= got;
        }
    }
    if (rem > 0.0f) {
        // The right neighbour still stands beside the original right edge a0 + aw, so the walk
        // starts there and not at the edge as it is now. The auto column then takes back all but
        // rem of what was freed.
        const float got2 = collapseRightSide(a0 + aw + SW, rem);
        growRight(A, got2 - rem);
    }
}

// ---- Column collapse, expansion, removal ----

void WindowDock::onCollapseAttempt(WindowColumn* c)
{
    // Turns c into a strip at its outer edge and gives the width to the auto column. The auto
    // column cannot collapse this way, and without one nobody could take the width, so the request
    // is ignored.
    WindowColumn* A = findAutoResizeColumn();
    if (!A || !c || c == A || c->isCollapsed())
        return;
    // With a strip of 20, c at 0..200, a separator at 200 and the auto column at 204..600, w is
    // 180. The separator goes to 20, the auto column becomes 24..600 and c ends at 0..20.
    const float w = width(c) - kStrip;
    const float cx = left(c), ax = left(A);
    if (cx <= kLeftmostSlack || cx < ax) {
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (left(o.get()) > cx && left(o.get()) < ax)
                shiftInPlace(o.get(), -w);
        for (const SmartReference<DockSeparator>& s : mSeparators)
            if (left(s.get()) > cx && left(s.get()) < ax)
                shiftInPlace(s.get(), -w);
        setSpan(A, left(A) - w, right(A));
        c->collapse(true);
        setSpan(c, cx, cx + kStrip);
    } else {
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (left(o.get()) > ax && left(o.get()) < cx)
                shiftInPlace(o.get(), w);
        for (const SmartReference<DockSeparator>& s : mSeparators)
            if (left(s.get()) > ax && left(s.get()) < cx)
                shiftInPlace(s.get(), w);
        growRight(A, w);
        c->collapse(false);
        // c's right edge stays where it was; the strip sits against it, and what lies towards the
        // auto column moves up to the strip.
        setSpan(c, cx + w, cx + w + kStrip);
    }
    verify(*this, "onCollapseAttempt");
}

void WindowDock::onExpandAttempt(WindowColumn* c)
{
    WindowColumn* A = findAutoResizeColumn();
    if (!A || !c || c == A || !c->isCollapsed())
        return;
    // Sums what the visible columns could give if every expanded one became a strip. c itself is
    // collapsed and adds nothing. If its minimum width does not fit into that, it stays collapsed.
    float avail = 0.0f;
    for (const SmartReference<WindowColumn>& o : mColumns)
        if (!o->getHidden())
            avail += giveableWidth(o.get(), A);
    if (c->getMinWidth() > avail)
        return;
    // The strip is already part of c's width, so only the rest is needed. An expanded width of 250
    // with a strip of 20 asks for 230; if only 150 is available, c opens to 170.
    const float grow = std::min(avail, c->getExpandedWidth() - kStrip);
    const float cx = left(c);
    if (cx <= kLeftmostSlack || cx <= left(A)) {
        makeRoomLeftOfAuto(A, grow);
        // Read after the room was made, because a walk to the left may have moved c and certainly
        // a changed auto column edge marks the gap's far side. The lower limit is inclusive since
        // the separator beside c starts exactly at its right edge.
        const float lo = right(c), hi = left(A);
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (o.get() != c && left(o.get()) >= lo && left(o.get()) < hi)
                moveX(o.get(), grow);
        for (const SmartReference<DockSeparator>& s : mSeparators)
            if (left(s.get()) >= lo && left(s.get()) < hi)
                shiftInPlace(s.get(), grow);
        // The state changes before the width, so the column is no longer collapsed when setBounds
        // gives it its full size.
        c->expand();
        growRight(c, grow);
    } else {
        makeRoomRightOfAuto(A, grow);
        // c's edges as they are now: a walk to the right may have moved it.
        const float lo = left(A), hi = left(c);
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (o.get() != c && o.get() != A && left(o.get()) > lo && left(o.get()) < hi)
                moveX(o.get(), -grow);
        for (const SmartReference<DockSeparator>& s : mSeparators)
            if (left(s.get()) > lo && left(s.get()) < hi)
                shiftInPlace(s.get(), -grow);
        c->expand();
        setSpan(c, left(c) - grow, right(c));
    }
    verify(*this, "onExpandAttempt");
}

void WindowDock::rebalanceColumns(WindowColumn* c)
{
    // Closes the gap c is about to leave, or has just left by being hidden. c must still be in the
    // list with its old bounds, because they say where the gap is and which separator goes with
    // it.
    if (!c)
        return;
    if (hasAutoResizeWindow())
        rebalanceColumnsAuto(c);
    else
        rebalanceColumnsExternal(c);
}

void WindowDock::rebalanceColumnsAuto(WindowColumn* c)
{
    WindowColumn* A = findAutoResizeColumn();
    if (!A)
        return;
    const float SW = sDockSeparatorWidth;
    const GUIRect C = c->getBounds();
    // The gap is the column plus one separator. With the auto column at 0..400, a separator at 400
    // and c at 404..604, s is 204 and the auto column grows to 604.
    const float s = C.getWidth() + SW;
    const float ax = left(A);
    // The auto column is left of c: the separator before c goes, the columns between the two move
    // right, and the auto column's right edge follows. Columns beyond c stay in place.
    if (ax <= C.getX0()) {
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (same(left(sep.get()), C.getX0() - SW)) {
                // The removal erases from the list being walked, which ends the loop's iterators,
                // so the break must follow at once.
                removeSeparator(sep.get());
                break;
            }
        for (const SmartReference<WindowColumn>& o : mColumns) {
            if (o.get() == c)
                continue;
            if (o.get() == A)
                growRight(A, s);
            else if (left(o.get()) > ax && left(o.get()) < C.getX0())
                moveX(o.get(), s);
            else
                o->setBounds(o->getBounds());
        }
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (left(sep.get()) > ax && left(sep.get()) < C.getX0())
                shiftInPlace(sep.get(), s);
    } else {
        // c is left of the auto column, so here it is the separator after c that goes, and the
        // columns between move left.
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (same(left(sep.get()), C.getX1())) {
                removeSeparator(sep.get());
                break;
            }
        for (const SmartReference<WindowColumn>& o : mColumns) {
            if (o.get() == c)
                continue;
            if (o.get() == A)
                setSpan(A, left(A) - s, right(A));
            else if (left(o.get()) > C.getX0() && left(o.get()) <= ax)
                moveX(o.get(), -s);
            else
                o->setBounds(o->getBounds());
        }
        // Tests against the auto column's left edge as it was before the loop above moved it; the
        // separators are still in the old layout.
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (left(sep.get()) > C.getX0() && left(sep.get()) <= ax)
                shiftInPlace(sep.get(), -s);
    }
}

void WindowDock::rebalanceColumnsExternal(WindowColumn* c)
{
    const float SW = sDockSeparatorWidth, W = getBounds().getWidth();
    const GUIRect C = c->getBounds();
    const float w = C.getWidth();
    // A column that is not the last takes the separator after it along, and the rest moves up.
    // With c at 100..300 and the next column at 304..500, that one lands at 100..296.
    if (!same(C.getX1(), W)) {
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (same(left(sep.get()), C.getX1())) {
                removeSeparator(sep.get());
                break;
            }
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (!o->getHidden() && left(o.get()) > C.getX0())
                moveX(o.get(), -(w + SW));
        // The separator directly after c is already gone. The next one to move stands beyond the
        // following column, so it starts past c's right edge plus a separator width.
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (left(sep.get()) > C.getX1() + SW)
                shiftInPlace(sep.get(), -(w + SW));
    } else {
        // The last column has no separator after it, so the one before it goes and nothing has to
        // move.
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (same(right(sep.get()), C.getX0())) {
                removeSeparator(sep.get());
                break;
            }
    }
    // Asks the frame to shrink by the column and its separator. The columns are moved first,
    // because a resize of this dock looks them up by their edges. The last argument is true if the
    // column stood at the left end.
    if (resizeCallback)
        resizeCallback(-(w + SW), 0.0f, same(C.getX0(), 0.0f));
}

void WindowDock::onColumnRemoval(WindowColumn* c)
{
    if (!c)
        return;
    SmartReference<WindowColumn> keep(c);  // the column may be running this from its own handler
    // The gap is closed before the column leaves the list, since closing it needs the column's
    // bounds and separator.
    rebalanceColumns(c);
    removeColumn(c);
    // A single stack has nothing left to be undocked from. Docking something in shows the buttons
    // again.
    if (getColumnCount(true) == 1 && getRowCount(true) == 1 && getStackCount(true) == 1)
        for (const SmartReference<WindowColumn>& o : mColumns)
            o->hideUndockButton();
}

void WindowDock::onHideAttempt(WindowColumn* c)
{
    if (!c)
        return;
    // The hidden column stays in the list and keeps its bounds, which enableColumn later uses to
    // choose where to put it back.
    rebalanceColumns(c);
    c->setHidden(true);
}

void WindowDock::onColumnResize(float, float dy)
{
    // Only the height is passed on, limited so that the frame does not go below the minimum. At a
    // height of 400 with a minimum of 300, a dy of -150 would give 250, so -100 is asked for
    // instead.
    const float minH = getMinHeight(0);
    const float h = getBounds().getHeight();
    if (resizeCallback)
        resizeCallback(0.0f, minH < h + dy ? dy : minH - h, false);
}

bool WindowDock::showWindow(const std::string& id)
{
    // A copy: re-inserting a column reorders the list.
    const std::vector<SmartReference<WindowColumn>> columns = mColumns;
    for (const SmartReference<WindowColumn>& c : columns) {
        // The first column that accepts the id settles the matter; later columns are not asked.
        if (!c->showWindow(id))
            continue;
        if (c->getStackCount(true) > 0 && c->getHidden()) {
            // Must come before the count below, which is meant to include this column.
            c->setHidden(false);
            if (getColumnCount(true) > 1) {
                enableColumn(c.get());
            } else {
                // Alone, the column fills the dock from its left edge wherever it was
                // left; in External mode the frame takes the column's width.
                const float W = getBounds().getWidth(), w = width(c.get());
                if (!hasAutoResizeWindow()) {
                    setSpan(c.get(), 0.0f, w);
                    if (resizeCallback && !same(w, W))
                        resizeCallback(w - W, 0.0f, false);
                } else {
                    // Alone it is the auto column (or stands in for it): never a strip.
                    c->expand();
                    setSpan(c.get(), 0.0f, W);
                    // A dock left narrower than the column while nothing was shown
                    // takes at least its minimum width again.
                    if (getMinWidth(0) > W)
                        resize(getBounds(), true, 0);
                }
            }
        }
        // A window in a strip would not be seen, so its column is opened, as far as the others can
        // make room.
        if (c->isCollapsed())
            onExpandAttempt(c.get());
        // Checked again because enableColumn may have hidden the column for lack of room, and the
        // expansion may have been refused.
        if (!c->getHidden() && !c->isCollapsed())
            widenToSqueezedMinimum(c.get());
        verify(*this, "showWindow");
        return true;
    }
    return false;
}

void WindowDock::widenToSqueezedMinimum(WindowColumn* c)
{
    // A stack shown beside others squeezes its row's stacks; a row narrower than even
    // the squeezed stacks would leave them sticking out, so the column widens to fit.
    const float need = c->getMinCollapsedWidth() - width(c);
    if (need <= kDockEps)
        return;
    // In External mode the frame simply grows with the column, so no other column has to give way.
    if (!hasAutoResizeWindow()) {
        growColumnExternal(c, need);
        return;
    }
    WindowColumn* A = findAutoResizeColumn();
    if (!A)
        return;
    if (c == A) {
        // The auto column takes the width the side walks free by collapsing columns,
        // the right side first as when the dock shrinks.
        const float got = collapseRightSide(right(A) + sDockSeparatorWidth, need);
        // All the freed width goes to the auto column, even beyond need, since the walk does not
        // close the gap it leaves beside it.
        growRight(A, got);
        if (need - got > 0.0f) {
            const float got2 = collapseLeftSide(left(A) - sDockSeparatorWidth, need - got);
            setSpan(A, left(A) - got2, right(A));
        }
        // Nothing left to collapse: the dock keeps at least its minimum width, which
        // counts the auto column's.
        if (getMinWidth(0) > getBounds().getWidth())
            resize(getBounds(), true, 0);
        return;
    }
    // The auto column's slack is too small, so columns would have to collapse. growColumnAuto does
    // that by taking the column out and docking it again.
    if (width(A) - A->getMinCollapsedWidth() < need) {
        growColumnAuto(c, need);
        return;
    }
    // The auto column gives the width; the columns between the two move over.
    const float cx = left(c), ax = left(A);
    if (cx < ax) {
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (o.get() != c && o.get() != A && left(o.get()) > cx && left(o.get()) < ax)
                moveX(o.get(), need);
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (left(sep.get()) > cx && left(sep.get()) < ax)
                shiftInPlace(sep.get(), need);
        setSpan(A, left(A) + need, right(A));
        growRight(c, need);
    } else {
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (o.get() != c && o.get() != A && left(o.get()) > ax && left(o.get()) < cx)
                moveX(o.get(), -need);
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (left(sep.get()) > ax && left(sep.get()) < cx)
                shiftInPlace(sep.get(), -need);
        growRight(A, -need);
        setSpan(c, left(c) - need, right(c));
    }
}

bool WindowDock::hideWindow(const std::string& id)
{
    for (const SmartReference<WindowColumn>& c : mColumns) {
        if (!c->hideWindow(id))
            continue;
        if (c->getRowCount(true) == 0 && !c->getHidden()) {
            c->setHidden(true);
            // The last visible column keeps its place: there is no gap to close, and
            // shrinking the frame by it would leave the frame without room when the
            // column is shown again (nothing re-inserts a column that is alone).
            if (getColumnCount(false) > 1 && getColumnCount(true) > 0) {
                // A collapsed column standing in for the hidden auto column opens to
                // take the gap.
                WindowColumn* A = hasAutoResizeWindow() ? findAutoResizeColumn() : nullptr;
                const bool opened = A && A->isCollapsed();
                if (opened)
                    A->expand();
                rebalanceColumns(c.get());
                // The gap may be narrower than the opened column needs, so it may still have to
                // collapse others.
                if (opened)
                    widenToSqueezedMinimum(A);
            }
        }
        verify(*this, "hideWindow");
        return true;
    }
    return false;
}

void WindowDock::enableColumn(WindowColumn* c)
{
    if (!c)
        return;
    // Puts a column back by docking it as if it had been dropped at its old place. It travels in a
    // temporary dock, so the ordinary docking code makes the room, moves the neighbours and
    // creates the separator.
    const float SW = sDockSeparatorWidth, W = getBounds().getWidth();
    const float cx = left(c), cr = right(c);
    SmartReference<WindowColumn> keep(c);
    removeColumn(c);
    // Set once the column is off the list, so that a column that was the only auto one still holds
    // the dock in Auto mode until it is back.
    mReturning = c;
    SmartReference<WindowDock> carrier(new WindowDock(mPointToPixel));
    carrier->addColumn(c);
    GUIRect b = c->getBounds();
    // The docking code takes the width it needs from the carrier and looks for its first column at
    // x 0, so the carrier is just as wide as the column and the column starts at its left edge.
    b.shiftTo(0.0f, 0.0f);
    carrier->Control::setBounds(b);
    c->setBounds(b);
    const float h = b.getHeight();

    const WindowColumn* A = findAutoResizeColumn();
    // The nearest separator to `to` among those passing the filter, nearer than `limit`.
    auto nearest = [this](float to, float limit, auto filter) -> const DockSeparator* {
        const DockSeparator* best = nullptr;
        float bestDistance = 0.0f;
        // The limit passed in is the distance to the dock's end. If the column stood at 100 and
        // the nearest separator is at 300, the end is closer than the separator, so none is
        // returned and the caller picks the end.
        for (const SmartReference<DockSeparator>& s : mSeparators) {
            const float distance = std::fabs(left(s.get()) - to);
            if (!filter(s.get()) || !(distance < limit))
                continue;
            if (!best || distance < bestDistance) {
                best = s.get();
                bestDistance = distance;
            }
        }
        return best;
    };
    float x;
    // A column that stood at an end returns to that end. Otherwise it goes to the nearest
    // separator on its own side of the auto column, so that it does not change sides.
    if (cx >= 0.0f && cx <= SW) {
        x = SW;
    } else if (cr >= W - SW && cr <= W) {
        x = W - SW;
    } else if (A && cx <= left(A)) {
        const float ax = left(A);
        const DockSeparator* s = nearest(cx, cx, [ax](const DockSeparator* p) { return left(p) <= ax; });
        x = s ? left(s) : SW;
    } else if (A) {
        const float ax = left(A);
        const DockSeparator* s = nearest(cr, W - cr, [ax](const DockSeparator* p) { return left(p) >= ax; });
        x = s ? left(s) : W - SW;
    } else {
        // Without an auto column there are no sides to respect, so any separator will do, and the
        // right end is the fallback.
        const DockSeparator* s = nearest(cr, W - cr, [](const DockSeparator*) { return true; });
        x = s ? left(s) : W - SW;
    }
    // Put back as a column, never merged into the auto column's rows.
    const bool docked = hasAutoResizeWindow() ? dockHorizontalAuto(carrier.get(), x, h, true) : dockHorizontalExternal(carrier.get(), x, h);
    // Cleared whether or not the docking worked; from here on the column counts through the list
    // again.
    mReturning = nullptr;
    if (!docked) {
        // No room to put it back: the column stays in this dock, hidden, so that its
        // windows are not lost with the carrier.
        Log::warning("WindowDock::enableColumn - no room to show the column again; it stays hidden");
        // Leaving the carrier clears the column's callbacks, so this comes before addColumn sets
        // this dock's own. The old edges are given back so that a later attempt aims at the same
        // place.
        carrier->removeColumn(c);
        addColumn(c, cx, 0.0f, cr - cx, 0.0f);
        c->setHidden(true);
    }
}

bool WindowDock::dockHorizontal(WindowDock* dragged, float x, float y)
{
    if (!dragged)
        return false;
    return hasAutoResizeWindow() ? dockHorizontalAuto(dragged, x, y) : dockHorizontalExternal(dragged, x, y);
}

WindowDock::ZoneDrop WindowDock::zoneDrop(float x, float y, WindowDock* D) const
{
    // Decides what a drop would do without changing anything, so checkHover and dockHorizontalAuto
    // can both ask it and agree. The possible answers are refusal, new columns, or stacks beside
    // those of one row of the auto column together with the point to pass to it.
    if (!D)
        return {};
    // The frame grows to make room, so there is always space for new columns.
    if (!hasAutoResizeWindow())
        return {ZoneDrop::Columns};
    const WindowColumn* A = findAutoResizeColumn();
    if (!A)
        return {};
    const float W = getBounds().getWidth(), SW = sDockSeparatorWidth;
    // The auto column's own tests take frame-space points.
    auto world = [this](float px, float py) {
        makeWorldSpace(px, py);
        return std::pair<int, int>(int(px), int(py));
    };
    const auto [wx, wy] = world(x, y);
    // Toolbars alone do not count as content and cannot become rows of the auto column.
    const bool content = std::any_of(D->mColumns.begin(), D->mColumns.end(), [](const auto& c) { return !c->isToolbar(); });
    const bool multiRow = std::any_of(D->mColumns.begin(), D->mColumns.end(), [](const auto& c) { return c->getRowCount(true) > 1; });
    // Over the auto column but not its auto row, D would become rows of it: that needs
    // room in its width and height. Several dragged rows are refused there.
    auto rowsFit = [&](int px, int py) {
        return hasAvailableAutoWidth(D, true) && hasAvailableHeight(px, py, D) && content && !multiRow;
    };
    if (findWindowColumn(x, y) == A && !A->isAutoRow(wx, wy) && !rowsFit(wx, wy))
        return {};
    // Beside the auto column D may become stacks beside those of one of its rows.
    GUIRect probe = A->getBounds();
    // Widened a little on both sides so that points on the separators next to the auto column are
    // caught too.
    probe.setPos(probe.getX0() - 3.0f, probe.getY0(), probe.getX1() + 3.0f, probe.getY1());
    if (probe.contains(x, y)) {
        if (x <= kLeftmostSlack || x >= W - kLeftmostSlack) {
            if (!multiRow && A->canTakeRowDrop(wx, wy, D))
                return {ZoneDrop::Rows, wx, wy};
            // In a row's end zone that cannot take it, D is refused; without an expanded
            // auto row the column takes no stacks beside its rows and D becomes a column.
            if (A->findAutoResizeRow() && A->testRowDrop(wx, wy, D))
                return {};
        } else if (const DockSeparator* S = findSeparator(x, y)) {
            // The separator's edge that faces the auto column. If it touches the auto column, the
            // row behind it is the one D would join.
            const float px = left(S) < left(A) ? right(S) : left(S);
            // The rows are read at the drop's own height.
            const auto [wpx, wpy] = world(px, y);
            if (findWindowColumn(px, y) == A && !A->isAutoRow(wpx, wpy) && !rowsFit(wpx, wpy))
                return {};
            // A point on the separator belongs to no row, so it is moved by one separator width
            // onto the auto column. This applies only to the separators next to it; for others rx
            // stays equal to wx and D becomes a column.
            int rx = wx;
            if (left(S) < left(A) && left(S) >= left(A) - SW)
                rx = wx + int(SW);
            else if (left(S) > left(A) && left(S) <= right(A) + SW)
                rx = wx - int(SW);
            if (rx != wx && A->canTakeRowDrop(rx, wy, D))
                return {ZoneDrop::Rows, rx, wy};
        }
    }
    // As a column, D needs its own width and one more separator, which the visible columns
    // together must be able to give.
    float avail = 0.0f;
    for (const SmartReference<WindowColumn>& c : mColumns)
        if (!c->getHidden())
            avail += giveableWidth(c.get(), A);
    if (avail < D->getBounds().getWidth() + SW)
        return {};
    return {ZoneDrop::Columns};
}

bool WindowDock::dockHorizontalAuto(WindowDock* D, float x, float y, bool columnsOnly)
{
    WindowColumn* A = findAutoResizeColumn();
    if (!A)
        return false;
    const float W = getBounds().getWidth(), H = getBounds().getHeight(), SW = sDockSeparatorWidth;
    const float Wd = D->getBounds().getWidth();
    // D's width already includes the separators between its columns. Two columns of 100 and 150
    // with separators of 4 make 254; docked they need 100 + 4 + 150 + 4 = 258, one separator more.
    const float need = Wd + SW;
    if (!columnsOnly) {
        // Refusal or a row drop is settled here, before any column has been moved.
        const ZoneDrop plan = zoneDrop(x, y, D);
        if (plan.kind == ZoneDrop::Refused)
            return false;
        if (plan.kind == ZoneDrop::Rows)
            return A->checkRowDrop(plan.rowX, plan.rowY, D);
    } else {
        // A column put back or regrown skips zoneDrop, so the room is checked here. Past this
        // point the docking no longer fails.
        float avail = 0.0f;
        for (const SmartReference<WindowColumn>& c : mColumns)
            if (!c->getHidden())
                avail += giveableWidth(c.get(), A);
        if (avail < need)
            return false;
    }

    // D's columns in x order, looked up before any of them moves.
    std::vector<SmartReference<WindowColumn>> incoming;
    // Walks from column to column by x, because D's list may be in another order. A column met
    // twice ends the walk, so overlapping columns cannot make it run forever.
    for (WindowColumn* c = D->findWindowColumn(0.0f, 0.0f); c;) {
        if (std::find(incoming.begin(), incoming.end(), SmartReference<WindowColumn>(c)) != incoming.end())
            break;
        incoming.emplace_back(c);
        c = D->findWindowColumn(right(c) + D->separatorWidth(), 0.0f);
    }
    auto take = [this, D](WindowColumn* c) {
        // D lets go first, which clears its callbacks; the ones set afterwards then point at this
        // dock.
        D->removeColumn(c);
        addColumn(c);
        c->collapseCallback = [this, c] { onCollapseAttempt(c); };
        c->expandCallback = [this, c] { onExpandAttempt(c); };
        c->hideCallback = [this, c] { onHideAttempt(c); };
    };
    auto newSeparator = [this, H](float x0) {
        SmartReference<DockSeparator> s(new DockSeparator(DockSeparator::Vertical, true));
        const float sw = width(s.get());
        s->setBounds(GUIRect(x0, 0.0f, x0 + sw, H));
        addSeparator(s.get());
        return sw;
    };
    if (x <= kLeftmostSlack || x <= left(A)) {
        const WindowColumn* leftCol = nullptr;
        if (x > kLeftmostSlack) {
            // The column ending at the separator under the drop point is the one to insert after.
            // If there is none, the new columns go to the far left.
            if (const DockSeparator* S = findSeparator(x, y))
                for (const SmartReference<WindowColumn>& c : mColumns)
                    if (!c->getHidden() && same(right(c.get()), left(S)))
                        leftCol = c.get();
        }
        makeRoomLeftOfAuto(A, need);
        // Read after the room was made, since the walk to the left may have moved this column.
        // Everything from here to the auto column then moves right into the gap.
        float insertX = leftCol ? right(leftCol) + SW : 0.0f;
        const float ax = left(A);
        for (const SmartReference<WindowColumn>& c : mColumns)
            if (!c->getHidden() && c.get() != A && left(c.get()) >= insertX && left(c.get()) < ax)
                moveX(c.get(), need);
        for (const SmartReference<DockSeparator>& s : mSeparators)
            if (left(s.get()) >= insertX && left(s.get()) < ax)
                shiftInPlace(s.get(), need);
        for (const SmartReference<WindowColumn>& c : incoming) {
            const float w = width(c.get());
            take(c.get());
            c->setBounds(GUIRect(insertX, 0.0f, insertX + w, H));
            // On this side a separator follows each new column, the last one standing before
            // whatever came next. A first column 100 wide at 0 puts its separator at 100 and the
            // next column at 104, if separators are 4 wide.
            insertX += newSeparator(insertX + w) + w;
        }
    } else {
        const WindowColumn* rightCol = nullptr;
        if (x < W - kLeftmostSlack) {
            if (const DockSeparator* S = findSeparator(x, y))
                for (const SmartReference<WindowColumn>& c : mColumns)
                    if (!c->getHidden() && same(left(c.get()), right(S)))
                        rightCol = c.get();
        }
        makeRoomRightOfAuto(A, need);
        // The new columns end here: at the dock's right edge, or at the separator before rightCol,
        // which stays where it is. Like the left side, this is read after the walks.
        const float endX = rightCol ? left(rightCol) - SW : W;
        const float ax = left(A);
        for (const SmartReference<WindowColumn>& c : mColumns)
            if (!c->getHidden() && c.get() != A && left(c.get()) > ax && left(c.get()) <= endX)
                moveX(c.get(), -need);
        for (const SmartReference<DockSeparator>& s : mSeparators)
            if (left(s.get()) > ax && left(s.get()) < endX)
                shiftInPlace(s.get(), -need);
        // With endX at 1000, D 200 wide and separators of 4, the older columns now end at 796, the
        // new separator takes 796..800 and the column 800..1000. Here the separator comes before
        // its column.
        float insertX = endX - Wd;
        for (const SmartReference<WindowColumn>& c : incoming) {
            const float w = width(c.get());
            take(c.get());
            c->setBounds(GUIRect(insertX, 0.0f, insertX + w, H));
            SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::Vertical, true));
            const float sw = width(separator.get());
            separator->setBounds(GUIRect(insertX - sw, 0.0f, insertX, H));
            addSeparator(separator.get());
            insertX += sw + w;
        }
    }
    D->clear();
    // Undoes the hiding of the buttons that onColumnRemoval does for a lone stack.
    for (const SmartReference<WindowColumn>& c : mColumns)
        c->showUndockButton();
    return true;
}

bool WindowDock::dockHorizontalExternal(WindowDock* D, float x, float y)
{
    const float W = getBounds().getWidth(), SW = sDockSeparatorWidth;
    const float Wd = D->getBounds().getWidth(), Hd = D->getBounds().getHeight();
    // New columns push the ones behind them to the right by this much, and the frame is asked to
    // grow by the same amount. Nothing collapses and no room is checked.
    const float s = SW + Wd;
    const WindowColumn* leftCol = nullptr;
    if (x > kLeftmostSlack && x < W - kLeftmostSlack) {
        if (const DockSeparator* S = findSeparator(x, y))
            for (const SmartReference<WindowColumn>& c : mColumns)
                if (!c->getHidden() && same(right(c.get()), left(S)))
                    leftCol = c.get();
    }
    float insertX = 0.0f, sepX = 0.0f;
    bool separatorLeft = false;
    if (x <= kLeftmostSlack) {
        for (const SmartReference<WindowColumn>& c : mColumns)
            if (!c->getHidden())
                moveX(c.get(), s);
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            shiftInPlace(sep.get(), s);
    } else if (leftCol) {
        const float lx = left(leftCol), lr = right(leftCol);
        for (const SmartReference<WindowColumn>& c : mColumns)
            if (!c->getHidden() && left(c.get()) > lx)
                moveX(c.get(), s);
        // The separator directly after leftCol stays and serves the first new column. With leftCol
        // at 0..200, separators of 4 and a column of 100, the new one takes 204..304, its
        // separator 304..308, and the old neighbour starts at 308.
        for (const SmartReference<DockSeparator>& sep : mSeparators)
            if (left(sep.get()) > lr)
                shiftInPlace(sep.get(), s);
        insertX = lr + SW;
    } else {
        // At the right end the old last column has no separator yet, so each new column brings one
        // on its left, the first at the old width W.
        insertX = W + SW;
        sepX = W;
        separatorLeft = true;
    }
    if (resizeCallback)
        resizeCallback(Wd + SW, std::max(Hd - getBounds().getHeight(), 0.0f), false);
    // Read after the callback, which may have made the dock taller for D.
    const float H = getBounds().getHeight();
    // A copy, because the loop removes the columns from D's own list.
    const std::vector<SmartReference<WindowColumn>> incoming = D->getColumns();
    for (const SmartReference<WindowColumn>& c : incoming) {
        const float w = width(c.get());
        // These belong to collapsing, which needs an auto column to take the freed width.
        c->collapseCallback = nullptr;
        c->expandCallback = nullptr;
        D->remove(c);
        addColumn(c.get());
        c->setBounds(GUIRect(insertX, 0.0f, insertX + w, H));
        if (!separatorLeft)
            sepX = insertX + w;
        SmartReference<DockSeparator> sep(new DockSeparator(DockSeparator::Vertical, false));
        sep->setBounds(GUIRect(sepX, 0.0f, sepX + SW, H));
        addSeparator(sep.get());
        insertX += w + SW;
        if (separatorLeft)
            sepX += w + SW;
        // The dragged dock must not go on listing what this dock now holds: its frame
        // would still be found holding the windows until it is deleted.
        D->removeColumn(c.get());
    }
    D->clear();
    for (const SmartReference<WindowColumn>& c : mColumns)
        c->showUndockButton();
    return true;
}

// ---- Docking a dragged frame's dock ----

bool WindowDock::isOverAutoRow(float x, float y) const
{
    const WindowColumn* A = findAutoResizeColumn();
    if (!A)
        return false;
    float lx = x, ly = y;
    A->makeLocalSpace(lx, ly);
    const WindowRow* row = A->findWindowRow(lx, ly);
    // Both lookups can return null, so the row is tested first; otherwise a point over no row
    // would match a column without an auto row.
    return row && row == A->findAutoResizeRow();
}

float WindowDock::rowHeightAt(const WindowColumn* c, float x, float y) const
{
    if (!c)
        return 0.0f;
    float lx = x, ly = y;
    c->makeLocalSpace(lx, ly);
    const WindowRow* row = c->findWindowRow(lx, ly);
    // Zero stands for no usable height: no column, no row at the point, or a collapsed row.
    return row && !row->isCollapsed() ? row->getBounds().getHeight() : 0.0f;
}

GUIRect WindowDock::autoHover(float x, float y) const
{
    const GUIRect& b = getBounds();
    float y0 = 0.0f, y1 = b.getHeight();
    // The highlight covers only the row at y, or the dock's full height when no row is found
    // there.
    if (const WindowColumn* A = findAutoResizeColumn()) {
        float lx = left(A), ly = y;
        A->makeLocalSpace(lx, ly);
        if (const WindowRow* row = A->findWindowRow(0.0f, ly))
            y0 = row->getBounds().getY0(), y1 = row->getBounds().getY1();
    }
    return GUIRect(b.getX0() + x, b.getY0() + y0, b.getX0() + x + sDockSeparatorWidth, b.getY0() + y1);
}

bool WindowDock::hasAvailableWidth(const WindowDock* D, bool collapsedAsStrips) const
{
    const WindowColumn* A = findAutoResizeColumn();
    float sum = 0.0f;
    for (const SmartReference<WindowColumn>& c : mColumns) {
        if (c->getHidden())
            continue;
        // Either a non-auto column is counted down to its own collapsed minimum, or it is counted
        // down to a strip as the collapse walks would leave it.
        if (c.get() == A || !collapsedAsStrips)
            sum += width(c.get()) - c->getMinCollapsedWidth();
        else
            sum += width(c.get()) - kStrip;
    }
    return D->getBounds().getWidth() + sDockSeparatorWidth <= sum;
}

bool WindowDock::hasAvailableAutoWidth(const WindowDock* D, bool useDefault) const
{
    const WindowColumn* A = findAutoResizeColumn();
    if (!A)
        return false;
    // With useDefault a fixed 100 replaces the dragged dock's width, so a wide dock can still be
    // accepted where its stacks would be squeezed.
    const float need = sDockSeparatorWidth + (useDefault ? 100.0f : D->getBounds().getWidth());
    return !(need > width(A) - A->getMinCollapsedWidth());
}

bool WindowDock::hasAvailableHeight(int x, int y, const WindowDock* D) const
{
    const WindowColumn* A = findAutoResizeColumn();
    if (!A)
        return false;
    // The row under the point already offers its height, so only the excess must come from the
    // column. For a D 300 high over a row of 200 the excess is 100; a column 600 high with a
    // minimum of 520 can spare 80, so the answer is no.
    const float e2 = D->getBounds().getHeight() - rowHeightAt(A, float(x), float(y));
    return e2 <= 0.0f || !(e2 > A->getBounds().getHeight() - A->getMinHeight());
}

void WindowDock::setHighlight(float x, float y)
{
    const GUIRect& b = getBounds();
    const float X0 = b.getX0(), Y0 = b.getY0(), Y1 = b.getY1();
    const float W = b.getWidth(), SW = sDockSeparatorWidth;
    // One separator wide, over the dock's full height, in the frame's coordinates. For the right
    // end it is placed one width inward so that it stays within the dock.
    auto strip = [&](float at) { return GUIRect(X0 + at, Y0, X0 + at + SW, Y1); };
    const WindowColumn* A = findAutoResizeColumn();
    if (!A) {
        mHoverRect = same(x, 0.0f) ? strip(0.0f) : same(x, W) ? strip(W - SW) : strip(x);
        return;
    }
    // Beside the auto column the highlight covers a single row, since a drop there may join that
    // row's stacks. At other ends and separators it spans the dock, as a drop there makes a
    // column.
    if (same(x, W))
        mHoverRect = !same(right(A), W) ? strip(W - SW) : autoHover(W - SW, y);
    else if (same(x, 0.0f) && same(left(A), 0.0f))
        mHoverRect = autoHover(0.0f, y);
    else if (same(x + SW, left(A)) || same(x, right(A)))
        mHoverRect = autoHover(x, y);
    else
        mHoverRect = same(x, 0.0f) ? strip(0.0f) : strip(x);
}

WindowDock::EdgeZone WindowDock::edgeZoneAt(int x, int y, const WindowDock* D, float& lx, float& ly) const
{
    EdgeZone zone;
    // A dock cannot be dropped on itself. lx and ly are then not written, so callers set them
    // beforehand and look at zone.inside first.
    if (!D || D == this)
        return zone;
    lx = float(x);
    ly = float(y);
    makeLocalSpace(lx, ly);
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    // Outside the dock nothing docks (the highlight shows nothing there either): the end
    // zones reach no further than the dock's own height.
    if (lx < 0.0f || lx > W || ly < 0.0f || ly > H)
        return zone;
    zone.inside = true;
    // The separator width in pixels, rounded up. With a width of 3 and a multiplier of 1.5 this is
    // 5, so the end zones reach 15 inward and a separator's zone 10 to either side.
    const float e = std::ceil(sDockSeparatorWidth * mPointToPixel);
    if (lx <= 3.0f * e) {
        zone.found = true;
        zone.highlightX = zone.dropX = 0.0f;
    } else if (lx >= W - 3.0f * e) {
        zone.found = true;
        zone.highlightX = zone.dropX = W;
    } else {
        // The ends were tested first and win over a separator close to them. Where the zones of
        // two separators overlap, the first in the list is taken.
        for (const SmartReference<DockSeparator>& s : mSeparators) {
            GUIRect r = s->getBounds();
            r.setPos(r.getX0() - 2.0f * e, r.getY0(), r.getX1() + 2.0f * e, r.getY1());
            if (r.contains(lx, ly)) {
                zone.found = true;
                // The highlight lies over the separator from its left edge, while the drop is made
                // at its right edge.
                zone.highlightX = left(s.get());
                zone.dropX = right(s.get());
                break;
            }
        }
    }
    return zone;
}

bool WindowDock::checkHover(int x, int y, WindowDock* D)
{
    float lx = 0.0f, ly = 0.0f;
    const EdgeZone zone = edgeZoneAt(x, y, D, lx, ly);
    if (!zone.inside)
        return false;
    // The ends and separators show what a drop there does: the same decision, asked with
    // the point the drop passes on.
    if (zone.found) {
        setHighlight(zone.highlightX, ly);
        mHoverShown = true;
        // A refused zone is still shown, with the other texture, and still counts as handled, so
        // the columns below are not asked.
        mHoverValid = zoneDrop(zone.dropX, ly, D).kind != ZoneDrop::Refused;
        return true;
    }
    WindowColumn* A = findAutoResizeColumn();
    for (const SmartReference<WindowColumn>& c : mColumns) {
        if (c->getHidden())
            continue;
        // The column is told whether the dock would allow the drop, by the same test that
        // checkDrop applies before offering it.
        if (c->checkHover(x, y, D, columnDropAllowed(c.get(), D), !A))
            return true;
    }
    return false;
}

float WindowDock::columnDropNeed(const WindowColumn* c, const WindowDock* D) const
{
    // An auto column is measured by the rows it would receive: two rows with separators of 4 need
    // 2 * 100 + 4 = 204. Another column needs the difference in width, which is negative when D is
    // narrower.
    const int rows = D->getRowCount(true);
    return c->canAutoResize() ? float(rows) * 100.0f + float(rows - 1) * sDockSeparatorWidth : D->getBounds().getWidth() - width(c);
}

bool WindowDock::columnDropAllowed(const WindowColumn* c, const WindowDock* D) const
{
    // At least one dragged column must be more than a toolbar.
    if (std::none_of(D->mColumns.begin(), D->mColumns.end(), [](const auto& o) { return !o->isToolbar(); }))
        return false;
    // Several columns can be merged into one only while none of them has more than one visible
    // row.
    if (D->mColumns.size() > 1 && std::any_of(D->mColumns.begin(), D->mColumns.end(), [](const auto& o) { return o->getRowCount(true) > 1; }))
        return false;
    const WindowColumn* A = findAutoResizeColumn();
    // Without an auto column the frame grows with the column, so room is not a question.
    if (!A)
        return true;
    // The column grows to what the drop needs, the room coming from the other visible
    // columns.
    const float need = columnDropNeed(c, D);
    if (need <= width(c))
        return true;
    float avail = 0.0f;
    for (const SmartReference<WindowColumn>& o : mColumns)
        if (o.get() != c && !o->getHidden())
            avail += giveableWidth(o.get(), A);
    return avail >= need;
}

bool WindowDock::checkDrop(int x, int y, WindowDock* D)
{
    float lx = 0.0f, ly = 0.0f;
    const EdgeZone zone = edgeZoneAt(x, y, D, lx, ly);
    if (!zone.inside)
        return false;
    if (zone.found)
        return dockHorizontal(D, zone.dropX, ly);
    WindowColumn* A = findAutoResizeColumn();
    const float Wd = D->getBounds().getWidth();
    // A copy, because growing a column takes it out of the list and docks it again during the
    // loop.
    const std::vector<SmartReference<WindowColumn>> columns = mColumns;
    for (const SmartReference<WindowColumn>& c : columns) {
        // The highlight over the column shows the same test.
        if (c->getHidden() || !columnDropAllowed(c.get(), D))
            continue;
        if (!A) {
            if (c->checkDrop(x, y, D, true)) {
                // The column widens only if D was wider; growColumnExternal ignores a difference
                // of zero or less.
                growColumnExternal(c.get(), Wd - width(c.get()));
                return true;
            }
            continue;
        }
        // Taken before the drop, while D still has its rows and the column its old width.
        const float need = columnDropNeed(c.get(), D);
        if (c->checkDrop(x, y, D, false)) {
            growColumnAuto(c.get(), need);
            return true;
        }
    }
    return false;
}

void WindowDock::growColumnAuto(WindowColumn* c, float need)
{
    // Widens a column by taking it out, closing its gap and docking it again, so the docking code
    // finds the room. The parameter need only decides whether there is anything to do; the new
    // width comes from the column's own minimum after the drop. The auto column is left alone, as
    // it fills the dock anyway.
    WindowColumn* A = findAutoResizeColumn();
    if (!c || need <= 0.0f || c == A)
        return;
    const float W = getBounds().getWidth(), H = getBounds().getHeight(), SW = sDockSeparatorWidth;
    float x = 0.0f;
    WindowColumn* leftNeighbour = nullptr;
    if (same(right(c), W))
        x = W;
    else if (same(left(c), 0.0f))
        x = 0.0f;
    else
        leftNeighbour = findWindowColumn(left(c) - SW, 0.0f);
    SmartReference<WindowColumn> keep(c);
    // First the gap is closed using the column's bounds, then the column leaves the list; keep
    // holds it until the carrier has it.
    rebalanceColumns(c);
    removeColumn(c);
    if (leftNeighbour)
        x = right(leftNeighbour);
    const float w = std::max(width(c), c->getMinWidth());
    SmartReference<WindowDock> carrier(new WindowDock(mPointToPixel));
    // The carrier gets its size before the column is added, since addColumn takes the column's
    // height from the dock.
    carrier->Control::setBounds(GUIRect(0.0f, 0.0f, w, H));
    carrier->addColumn(c, 0.0f, 0.0f, w, 0.0f);
    if (!dockHorizontalAuto(carrier.get(), x, H * 0.5f, true)) {
        // No room for the wider column: it goes back, hidden rather than lost.
        Log::warning("WindowDock::growColumnAuto - no room for the grown column; it is hidden");
        carrier->removeColumn(c);
        addColumn(c, left(c), 0.0f, width(c), 0.0f);
        c->setHidden(true);
    }
}

void WindowDock::growColumnExternal(WindowColumn* c, float grow)
{
    if (!c || grow <= 0.0f)
        return;
    // Everything to the right moves before the frame is told, so the layout already fits the width
    // being asked for. Hidden columns move as well and keep their place in the order.
    const float cx = left(c);
    for (const SmartReference<WindowColumn>& o : mColumns)
        if (left(o.get()) > cx)
            moveX(o.get(), grow);
    for (const SmartReference<DockSeparator>& s : mSeparators)
        if (left(s.get()) > cx)
            moveX(s.get(), grow);
    growRight(c, grow);
    if (resizeCallback)
        resizeCallback(grow, 0.0f, false);
}

// ---- Separators ----

void WindowDock::createSeparators()
{
    // The flag follows the mode: only in Auto mode is there a column to take the width of one
    // collapsed from the separator.
    const bool withHandle = hasAutoResizeWindow();
    const float SW = sDockSeparatorWidth;
    std::vector<const WindowColumn*> seen;
    WindowColumn* c = findWindowColumn(0.0f, 0.0f);
    while (c) {
        seen.push_back(c);
        // The columns must already stand one separator width apart, for example 0..200 and then
        // 204. A separator is made only where a next column is found, so none follows the last.
        // Existing separators are not looked at, so a second call would add duplicates.
        WindowColumn* n = findWindowColumn(right(c) + SW, 0.0f);
        if (!n || std::find(seen.begin(), seen.end(), n) != seen.end())
            break;
        SmartReference<DockSeparator> s(new DockSeparator(DockSeparator::Vertical, withHandle));
        const GUIRect& b = c->getBounds();
        s->setBounds(GUIRect(b.getX1(), b.getY0(), b.getX1() + SW, b.getY1()));
        addSeparator(s.get());
        c = n;
    }
}

void WindowDock::addSeparator(DockSeparator* s)
{
    if (!s)
        return;
    // As with columns, the list and the child controls must both hold it. The callbacks capture
    // this dock, and the removal and the destructor clear them.
    SmartReference<DockSeparator> ref(s);
    mSeparators.push_back(ref);
    add(ref);
    s->dragCallback = [this](DockSeparator* sep, float amount) { dragSeparator(sep, amount); };
    s->handleHoverCallback = [this](DockSeparator* sep, bool on) { onHandleHover(sep, on); };
}

void WindowDock::removeSeparator(DockSeparator* s)
{
    if (!s)
        return;
    // The separator may be reachable only through the list, so this reference carries it past the
    // erase to the last lines.
    SmartReference<DockSeparator> keep(s);
    auto it = std::find(mSeparators.begin(), mSeparators.end(), keep);
    if (it != mSeparators.end())
        mSeparators.erase(it);
    remove(keep);
    keep->dragCallback = nullptr;
    keep->handleHoverCallback = nullptr;
}

DockSeparator* WindowDock::findSeparator(float x, float y) const
{
    for (const SmartReference<DockSeparator>& s : mSeparators)
        if (s->getBounds().contains(x, y))
            return s.get();
    return nullptr;
}

void WindowDock::dragSeparator(DockSeparator* s, float amount)
{
    if (!s || std::fabs(amount) < kDockEps)
        return;
    // The separator needs a column on both sides, or there is nothing to trade width between. A
    // positive amount drags to the right.
    const GUIRect S = s->getBounds();
    if (!findWindowColumn(S.getX0(), S.getY0()) || !findWindowColumn(S.getX1(), S.getY0()))
        return;
    // The column on the far side of the separator from the auto column is the one resized, so the
    // separator's side decides which method runs.
    if (const WindowColumn* A = findAutoResizeColumn()) {
        if (left(A) > S.getX0())
            resizeColumnAutoLeft(s, amount);
        else
            resizeColumnAutoRight(s, amount);
    } else {
        resizeColumnExternal(s, amount);
    }
    verify(*this, "dragSeparator");
}

void WindowDock::resizeColumnAutoLeft(DockSeparator* s, float amount)
{
    WindowColumn* A = findAutoResizeColumn();
    const float sx = left(s);
    // A point just left of the separator finds the column it resizes. A strip is not resized by
    // dragging; it has to be expanded.
    WindowColumn* c = findWindowColumn(sx - 1.0f, 0.0f);
    if (!A || !c || c == A || c->isCollapsed())
        return;
    const GUIRect C0 = c->getBounds();
    if (amount > 0.0f) {
        // Dragging right widens c at the cost of what lies right of the separator. Limiting the
        // growth to what those columns can give makes the walk back from the auto column stop
        // before it reaches c.
        float avail = 0.0f;
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (!o->getHidden() && left(o.get()) >= sx)
                avail += giveableWidth(o.get(), A);
        const float grow = std::min(avail, amount);
        if (grow <= 0.0f)
            return;
        makeRoomLeftOfAuto(A, grow);
        // With c at 0..200, a separator at 200..204 and the auto column at 204..600, a drag of 60
        // has moved the auto column to 264. Columns in between would now shift by 60, then c ends
        // at 260 and the separator stands at 260..264.
        const float ax = left(A);
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (o.get() != A && left(o.get()) > sx && left(o.get()) < ax)
                moveX(o.get(), grow);
        for (const SmartReference<DockSeparator>& p : mSeparators)
            if (left(p.get()) > sx && left(p.get()) < ax)
                shiftInPlace(p.get(), grow);
        c->setBounds(GUIRect(C0.getX0(), C0.getY0(), C0.getX1() + grow, C0.getY1()));
        shiftInPlace(s, grow);
    } else {
        const float slack = width(c) - c->getMinWidth();
        if (slack < 1.0f)
            return;
        // With a width of 200, a minimum of 170 and a drag of -50, only 30 is taken. What lies
        // between follows by the same 30, and the auto column's left edge fills the gap.
        const float d = std::min(slack, -amount);
        c->setBounds(GUIRect(C0.getX0(), C0.getY0(), C0.getX1() - d, C0.getY1()));
        shiftInPlace(s, -d);
        // The dragged separator has already moved and marks the lower limit; the strict comparison
        // keeps it from being moved twice.
        const float lo = left(s), hi = left(A);
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (o.get() != A && left(o.get()) > lo && left(o.get()) < hi)
                moveX(o.get(), -d);
        for (const SmartReference<DockSeparator>& p : mSeparators)
            if (left(p.get()) > lo && left(p.get()) < hi)
                shiftInPlace(p.get(), -d);
        setSpan(A, left(A) - d, right(A));
    }
}

void WindowDock::resizeColumnAutoRight(DockSeparator* s, float amount)
{
    WindowColumn* A = findAutoResizeColumn();
    const float sx = left(s);
    // Mirror of resizeColumnAutoLeft: here c stands right of the separator, so a drag to the right
    // narrows it and one to the left widens it.
    WindowColumn* c = findWindowColumn(right(s), 0.0f);
    if (!A || !c || c == A || c->isCollapsed())
        return;
    const GUIRect C0 = c->getBounds();
    if (amount > 0.0f) {
        const float slack = width(c) - c->getMinWidth();
        if (slack < 1.0f)
            return;
        const float d = std::min(slack, amount);
        c->setBounds(GUIRect(C0.getX0() + d, C0.getY0(), C0.getX1(), C0.getY1()));
        shiftInPlace(s, d);
        const float lo = left(A), hi = left(s);
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (o.get() != A && left(o.get()) > lo && left(o.get()) < hi)
                moveX(o.get(), d);
        for (const SmartReference<DockSeparator>& p : mSeparators)
            if (left(p.get()) > lo && left(p.get()) < hi)
                shiftInPlace(p.get(), d);
        growRight(A, d);
    } else {
        // Widening c takes from the columns left of the separator, the auto column among them, and
        // is limited to what they can give.
        float avail = 0.0f;
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (!o->getHidden() && left(o.get()) <= sx)
                avail += giveableWidth(o.get(), A);
        const float grow = std::min(avail, -amount);
        if (grow <= 0.0f)
            return;
        const float a0 = left(A);
        makeRoomRightOfAuto(A, grow);
        for (const SmartReference<WindowColumn>& o : mColumns)
            if (o.get() != A && o.get() != c && left(o.get()) > a0 && left(o.get()) < sx)
                moveX(o.get(), -grow);
        for (const SmartReference<DockSeparator>& p : mSeparators)
            if (left(p.get()) > a0 && left(p.get()) < sx)
                shiftInPlace(p.get(), -grow);
        // Uses the bounds from before the room was made: the growth was limited so that no walk
        // has to touch c, and its right edge stays put.
        c->setBounds(GUIRect(C0.getX0() - grow, C0.getY0(), C0.getX1(), C0.getY1()));
        shiftInPlace(s, -grow);
    }
}

void WindowDock::resizeColumnExternal(DockSeparator* s, float amount)
{
    const GUIRect S = s->getBounds();
    WindowColumn* L = nullptr;
    WindowColumn* R = nullptr;
    for (const SmartReference<WindowColumn>& c : mColumns) {
        if (c->getHidden())
            continue;
        // The two columns that touch the separator trade width between them, so their sum and the
        // frame stay unchanged. If one is missing, the drag does nothing.
        if (!L && same(right(c.get()), S.getX0()))
            L = c.get();
        if (!R && same(left(c.get()), S.getX1()))
            R = c.get();
    }
    if (!L || !R)
        return;
    float d;
    if (amount < 0.0f) {
        const float slackL = width(L) - L->getMinWidth();
        // A drag of -80 with 30 to spare on the left gives -30; one of 80 with 30 to spare on the
        // right gives 30 in the other branch.
        d = slackL < -amount ? -slackL : amount;
        d = std::min(d, 0.0f);  // a column already below its minimum does not pull the separator the other way
    } else {
        d = std::max(std::min(width(R) - R->getMinWidth(), amount), 0.0f);
    }
    growRight(L, d);
    setSpan(R, left(R) + d, right(R));
    shiftInPlace(s, d);
}

void WindowDock::onHandleHover(DockSeparator* s, bool on)
{
    const WindowColumn* A = findAutoResizeColumn();
    if (!s || !A)
        return;
    WindowColumn* c;
    bool onLeftSide;
    if (left(s) < left(A)) {
        // Looks just past the separator on the side away from the auto column, since that is the
        // column the button would collapse.
        c = findWindowColumn(left(s) - 1.0f, 0.0f);
        onLeftSide = true;
    } else {
        c = findWindowColumn(right(s) + 1.0f, 0.0f);
        onLeftSide = false;
    }
    if (!c)
        return;
    // A column that is already a strip gets no collapse button, and one still showing is taken
    // away.
    if (on && !c->isCollapsed())
        c->showCollapseButton(onLeftSide);
    else
        c->hideCollapseButton();
}

// ---- Drawing ----

void WindowDock::drawSelf() const
{
    // Clips the columns to the dock until drawSelfPost pops the scissor, so the two calls must
    // come in pairs.
    float x = 0.0f, y = 0.0f;
    makeWorldSpace(x, y);
    GUIDraw::pushScissor(GUIRect::fromXYWH(x, y, getBounds().getWidth(), getBounds().getHeight()), true);
}

void WindowDock::drawSelfPost() const
{
    // Popped before the early return, which keeps the pair balanced, and before the highlight,
    // which is then not clipped to the dock.
    GUIDraw::popScissor();
    if (!mHoverShown)
        return;
    if (const GUITexture* t = mHoverValid ? mValidTexture.get() : mInvalidTexture.get())
        GUIDraw::frame(t, mHoverRect, true);
}

}  // namespace qorv
