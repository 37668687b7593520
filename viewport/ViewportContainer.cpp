/*
 * Lays out viewports in a tree of nodes inside one editor window, with draggable separators on the
 * lines between them. The separators are derived from the tree: setBounds, deserialize and each
 * drag step refill mSeparators from it. A press saves the world rectangles of the lines that
 * continue the pressed one, a drag resizes the nodes on both sides, and the release may snap to a
 * parallel line. Because a rebuild swaps the separator list in mid-drag, the group is kept as
 * rectangles and found again by position. A maximized viewport leaves its node and covers the
 * hidden tree until restored.
 */
#include "viewport/ViewportContainer.h"

#include "gui/GUI.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportNode.h"
#include "viewport/ViewportSeparator.h"
#include "viewport/ViewportSettingsWindow.h"

#include <cmath>
#include <limits>
#include <string>

namespace qorv {

// One flag shared by all containers, true from a separator press until the release.
bool ViewportContainer::mHasSelectedSeparator = false;

namespace {

// An absolute tolerance, equal to the float step just above 1. From 2 upwards neighbouring floats
// lie further apart than this, so at ordinary coordinates the comparisons below amount to exact
// equality.
constexpr float kContainerEpsilon = 1.1920929e-7f;
// How close (points) a dragged line comes to a parallel separator before it snaps.
constexpr float kSnapDistance = 10.0f;

bool containerSame(float a, float b) { return std::fabs(a - b) <= kContainerEpsilon; }

bool sameRect(const GUIRect& a, const GUIRect& b)
{
    return containerSame(a.getX0(), b.getX0()) && containerSame(a.getWidth(), b.getWidth()) && containerSame(a.getY0(), b.getY0()) &&
           containerSame(a.getHeight(), b.getHeight());
}

}  // namespace

ViewportContainer::ViewportContainer() : Window("Viewport")
{
    setText("Viewport");
    setMinimumWidth(50.0f);
    setMinimumHeight(50.0f);
    setDefaultWidth(200.0f);
    setDefaultHeight(100.0f);
    setStackable(false);
    setSerializeHidden(false);
    ViewportSeparator::loadThickness();
}

ViewportContainer::~ViewportContainer() = default;

// Takes the lowest free number: with viewportcontainer0 and viewportcontainer2 registered, the new
// one becomes viewportcontainer1. Without an Editor the container is returned unregistered.
SmartReference<ViewportContainer> ViewportContainer::createRegistered()
{
    SmartReference<ViewportContainer> container(new ViewportContainer());
    if (Editor* editor = Editor::Main) {
        int32_t n = 0;
        while (editor->getWindow("viewportcontainer" + std::to_string(n)))
            ++n;
        editor->registerWindow("viewportcontainer" + std::to_string(n), SmartReference<Window>(container.get()));
    }
    return container;
}

// ---- Window ----

void ViewportContainer::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    // The tree must have its new bounds before the separators are rebuilt from it.
    if (mRoot)
        mRoot->setBounds(rect);
    rebuildSeparators();
    if (mMaximizedViewport) {
        // Back on top of the separators, over the whole container.
        SmartReference<Viewport> viewport = mMaximizedViewport;
        remove(SmartReference<Control>(viewport.get()));
        // The viewport is a direct child of the container while maximized, so its rectangle is
        // local and starts at 0,0 wherever rect lies.
        viewport->setBounds(GUIRect(0.0f, 0.0f, rect.getWidth(), rect.getHeight()));
        add(SmartReference<Control>(viewport.get()));
    }
}

float ViewportContainer::getMinWidth() const { return mRoot ? mRoot->getMinWidth() : 0.0f; }
float ViewportContainer::getMinHeight() const { return mRoot ? mRoot->getMinHeight() : 0.0f; }

// With two viewports and one maximized this gives 1 + 1 = 2. Without the extra one, maximize would
// see a count of 1, return early and never restore.
int32_t ViewportContainer::getViewportCount() const
{
    // The maximized viewport has left its node for the while; it still counts.
    return (mRoot ? mRoot->getViewportCount() : 0) + (mMaximizedViewport ? 1 : 0);
}

void ViewportContainer::onDestroy()
{
    // Its viewports go with it: ids left registered would shift every later layout's ids.
    reset();
    // The id is given up only if it still leads to this container, so another window registered
    // under it stays.
    if (Editor* editor = Editor::Main; editor && !getId().empty() && editor->getWindow(getId()) == this)
        editor->unregisterWindow(getId());
}

