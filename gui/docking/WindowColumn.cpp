/*
 * Stacks rows vertically in one dock column, with separators between them, and shares out the
 * height when the column is resized or a row collapses, expands, leaves or returns. Positions are
 * in the column's space, y up, and neighbours are found by probing one separator height beyond a
 * row's edge, so the order of mRows means nothing. In Auto mode the rows absorb height changes
 * among themselves; in External mode the column asks its owner for another height through
 * resizeCallback. Rows and separators report back through callbacks installed when they are added.
 * A row that needs a new place is taken out, wrapped in a temporary column and docked again.
 */
#include "gui/docking/WindowColumn.h"

#include "gui/docking/DockHelpers.h"
#include "gui/docking/DockSeparator.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {
using dock::kEpsilon;
using dock::setHeightKeepBottom;
using dock::setHeightKeepTop;
using dock::shiftY;
// freeHeight returns this when no row is shown. Code that uses the band as a height, such as
// shrinkExternal and enableRow, has to rule it out first.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Shared by all columns and filled in by the constructor from the separator's texture. Both stay 0
// until a column has been built with that texture available, and a height of 0 means that
// neighbouring rows touch.
float sColumnSeparatorWidth = 0.0f;
float sColumnSeparatorHeight = 0.0f;

}  // namespace

// ---- Collapse button ----

WindowColumn::CollapseButton::CollapseButton() : Button(nullptr), mBackgroundTexture(GUIDraw::createTexture("windowcolumnbg.tga", 0, 1)) {}

// The column's background goes down first, so the button's own drawing lies on top of it and the
// rows underneath do not show around the icon.
void WindowColumn::CollapseButton::drawSelf() const
{
    if (mBackgroundTexture)
        GUIDraw::frame(mBackgroundTexture.get(), getBounds(), true);
    Button::drawSelf();
}

// The button takes itself out of the column as soon as the pointer leaves it; showCollapseButton
// puts it back. The base class is told first, while the button is still in its parent.
void WindowColumn::CollapseButton::setMouseOver(bool over)
{
    Button::setMouseOver(over);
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
    // If the texture cannot be created, the sizes read by an earlier column stay in force.
    if (SmartReference<GUITexture> separator = GUIDraw::createTexture("dockseparator.tga", 0, 1)) {
        sColumnSeparatorWidth = separator->pointWidth();
        sColumnSeparatorHeight = separator->pointHeight();
    }
    mCollapseButton = new CollapseButton();
    // The lambda looks up collapseCallback at the moment of the click, so the owner may set or
    // replace it after construction. The expand button below works the same way.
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
    // Unlike the rows, the expand button stays a child all the time: collapse and expand only
    // switch its hidden flag.
    add(expandButton);
    expandButton->setHidden(true);
    mExpandButton = expandButton.get();
}

WindowColumn::~WindowColumn()
{
    // Rows and separators can outlive the column through references held elsewhere. Their
    // callbacks capture this column, so they are cleared here; a later call would otherwise reach
    // a destroyed object.
    for (const SmartReference<WindowRow>& r : mRows) {
        r->removalCallback = nullptr;
        r->collapseCallback = nullptr;
        r->expandCallback = nullptr;
        r->columnCanAutoResize = nullptr;
    }
    for (const SmartReference<DockSeparator>& s : mSeparators)
        s->dragCallback = nullptr;
}

float WindowColumn::separatorWidth() { return sColumnSeparatorWidth; }
float WindowColumn::separatorHeight() { return sColumnSeparatorHeight; }

void WindowColumn::setPointToPixelMultiplier(float m)
{
    mPointToPixel = m;
    for (const SmartReference<WindowRow>& r : mRows)
        r->setPointToPixelMultiplier(m);
}

// The dock's answer wins when dockAutoMode is installed, so one column may be in Auto mode because
// of a row in another. Without it the column's own rows decide.
bool WindowColumn::isAutoMode() const { return dockAutoMode ? dockAutoMode() : canAutoResize(); }

// ---- Rows ----

void WindowColumn::addRow(const SmartReference<WindowRow>& row)
{
    // Adding a row only registers it: its bounds, the room for it and its separator are the
    // caller's work.
    if (!row)
        return;
    mRows.push_back(row);
    // A collapsed column keeps its rows in mRows but not as children; expand adds them as children
    // later.
    if (!mCollapsed)
        add(row);
    // The callbacks capture a plain pointer. A counted reference to the row, stored in the row's
    // own callback, would keep the row alive for ever.
    WindowRow* r = row.get();
    row->removalCallback = [this, r](bool) { onRowRemoval(r, false); };
    row->collapseCallback = [this, r] { onRowCollapse(r); };
    row->expandCallback = [this, r] { onRowExpand(r); };
    row->columnCanAutoResize = [this] { return canAutoResize(); };
}

// Takes the row off the list and cuts its callbacks, but closes no gap and removes no separator.
// Callers that want the height handed on run rebalanceRows first, while the row is still listed. A
// row that is not in the list is ignored.
void WindowColumn::removeRow(const SmartReference<WindowRow>& row)
{
    auto it = std::find(mRows.begin(), mRows.end(), row);
    if (it == mRows.end())
        return;
    // The argument may be a reference to the very element that erase is about to overwrite, so a
    // separate reference carries the row through the rest of the function.
    SmartReference<WindowRow> keep = row;
    mRows.erase(it);
    remove(keep);
    keep->removalCallback = nullptr;
    keep->collapseCallback = nullptr;
    keep->expandCallback = nullptr;
    keep->columnCanAutoResize = nullptr;
}

// With withStacks set, a row counts when it has a visible stack, whatever its own hidden flag
// says. Without it the hidden and empty rows are counted too.
int WindowColumn::getRowCount(bool withStacks) const
{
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

// The smallest bottom edge wins among rows that are shown and have a visible stack. The result is
// null when there is none, and its bottom edge may lie above 0 when an empty band is left under
// the rows.
WindowRow* WindowColumn::getBottomRow() const
{
    WindowRow* best = nullptr;
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden() && r->getStackCount(true) > 0 && (!best || r->getBounds().getY0() < best->getBounds().getY0()))
            best = r.get();
    return best;
}

// Hidden and collapsed rows count here, unlike in findAutoResizeRow. The column can therefore be
// in Auto mode while no row is able to absorb height, and the Auto code has to handle a null auto
// row. mReturning is the row enableRow has taken off the list for the moment.
bool WindowColumn::canAutoResize() const
{
    return dock::any(mRows, &WindowRow::canAutoResize) || (mReturning && mReturning->canAutoResize());
}

WindowRow* WindowColumn::findAutoResizeRow() const
{
    // A hidden row keeps its place in the list but takes no height, and a collapsed one
    // keeps its strip height: neither can absorb.
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden() && !r->isCollapsed() && r->canAutoResize())
            return r.get();
    return nullptr;
}

WindowRow* WindowColumn::findWindowRow(float x, float y) const { return dock::elementAt(mRows, x, y, true); }
DockSeparator* WindowColumn::findSeparator(float x, float y) const { return dock::elementAt(mSeparators, x, y, false); }

