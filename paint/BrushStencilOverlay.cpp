/*
 * Draws the brush's stencil as an additive overlay on the current view and fades it in when it
 * appears or moves to another viewport. Each call first updates the shared fade state, then checks
 * the device, the overlay's own resources and the prepared stencil, and only then touches render
 * states. The resources are built on first use, kept in one static slot and dropped by a device
 * release hook, after which the next draw builds them again.
 */
#include "paint/BrushStencilOverlay.h"

#include "app/Preferences.h"
#include "paint/StencilPreprocess.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qorv {

namespace {

struct StencilOverlayResources {
    SmartReference<ShaderResource> shader;
    rux::BlendState add;
    rux::DepthStencilState noDepth;
    rux::RasterState noCull;
};

std::unique_ptr<StencilOverlayResources>& stencilOverlaySlot()
{
    // A function-local slot gives the builder and the release hook the same pointer.
    static std::unique_ptr<StencilOverlayResources> sResources;
    return sResources;
}

StencilOverlayResources* stencilOverlayResources()
{
    std::unique_ptr<StencilOverlayResources>& slot = stencilOverlaySlot();
    if (!slot) {
        auto made = std::make_unique<StencilOverlayResources>();
        made->shader = ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/ui/strokestenciloverlay.frag",
                                              ShaderResourceDesc());
        // Colour: source x source alpha added; alpha: the source's.
        rux::BlendStateDesc add;
        add.blendEnable = 1;
        add.srcColor = rux::BLEND_SRC_ALPHA;
        add.dstColor = rux::BLEND_ONE;
        add.srcAlpha = rux::BLEND_ONE;
        add.dstAlpha = rux::BLEND_ZERO;
        rux::DepthStencilStateDesc noDepth;
        noDepth.depthTest = 0;
        noDepth.depthWrite = 0;
        rux::RasterStateDesc noCull;
        noCull.cullMode = 0;
        // The slot is filled only after all four objects exist, so a failure leaves it empty and
        // the next call tries again.
        if (!made->shader || !made->add.create(add) || !made->noDepth.create(noDepth) || !made->noCull.create(noCull))
            return nullptr;
        slot = std::move(made);
        RenderDevice::addReleaseHook([] { stencilOverlaySlot().reset(); });
    }
    // While the shader does not finalize, the caller gets null, but the built resources stay in
    // the slot for the next call.
    return slot->shader->finalize() ? slot.get() : nullptr;
}

}  // namespace

StencilOverlayState& stencilOverlayState()
{
    static StencilOverlayState sState;
    return sState;
}

float stencilOverlayAlpha(StencilOverlayState& state, const void* viewport, bool shown, float opacity, double now)
{
    if (!shown) {
        // Forgetting the viewport makes the fade start over when the stencil is shown again, even
        // in the same viewport.
        state.lastViewport = nullptr;
        return 0.0f;
    }
    if (!std::isfinite(opacity))
        opacity = 0.5f;
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (viewport != state.lastViewport) {
        state.lastViewport = viewport;
        // The switch time becomes now, so the first call for a new viewport returns 0.
        state.lastSwitchTime = now;
    }
    const double t = now - state.lastSwitchTime;
    // The fade lasts longer for a stronger overlay. At opacity 0.5 it takes 0.125; after 0.05 the
    // fade is 0.4 and the returned alpha 0.2. A clock that runs backwards gives 0.
    const double fade = std::clamp(t / (0.1 + 0.05 * double(opacity)), 0.0, 1.0);
    // std::clamp lets a NaN time through, so it is caught here and gives 0.
    return std::isfinite(fade) ? float(fade) * opacity : 0.0f;
}

bool drawStencilOverlay(const void* viewport, const BrushStencilSettings& settings, bool strokeActive, double now)
{
    const bool hidden = !settings.enabled || !settings.texture || !settings.texture->getTexture().valid(false) ||
                        (Preferences::Global.paint_hideStencilWhenPainting && strokeActive);
    // Called even when hidden, before any early return, because that call is what resets the fade.
    const float alpha =
        stencilOverlayAlpha(stencilOverlayState(), viewport, !hidden, Preferences::Global.paint_stencilOpacity, now);
    if (hidden || !RenderDevice::isBooted())
        return false;
    StencilOverlayResources* res = stencilOverlayResources();
    if (!res)
        return false;
    // A blurred stencil's copy is made before the overlay's program is bound.
    if (!prepareStencil(settings).texture)
        return false;
    const rux::Rect view = rux::Render::getViewRect();
    // A view without height gets aspect 1 instead of a division by zero.
    const float aspect = view.height > 0 ? float(view.width) / float(view.height) : 1.0f;
    // The early returns all lie above this point, so the three pushes are matched by the pops
    // below, in reverse order.
    rux::Render::pushBlendState(&res->add);
    rux::Render::pushDepthStencilState(&res->noDepth);
    rux::Render::pushRasterState(&res->noCull);
    rux::Render::setShader(&res->shader->getShader());
    bindStencil(settings, aspect);
    rux::Render::setParam1f(RUX_PARAM("uAlpha"), alpha);
    // No vertex layout is used: the six vertices, two triangles, are drawn without vertex input.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6, 0);
    rux::Render::setShader(nullptr);
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    return true;
}

}  // namespace qorv
