// Docking a dragged frame's row into a row: stacking into one of its stacks, or docking
// its stacks beside the row's own at either end or at a separator.

#include "core/Log.h"
#include "gui/docking/DockHelpers.h"
#include "gui/docking/DockSeparator.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {
using dock::setX1;
using dock::shiftX;
// Reach of the end zones in the row's own coordinates. Both besidePlace and testRowDrop compare
// against it without an outer limit, so a point past either end still counts as that end.
constexpr float kRowDropEndZone = 3.0f;



// The visible stacks of a row from left to right.
std::vector<WindowStack*> rowDropVisibleByX(const WindowRow& row)
{
    // The row's list order is not the screen order: docking appends arrivals to the list wherever
    // they land. Code that squeezes or moves stacks from one side has to walk this sorted list
    // instead.
    return dock::shownAlong<WindowStack>(row.getStacks(), &GUIRect::getX0);
}
}  // namespace

void WindowRow::clearHover()
{
    // A hover may have lit the row's own rectangle or one of its stacks, so both are reset.
    mHoverShown = mHoverValid = false;
    for (const SmartReference<WindowStack>& s : mStacks)
        s->clearHover();
}

float WindowRow::availableRoom() const
{
    // The width left over if every visible stack were squeezed. A 606 wide row with three stacks
    // and two 3 point separators gives 606 - 300 - 6 = 300. The result is negative when the row is
    // narrower than its squeezed stacks.
    return getBounds().getWidth() - kSqueezedWidth * float(getStackCount(true)) - separatorWidth() * float(mSeparators.size());
}

std::pair<bool, float> WindowRow::hasAvailableSpace(const WindowRow* dragged) const
{
    const float room = availableRoom();
    const float n = dragged ? float(dragged->getStackCount(true)) : 0.0f;
    // Each dragged stack is counted squeezed and with one separator: with a room of 300, two need
    // 206 and fit, three need 309 and do not. A null row counts as no stacks, which fits while the
    // room is not negative.
    return {n * (kSqueezedWidth + separatorWidth()) <= room, room};
}

bool WindowRow::inSeparatorZone(const DockSeparator* p, float lx, float ly, float t) const
{
    const GUIRect& b = p->getBounds();
    // The zone reaches 2t past both sides but not above or below. With t = 3, a separator at
    // 200..203 is hit from 194 to 209.
    return lx >= b.getX0() - 2.0f * t && lx <= b.getX1() + 2.0f * t && ly >= b.getY0() && ly <= b.getY1();
}

WindowRow::Incoming WindowRow::Incoming::of(const WindowRow& row)
{
    // Minimum widths are gathered from left to right because widthForStacks squeezes from the
    // front. dockHorizontal builds its list in the same order, so the count of squeezed stacks
    // means the same stacks in both.
    Incoming in;
    for (const WindowStack* s : rowDropVisibleByX(row))
        in.minWidths.push_back(s->getMinWidth());
    in.minHeight = row.getMinHeight();
    in.stackable = row.isStackable();
    in.toolbar = row.isToolbar();
    return in;
}

// Expects a point in the row's own coordinates. The ends are tested before the separators and win
// where zones overlap, and y matters for separators alone. On false, side is left unset; the
// separator pointer is written just for Side::Separator.
bool WindowRow::besidePlace(float x, float y, Side& side, const DockSeparator** separator) const
{
    const float W = getBounds().getWidth();
    if (x <= kRowDropEndZone) {
        side = Side::Left;
        return true;
    }
    if (x >= W - kRowDropEndZone) {
        side = Side::Right;
        return true;
    }
    const float t = std::ceil(separatorWidth() * mPointToPixel);
    for (const SmartReference<DockSeparator>& q : mSeparators)
        if (inSeparatorZone(q.get(), x, y, t)) {
            side = Side::Separator;
            if (separator)
                *separator = q.get();
            return true;
        }
    return false;
}

bool WindowRow::besideFits(const Incoming& incoming, float x, float y) const
{
    Side side;
    // The order of these tests matters: side is read below, and it has a value only once
    // besidePlace has returned true.
    if (incoming.minWidths.empty() || widthForStacks(incoming.minWidths) < 0.0f || !besidePlace(x, y, side, nullptr))
        return false;
    // An empty row is filled from an end only.
    return getStackCount(true) > 0 || side != Side::Separator;
}