// Rows lie one above the other, so the widest minimum decides rather than the sum. Hidden rows
// take no part.
float WindowColumn::getMinWidth() const
{
    float w = 0.0f;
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
    const float S = sColumnSeparatorHeight;
    float h = 0.0f;
    // Walking down from the top row; a row met twice (a degenerate layout) ends the walk.
    std::vector<const WindowRow*> seen;
    // The first probe is the column's top edge; each further one is the row's bottom less the
    // separator height, which is the top edge of the row below. With a separator of 4, a row whose
    // bottom is at 300 leads to the probe at 296.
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

// The height the rows take when the auto row is at its minimum and every other visible row is a
// strip. Three rows with visible stacks add two separators.
float WindowColumn::getCollapsedHeight() const
{
    const WindowRow* autoRow = findAutoResizeRow();
    float h = 0.0f;
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden())
            h += r.get() == autoRow ? r->getMinHeight() : kCollapsedRowHeight;
    return h + float(getRowCount(true) - 1) * sColumnSeparatorHeight;
}

// What the rows and the empty band could give up together, plus the separators between rows with
// visible stacks. onRowExpand derives the tallest height a row may take from it.
float WindowColumn::getMinCollapsedHeight() const { return spareHeight() + float(getRowCount(true) - 1) * sColumnSeparatorHeight; }

// The height of the empty band under the rows, which is the lowest visible row's bottom edge: 0
// when that row stands on the column's bottom, infinity when no row is visible.
float WindowColumn::freeHeight() const
{
    float lowest = kInfinity;
    for (const SmartReference<WindowRow>& r : mRows)
        if (!r->getHidden())
            lowest = std::min(lowest, r->getBounds().getY0());
    return lowest;
}

