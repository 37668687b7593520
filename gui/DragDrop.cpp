#include "gui/DragDrop.h"

#include "gui/Control.h"

namespace qorv {

namespace {
SmartReference<DragPayload>& current()
{
    static SmartReference<DragPayload> sPayload;
    return sPayload;
}
}  // namespace

void DragDrop::setPayload(const SmartReference<DragPayload>& payload) { current() = payload; }
const SmartReference<DragPayload>& DragDrop::getPayload() { return current(); }
void DragDrop::clear() { current() = nullptr; }
bool DragDrop::isDragging() { return current() != nullptr; }

bool DragDrop::dragMoved(Control* control, float x, float y)
{
    return control && isDragging() && control->dragHover(x, y, current());
}

}  // namespace qorv
