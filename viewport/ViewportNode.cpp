/*
 * Keeps a tree of screen areas in which a node holds one viewport, holds two children, or is
 * empty. Whether two children sit side by side or stacked is not stored; it is read back from
 * their bounds, so bounds have to be in place before layout, minimum sizes or separators are asked
 * for. A viewport's actions reach its node through the installed handlers; split and remove rework
 * the tree in place and then have the enclosing container rebuild its separators. Child bounds are
 * relative to the parent node, with y growing upwards. Windows are registered with the main
 * editor, whose window map supplies free ids and the viewport limit.
 */
#include "viewport/ViewportNode.h"

#include "core/Log.h"
#include "gui/UIFrame.h"
#include "gui/docking/WindowStack.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportContainer.h"
#include "viewport/ViewportScene.h"
#include "viewport/ViewportSeparator.h"
#include "viewport/ViewportSettingsWindow.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qorv {

// May be unset or return null; createViewport then falls back to a 3D viewport.
Function<Viewport*()> ViewportNode::CanvasFactory;

namespace {

constexpr float kNodeEpsilon = 1.1920929e-7f;

// The tolerance is absolute. Near 400 neighbouring floats are about 0.00003 apart, so at such
// coordinates two edges match only when they are exactly equal. Edges that should meet must
// therefore come from the same values.
bool nodeSame(float a, float b) { return std::fabs(a - b) <= kNodeEpsilon; }

// Half of the room, rounded half away from zero: an odd room leaves the larger half to
// the first part.
float halfRounded(float room) { return std::round(room * 0.5f); }

// Children whose left edges meet lie one above the other.
bool stackedForLayout(const ViewportNode& first, const ViewportNode& second)
{
    // Two children that both still have default bounds share a left edge as well and count as
    // stacked.
    return nodeSame(first.getBounds().getX0(), second.getBounds().getX0());
}

// Lays out two children along one axis, keeping the first child's share of the old room.
void layoutPair(ViewportNode& first, ViewportNode& second, bool stacked, float oldExtent, float newExtent, float across)
{
    // With a separator of 4, a node growing from 404 to 804 and a first child of 100, the share is
    // 100 / 400 = 0.25, so the first child gets 200 of the new 800 and the second the remaining
    // 600.
    const float sep = stacked ? ViewportSeparator::sSeparatorHeight : ViewportSeparator::sSeparatorWidth;
    const GUIRect a = first.getBounds(), b = second.getBounds();
    const float avail = newExtent - sep;
    const float oldAvail = oldExtent - sep;
    const float size1 = stacked ? a.getHeight() : a.getWidth();
    // A node that had no room before, as on its first layout, has no share to keep and is halved.
    float share = oldAvail > 0.0f ? size1 / oldAvail : 0.5f;
    // Catches a quotient that overflowed or was built from sizes that are not finite; it would
    // otherwise spread into the bounds of the whole subtree.
    if (!std::isfinite(share))
        share = 0.5f;
    // Only the first size is rounded. The second takes what is left, so both sizes and the
    // separator add up to the new extent.
    const float wanted = std::round(share * avail);
    const float m1 = stacked ? first.getMinHeight() : first.getMinWidth();
    const float m2 = stacked ? second.getMinHeight() : second.getMinWidth();
    float s1 = std::max(m1, wanted);
    const float rest = avail - s1;
    const float s2 = std::max(m2, rest);
    // The second child's minimum wins over the first's. With 100 available and both minimums at
    // 60, the first starts at 60 and leaves 40; the second is raised to 60 and the first gives up
    // the missing 20, ending at 40.
    if (rest < m2)
        s1 -= m2 - rest;
    // The child further along moves past the other and the separator; the other keeps
    // its place. Across the split both fill the node.
    if (stacked) {
        // Which child is above is taken from the old positions, because the order in the tree does
        // not tell it. The larger y is the upper one.
        const bool firstAbove = a.getY0() > b.getY0();
        const float y1 = firstAbove ? sep + s2 : a.getY0();
        const float y2 = firstAbove ? b.getY0() : s1 + sep;
        // For a child that is split itself this call lays out its own children in turn, so a
        // resize runs down the whole subtree.
        first.setBounds(GUIRect::fromXYWH(0.0f, y1, across, s1));
        second.setBounds(GUIRect::fromXYWH(0.0f, y2, across, s2));
    } else {
        const bool firstRight = a.getX0() > b.getX0();
        const float x1 = firstRight ? sep + s2 : a.getX0();
        const float x2 = firstRight ? b.getX0() : s1 + sep;
        first.setBounds(GUIRect::fromXYWH(x1, 0.0f, s1, across));
        second.setBounds(GUIRect::fromXYWH(x2, 0.0f, s2, across));
    }
}

}  // namespace