// Adds up the height that can be freed without hiding a row: the band, the auto row down to its
// minimum and each other expanded row down to a strip. With a strip of 24, a band of 10, an auto
// row of 200 with minimum 60 and an expanded row of 100 give 10 + 140 + 76 = 226.
float WindowColumn::spareHeight() const
{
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

// These four ask for agreement among the rows, so one row that refuses decides for the whole
// column. For canSerialize one willing row is enough.
bool WindowColumn::isDockable() const { return dock::every(mRows, &WindowRow::isDockable); }
bool WindowColumn::isStackable() const { return dock::every(mRows, &WindowRow::isStackable); }
bool WindowColumn::isResizeable() const { return dock::every(mRows, &WindowRow::isResizeable); }
bool WindowColumn::isToolbar() const { return dock::every(mRows, &WindowRow::isToolbar); }
bool WindowColumn::canSerialize() const { return dock::any(mRows, &WindowRow::canSerialize); }

bool WindowColumn::hasWindow(const std::string& id, bool visibleOnly) const
{
    return std::any_of(mRows.begin(), mRows.end(), [&](const auto& r) { return r->hasWindow(id, visibleOnly); });
}

void WindowColumn::onHide() { dock::tellShown(mRows, &WindowRow::onHide); }
void WindowColumn::onDestroy() { dock::tellEach(mRows, &WindowRow::onDestroy); }
void WindowColumn::onDpiChange() { dock::tellEach(mRows, &WindowRow::onDpiChange); }
void WindowColumn::showUndockButton() { dock::tellEach(mRows, &WindowRow::showUndockButton); }
void WindowColumn::hideUndockButton() { dock::tellEach(mRows, &WindowRow::hideUndockButton); }

// ---- Collapse and expand ----

void WindowColumn::collapse(bool onLeftSide)
{
    // The width is recorded before the caller narrows the column, because showWindow and serialize
    // need it later. Nothing here checks mCollapsed, so a second call on a collapsed column would
    // record the strip's width instead.
    mExpandedWidth = getBounds().getWidth();
    // The rows and separators leave the child list but stay in mRows and mSeparators, so searches,
    // counts and serialising go on working while the column is collapsed.
    for (const SmartReference<WindowRow>& r : mRows)
        remove(r);
    for (const SmartReference<DockSeparator>& s : mSeparators)
        remove(s);
    // The arrow points where the column will open: to the right for a column on the left side, to
    // the left for one on the right.
    mExpandButton->setIcon(onLeftSide ? mExpandRightTexture.get() : mExpandLeftTexture.get());
    mExpandButton->setHidden(false);
    remove(mCollapseButton);
    mCollapsed = true;
}

void WindowColumn::expand()
{
    if (!mCollapsed)
        return;
    // Only the child links and the button change here. The column's bounds stay as they are, so
    // the caller has to widen it again.
    for (const SmartReference<WindowRow>& r : mRows)
        add(r);
    for (const SmartReference<DockSeparator>& s : mSeparators)
        add(s);
    mExpandButton->setHidden(true);
    mCollapsed = false;
}

float WindowColumn::expandIconHeight() const { return mExpandRightTexture ? mExpandRightTexture->pointHeight() : 0.0f; }

void WindowColumn::showCollapseButton(bool onLeftSide)
{
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float w = mExpandRightTexture ? mExpandRightTexture->pointWidth() : 0.0f;
    const float h = expandIconHeight();
    // Rounding both halves up keeps the button on a whole point. A column 601 high with an icon 15
    // high gives 301 - 8 = 293.
    const float y0 = std::ceil(H * 0.5f) - std::ceil(h * 0.5f);
    if (onLeftSide) {
        mCollapseButton->setIcon(mExpandLeftTexture.get());
        mCollapseButton->setBounds(GUIRect(W - w, y0, W, y0 + h));
    } else {
        mCollapseButton->setIcon(mExpandRightTexture.get());
        mCollapseButton->setBounds(GUIRect(0.0f, y0, w, y0 + h));
    }
    // This may be called again while the button is already showing; it is then only moved, not
    // added a second time.
    if (mCollapseButton->getParent() != this)
        add(mCollapseButton);
    mCollapseButtonLeaving = false;
}

// The expand button spans the strip's full width at half height. setBounds calls this last, so the
// button follows each new size of a column that has rows.
void WindowColumn::placeExpandButton()
{
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float h = expandIconHeight();
    const float y0 = std::ceil(H * 0.5f) - std::ceil(h * 0.5f);
    mExpandButton->setBounds(GUIRect(0.0f, y0, W, y0 + h));
}

// ---- Separators ----

void WindowColumn::createSeparators()
{
    const float S = sColumnSeparatorHeight;
    std::vector<const WindowRow*> seen;
    // The rows must already lie one separator height apart, because the walk goes from y 0 upwards
    // by position. With a height of 4, rows at 0..100 and 104..300 get one separator at 100..104.
    // Existing separators are not looked for, so a second call would double them.
    for (WindowRow* r = findWindowRow(0.0f, 0.0f); r;) {
        seen.push_back(r);
        const GUIRect b = r->getBounds();
        WindowRow* above = findWindowRow(0.0f, b.getY1() + S);
        // The top row has no row above it, so the walk ends with one separator fewer than rows. A
        // row met twice ends it as well.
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

// Null is accepted, so callers pass the result of a search straight in, found or not.
void WindowColumn::removeSeparator(DockSeparator* separator)
{
    if (!separator)
        return;
    SmartReference<DockSeparator> keep(separator);
    auto it = std::find(mSeparators.begin(), mSeparators.end(), keep);
    remove(keep);
    if (it != mSeparators.end())
        mSeparators.erase(it);
    keep->dragCallback = nullptr;
}

// Both limits are excluded. A row or separator whose bottom edge lies exactly on one of them stays
// put, which lets callers move the element at the limit themselves.
void WindowColumn::shiftBetween(float lo, float hi, float dy)
{
    shiftWhere([lo, hi](float y0) { return y0 > lo && y0 < hi; }, dy, nullptr);
}

// Moves the separator by taking height from the rows ahead of it, nearest first, and giving the
// same amount to the first expanded row behind it. For 50 upwards with spare heights of 30 and 40
// above, the nearest row gives 30 and the next one 20. Anything beyond the total spare height is
// cut off.
void WindowColumn::dragSeparator(DockSeparator* separator, float amount)
{
    if (!separator || std::fabs(amount) < kEpsilon)
        return;
    const float S = sColumnSeparatorHeight;
    const float pBottom = separator->getBounds().getY0(), pTop = separator->getBounds().getY1();
    const bool up = amount > 0.0f;
    // The giving side: from the row beyond the separator in the drag direction, onward.
    auto next = [this, S, up](const WindowRow* r) {
        return up ? findWindowRow(0.0f, r->getBounds().getY1() + S) : findWindowRow(0.0f, r->getBounds().getY0() - S - 1.0f);
    };
    WindowRow* first = up ? findWindowRow(0.0f, pTop) : findWindowRow(0.0f, pBottom - 1.0f);
    auto spare = [](const WindowRow* r) { return r->isCollapsed() ? 0.0f : r->getBounds().getHeight() - r->getMinHeight(); };
    float avail = 0.0f;
    std::vector<const WindowRow*> seen;
    for (WindowRow* r = first; r && std::find(seen.begin(), seen.end(), r) == seen.end(); r = next(r)) {
        seen.push_back(r);
        avail += std::max(0.0f, spare(r));
    }
    // The distance and the growing row are both settled before the first row changes. A drag that
    // finds no room, or no expanded row to grow, therefore leaves the layout untouched.
    const float d = std::min(std::fabs(amount), avail);
    if (d < 1.0f)
        return;
    // The first expanded row on the other side grows by what the giving side loses.
    WindowRow* grower = up ? findWindowRow(0.0f, pBottom) : findWindowRow(0.0f, pTop);
    // Collapsed rows keep their strip height, so the search passes over them; they travel with the
    // separator further down.
    seen.clear();
    while (grower && grower->isCollapsed() && std::find(seen.begin(), seen.end(), grower) == seen.end()) {
        seen.push_back(grower);
        grower = up ? findWindowRow(0.0f, grower->getBounds().getY0() - S) : findWindowRow(0.0f, grower->getBounds().getY1() + S);
    }
    if (!grower || grower->isCollapsed())
        return;
    float left = d;
    seen.clear();
    for (WindowRow* r = first; r && left > 0.0f && std::find(seen.begin(), seen.end(), r) == seen.end(); r = next(r)) {
        seen.push_back(r);
        // A row already below its minimum height has a negative spare height and is passed over,
        // otherwise it would grow here.
        const float s = std::min(left, spare(r));
        if (s <= 0.0f)
            continue;
        GUIRect b = r->getBounds();
        // The row gives from its far-side neighbour's point of view nothing: one edge stays fixed
        // and what lies between it and the separator follows by s. The range starts at the
        // separator's own bottom edge and so leaves the separator out.
        if (up) {
            b.setPos(b.getX0(), b.getY0() + s, b.getX1(), b.getY1());  // keeps its top
            r->setBounds(b);
            shiftBetween(pBottom, b.getY0() - s, s);
        } else {
            b.setPos(b.getX0(), b.getY0(), b.getX1(), b.getY1() - s);  // keeps its bottom
            r->setBounds(b);
            shiftBetween(b.getY0(), pBottom, -s);
        }
        left -= s;
    }
    GUIRect g = grower->getBounds();
    // The collapsed rows and separators between the growing row and the dragged separator move by
    // the full distance, then the row grows into the room they left.
    if (up) {
        shiftBetween(g.getY0(), pBottom, d);
        g.setPos(g.getX0(), g.getY0(), g.getX1(), g.getY1() + d);
    } else {
        shiftBetween(pBottom, g.getY0(), -d);
        g = grower->getBounds();
        g.setPos(g.getX0(), g.getY0() - d, g.getX1(), g.getY1());
    }
    grower->setBounds(g);
    // The dragged separator was outside every range above, so this is its one and only move.
    shiftY(separator, up ? d : -d);
}

// ---- Hover, serialising ----

void WindowColumn::clearHover()
{
    mHoverShown = mHoverValid = false;
    for (const SmartReference<WindowRow>& r : mRows)
        r->clearHover();
}

void WindowColumn::serialize(Workspace::ColumnDesc& desc) const
{
    dock::writePlace(*this, desc);
    desc.collapsed = mCollapsed;
    // mExpandedWidth, which collapse records, loses its fraction here. The current bounds may be
    // those of the strip, so the two widths are written separately.
    desc.expandW = int(mExpandedWidth);
    desc.rows.clear();
    for (const SmartReference<WindowRow>& r : mRows)
        r->serialize(desc.rows.emplace_back());
}

GUIRoot* WindowColumn::getRoot() const { return dock::rootOf(this); }

// ---- Sizing ----

void WindowColumn::shiftWhere(const Function<bool(float)>& pred, float dy, const WindowRow* exceptRow)
{
    // Each element is tested by its own bottom edge just before its own move, so none is shifted
    // twice in one call. Hidden rows move along too. exceptRow is the row that the caller resizes
    // itself.
    for (const SmartReference<WindowRow>& r : mRows)
        if (r.get() != exceptRow && pred(r->getBounds().getY0()))
            shiftY(r.get(), dy);
    for (const SmartReference<DockSeparator>& s : mSeparators)
        if (pred(s->getBounds().getY0()))
            shiftY(s.get(), dy);
}

void WindowColumn::setBounds(const GUIRect& rect)
{
    // The old height has to be read before the base class stores the new rectangle; all the
    // sharing out below works on the difference.
    const float oldH = getBounds().getHeight();
    Control::setBounds(rect);
    if (mRows.empty())
        return;
    const float W = rect.getWidth(), H = rect.getHeight();
    const float d = H - oldH;
    // The width is applied to each row first, leaving the vertical edges alone, so the height code
    // below can work with y only.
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
        // What stands above y 0 moves up with the column's top, and growBottomRow fills the gap.
        // From 300 to 340, rows at 0..100 and 104..300 become 0..140 and 144..340.
        if (d > 0.0f)
            shiftWhere([](float y0) { return y0 > 0.0f; }, d, nullptr);
        else if (d < 0.0f)
            shrinkExternal(-d);
    } else if (d > 0.0f) {
        // A collapsed auto row keeps its strip height: the height goes where it would
        // without one.
        if (WindowRow* A = findAutoResizeRow(); A && !A->isCollapsed()) {
            // The auto row keeps its bottom edge and grows upwards, so its old bottom marks what
            // lies above it and has to move by the same amount.
            const float oldBottom = A->getBounds().getY0();
            setHeightKeepBottom(A, std::min(A->getBounds().getHeight() + d, H));
            shiftWhere([oldBottom](float y0) { return y0 > oldBottom; }, d, A);
        } else {
            // Without an auto row that can grow, an expanded bottom row takes the height through
            // growBottomRow. If the bottom row is a strip, the first expanded row above it grows
            // instead. If all are strips, they move up and a band opens below.
            const bool allCollapsed = std::all_of(mRows.begin(), mRows.end(), [](const auto& r) { return r->getHidden() || r->isCollapsed(); });
            if (allCollapsed || !B || !B->isCollapsed()) {
                shiftWhere([](float y0) { return y0 > 0.0f; }, d, nullptr);
            } else {
                WindowRow* R = B;
                while (R && R->isCollapsed())
                    R = findWindowRow(0.0f, R->getBounds().getY1() + sColumnSeparatorHeight);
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
    // This runs after the rows above have moved, as it raises the bottom row's top edge into the
    // gap they left.
    growBottomRow();
    placeExpandButton();
}

void WindowColumn::shrinkExternal(float need)
{
    const float S = sColumnSeparatorHeight;
    // An empty band under the rows (collapsed rows left above a hidden one) goes first:
    // the rows keep to the column's top as it comes down.
    if (const float band = freeHeight(); band < kInfinity && band > 0.0f && need > 0.0f) {
        // Rows and separators come down by the same amount, so the gaps between them stay the
        // same. A band of 30 against a need of 50 closes completely and leaves 20 for the rows to
        // give.
        const float take = std::min(need, band);
        for (const SmartReference<WindowRow>& r : mRows)
            if (!r->getHidden())
                shiftY(r.get(), -take);
        for (const SmartReference<DockSeparator>& p : mSeparators)
            shiftY(p.get(), -take);
        need -= take;
    }
    WindowRow* R = nullptr;
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden() || !r->getBounds().contains(0.0f, 0.0f))
            continue;
        if (!R || r->getStackCount(true) == 0)
            R = r.get();
    }
    // Walks up from the row at the column's bottom; each row gives what it has above its minimum
    // height and everything over it comes down. The guard bounds the walk by the number of rows in
    // case the probes run in a circle.
    for (int guard = 0; R && need > 0.0f && guard <= int(mRows.size()); ++guard) {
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
    const float S = sColumnSeparatorHeight;
    WindowRow* A = findAutoResizeRow();
    // Stage 1: the auto row gives what it has above its minimum height.
    if (A && need > 0.0f) {
        // The lower limit of 0 matters when the row is already below its minimum: the negative
        // difference would otherwise make it grow.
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
        // The next row is looked up after the heights have changed, so the probe uses the current
        // top edge and finds the row that has just come down.
        WindowRow* next = findWindowRow(0.0f, R->getBounds().getY1() + S);
        R = (next && std::find(seen.begin(), seen.end(), next) == seen.end()) ? next : nullptr;
    }
    // Stage 3: collapse the lowest expandable row, then start over; stage 4: what no row
    // can give moves everything down, the lowest rows reaching below the bottom edge.
    if (need <= 0.0f)
        return;
    // With a strip of 24, take a need of 40, an auto row at its minimum and a row of 100 with
    // minimum 80. Stage 2 takes 20; collapsing the row from 80 to 24 hands 56 to the auto row, and
    // the restart takes the missing 20 from there.
    seen.clear();
    for (WindowRow* R = getBottomRow(); R;) {
        seen.push_back(R);
        if (!R->isCollapsed() && R != A) {
            // The collapse hands its height to the auto row or a neighbour, where the
            // stages take it from; each restart has one expanded row fewer.
            onRowCollapse(R);
            // onRowCollapse may decline, for example for a row lower than the strip. Restarting
            // without this check could repeat for ever with nothing changed.
            if (R->isCollapsed()) {
                shrinkAuto(need);
                return;
            }
        }
        WindowRow* next = findWindowRow(0.0f, R->getBounds().getY1() + S);
        R = (next && std::find(seen.begin(), seen.end(), next) == seen.end()) ? next : nullptr;
    }
    shiftWhere([](float) { return true; }, -need, nullptr);
}

// Gives the lowest visible row the height that neither rows nor separators use. The row grows
// upwards from its bottom edge, so the rows above must already have been moved out of the way. A
// collapsed lowest row keeps its strip, and the band stays empty.
void WindowColumn::growBottomRow()
{
    const float H = getBounds().getHeight();
    float used = 0.0f;
    WindowRow* L = nullptr;
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden() || r->getStackCount(true) == 0)
            continue;
        used += r->getBounds().getHeight();
        if (!L || r->getBounds().getY0() < L->getBounds().getY0())
            L = r.get();
    }
    for (const SmartReference<DockSeparator>& s : mSeparators)
        used += s->getBounds().getHeight();
    if (L && !L->isCollapsed() && H - used > 0.0f)
        setHeightKeepBottom(L, L->getBounds().getHeight() + (H - used));
}

// ---- Row events ----

namespace {
// Edge selectors for separatorWhere: one finds the separator standing on a given y, the other the
// one ending at it.
float bottomOf(const GUIRect& r) { return r.getY0(); }
float topOf(const GUIRect& r) { return r.getY1(); }

}  // namespace

bool WindowColumn::floatStack(WindowStack* stack)
{
    return stack && WindowStack::createFloatingFrame && WindowStack::createFloatingFrame(stack, true, false);
}

// Compares with dock::same rather than exactly and returns the first match, or null if no
// separator has that edge there.
DockSeparator* WindowColumn::separatorWhere(float (*edge)(const GUIRect&), float value) const
{
    for (const SmartReference<DockSeparator>& s : mSeparators)
        if (dock::same(edge(s->getBounds()), value))
            return s.get();
    return nullptr;
}

void WindowColumn::onRowCollapse(WindowRow* R)
{
    if (!R || !isAutoMode() || R->isCollapsed())
        return;
    const float S = sColumnSeparatorHeight;
    // A copy, not a reference: the original edges are still needed after R has been collapsed and
    // its neighbours have moved.
    const GUIRect rb = R->getBounds();
    // The height that R gives away. With a strip of 24, a row of 100 frees 76, and each branch
    // below hands on exactly this amount.
    const float f = rb.getHeight() - kCollapsedRowHeight;
    // A row lower than the strip (in a column squeezed below it) would grow by
    // collapsing and reach out of its column.
    if (f < -kEpsilon)
        return;
    // The auto row takes what R gives; R itself never feeds itself.
    WindowRow* A = findAutoResizeRow();
    if (A == R || (A && A->getHidden()))
        A = nullptr;

    // L becomes the bottom edge of the lowest expanded row, found by walking up from y 0. It
    // decides whether R has an expanded row beneath it that could grow.
    float L = 0.0f;
    std::vector<const WindowRow*> seen;
    for (WindowRow* r = rowAt(0.0f); r && std::find(seen.begin(), seen.end(), r) == seen.end(); r = rowAt(r->getBounds().getY1() + S)) {
        seen.push_back(r);
        if (!r->isCollapsed()) {
            L = r->getBounds().getY0();
            break;
        }
    }
    const bool lowest = mRows.size() >= 2 && dock::same(rb.getY0(), L);
    auto collapseKeepBottom = [R] {
        R->collapse();
        setHeightKeepBottom(R, kCollapsedRowHeight);
    };
    auto collapseKeepTop = [R] {
        R->collapse();
        setHeightKeepTop(R, kCollapsedRowHeight);
    };

    const bool othersCollapsed = std::all_of(mRows.begin(), mRows.end(), [R](const auto& r) {
        return r.get() == R || r->getHidden() || r->isCollapsed();
    });
    // R is the last expanded row, so no one can take its height. It keeps its top and the strips
    // below move up to it. With a strip of 24 and a separator of 4, R at 28..128 becomes 104..128
    // and the strip at 0..24 moves to 76..100, leaving a band of 76.
    if (lowest && othersCollapsed) {
        collapseKeepTop();
        shiftWhere([top = rb.getY1()](float y0) { return y0 < top; }, f, R);
        return;
    }
    if (lowest && !A) {
        // The collapsed rows above slide down with the separators on their tops, up to
        // the first expanded row, which grows down into the gap.
        WindowRow* E = nullptr;
        std::vector<DockSeparator*> onR;  // found before anything moves
        for (const SmartReference<DockSeparator>& p : mSeparators)
            if (p->isType() == DockSeparator::Horizontal && dock::same(p->getBounds().getY0(), rb.getY1()))
                onR.push_back(p.get());
        seen.clear();
        for (WindowRow* r = rowAt(rb.getY1() + S); r && std::find(seen.begin(), seen.end(), r) == seen.end();) {
            seen.push_back(r);
            if (!r->isCollapsed()) {
                E = r;
                break;
            }
            const float oldTop = r->getBounds().getY1();
            // The next row is looked up before this one moves, while the distance between the two
            // is still one separator height.
            WindowRow* next = rowAt(oldTop + S);
            shiftY(r, -f);
            if (DockSeparator* p = separatorWhere(bottomOf, oldTop))
                shiftY(p, -f);
            r = next;
        }
        if (E) {
            // The edge is read once before the loop, since growing downwards changes the bottom
            // edge. Visible rows that share it grow together.
            const float eb = E->getBounds().getY0();
            for (const SmartReference<WindowRow>& r : mRows)
                if (!r->getHidden() && dock::same(r->getBounds().getY0(), eb))
                    setHeightKeepTop(r.get(), r->getBounds().getHeight() + f);
        }
        // R keeps its bottom edge in this branch, so the separators on its old top come down to
        // its new one.
        for (DockSeparator* p : onR)
            shiftY(p, -f);
        collapseKeepBottom();
        return;
    }
    // With an auto row (the lowest expanded row has it above): it grows towards R.
    if (A && A->getBounds().getY0() <= rb.getY0()) {
        // The auto row lies below R: it grows up, what lies between moves up, and R keeps its top.
        // With a strip of 24, an auto row at 0..200 and R at 204..304 become 0..276 and 280..304.
        const float ab = A->getBounds().getY0();
        shiftWhere([ab, hi = rb.getY0()](float y0) { return y0 > ab && y0 < hi; }, f, A);
        setHeightKeepBottom(A, A->getBounds().getHeight() + f);
        collapseKeepTop();
    } else if (A) {
        // The mirrored case: the auto row keeps its top and grows down, while R shrinks onto its
        // bottom edge. The auto row's old bottom is read first because growing down changes it.
        const float ab = A->getBounds().getY0();
        shiftWhere([lo = rb.getY0(), ab](float y0) { return y0 > lo && y0 < ab; }, -f, A);
        setHeightKeepTop(A, A->getBounds().getHeight() + f);
        collapseKeepBottom();
    } else {
        // The collapsed rows below slide up with the separators under them, down to the
        // first expanded row, which grows up into the gap.
        WindowRow* E = nullptr;
        // The separator under R, found before the rows below move (a moved one could
        // then hold R's bottom too).
        std::vector<DockSeparator*> underR;
        if (DockSeparator* p = separatorWhere(topOf, rb.getY0()))
            underR.push_back(p);
        // The second search goes by position and may find the same separator again. It is then
        // left out, as a separator listed twice would also be moved twice.
        if (DockSeparator* p = findSeparator(0.0f, rb.getY0()); p && std::find(underR.begin(), underR.end(), p) == underR.end())
            underR.push_back(p);
        seen.clear();
        for (WindowRow* r = rowAt(rb.getY0() - S); r && r != R && std::find(seen.begin(), seen.end(), r) == seen.end();) {
            seen.push_back(r);
            if (!r->isCollapsed()) {
                E = r;
                break;
            }
            const float oldBottom = r->getBounds().getY0();
            WindowRow* next = rowAt(oldBottom - S);
            shiftY(r, f);
            if (DockSeparator* p = separatorWhere(topOf, oldBottom))
                shiftY(p, f);
            r = next;
        }
        // The expanded row keeps its bottom and grows up by f; the separator under R follows by
        // the same distance, as R shrinks towards its top.
        if (E) {
            const float eb = E->getBounds().getY0();
            for (const SmartReference<WindowRow>& r : mRows)
                if (r.get() != R && dock::same(r->getBounds().getY0(), eb))
                    setHeightKeepBottom(r.get(), r->getBounds().getHeight() + f);
            for (DockSeparator* p : underR)
                shiftY(p, f);
        }
        collapseKeepTop();
    }
}

void WindowColumn::onRowExpand(WindowRow* R)
{
    // A row showing a window expands itself before it asks: it is still collapsed-high.
    if (!R || !isAutoMode() || (!R->isCollapsed() && R->getBounds().getHeight() > kCollapsedRowHeight + kEpsilon))
        return;
    const float E = R->getExpandedHeight();
    const float F = freeHeight();
    const GUIRect rb = R->getBounds();
    // The tallest the row can become: what the other rows and the band can give, and
    // the strip it already has. A row that expanded itself to show a window is counted
    // as the strip it still is (as the auto row it would count as giving below its
    // minimum height).
    const WindowRow* autoRow = findAutoResizeRow();
    // The part of the spare height that R itself was counted for. It is subtracted because R
    // cannot make room by shrinking itself, and its present height is added back as room it
    // already holds.
    const float own = R == autoRow ? rb.getHeight() - R->getMinHeight() : R->isCollapsed() ? 0.0f : rb.getHeight() - kCollapsedRowHeight;
    const float cap = getMinCollapsedHeight() - own + rb.getHeight();
    const float minH = R->getMinHeight();
    if (minH > cap) {
        // No room: a row that expanded itself stays the strip it is.
        if (!R->isCollapsed())
            R->collapse();
        return;
    }
    // The extra height R asks for beyond its strip. It may be lowered to the band below, since
    // re-docking the row is needed only when the band cannot give R its minimum height.
    float need = E - kCollapsedRowHeight;
    // The band alone, with the strip, may be enough for the row's minimum height.
    if (need > F && minH <= F + rb.getHeight())
        need = F;
    // R takes the whole band, not just what it asked for, so no gap remains. With a strip of 24
    // and a band of 76, R at 104..128 becomes 28..128 and the strip below it returns from 76 to 0.
    if (need <= F) {
        shiftWhere([b = rb.getY0()](float y0) { return y0 < b; }, -F, R);
        R->expand();
        setHeightKeepTop(R, rb.getHeight() + F);
        return;
    }
    // Room is made at the row's place by docking it there again.
    SmartReference<WindowRow> keep(R);
    const float y = takeOutAtPlace(R);
    R->expand();
    redockRow(keep, rb.getWidth(), std::min(need + kCollapsedRowHeight, cap), 0.0f, y, false);
}

// Hands R's height to the others, takes R off the list and returns the y where redockRow is to put
// it back: the column's height for a top row, 0 for a bottom row, otherwise one separator height
// above the row that was below it.
float WindowColumn::takeOutAtPlace(WindowRow* R)
{
    const float S = sColumnSeparatorHeight;
    const float H = getBounds().getHeight();
    const GUIRect rb = R->getBounds();
    SmartReference<WindowRow> keep(R);
    // Where R stood has to be settled now, because the rebalancing moves and resizes its
    // neighbours.
    const bool atTop = dock::same(rb.getY1(), H);
    WindowRow* below = nullptr;
    if (!atTop && !dock::same(rb.getY0(), 0.0f))
        below = rowAt(rb.getY0() - S);
    // R must still be listed at this point. In a column of two rows, removing it first would leave
    // one, and rebalanceRowsAuto returns early below two rows without handing on the height.
    rebalanceRows(R);
    removeRow(keep);
    // Positions are read afterwards: the frame may have followed the rebalancing.
    if (atTop)
        return getBounds().getHeight();
    if (below && below != R)
        return below->getBounds().getY1() + S;
    return 0.0f;
}

void WindowColumn::onRowRemoval(WindowRow* R, bool)
{
    // A row that has already left the list is ignored, so a repeated report does not hand out its
    // height a second time.
    if (!R || std::find(mRows.begin(), mRows.end(), R) == mRows.end())
        return;
    // The callbacks further down may make the dock drop this column. The reference keeps it alive
    // until the function has returned.
    SmartReference<WindowColumn> self(this);
    SmartReference<WindowRow> keep(R);
    const GUIRoot* root = getRoot();
    const bool onlyColumn = root && root->getColumnCount(true) == 1;
    if (onlyColumn && mRows.size() == 1)
        return;  // the last row of a frame stays
    // When no row has a visible stack left, there is no row to take the height; the column itself
    // is then hidden or removed at the end.
    if (getRowCount(true) > 0)
        rebalanceRows(R);
    // A row without any stack leaves the list. One that still holds hidden stacks is only hidden,
    // so that showWindow can find its windows again.
    if (R->getStackCount(false) == 0) {
        removeRow(keep);
        if (!isAutoMode() && resizeCallback)
            resizeCallback(0.0f, -std::max(0.0f, R->getBounds().getHeight() - sColumnSeparatorHeight));
    } else if (R->getStackCount(true) == 0) {
        R->setHidden(true);
    }
    // One visible stack is all that is left in the frame's only visible column, so its undock
    // button goes.
    if (onlyColumn && getRowCount(true) == 1 && getStackCount(true) == 1 && !mRows.empty())
        mRows.front()->hideUndockButton();
    // In Auto mode a column that still has hidden rows is hidden with them; in the other cases it
    // asks to be removed.
    if (getRowCount(true) == 0) {
        // Run copies: the dock may replace or drop the column's callbacks meanwhile.
        if (isAutoMode() && !mRows.empty()) {
            if (Function<void()> cb = hideCallback)
                cb();
        } else if (Function<void()> cb = removalCallback) {
            cb();
        }
    }
}

// Hands on the height of R and of one separator. R itself keeps its place in the list and its
// bounds, which callers still read afterwards.
void WindowColumn::rebalanceRows(WindowRow* R)
{
    if (isAutoMode())
        rebalanceRowsAuto(R);
    else
        rebalanceRowsExternal(R);
}

void WindowColumn::rebalanceRowsAuto(WindowRow* R)
{
    if (!R || mRows.size() < 2)
        return;
    const float S = sColumnSeparatorHeight;
    const GUIRect rb = R->getBounds();
    // One separator goes together with the row. With a separator of 4, a row of 100 frees 104.
    const float g = rb.getHeight() + S;
    WindowRow *adjacentAbove = nullptr, *adjacentBelow = nullptr, *A = nullptr;
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r.get() == R || r->getHidden())
            continue;
        // Neighbours are the rows exactly one separator height away; if several match, the first
        // one found is kept.
        if (dock::same(r->getBounds().getY0(), rb.getY1() + S))
            adjacentAbove = adjacentAbove ? adjacentAbove : r.get();
        if (dock::same(r->getBounds().getY1() + S, rb.getY0()))
            adjacentBelow = adjacentBelow ? adjacentBelow : r.get();
        if (r->canAutoResize() && !r->isCollapsed())
            A = r.get();  // the last one
    }
    WindowRow* grower = nullptr;  // set below; it grows rather than moves
    // Leaves out R, whose bounds stay as they were, and the growing row, which has been resized
    // instead. grower is captured by reference, so it has to be set before this is called.
    auto shiftRowsBetween = [&](float lo, float hi, float dy) {
        for (const SmartReference<WindowRow>& r : mRows)
            if (r.get() != R && r.get() != grower && r->getBounds().getY0() > lo && r->getBounds().getY0() < hi)
                shiftY(r.get(), dy);
    };
    auto shiftSeparatorsBetween = [&](float lo, float hi, float dy, const DockSeparator* except) {
        for (const SmartReference<DockSeparator>& p : mSeparators)
            if (p.get() != except && p->getBounds().getY0() > lo && p->getBounds().getY0() < hi)
                shiftY(p.get(), dy);
    };
    if (A) {
        grower = A;
        const GUIRect ab = A->getBounds();
        const bool above = ab.getY0() > rb.getY0();
        // The auto row keeps the edge away from R and grows towards it. With a separator of 4, R
        // at 0..100 and an auto row at 104..300 give an auto row at 0..300.
        if (above)
            setHeightKeepTop(A, ab.getHeight() + g);
        else
            setHeightKeepBottom(A, ab.getHeight() + g);
        if (A == adjacentAbove) {
            removeSeparator(separatorWhere(bottomOf, rb.getY1()));
        } else if (A == adjacentBelow) {
            removeSeparator(separatorWhere(topOf, rb.getY0()));
        } else if (above) {
            // The separator beside R on the auto row's side goes with R. It is found before
            // anything moves, because a shifted separator could then have the edge that is
            // searched for. The rows between close up into R's place.
            DockSeparator* gone = separatorWhere(bottomOf, rb.getY1());
            shiftRowsBetween(rb.getY0(), ab.getY0(), -g);
            shiftSeparatorsBetween(rb.getY0(), ab.getY0(), -g, gone);
            removeSeparator(gone);
        } else {
            DockSeparator* gone = separatorWhere(topOf, rb.getY0());
            shiftRowsBetween(ab.getY0(), rb.getY0(), g);
            shiftSeparatorsBetween(ab.getY0(), rb.getY0(), g, gone);
            removeSeparator(gone);
        }
        return;
    }
    // Starts at R's neighbour and walks away from R past collapsed rows, which cannot take height.
    // Returns null when there is no expanded row on that side.
    auto firstExpanded = [&](WindowRow* from, bool up) -> WindowRow* {
        std::vector<const WindowRow*> seen;
        for (WindowRow* r = from; r && r != R && std::find(seen.begin(), seen.end(), r) == seen.end();) {
            if (!r->isCollapsed())
                return r;
            seen.push_back(r);
            r = up ? rowAt(r->getBounds().getY1() + S) : rowAt(r->getBounds().getY0() - S);
        }
        return nullptr;
    };
    WindowRow* up = firstExpanded(adjacentAbove, true);
    WindowRow* down = firstExpanded(adjacentBelow, false);
    // The row below is preferred to the one above. This is set ahead of the shifts, which leave
    // the growing row out.
    grower = down ? down : up;
    if (down) {
        DockSeparator* gone = separatorWhere(topOf, rb.getY0());
        const float db = down->getBounds().getY0();
        setHeightKeepBottom(down, down->getBounds().getHeight() + g);
        shiftRowsBetween(db, rb.getY0(), g);
        shiftSeparatorsBetween(db, rb.getY0(), g, gone);
        removeSeparator(gone);
    } else if (up) {
        DockSeparator* gone = separatorWhere(bottomOf, rb.getY1());
        // Read before the row grows down: its old bottom edge is the upper limit for what has to
        // move.
        const float ub = up->getBounds().getY0();
        shiftRowsBetween(rb.getY0(), ub, -g);
        setHeightKeepTop(up, up->getBounds().getHeight() + g);
        shiftSeparatorsBetween(rb.getY0(), ub, -g, gone);
        removeSeparator(gone);
    } else {
        // The separator under R, or for the lowest row (at 0 or above the band) the one
        // on top of it: a separator is never left without a row on each side.
        DockSeparator* gone = dock::same(rb.getY0(), 0.0f) ? nullptr : separatorWhere(topOf, rb.getY0());
        if (!gone)
            gone = separatorWhere(bottomOf, rb.getY1());
        // Only strips are left, so none grows. The rows below R move up into its place, and the
        // band under them becomes larger by g.
        for (const SmartReference<WindowRow>& r : mRows)
            if (r.get() != R && r->getBounds().getY0() < rb.getY0())
                shiftY(r.get(), g);
        for (const SmartReference<DockSeparator>& p : mSeparators)
            if (p.get() != gone && p->getBounds().getY0() < rb.getY0())
                shiftY(p.get(), g);
        removeSeparator(gone);
    }
}

