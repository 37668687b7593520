/*
 * Tiles window stacks and the separators between them across a row, and keeps that tiling intact
 * when the row is resized, a separator is dragged, or a stack leaves or returns. Neighbours are
 * found by geometry: code probes a point one separator width beyond a stack's edge, so each move
 * has to leave edges touching their separators or the next probe misses. Resizing runs through
 * setBounds() into fitWidth(), while a stack being hidden or undocked goes through
 * rebalanceStacks() before its place is given up. Requests from the stacks come in through
 * callbacks set by addStack(), and the row passes them on to callbacks its owner installs.
 */
#include "gui/docking/WindowRow.h"

#include "core/Log.h"
#include "gui/docking/DockHelpers.h"
#include "gui/docking/DockSeparator.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/docking/WindowStack.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {
using dock::setX1;
using dock::shiftX;
constexpr float kRowEpsilon = 1.1920929e-07f;

// Moves the left edge alone, so the width changes by the opposite amount: with the right edge at
// 300, going from 200 to 180 widens a stack from 100 to 120. shiftX() is used where the width has
// to stay.
void setX0(Control* c, float x0)
{
    GUIRect r = c->getBounds();
    r.setPos(x0, r.getY0(), r.getX1(), r.getY1());
    c->setBounds(r);
}



// A horizontally collapsed stack that has reached its minimum width again shows its
// content; so does one that got wider than that (a stack left alone beside hidden ones
// can be), which would otherwise keep its content hidden with room to show it.
void expandWhenAtMinimum(WindowStack* s)
{
    if (s->getBounds().getWidth() >= s->getMinWidth() - kRowEpsilon)
        s->expandHorizontal();
}

}  // namespace

WindowRow::WindowRow(float pointToPixel)
    : mBackgroundTexture(GUIDraw::createTexture("windowrowbg.tga", 0, 1)),
      mValidTexture(GUIDraw::createTexture("hovervalid.tga", 0, 1)),
      mInvalidTexture(GUIDraw::createTexture("hoverinvalid.tga", 0, 1)),
      mPointToPixel(pointToPixel)
{
}

// Stacks are reference counted and can outlive the row, while their callbacks hold a bare pointer
// to it. Clearing them here keeps a surviving stack from calling into a destroyed row.
WindowRow::~WindowRow()
{
    for (const SmartReference<WindowStack>& s : mStacks) {
        s->removalCallback = nullptr;
        s->collapseCallback = nullptr;
        s->expandCallback = nullptr;
    }
}

float WindowRow::separatorWidth() { return DockSeparator::getImageWidth(); }

// ---- Stacks ----

void WindowRow::addStack(const SmartReference<WindowStack>& stack)
{
    if (!stack)
        return;
    mStacks.push_back(stack);
    add(stack);
    WindowStack* s = stack.get();
    // A stack joining a collapsed row (docked beside its strips, or kept hidden there) is
    // a strip too, as it would be once the layout is saved and loaded again.
    if (mCollapsed && !s->isCollapsedVertical())
        s->collapseVertical();
    // The callbacks capture the bare pointer, not the smart reference: a stack whose own callback
    // held a reference to it would keep itself alive for good.
    s->removalCallback = [this, s](bool dragging, bool right) { onStackRemoval(s, dragging, right); };
    s->collapseCallback = [this, s] { onStackCollapse(s); };
    s->expandCallback = [this, s] { onStackExpand(s); };
}

// Drops the stack without touching the layout: its gap and its separators stay. A caller that
// wants the room reused calls rebalanceStacks() first, while the stack's rectangle still has its
// neighbours beside it. A stack that is not in this row is ignored.
void WindowRow::removeStack(const SmartReference<WindowStack>& stack)
{
    auto it = std::find(mStacks.begin(), mStacks.end(), stack);
    if (it == mStacks.end())
        return;
    // The argument may be a reference to the very element of mStacks that is erased next, so a
    // copy is taken first. It also keeps the stack alive until its callbacks are cleared.
    SmartReference<WindowStack> keep = stack;
    mStacks.erase(it);
    remove(keep);
    // The stack may live on elsewhere: its requests no longer reach this row.
    keep->removalCallback = nullptr;
    keep->collapseCallback = nullptr;
    keep->expandCallback = nullptr;
}