ViewportNode::ViewportNode() = default;
ViewportNode::~ViewportNode() = default;

// ---- Layout and sizes ----

void ViewportNode::setBounds(const GUIRect& rect)
{
    // The old size has to be read before the base class stores the new rectangle, since layoutPair
    // works out the first child's share from it.
    const float oldW = getBounds().getWidth(), oldH = getBounds().getHeight();
    Control::setBounds(rect);
    const float W = rect.getWidth(), H = rect.getHeight();
    if (mViewport) {
        mViewport->setBounds(GUIRect(0.0f, 0.0f, W, H));
    } else if (isSplit()) {
        if (stackedForLayout(*mFirst, *mSecond))
            layoutPair(*mFirst, *mSecond, true, oldH, H, W);
        else
            layoutPair(*mFirst, *mSecond, false, oldW, W, H);
    }
}

// Widths add up, with the separator, only for children side by side; of two stacked children the
// wider one decides. With minimums of 100 and 150 and a separator of 4, that is 254 or 150. An
// empty node needs nothing.
float ViewportNode::getMinWidth() const
{
    if (mViewport)
        return mViewport->getMinWidth();
    if (!isSplit())
        return 0.0f;
    if (stackedForLayout(*mFirst, *mSecond))
        return std::max(mFirst->getMinWidth(), mSecond->getMinWidth());
    return mFirst->getMinWidth() + mSecond->getMinWidth() + ViewportSeparator::sSeparatorWidth;
}

// The mirror of getMinWidth: heights add up when stacked, and the taller child decides when side
// by side.
float ViewportNode::getMinHeight() const
{
    if (mViewport)
        return mViewport->getMinHeight();
    if (!isSplit())
        return 0.0f;
    if (stackedForLayout(*mFirst, *mSecond))
        return mFirst->getMinHeight() + mSecond->getMinHeight() + ViewportSeparator::sSeparatorHeight;
    return std::max(mFirst->getMinHeight(), mSecond->getMinHeight());
}

// Counts the viewports held in this subtree. Zero marks an empty branch, which deserializeAt uses
// to drop a side that did not load.
int32_t ViewportNode::getViewportCount() const
{
    if (mViewport)
        return 1;
    int32_t count = 0;
    if (mFirst)
        count += mFirst->getViewportCount();
    if (mSecond)
        count += mSecond->getViewportCount();
    return count;
}

// ---- Structure ----

void ViewportNode::setViewport(Viewport* viewport)
{
    if (!viewport)
        return;
    mViewport = viewport;
    add(SmartReference<Control>(viewport));
    installHandlers(*viewport);
    // The viewport's rectangle is relative to this node, so it starts at 0, 0. The node needs its
    // own bounds first, or the viewport is fitted to the old size.
    viewport->setBounds(GUIRect(0.0f, 0.0f, getBounds().getWidth(), getBounds().getHeight()));
}

SmartReference<Viewport> ViewportNode::takeViewport()
{
    // The local reference keeps the viewport alive once the node has let go of it. Its handlers
    // still point at this node until setViewport of another node replaces them.
    SmartReference<Viewport> viewport = mViewport;
    if (viewport) {
        remove(SmartReference<Control>(viewport.get()));
        mViewport = nullptr;
    }
    return viewport;
}

// Expects both children to have bounds already, and this node to hold no viewport: mViewport is
// tested before the children in layout, minimum sizes and counting, so a leftover one would hide
// them.
void ViewportNode::setChildren(const SmartReference<ViewportNode>& first, const SmartReference<ViewportNode>& second)
{
    mFirst = first;
    mSecond = second;
    add(SmartReference<Control>(first.get()));
    add(SmartReference<Control>(second.get()));
}