// ---- Maximize ----

void ViewportContainer::maximize(ViewportNode* node)
{
    // A lone viewport already fills the container.
    if (getViewportCount() == 1)
        return;
    // Works as a toggle: while something is maximized, the call restores it and ignores which node
    // was passed.
    if (mMaximizedViewport) {
        restoreMaximized();
        return;
    }
    if (!node || !node->getViewport())
        return;
    // takeViewport empties the node, which stays in the tree as the place to put the viewport
    // back.
    maximizeViewport(node, node->takeViewport());
}

// Expects a viewport already taken out of its node. Both maximize and the replacement of a
// maximized viewport in handleEvent end here, so the node is remembered and the tree hidden in one
// place.
void ViewportContainer::maximizeViewport(ViewportNode* node, const SmartReference<Viewport>& viewport)
{
    if (!node || !viewport)
        return;
    viewport->setBounds(GUIRect(0.0f, 0.0f, getBounds().getWidth(), getBounds().getHeight()));
    add(SmartReference<Control>(viewport.get()));
    Viewport::setCurrentViewport(viewport.get());
    // Splitting or removing the maximized viewport would change a tree nobody sees.
    viewport->splitVerticalHandler = nullptr;
    viewport->splitHorizontalHandler = nullptr;
    viewport->removeHandler = nullptr;
    mMaximizedNode = node;
    mMaximizedViewport = viewport;
    if (mRoot)
        mRoot->setHidden(true);
    for (const SmartReference<ViewportSeparator>& separator : mSeparators)
        separator->setHidden(true);
}

void ViewportContainer::restoreMaximized()
{
    if (!mMaximizedViewport)
        return;
    // The local reference keeps the viewport alive between clearing the member and handing it back
    // to its node.
    SmartReference<Viewport> viewport = mMaximizedViewport;
    ViewportNode* node = mMaximizedNode;
    remove(SmartReference<Control>(viewport.get()));
    // Cleared before the node gets the viewport back, so getViewportCount does not count it twice.
    mMaximizedViewport = nullptr;
    mMaximizedNode = nullptr;
    if (node)
        node->setViewport(viewport.get());
    if (mRoot)
        mRoot->setHidden(false);
    for (const SmartReference<ViewportSeparator>& separator : mSeparators)
        separator->setHidden(false);
}

// ---- Tree ----

void ViewportContainer::resetRoot(Viewport* viewport)
{
    // The old tree goes first, as reset works on the current mRoot and would otherwise tear down
    // the new one.
    reset();
    mRoot = new ViewportNode();
    // The qualified call runs the base class version, so the node takes over the rectangle without
    // any resizing logic of its own. It has no viewport yet at this point.
    if (viewport)
        mRoot->Control::setBounds(viewport->getBounds());
    mRoot->setViewport(viewport);
    add(SmartReference<Control>(mRoot.get()));
}

// Does nothing without a root. It leaves mSeparators alone; the next rebuildSeparators replaces
// them.
void ViewportContainer::reset()
{
    if (!mRoot)
        return;
    // A maximized viewport is outside the tree, so resetting the nodes does not cover it. Its
    // removal, its registration and its settings window are dealt with here.
    if (mMaximizedViewport) {
        remove(SmartReference<Control>(mMaximizedViewport.get()));
        Editor* editor = Editor::Main;
        // This may refer to a string inside the viewport, so it has to be used before
        // mMaximizedViewport is released below.
        const std::string& id = mMaximizedViewport->getId();
        if (editor && editor->getWindow(id) == mMaximizedViewport.get())
            editor->unregisterWindow(id);
        ViewportSettingsWindow::closeFor(mMaximizedViewport.get());
        mMaximizedViewport = nullptr;
    }
    mRoot->reset();
    remove(SmartReference<Control>(mRoot.get()));
    mRoot = nullptr;
    mMaximizedNode = nullptr;
    mActiveSeparator = nullptr;
    mSavedRects.clear();
}

void ViewportContainer::serialize(Workspace::ViewportContainerDesc& desc) const
{
    // An empty container leaves desc.root null, which deserialize answers with false.
    if (getViewportCount() < 1)
        return;
    desc.root = std::make_unique<Workspace::ViewportNodeDesc>();
    mRoot->serialize(desc.root.get());
}