unsigned WindowRow::getStackCount(bool visibleOnly) const
{
    unsigned n = 0;
    for (const SmartReference<WindowStack>& s : mStacks)
        n += (!visibleOnly || !s->getHidden()) ? 1 : 0;
    return n;
}

// The index follows insertion order, so index 0 need not be the leftmost stack. An index past the
// end gives null.
WindowStack* WindowRow::getStack(unsigned index) const { return index < mStacks.size() ? mStacks[index].get() : nullptr; }

WindowStack* WindowRow::findWindowStack(float x, float y) const { return dock::elementAt(mStacks, x, y, true); }

bool WindowRow::isStackable() const
{
    return dock::every(mStacks, &WindowStack::isStackable);
}
bool WindowRow::isToolbar() const
{
    return dock::every(mStacks, &WindowStack::isToolbar);
}
bool WindowRow::isDockable() const
{
    return dock::every(mStacks, &WindowStack::isDockable);
}
bool WindowRow::isResizeable() const
{
    return dock::every(mStacks, &WindowStack::isResizeable);
}
bool WindowRow::canAutoResize() const
{
    return dock::any(mStacks, &WindowStack::canAutoResize);
}
bool WindowRow::canSerialize() const
{
    return dock::any(mStacks, &WindowStack::canSerialize);
}

// Hidden stacks add nothing, but separators count whether or not a stack beside them is shown. Two
// shown stacks of 150 and 200 with one separator 4 wide need 354.
float WindowRow::getMinWidth() const
{
    float w = 0.0f;
    for (const SmartReference<WindowStack>& s : mStacks)
        if (!s->getHidden())
            w += s->getMinWidth();
    return w + separatorWidth() * float(mSeparators.size());
}

float WindowRow::getMinHeight() const
{
    float h = 0.0f;
    for (const SmartReference<WindowStack>& s : mStacks)
        if (!s->getHidden())
            h = std::max(h, s->getMinHeight());
    return h;
}

// A row that can auto-resize reports its full minimum; otherwise each shown stack counts as
// squeezed. Three shown stacks and two separators 4 wide give 3 * 100 + 2 * 4 = 308.
float WindowRow::getMinCollapsedWidth() const
{
    if (canAutoResize())
        return getMinWidth();
    return kSqueezedWidth * float(getStackCount(true)) + separatorWidth() * float(mSeparators.size());
}

// ---- Windows ----

bool WindowRow::hasWindow(const std::string& id, bool visibleOnly) const
{
    return std::any_of(mStacks.begin(), mStacks.end(), [&](const auto& s) { return s->hasWindow(id, visibleOnly); });
}

bool WindowRow::hideWindow(const std::string& id)
{
    for (const SmartReference<WindowStack>& s : mStacks) {
        if (!s->hideWindow(id))
            continue;
        // The count is read after the window was hidden, so zero means it was the last one
        // showing. The test for an already hidden stack keeps its room from being handed out
        // twice.
        if (s->getWindowCount(true) == 0 && !s->getHidden()) {
            // Hiding comes before rebalancing, so that the neighbour probes, which see visible
            // stacks, pass over this one.
            s->setHidden(true);
            if (getStackCount(true) > 0) {
                rebalanceStacks(s.get());
                // In a row narrower than its squeezed stacks (a collapsed column's strip)
                // the width handed over overflows too: the stacks left are fitted again,
                // as the row would be when laid out anew.
                const float W = getBounds().getWidth();
                // Passing the current width as the old one makes fitWidth() react to the overflow
                // alone: a stack ending at 204 in a row 100 wide gives a difference of -104 to
                // take back.
                if (std::any_of(mStacks.begin(), mStacks.end(), [W](const auto& t) { return !t->getHidden() && t->getBounds().getX1() > W + kRowEpsilon; }))
                    fitWidth(0.0f, W);
            }
        }
        return true;
    }
    return false;
}