void ViewportNode::installHandlers(Viewport& viewport)
{
    // The handlers capture a plain pointer to this node and do not keep it alive. All six are set
    // together, so a viewport that moves to another node leaves none behind that calls the old
    // one.
    viewport.setViewportHandler = [this](Viewport* replacement) { handleSetViewport(replacement); };
    viewport.splitVerticalHandler = [this] { handleSplitVertical(); };
    viewport.splitHorizontalHandler = [this] { handleSplitHorizontal(); };
    viewport.maximizeHandler = [this] { handleMaximize(); };
    viewport.removeHandler = [this] { handleRemove(); };
    viewport.popOutHandler = [this] { handleUndock(); };
}

// Moves the content of `from`, a viewport or a split, into this node and leaves `from` empty. This
// node has to be empty beforehand.
void ViewportNode::adopt(ViewportNode& from)
{
    SmartReference<ViewportNode> keep(&from);
    if (from.mViewport) {
        // The temporary reference returned by takeViewport lives until the end of this statement,
        // long enough for setViewport to take its own.
        setViewport(from.takeViewport().get());
    } else if (from.isSplit()) {
        // These references carry the children across the moment when neither node owns them.
        SmartReference<ViewportNode> a = from.mFirst, b = from.mSecond;
        from.remove(SmartReference<Control>(a.get()));
        from.remove(SmartReference<Control>(b.get()));
        from.mFirst = from.mSecond = nullptr;
        // The children were placed inside `from`; they now sit inside this node.
        const float dx = from.getBounds().getX0(), dy = from.getBounds().getY0();
        // With `from` at x 204, a child at x 100 inside it moves to 304. Both children shift by
        // the same amount, so they keep their arrangement towards each other.
        for (ViewportNode* child : {a.get(), b.get()}) {
            GUIRect moved = child->getBounds();
            moved.shift(dx, dy);
            // The base version only stores the rectangle. The size is unchanged and everything
            // below is relative to the child, so no new layout is needed.
            child->Control::setBounds(moved);
        }
        setChildren(a, b);
    }
}

// ---- Corner queries ----

namespace {
enum class Corner { LowerRight, LowerLeft, UpperLeft };

// Compares corners in world space and returns the first match, or null. As a parent is tested
// before its children, the outermost node wins where several share a corner: a root and its lower
// left child both match at the root's lower left corner, and the root is returned.
ViewportNode* findCorner(ViewportNode* start, float x, float y, Corner corner)
{
    // Self first, then the first subtree, then the second; an explicit stack keeps a
    // deep tree off the call stack.
    std::vector<ViewportNode*> pending{start};
    while (!pending.empty()) {
        ViewportNode* node = pending.back();
        pending.pop_back();
        const GUIRect world = node->getWorldBounds();
        const float cx = corner == Corner::LowerRight ? world.getX1() : world.getX0();
        const float cy = corner == Corner::UpperLeft ? world.getY1() : world.getY0();
        if (nodeSame(cx, x) && nodeSame(cy, y))
            return node;
        // The second child is pushed first so that the first one is popped, and searched, before
        // it.
        if (node->getSecond())
            pending.push_back(node->getSecond());
        if (node->getFirst())
            pending.push_back(node->getFirst());
    }
    return nullptr;
}
}  // namespace

// The point is a corner of the wanted node: a node to the left ends there with its lower right
// corner, one to the right or above begins there with its lower left, and one below touches it
// with its upper left. Right and above are therefore the same search.
ViewportNode* ViewportNode::findNodeLeft(float x, float y) { return findCorner(this, x, y, Corner::LowerRight); }
ViewportNode* ViewportNode::findNodeRight(float x, float y) { return findCorner(this, x, y, Corner::LowerLeft); }
ViewportNode* ViewportNode::findNodeAbove(float x, float y) { return findCorner(this, x, y, Corner::LowerLeft); }
ViewportNode* ViewportNode::findNodeBelow(float x, float y) { return findCorner(this, x, y, Corner::UpperLeft); }

// ---- Ids and viewports ----

