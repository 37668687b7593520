/*
 * Lays out a vertical stack of window rows and the separators between them. Control::setBounds
 * starts the flow: the new height is compared with the old one, the difference is shared out among
 * rows according to the mode, and the lowest row takes whatever remains. Rows are stored in
 * insertion order, so neighbours are found by position, probing just past a row's edge by the
 * separator height. That makes correct gaps between rows a precondition for nearly every walk
 * here. Collapsing only detaches rows and separators as children; both lists keep them, and
 * expanding attaches them again.
 */
#include "gui/WindowColumn.h"

#include "gui/DockHelpers.h"
#include "gui/DockSeparator.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/WindowRow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {
// Drags smaller than this count as no movement in dragSeparator.
constexpr float kEpsilon = 1.1920929e-07f;
// Start value for searches of the lowest row bottom; it survives when no visible row exists, and
// callers of freeHeight receive it unchanged.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Shared by all columns and filled by the constructor from the separator texture. Both stay 0
// until a column has been built with that texture available, and separatorWidth and
// separatorHeight return 0 until then.
float sSeparatorWidth = 0.0f;
float sSeparatorHeight = 0.0f;

// Moves without resizing, so a row's height survives any number of shifts.
void shiftY(Control* c, float dy)
{
    GUIRect r = c->getBounds();
    r.shift(0.0f, dy);
    c->setBounds(r);
}

// New height, the bottom edge staying where it is.
void setHeightKeepBottom(Control* c, float h)
{
    // The top edge moves by the height difference, so whoever calls this must shift the rows above
    // by the same amount or they overlap or leave a gap.
    GUIRect r = c->getBounds();
    r.setPos(r.getX0(), r.getY0(), r.getX1(), r.getY0() + h);
    c->setBounds(r);
}

}  // namespace

// ---- Collapse button ----

WindowColumn::CollapseButton::CollapseButton() : Button(nullptr), mBackgroundTexture(GUIDraw::createTexture("windowcolumnbg.tga", 0, 1)) {}

void WindowColumn::CollapseButton::drawSelf() const
{
    // The background goes first so that the button's own drawing lands on top of it.
    if (mBackgroundTexture)
        GUIDraw::frame(mBackgroundTexture.get(), getBounds(), true);
    Button::drawSelf();
}

void WindowColumn::CollapseButton::setMouseOver(bool over)
{
    Button::setMouseOver(over);
    // Removal comes after the base class has handled the change. The column's mCollapseButton
    // still refers to the button, so it can be added again by showCollapseButton.
    if (!over)
        removeSelf();
}

// ---- Construction ----

WindowColumn::WindowColumn(float pointToPixel)
    : mBackgroundTexture(GUIDraw::createTexture("windowcolumnbg.tga", 0, 1)),
      mDividerTexture(GUIDraw::createTexture("rowdivider.tga", 0, 1)),
      mValidTexture(GUIDraw::createTexture("hovervalid.tga", 0, 1)),
      mInvalidTexture(GUIDraw::createTexture("hoverinvalid.tga", 0, 1)),
      mPointToPixel(pointToPixel)
{
    if (SmartReference<GUITexture> separator = GUIDraw::createTexture("dockseparator.tga", 0, 1)) {
        sSeparatorWidth = separator->pointWidth();
        sSeparatorHeight = separator->pointHeight();
    }
    mCollapseButton = new CollapseButton();
    // The lambda looks up collapseCallback when the button is pressed, so the owner may install or
    // replace it after construction. The expand button works the same way.
    mCollapseButton->callback = [this] {
        if (collapseCallback)
            collapseCallback();
    };
    mExpandRightTexture = GUIDraw::createTexture("columnexpandright.tga", 0, 1);
    mExpandLeftTexture = GUIDraw::createTexture("columnexpandleft.tga", 0, 1);
    SmartReference<Button> expandButton(new Button(nullptr));
    expandButton->callback = [this] {
        if (expandCallback)
            expandCallback();
    };
    add(expandButton);
    expandButton->setHidden(true);
    // A plain pointer is enough because the button stays a child for the column's whole life; it
    // is hidden and shown, never removed here.
    mExpandButton = expandButton.get();
}