bool WindowRow::showWindow(const std::string& id)
{
    for (const SmartReference<WindowStack>& s : mStacks) {
        if (!s->showWindow(id))
            continue;
        // A count of one after showing means the stack had no visible window before, so it has to
        // regain a place. It is unhidden first because enableStack() expects a stack that is shown
        // already.
        if (s->getWindowCount(true) == 1 && s->getHidden()) {
            s->setHidden(false);
            enableStack(s.get());
        }
        // A hidden row stays collapsed here even though its window is now marked as shown.
        if (mCollapsed && !getHidden()) {
            expand();
            SmartReference<WindowRow> self(this);
            if (Function<void()> cb = expandCallback)
                cb();
        }
        return true;
    }
    return false;
}

// Puts the stack just past the right edge, widens the row around it through the base class so that
// nothing is refitted yet, then restores the old bounds through setBounds(), which takes the
// excess back. In a row 400 wide with a 4 wide separator, a 150 wide stack lands at 404 to 554,
// and fitWidth() then has 154 to recover. The stack must already be in mStacks to take part in
// that fit.
void WindowRow::redockAtRightEnd(const SmartReference<WindowStack>& stack)
{
    const float S = separatorWidth();
    const GUIRect mine = getBounds();
    const float W = mine.getWidth(), H = mine.getHeight();
    // The squeezing pass in fitWidth() takes a stack's width less 100, which would turn negative
    // for a narrower stack, hence the lower bound.
    const float w = std::max(stack->getMinWidth(), kSqueezedWidth);
    const bool others = getStackCount(true) > 0;
    const float x = others ? W + S : 0.0f;
    stack->setHidden(false);
    stack->setBounds(GUIRect(x, 0.0f, x + w, H));
    if (others) {
        SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::Vertical, false));
        separator->setBounds(GUIRect(W, 0.0f, W + S, H));
        addSeparator(separator);
    }
    // Fit the widened content back into the row's own width.
    Control::setBounds(GUIRect(mine.getX0(), mine.getY0(), mine.getX0() + x + w, mine.getY1()));
    setBounds(mine);
}

// ---- Collapse ----

void WindowRow::collapse()
{
    // Read before the stacks collapse. expand() does not put this height back; it is kept for
    // getExpandedHeight() and the saved layout.
    mExpandedHeight = getBounds().getHeight();
    for (const SmartReference<WindowStack>& s : mStacks)
        s->collapseVertical();
    mCollapsed = true;
}

// Changes the state without calling expandCallback; showWindow() does that itself after calling
// this. On an expanded row it does nothing.
void WindowRow::expand()
{
    if (!mCollapsed)
        return;
    for (const SmartReference<WindowStack>& s : mStacks)
        s->expandVertical();
    mCollapsed = false;
}

void WindowRow::showUndockButton() { dock::tellEach(mStacks, &WindowStack::showUndockButton); }
void WindowRow::hideUndockButton() { dock::tellEach(mStacks, &WindowStack::hideUndockButton); }
void WindowRow::onHide() { dock::tellShown(mStacks, &WindowStack::onHide); }
void WindowRow::onDestroy() { dock::tellEach(mStacks, &WindowStack::onDestroy); }
void WindowRow::onDpiChange() { dock::tellEach(mStacks, &WindowStack::onDpiChange); }

void WindowRow::serialize(Workspace::RowDesc& desc) const
{
    dock::writePlace(*this, desc);
    desc.collapsed = mCollapsed;
    // The fraction is cut off, so a height of 240.7 is saved as 240.
    desc.expandH = int(mExpandedHeight);
    // Emptied first so that a record used before does not end up with its old stacks as well.
    desc.stacks.clear();
    for (const SmartReference<WindowStack>& s : mStacks)
        s->serialize(desc.stacks.emplace_back());
}

// ---- Separators ----