bool ViewportNode::isViewportId(const std::string& id)
{
    constexpr size_t kPrefix = 8;  // "viewport"
    // Needs one to nine digits after the prefix, which keeps the number within 32 bits.
    // "viewport12" passes; "viewport" and "viewport1234567890" do not.
    if (id.size() <= kPrefix || id.size() > kPrefix + 9 || id.compare(0, kPrefix, "viewport") != 0)
        return false;
    for (size_t i = kPrefix; i < id.size(); ++i)
        if (id[i] < '0' || id[i] > '9')
            return false;
    return true;
}

// Returns the lowest number not in use, so gaps are filled: with viewport1 and viewport3
// registered it gives 2. Nothing is reserved, so the window must be registered before the next
// call or the same number comes back.
int32_t ViewportNode::getNextId() const
{
    Editor* editor = Editor::Main;
    int32_t n = 1;
    while (editor && editor->getWindow("viewport" + std::to_string(n)))
        ++n;
    return n;
}

// Covers the editor's whole window map, not just this tree, so the viewport limit is shared by all
// containers.
int32_t ViewportNode::countRegisteredViewports()
{
    int32_t count = 0;
    if (Editor* editor = Editor::Main)
        for (const auto& [id, window] : editor->getWindowMap())
            count += dynamic_cast<Viewport*>(window.get()) ? 1 : 0;
    return count;
}

// Refuses at the limit or without an editor. It does not test whether number `n` is free; callers
// pass the result of getNextId.
bool ViewportNode::registerNewViewport(const SmartReference<Viewport>& viewport, int32_t n)
{
    Editor* editor = Editor::Main;
    if (!editor || !viewport || countRegisteredViewports() >= kMaxViewports)
        return false;
    editor->registerWindow("viewport" + std::to_string(n), SmartReference<Window>(viewport.get()));
    return true;
}

SmartReference<Viewport> ViewportNode::createViewport(bool canvas)
{
    if (canvas) {
        if (CanvasFactory)
            if (Viewport* viewport = CanvasFactory())
                return SmartReference<Viewport>(viewport);
        Log::warning("ViewportNode - no 2D canvas in this build; a 3D viewport takes its place");
    }
    return SmartReference<Viewport>(new ViewportScene());
}

// Copies by writing the viewport to a workspace descriptor and reading that into a new one, so
// what serialize leaves out is not carried over. The copy is neither registered nor placed in a
// node; the caller does both.
SmartReference<Viewport> ViewportNode::cloneViewport(const Viewport& viewport)
{
    Workspace::ViewportNodeDesc desc;
    desc.isCanvas = viewport.isCanvas();
    viewport.serialize(&desc);
    SmartReference<Viewport> copy = createViewport(desc.isCanvas);
    copy->deserialize(&desc);
    return copy;
}

// Null for a node outside a container, such as the children deserializeAt is still building;
// rebuildSeparators then does nothing.
ViewportContainer* ViewportNode::findContainer() const
{
    for (Control* parent = getParent(); parent; parent = parent->getParent())
        if (auto* container = dynamic_cast<ViewportContainer*>(parent))
            return container;
    return nullptr;
}

void ViewportNode::rebuildSeparators()
{
    if (ViewportContainer* container = findContainer())
        container->rebuildSeparators();
}

// ---- Split, remove, maximize, pop out, replace ----

void ViewportNode::handleSplitVertical() { split(true); }
void ViewportNode::handleSplitHorizontal() { split(false); }