WindowColumn::~WindowColumn()
{
    // Rows and separators are reference counted and may outlive the column. The functions
    // installed by addRow and addSeparator capture this, so they are cleared before the pointer
    // dangles.
    for (const SmartReference<WindowRow>& r : mRows) {
        r->removalCallback = nullptr;
        r->collapseCallback = nullptr;
        r->expandCallback = nullptr;
        r->columnCanAutoResize = nullptr;
    }
    for (const SmartReference<DockSeparator>& s : mSeparators)
        s->dragCallback = nullptr;
}

float WindowColumn::separatorWidth() { return sSeparatorWidth; }
float WindowColumn::separatorHeight() { return sSeparatorHeight; }

void WindowColumn::setPointToPixelMultiplier(float m)
{
    mPointToPixel = m;
    for (const SmartReference<WindowRow>& r : mRows)
        r->setPointToPixelMultiplier(m);
}

// The dock's answer wins because the auto-resizing window may sit in another column. In that case
// this returns true while findAutoResizeRow finds nothing here, a combination setBounds handles
// separately.
bool WindowColumn::isAutoMode() const { return dockAutoMode ? dockAutoMode() : canAutoResize(); }

// ---- Rows ----

void WindowColumn::addRow(const SmartReference<WindowRow>& row)
{
    if (!row)
        return;
    // While collapsed, the row is only listed; expand() attaches it later. Neither its position
    // nor a separator is set up here, so the caller has to place the row.
    mRows.push_back(row);
    if (!mCollapsed)
        add(row);
    // Row events reach the column's handlers once those exist; until then the row's
    // requests from an earlier owner must not reach it any more.
    row->removalCallback = nullptr;
    row->collapseCallback = nullptr;
    row->expandCallback = nullptr;
    // Asks the column each time it is called, so a later change of mode or of dockAutoMode takes
    // effect without reinstalling anything.
    row->columnCanAutoResize = [this] { return isAutoMode(); };
}

void WindowColumn::removeRow(const SmartReference<WindowRow>& row)
{
    auto it = std::find(mRows.begin(), mRows.end(), row);
    if (it == mRows.end())
        return;
    // The argument may refer to the very element of mRows that is erased next, for instance when
    // it came from getRows(). The copy keeps the row alive and reachable for the steps below.
    SmartReference<WindowRow> keep = row;
    mRows.erase(it);
    remove(keep);
    keep->removalCallback = nullptr;
    keep->collapseCallback = nullptr;
    keep->expandCallback = nullptr;
    keep->columnCanAutoResize = nullptr;
}

int WindowColumn::getRowCount(bool withStacks) const
{
    // Counts every row, hidden and empty ones included; the other branch counts only rows with at
    // least one visible stack.
    if (!withStacks)
        return int(mRows.size());
    return int(std::count_if(mRows.begin(), mRows.end(), [](const auto& r) { return r->getStackCount(true) > 0; }));
}

int WindowColumn::getStackCount(bool visibleOnly) const
{
    int n = 0;
    for (const SmartReference<WindowRow>& r : mRows)
        n += int(r->getStackCount(visibleOnly && !r->getHidden()));
    return n;
}

WindowRow* WindowColumn::getBottomRow() const
{
    WindowRow* best = nullptr;
    // Compares positions because the list order says nothing about them. Hidden rows and rows
    // without visible stacks are passed over, and of two rows at the same height the earlier added
    // one is kept.
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden() && r->getStackCount(true) > 0 && (!best || r->getBounds().getY0() < best->getBounds().getY0()))
            best = r.get();
    return best;
}

bool WindowColumn::canAutoResize() const { return dock::any(mRows, &WindowRow::canAutoResize); }

WindowRow* WindowColumn::findAutoResizeRow() const
{
    // With several candidates the earliest added row wins, not the highest or lowest. Null means
    // that no row here can absorb height changes.
    for (const SmartReference<WindowRow>& r : mRows)
        if (r->canAutoResize())
            return r.get();
    return nullptr;
}