// Decides what a drop at this point would do without changing anything. checkHover and checkDrop
// both go through it, so the highlight and the drop follow the same choice. Beside is tried before
// stacking, and a row that can auto-resize takes neither.
WindowRow::Drop WindowRow::planDrop(int x, int y, const Incoming& incoming, bool beside, bool stack, float slack) const
{
    if (canAutoResize())
        return {};
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    if (beside && besideFits(incoming, lx, ly))
        return {Drop::Beside, nullptr};
    if (!stack || !incoming.stackable || incoming.minWidths.size() != 1)
        return {};
    // The first stack low enough decides the room; a collapsed strip takes nothing.
    const bool room = availableRoom() >= kSqueezedWidth + separatorWidth();
    for (const SmartReference<WindowStack>& s : mStacks) {
        // How much taller the incoming minimum height is than this stack. A stack that is too low
        // by more than slack is passed over, and the search goes on.
        const float over = incoming.minHeight - s->getBounds().getHeight();
        if (!(over <= 0.0f || over <= slack))
            continue;
        // Stacking adds no width, yet it is refused unless one more squeezed stack and its
        // separator would fit. Stacks of 134, 134 and 135 make a 409 wide row with room 103, just
        // enough; three of 134 leave 102 and refuse.
        if (!room)
            return {};
        if (s->isCollapsedVertical())
            continue;
        // The stack is given the caller's point, not the row-local one used for the beside test.
        if (!s->isCollapsedHorizontal() && s->overTabStrip(x, y))
            return {Drop::Stack, s.get()};
    }
    return {};
}

// True means that something was lit, not that the drop would be accepted: acceptance is carried by
// the valid flag of the row or of the stack. A previous highlight is not reset here; clearHover
// does that.
bool WindowRow::checkHover(int x, int y, const Incoming& incoming, bool beside, bool stack, float slack)
{
    const Drop plan = planDrop(x, y, incoming, beside, stack, slack);
    if (plan.kind == Drop::Stack)
        return plan.stack->checkHover(x, y, true);
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    // Docking beside lights its place: the separator's rectangle, or a strip at the end.
    auto showPlace = [&](bool valid) {
        Side side;
        const DockSeparator* p = nullptr;
        if (!besidePlace(lx, ly, side, &p))
            return false;
        const float W = getBounds().getWidth(), H = getBounds().getHeight(), S = separatorWidth();
        mHoverRect = side == Side::Separator ? p->getBounds()
                                             : (side == Side::Left ? GUIRect(0.0f, 0.0f, S, H) : GUIRect(W - S, 0.0f, W, H));
        // The rectangle was built in the row's coordinates and is moved into its parent's. For a
        // row at (10, 20), a separator at 200..203 is lit at 210..213.
        mHoverRect.shift(getBounds().getX0(), getBounds().getY0());
        mHoverShown = true;
        mHoverValid = valid;
        return true;
    };
    if (plan.kind == Drop::Beside)
        return showPlace(!incoming.toolbar);
    // Refused: the tab strip or the separator under the point shows it. The ends show
    // nothing (the column's and the dock's own zones lie over them).
    if (incoming.stackable)
        for (const SmartReference<WindowStack>& s : mStacks)
            if (!s->isCollapsedVertical() && s->overTabStrip(x, y))
                return s->checkHover(x, y, false);
    // The same reach as in besidePlace, so a separator found here is also a place showPlace can
    // light.
    const float t = std::ceil(separatorWidth() * mPointToPixel);
    for (const SmartReference<DockSeparator>& p : mSeparators)
        if (inSeparatorZone(p.get(), lx, ly, t))
            return showPlace(false);
    return false;
}

bool WindowRow::checkHover(int x, int y, WindowRow* dragged, bool first, bool second, float slack, float)
{
    // The null test has to come first, as Incoming::of dereferences the row. Docking beside is
    // always allowed here, while stacking needs both flags.
    return dragged && checkHover(x, y, Incoming::of(*dragged), true, first && second, slack);
}