void ViewportNode::split(bool vertical)
{
    if (!mViewport || countRegisteredViewports() >= kMaxViewports)
        return;
    // Holds this node until the end, while its content is taken apart and rebuilt.
    SmartReference<ViewportNode> keep(this);
    const GUIRect r = mViewport->getBounds();
    const float extent = vertical ? r.getWidth() : r.getHeight();
    const float minimum = vertical ? mViewport->getMinWidth() : mViewport->getMinHeight();
    const float sep = vertical ? ViewportSeparator::sSeparatorWidth : ViewportSeparator::sSeparatorHeight;
    // Both halves must reach the viewport's minimum: with a minimum of 100 and a separator of 4,
    // anything below 204 is not split.
    if (2.0f * minimum + sep > extent)
        return;
    const float avail = extent - sep;
    // An available 301 is divided into 151 for the original and 150 for the copy.
    float keepSize = halfRounded(avail);
    float copySize = avail - keepSize;
    // Two minimums are known to fit, so only the rounding can leave the copy short. With 201
    // available and a minimum of 100.5, the first cut is 101 and 100; half a unit goes back and
    // both get 100.5.
    if (minimum > copySize) {
        keepSize -= minimum - copySize;
        copySize = minimum;
    }

    // Once the viewport is out, this node can become the split. The local reference holds the
    // viewport until the first child takes it.
    SmartReference<Viewport> viewport = takeViewport();
    SmartReference<ViewportNode> first(new ViewportNode());
    SmartReference<ViewportNode> second(new ViewportNode());
    SmartReference<Viewport> copy = cloneViewport(*viewport);
    registerNewViewport(copy, getNextId());
    if (vertical) {
        first->setBounds(GUIRect::fromXYWH(r.getX0(), r.getY0(), keepSize, r.getHeight()));
        second->setBounds(GUIRect::fromXYWH(r.getX0() + keepSize + sep, r.getY0(), copySize, r.getHeight()));
    } else {
        // The original goes on top, which is the larger y, and the copy below it. In a vertical
        // split the original is on the left.
        first->setBounds(GUIRect::fromXYWH(r.getX0(), r.getY0() + copySize + sep, r.getWidth(), keepSize));
        second->setBounds(GUIRect::fromXYWH(r.getX0(), r.getY0(), r.getWidth(), copySize));
    }
    // Comes after the bounds are set, because setViewport fits the viewport to the node's current
    // size.
    first->setViewport(viewport.get());
    second->setViewport(copy.get());
    setChildren(first, second);
    rebuildSeparators();
}

// The root has no node as parent, so nothing happens there and the last viewport of a tree stays.
void ViewportNode::handleRemove()
{
    auto* parent = dynamic_cast<ViewportNode*>(getParent());
    if (mViewport && parent && parent->isSplit())
        parent->removeNode(this);
}

void ViewportNode::removeNode(ViewportNode* node)
{
    if (!node || !node->mViewport || !isSplit() || (node != mFirst.get() && node != mSecond.get()))
        return;
    // Detaching the children could drop the last references to them, and the handler that led here
    // belongs to the viewport being removed, so this node, the removed one and the sibling are all
    // held until the end.
    SmartReference<ViewportNode> keepSelf(this);
    SmartReference<ViewportNode> removed(node);
    SmartReference<ViewportNode> sibling = node == mFirst.get() ? mSecond : mFirst;
    remove(SmartReference<Control>(mFirst.get()));
    remove(SmartReference<Control>(mSecond.get()));
    mFirst = mSecond = nullptr;
    // The sibling's content moves up into this node instead of the sibling itself, so this node
    // keeps its place in its own parent and no split with one child remains.
    adopt(*sibling);

    SmartReference<Viewport> gone = removed->takeViewport();
    ViewportSettingsWindow::closeFor(gone.get());
    // The id is unregistered only if it still belongs to this very viewport; another window under
    // the same id is left alone.
    if (Editor* editor = Editor::Main; editor && editor->getWindow(gone->getId()) == gone.get())
        editor->unregisterWindow(gone->getId());

    setBounds(getBounds());
    rebuildSeparators();
}

void ViewportNode::handleMaximize()
{
    if (ViewportContainer* container = findContainer())
        container->maximize(this);
}

