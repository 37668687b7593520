/*
 * Carries a drag from the press to the drop target, and renders the picture shown under the
 * pointer. A press records the origin control; once the pointer has moved far enough, the origin
 * supplies a payload and a small frame opens at the pointer. Later moves look for a control that
 * accepts the payload and tell the old and new targets of the change, until clear() drops
 * everything. All steps share one static state, in which a non-null payload is what counts as
 * dragging.
 */
#include "gui/DragDrop.h"

#include "gui/Control.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/DragWindow.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "gui/UIFrame.h"
#include "gui/docking/WindowStack.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr WindowSystem::MouseCursor kArrowCursor = 0;
constexpr WindowSystem::MouseCursor kNotAllowedCursor = 10;

// Origin, payload and target are counted references, so they outlive their removal from the
// control tree during a drag. The reposition flag is normally true; a false value serves one drag
// and is then set back.
struct DragState {
    SmartReference<Control> origin;
    SmartReference<DragPayload> payload;
    SmartReference<Control> target;
    float clickPos[2] = {0.0f, 0.0f};
    float worldPos[2] = {0.0f, 0.0f};
    bool forceReposition = true;
};

DragState& dragState()
{
    static DragState sState;
    return sState;
}

}  // namespace

void DragDrop::mouseDown(Control* c, float x, float y)
{
    // The nearest draggable ancestor wins, the pressed control itself included. The point is
    // handed up the chain unconverted and kept as the click position.
    for (Control* p = c; p; p = p->getParent()) {
        if (p->isDraggable(x, y)) {
            DragState& s = dragState();
            s.origin = p;
            s.clickPos[0] = x, s.clickPos[1] = y;
            return;
        }
    }
}

UIFrame* DragDrop::mouseDrag(float x, float y)
{
    DragState& s = dragState();
    // The local reference keeps the origin alive through its own callbacks below, even if one of
    // them ends the drag and clears the shared state.
    const SmartReference<Control> origin = s.origin;
    if (!origin)
        return nullptr;
    UIFrame* main = UIFrame::getMainFrame();
    // Five points, scaled to pixels and rounded up: a multiplier of 1.5 gives 7.5 and so 8. A
    // distance equal to the threshold already starts the drag.
    const float threshold = std::ceil(5.0f * (main ? main->getPointToPixelMultiplier() : 1.0f));
    const float dx = x - s.clickPos[0], dy = y - s.clickPos[1];
    if (dx * dx + dy * dy < threshold * threshold)
        return nullptr;
    // The payload is asked for at the click position, not at the present one, so the drag takes
    // what was pressed even though the pointer has since moved on.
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
    // Without a main frame to convert the position, the height is subtracted so that the top edge
    // meets the pointer: at 500 with a height of 40, the frame starts at 460.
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

    // The real press went to the origin, so the new window is given one of its own for the button
    // that is already down.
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
    // An opacity of 0.75 gives 25 percent, then 25 * 255 / 100 = 63; an opacity of 0 gives the
    // full 255.
    const int percent = 100 - int(opacity * 100.0f);
    frame->setTransparency(int32_t(percent * 255 / 100));
    // Told last, so the origin hears of a drag only when its frame exists.
    origin->onBeginMouseDrag();
    return frame;
}

void DragDrop::setForceRepositionOnDrag(bool force) { dragState().forceReposition = force; }

void DragDrop::setPayload(const SmartReference<DragPayload>& payload) { dragState().payload = payload; }
const SmartReference<DragPayload>& DragDrop::getPayload() { return dragState().payload; }

void DragDrop::clear()
{
    DragState& s = dragState();
    // The cursor is reset only if there was a payload, so an ordinary click leaves it alone. The
    // target is dropped without a dragExit call.
    if (s.payload)
        WindowSystem::setMouseCursor(kArrowCursor);
    s.origin = nullptr;
    s.payload = nullptr;
    s.target = nullptr;
}

bool DragDrop::isDragging() { return dragState().payload != nullptr; }

