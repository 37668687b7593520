#pragma once

// The one drag in progress: a counted payload with optional accept and reject actions.
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"

namespace qorv {

class Control;

class DragPayload : public SmartReferenceObject {
public:
    ~DragPayload() override = default;

    Function<void()> onAccept;  // runs when a control took the drop
    Function<void()> onReject;  // runs when the drop was refused
};

class DragDrop {
public:
    static void setPayload(const SmartReference<DragPayload>& payload);
    static const SmartReference<DragPayload>& getPayload();
    static void clear();
    static bool isDragging();
    // Reports the drag over a control at a point (frame pixels); whether it accepts.
    static bool dragMoved(Control* control, float x, float y);
};

}  // namespace qorv