void WindowRow::createSeparators()
{
    // Walks from the left edge, stepping one separator width past each stack. With a width of 4,
    // stacks at 0 to 200 and 204 to 400 get a separator at 200 to 204. The walk ends at the first
    // probe that finds no stack, so the stacks must already be placed with exact gaps. Separators
    // already present are not cleared.
    const float S = separatorWidth();
    const WindowStack* previous = findWindowStack(0.0f, 0.0f);
    while (previous) {
        const GUIRect p = previous->getBounds();
        const WindowStack* next = findWindowStack(p.getX1() + S, 0.0f);
        // Edges count as inside a stack, so a probe may return the stack it started from; without
        // this test the loop would not end.
        if (!next || next == previous)
            break;
        SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::Vertical, false));
        separator->setBounds(GUIRect(p.getX1(), p.getY0(), p.getX1() + S, p.getY1()));
        addSeparator(separator);
        previous = next;
    }
}

void WindowRow::addSeparator(const SmartReference<DockSeparator>& separator)
{
    if (!separator)
        return;
    mSeparators.push_back(separator);
    add(separator);
    separator->dragCallback = [this](DockSeparator* s, float delta) { dragSeparator(s, delta); };
}

DockSeparator* WindowRow::findSeparator(float x, float y) const { return dock::elementAt(mSeparators, x, y, false); }

// Null is accepted because rebalanceStacks() passes on whatever findSeparator() returned. The
// local reference keeps the separator alive between leaving the list and leaving the control tree.
void WindowRow::removeSeparator(DockSeparator* separator)
{
    if (!separator)
        return;
    SmartReference<DockSeparator> keep(separator);
    std::erase(mSeparators, keep);
    remove(keep);
}

void WindowRow::dragSeparator(DockSeparator* separator, float delta)
{
    if (!separator)
        return;
    // The separator touches a stack on each side and edges count as inside, so probing its own two
    // edges finds both neighbours.
    const GUIRect& b = separator->getBounds();
    WindowStack* left = findWindowStack(b.getX0(), b.getY0());
    WindowStack* right = findWindowStack(b.getX1(), b.getY0());
    if (!left || !right || left == right)
        return;
    float moved = 0.0f;
    if (delta > 0.0f) {
        // The shrinking stack gives up only what it has above its minimum, and the other gains the
        // same amount, so the total width holds. Dragging by 80 against a right stack 250 wide
        // with a minimum of 200 moves 50. A squeezed stack, below its minimum, has negative room
        // and stops the drag.
        const float room = right->getBounds().getWidth() - right->getMinWidth();
        if (room <= 0.0f)
            return;
        moved = std::min(delta, room);
        setX0(right, right->getBounds().getX0() + moved);
        setX1(left, left->getBounds().getX1() + moved);
        if (left->isCollapsedHorizontal() && left->getMinWidth() <= left->getBounds().getWidth())
            left->expandHorizontal();
    } else {
        const float room = left->getBounds().getWidth() - left->getMinWidth();
        if (room <= 0.0f)
            return;
        // Both values are negated to compare distances: a delta of -80 with a room of 30 moves by
        // -30.
        moved = -std::min(-delta, room);
        setX1(left, left->getBounds().getX1() + moved);
        setX0(right, right->getBounds().getX0() + moved);
        if (right->isCollapsedHorizontal() && right->getMinWidth() <= right->getBounds().getWidth())
            right->expandHorizontal();
    }
    shiftX(separator, moved);
}

// ---- Fitting ----

void WindowRow::shiftRightOf(float x, float dx, bool withHidden, const WindowStack* except)
{
    // The comparison is strict, so a stack whose left edge is exactly x stays put. Callers pass
    // the left edge of the stack being resized, which moves everything after it along with its
    // changing right edge.
    for (const SmartReference<WindowStack>& s : mStacks)
        if (s.get() != except && (withHidden || !s->getHidden()) && s->getBounds().getX0() > x)
            shiftX(s.get(), dx);
    for (const SmartReference<DockSeparator>& s : mSeparators)
        if (s->getBounds().getX0() > x)
            shiftX(s.get(), dx);
}

void WindowRow::setBounds(const GUIRect& rect)
{
    // The old edges are read before the base class overwrites them, since fitWidth() works from
    // the difference between old and new width.
    const float oldLeft = getBounds().getX0(), oldRight = getBounds().getX1();
    Control::setBounds(rect);
    fitWidth(oldLeft, oldRight);
}