// False has two meanings: with no root in desc the current tree is kept, while a root that yields
// no viewports has already replaced it.
bool ViewportContainer::deserialize(const Workspace::ViewportContainerDesc& desc)
{
    if (!desc.root)
        return false;
    reset();
    mRoot = new ViewportNode();
    mRoot->deserialize(desc.root.get());
    add(SmartReference<Control>(mRoot.get()));
    rebuildSeparators();
    return mRoot->getViewportCount() > 0;
}

// Swaps the viewport of one node for another and registers the replacement under the old one's id.
// Other events, and requests for nodes of another container, are ignored.
void ViewportContainer::handleEvent(const Event* event)
{
    const auto* set = dynamic_cast<const EventViewportSet*>(event);
    if (!set || !set->node || !set->viewport)
        return;
    ViewportNode* node = set->node;
    // Only a node of this container's own tree (a node left out of every tree since the
    // request finds no container).
    if (node->findContainer() != this)
        return;
    const bool maximized = mMaximizedViewport && node == mMaximizedNode;
    // The node of a maximized viewport is empty, so the old viewport has to come from
    // mMaximizedViewport.
    SmartReference<Viewport> old = maximized ? mMaximizedViewport : SmartReference<Viewport>(node->getViewport());
    if (!old)
        return;
    SmartReference<Viewport> replacement(set->viewport);
    Editor* editor = Editor::Main;
    const std::string id = old->getId();
    ViewportSettingsWindow::closeFor(old.get());
    if (editor) {
        if (editor->getWindow(id) == old.get())
            editor->unregisterWindow(id);
        editor->registerWindow(id, SmartReference<Window>(replacement.get()));
    }
    if (maximized) {
        remove(SmartReference<Control>(old.get()));
        mMaximizedViewport = nullptr;
        // The replacement passes through the node first and is then taken out again, which leaves
        // the same state as maximize: an empty node and the viewport on top.
        node->setViewport(replacement.get());
        maximizeViewport(node, node->takeViewport());
    } else {
        node->takeViewport();
        node->setViewport(replacement.get());
    }
}

// ---- Separators ----

GUIRect ViewportContainer::worldRect(const ViewportSeparator& separator) const { return separator.getWorldBounds(); }

// Takes world coordinates and returns the first match in list order. Hidden separators are found
// as well.
ViewportSeparator* ViewportContainer::findSeparator(float x, float y) const
{
    for (const SmartReference<ViewportSeparator>& separator : mSeparators)
        if (worldRect(*separator).contains(x, y))
            return separator.get();
    return nullptr;
}

void ViewportContainer::rebuildSeparators()
{
    for (const SmartReference<ViewportSeparator>& separator : mSeparators)
        remove(SmartReference<Control>(separator.get()));
    mSeparators.clear();
    if (mRoot)
        mRoot->rebuildSeparators(mSeparators);
    for (const SmartReference<ViewportSeparator>& separator : mSeparators) {
        // The tree delivers bounds in world space; only the origin is converted to local space,
        // the size stays.
        float x = separator->getBounds().getX0(), y = separator->getBounds().getY0();
        makeLocalSpace(x, y);
        GUIRect rect = separator->getBounds();
        rect.shiftTo(x, y);
        separator->setBounds(rect);
        // The handlers capture a raw pointer, which is valid as long as the separator that owns
        // them lives.
        ViewportSeparator* s = separator.get();
        separator->onPress = [this, s] { handleSeparatorSelect(s); };
        separator->onRelease = [this] { handleSeparatorDeselect(); };
        separator->onDrag = [this, s](float distance) { handleDragSeparator(s, distance); };
        separator->setHidden(mMaximizedViewport != nullptr);
        add(SmartReference<Control>(s));
    }
    if (mMaximizedViewport) {
        SmartReference<Viewport> viewport = mMaximizedViewport;
        // Removing and adding again puts the viewport after the new separators, so it stays on top
        // of them.
        remove(SmartReference<Control>(viewport.get()));
        add(SmartReference<Control>(viewport.get()));
    }
}

void ViewportContainer::handleSeparatorSelect(ViewportSeparator* separator)
{
    mHasSelectedSeparator = true;
    mActiveSeparator = separator;
    // World rectangles rather than pointers are saved, because the first drag step already refills
    // mSeparators.
    mSavedRects.clear();
    std::vector<ViewportSeparator*> group;
    findNeighborSeparators(separator, group);
    for (ViewportSeparator* member : group)
        mSavedRects.push_back(worldRect(*member));
}

