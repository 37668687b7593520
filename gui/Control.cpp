/*
 * Implements the walks over the control tree and the default behaviour that widgets override.
 * Calls such as draw, animate, checkEvent and pick go down from a control to its children, while
 * getFrame, checkResize, applyUndoTag and the space conversions climb the parent links. Children
 * are held by counted references and the parent by a raw pointer, so add, remove, clear and the
 * destructor must keep the two in step. Walks that run handlers go by index and hold a reference
 * to the current child, since a handler may change the tree.
 */
#include "gui/Control.h"

#include "core/AutoBuffer.h"
#include "core/Log.h"
#include "core/StringFormat.h"
#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "gui/Tooltip.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cstdarg>

namespace qorv {

namespace {

// One handler serves every control. It is null until someone registers, and applyUndoTag then
// drops the hint.
Control::UndoHintHandler sUndoHintHandler = nullptr;

}  // namespace

// With nothing set the call does nothing. Assigning a callable does not clear function, so a
// function pointer set earlier still wins.
void ControlCallback::operator()(Control* sender) const
{
    if (function)
        function(sender, userData);
    else if (action)
        action();
    else if (controlAction)
        controlAction(sender);
}

// ---- Control ----

Control::Control()
{
    mFont.load(Theme::font);
    mFont.setColor(Theme::textColor);
}

Control::~Control()
{
    // A child may outlive its parent through another reference, and its raw link would then
    // dangle. The comparison leaves a child alone that has since been added elsewhere and points
    // to its new parent.
    for (SmartReference<Control>& child : mChildren)
        if (child && child->mParent == this)
            child->mParent = nullptr;
}

// The base wants the size it already has, so autoSize changes nothing until a subclass overrides
// this.
void Control::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = mBounds.getWidth();
    height = mBounds.getHeight();
    stretchX = mStretchX;
    stretchY = mStretchY;
}

void Control::autoSize()
{
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    getDesiredSize(w, h, sx, sy);
    GUIRect r = mBounds;
    // With the corner at (10, 20) and a desired size of 50 by 30 the bounds become (10, 20) to
    // (60, 50). They go through the virtual setBounds so that a subclass can lay out its content.
    r.setPos(r.getX0(), r.getY0(), r.getX0() + w, r.getY0() + h);
    setBounds(r);
}

void Control::checkResize()
{
    if (mParent)
        mParent->checkResize();
}

void Control::setText(const char* text)
{
    if (text)
        mText = text;
}

void Control::setUndoTag(const char* tag)
{
    if (tag)
        mUndoTag = tag;
}

SmartReference<TooltipString> Control::getTooltip() const { return mTooltip; }

void Control::setTooltip(const char* textOrKey, bool literal)
{
    // A null literal removes the tooltip.
    if (literal)
        mTooltip = textOrKey ? new TooltipString(textOrKey, true) : nullptr;
    else
        mTooltip = Tooltip::getEntry(textOrKey);
}

bool Control::add(const SmartReference<Control>& child)
{
    // A second entry for the same child would be drawn and animated twice. New children go to the
    // end, which puts them on top.
    if (!child || std::find(mChildren.begin(), mChildren.end(), child) != mChildren.end())
        return false;
    mChildren.push_back(child);
    child->mParent = this;
    return true;
}

bool Control::remove(const SmartReference<Control>& child)
{
    auto it = std::find(mChildren.begin(), mChildren.end(), child);
    if (!child || it == mChildren.end())
        return false;
    // The link is cleared before the erase, because child may refer to the very element being
    // erased or that element may hold the last reference.
    child->mParent = nullptr;
    mChildren.erase(it);
    return true;
}

void Control::clear()
{
    for (SmartReference<Control>& child : mChildren)
        child->mParent = nullptr;
    mChildren.clear();
}

bool Control::getChildScissor(rux::Rect&) const { return false; }

void Control::releaseInputFocus() const
{
    for (const SmartReference<Control>& child : mChildren)
        child->releaseInputFocus();
}