void WindowRow::fitWidth(float oldLeft, float oldRight)
{
    if (mStacks.empty())
        return;
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float S = separatorWidth();
    // A lone stack has no neighbour to trade with and takes the full width, even below its
    // minimum. Its collapsed state is changed only when the column sizes itself automatically.
    if (mStacks.size() == 1) {
        WindowStack* s = mStacks[0].get();
        const GUIRect b = s->getBounds();
        s->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX0() + W, b.getY0() + H));
        if (columnCanAutoResize && columnCanAutoResize()) {
            if (s->getMinWidth() > W)
                s->collapseHorizontal();
            else
                s->expandHorizontal();
        }
        return;
    }
    // Content that ran past the old edge (a row narrower than its stacks squeezed) is
    // fitted from where it really ends, else growing would keep it overflowing.
    float oldWidth = oldRight - oldLeft;
    for (const SmartReference<WindowStack>& s : mStacks)
        if (!s->getHidden())
            oldWidth = std::max(oldWidth, s->getBounds().getX1());
    // Negative means content has to give way, zero or positive means there is width to hand out.
    const float d = W - oldWidth;
    if (d < 0.0f) {
        float need = -d;
        // Slack first, right to left.
        for (WindowStack* s = findWindowStack(oldWidth, 0.0f); s && need > 0.0f;) {
            // Clamped at zero because a squeezed stack is narrower than its minimum and would
            // otherwise grow here. With 80 needed, a stack 230 wide with a minimum of 200 gives
            // 30, and the remaining 50 is asked of the stack to its left.
            const float take = std::max(0.0f, std::min(need, s->getBounds().getWidth() - s->getMinWidth()));
            setX1(s, s->getBounds().getX1() - take);
            shiftRightOf(s->getBounds().getX0(), -take, true, s);
            need -= take;
            WindowStack* next = findWindowStack(s->getBounds().getX0() - S, 0.0f);
            s = next != s ? next : nullptr;
        }
        // Then squeezing, left to right, once: a second pass would find nothing more to
        // take and never end.
        for (WindowStack* s = findWindowStack(0.0f, 0.0f); s && need > 0.0f;) {
            // Goes below the minimum width down to 100: with 50 still needed, a stack 150 wide
            // ends at 100 and covers it. If the need outlasts all the stacks, the content runs
            // past the row's right edge.
            const float take = std::min(need, s->getBounds().getWidth() - kSqueezedWidth);
            shiftRightOf(s->getBounds().getX0(), -take, false, s);
            setX1(s, s->getBounds().getX1() - take);
            s->collapseHorizontal();
            need -= take;
            // This probe relies on the stacks further right having already been shifted by the
            // same amount.
            WindowStack* next = findWindowStack(s->getBounds().getX1() + S, 0.0f);
            s = next != s ? next : nullptr;
        }
    } else {
        float extra = d;
        WindowStack* r = findWindowStack(oldWidth, 0.0f);
        for (WindowStack* s = r; s && extra > 0.0f;) {
            WindowStack* left = findWindowStack(s->getBounds().getX0() - S, 0.0f);
            if (s->isCollapsedHorizontal()) {
                expandWhenAtMinimum(s);
                // Growth goes to squeezed stacks first, from right to left, and each is brought
                // back no further than its minimum. With 70 extra, a stack at 100 with a minimum
                // of 150 takes 50, those right of it shift by 50, and 20 is left.
                const float give = std::min(s->getMinWidth() - s->getBounds().getWidth(), extra);
                // Only width actually given counts: a squeezed stack already wider than
                // its minimum would otherwise add to the extra and push the row's
                // content past its right edge.
                if (give > 0.0f) {
                    shiftRightOf(s->getBounds().getX0(), give, false, s);
                    setX1(s, s->getBounds().getX1() + give);
                    expandWhenAtMinimum(s);
                    extra -= give;
                }
            }
            s = left != s ? left : nullptr;
        }
        // Whatever the squeezed stacks did not need widens the rightmost stack, so the content
        // reaches the row's new right edge.
        if (r && extra > 0.0f) {
            setX1(r, r->getBounds().getX1() + extra);
            if (r->isCollapsedHorizontal())
                expandWhenAtMinimum(r);
        }
    }
    for (const SmartReference<WindowStack>& s : mStacks) {
        const GUIRect b = s->getBounds();
        s->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY0() + H));
    }
    for (const SmartReference<DockSeparator>& s : mSeparators) {
        const GUIRect b = s->getBounds();
        s->setBounds(GUIRect(b.getX0(), 0.0f, b.getX1(), H));
    }
}