WindowRow* WindowColumn::findWindowRow(float x, float y) const
{
    // Coordinates are local to the column. The walks pass x = 0 and a y one separator height
    // beyond a row's edge: for a row at 0 to 100 and a separator height of 4, probing y = 104 hits
    // the bottom edge of the row above.
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden() && r->getBounds().contains(x, y))
            return r.get();
    return nullptr;
}

DockSeparator* WindowColumn::findSeparator(float x, float y) const
{
    for (const SmartReference<DockSeparator>& s : mSeparators)
        if (s->getBounds().contains(x, y))
            return s.get();
    return nullptr;
}

float WindowColumn::getMinWidth() const
{
    float w = 0.0f;
    // Rows lie above each other, so the widest requirement decides instead of the sum.
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden())
            w = std::max(w, r->getMinWidth());
    return w;
}

float WindowColumn::getMinCollapsedWidth() const
{
    float w = 0.0f;
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden())
            w = std::max(w, r->getMinCollapsedWidth());
    return w;
}

float WindowColumn::getMinHeight() const
{
    const float S = sSeparatorHeight;
    float h = 0.0f;
    // Walking down from the top row; a row met twice (a degenerate layout) ends the walk.
    std::vector<const WindowRow*> seen;
    // Starts at the column's top edge and steps one separator height below each row's bottom. Two
    // rows with a minimum of 64 and one separator of 4 give 64 + 64 + 4 = 132. A wrong gap between
    // rows would end the walk early and give too small a result.
    for (WindowRow* r = findWindowRow(0.0f, getBounds().getHeight()); r; r = findWindowRow(0.0f, r->getBounds().getY0() - S)) {
        if (std::find(seen.begin(), seen.end(), r) != seen.end())
            break;
        seen.push_back(r);
        h += r->getMinHeight();
    }
    for (const SmartReference<DockSeparator>& s : mSeparators)
        if (s->isType() == DockSeparator::Horizontal)
            h += S;
    return h;
}

float WindowColumn::getCollapsedHeight() const
{
    const WindowRow* autoRow = findAutoResizeRow();
    float h = 0.0f;
    // Assumes every visible row folded to its 28 points except the auto-resizing one, which counts
    // with its minimum. With an auto row of minimum 64, two other rows and separators of 4, the
    // result is 64 + 28 + 28 + 8 = 128.
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden())
            h += r.get() == autoRow ? r->getMinHeight() : kCollapsedRowHeight;
    return h + float(getRowCount(true) - 1) * sSeparatorHeight;
}

float WindowColumn::getMinCollapsedHeight() const { return spareHeight() + float(getRowCount(true) - 1) * sSeparatorHeight; }

float WindowColumn::freeHeight() const
{
    float lowest = kInfinity;
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden())
            lowest = std::min(lowest, r->getBounds().getY0());
    return lowest;
}

float WindowColumn::spareHeight() const
{
    // Adds up the height that could be gained: the empty band, the auto row's excess over its
    // minimum, and what each other expanded row would release by folding to 28 points. A band of
    // 10, an auto row of 200 with minimum 64 and an expanded row of 100 give 10 + 136 + 72 = 218.
    const WindowRow* autoRow = findAutoResizeRow();
    float h = freeHeight();
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden())
            continue;
        if (r.get() == autoRow)
            h += r->getBounds().getHeight() - r->getMinHeight();
        else if (!r->isCollapsed())
            h += r->getBounds().getHeight() - kCollapsedRowHeight;
    }
    return h;
}

bool WindowColumn::isDockable() const { return dock::every(mRows, &WindowRow::isDockable); }
bool WindowColumn::isStackable() const { return dock::every(mRows, &WindowRow::isStackable); }
bool WindowColumn::isResizeable() const { return dock::every(mRows, &WindowRow::isResizeable); }
bool WindowColumn::isToolbar() const { return dock::every(mRows, &WindowRow::isToolbar); }
bool WindowColumn::canSerialize() const { return dock::any(mRows, &WindowRow::canSerialize); }

bool WindowColumn::hasWindow(const std::string& id, bool visibleOnly) const
{
    return std::any_of(mRows.begin(), mRows.end(), [&](const auto& r) { return r->hasWindow(id, visibleOnly); });
}