void Control::mouseDown(MouseButton, float, float, const Input&) {}
void Control::mouseUp(MouseButton, float, float, const Input&) {}
void Control::mouseDrag(MouseButton, float, float, float, float, const Input&) {}
void Control::mouseMove(float, float, float, float, const Input&) {}
bool Control::focusedInputKey(const Input&) { return false; }
void Control::focusedInputText(const char*) {}
bool Control::scrollWheel(float, const Input&) { return false; }
void Control::globalInputKey(const Input&) {}
void Control::handleEvent(const Event*) {}
bool Control::isDraggable(float, float) const { return false; }
SmartReference<DragPayload> Control::getDragPayload(float, float) { return nullptr; }
bool Control::dragHover(float, float, const SmartReference<DragPayload>&) { return false; }
bool Control::dragDropped(float, float, const SmartReference<DragPayload>&) { return false; }
void Control::dragEnter(float, float, const SmartReference<DragPayload>&) {}
void Control::dragExit(float, float, const SmartReference<DragPayload>&) {}
ContextMenu* Control::createContextMenu(float, float, const Input&) { return nullptr; }
// Climbs until an override answers; a tree whose root does not override this has no frame.
UIFrame* Control::getFrame() const { return mParent ? mParent->getFrame() : nullptr; }

namespace {

// printf-style into a growable buffer; false (logged) when the format cannot be expanded.
bool formatText(std::string& out, const char* format, va_list args)
{
    AutoBuffer<512, char> buffer;
    if (!format || !StringFormat::formatArgs(buffer, format, args)) {
        Log::error("cannot format string");
        return false;
    }
    out = buffer.data;
    return true;
}

}  // namespace

void Control::setTextFormat(const char* format, ...)
{
    // Formatting into a local first lets an argument point to this control's own text. On failure
    // the old text stays.
    std::string text;
    va_list args;
    va_start(args, format);
    const bool ok = formatText(text, format, args);
    va_end(args);
    if (ok)
        setText(text.c_str());
}

void Control::setUndoTagFormat(const char* format, ...)
{
    std::string tag;
    va_list args;
    va_start(args, format);
    const bool ok = formatText(tag, format, args);
    va_end(args);
    if (ok)
        setUndoTag(tag.c_str());
}

void Control::applyUndoTag() const
{
    // The nearest tag wins: an untagged button in a panel tagged "Move" suggests "Move", whatever
    // the window above is called.
    for (const Control* c = this; c; c = c->mParent) {
        if (!c->mUndoTag.empty()) {
            if (sUndoHintHandler)
                sUndoHintHandler(c->mUndoTag.c_str());
            return;
        }
    }
}

void Control::setUndoHintHandler(UndoHintHandler handler) { sUndoHintHandler = handler; }

void Control::clearTooltip() { mTooltip = nullptr; }

SmartReference<Control> Control::getChild(unsigned index) const
{
    return index < mChildren.size() ? mChildren[index] : nullptr;
}

bool Control::removeSelf()
{
    if (!mParent)
        return false;
    // The parent may hold the last other reference, in which case the control is destroyed as this
    // returns. A caller without its own reference must not touch it afterwards.
    SmartReference<Control> self(this);  // alive until the call returns
    return mParent->remove(self);
}

// ---- Walks ----

void Control::animate()
{
    animateSelf();
    if (animateCallback)
        animateCallback(this);
    // The size is read again on every step, so children may be added or removed meanwhile. If
    // child 1 of 0 to 2 removes itself, child 2 moves to index 1 and is passed over until the next
    // walk.
    for (size_t i = 0; i < mChildren.size(); ++i) {
        SmartReference<Control> child = mChildren[i];
        child->animate();
    }
}

void Control::draw() const
{
    // Draws below the children; drawSelfPost comes after them and so lands on top.
    drawSelf();
    if (!mChildren.empty()) {
        rux::Rect rect;
        const bool clip = getChildScissor(rect);
        if (clip)
            GUIDraw::pushScissor(rect, true);
        const int mode = rux::Mat::getMode();
        rux::Mat::setMode(rux::Mat::MODEL);
        // A translation by the bottom-left corner, which makes child bounds local: a child at (5,
        // 5) in a control at (10, 20) is drawn at (15, 25).
        const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, mBounds.getX0(), mBounds.getY0(), 0, 1};
        rux::Mat::push(shift);
        for (size_t i = 0; i < mChildren.size(); ++i) {
            SmartReference<Control> child = mChildren[i];
            // Hiding a control hides its whole subtree, since the walk does not enter it.
            if (!child->mHidden && (!mDrawOnlyVisibleRows || GUIDraw::rectIsVisible(child->getBounds())))
                child->draw();
        }
        // Drawing children may have switched the matrix mode, and the pop must hit the stack that
        // was pushed. The caller's mode is put back after that.
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::pop();
        rux::Mat::setMode(mode);
        if (clip)
            GUIDraw::popScissor();
    }
    drawSelfPost();
}

