#pragma once

// The one drag in progress: where the press started, the counted payload with optional
// accept and reject actions, and the control that currently accepts it.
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
    // A left press on c: c or its nearest draggable ancestor becomes the origin and (x, y)
    // the click point; without one nothing changes.
    static void mouseDown(Control* c, float x, float y);
    // A left release: the same as clear.
    static void mouseUp() { clear(); }
    static void setPayload(const SmartReference<DragPayload>& payload);
    static const SmartReference<DragPayload>& getPayload();
    // Forgets the origin, the payload and the target.
    static void clear();
    static bool isDragging();
    // The hover test over the control under the pointer (frame points): the control or
    // its nearest ancestor that takes the payload becomes the target (exit to the old
    // target before enter to the new one); whether a target accepts.
    static bool dragMoved(Control* control, float x, float y);
    // Replaces the target without notifications.
    static void setDragTarget(Control* target);
    static Control* getOriginControl();
    static Control* getDragTarget();
    static void getClickPos(float& x, float& y);
    static void getWorldPos(float& x, float& y);
};

}  // namespace qorv