void WindowColumn::onHide()
{
    // Rows already hidden get no second notice, whereas onDestroy and onDpiChange below go to
    // hidden rows as well.
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden())
            r->onHide();
}
void WindowColumn::onDestroy()
{
    for (const SmartReference<WindowRow>& r : mRows)
        r->onDestroy();
}
void WindowColumn::onDpiChange()
{
    for (const SmartReference<WindowRow>& r : mRows)
        r->onDpiChange();
}
void WindowColumn::showUndockButton()
{
    for (const SmartReference<WindowRow>& r : mRows)
        r->showUndockButton();
}
void WindowColumn::hideUndockButton()
{
    for (const SmartReference<WindowRow>& r : mRows)
        r->hideUndockButton();
}

// ---- Collapse and expand ----

void WindowColumn::collapse(bool onLeftSide)
{
    // Must be read while the column still has its full width, since this is the value
    // getExpandedWidth hands back for restoring it.
    mExpandedWidth = getBounds().getWidth();
    for (const SmartReference<WindowRow>& r : mRows)
        remove(r);
    for (const SmartReference<DockSeparator>& s : mSeparators)
        remove(s);
    // The arrow points the way the column will open: to the right for a column on the left side,
    // to the left otherwise.
    mExpandButton->setIcon(onLeftSide ? mExpandRightTexture.get() : mExpandLeftTexture.get());
    mExpandButton->setHidden(false);
    remove(mCollapseButton);
    mCollapsed = true;
}

void WindowColumn::expand()
{
    // Without this check, rows and separators that are already children would be added again.
    if (!mCollapsed)
        return;
    for (const SmartReference<WindowRow>& r : mRows)
        add(r);
    for (const SmartReference<DockSeparator>& s : mSeparators)
        add(s);
    mExpandButton->setHidden(true);
    // The width is not restored here; the caller resizes the column, using getExpandedWidth.
    mCollapsed = false;
}

float WindowColumn::expandIconHeight() const { return mExpandRightTexture ? mExpandRightTexture->pointHeight() : 0.0f; }

void WindowColumn::showCollapseButton(bool onLeftSide)
{
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float w = mExpandRightTexture ? mExpandRightTexture->pointWidth() : 0.0f;
    const float h = expandIconHeight();
    // Both halves are rounded up separately so the button starts on a whole point: a height of 101
    // and an icon of 20 give 51 - 10 = 41.
    const float y0 = std::ceil(H * 0.5f) - std::ceil(h * 0.5f);
    // The button sits on the column's inner edge, the right one for a column on the left side,
    // with an arrow pointing the way the column folds.
    if (onLeftSide) {
        mCollapseButton->setIcon(mExpandLeftTexture.get());
        mCollapseButton->setBounds(GUIRect(W - w, y0, W, y0 + h));
    } else {
        mCollapseButton->setIcon(mExpandRightTexture.get());
        mCollapseButton->setBounds(GUIRect(0.0f, y0, w, y0 + h));
    }
    if (mCollapseButton->getParent() != this)
        add(mCollapseButton);
    // Cancels a pending hideCollapseButton; otherwise animateSelf could take the button away again
    // although it was just requested.
    mCollapseButtonLeaving = false;
}

void WindowColumn::placeExpandButton()
{
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float h = expandIconHeight();
    const float y0 = std::ceil(H * 0.5f) - std::ceil(h * 0.5f);
    // Spans the full width, so it has to be placed again whenever the column's width changes;
    // setBounds does this as its last step.
    mExpandButton->setBounds(GUIRect(0.0f, y0, W, y0 + h));
}

// ---- Separators ----

void WindowColumn::createSeparators()
{
    const float S = sSeparatorHeight;
    std::vector<const WindowRow*> seen;
    // Climbs from the row at the column's bottom, so rows must already be placed. A row ending at
    // 100 with a separator height of 4 gets a separator at 100 to 104 if another row is found at
    // 104; the top row gets none. Existing separators are kept, so a second call would add a
    // second set.
    for (WindowRow* r = findWindowRow(0.0f, 0.0f); r;) {
        seen.push_back(r);
        const GUIRect b = r->getBounds();
        WindowRow* above = findWindowRow(0.0f, b.getY1() + S);
        // Finding a row again ends the climb, which guarantees that the loop terminates.
        if (!above || std::find(seen.begin(), seen.end(), above) != seen.end())
            break;
        SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::Horizontal, false));
        separator->setBounds(GUIRect(b.getX0(), b.getY1(), b.getX1(), b.getY1() + S));
        addSeparator(separator);
        r = above;
    }
}