// Collects the separators that lie on the same line as s, walking from both of its ends, and adds
// s itself last, so the group is never empty for a non-null s.
void ViewportContainer::findNeighborSeparators(ViewportSeparator* s, std::vector<ViewportSeparator*>& out) const
{
    if (!s)
        return;
    const GUIRect r = worldRect(*s);
    const bool vertical = s->isVertical();
    const float sw = ViewportSeparator::sSeparatorWidth, sh = ViewportSeparator::sSeparatorHeight;
    // Each walk moves on by at least two thicknesses a step; the count bounds it as well.
    auto walk = [&](float x, float y, auto next) {
        for (size_t steps = 0; steps <= mSeparators.size(); ++steps) {
            ViewportSeparator* hit = findSeparator(x, y);
            if (!hit)
                return;
            const GUIRect h = worldRect(*hit);
            // Only parallel separators on the same line join the group. Others are stepped over,
            // and the walk goes on from them until a point hits nothing.
            if (hit != s && hit->isVertical() == vertical &&
                (vertical ? containerSame(h.getX0(), r.getX0()) : containerSame(h.getY0(), r.getY0())))
                out.push_back(hit);
            next(h, x, y);
        }
    };
    if (vertical) {
        // Probing two thicknesses past the end gets across a separator that crosses there. With a
        // thickness of 4 and a line ending at 200, the probe at 208 lies beyond a crossing line
        // from 200 to 204.
        walk(r.getX0(), r.getY1() + 2.0f * sh, [&](const GUIRect& h, float& x, float& y) {
            x = h.getX0();
            y = h.getY1() + 2.0f * sh;
        });
        walk(r.getX0(), r.getY0() - 2.0f * sh, [&](const GUIRect& h, float& x, float& y) {
            x = h.getX0();
            y = h.getY0() - 2.0f * sh;
        });
    } else {
        walk(r.getX0() - 2.0f * sw, r.getY0(), [&](const GUIRect& h, float& x, float& y) {
            x = h.getX0() - 2.0f * sw;
            y = h.getY0();
        });
        walk(r.getX1() + 2.0f * sw, r.getY0(), [&](const GUIRect& h, float& x, float& y) {
            x = h.getX1() + 2.0f * sw;
            y = h.getY0();
        });
    }
    out.push_back(s);
}

// before is the node on the side of the smaller coordinates, after the one on the side of the
// larger. Either can come back null, so callers check both.
void ViewportContainer::separatorNodes(const GUIRect& world, bool vertical, ViewportNode*& before,
                                       ViewportNode*& after) const
{
    before = after = nullptr;
    if (!mRoot)
        return;
    const float x = world.getX0(), y = world.getY0();
    if (vertical) {
        before = mRoot->findNodeLeft(x, y);
        after = mRoot->findNodeRight(x + world.getWidth(), y);
    } else {
        before = mRoot->findNodeBelow(x, y);
        after = mRoot->findNodeAbove(x, y + world.getHeight());
    }
}