void WindowColumn::rebalanceRowsExternal(WindowRow* R)
{
    if (!R)
        return;
    const float S = sColumnSeparatorHeight;
    const GUIRect rb = R->getBounds();
    const float g = rb.getHeight() + S;
    // The probes are points, so in a degenerate layout they may hit R again; such a hit counts as
    // no neighbour.
    WindowRow* above = rowAt(rb.getY1() + S);
    WindowRow* below = rowAt(rb.getY0() - S);
    if (above == R)
        above = nullptr;
    if (below == R)
        below = nullptr;
    if (above) {
        removeSeparator(findSeparator(0.0f, rb.getY1()));
        if (below) {
            // The separator on R's top goes and the one under R moves up in its stead. With a
            // separator of 4, a row at 0..100 below R at 104..204 grows to 0..204, and its
            // separator moves from 100 to 204.
            const float bb = below->getBounds().getY0();
            setHeightKeepBottom(below, below->getBounds().getHeight() + g);
            for (const SmartReference<DockSeparator>& p : mSeparators)
                if (p->getBounds().getY0() > bb && p->getBounds().getY0() < rb.getY0())
                    shiftY(p.get(), g);
        } else {
            shiftWhere([b = rb.getY0()](float y0) { return y0 < b; }, g, R);
        }
    } else if (below) {
        removeSeparator(findSeparator(0.0f, rb.getY0() - S));
        setHeightKeepBottom(below, below->getBounds().getHeight() + g);
    }
    // The lowest remaining row reaches down to the bottom again: a leaving bottom row
    // leaves its place to the row above it. A collapsed row keeps its strip height; the
    // band under it stays empty until a row is shown there again.
    WindowRow* lowest = nullptr;
    for (const SmartReference<WindowRow>& r : mRows)
        if (r.get() != R && !r->getHidden() && (!lowest || r->getBounds().getY0() < lowest->getBounds().getY0()))
            lowest = r.get();
    if (lowest && !lowest->isCollapsed() && lowest->getBounds().getY0() > 0.0f) {
        GUIRect b = lowest->getBounds();
        b.setPos(b.getX0(), 0.0f, b.getX1(), b.getY1());
        lowest->setBounds(b);
    }
    // The rows fill the old height first and the owner is then asked to shrink the column by g. If
    // it does so in External mode, setBounds takes the height back from the rows through
    // shrinkExternal; if not, there is still no gap.
    if (resizeCallback)
        resizeCallback(0.0f, -g);
}

