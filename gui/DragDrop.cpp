#include "gui/DragDrop.h"

#include "gui/Control.h"

namespace qorv {

namespace {

struct DragState {
    SmartReference<Control> origin;
    SmartReference<DragPayload> payload;
    SmartReference<Control> target;
    float clickPos[2] = {0.0f, 0.0f};
    float worldPos[2] = {0.0f, 0.0f};
};

DragState& state()
{
    static DragState sState;
    return sState;
}

}  // namespace

void DragDrop::mouseDown(Control* c, float x, float y)
{
    for (Control* p = c; p; p = p->getParent()) {
        if (p->isDraggable(x, y)) {
            DragState& s = state();
            s.origin = p;
            s.clickPos[0] = x, s.clickPos[1] = y;
            return;
        }
    }
}

void DragDrop::setPayload(const SmartReference<DragPayload>& payload) { state().payload = payload; }
const SmartReference<DragPayload>& DragDrop::getPayload() { return state().payload; }

void DragDrop::clear()
{
    DragState& s = state();
    s.origin = nullptr;
    s.payload = nullptr;
    s.target = nullptr;
}

bool DragDrop::isDragging() { return state().payload != nullptr; }

bool DragDrop::dragMoved(Control* control, float x, float y)
{
    DragState& s = state();
    const SmartReference<DragPayload> payload = s.payload;
    SmartReference<Control> target;
    for (Control* c = control; c && payload; c = c->getParent()) {
        if (c->dragHover(x, y, payload)) {
            target = c;
            break;
        }
    }
    if (target != s.target) {
        const SmartReference<Control> old = s.target;
        if (old)
            old->dragExit(x, y, payload);
        s.target = target;
        if (target)
            target->dragEnter(x, y, payload);
    }
    s.worldPos[0] = x, s.worldPos[1] = y;
    return target != nullptr;
}

void DragDrop::setDragTarget(Control* target) { state().target = target; }
Control* DragDrop::getOriginControl() { return state().origin.get(); }
Control* DragDrop::getDragTarget() { return state().target.get(); }

void DragDrop::getClickPos(float& x, float& y)
{
    x = state().clickPos[0];
    y = state().clickPos[1];
}

void DragDrop::getWorldPos(float& x, float& y)
{
    x = state().worldPos[0];
    y = state().worldPos[1];
}

}  // namespace qorv
