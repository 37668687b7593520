#pragma once

// One tab of a tab strip: a nine-slice button with a name (the control's text) and a key
// (in a window stack, the id of the window it stands for). It reports presses, drags,
// releases and double clicks (a second press of any button within 0.33 s of a left
// press) to its owner, normally a TabShelf. Main thread only.

#include "core/Function.h"
#include "core/Vector.h"
#include "gui/Control.h"

#include <string>

namespace qorv {

class GUITexture;

class Tab : public Control {
public:
    static constexpr float kDoubleClickTime = 0.33f;

    Tab(GUITexture* normal, GUITexture* selected, GUITexture* hover);
    ~Tab() override;

    void setName(const std::string& name) { setText(name.c_str()); }
    std::string getName() const { return getText(); }
    void setKey(const std::string& key) { mKey = key; }
    const std::string& getKey() const { return mKey; }
    // Selecting or deselecting also clears the hover state.
    void setSelected(bool selected);
    bool getSelected() const { return mSelected; }
    void setMouseOver(bool over) override;
    void setTextColors(const vec4& normal, const vec4& hover, const vec4& selected);
    const GUITexture* getNormalTexture() const { return mNormalTexture.get(); }

    void animateSelf() override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;

    Function<void()> onMouseUp;
    Function<void(MouseButton, float, float)> onMouseDown;
    Function<void(float, float)> onMouseDrag;  // pointer position, frame space
    Function<void()> onDoubleClick;

private:
    std::string mKey;
    float mDoubleClickTimer = 0.0f;
    double mDoubleClickEvent = 0.0;  // the event time of the press that set the timer
    bool mTabMouseOver = false;
    bool mSelected = false;
    vec4 mTextColor, mTextHoverColor, mTextSelectedColor;
    SmartReference<GUITexture> mNormalTexture, mSelectedTexture, mHoverTexture;
};

}  // namespace qorv