void WindowColumn::addSeparator(const SmartReference<DockSeparator>& separator)
{
    if (!separator)
        return;
    mSeparators.push_back(separator);
    if (!mCollapsed)
        add(separator);
    separator->dragCallback = [this](DockSeparator* s, float amount) { dragSeparator(s, amount); };
}

void WindowColumn::removeSeparator(DockSeparator* separator)
{
    if (!separator)
        return;
    // Holds the separator through its removal from both the children and the list, so that its
    // callback can still be cleared at the end.
    SmartReference<DockSeparator> keep(separator);
    auto it = std::find(mSeparators.begin(), mSeparators.end(), keep);
    remove(keep);
    if (it != mSeparators.end())
        mSeparators.erase(it);
    keep->dragCallback = nullptr;
}

void WindowColumn::shiftBetween(float lo, float hi, float dy)
{
    // The strict comparisons matter to dragSeparator: the row whose bottom is a limit and the
    // dragged separator itself must stay put, because they are moved or resized on their own.
    shiftWhere([lo, hi](float y0) { return y0 > lo && y0 < hi; }, dy, nullptr);
}

void WindowColumn::dragSeparator(DockSeparator* separator, float amount)
{
    // The whole drag is planned before anything moves. Example with separators of 4: a row at 0 to
    // 100, the separator at 100, then rows at 104 to 184 and 188 to 288, all with minimum 64. An
    // amount of 30 takes 16 from the middle row and 14 from the top one, ending with rows at 0 to
    // 130, 134 to 198 and 202 to 288.
    if (!separator || std::fabs(amount) < kEpsilon)
        return;
    const float S = sSeparatorHeight;
    const float pBottom = separator->getBounds().getY0(), pTop = separator->getBounds().getY1();
    const bool up = amount > 0.0f;
    // The giving side: from the row beyond the separator in the drag direction, onward.
    auto next = [this, S, up](const WindowRow* r) {
        return up ? findWindowRow(0.0f, r->getBounds().getY1() + S) : findWindowRow(0.0f, r->getBounds().getY0() - S - 1.0f);
    };
    WindowRow* first = up ? findWindowRow(0.0f, pTop) : findWindowRow(0.0f, pBottom - 1.0f);
    // Collapsed rows have nothing to give and are merely pushed along. The result is negative for
    // a row already below its minimum, which is why the sum clamps it and the giving loop skips
    // it.
    auto spare = [](const WindowRow* r) { return r->isCollapsed() ? 0.0f : r->getBounds().getHeight() - r->getMinHeight(); };
    float avail = 0.0f;
    std::vector<const WindowRow*> seen;
    for (WindowRow* r = first; r && std::find(seen.begin(), seen.end(), r) == seen.end(); r = next(r)) {
        seen.push_back(r);
        avail += std::max(0.0f, spare(r));
    }
    const float d = std::min(std::fabs(amount), avail);
    if (d < 1.0f)
        return;
    // The first expanded row on the other side grows by what the giving side loses.
    WindowRow* grower = up ? findWindowRow(0.0f, pBottom) : findWindowRow(0.0f, pTop);
    seen.clear();
    // Collapsed rows next to the separator cannot grow, so the search continues away from it to
    // the first expanded one.
    while (grower && grower->isCollapsed() && std::find(seen.begin(), seen.end(), grower) == seen.end()) {
        seen.push_back(grower);
        grower = up ? findWindowRow(0.0f, grower->getBounds().getY0() - S) : findWindowRow(0.0f, grower->getBounds().getY1() + S);
    }
    // Checked before the first change: if nobody can take the height, the layout stays untouched.
    if (!grower || grower->isCollapsed())
        return;
    float left = d;
    seen.clear();
    // Rows nearest the separator give first, and farther ones only when those have reached their
    // minimum. The edge facing away from the separator stays fixed, so next() still finds the
    // following row after a resize.
    for (WindowRow* r = first; r && left > 0.0f && std::find(seen.begin(), seen.end(), r) == seen.end(); r = next(r)) {
        seen.push_back(r);
        const float s = std::min(left, spare(r));
        if (s <= 0.0f)
            continue;
        GUIRect b = r->getBounds();
        if (up) {
            b.setPos(b.getX0(), b.getY0() + s, b.getX1(), b.getY1());  // keeps its top
            r->setBounds(b);
            // Subtracting s gives the row's old bottom. Everything between the separator and this
            // row, including rows that gave earlier, moves up to close the gap.
            shiftBetween(pBottom, b.getY0() - s, s);
        } else {
            b.setPos(b.getX0(), b.getY0(), b.getX1(), b.getY1() - s);  // keeps its bottom
            r->setBounds(b);
            // Mirror case: whatever lies above this row's bottom and below the dragged separator
            // moves down into the released space.
            shiftBetween(b.getY0(), pBottom, -s);
        }
        left -= s;
    }
    GUIRect g = grower->getBounds();
    if (up) {
        // Carries along the collapsed rows and separators lying between the growing row and the
        // dragged separator.
        shiftBetween(g.getY0(), pBottom, d);
        g.setPos(g.getX0(), g.getY0(), g.getX1(), g.getY1() + d);
    } else {
        shiftBetween(pBottom, g.getY0(), -d);
        g = grower->getBounds();
        g.setPos(g.getX0(), g.getY0() - d, g.getX1(), g.getY1());
    }
    grower->setBounds(g);
    // Moved last, because pBottom, its old bottom, served as the limit for all the shifts above.
    shiftY(separator, up ? d : -d);
}

