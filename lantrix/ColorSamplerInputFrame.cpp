#include "lantrix/ColorSamplerInputFrame.h"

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

// The main frame's viewport whose rectangle holds the desktop point, with the point in
// the viewport's own coordinates.
void* samplerViewportAt(int32_t desktopX, int32_t desktopY, float& x, float& y, bool& isMainFrame)
{
    UIFrame* main = UIFrame::getMainFrame();
    const auto asViewport = EditorViewports::hooks().asViewport;
    if (!main || !Editor::Main || !asViewport)
        return nullptr;
    float fx = 0.0f, fy = 0.0f;
    ColorSampler::calcMainFrameMouse(desktopX, desktopY, fx, fy);
    for (const auto& [id, window] : Editor::Main->getWindowMap()) {
        Viewport* viewport = window ? asViewport(window.get()) : nullptr;
        if (!viewport || viewport->getFrame() != main)
            continue;
        const GUIRect& bounds = viewport->getBounds();
        float x0 = 0.0f, y0 = 0.0f, x1 = bounds.getWidth(), y1 = bounds.getHeight();
        viewport->makeWorldSpace(x0, y0);
        viewport->makeWorldSpace(x1, y1);
        if (fx < std::min(x0, x1) || fx >= std::max(x0, x1) || fy < std::min(y0, y1) || fy >= std::max(y0, y1))
            continue;
        x = fx - x0;
        y = fy - y0;
        isMainFrame = true;
        return viewport;
    }
    return nullptr;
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
    const bool takesClicks = sampler.waitingForInput() &&
                             (sampler.getSourceType() == 2 || sampler.getColorSamplerViewport(vx, vy, isMainFrame));
    frame->place(x, y, takesClicks);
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
    colorsampler::installSurfaceHooks();
}

}  // namespace qorv