void WindowColumn::adjustRowHeight(WindowRow* R, bool externalMode)
{
    if (!R)
        return;
    const float H = getBounds().getHeight();
    const GUIRect rb = R->getBounds();
    // A single row fills the column, so the column has to change instead of the row. A minimum of
    // 80 in a column of 300 asks for -220.
    if (getRowCount(true) == 1 && externalMode) {
        if (resizeCallback)
            resizeCallback(0.0f, R->getMinHeight() - H);
        return;
    }
    SmartReference<WindowRow> keep(R);
    // This may change the column's height through the owner, so the place is taken from its result
    // rather than from the earlier bounds.
    const float y = takeOutAtPlace(R);
    redockRow(keep, rb.getWidth(), R->getMinHeight(), 0.0f, y, externalMode);
}

void WindowColumn::enableRow(WindowRow* R, bool wasCollapsed)
{
    if (!R)
        return;
    const float S = sColumnSeparatorHeight;
    const float H = getBounds().getHeight();
    const GUIRect last = R->getBounds();
    float ref = last.getY0(), anchor = last.getY0();
    // A strip opens downwards from its top edge. One at 200..224 with an expanded height of 100
    // gets the reference 224 and the anchor 224 - 100 = 124, the bottom edge it would have when
    // open.
    if (wasCollapsed) {
        const float E = R->getExpandedHeight();
        ref = last.getY1();
        anchor = last.getY1() - E;
        R->setBounds(GUIRect(0.0f, 0.0f, last.getWidth(), E));
        R->expand();
    }
    const GUIRect now = R->getBounds();
    const float lim = now.getY0(), h = now.getHeight();
    SmartReference<WindowRow> keep(R);
    // Out of the list while it docks again, the row still decides the mode: an auto row
    // on its way back must not turn the dock to External mode, or the frame would follow
    // the column and the other columns would take the height as a floating frame does.
    struct Returning {
        const WindowRow*& slot;
        ~Returning() { slot = nullptr; }
    } returning{mReturning};
    // Set before the row leaves the list, so the mode read below still counts it. The guard's
    // destructor clears it on each way out, including the early return for the band.
    mReturning = R;
    removeRow(keep);
    const bool external = !isAutoMode();
    // Rows that stay collapsed at the top of a frame that follows its content leave an
    // empty band below them: the row shown again fills that band, the frame first growing
    // by what the band lacks of the row's minimum height (the rows keep to the top).
    // Docking it at an end would grow the column by its height and keep the band as a gap.
    if (const float F = freeHeight(); external && F < kInfinity && F > 0.0f) {
        // The band has to hold the row and its separator. With a band of 50, a separator of 4 and
        // a minimum height of 80, the lack is 80 - 46 = 34.
        if (const float lack = R->getMinHeight() - (F - S); lack > 0.0f) {
            const float oldH = H;
            if (resizeCallback)
                resizeCallback(0.0f, lack);
            // If the owner has already resized the column, nothing is left to do. Otherwise the
            // column takes the missing part now, because the band is measured again right after
            // this.
            if (!dock::same(getBounds().getHeight(), oldH + lack))
                growForInsert(oldH + lack - getBounds().getHeight());
        }
        const float band = freeHeight();
        addRow(keep);
        keep->setBounds(GUIRect(0.0f, 0.0f, now.getWidth(), band - S));
        // The strips above may still have the separator that stood over this row, so a new one is
        // made only when none stands at that height.
        bool separated = false;
        for (const SmartReference<DockSeparator>& p : mSeparators)
            separated = separated || dock::same(p->getBounds().getY0(), band - S);
        if (!separated) {
            SmartReference<DockSeparator> sep(new DockSeparator(DockSeparator::Horizontal, false));
            sep->setBounds(GUIRect(0.0f, band - S, now.getWidth(), band));
            addSeparator(sep);
        }
        return;
    }
    // y names the place to dock: one separator height from the bottom or the top edge stands for
    // that end, a separator's bottom edge for the gap between two rows. The bottom end is used
    // when nothing below matches.
    float y = S;
    // The separator whose bottom is nearest to a reference, within a distance.
    auto nearest = [this](float to, auto within) {
        const DockSeparator* best = nullptr;
        for (const SmartReference<DockSeparator>& p : mSeparators) {
            const float d = std::fabs(p->getBounds().getY0() - to);
            if (within(d) && (!best || d < std::fabs(best->getBounds().getY0() - to)))
                best = p.get();
        }
        return best;
    };
    if (!external) {
        if (anchor >= 0.0f && anchor <= S)
            y = S;
        else if (H - S <= anchor + h && anchor + h <= H)
            y = H - S;
        else if (const DockSeparator* p = nearest(ref, [lim](float d) { return d <= lim; }))
            y = p->getBounds().getY0();
    } else {
        // External mode goes by the row's top edge and accepts only separators nearer to it than
        // the column's top is.
        const float top = now.getY1();
        if (lim >= 0.0f && lim <= S)
            y = S;
        else if (H - S <= top && top <= H)
            y = H - S;
        else if (const DockSeparator* p = nearest(top, [lim = H - top](float d) { return d < lim; }))
            y = p->getBounds().getY0();
    }
    redockRow(keep, now.getWidth(), h, sColumnSeparatorWidth, y, external);
}

