#pragma once

// The control tree: every widget, window and frame root is a Control. A control owns
// its children (counted references, index order = drawing order) and knows its parent
// (raw link). It holds a rectangle, a text, a font, an undo tag, a tooltip and state
// flags, and implements the tree walks: drawing, picking, animation, global keys and
// events. The frame's GUI decides when which input operation is called.
//
// Coordinates are points, x right, y up. A control's bounds are in its parent's local
// space, whose origin is the parent's bottom-left corner; world space is the root's
// (the frame's view, origin bottom left). Pointer positions handed to the input
// operations are world positions.
//
// Main thread only.

#include "app/Input.h"
#include "core/Function.h"
#include "core/PrintfFormat.h"
#include "core/SmartReference.h"
#include "gui/Font.h"
#include "gui/GUIRect.h"
#include "rux/src/Rect.h"

#include <string>
#include <type_traits>
#include <vector>

namespace qorv {

class Control;
class ContextMenu;
class DragPayload;
class Event;
class GUITexture;
class TooltipString;
class UIFrame;

using MouseButton = Input::MouseButton;

// A handler that controls store and run when they fire: a function pointer with user
// data, or a bound callable with or without the sender. Exactly one runs: the function
// pointer when set, else the callable without argument, else the one with the sender.
struct ControlCallback {
    void* userData = nullptr;
    void (*function)(Control* sender, void* userData) = nullptr;
    Function<void()> action;
    Function<void(Control*)> controlAction;

    ControlCallback() = default;
    ControlCallback(void (*f)(Control*, void*), void* user) : userData(user), function(f) {}
    ControlCallback(const ControlCallback&) = default;
    ControlCallback& operator=(const ControlCallback&) = default;
    template <typename F, typename = std::enable_if_t<std::is_invocable_v<F> || std::is_invocable_v<F, Control*>>>
    ControlCallback& operator=(F f)
    {
        if constexpr (std::is_invocable_v<F>)
            action = std::move(f);
        else
            controlAction = std::move(f);
        return *this;
    }

    void operator()(Control* sender) const;
};

class Control : public SmartReferenceObject {
public:
    enum PickPriority : int32_t { PickNormal = 0, PickHigh = 1, PickBoth = 2 };

    // The theme's font file, loaded by every control.
    static constexpr const char* kFontPath = "data/gui/font/segoeui.slug";

    Control();
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // ---- Virtual operations ----