void ViewportNode::handleUndock()
{
    ViewportContainer* source = findContainer();
    Viewport* viewport = mViewport.get();
    // While its viewport is maximized the node holds none itself, and the container has it.
    if (!viewport && source && source->getMaximizedNode() == this)
        viewport = source->getMaximizedViewport();
    Editor* editor = Editor::Main;
    if (!viewport || !editor)
        return;
    // With two or more viewports the original leaves its container. A lone viewport stays, and the
    // new window shows a copy.
    const bool moves = source && source->getViewportCount() >= 2;
    // A copy adds a viewport; a move only passes one on.
    if (!moves && countRegisteredViewports() >= kMaxViewports)
        return;
    SmartReference<ViewportNode> keep(this);
    SmartReference<Viewport> keepViewport(viewport);

    // The new frame takes the bounds of the nearest enclosing window stack, or the viewport's own
    // if there is none.
    GUIRect frameRect = viewport->getBounds();
    for (Control* parent = viewport->getParent(); parent; parent = parent->getParent())
        if (auto* stack = dynamic_cast<WindowStack*>(parent)) {
            frameRect = stack->getBounds();
            break;
        }

    SmartReference<ViewportContainer> container = ViewportContainer::createRegistered();
    container->setStackable(true);
    container->setBounds(viewport->getBounds());
    // A move also goes through a copy; the original is removed at the end.
    SmartReference<Viewport> copy = cloneViewport(*viewport);
    copy->setBounds(viewport->getBounds());
    // Registers directly, since registerNewViewport would refuse a move at the limit, where the
    // original still counts until it is removed. For the same reason the copy gets a new number.
    editor->registerWindow("viewport" + std::to_string(getNextId()), SmartReference<Window>(copy.get()));
    container->setText("Viewport");
    container->resetRoot(copy.get());
    Viewport::setCurrentViewport(copy.get());

    SmartReference<WindowStack> stack(new WindowStack());
    stack->setBounds(frameRect);
    stack->addWindow(SmartReference<Window>(container.get()));
    UIFrame::create(stack, true);

    if (moves) {
        // The viewport has to be back in its node first, because handleRemove does nothing for a
        // node without one.
        source->restoreMaximized();
        handleRemove();
    }
}

void ViewportNode::handleSetViewport(Viewport* viewport)
{
    if (!viewport)
        return;
    // The replacement is queued, not done here, so the viewport whose handler is running stays in
    // place until the event is delivered.
    auto* event = new EventViewportSet(this, viewport);
    // The event keeps both alive until it is delivered.
    event->keepNode = SmartReference<SmartReferenceObject>(static_cast<SmartReferenceObject*>(this));
    event->keepViewport = SmartReference<SmartReferenceObject>(static_cast<SmartReferenceObject*>(viewport));
    EventQueue::pushEvent(event, "viewport replaced", __FILE__, __func__, __LINE__);
}

// ---- Workspace ----

void ViewportNode::serialize(Workspace::ViewportNodeDesc* desc) const
{
    if (!desc)
        return;
    const GUIRect& r = getBounds();
    // The casts cut off fractions, so 100.5 is stored as 100.
    desc->x = int(r.getX0());
    desc->y = int(r.getY0());
    desc->width = int(r.getWidth());
    desc->height = int(r.getHeight());
    Viewport* viewport = mViewport.get();
    // A maximized viewport is written where it returns to.
    if (!viewport && !isSplit())
        if (ViewportContainer* container = findContainer(); container && container->getMaximizedNode() == this)
            viewport = container->getMaximizedViewport();
    if (viewport) {
        desc->id = viewport->getId();
        desc->isCanvas = viewport->isCanvas();
        viewport->serialize(desc);
        viewport->updateDefaultCameraName();
    } else if (isSplit()) {
        // The first child is written as left and the second as right, even when they are stacked;
        // the stored rectangles tell the arrangement.
        desc->left = std::make_unique<Workspace::ViewportNodeDesc>();
        desc->right = std::make_unique<Workspace::ViewportNodeDesc>();
        mFirst->serialize(desc->left.get());
        mSecond->serialize(desc->right.get());
    }
}

void ViewportNode::deserialize(const Workspace::ViewportNodeDesc* desc) { deserializeAt(desc, 1); }

