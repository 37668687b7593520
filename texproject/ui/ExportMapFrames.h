#pragma once

// The frames of the Output Maps section: each output map is a block framed with
// "windowframefull.tga" holding its preview in a "windowframefull2.tga" well and its
// fields; each channel slot is a row whose label sits on a dark tab.
//
// Main thread only.

#include "core/Vector.h"
#include "gui/AutoWindow.h"
#include "gui/Window.h"

namespace qorv {

class ListBox;
class Text;

// A rectangle filled with its tint, carrying a label 16 high at (6, 5) from its top
// left.
class TintedControl : public Control {
public:
    TintedControl(const char* label, const vec4& tint);
    void setBounds(const GUIRect& bounds) override;
    void drawSelf() const override;
    const vec4& getTint() const { return mTint; }
    Text* getLabel() const { return mLabel; }

private:
    vec4 mTint;
    Text* mLabel = nullptr;  // a child
};

// One channel slot row of an output map: the tinted label (82 by 28 at (1, 1) from the
// top left) and the list beside it, which takes the row's width less the label's less 11.
class ChannelWindow : public Window {
public:
    ChannelWindow(const char* label, const SmartReference<ListBox>& list, float height);
    void setBounds(const GUIRect& bounds) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    TintedControl* getTinted() const { return mTinted; }
    ListBox* getList() const { return mList; }

    static constexpr float kLabelWidth = 82.0f, kLabelHeight = 28.0f;

private:
    TintedControl* mTinted = nullptr;  // children
    ListBox* mList = nullptr;
    float mHeight;
};

// The Output Maps contents: rows as an AutoWindow lays them, then every child AutoWindow
// (a map's block) stretched to the width less twice the padding, at the padding less 1,
// and every window inside it given the same width.
class LayoutWindow : public AutoWindow {
public:
    static constexpr float kPadX = 6.0f, kPadY = 6.0f, kGap = 4.0f;
    LayoutWindow() { setPadding(kPadX, kPadY, kGap, kGap); }
    void arrangeElements() override;
};

}  // namespace qorv
