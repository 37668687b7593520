#pragma once

// The thin bar between the two halves of a split viewport node. Its container installs
// what a press, a release and a left-button drag do; the separator only draws itself
// (normal or snap image), reports its orientation and shows the resize cursor.
//
// Main thread only.

#include "gui/Control.h"

namespace qorv {

class GUITexture;

class ViewportSeparator : public Control {
public:
    ViewportSeparator();
    ~ViewportSeparator() override;

    // Taller than the separator image: a vertical bar between side-by-side halves.
    bool isVertical() const;
    void setSnapHighlight(bool on) { mSnapHighlight = on; }
    bool getSnapHighlight() const { return mSnapHighlight; }

    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void setMouseOver(bool over) override;

    Function<void()> onPress;
    Function<void()> onRelease;
    Function<void(float)> onDrag;

    // The thickness of vertical and horizontal separators: the separator image's width
    // and height in points, read again by every container made.
    static float sSeparatorWidth;
    static float sSeparatorHeight;
    static void loadThickness();

private:
    bool mSnapHighlight = false;
    SmartReference<GUITexture> mNormal;
    SmartReference<GUITexture> mSnap;
};

}  // namespace qorv