// ---- Hover, serialising ----

void WindowColumn::clearHover()
{
    // The rectangle may keep its old value, since drawSelfPost looks at mHoverShown before using
    // it.
    mHoverShown = mHoverValid = false;
}

void WindowColumn::serialize(Workspace::ColumnDesc& desc) const
{
    const GUIRect& b = getBounds();
    // Fractions are cut off, not rounded: 99.7 is stored as 99.
    desc.x = int(b.getX0());
    desc.y = int(b.getY0());
    desc.width = int(b.getWidth());
    desc.height = int(b.getHeight());
    desc.visible = !getHidden();
    desc.collapsed = mCollapsed;
    desc.expandW = int(mExpandedWidth);
    desc.rows.clear();
    // Rows are written in insertion order, whatever their vertical positions; clearing the list
    // first lets a record be reused.
    for (const SmartReference<WindowRow>& r : mRows)
        r->serialize(desc.rows.emplace_back());
}

GUIRoot* WindowColumn::getRoot() const { return dock::rootOf(this); }

// ---- Sizing ----

template <class Pred>
void WindowColumn::shiftWhere(Pred pred, float dy, const WindowRow* exceptRow)
{
    // The test sees each item's bottom before that item moves, and each is visited once, so a
    // shift cannot carry an item into range a second time.
    for (const SmartReference<WindowRow>& r : mRows)
        if (r.get() != exceptRow && pred(r->getBounds().getY0()))
            shiftY(r.get(), dy);
    for (const SmartReference<DockSeparator>& s : mSeparators)
        if (pred(s->getBounds().getY0()))
            shiftY(s.get(), dy);
}

