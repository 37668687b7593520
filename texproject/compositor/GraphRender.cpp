// The graph render context: formats, attachment declarations, output binding and the
// parameters that place a composite in the tile's UV space.
#include "texproject/compositor/GraphRender.h"

#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/LayerShaderParams.h"

#include <memory>

namespace qorv {

// Goes up by one whenever rasterInPlaceTargets rebuilds its pair, the first creation included:
// requests for 512 x 512, 512 x 512 and then 256 x 256 leave it at 2.
uint32_t graphRenderRasterTargetGeneration = 0;

namespace {

// The colour target and depth buffer of in-place rasterising: shared by every in-place
// attachment, following the size of the last one bound, released with the device.
struct RasterInPlaceTargets {
    // Takes colour attachment 0 of an in-place output, while the attachment being composited is
    // bound in the load/store slot instead.
    rux::Texture dummy;
    rux::RenderBuffer depth;
};

// Keeps one pair at a time, so alternating between two sizes rebuilds both on every change. The
// depth buffer's size is not tested on its own, because the two are always created together.
RasterInPlaceTargets& rasterInPlaceTargets(uint16_t width, uint16_t height)
{
    RasterInPlaceTargets& targets = DeviceResident<RasterInPlaceTargets>::instance();
    // Validity is tested first, so the description is read only from a texture that exists.
    if (!targets.dummy.valid(false) || targets.dummy.getDesc().width != width ||
        targets.dummy.getDesc().height != height) {
        rux::TextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = rux::PIXEL_FORMAT_R8;
        desc.renderTarget = true;
        targets.dummy.destroy();
        targets.dummy.create(desc);
        rux::RenderBufferDesc depthDesc;
        depthDesc.width = width;
        depthDesc.height = height;
        depthDesc.format = rux::PIXEL_FORMAT_DEPTH16;
        targets.depth.destroy();
        targets.depth.create(depthDesc);
        ++graphRenderRasterTargetGeneration;
    }
    return targets;
}

} // namespace

GraphRender::GraphRender(LayerProject* project, const SmartReference<RenderGraph>& graph,
                         const Compositor::Config& config)
    : RenderPassContext(graph.get()), mProject(project), mConfig(config), mRenderGraph(graph),
      mColorLibrary("data/shader/paint/layer/layerrendercolor.vert", "data/shader/paint/layer/layerrendercolor.frag"),
      mCompositeLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/layerrendercomposite.frag")
{
    mCopyShader.setShaderPath("data/shader/paint/layer/layerrendercopy.vert",
                              "data/shader/paint/layer/layerrendercopy.frag");
    // Handles are given out in the order of these calls (1, 2, 4, 8), and the copy permutation is
    // built from them. Reordering the lines changes what each bit selects.
    mDefineClipMask = mCopyShader.addDefine("USE_CLIPMASK");
    mDefineTexOffset = mCopyShader.addDefine("USE_TEXOFFSET");
    mDefineCopyDither = mCopyShader.addDefine("COPY_OUTPUT_DITHER");
    mDefineCopySRGB = mCopyShader.addDefine("COPY_OUTPUT_SRGB");
    mFillAverageShader.setShaderPath("data/shader/paint/quad.vert", "data/shader/paint/layer/layerrenderfillavgcolor.frag");
    mDefineFillSRGB = mFillAverageShader.addDefine("FILL_OUTPUT_SRGB");

    // With "less" over a buffer cleared to 1, the nearest surface wins whatever the triangle
    // order, and a fragment at exactly depth 1 is rejected.
    rux::DepthStencilStateDesc depth;
    depth.depthWrite = 1;
    depth.depthTest = 1;
    depth.depthTestFunc = rux::COMPARE_LESS;
    depth.stencilEnable = 0;
    mDepthTestState.create(depth);
    // Meshes in UV space face either way: mirrored islands must draw too.
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    mNoCullState.create(raster);

    const char* vertex = "data/shader/paint/layer/layerrenderpreview.vert";
    const char* fragment = "data/shader/paint/layer/layerrenderpreview.frag";
    // The three preview variants share one vertex and fragment pair and differ only in their
    // define. This one has none, which makes sRGB the shader's default path.
    ShaderResourceDesc srgb;
    mPreviewSRGB = ShaderResource::create(vertex, fragment, srgb);
    if (mPreviewSRGB)
        mPreviewSRGB->setDebugName("LP Preview (sRGB)");
    ShaderResourceDesc linear;
    linear.defines.emplace_back("USE_LINEAR_PREVIEW_GAMMA");
    mPreviewLinear = ShaderResource::create(vertex, fragment, linear);
    if (mPreviewLinear)
        mPreviewLinear->setDebugName("LP Preview (Linear)");
    ShaderResourceDesc color;
    color.defines.emplace_back("USE_SOLID_COLOR");
    mPreviewColor = ShaderResource::create(vertex, fragment, color);
    if (mPreviewColor)
        mPreviewColor->setDebugName("LP Preview (Color)");
}

GraphRender::~GraphRender()
{
    // The immediate output may still be bound: unbind before it goes.
    if (mImmediateOutput.valid(false) && rux::Render::getOutput() == &mImmediateOutput)
        rux::Render::setOutput(nullptr);
}

// ---- Formats ----

ChannelFormat GraphRender::requestFormat(uint32_t channel) const
{
    // Thumbnail renders are decided before the custom formats are looked up, so setCustomFormat
    // has no effect on them.
    if (mConfig.flags & kFlagThumbnail) {
        const BufferDesc desc = mProject ? mProject->getThumbnailBufferDesc(channel == 0)
                                         : LayerProject::getDefaultThumbnailDesc();
        ChannelFormat format = desc.format;
        // A project is told about channel 0 through the argument above, but the default
        // description takes no channel, so the two components are set here.
        if (!mProject && channel == 0)
            format.components = 2;
        return format;
    }
    const auto custom = mCustomFormats.find(channel);
    if (custom != mCustomFormats.end())
        return custom->second;
    return mProject ? mProject->getCompoChannelFormat(int32_t(channel))
                    : LayerProject::getDefaultCompoChannelFormat(int32_t(channel));
}

// Replaces an earlier format of the same channel. Only later requestFormat calls see it; create
// infos already handed out keep the format they were built with.
void GraphRender::setCustomFormat(uint32_t channel, const ChannelFormat& format)
{
    mCustomFormats[channel] = format;
}

void GraphRender::clearCustomFormats()
{
    mCustomFormats.clear();
}

// ---- Attachments ----

GraphAttachment::CreateInfo GraphRender::requestAttachmentCreateInfo(uint32_t width, uint32_t height,
                                                                     const ChannelFormat& format) const
{
    GraphAttachment::CreateInfo info;
    info.type = GraphAttachment::kRegular;
    // Only the size is overridden here; the format stays the one passed in. The thumbnail size
    // also wins over mSizeMode: a 1024 x 512 request in mode 1 gives 1 x 1, but in a thumbnail
    // render it gives the thumbnail's size.
    if (mConfig.flags & kFlagThumbnail) {
        const BufferDesc thumb = mProject ? mProject->getThumbnailBufferDesc(false)
                                          : LayerProject::getDefaultThumbnailDesc();
        width = thumb.width;
        height = thumb.height;
    } else if (mSizeMode == 1) {
        width = height = 1;
    }
    info.desc = format.getTextureDesc(width, height, false, true);
    info.desc.renderTarget = true;
    return info;
}

GraphAttachment::CreateInfo GraphRender::requestAttachmentCreateInfo(const PaintingTile& tile,
                                                                     uint32_t channel) const
{
    return requestAttachmentCreateInfo(tile.width, tile.height, requestFormat(channel));
}

// The given format is used as it is, bypassing the thumbnail and custom formats of requestFormat,
// while the size rules still apply.
GraphAttachment::CreateInfo GraphRender::requestAttachmentCreateInfo(const PaintingTile& tile,
                                                                     const ChannelFormat& format) const
{
    return requestAttachmentCreateInfo(tile.width, tile.height, format);
}

// The other request functions end here. The graph is dereferenced without a test, so a context
// built with a null graph must not call them. The local reference holds the graph for the length
// of the call.
GraphRender::Handle GraphRender::requestAttachment(const GraphAttachment::CreateInfo& info) const
{
    const SmartReference<RenderGraph> graph = mRenderGraph;
    return graph->declareAttachment(info);
}

GraphRender::Handle GraphRender::requestAttachment(const PaintingTile& tile, const ChannelFormat& format) const
{
    return requestAttachment(requestAttachmentCreateInfo(tile, format));
}

GraphRender::Handle GraphRender::requestAttachment(uint32_t width, uint32_t height,
                                                   const ChannelFormat& format) const
{
    return requestAttachment(requestAttachmentCreateInfo(width, height, format));
}

// Hands its info straight to the graph, so neither the thumbnail size nor the one-texel mode
// touches it. Only the pointer is stored.
GraphRender::Handle GraphRender::requestExternalAttachment(const rux::Texture* texture) const
{
    GraphAttachment::CreateInfo info;
    info.type = GraphAttachment::kExternal;
    info.externalTexture = texture;
    return requestAttachment(info);
}

GraphRender::Handle GraphRender::requestDummyAttachment() const
{
    GraphAttachment::CreateInfo info;
    info.type = GraphAttachment::kDummy;
    return requestAttachment(info);
}

// ---- Output and parameters ----

void GraphRender::setOutput(const Handle& attachment, OutputType type) const
{
    if (type == OutputDirect) {
        bindRenderOutput(attachment);
        return;
    }
    if (type > OutputRasterInPlaceDepth)
        return;
    GraphAllocation* allocation = attachment->getAllocation();
    // In place needs a texture the shader may store to (not sRGB or block-compressed
    // ones): without one nothing is bound rather than an output that cannot exist.
    if (!allocation || !allocation->hasTexture() || !allocation->texture.getDesc().loadStore)
        return;
    RasterInPlaceTargets& targets = rasterInPlaceTargets(attachment->width(), attachment->height());
    // With the perf switch at 0, a request for OutputRasterInPlaceDepth falls back to the plain
    // in-place output, in slot 0.
    const bool depth = type == OutputRasterInPlaceDepth && LayerProject::perf[kPerfRasterDepth] != 0;
    // Each allocation keeps two in-place outputs, without and with depth, created on first use and
    // bound again by later passes.
    rux::Output& output = allocation->inPlaceOutputs[depth ? 1 : 0];
    if (output.valid(false)) {
        // Re-bound even when it is the current one, so the pass starts afresh.
        rux::Render::setOutput(nullptr);
    } else {
        rux::OutputDesc desc;
        desc.attachments[0].texture = &targets.dummy;
        // The depth buffer goes into the last attachment slot, the colour target into the first.
        if (depth)
            desc.attachments[rux::OutputDesc::kAttachments - 1].renderBuffer = &targets.depth;
        desc.loadStoreAttachments[0].texture = &allocation->texture;
        if (!output.create(desc))
            return;
    }
    rux::Render::setOutput(&output);
}

void GraphRender::setOutput(const Handle& attachment, const LayerRenderConfig& config) const
{
    if (!config.rasterInPlace)
        setOutput(attachment, OutputDirect);
    else if (config.projectorMode & kPositionalModes)
        setOutput(attachment, OutputRasterInPlaceDepth);
    else
        setOutput(attachment, OutputRasterInPlace);
}

// Sets "uQuads" to the whole tile, so a caller drawing only a section must bind its region after
// this call, or it is overwritten.
void GraphRender::setCompositeShader(rux::Shader* shader, const LayerRenderConfig& config) const
{
    rux::Render::setShader(shader);
    bindCompositeViewportParams(config);
    bindTextureSamplerParams();
}

void GraphRender::bindCompositeViewportParams(const LayerRenderConfig& config) const
{
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bindCompositeViewportRegionParams(whole, config);
}

void GraphRender::bindCompositeViewportRegionParams(const float region[4], const LayerRenderConfig& config) const
{
    const auto [scale, bias] = config.tile.getUVScaleBias();
    // The composite bias is multiplied by the tile's scale before the tile's own bias is added.
    // With a tile scale of 0.5 and bias of 0.25, a composite bias of -2 gives -2 * 0.5 + 0.25 =
    // -0.75.
    const float scaleBias[4] = {scale.x, scale.y, mCompositeViewport[2] * scale.x + bias.x,
                                mCompositeViewport[3] * scale.y + bias.y};
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), scaleBias);
    const int32_t offset[2] = {0, 0};
    rux::Render::setParam2i(RUX_PARAM("uComputeOffset"), offset);
    rux::Render::setParam4f(RUX_PARAM("uQuads"), region, 1);
}