// Hands the room of a leaving stack to the others. It must run while that stack still has its old
// rectangle, as the neighbours are found from its edges. Squeezed stacks are restored towards
// their minimum first, and one direct neighbour then gets the rest.
void WindowRow::rebalanceStacks(WindowStack* stack)
{
    if (!stack)
        return;
    const float S = separatorWidth();
    const GUIRect leaving = stack->getBounds();
    // The neighbours and both separators are looked up before anything moves, because the passes
    // below shift the edges these probes depend on.
    WindowStack* L = findWindowStack(leaving.getX0() - S, 0.0f);
    DockSeparator* SL = findSeparator(leaving.getX0() - S, 0.0f);
    WindowStack* R = findWindowStack(leaving.getX1() + S, 0.0f);
    DockSeparator* SR = findSeparator(leaving.getX1(), 0.0f);
    // When the stack is undocked it is still visible here, so a probe may return the leaving stack
    // itself, which must not inherit its own room.
    if (L == stack)
        L = nullptr;
    if (R == stack)
        R = nullptr;
    // One separator goes with the stack, so its width is free too: a stack 200 wide beside a 4
    // wide separator frees 204.
    float free = leaving.getWidth() + S;

    // Squeezed stacks right of the leaving one take their room first, moving left.
    for (WindowStack* s = findWindowStack(getBounds().getWidth(), 0.0f);
         s && s != stack && s->getBounds().getX0() > leaving.getX0() && free > 0.0f;) {
        if (s->isCollapsedHorizontal()) {
            // Suppose the leaving stack is at 0 to 200, another at 204 to 304, and a squeezed one
            // at 308 to 408 with a minimum of 150. It takes 50: the middle stack shifts to 154 to
            // 254, the squeezed one grows leftwards to 258 to 408, and 154 of the 204 stays free.
            const float give = std::min(s->getMinWidth() - s->getBounds().getWidth(), free);
            if (give > 0.0f) {
                const float sx = s->getBounds().getX0();
                for (const SmartReference<WindowStack>& o : mStacks)
                    if (o.get() != s && o.get() != stack && o->getBounds().getX0() > leaving.getX0() &&
                        o->getBounds().getX0() < sx)
                        shiftX(o.get(), -give);
                for (const SmartReference<DockSeparator>& o : mSeparators)
                    if (o->getBounds().getX0() > leaving.getX0() && o->getBounds().getX0() < sx)
                        shiftX(o.get(), -give);
                setX0(s, sx - give);
                expandWhenAtMinimum(s);
                free -= give;
            }
        }
        WindowStack* next = findWindowStack(s->getBounds().getX0() - S, 0.0f);
        s = next != s ? next : nullptr;
    }
    // Then squeezed stacks left of it, moving right.
    for (WindowStack* s = L; s && free > 0.0f;) {
        if (s->isCollapsedHorizontal()) {
            const float give = std::min(s->getMinWidth() - s->getBounds().getWidth(), free);
            if (give > 0.0f) {
                const float sx = s->getBounds().getX0();
                // Read anew in each round, since an earlier round may have widened or shifted L.
                // It bounds the pieces between s and the gap, which move right to make room for s
                // to grow.
                const float lr = L->getBounds().getX1();
                for (const SmartReference<WindowStack>& o : mStacks)
                    if (o.get() != s && o.get() != stack && o->getBounds().getX0() > sx && o->getBounds().getX0() < lr)
                        shiftX(o.get(), give);
                for (const SmartReference<DockSeparator>& o : mSeparators)
                    if (o->getBounds().getX0() > sx && o->getBounds().getX0() < lr)
                        shiftX(o.get(), give);
                setX1(s, s->getBounds().getX1() + give);
                expandWhenAtMinimum(s);
                free -= give;
            }
        }
        WindowStack* next = findWindowStack(s->getBounds().getX0() - S, 0.0f);
        s = next != s ? next : nullptr;
    }
    // The left neighbour is preferred. It widens over the gap up to the separator on the far side,
    // so the left separator goes and the right one stays to divide it from the next stack.
    if (L) {
        removeSeparator(SL);
        if (free > 0.0f)
            setX1(L, L->getBounds().getX1() + free);
        if (L->isCollapsedHorizontal())
            expandWhenAtMinimum(L);
    } else {
        // With no stack to the left, the right neighbour grows leftwards instead and the separator
        // between them goes. If there is no right neighbour either, nothing is resized.
        removeSeparator(SR);
        if (free > 0.0f && R)
            setX0(R, R->getBounds().getX0() - free);
        if (R && R->isCollapsedHorizontal())
            expandWhenAtMinimum(R);
    }
}

