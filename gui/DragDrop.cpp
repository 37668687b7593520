#include "gui/DragDrop.h"

#include "gui/Control.h"
#include "app/WindowSystem.h"
#include "gui/DragWindow.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "gui/WindowStack.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr WindowSystem::MouseCursor kArrowCursor = 0;

struct DragState {
    SmartReference<Control> origin;
    SmartReference<DragPayload> payload;
    SmartReference<Control> target;
    float clickPos[2] = {0.0f, 0.0f};
    float worldPos[2] = {0.0f, 0.0f};
    bool forceReposition = true;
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

UIFrame* DragDrop::mouseDrag(float x, float y)
{
    DragState& s = state();
    const SmartReference<Control> origin = s.origin;
    if (!origin)
        return nullptr;
    UIFrame* main = UIFrame::getMainFrame();
    const float threshold = std::ceil(5.0f * (main ? main->getPointToPixelMultiplier() : 1.0f));
    const float dx = x - s.clickPos[0], dy = y - s.clickPos[1];
    if (dx * dx + dy * dy < threshold * threshold)
        return nullptr;
    s.payload = origin->getDragPayload(s.clickPos[0], s.clickPos[1]);
    const SmartReference<DragPayload> payload = s.payload;
    if (!payload)
        return nullptr;

    SmartReference<DragWindow> window(new DragWindow(payload->dragImage));
    const GUIRect& shown = payload->dragImage ? payload->dragImage->getBounds() : origin->getBounds();
    const GUIRect bounds(0.0f, 0.0f, shown.getWidth(), shown.getHeight());
    window->setBounds(bounds);
    SmartReference<WindowStack> stack(new WindowStack());
    stack->setBounds(bounds);
    stack->addWindow(SmartReference<Window>(window.get()));

    // The frame is the stack's minimum size, without title strip or border, its top-left
    // corner at the pointer and extending to the right.
    const float contentW = stack->getMinWidth(), contentH = stack->getMinHeight();
    UIFrameDesc desc;
    int32_t mx = 0, my = 0;
    UIFrame::getMousePos(mx, my);
    desc.x = mx;
    desc.width = int32_t(contentW);
    desc.height = int32_t(contentH);
    desc.y = main ? main->calculatePositionY(my, desc.height) : my - desc.height;
    desc.frameBar = false;
    desc.borderWidth = desc.borderHeight = 0;
    desc.activate = true;
    UIFrame* frame = UIFrame::create(desc);
    if (!frame)
        return nullptr;
    stack->setBounds(GUIRect(0.0f, 0.0f, contentW, contentH));
    stack->hideUndockButton();
    if (GUIRoot* root = frame->getRoot())
        root->add(SmartReference<Control>(stack.get()));

    GUI::forceMouseDown(Input::LMB, SmartReference<Control>(window.get()));
    if (s.forceReposition) {
        frame->forceReposition();
    } else {
        frame->beginReposition();
        s.forceReposition = true;
    }
    // Percent of transparency, on the frame's 0..255 scale; opacities outside 0..1
    // clamp rather than wrap.
    const float opacity = std::isnan(payload->opacity) ? 1.0f : std::clamp(payload->opacity, 0.0f, 1.0f);
    const int percent = 100 - int(opacity * 100.0f);
    frame->setTransparency(int32_t(percent * 255 / 100));
    origin->onBeginMouseDrag();
    return frame;
}

void DragDrop::setForceRepositionOnDrag(bool force) { state().forceReposition = force; }

void DragDrop::setPayload(const SmartReference<DragPayload>& payload) { state().payload = payload; }
const SmartReference<DragPayload>& DragDrop::getPayload() { return state().payload; }

void DragDrop::clear()
{
    DragState& s = state();
    if (s.payload)
        WindowSystem::setMouseCursor(kArrowCursor);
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
    if (target)
        WindowSystem::setMouseCursor(kArrowCursor);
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
