#pragma once

// The strip by which a toolbar window's stack is moved and torn out of its dock: one
// stretched frame of grabhandle.tga, 12 points high. A left press arms a drag-out
// watch; a drag that leaves the handle's rectangle (grown by 5 points on every side)
// runs onDragOut once and disarms it. Main thread only.

#include "core/Function.h"
#include "gui/Control.h"

namespace qorv {

class GUITexture;

class GrabHandle : public Control {
public:
    static constexpr float kHeight = 12.0f;
    static constexpr float kDragOutMargin = 5.0f;

    GrabHandle();
    ~GrabHandle() override;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;

    Function<void()> onPress;
    Function<void()> onRelease;
    Function<void()> onDrag;
    Function<void()> onDragOut;

private:
    SmartReference<GUITexture> mTexture;
    bool mWatching = false;
};

}  // namespace qorv
