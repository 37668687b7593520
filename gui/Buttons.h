#pragma once

// Push buttons, toggle buttons and check boxes: drawn with the frame art of
// data/gui/control/, sized for the row layout, fired by a completed left click (a
// press, drags that keep the pointer over the control, a release there) or by their
// command's hotkey.

#include "app/KeyBind.h"
#include "gui/Control.h"
#include "gui/GUIDraw.h"
#include "gui/ValueTracker.h"

namespace qorv {

class Button : public Control {
public:
    explicit Button(const char* caption = nullptr);
    // The older form: a caption and its handler.
    Button(const char* caption, ControlCallback handler) : Button(caption) { callback = handler; }

    void setIcon(GUITexture* icon) { mIcon = icon; }
    GUITexture* getIcon() const { return mIcon.get(); }
    void setIconPadding(float left, float right, float top, float bottom);
    float getIconPaddingLeft() const { return mIconPadding[0]; }
    // Replaces the normal framed art.
    void setBackgroundTexture(GUITexture* texture) { mFrames[0][0] = texture; }
    void setTextColor(const vec4& color) { mTextColor = color; }
    void setFixedWidth(float width) { mFixedWidth = width; }
    void setFixedHeight(float height) { mFixedHeight = height; }
    void setFrameless(bool frameless) { mFrameless = frameless; }
    void setLit(bool lit) { mLit = lit; }
    bool getLit() const { return mLit; }
    bool getPressed() const { return mPressed; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void globalInputKey(const Input& input) override;
    // Runs the callback as a click does.
    void click();

    ControlCallback callback;
    KeyBind globalKey;
    bool premultipliedIcon = true;

protected:
    SmartReference<GUITexture> mIcon;

private:
    SmartReference<GUITexture> mFrames[3][2];  // [normal, hover, pressed][framed, minimal]
    float mIconPadding[4] = {0, 0, 0, 0};  // left, right, top, bottom
    bool mPressed = false;
    bool mFrameless = false;
    bool mLit = false;
    vec4 mTextColor;
    float mFixedWidth = 0.0f;
    float mFixedHeight = 0.0f;
};

class ToggleButton : public Button {
public:
    ToggleButton();

    void setIcons(GUITexture* on, GUITexture* off);
    bool isToggledOn() const;
    void setToggleState(bool on);
    void trackLambda(const Function<bool()>& getter, const Function<void(bool)>& setter);
    void animateSelf() override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;

private:
    void showState();

    bool mToggled = true;
    SmartReference<GUITexture> mOnIcon, mOffIcon;
    Function<bool()> mGetter;
    Function<void(bool)> mSetter;
};

class CheckBox : public ValueTracker {
public:
    explicit CheckBox(const char* label = nullptr);

    bool isChecked() const { return getConverter().toBool(); }
    // Writes the value without callback or undo step.
    void setChecked(bool checked) const { getConverter().fromBool(checked); }
    void setEnabledColor(const float* rgba) { mEnabledColor = vec4(rgba[0], rgba[1], rgba[2], rgba[3]); }
    void setEnabledCheckedColor(const float* rgba) { mCheckedColor = vec4(rgba[0], rgba[1], rgba[2], rgba[3]); }
    // Other art for the box: [normal, hover, pressed][unchecked, checked]; the mixed
    // state keeps the default picture.
    void setPictures(const SmartReference<GUITexture> (&pictures)[3][2]);
    bool getPressed() const { return mPressed; }
    // The art the box shows now ([state][value] as drawSelf picks it).
    const GUITexture* currentTexture() const;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void globalInputKey(const Input& input) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    ControlCallback callback;
    KeyBind globalKey;
    Function<ContextMenu*()> contextMenuBuilder;

private:
    void toggle();

    SmartReference<GUITexture> mBoxes[3][3];  // [normal, hover, pressed][unchecked, checked, mixed]
    vec4 mEnabledColor{1, 1, 1, 1};
    vec4 mCheckedColor{1, 1, 1, 1};
    bool mPressed = false;
};

}  // namespace qorv
