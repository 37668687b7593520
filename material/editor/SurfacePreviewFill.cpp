#include "material/editor/SurfacePreviewFill.h"

#include "effects/EffectFill.h"
#include "image/Image.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "texproject/MaterialSurface.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/GraphRender.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "texproject/compositor/RenderGraph.h"

#include <algorithm>

namespace qorv {

namespace {

// The bound output with its view and scissor and the vertex layout, put back when the
// scope ends, the device's default blend, depth and raster states meanwhile: previews
// are drawn from inside the GUI's pass too, whose states the compositor's passes do not
// expect.
class SurfacePreviewOutputScope {
public:
    SurfacePreviewOutputScope()
        : mOutput(rux::Render::getOutput()), mView(rux::Render::getViewRect()),
          mScissor(rux::Render::getScissorRect()), mLayout(rux::Render::getVertexLayout())
    {
        rux::Render::pushBlendState(nullptr);
        rux::Render::pushDepthStencilState(nullptr);
        rux::Render::pushRasterState(nullptr);
    }
    ~SurfacePreviewOutputScope()
    {
        rux::Render::popBlendState();
        rux::Render::popDepthStencilState();
        rux::Render::popRasterState();
        rux::Render::setOutput(mOutput);
        rux::Render::setViewRect(mView);
        rux::Render::setScissorRect(mScissor);
        rux::Render::setVertexLayout(mLayout);
    }
    SurfacePreviewOutputScope(const SurfacePreviewOutputScope&) = delete;
    SurfacePreviewOutputScope& operator=(const SurfacePreviewOutputScope&) = delete;

private:
    rux::Output* mOutput;
    rux::Rect mView;
    rux::Rect mScissor;
    rux::VertexLayout* mLayout;
};

}  // namespace

Projector surfacePreviewProjector(const Projector& projector, int32_t frames)
{
    Projector copy = projector;
    if (frames >= 2 && copy.mode == Projector::FitToBrush)
        copy.uvScale.x /= float(frames);
    if (uint32_t(copy.mode) & Projector::kMeshDependentModes)
        copy.mode = Projector::UV;
    return copy;
}

SurfacePreviewFill::SurfacePreviewFill() : mFill(std::make_unique<EffectFill>()) {}

SurfacePreviewFill::~SurfacePreviewFill() = default;

SmartReference<TextureResource> SurfacePreviewFill::render(const MaterialSurface& surface, uint32_t channel,
                                                           const ChannelFormat& format, uint32_t size,
                                                           int32_t frames)
{
    if (channel >= uint32_t(kChannelCount) || size == 0 || !rux::Render::getInitialized())
        return nullptr;
    MaterialSurface& own = mFill->getSurface();
    own = surface;
    // The copy holds the surface's textures and reference material only while it draws
    // (released after the frame's passes ran): the previewer keeps nothing the user
    // deleted alive.
    struct ReleaseCopy {
        MaterialSurface& copy;
        ~ReleaseCopy() { copy = MaterialSurface(); }
    } release{own};
    own.projector = surfacePreviewProjector(surface.projector, frames);
    // The fill lays textures by the UV tiling only in the UV placement; a sprite sheet's
    // one frame is such a tiling.
    if (own.projector.mode == Projector::FitToBrush)
        own.projector.mode = Projector::UV;

    const SurfacePreviewOutputScope scope;
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    // No project: the ball is none of its meshes, and the slot's format is given.
    GraphRender context(nullptr, graph, Compositor::Config());
    context.setCustomFormat(channel, format);
    PaintingTileDesc desc;
    desc.width = desc.height = size;
    const PaintingTile tile(desc, true, nullptr);
    const GraphRender::Handle result =
        mFill->setupTile(context, GraphRender::Handle(), tile, channel, LayerBlendStage());
    if (!result || result->isDummy())
        return nullptr;
    result->setOutput(true);
    // A private frame: nothing of it is worth keeping in the graph cache.
    if (graph->build(RenderGraph::kSkipCaching) != RenderGraph::kSuccess)
        return nullptr;
    for (const SmartReference<RenderPass>& pass : graph->getRenderList()) {
        graph->allocate(pass->id);
        if (pass->method)
            pass->method->execute(&context, pass->payload.get());
    }
    const rux::Texture* drawn = result->getTexture();
    if (!drawn)
        return nullptr;
    rux::TextureDesc slotDesc = format.getTextureDesc(size, size, false, true);
    slotDesc.renderTarget = true;
    slotDesc.mipLevels = 1;
    SmartReference<TextureResource> slot = TextureResource::create(slotDesc, SmartReference<Image>(), 0, 1001);
    if (!slot)
        return nullptr;
    context.copyTexture(&slot->getTexture(), format, drawn, ChannelFormat(drawn->getDesc()), 0.0f, 0.0f);
    return slot;
}

bool surfacePreviewMaskToRGBA(ShaderResource& shader, TextureResource& mask, TextureResource& target)
{
    rux::Output output;
    if (!shader.finalize() || !output.create(&target.getTexture(), nullptr))
        return false;
    const SurfacePreviewOutputScope scope;
    const rux::TextureDesc& desc = target.getTexture().getDesc();
    const rux::Rect full{0, 0, desc.width, desc.height};
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(full);
    rux::Render::setScissorRect(full);
    rux::Render::setShader(&shader.getShader());
    rux::Render::setParamTex(RUX_PARAM("tTex"), &mask.getTexture());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    return true;
}

}  // namespace qorv