bool WindowColumn::showWindow(const std::string& id)
{
    const GUIRect cb = getBounds();
    // The rows of a collapsed column are as narrow as the strip, so the width recorded by collapse
    // is used to lay them out.
    const float W = mCollapsed ? mExpandedWidth : cb.getWidth();
    // Undoes the temporary widening for all rows and takes rows and separators off the child list
    // again, since a collapsed column has none of them as children.
    auto backToStrip = [this] {
        for (const SmartReference<WindowRow>& r : mRows) {
            const GUIRect b = r->getBounds();
            r->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX0() + kCollapsedWidth, b.getY1()));
        }
        for (const SmartReference<WindowRow>& r : mRows)
            remove(r);
        for (const SmartReference<DockSeparator>& s : mSeparators)
            remove(s);
    };
    const std::vector<SmartReference<WindowRow>> rows = mRows;  // re-docking reorders the list
    for (const SmartReference<WindowRow>& row : rows) {
        if (mCollapsed) {
            const GUIRect b = row->getBounds();
            row->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX0() + mExpandedWidth, b.getY1()));
        }
        // These three are read before the row shows the window, because that call can change each
        // of them.
        const int n = getRowCount(true);
        const bool wasCollapsed = row->isCollapsed();
        const bool wasHidden = row->getHidden();
        if (!row->showWindow(id)) {
            if (mCollapsed) {
                const GUIRect b = row->getBounds();
                row->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX0() + kCollapsedWidth, b.getY1()));
            }
            continue;
        }
        // With one visible stack the row may just have come back. If other rows were showing and
        // it was hidden, it has to be docked again; if none was, it takes the whole column. With
        // more stacks the row already had its place.
        if (row->getStackCount(true) == 1) {
            row->setHidden(false);
            if (wasHidden && n >= 1) {
                enableRow(row.get(), wasCollapsed);
            } else if (n == 0) {
                row->setBounds(GUIRect(0.0f, 0.0f, W, cb.getHeight()));
                if (wasCollapsed)
                    row->expand();
            }
        }
        if (mCollapsed)
            backToStrip();
        return true;
    }
    return false;
}

