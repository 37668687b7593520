#pragma once

// The grip in the middle of a dock separator. It reports the pointer entering and
// leaving it (the dock shows a column's collapse button then), and hands presses and
// drags on to its separator, so a drag that starts on the grip moves the separator like
// any other. Its bounds are set by the separator. Main thread only.

#include "core/Function.h"
#include "gui/Control.h"

namespace qorv {

class GUITexture;

class SeparatorHandle : public Control {
public:
    SeparatorHandle();
    ~SeparatorHandle() override;

    float getDesiredHeight() const;
    void drawSelf() const override;
    // Reports through hoverCallback only; the handle's own hover flag stays as it is.
    void setMouseOver(bool on) override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;

    Function<void(bool)> hoverCallback;

private:
    SmartReference<GUITexture> mTexture;
};

}  // namespace qorv