void ViewportNode::deserializeAt(const Workspace::ViewportNodeDesc* desc, int32_t depth)
{
    // A descriptor without id or children describes an empty node and leaves this one untouched.
    if (!desc || (desc->id.empty() && !desc->left && !desc->right))
        return;
    // The base version avoids a layout pass here; each child takes its rectangle from its own
    // descriptor.
    Control::setBounds(GUIRect::fromXYWH(float(desc->x), float(desc->y), float(desc->width), float(desc->height)));

    if (desc->left || desc->right) {
        // The recursion ends here for deeply nested input. The node stays without viewports, so
        // the level above treats it as a lost side.
        if (depth >= Workspace::kMaxViewportDepth) {
            Log::warning("ViewportNode::deserialize - split layout nested deeper than %i levels; the rest is dropped",
                         Workspace::kMaxViewportDepth);
            return;
        }
        SmartReference<ViewportNode> first(new ViewportNode()), second(new ViewportNode());
        // A missing side arrives as null and leaves its node empty, which the viewport counts
        // below detect.
        first->deserializeAt(desc->left.get(), depth + 1);
        second->deserializeAt(desc->right.get(), depth + 1);
        const bool hasFirst = first->getViewportCount() > 0, hasSecond = second->getViewportCount() > 0;
        if (hasFirst && hasSecond) {
            setChildren(first, second);
        } else if (hasFirst || hasSecond) {
            // A split that lost one side (left out, or never written) is the other side.
            adopt(hasFirst ? *first : *second);
            setBounds(getBounds());
        }
        return;
    }

    Editor* editor = Editor::Main;
    if (!editor)
        return;
    // Each leaf is registered as soon as it is loaded, so the count includes those loaded before
    // it. Once the limit is reached, the first side of a split has been served before the second.
    if (countRegisteredViewports() >= kMaxViewports) {
        Log::warning("ViewportNode::deserialize - more than %i viewports; \"%s\" is left out", kMaxViewports,
                     desc->id.c_str());
        return;
    }
    SmartReference<Viewport> viewport = createViewport(desc->isCanvas);
    viewport->setBounds(getBounds());
    viewport->deserialize(desc);
    setViewport(viewport.get());
    // Only a free viewport id is taken over; anything else (another window's id, a name
    // that is no viewport id) gets the next free number.
    std::string id = desc->id;
    if (!isViewportId(id) || editor->getWindow(id)) {
        if (!id.empty())
            Log::warning("ViewportNode::deserialize - viewport id \"%s\" cannot be used", id.c_str());
        id = "viewport" + std::to_string(getNextId());
    }
    editor->registerWindow(id, SmartReference<Window>(viewport.get()));
}

// Only takes the subtree's viewports out of the editor's window map; the nodes and their viewports
// stay as they are.
void ViewportNode::reset()
{
    Editor* editor = Editor::Main;
    std::vector<const ViewportNode*> pending{this};
    while (!pending.empty()) {
        const ViewportNode* node = pending.back();
        pending.pop_back();
        if (node->mViewport && editor && editor->getWindow(node->mViewport->getId()) == node->mViewport.get())
            editor->unregisterWindow(node->mViewport->getId());
        if (node->mSecond)
            pending.push_back(node->mSecond.get());
        if (node->mFirst)
            pending.push_back(node->mFirst.get());
    }
}

// Appends one separator for each split, so a tree with four viewports and no empty nodes yields
// three. `out` is not cleared here.
void ViewportNode::rebuildSeparators(std::vector<SmartReference<ViewportSeparator>>& out) const
{
    std::vector<const ViewportNode*> pending{this};
    while (!pending.empty()) {
        const ViewportNode* node = pending.back();
        pending.pop_back();
        if (!node->isSplit())
            continue;
        const GUIRect a = node->mFirst->getBounds(), b = node->mSecond->getBounds();
        SmartReference<ViewportSeparator> separator(new ViewportSeparator());
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
        if (nodeSame(a.getY0(), b.getY0())) {
            // Side by side: at the right edge of the child further left.
            const GUIRect& leftChild = a.getX0() < b.getX0() ? a : b;
            // With the left child spanning 0 to 198, the separator starts at 198 and fills the gap
            // up to the other child.
            x = leftChild.getX1();
            y = a.getY0();
            w = ViewportSeparator::sSeparatorWidth;
            h = a.getHeight();
        } else {
            // Stacked: at the top edge of the lower child.
            const GUIRect& lower = a.getY0() < b.getY0() ? a : b;
            x = a.getX0();
            y = lower.getY1();
            w = a.getWidth();
            h = ViewportSeparator::sSeparatorHeight;
        }
        // Child bounds are relative to the split node, while the separators of all levels go into
        // one list, so the position is converted in place to world space.
        node->makeWorldSpace(x, y);
        separator->Control::setBounds(GUIRect::fromXYWH(x, y, w, h));
        out.push_back(separator);
        pending.push_back(node->mSecond.get());
        pending.push_back(node->mFirst.get());
    }
}

}  // namespace qorv