bool DragDrop::dragMoved(Control* control, float x, float y)
{
    DragState& s = dragState();
    const SmartReference<DragPayload> payload = s.payload;
    // The refusing cursor is set first and replaced below once a target accepts, so library
    // payloads show it wherever nothing takes them.
    if (dynamic_cast<const DragPayloadLibrary*>(payload.get()))
        WindowSystem::setMouseCursor(kNotAllowedCursor);
    SmartReference<Control> target;
    // The innermost control is asked first and the search stops at the first acceptance. Without a
    // payload nobody is asked, and a target left from before gets its exit.
    for (Control* c = control; c && payload; c = c->getParent()) {
        if (c->dragHover(x, y, payload)) {
            target = c;
            break;
        }
    }
    if (target)
        WindowSystem::setMouseCursor(kArrowCursor);
    // Exit comes before enter, with the stored target changed in between: getDragTarget() still
    // gives the old control during dragExit and the new one during dragEnter. Moving within one
    // target calls neither, only dragHover.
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

void DragDrop::setDragTarget(Control* target) { dragState().target = target; }
Control* DragDrop::getOriginControl() { return dragState().origin.get(); }
Control* DragDrop::getDragTarget() { return dragState().target.get(); }

void DragDrop::getClickPos(float& x, float& y)
{
    x = dragState().clickPos[0];
    y = dragState().clickPos[1];
}

void DragDrop::getWorldPos(float& x, float& y)
{
    x = dragState().worldPos[0];
    y = dragState().worldPos[1];
}

// ---- The drag image ----

void DragPayload::generateImageDataFromControls(Control** controls, unsigned count)
{
    if (!controls || count == 0)
        return;
    // The limits start inside out so that the first control replaces them. If all entries are null
    // the width stays at -19998, which the size check below rejects.
    float x0 = 9999.0f, y0 = 9999.0f, x1 = -9999.0f, y1 = -9999.0f;
    for (unsigned i = 0; i < count; ++i) {
        if (!controls[i])
            continue;
        const GUIRect w = controls[i]->getWorldBounds();
        x0 = std::min(x0, w.getX0()), y0 = std::min(y0, w.getY0());
        x1 = std::max(x1, w.getX1()), y1 = std::max(y1, w.getY1());
    }
    const float ratio = GUIDraw::getPixelRatio() > 0.0f ? GUIDraw::getPixelRatio() : 1.0f;
    // A union of 120 x 30 points at ratio 2 makes a 240 x 60 picture. The check is written as a
    // negated "within range" so that NaN fails it too, and its upper limit keeps the sizes within
    // the 16-bit fields.
    const float pw = (x1 - x0) * ratio, ph = (y1 - y0) * ratio;
    // Empty unions, and pictures past what a texture can hold, make no image.
    if (!(pw >= 1.0f && ph >= 1.0f && pw <= 16384.0f && ph <= 16384.0f))
        return;
    if (!rux::Render::getInitialized()) {
        Log::warning("DragPayload::generateImageDataFromControls - no device: no drag image");
        return;
    }
    rux::TextureDesc desc;
    desc.width = uint16_t(pw);
    desc.height = uint16_t(ph);
    desc.format = rux::PIXEL_FORMAT_BGRA8;  // 8-bit colour the GUI draws linear values into
    desc.renderTarget = true;
    desc.global = false;
    desc.mipLevels = 1;
    SmartReference<TextureResource> texture = TextureResource::create(desc, nullptr, TextureFlags::MipOneLevel, 0);
    if (!texture) {
        Log::error("DragPayload::generateImageDataFromControls - cannot create a %ux%u target", desc.width,
                   desc.height);
        return;
    }
    rux::Output output;
    if (!output.create(&texture->getTexture(), nullptr)) {
        Log::error("DragPayload::generateImageDataFromControls - cannot render into the drag image");
        return;
    }
    // Saved because the caller may be in the middle of rendering elsewhere. The failure returns
    // above come before any render state is changed, so they have nothing to restore.
    rux::Output* previousOutput = rux::Render::getOutput();
    const rux::Rect previousView = rux::Render::getViewRect(), previousScissor = rux::Render::getScissorRect();
    const rux::Rect full{0, 0, desc.width, desc.height};
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(full);
    rux::Render::setScissorRect(full);
    // Cleared to fully transparent, so gaps between the controls stay see-through.
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);

    GUIDraw::beginScene(false);
    const int mode = rux::Mat::getMode();
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::push();
    // The projection maps the union of the world bounds onto the whole target, so controls can be
    // drawn at their world places without a further offset.
    rux::Mat::loadOrtho(x0, x1, y0, y1, -1.0f, 1.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::push();
    rux::Mat::loadIdentity();
    rux::Mat::setMode(rux::Mat::MODEL);
    for (unsigned i = 0; i < count; ++i) {
        Control* c = controls[i];
        if (!c)
            continue;
        // A control draws itself at its bounds in its parent's space: place that space
        // where the parent sits in the world, so the control lands at its world place.
        float px = 0.0f, py = 0.0f;
        if (Control* parent = c->getParent())
            parent->makeWorldSpace(px, py);
        // Elements 12 and 13 hold the translation. With the parent at (200, 100), a control at
        // (10, 10) in it lands at (210, 110); a control without a parent is not moved.
        const float at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, px, py, 0, 1};
        // This push saves the current matrix before the identity overwrites it, and the second
        // adds the parent's offset; the two pops at the end of the loop match them.
        rux::Mat::push();
        rux::Mat::loadIdentity();
        rux::Mat::push(at);
        // An opaque grey backing keeps the translucent parts of a control readable over whatever
        // the picture is dragged across.
        GUIRect backing = c->getBounds();
        backing.setColor(0.3f, 0.3f, 0.3f, 1.0f);
        GUIDraw::begin(nullptr);
        GUIDraw::rect(backing);
        GUIDraw::end();
        c->draw();
        // The control's draw may have left another matrix mode selected, and the pops must act on
        // the model stack.
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::pop();
        rux::Mat::pop();
    }
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::pop();
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::pop();
    rux::Mat::setMode(mode);
    // The scene ends while the picture is still the output; only then do the previous output and
    // rectangles return.
    GUIDraw::endScene();
    rux::Render::setOutput(previousOutput);
    rux::Render::setViewRect(previousView);
    rux::Render::setScissorRect(previousScissor);

    SmartReference<GUITexture> picture = GUIDraw::wrapTexture(texture);
    SmartReference<ImageBox> box(new ImageBox(false));
    box->setImage(picture);
    box->setDrawFrame(false);
    // The picture's first row is the top of what was drawn where the device counts
    // texture rows from the top; the box samples v = 0 at its bottom edge, so it would
    // show the controls upside down.
    box->setFlipVertically(rux::Render::getContext().textureOriginTopLeft);
    // The size goes back from pixels to points, 240 / 2 = 120, so the picture appears as large as
    // the controls themselves.
    box->setBounds(GUIRect(0.0f, 0.0f, float(desc.width) / ratio, float(desc.height) / ratio));
    // Set only on full success: after an early return the image is as it was before, and when
    // there is none mouseDrag sizes its window by the origin.
    dragImage = SmartReference<Control>(box.get());
}

}  // namespace qorv
