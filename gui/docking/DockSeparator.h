#pragma once

// The thin strip between two docked neighbours: between the dock's columns, a column's
// rows and a row's stacks. It shows the matching resize cursor while the pointer is over
// it and reports left-button drags along its axis to its owner, which moves the
// neighbours. It may carry a SeparatorHandle grip in its middle.
//
// The callbacks hold the owner as a plain pointer: the owner removes its separators
// before it goes. Main thread only.

#include "core/Function.h"
#include "gui/Control.h"

namespace qorv {

class GUITexture;
class SeparatorHandle;

class DockSeparator : public Control {
public:
    enum SeparatorType : int32_t { Vertical = 0, Horizontal = 1 };

    DockSeparator(SeparatorType type, bool withHandle);
    ~DockSeparator() override;

    SeparatorType isType() const { return mType; }
    SeparatorHandle* getHandle() const { return mHandle; }
    // The width (and height) of the separator image in points: the gap the docking
    // levels leave between neighbours.
    static float getImageWidth();

    void setBounds(const GUIRect& rect) override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    // Left button only: the movement along the separator's axis goes to dragCallback.
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void setMouseOver(bool on) override;

    Function<void(DockSeparator*, float)> dragCallback;
    Function<void(DockSeparator*, bool)> handleHoverCallback;

private:
    SeparatorType mType;
    SmartReference<GUITexture> mTexture;
    SeparatorHandle* mHandle = nullptr;  // a child: the separator holds the reference
    bool mDragFromHandle = false;
};

}  // namespace qorv
