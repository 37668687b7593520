/*
 * Defers a material surface's fill until the render graph runs the pass. setSurfaceFillRender
 * packs its arguments into a payload and hands it over with renderSurfaceFill, which binds the
 * output, fills it and clears the shader.
 */
#include "effects/SurfaceFillPass.h"

#include "rux/src/Render.h"
#include "texproject/compositor/GraphRenderPasses.h"

#include <utility>

namespace qorv {

namespace {

struct SurfaceFillPayload : RenderPassPayload {
    SurfaceFillPayload(const MaterialSurface& s, const LayerRenderConfig& c, GraphRender::Handle o,
                       SurfaceFillParams p)
        : surface(&s), config(c), output(std::move(o)), params(std::move(p))
    {
    }
    // Not owned: only the address is kept, while the configuration, handle and parameters are
    // members that last as long as the payload.
    const MaterialSurface* surface;
    LayerRenderConfig config;
    GraphRender::Handle output;
    SurfaceFillParams params;
};

void renderSurfaceFill(const GraphRender* context, const SurfaceFillPayload* payload)
{
    if (!context || !payload || !payload->output)
        return;
    context->setOutput(payload->output, payload->config);
    payload->surface->fill(payload->config, payload->params, PaintCompositeParams());
    rux::Render::setShader(nullptr);
}

}  // namespace

void setSurfaceFillRender(RenderPass& pass, const MaterialSurface& surface, const LayerRenderConfig& config,
                          const GraphRender::Handle& output, SurfaceFillParams params)
{
    // Sets only the callback; the pass's inputs and outputs are not declared here.
    pass.setExecuteCallback(
        SmartReference<RenderMethod>(new RenderStaticFunction<SurfaceFillPayload, GraphRender>(&renderSurfaceFill)),
        SmartReference<SurfaceFillPayload>(new SurfaceFillPayload(surface, config, output, std::move(params))));
}

}  // namespace qorv