bool WindowRow::checkDrop(int x, int y, WindowRow* dragged, bool beside, bool stack, float slack)
{
    if (!dragged || dragged == this)
        return false;
    // The plan is worked out afresh from the drop point, so a drop does not depend on an earlier
    // hover.
    const Drop plan = planDrop(x, y, Incoming::of(*dragged), beside, stack, slack);
    if (plan.kind == Drop::Beside) {
        float lx = float(x), ly = float(y);
        makeLocalSpace(lx, ly);
        return dockHorizontal(dragged, lx, ly);
    }
    if (plan.kind != Drop::Stack)
        return false;
    // There is exactly one visible stack here, since planDrop answers Stack just for a single
    // incoming width.
    WindowStack* incoming = rowDropVisibleByX(*dragged).front();
    // Read before the drop, which moves the windows out of this stack and with them its minimum
    // width.
    const float m = incoming->getMinWidth();
    if (!plan.stack->checkDrop(x, y, incoming))
        return false;
    // If a 120 wide stack takes content with a minimum of 180, it is taken out and docked again
    // with room for it. That moves its neighbours, so it is done only when docking beside is
    // allowed.
    if (m > plan.stack->getBounds().getWidth() && beside)
        adjustStacks(plan.stack);
    return true;
}

// Returns the exact width the arrivals will occupy, or -1 when there are none or they do not fit
// even squeezed. The count of squeezed stacks is optional and stays untouched when the list is
// empty.
float WindowRow::widthForStacks(const std::vector<float>& minWidths, unsigned* squeezed) const
{
    if (minWidths.empty())
        return -1.0f;
    // What the incoming stacks fill: their minimum widths with one separator each (none
    // for the first when the row is empty); stacks squeezed from the left while that
    // is too much.
    const float S = separatorWidth();
    float need = float(minWidths.size()) * S - (getStackCount(true) > 0 ? 0.0f : S);
    for (float m : minWidths)
        need += m;
    const float room = availableRoom();
    unsigned k = 0;
    for (size_t i = 0; need > room && i < minWidths.size(); ++i) {
        // Trading a minimum width for the squeezed one, with room 300: two stacks of 150 need 306,
        // and squeezing the first gives 256, so k = 1. Three of 150 need 459, then 409, 359 and
        // 309, which is still too much.
        need -= minWidths[i] - kSqueezedWidth;
        k = unsigned(i + 1);
    }
    if (squeezed)
        *squeezed = k;
    return need > room ? -1.0f : need;
}

bool WindowRow::testRowDrop(int x, int y, float width, bool skipWidthTest) const
{
    if (canAutoResize())
        return false;
    const float W = getBounds().getWidth();
    // The width is compared with what the row could give up by squeezing: 606 - 306 = 300, so 400
    // is refused unless the test is skipped.
    if (!skipWidthTest && width > W - getMinCollapsedWidth())
        return false;
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    if (lx <= kRowDropEndZone || lx >= W - kRowDropEndZone)
        return true;
    // One separator width on either side, narrower than the zone besidePlace uses.
    const float t = separatorWidth();
    return std::any_of(mSeparators.begin(), mSeparators.end(), [&](const auto& p) {
        const GUIRect& b = p->getBounds();
        return lx >= b.getX0() - t && lx <= b.getX1() + t && ly >= b.getY0() && ly <= b.getY1();
    });
}

