#pragma once

// The least of the control tree that the frames and the frame bar rely on: controls
// with bounds, text, children and mouse handlers, a row panel (AutoWindow) and a push
// button. The full toolkit (themes, fonts, layout rules, every widget) replaces this.
//
// Rectangles are in pixels of the frame, origin at the bottom left, y up.
// Main thread only.

#include "core/SmartReference.h"
#include "gui/GUIRect.h"

#include <string>
#include <vector>

namespace qorv {

class Control;
class DragPayload;
class GUITexture;
class Input;
class UIFrame;


// The older handler form: a function pointer and a user pointer.
struct ControlCallback {
    void (*function)(Control* control, void* user) = nullptr;
    void* user = nullptr;
};

class Control : public SmartReferenceObject {
public:
    Control() = default;
    ~Control() override;

    virtual void setBounds(const GUIRect& bounds) { mBounds = bounds; }
    const GUIRect& getBounds() const { return mBounds; }
    void setText(const char* text) { mText = text ? text : ""; }
    const std::string& getText() const { return mText; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }
    void setHidden(bool hidden) { mHidden = hidden; }
    bool isHidden() const { return mHidden; }
    void setFixedHeight(float height) { mFixedHeight = height; }
    float getFixedHeight() const { return mFixedHeight; }

    void addChild(Control* child);
    Control* getParent() const { return mParent; }
    const std::vector<SmartReference<Control>>& getChildren() const { return mChildren; }
    // The frame of the GUI root this control hangs under, or null.
    virtual UIFrame* getFrame() const;

    // Width of the control's text in pixels with its font.
    float getTextWidth() const;
    virtual void getDesiredSize(float& width, float& height) const;

    // Draws the control, then its visible children.
    void draw();
    virtual void drawSelf() {}

    // Button numbers are those of Input::MouseButton (1 left, 2 middle, 3 right);
    // positions in frame pixels.
    virtual void mouseDown(int button, float x, float y, Input& input);
    virtual void mouseDrag(int button, float x, float y, Input& input);
    virtual void mouseUp(int button, float x, float y, Input& input);
    // True when the control takes the dropped payload.
    virtual bool dragDropped(const SmartReference<DragPayload>& payload, float x, float y);
    // True when a drag moving over the control would be accepted there.
    virtual bool dragHover(const SmartReference<DragPayload>& payload, float x, float y);

    // The topmost visible control at the point (this one or a descendant), or null.
    Control* pick(float x, float y);

private:
    GUIRect mBounds{0.0f, 0.0f};
    std::string mText;
    bool mEnabled = true;
    bool mHidden = false;
    float mFixedHeight = 0.0f;
    Control* mParent = nullptr;
    std::vector<SmartReference<Control>> mChildren;
};

// A row-layout panel: elements placed left to right, stretch spaces taking what is left.
class AutoWindow : public Control {
public:
    explicit AutoWindow(const char* title = nullptr);

    void setVisibleFrame(bool visible) { mVisibleFrame = visible; }
    void setBackground(GUITexture* texture);
    void setPadding(float left, float right, float bottom, float top);
    void addElement(Control* control);
    void addReturn(int count = 1);
    void addSpace(float width);
    void addStretchSpace();
    // Lays the elements out inside the bounds, minus the padding.
    void arrangeElements();
    virtual void autoSize();
    void setBounds(const GUIRect& bounds) override;

    float getPaddingLeft() const { return mPadding[0]; }
    float getPaddingRight() const { return mPadding[1]; }

private:
    struct Item {
        Control* control = nullptr;  // null for spaces
        float space = 0.0f;
        bool stretch = false;
        bool rowEnd = false;
    };
    bool mVisibleFrame = true;
    SmartReference<GUITexture> mBackground;
    float mPadding[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, right, bottom, top
    std::vector<Item> mItems;
};

class Button : public Control {
public:
    Button(const char* caption, ControlCallback callback);

    void setIcon(GUITexture* icon);
    GUITexture* getIcon() const { return mIcon.get(); }
    void getDesiredSize(float& width, float& height) const override;
    // A left-button release inside the button runs the handler.
    void mouseUp(int button, float x, float y, Input& input) override;
    void click();

private:
    ControlCallback mCallback;
    SmartReference<GUITexture> mIcon;
};

}  // namespace qorv