void WindowColumn::setBounds(const GUIRect& rect)
{
    // Has to be read before the base class stores the new rectangle, or the difference would be 0.
    const float oldH = getBounds().getHeight();
    Control::setBounds(rect);
    if (mRows.empty())
        return;
    const float W = rect.getWidth(), H = rect.getHeight();
    const float d = H - oldH;
    // The width is applied to hidden rows too, and even while collapsed, so rows already fit when
    // they are shown again.
    for (const SmartReference<WindowRow>& r : mRows) {
        const GUIRect b = r->getBounds();
        r->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX0() + W, b.getY1()));
    }
    for (const SmartReference<DockSeparator>& s : mSeparators) {
        const GUIRect b = s->getBounds();
        s->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX0() + W, b.getY1()));
    }
    WindowRow* B = getBottomRow();
    if (!isAutoMode()) {
        // Local y counts from the bottom, so following the column's top edge means shifting up by
        // the growth. A row at 0 stays and is enlarged by growBottomRow: for rows of 100 and 100
        // with a separator of 4, growing from 204 to 234 moves the upper row to 134, and the lower
        // one then becomes 130 high.
        if (d > 0.0f)
            shiftWhere([](float y0) { return y0 > 0.0f; }, d, nullptr);
        else if (d < 0.0f)
            shrinkExternal(-d);
    } else if (d > 0.0f) {
        if (WindowRow* A = findAutoResizeRow()) {
            // Taken before the resize as the dividing line: rows above it make way by d, rows
            // below it do not move.
            const float oldBottom = A->getBounds().getY0();
            setHeightKeepBottom(A, std::min(A->getBounds().getHeight() + d, H));
            shiftWhere([oldBottom](float y0) { return y0 > oldBottom; }, d, A);
        } else {
            // The dock is in Auto mode but this column has no auto row. If the bottom row is
            // expanded, or nothing is, shifting suffices; if it is collapsed below an expanded
            // row, the lowest expanded row takes the growth instead.
            const bool allCollapsed = std::all_of(mRows.begin(), mRows.end(), [](const auto& r) { return r->getHidden() || r->isCollapsed(); });
            if (allCollapsed || !B || !B->isCollapsed()) {
                shiftWhere([](float y0) { return y0 > 0.0f; }, d, nullptr);
            } else {
                WindowRow* R = B;
                while (R && R->isCollapsed())
                    R = findWindowRow(0.0f, R->getBounds().getY1() + sSeparatorHeight);
                if (R) {
                    const float oldBottom = R->getBounds().getY0();
                    setHeightKeepBottom(R, std::min(R->getBounds().getHeight() + d, H));
                    shiftWhere([oldBottom](float y0) { return y0 > oldBottom; }, d, R);
                }
            }
        }
    } else if (d < 0.0f) {
        shrinkAuto(-d);
    }
    // Comes after all shifting, since it measures what is still unfilled. It also runs when the
    // height did not change.
    growBottomRow();
    placeExpandButton();
}

void WindowColumn::shrinkExternal(float need)
{
    const float S = sSeparatorHeight;
    WindowRow* R = nullptr;
    // Begins with the row covering the column's bottom left corner; should several cover it, one
    // without visible stacks takes precedence.
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden() || !r->getBounds().contains(0.0f, 0.0f))
            continue;
        if (!R || r->getStackCount(true) == 0)
            R = r.get();
    }
    for (int guard = 0; R && need > 0.0f && guard <= int(mRows.size()); ++guard) {
        // Each row, from the bottom up, gives at most its excess over the minimum. To lose 50, a
        // row of 100 with minimum 64 gives 36 and the next one is asked for 14. A row at or below
        // its minimum is passed over.
        const float s = std::min(need, R->getBounds().getHeight() - R->getMinHeight());
        if (s > 0.0f) {
            const float bottom = R->getBounds().getY0();
            setHeightKeepBottom(R, R->getBounds().getHeight() - s);
            shiftWhere([bottom](float y0) { return y0 > bottom; }, -s, R);
            need -= s;
        }
        WindowRow* next = findWindowRow(0.0f, R->getBounds().getY1() + S);
        R = next != R ? next : nullptr;
    }
}