// Moves the whole group by one common distance, rebuilds the separators and passes the drag on to
// the new one. snapSeparator uses it too. The negated comparison also rejects a NaN distance.
void ViewportContainer::handleDragSeparator(ViewportSeparator* s, float d)
{
    if (!s || !(std::fabs(d) >= kContainerEpsilon))
        return;
    const bool vertical = s->isVertical();
    const float sw = ViewportSeparator::sSeparatorWidth, sh = ViewportSeparator::sSeparatorHeight;
    // Probes one thickness in from the start of the line, away from its corner.
    auto probe = [&](const GUIRect& r) {
        return vertical ? findSeparator(r.getX0(), r.getY0() + sh) : findSeparator(r.getX0() + sw, r.getY0());
    };

    // The tightest node in the group limits everyone, or the line would break apart. If the nodes
    // before it are 120 and 80 wide with a minimum of 50, the room back is min(70, 30) = 30, and a
    // drag of -45 becomes -30.
    float roomBack = std::numeric_limits<float>::infinity(), roomForward = roomBack;
    for (const GUIRect& r : mSavedRects)
        if (ViewportSeparator* member = probe(r)) {
            ViewportNode *before = nullptr, *after = nullptr;
            separatorNodes(worldRect(*member), vertical, before, after);
            if (before)
                roomBack = std::min(roomBack, vertical ? before->getBounds().getWidth() - before->getMinWidth()
                                                       : before->getBounds().getHeight() - before->getMinHeight());
            if (after)
                roomForward = std::min(roomForward, vertical ? after->getBounds().getWidth() - after->getMinWidth()
                                                             : after->getBounds().getHeight() - after->getMinHeight());
        }
    if (d < 0.0f && -d > roomBack)
        d = -roomBack;
    if (d > 0.0f && d > roomForward)
        d = roomForward;
    if (!(std::fabs(d) >= kContainerEpsilon))
        return;

    // All members are looked up before the first resize, since resizing shifts separators away
    // from the saved rectangles.
    std::vector<ViewportSeparator*> members;
    for (const GUIRect& r : mSavedRects)
        members.push_back(probe(r));
    // The rebuild drops the list's reference to s while its own onDrag handler may be running;
    // this one keeps it alive until the end.
    SmartReference<ViewportSeparator> keep(s);
    for (ViewportSeparator* member : members)
        if (member)
            resizeViewportNodes(member, d);

    const GUIRect moved = worldRect(*s);
    rebuildSeparators();
    mActiveSeparator = nullptr;
    // The separator now at the moved position takes over as the active one and receives the mouse
    // press, so the drag can continue. If none matches, mActiveSeparator stays null.
    for (const SmartReference<ViewportSeparator>& separator : mSeparators)
        if (sameRect(worldRect(*separator), moved)) {
            mActiveSeparator = separator.get();
            GUI::forceMouseDown(Input::LMB, SmartReference<Control>(separator.get()));
            break;
        }

    // The saved rectangles follow the line, so the next step's probes still hit the group. One
    // whose origin is already at the new position is not shifted again.
    for (GUIRect& r : mSavedRects)
        if (!(containerSame(r.getX0(), moved.getX0()) && containerSame(r.getY0(), moved.getY0())))
            r.shift(vertical ? d : 0.0f, vertical ? 0.0f : d);

    if (mActiveSeparator && checkSeparatorSnap(mActiveSeparator)) {
        const bool activeVertical = mActiveSeparator->isVertical();
        for (const GUIRect& r : mSavedRects) {
            ViewportSeparator* member = activeVertical ? findSeparator(r.getX0(), r.getY0() + 2.0f * sh)
                                                       : findSeparator(r.getX0() + 2.0f * sw, r.getY0());
            if (member)
                member->setSnapHighlight(true);
        }
    }
}

// Moves the border between the two nodes beside s. Both facing edges shift by the same d, which
// keeps the gap for the separator: 0..100 and 104..300 with d = 10 become 0..110 and 114..300.
void ViewportContainer::resizeViewportNodes(ViewportSeparator* s, float d)
{
    if (!s)
        return;
    const float sw = ViewportSeparator::sSeparatorWidth, sh = ViewportSeparator::sSeparatorHeight;
    const GUIRect world = worldRect(*s);
    const bool vertical = world.getHeight() > sh;
    ViewportNode *before = nullptr, *after = nullptr;
    separatorNodes(world, vertical, before, after);
    if (!before || !after)
        return;
    GUIRect a = before->getBounds(), b = after->getBounds();
    if (vertical) {
        if (d < 0.0f)
            d = std::max(d, -(a.getWidth() - before->getMinWidth()));
        else
            d = std::min(d, b.getWidth() - after->getMinWidth());
        before->setBounds(GUIRect(a.getX0(), a.getY0(), a.getX1() + d, a.getY1()));
        after->setBounds(GUIRect(b.getX0() + d, b.getY0(), b.getX1(), b.getY1()));
    } else {
        if (d < 0.0f)
            d = std::max(d, -(a.getHeight() - before->getMinHeight()));
        else
            d = std::min(d, b.getHeight() - after->getMinHeight());
        before->setBounds(GUIRect(a.getX0(), a.getY0(), a.getX1(), a.getY1() + d));
        after->setBounds(GUIRect(b.getX0(), b.getY0() + d, b.getX1(), b.getY1()));
    }
    (void)sw;
    // The separator moves along with the nodes, because handleDragSeparator reads its position
    // afterwards to find its successor.
    GUIRect r = s->getBounds();
    r.shift(vertical ? d : 0.0f, vertical ? 0.0f : d);
    s->setBounds(r);
}

void ViewportContainer::handleSeparatorDeselect()
{
    mHasSelectedSeparator = false;
    // Snapping has to come before the clean-up: with mSavedRects empty, checkSeparatorSnap finds
    // no target.
    if (mActiveSeparator)
        if (ViewportSeparator* target = checkSeparatorSnap(mActiveSeparator))
            snapSeparator(mActiveSeparator, target);
    // Checked again because the snap rebuilds the separators and may leave no active one.
    if (mActiveSeparator)
        mActiveSeparator->setSnapHighlight(false);
    mActiveSeparator = nullptr;
    mSavedRects.clear();
}