// Only stores the values: a draw sees them once one of the viewport bind functions has run again.
// Anything but (1, 1, 0, 0) also makes canUseComputeShader answer false until the viewport is
// cleared.
void GraphRender::setCompositeScaleBias(float scaleX, float scaleY, float biasX, float biasY) const
{
    mCompositeViewport[0] = scaleX;
    mCompositeViewport[1] = scaleY;
    mCompositeViewport[2] = biasX;
    mCompositeViewport[3] = biasY;
}

void GraphRender::clearCompositeViewport() const
{
    setCompositeScaleBias(1.0f, 1.0f, 0.0f, 0.0f);
}

bool GraphRender::canUseComputeShader(const PaintingTile& tile) const
{
    // Exact float comparison works because clearCompositeViewport writes these same constants.
    // Both sides must reach 16 texels: 16 x 16 passes, 64 x 8 does not.
    return mCompositeViewport[0] == 1.0f && mCompositeViewport[1] == 1.0f && mCompositeViewport[2] == 0.0f &&
           mCompositeViewport[3] == 0.0f && mSizeMode == 0 && tile.width >= 16 && tile.height >= 16;
}

// ---- Output helpers ----

void GraphRender::bindRenderOutput(const Handle& attachment) const
{
    // An attachment without allocation (a dummy, or one the graph never ran) has no
    // output: bind nothing rather than fault.
    const GraphAttachment* end = GraphAttachment::getAliasedAttachment(attachment.get());
    // Aliases are resolved first, so the allocation tested is that of the attachment at the end of
    // the chain. On this early return the output bound before stays current.
    if (!end || !end->getAllocation() || !end->getAllocation()->output.valid(false))
        return;
    rux::Render::setOutput(const_cast<rux::Output*>(&attachment->getOutput()));
}

void GraphRender::bindTextureOutput(rux::Texture* target) const
{
    // The single immediate output is rebuilt for each target, so it is unbound first; otherwise
    // the renderer would still point at it while it is destroyed. Binding a second target
    // therefore ends the use of the first.
    if (rux::Render::getOutput() == &mImmediateOutput)
        rux::Render::setOutput(nullptr);
    mImmediateOutput.destroy();
    rux::OutputDesc desc;
    desc.attachments[0].texture = target;
    // If creation fails, the new target is not bound, and no error is reported to the caller.
    if (mImmediateOutput.create(desc))
        rux::Render::setOutput(&mImmediateOutput);
}

// Unbinds only the context's own immediate output and leaves one bound by a pass alone. The output
// object is kept until the next bindTextureOutput or the destructor.
void GraphRender::releaseTextureOutput() const
{
    if (rux::Render::getOutput() == &mImmediateOutput)
        rux::Render::setOutput(nullptr);
}

void GraphRender::drawVertices(uint32_t count) const
{
    rux::Render::draw(count);
    // Counts draw calls, not vertices: a triangle of three vertices adds one.
    ++drawCount;
}

} // namespace qorv