// ---- Undocking ----

GUIRoot* WindowRow::getRoot() const { return dock::rootOf(this); }

// Undocks a stack into a frame of its own: its room is handed out, it is taken from the row,
// restored to its default size and passed to createFloatingFrame(). The order matters, because
// rebalancing needs the stack's old place and removeStack() cuts its callbacks before it can
// belong elsewhere.
void WindowRow::onStackRemoval(WindowStack* stack, bool dragging, bool rightOfPointer)
{
    if (!stack)
        return;
    // The last stack of a frame stays; and without a way to make a frame nothing moves.
    if ((stack->soleVisibleStack() && mStacks.size() == 1) || !WindowStack::createFloatingFrame)
        return;
    // removeStack() drops the row's reference, so this one keeps the stack alive until the frame
    // has been tried.
    SmartReference<WindowStack> keep(stack);
    const GUIRect before = stack->getBounds();
    if (getStackCount(true) >= 2)
        rebalanceStacks(stack);
    removeStack(keep);
    stack->expandVertical();
    stack->setBounds(GUIRect(before.getX0(), before.getY0(), before.getX0() + stack->getDefaultWidth(),
                             before.getY0() + stack->getDefaultHeight()));
    stack->expandHorizontal();
    stack->hideUndockButton();
    if (!WindowStack::createFloatingFrame(stack, rightOfPointer, dragging)) {
        // No frame: the stack comes back at the row's right end rather than being lost.
        Log::error("WindowRow - could not make a frame for an undocked stack; it stays docked");
        // Sets up again the callbacks that removeStack() cleared and, in a collapsed row,
        // collapses the stack vertically again.
        addStack(keep);
        redockAtRightEnd(keep);
        return;
    }
    // The column may drop this row (and replace its callbacks) while it handles the
    // request: run a copy, and keep the row alive until it returns.
    SmartReference<WindowRow> self(this);
    // Hidden stacks do not count, so a row left with nothing but hidden stacks also asks to be
    // removed.
    if (getStackCount(true) == 0) {
        if (Function<void(bool)> cb = removalCallback)
            cb(dragging);
    }
}

// Only passes the request upwards; the row's own collapsed state does not change until collapse()
// is called on it.
void WindowRow::onStackCollapse(WindowStack*)
{
    SmartReference<WindowRow> self(this);
    if (Function<void()> cb = collapseCallback)
        cb();
}

void WindowRow::onStackExpand(WindowStack*)
{
    SmartReference<WindowRow> self(this);
    if (Function<void()> cb = expandCallback)
        cb();
}

// ---- Drawing ----

void WindowRow::drawSelf() const
{
    // An expanded row draws no background of its own; a collapsed one gets a band 4 high across
    // its width.
    if (!mCollapsed)
        return;
    const GUIRect& b = getBounds();
    dock::drawStretched(mBackgroundTexture.get(), GUIRect(0.0f, b.getY0(), b.getWidth(), b.getY0() + 4.0f));
}

void WindowRow::drawSelfPost() const
{
    // The validity flag matters only while a highlight is shown, where it picks between the
    // accepting and the refusing texture.
    if (mHoverShown)
        dock::drawStretched(mHoverValid ? mValidTexture.get() : mInvalidTexture.get(), mHoverRect);
}

}  // namespace qorv