SmartReference<Control> Control::pick(float x, float y, PickPriority priority)
{
    // The high pass covers the whole subtree first, so a PickHigh control wins even over a normal
    // one drawn above it.
    if (priority == PickBoth) {
        SmartReference<Control> high = pick(x, y, PickHigh);
        return high ? high : pick(x, y, PickNormal);
    }
    // In the normal pass a point outside this control rules out its children too. The high pass
    // tests the mask after the children, so a high-priority child can be hit where it sticks out
    // of its parent.
    if (priority == PickNormal && !pickMask(x, y))
        return nullptr;
    if (!mChildren.empty()) {
        const float lx = x - mBounds.getX0(), ly = y - mBounds.getY0();
        // Goes from last to first because the last child is drawn on top. The index is checked
        // again in case the list shrank during the walk.
        for (size_t i = mChildren.size(); i-- > 0;) {
            if (i >= mChildren.size())
                continue;
            SmartReference<Control> child = mChildren[i];
            if (child->mHidden)
                continue;
            if (SmartReference<Control> hit = child->pick(lx, ly, priority))
                return hit;
        }
    }
    if (priority != PickNormal && !pickMask(x, y))
        return nullptr;
    // A PickHigh control also answers the normal pass (1 >= 0), but a normal one does not answer
    // the high pass (0 >= 1).
    return mPickPriority >= priority ? SmartReference<Control>(this) : nullptr;
}

void Control::checkGlobalInput(const Input& input)
{
    // Refusing here also cuts off everything below this control. checkEvent has no such gate.
    if (!receivesGlobalInput())
        return;
    globalInputKey(input);
    for (size_t i = 0; i < mChildren.size(); ++i) {
        SmartReference<Control> child = mChildren[i];
        child->checkGlobalInput(input);
    }
}

void Control::checkEvent(const Event* event)
{
    handleEvent(event);
    for (size_t i = 0; i < mChildren.size(); ++i) {
        SmartReference<Control> child = mChildren[i];
        child->checkEvent(event);
    }
}

bool Control::hasFocus(bool includeDescendants) const
{
    if (mFocused)
        return true;
    if (includeDescendants)
        for (const SmartReference<Control>& child : mChildren)
            if (child->hasFocus(true))
                return true;
    return false;
}

bool Control::hasMouseOver(bool includeDescendants) const
{
    if (mMouseOver)
        return true;
    if (includeDescendants)
        for (const SmartReference<Control>& child : mChildren)
            if (child->hasMouseOver(true))
                return true;
    return false;
}

void Control::makeWorldSpace(float& x, float& y) const
{
    // Includes this control's own corner: local (1, 2) in a control at (5, 5) under a root at
    // (100, 50) gives (106, 57). makeLocalSpace subtracts the same corners.
    for (const Control* c = this; c; c = c->mParent) {
        x += c->mBounds.getX0();
        y += c->mBounds.getY0();
    }
}

void Control::makeLocalSpace(float& x, float& y) const
{
    for (const Control* c = this; c; c = c->mParent) {
        x -= c->mBounds.getX0();
        y -= c->mBounds.getY0();
    }
}

void Control::makeParentSpace(float& x, float& y) const
{
    // Takes a world point. A root has no parent, so the point stays as it is.
    if (mParent)
        mParent->makeLocalSpace(x, y);
}

GUIRect Control::getWorldBounds() const
{
    float x = 0.0f, y = 0.0f;
    // Starts at the parent because mBounds is already in the parent's space; starting here would
    // add this control's corner twice.
    if (mParent)
        mParent->makeWorldSpace(x, y);
    GUIRect r = mBounds;
    r.shift(x, y);
    return r;
}

}  // namespace qorv