void WindowColumn::shrinkAuto(float need)
{
    const float S = sSeparatorHeight;
    WindowRow* A = findAutoResizeRow();
    // Stage 1: the auto row gives what it has above its minimum height.
    if (A && need > 0.0f) {
        // Clamped at 0 so that a row below its minimum is not enlarged. Example for the whole
        // method with a need of 50: an auto row of 90 with minimum 64 gives 26, an expanded row of
        // 80 with minimum 64 gives 16, and the last 8 shift everything down.
        const float s = std::max(0.0f, std::min(need, A->getBounds().getHeight() - A->getMinHeight()));
        const float bottom = A->getBounds().getY0();
        setHeightKeepBottom(A, A->getBounds().getHeight() - s);
        shiftWhere([bottom](float y0) { return y0 > bottom; }, -s, A);
        need -= s;
    }
    // Stage 2: the expanded rows bottom-up, each down to its minimum height.
    std::vector<const WindowRow*> seen;
    for (WindowRow* R = getBottomRow(); R && need > 0.0f;) {
        seen.push_back(R);
        // Collapsed rows have a fixed height, and the auto row has already given its share in the
        // first stage.
        if (!R->isCollapsed() && R != A) {
            const float s = std::max(0.0f, std::min(need, R->getBounds().getHeight() - R->getMinHeight()));
            if (s > 0.0f) {
                const float bottom = R->getBounds().getY0();
                for (const SmartReference<WindowRow>& r : mRows)
                    if (r.get() != R && r->getBounds().getY0() > bottom)
                        shiftY(r.get(), -s);
                for (const SmartReference<DockSeparator>& p : mSeparators)
                    if (p->getBounds().getY0() >= bottom)
                        shiftY(p.get(), -s);
                setHeightKeepBottom(R, R->getBounds().getHeight() - s);
                need -= s;
            }
        }
        WindowRow* next = findWindowRow(0.0f, R->getBounds().getY1() + S);
        R = (next && std::find(seen.begin(), seen.end(), next) == seen.end()) ? next : nullptr;
    }
    // Collapsing rows to make room belongs to the row events, which are not wired yet:
    // what is left moves everything down, the lowest rows reaching below the bottom edge.
    if (need > 0.0f)
        shiftWhere([](float) { return true; }, -need, nullptr);
}

void WindowColumn::growBottomRow()
{
    const float H = getBounds().getHeight();
    float used = 0.0f;
    WindowRow* L = nullptr;
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden() || r->getStackCount(true) == 0)
            continue;
        // Only visible rows with visible stacks count as filling the column, so the space of
        // emptied rows goes to the lowest remaining one.
        used += r->getBounds().getHeight();
        if (!L || r->getBounds().getY0() < L->getBounds().getY0())
            L = r.get();
    }
    for (const SmartReference<DockSeparator>& s : mSeparators)
        used += s->getBounds().getHeight();
    // The row grows upwards into the gap left by earlier shifts. A collapsed lowest row is left
    // alone, which keeps the empty band that drawSelf paints.
    if (L && !L->isCollapsed() && H - used > 0.0f)
        setHeightKeepBottom(L, L->getBounds().getHeight() + (H - used));
}

// ---- Drawing ----

void WindowColumn::animateSelf()
{
    // Finishes what hideCollapseButton only requested: the button stays as long as the pointer is
    // on it, so it can still be clicked.
    if (mCollapseButtonLeaving && mCollapseButton->getParent() == this && !mCollapseButton->hasMouseOver(true))
        remove(mCollapseButton);
}

void WindowColumn::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (mCollapsed) {
        if (mBackgroundTexture)
            GUIDraw::frame(mBackgroundTexture.get(), b, true);
        return;
    }
    float m = kInfinity;
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden())
            continue;
        // One visible expanded row is enough to skip the band, because the column is then filled
        // by its rows.
        if (!r->isCollapsed())
            return;
        m = std::min(m, r->getBounds().getY0());
    }
    // The band under collapsed rows, and a divider along the lowest row's bottom edge.
    const float top = std::min(m, b.getHeight()) + b.getY0();
    if (mBackgroundTexture)
        GUIDraw::frame(mBackgroundTexture.get(), GUIRect(b.getX0(), b.getY0(), b.getX1(), top - 3.0f), true);
    if (mDividerTexture && m != kInfinity)
        GUIDraw::frame(mDividerTexture.get(), GUIRect(b.getX0(), top - 3.0f, b.getX1(), top), true);
}

void WindowColumn::drawSelfPost() const
{
    if (!mHoverShown)
        return;
    const GUITexture* t = mHoverValid ? mValidTexture.get() : mInvalidTexture.get();
    if (t)
        GUIDraw::frame(t, mHoverRect, true);
}

}  // namespace qorv
