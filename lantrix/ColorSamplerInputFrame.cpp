#include "lantrix/ColorSamplerInputFrame.h"

#include "app/WindowSystem.h"
#include "gui/UIFrame.h"
#include "gui/GUI.h"
#include "paint/ColorSampler.h"
#include "paint/ColorSamplerRing.h"
#include "paint/viewtools/ColorSamplerSurface.h"
#include "platform/linux/X11SamplerFrame.h"
#include "scene/Editor.h"
#include "scene/EditorViewports.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportSamplerInput.h"

#include <algorithm>
#include <memory>

namespace qorv {

namespace {

std::unique_ptr<platform::X11SamplerFrame>& samplerInputFrame()
{
    static std::unique_ptr<platform::X11SamplerFrame> sFrame;
    return sFrame;
}

// The ring over the main frame while a run goes on.
SmartReference<ColorSamplerRing>& samplerRing()
{
    static SmartReference<ColorSamplerRing> sRing;
    return sRing;
}

void samplerRingOpen()
{
    UIFrame* main = UIFrame::getMainFrame();
    GUIRoot* root = main ? main->getRoot() : nullptr;
    if (!root || samplerRing())
        return;
    samplerRing() = new ColorSamplerRing();
    root->add(SmartReference<Control>(samplerRing().get()));
}

void samplerRingClose()
{
    SmartReference<ColorSamplerRing> ring = samplerRing();
    samplerRing() = nullptr;
    if (ring && ring->getParent())
        ring->getParent()->remove(SmartReference<Control>(ring.get()));
}

// Follows the mouse over the main frame's viewports.
void samplerRingRefresh()
{
    ColorSamplerRing* ring = samplerRing().get();
    if (!ring)
        return;
    ColorSampler& sampler = ColorSampler::get();
    float vx = 0.0f, vy = 0.0f;
    bool isMainFrame = false;
    const bool overViewport = sampler.getColorSamplerViewport(vx, vy, isMainFrame) != nullptr;
    ColorSamplerOverlay& state = ring->state();
    state.mOverViewport = overViewport;
    state.mInMainFrame = isMainFrame;
    sampler.getMainFrameMouse(state.mPosition[0], state.mPosition[1]);
    ring->sourceType = sampler.getSourceType();
    state.enableOverlay(sampler.waitingForInput() && (ring->sourceType == 2 || overViewport));
}

// The viewport of any frame under the desktop point, with the point in the viewport's
// own coordinates.
void* samplerViewportAt(int32_t desktopX, int32_t desktopY, float& x, float& y, bool& isMainFrame)
{
    const auto asViewport = EditorViewports::hooks().asViewport;
    if (!Editor::Main || !asViewport)
        return nullptr;
    std::vector<Viewport*> viewports;
    for (const auto& [id, window] : Editor::Main->getWindowMap())
        if (Viewport* viewport = window ? asViewport(window.get()) : nullptr)
            viewports.push_back(viewport);
    return samplerViewportUnder(viewports, desktopX, desktopY, x, y, isMainFrame);
}

// A viewport in a frame of its own draws the ring itself while the mouse is over it;
// the main frame's ring control draws it over the main frame's viewports.
void samplerRingInViewport(const Viewport& viewport)
{
    ColorSamplerRing* ring = samplerRing().get();
    ColorSampler& sampler = ColorSampler::get();
    if (!ring || !sampler.waitingForInput())
        return;
    float x = 0.0f, y = 0.0f;
    bool isMainFrame = false;
    if (sampler.getColorSamplerViewport(x, y, isMainFrame) != &viewport || isMainFrame)
        return;
    if (!ring->state().mEnabled || !ring->state().canDrawOverlay(ring->sourceType))
        return;
    float fx = 0.0f, fy = 0.0f;
    viewport.makeWorldSpace(fx, fy);
    ring->drawRing(fx + x, fy + y);
}

// The frame takes clicks wherever the run samples: any desktop pixel, or the pixels of
// a viewport.
void samplerRefreshInputFrame()
{
    platform::X11SamplerFrame* frame = samplerInputFrame().get();
    ColorSampler& sampler = ColorSampler::get();
    if (!frame)
        return;
    int x = 0, y = 0;
    if (!frame->pointer(x, y))
        return;
    float vx = 0.0f, vy = 0.0f;
    bool isMainFrame = false;
    // Held Alt sets the frame aside so the click reaches what lies under it.
    const bool forcedHidden = samplerRing() && samplerRing()->state().mForceHidden;
    const bool takesClicks = sampler.waitingForInput() && !forcedHidden &&
                             (sampler.getSourceType() == 2 || sampler.getColorSamplerViewport(vx, vy, isMainFrame));
    frame->place(x, y, takesClicks);
    const int32_t cursor =
        ColorSamplerOverlay::samplingCursor(takesClicks, sampler.getSourceType(), WindowSystem::getMouseCursor());
    if (cursor >= 0)
        WindowSystem::setMouseCursor(cursor);
}

// Alt pressed over the frame hands the click to the viewport under it (Alt drags the
// camera there); released, the frame takes the clicks again and what the camera now
// shows is captured anew.
void samplerTrackAlt(platform::X11SamplerFrame& frame)
{
    ColorSamplerRing* ring = samplerRing().get();
    if (!ring)
        return;
    ColorSampler& sampler = ColorSampler::get();
    switch (ring->state().trackAlt(frame.altHeld(), frame.enabled())) {
    case ColorSamplerOverlay::AltChange::HandedOver: samplerRefreshInputFrame(); break;
    case ColorSamplerOverlay::AltChange::Back:
        sampler.invalidateBackground();
        sampler.requestUpdateSamplerUI();
        samplerRefreshInputFrame();
        break;
    case ColorSamplerOverlay::AltChange::Unchanged: break;
    }
}

// Shift with a right drag over a 3D viewport turns its sky, by the pointer's x change.
void samplerSkyDrag(const platform::X11SamplerFrame::Event& e)
{
    static int sLastX = 0;
    using Kind = platform::X11SamplerFrame::Event;
    if (e.kind == Kind::Press && e.button == 3) {
        sLastX = e.x;
        return;
    }
    if (e.kind != Kind::Motion || !e.rightHeld)
        return;
    const float dx = float(e.x - sLastX);
    sLastX = e.x;
    if (!e.shiftHeld)
        return;
    ColorSampler& sampler = ColorSampler::get();
    float x = 0.0f, y = 0.0f;
    bool isMainFrame = false;
    void* viewport = sampler.getColorSamplerViewport(x, y, isMainFrame);
    if (viewport && samplerFrameSkyDrag(*static_cast<Viewport*>(viewport), dx)) {
        sampler.invalidateBackground();
        sampler.requestUpdateSamplerUI();
    }
}

// The middle button and the wheel over a viewport keep working while the frame takes
// the clicks; what the viewport then shows is captured again.
void samplerViewportButton(int button)
{
    ColorSampler& sampler = ColorSampler::get();
    float x = 0.0f, y = 0.0f;
    bool isMainFrame = false;
    void* viewport = sampler.getColorSamplerViewport(x, y, isMainFrame);
    if (viewport && samplerFrameButton(*static_cast<Viewport*>(viewport), x, y, button)) {
        sampler.invalidateBackground();
        sampler.requestUpdateSamplerUI();
    }
}

void samplerPumpInputFrame()
{
    platform::X11SamplerFrame* frame = samplerInputFrame().get();
    if (!frame)
        return;
    samplerTrackAlt(*frame);
    // Parked beside the pointer, the frame can still be crossed: what it catches then is
    // not the run's.
    if (!frame->enabled()) {
        frame->poll();
        return;
    }
    // Handled after reading them all: a release may end the run, which closes the frame.
    const std::vector<platform::X11SamplerFrame::Event> events = frame->poll();
    for (const platform::X11SamplerFrame::Event& e : events) {
        using Kind = platform::X11SamplerFrame::Event;
        if (!ColorSampler::get().waitingForInput())
            return;
        samplerSkyDrag(e);
        if (e.kind == Kind::Press && e.button != 1) {
            samplerViewportButton(e.button);
            continue;
        }
        if (e.kind == Kind::Press)
            ColorSampler::get().inputFrameEvent(ColorSampler::FrameEvent::Press, e.button);
        else if (e.kind == Kind::Release)
            ColorSampler::get().inputFrameEvent(ColorSampler::FrameEvent::Release, e.button);
        else if (e.leftHeld)
            ColorSampler::get().inputFrameEvent(ColorSampler::FrameEvent::Drag, 1);
    }
}

}  // namespace

void installColorSamplerInputFrame()
{
    ColorSampler::Hooks& hooks = ColorSampler::hooks();
    if (!hooks.findViewport)
        hooks.findViewport = &samplerViewportAt;
    hooks.initOverlay = [] {
        if (!samplerInputFrame())
            samplerInputFrame() = platform::X11SamplerFrame::open();
        samplerRingOpen();
    };
    hooks.freeOverlay = [] {
        samplerInputFrame().reset();
        samplerRingClose();
        WindowSystem::setMouseCursor(0);
    };
    hooks.refreshVisibility = [] {
        samplerRefreshInputFrame();
        samplerRingRefresh();
    };
    hooks.showSamples = [](const ColorSampler::ColorSamples& samples, const ColorSampler::ColorSource&) {
        if (ColorSamplerRing* ring = samplerRing().get())
            ring->state().refreshCurrentState(samples);
    };
    hooks.forceHide = [](bool hidden) {
        if (ColorSamplerRing* ring = samplerRing().get()) {
            ring->state().mForceHidden = hidden;
            if (hidden)
                ring->state().enableOverlay(false);
        }
    };
    hooks.resetOverlayFocus = [] {
        if (ColorSamplerRing* ring = samplerRing().get())
            ring->state().resetFocus();
    };
    hooks.pumpInput = &samplerPumpInputFrame;
    Viewport::DrawColorSamplerGuide = &samplerRingInViewport;
    colorsampler::installSurfaceHooks();
}

}  // namespace qorv