// Takes a point in the row's coordinates. It computes the width needed, picks the place, opens a
// gap of exactly that width among the row's stacks and separators, then moves the arrivals in.
// Every refusal comes before the first move, so on false both rows are as they were.
bool WindowRow::dockHorizontal(WindowRow* dragged, float x, float y)
{
    if (!dragged || dragged == this)
        return false;
    const float S = separatorWidth();
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const unsigned visible = getStackCount(true);
    const std::vector<WindowStack*> incoming = rowDropVisibleByX(*dragged);
    const unsigned n = unsigned(incoming.size());
    if (n == 0)
        return false;
    std::vector<float> minWidths;
    for (const WindowStack* s : incoming)
        minWidths.push_back(s->getMinWidth());
    unsigned k = 0;  // the first k incoming stacks come in squeezed
    const float need = widthForStacks(minWidths, &k);
    if (need < 0.0f)
        return false;

    using Where = Side;
    Where where;
    const DockSeparator* p = nullptr;
    if (!besidePlace(x, y, where, &p))
        return false;

    if (visible == 0) {
        if (where == Where::Separator)
            return false;
        // An empty row: the first incoming stack takes the whole row; the others follow
        // at its right end (the dragged row keeps what does not fit).
        SmartReference<WindowStack> first(incoming[0]);
        dragged->removeStack(first);
        addStack(first);
        first->setBounds(GUIRect(0.0f, 0.0f, W, H));
        if (first->getMinWidth() > W)
            first->collapseHorizontal();
        // The row now holds a stack, so the nested call takes the normal path, and x = W selects
        // the right end.
        if (dragged->getStackCount(true) > 0)
            dockHorizontal(dragged, W, 0.0f);
        showUndockButton();
        return true;
    }

    float slackSum = 0.0f;
    for (const SmartReference<WindowStack>& s : mStacks)
        if (!s->getHidden() && !s->isCollapsedHorizontal())
            slackSum += s->getBounds().getWidth() - s->getMinWidth();
    // Stacks 200 wide with minimums 150, 120 and 100 have 50 + 80 + 100 = 230 to give. A need of
    // 103 is met by narrowing them to no less than their minimums; a need of 256 has to squeeze.
    const bool bySlack = slackSum >= need;
    auto stackAt = [this](float sx) { return findWindowStack(sx, 0.0f); };
    // The walks go over the stacks in their order before anything moves: a stack moved
    // aside may cover the point the next lookup would use.
    const std::vector<WindowStack*> order = rowDropVisibleByX(*this);
    // Slack above a stack's minimum; a squeezed stack has none to give (taking its
    // negative slack would widen it past what the others give up).
    auto slackTake = [](const WindowStack* s, float remaining) {
        return s->isCollapsedHorizontal() ? 0.0f : std::max(0.0f, std::min(remaining, s->getBounds().getWidth() - s->getMinWidth()));
    };
    auto squeezeFromLeft = [&]() {
        float remaining = need;
        for (WindowStack* s : order) {
            if (remaining <= 0.0f)
                break;
            // Each stack gives down to the squeezed width before the next is touched. A need of
            // 256 from three stacks of 200 takes 100, 100 and 56, leaving 100, 100 and 144.
            // Everything to the right closes up, so the whole gap ends up at the right end.
            const float take = std::min(remaining, s->getBounds().getWidth() - kSqueezedWidth);
            const float sx = s->getBounds().getX0();
            for (const SmartReference<WindowStack>& o : mStacks)
                if (o.get() != s && !o->getHidden() && o->getBounds().getX0() > sx)
                    shiftX(o.get(), -take);
            for (const SmartReference<DockSeparator>& o : mSeparators)
                if (o->getBounds().getX0() > sx)
                    shiftX(o.get(), -take);
            setX1(s, s->getBounds().getX1() - take);
            if (s->getMinWidth() > s->getBounds().getWidth())
                s->collapseHorizontal();
            remaining -= take;
        }
    };

    float x0 = 0.0f;          // where the incoming stacks start
    bool separatorFirst = false;  // each incoming stack comes after its separator
    const WindowStack* L = nullptr;
    if (where == Where::Left) {
        if (bySlack) {
            float remaining = need;
            for (WindowStack* s : order) {
                if (remaining <= 0.0f)
                    break;
                const float take = slackTake(s, remaining);
                const float sx = s->getBounds().getX0();
                for (const SmartReference<DockSeparator>& o : mSeparators)
                    if (o->getBounds().getX0() < sx)
                        shiftX(o.get(), take);
                setX1(s, s->getBounds().getX1() - take);
                // The left edge moves by what is still needed, the right edge by what later stacks
                // will give. With need 103, a stack at 0..200 giving 50 becomes 103..253, and the
                // next gives 53 and becomes 256..403. Subtracting take before this shift would
                // break the tiling.
                shiftX(s, remaining);
                remaining -= take;
            }
        } else {
            // Squeezing leaves the gap at the right end, so everything then moves right by need to
            // open it at the left.
            squeezeFromLeft();
            for (const SmartReference<WindowStack>& o : mStacks)
                shiftX(o.get(), need);
            for (const SmartReference<DockSeparator>& o : mSeparators)
                shiftX(o.get(), need);
        }
        x0 = 0.0f;
    } else if (where == Where::Right) {
        if (bySlack) {
            float remaining = need;
            for (auto it = order.rbegin(); it != order.rend() && remaining > 0.0f; ++it) {
                WindowStack* s = *it;
                const float take = slackTake(s, remaining);
                const float sx = s->getBounds().getX0();
                for (const SmartReference<DockSeparator>& o : mSeparators)
                    if (o->getBounds().getX0() > sx)
                        shiftX(o.get(), -take);
                setX1(s, s->getBounds().getX1() - take);
                // Reduced before the shift, the reverse of the left end: the right edge must move
                // by the full amount and the left edge by what remains. With need 103, a stack at
                // 406..606 giving 100 becomes 403..503, and its neighbour gives the last 3.
                remaining -= take;
                shiftX(s, -remaining);
            }
        } else {
            squeezeFromLeft();
        }
        x0 = W - need;
        separatorFirst = true;
    } else if (bySlack) {
        L = stackAt(p->getBounds().getX0());
        // The starting position is kept because the separator itself moves left as stacks give
        // way. Comparing with its current position could change which side a stack belongs to
        // halfway through.
        const float px = p->getBounds().getX0();
        float remaining = need;
        // Stacks left of the separator narrow keeping their left edge and everything up
        // to the separator follows them left; stacks right of it narrow keeping their
        // right edge and everything from the separator on follows them right.
        auto give = [&](WindowStack* s) {
            const float take = slackTake(s, remaining);
            if (take <= 0.0f)
                return;
            const float sx = s->getBounds().getX0();
            if (sx < px) {
                for (const SmartReference<DockSeparator>& o : mSeparators)
                    if (o->getBounds().getX0() > sx && o->getBounds().getX0() <= px)
                        shiftX(o.get(), -take);
                for (const SmartReference<WindowStack>& o : mStacks)
                    if (o.get() != s && o->getBounds().getX0() > sx && o->getBounds().getX0() < px)
                        shiftX(o.get(), -take);
                setX1(s, s->getBounds().getX1() - take);
            } else {
                for (const SmartReference<DockSeparator>& o : mSeparators)
                    if (o.get() != p && o->getBounds().getX0() > px && o->getBounds().getX0() < sx)
                        shiftX(o.get(), take);
                for (const SmartReference<WindowStack>& o : mStacks)
                    if (o.get() != s && o->getBounds().getX0() > px && o->getBounds().getX0() < sx)
                        shiftX(o.get(), take);
                GUIRect b = s->getBounds();
                b.setPos(b.getX0() + take, b.getY0(), b.getX1(), b.getY1());
                s->setBounds(b);
            }
            remaining -= take;
        };
        for (WindowStack* s : order)
            if (remaining > 0.0f)
                give(s);
        // The old separator stays next to L and the arrivals follow it, each with its own
        // separator behind. With L narrowed to 0..150, the gap for a need of 103 runs from 153 to
        // 256.
        x0 = L ? L->getBounds().getX1() + S : 0.0f;
    } else {
        // Looked up before squeezing, while the separator still marks the place; afterwards L may
        // have moved, so its edges are read again.
        L = stackAt(p->getBounds().getX0() - S);
        squeezeFromLeft();
        const float lx0 = L ? L->getBounds().getX0() : -1.0f;  // after L moved
        // The gap is moved from the right end to just behind L. The old separator shifts too, so
        // the arrivals bring their separators in front: with L at 0..100 and need 256, it goes
        // from 100 to 356.
        for (const SmartReference<WindowStack>& o : mStacks)
            if (o->getBounds().getX0() > lx0)
                shiftX(o.get(), need);
        for (const SmartReference<DockSeparator>& o : mSeparators)
            if (o->getBounds().getX0() > lx0)
                shiftX(o.get(), need);
        x0 = L ? L->getBounds().getX1() + S : 0.0f;
        separatorFirst = true;
    }

    // Moving in, left to right, each with its separator; the gap is filled exactly.
    float px = x0;
    for (unsigned i = 0; i < n; ++i) {
        // Holds the stack while it passes between rows and belongs to neither.
        SmartReference<WindowStack> s(incoming[i]);
        const bool squeezed = i < k;
        const float w = squeezed ? kSqueezedWidth : s->getMinWidth();
        dragged->removeStack(s);
        addStack(s);
        SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::Vertical, false));
        if (separatorFirst) {
            if (where == Where::Right) {
                separator->setBounds(GUIRect(px, 0.0f, px + S, H));
                s->setBounds(GUIRect(px + S, 0.0f, px + S + w, H));
            } else {
                // Here px is already one separator width past L, so the separator goes back into
                // that space. At the right end px is the old content's edge, and the separator
                // starts there.
                separator->setBounds(GUIRect(px - S, 0.0f, px, H));
                s->setBounds(GUIRect(px, 0.0f, px + w, H));
            }
        } else {
            s->setBounds(GUIRect(px, 0.0f, px + w, H));
            separator->setBounds(GUIRect(px + w, 0.0f, px + w + S, H));
        }
        // The state is set both ways, since a stack may arrive squeezed from its old row and now
        // have its full minimum width.
        if (squeezed)
            s->collapseHorizontal();
        else
            s->expandHorizontal();
        addSeparator(separator);
        px += w + S;
    }
    showUndockButton();
    return true;
}