bool WindowColumn::hideWindow(const std::string& id)
{
    for (const SmartReference<WindowRow>& row : mRows) {
        if (!row->hideWindow(id))
            continue;
        // The row is hidden rather than removed, so showWindow can bring the window back. It stays
        // in the list, which rebalanceRows relies on when it counts the rows.
        if (row->getStackCount(true) == 0 && !row->getHidden()) {
            row->setHidden(true);
            // The column's last visible row leaves with the column (the dock hides it):
            // handing its height to no one, or asking the frame to shrink by it, would
            // squeeze the columns beside it.
            if (mRows.size() > 1 && getRowCount(true) > 0)
                rebalanceRows(row.get());
        }
        return true;
    }
    return false;
}

void WindowColumn::growForInsert(float g)
{
    // The frame follows a resize request later (or not at all, outside a frame): the
    // column takes the height now so the inserted rows have their band.
    const GUIRect b = getBounds();
    // Only the top edge moves. The rows are shared out by setBounds, just as for a resize that
    // comes from the owner.
    setBounds(GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY1() + g));
}

void WindowColumn::redockRow(const SmartReference<WindowRow>& row, float width, float height, float x, float y, bool external)
{
    // The row goes back in by the route a docked column takes: it is wrapped in a temporary column
    // of the wanted size, and the carrier offers that column at (x, y). Searching for the place
    // and making room are thus left to the docking functions.
    ColumnCarrier carrier(GUIRect(0.0f, 0.0f, width, height));
    SmartReference<WindowColumn> holder(new WindowColumn(mPointToPixel));
    holder->setBounds(GUIRect(0.0f, 0.0f, width, height));
    carrier.addColumn(holder);
    row->setBounds(GUIRect(0.0f, 0.0f, width, height));
    holder->addRow(row);
    const bool ok = external ? dockVerticalExternalContent(carrier, x, y) : dockVerticalAutoContent(carrier, x, y);
    if (!ok)
        rescueRow(row, holder.get());
}