void ViewportContainer::snapSeparator(ViewportSeparator* separator, ViewportSeparator* target)
{
    if (!separator || !target)
        return;
    const GUIRect a = worldRect(*separator), t = worldRect(*target);
    // Going through the drag keeps the minimum sizes: from 200 to a target at 208 the distance is
    // 8, but with only 5 of room the line stops at 205.
    handleDragSeparator(separator, separator->isVertical() ? t.getX0() - a.getX0() : t.getY0() - a.getY0());
}

// Returns the separator the dragged group would snap to, or null. It changes nothing, so it serves
// both the highlight during a drag and the snap on release.
ViewportSeparator* ViewportContainer::checkSeparatorSnap(ViewportSeparator* active) const
{
    if (!active || !mRoot)
        return nullptr;
    const bool vertical = active->isVertical();
    const float sw = ViewportSeparator::sSeparatorWidth, sh = ViewportSeparator::sSeparatorHeight;
    for (const SmartReference<ViewportSeparator>& candidate : mSeparators) {
        ViewportSeparator* s = candidate.get();
        if (s == active || s->isVertical() != vertical)
            continue;
        const GUIRect sr = worldRect(*s);
        bool saved = false;
        // Members of the group move with the line and cannot be its target.
        for (const GUIRect& r : mSavedRects)
            saved = saved || sameRect(sr, r);
        if (saved)
            continue;
        // The separator widened by the snap distance across itself.
        const GUIRect zone = vertical ? GUIRect(sr.getX0() - kSnapDistance, sr.getY0(), sr.getX1() + kSnapDistance, sr.getY1())
                                      : GUIRect(sr.getX0(), sr.getY0() - kSnapDistance, sr.getX1(), sr.getY1() + kSnapDistance);
        for (const GUIRect& r : mSavedRects) {
            float px[4], py[4];
            if (vertical) {
                // Tests the edge turned away from the candidate, so the snap distance applies
                // between matching edges. For a candidate at 108..112 the zone is 98..122: a line
                // at 100..104 is tested at 100 and snaps, one at 96..100 is tested at 96 and does
                // not.
                const float x = sr.getX0() > r.getX0() ? r.getX0() : r.getX1();
                // Points just outside and just inside both ends, so a candidate that starts a
                // little past the end also counts, while one beside only the middle of the line
                // does not.
                const float ys[4] = {r.getY0() - sh, r.getY0() + sh, r.getY1() - sh, r.getY1() + sh};
                for (int i = 0; i < 4; ++i)
                    px[i] = x, py[i] = ys[i];
            } else {
                const float y = sr.getY0() > r.getY0() ? r.getY0() : r.getY1();
                const float xs[4] = {r.getX0() - sw, r.getX0() + sw, r.getX1() - sw, r.getX1() + sw};
                for (int i = 0; i < 4; ++i)
                    px[i] = xs[i], py[i] = y;
            }
            bool inside = false;
            for (int i = 0; i < 4; ++i)
                inside = inside || zone.contains(px[i], py[i]);
            if (!inside)
                continue;

            // The first pair decides.
            const float distance = vertical ? sr.getX0() - r.getX0() : sr.getY0() - r.getY0();
            const float x = sr.getX0(), y = sr.getY0();
            ViewportNode* beyond = nullptr;
            if (vertical)
                beyond = sr.getX0() > r.getX0() ? mRoot->findNodeRight(x + sr.getWidth(), y) : mRoot->findNodeLeft(x, y);
            else
                beyond = sr.getY0() > r.getY0() ? mRoot->findNodeAbove(x, y + sr.getHeight()) : mRoot->findNodeBelow(x, y);
            if (beyond) {
                const float spare = vertical ? beyond->getMinWidth() - beyond->getBounds().getWidth()
                                             : beyond->getMinHeight() - beyond->getBounds().getHeight();
                if (spare > std::fabs(distance))
                    return nullptr;
            }
            ViewportSeparator* target = nullptr;
            if (vertical) {
                target = findSeparator(sr.getX0(), sr.getY0() + 2.0f * sh);
                if (!target)
                    target = findSeparator(sr.getX0(), sr.getY0() - 2.0f * sh);
            } else {
                target = findSeparator(sr.getX0() - 2.0f * sw, sr.getY0());
                if (!target)
                    target = findSeparator(sr.getX0() + 2.0f * sw, sr.getY0());
            }
            return target;
        }
    }
    return nullptr;
}

}  // namespace qorv