    virtual void setBounds(const GUIRect& rect) { mBounds = rect; }
    virtual void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const;
    // Sets the bounds to the desired size, the bottom-left corner kept.
    virtual void autoSize();
    // A child's desired size changed: containers re-run their layout; the base asks its
    // parent.
    virtual void checkResize();
    virtual void setEnabled(bool enabled) { mEnabled = enabled; }
    virtual void setHidden(bool hidden) { mHidden = hidden; }
    virtual void setPickable(bool pickable) { mPickable = pickable; }
    // A null text or tag leaves the old one.
    virtual void setText(const char* text);
    virtual void setUndoTag(const char* tag);
    virtual SmartReference<TooltipString> getTooltip() const;
    // literal: the text itself; otherwise a key of the tooltip database.
    virtual void setTooltip(const char* textOrKey, bool literal);
    // False for null or a child already held.
    virtual bool add(const SmartReference<Control>& child);
    virtual bool remove(const SmartReference<Control>& child);
    virtual void clear();
    virtual void animateSelf() {}
    virtual void drawSelf() const {}
    virtual void drawSelfPost() const {}
    // A control that clips its children fills rect (world points) and answers true.
    virtual bool getChildScissor(rux::Rect& rect) const;
    // (x, y) in the parent's local space.
    virtual bool pickMask(float x, float y) const { return mPickable && mBounds.contains(x, y); }
    virtual bool acceptsTabFocus() const { return false; }
    virtual bool exclusiveFocusInput() const { return false; }
    virtual bool stealsMouseDrag() const { return false; }
    virtual void onBeginMouseDrag() {}
    virtual void releaseInputFocus() const;
    virtual void mouseDown(MouseButton button, float x, float y, const Input& input);
    virtual void mouseUp(MouseButton button, float x, float y, const Input& input);
    virtual void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input);
    virtual void mouseMove(float x, float y, float dx, float dy, const Input& input);
    // True when the key was consumed.
    virtual bool focusedInputKey(const Input& input);
    virtual void focusedInputText(const char* text);
    virtual bool scrollWheel(float amount, const Input& input);
    virtual void globalInputKey(const Input& input);
    virtual bool receivesGlobalInput() const { return true; }
    virtual void handleEvent(const Event* event);
    virtual bool isDraggable(float x, float y) const;
    virtual SmartReference<DragPayload> getDragPayload(float x, float y);
    virtual bool dragHover(float x, float y, const SmartReference<DragPayload>& payload);
    virtual bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload);
    virtual void dragEnter(float x, float y, const SmartReference<DragPayload>& payload);
    virtual void dragExit(float x, float y, const SmartReference<DragPayload>& payload);
    // A new context menu the caller takes over, or null.
    virtual ContextMenu* createContextMenu(float x, float y, const Input& input);
    virtual void setFocused(bool focused) { mFocused = focused; }
    virtual void setMouseOver(bool over) { mMouseOver = over; }
    // The frame of the root this control hangs under, or null.
    virtual UIFrame* getFrame() const;

    // ---- Plain operations ----

    GUIRect& getBounds() { return mBounds; }
    const GUIRect& getBounds() const { return mBounds; }
    bool getEnabled() const { return mEnabled; }
    bool getHidden() const { return mHidden; }
    bool getPickable() const { return mPickable; }
    PickPriority getPickPriority() const { return mPickPriority; }
    void setPickPriority(PickPriority priority) { mPickPriority = priority; }
    void setStretchable(bool stretchX, bool stretchY) { mStretchX = stretchX, mStretchY = stretchY; }
    bool getFocused() const { return mFocused; }
    bool getMouseOver() const { return mMouseOver; }
    const char* getText() const { return mText.c_str(); }
    void setTextFormat(const char* format, ...) QORV_PRINTF_FORMAT(2, 3);
    const char* getUndoTag() const { return mUndoTag.c_str(); }
    void setUndoTagFormat(const char* format, ...) QORV_PRINTF_FORMAT(2, 3);
    // Suggests the tag of the innermost tagged control on the way to the root as the
    // name of the next undo step.
    void applyUndoTag() const;
    // Where undo names go (the editor's history registers itself; the GUI sits below it).
    using UndoHintHandler = void (*)(const char* tag);
    static void setUndoHintHandler(UndoHintHandler handler);
    Font& getFont() { return mFont; }
    const Font& getFont() const { return mFont; }
    void clearTooltip();
    unsigned getChildCount() const { return unsigned(mChildren.size()); }
    SmartReference<Control> getChild(unsigned index) const;
    const std::vector<SmartReference<Control>>& getChildren() const { return mChildren; }
    Control* getParent() const { return mParent; }
    bool removeSelf();

    Function<void(Control*)> animateCallback;

    // The tree walks.
    void animate();
    void draw() const;
    // Children whose rows lie wholly outside the scissor are not drawn: for the content
    // of a scroll box, which may hold thousands of rows of which a screenful shows.
    void setDrawsOnlyVisibleRows(bool only) { mDrawOnlyVisibleRows = only; }
    // (x, y) in this control's parent's space.
    SmartReference<Control> pick(float x, float y, PickPriority priority = PickBoth);
    void checkGlobalInput(const Input& input);
    void checkEvent(const Event* event);
    bool hasFocus(bool includeDescendants) const;
    bool hasMouseOver(bool includeDescendants) const;
    void makeWorldSpace(float& x, float& y) const;
    void makeLocalSpace(float& x, float& y) const;
    void makeParentSpace(float& x, float& y) const;
    // The bounds in world space.
    GUIRect getWorldBounds() const;

private:
    Control* mParent = nullptr;
    bool mFocused = false;
    bool mMouseOver = false;
    bool mStretchX = false;
    bool mStretchY = false;
    bool mEnabled = true;
    bool mHidden = false;
    bool mDrawOnlyVisibleRows = false;
    bool mPickable = true;
    PickPriority mPickPriority = PickNormal;
    GUIRect mBounds;
    std::string mText;
    std::string mUndoTag;
    std::vector<SmartReference<Control>> mChildren;
    Font mFont;
    SmartReference<TooltipString> mTooltip;
};

}  // namespace qorv