void WindowColumn::rescueRow(const SmartReference<WindowRow>& row, WindowColumn* holder)
{
    // The row has to leave the temporary column first. That column's destructor clears the
    // callbacks of the rows it still lists, which would cut the ones addRow installs further down.
    if (holder)
        holder->removeRow(row);
    // A copy of the list, because stacks are removed from the row and added back while the loop
    // runs.
    const std::vector<SmartReference<WindowStack>> stacks = row->getStacks();
    bool allFloated = true;
    for (const SmartReference<WindowStack>& s : stacks) {
        if (s->getHidden())
            continue;
        row->removeStack(s);
        // The docked bounds are kept aside, as the stack is given its default floating size before
        // it is known whether a frame can be made.
        const GUIRect b = s->getBounds();
        s->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX0() + s->getDefaultWidth(), b.getY0() + s->getDefaultHeight()));
        if (!floatStack(s.get())) {
            // It stays in the row: with the row's bounds, not a floating frame's size,
            // so the workspace records (and reads back) the row as it is.
            s->setBounds(b);
            row->addStack(s);
            allFloated = false;
        }
    }
    if (row->getStackCount(false) == 0)
        return;
    // Hidden windows (and any that found no frame) stay with this column in a hidden
    // row, written to the workspace and shown again through showWindow.
    if (!allFloated)
        Log::error("WindowColumn - no room and no frame for a re-docked row; its windows stay hidden in the column");
    // Hidden before it is added, so the row takes no height in the column and the visible rows do
    // not have to move for it.
    row->setHidden(true);
    addRow(row);
}

// ---- Drawing ----

void WindowColumn::animateSelf()
{
    // A button marked as leaving stays while the pointer is over it; showCollapseButton clears the
    // mark.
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
    // Draws something only if no visible row is expanded, since one expanded row ends the
    // function. m collects the lowest strip's bottom edge and stays infinite when no row is
    // visible.
    float m = kInfinity;
    for (const SmartReference<WindowRow>& r : mRows) {
        if (r->getHidden())
            continue;
        if (!r->isCollapsed())
            return;
        m = std::min(m, r->getBounds().getY0());
    }
    // The band under collapsed rows, and a divider along the lowest row's bottom edge.
    const float top = std::min(m, b.getHeight()) + b.getY0();
    // The top 3 points are left for the divider: with the column at y 0 and the lowest strip at
    // 76, the background covers 0..73 and the divider 73..76. With no visible row the background
    // ends 3 below the column's top and no divider is drawn.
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