// Expects a stack already removed from this row. dockHorizontal takes a row, so the stack travels
// in a temporary one. Its new width normally comes from its minimum width rather than from rect; y
// = 0 lies within the height of separators that span the row.
void WindowRow::redockStack(const SmartReference<WindowStack>& stack, const GUIRect& rect, float x)
{
    SmartReference<WindowRow> carrier(new WindowRow(mPointToPixel));
    carrier->setBounds(rect);
    stack->setBounds(rect);
    carrier->addStack(stack);
    if (dockHorizontal(carrier.get(), x, 0.0f))
        return;
    // No room at that place: back in at the row's right end, squeezed to fit.
    carrier->removeStack(stack);
    addStack(stack);
    redockAtRightEnd(stack);
}

void WindowRow::adjustStacks(WindowStack* stack)
{
    if (!stack)
        return;
    const float S = separatorWidth();
    const float W = getBounds().getWidth();
    // Keeps the stack alive between its removal and its return, as the raw pointer is still used
    // after removeStack.
    SmartReference<WindowStack> keep(stack);
    const GUIRect b = stack->getBounds();
    // The neighbours are found by probing one separator width past each edge, which has to happen
    // while the stack is still in place.
    const WindowStack* L = findWindowStack(b.getX0() - S, 0.0f);
    const WindowStack* R = findWindowStack(b.getX1() + S, 0.0f);
    if (L == stack)
        L = nullptr;
    if (R == stack)
        R = nullptr;
    if (getStackCount(true) > 1)
        rebalanceStacks(stack);
    removeStack(keep);
    // Without a left neighbour the stack goes to the left end, without a right one to the right
    // end, otherwise to the separator behind L. The edge of L is read here because removal and
    // rebalancing may have moved it.
    const float x = !L ? 0.0f : (R ? L->getBounds().getX1() + S : W);
    redockStack(keep, GUIRect(0.0f, 0.0f, stack->getMinWidth(), stack->getMinHeight()), x);
}

// Puts a stack back near the place its last bounds describe, by turning them into a docking point:
// one of the ends, or the separator nearest to its old left edge.
void WindowRow::enableStack(WindowStack* stack)
{
    if (!stack)
        return;
    const float S = separatorWidth();
    const float W = getBounds().getWidth();
    SmartReference<WindowStack> keep(stack);
    const GUIRect last = stack->getBounds();
    const float x0 = last.getX0(), x1 = last.getX1();
    removeStack(keep);
    float x = 0.0f;
    // One separator width inside the end is still meant as the end: with S = 3, a stack last at
    // 406..606 in a 606 wide row gives x = 603, which besidePlace reads as the right end.
    if (x0 >= 0.0f && x0 <= S) {
        x = S;
    } else if (x1 <= W && x1 >= W - S) {
        x = W - S;
    } else {
        const DockSeparator* best = nullptr;
        for (const SmartReference<DockSeparator>& p : mSeparators) {
            const float d = std::fabs(p->getBounds().getX0() - x0);
            // A separator must also be closer than the row's left end, which is x0 away. With x0 =
            // 50 and a separator at 200, the distance 150 is too far and x stays 0, the left end;
            // with x0 = 203 the distance is 3 and the separator is taken.
            if (d < x0 && (!best || d < std::fabs(best->getBounds().getX0() - x0)))
                best = p.get();
        }
        if (best)
            x = best->getBounds().getX0();
    }
    redockStack(keep, GUIRect(0.0f, 0.0f, last.getWidth(), last.getHeight()), x);
}

}  // namespace qorv
