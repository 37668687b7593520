#pragma once
// The context of one compositing frame of the graph compositor.
//
// At declaration time effects and the compositor learn channel formats through it,
// declare attachments in the frame's render graph and record passes (set-up half of
// the pass pairs below). At execution time it is the RenderPassContext every pass runs
// with: passes bind their output (directly or rasterising in place), the composite
// viewport and region, the layer sampler, and use the context's own shaders for
// copies and previews. The blend itself lives in the layer shaders.
//
// A context must outlive the execution of the graph it recorded into: the payloads'
// methods point back at it. Contexts without a graph (thumbnails) may only use the
// immediate operations. Main thread only.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "image/BufferDesc.h"
#include "core/Vector.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "texproject/Compositor.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/LayerRenderConfig.h"
#include "texproject/compositor/LayerShaderLibrary.h"
#include "texproject/compositor/RenderGraph.h"
#include "texproject/compositor/RenderPassContext.h"
#include "texproject/compositor/ShaderPile.h"

#include <cstdint>
#include <unordered_map>

namespace rux {
class Buffer;
class Texture;
}

namespace qorv {

class GBuffer;
class Layer;
class LayerProject;
class SparseTextureArray;
struct CompositeTexturePayload;
struct CompositeColorPayload;
struct CompositeAttachmentPayload;
struct ClearAttachmentCfgPayload;
struct CopyTexturePayload;
struct CompositePreviewPayload;
struct MaskAttachmentPayload;
struct SparseMaskPayload;
struct CachedMaskPayload;
class LayerCacheMask;

// Counts re-creations of the shared target and depth buffer of in-place rasterising.
extern uint32_t graphRenderRasterTargetGeneration;

class GraphRender : public RenderPassContext {
public:
    using Handle = SmartReference<GraphAttachment>;

    enum OutputType : uint32_t { OutputDirect = 0, OutputRasterInPlace = 1, OutputRasterInPlaceDepth = 2 };

    // Config flags read here.
    static constexpr uint32_t kFlagNoSparse = 0x2;
    static constexpr uint32_t kFlagThumbnail = 0x4;
    static constexpr uint32_t kFlagLive = 0x80;
    // Projector modes that rasterise the project's meshes.
    static constexpr uint32_t kPositionalModes = 0x1F6;
    // Channel 24 in a configuration: no channel of the project.
    static constexpr uint32_t kNoChannel = 24;
    // Switches of LayerProject::perf read here.
    static constexpr int kPerfSparse = 0;
    static constexpr int kPerfCompressMasks = 3;
    static constexpr int kPerfRasterDepth = 14;
    // rux::Render::clear mask of everything bound (colour, depth, stencil, load/store).
    static constexpr uint64_t kClearEverything = 0x7FFFFFFF3FFull;

    // `graph` may be null for contexts that only draw immediately; the project may be
    // null for stand-alone renders (formats then follow the project defaults). Compiles
    // no layer shader; the preview shaders are requested at once.
    GraphRender(LayerProject* project, const SmartReference<RenderGraph>& graph, const Compositor::Config& config);
    ~GraphRender() override;

    // ---- Formats ----

    // The format every attachment of the channel gets in this frame: the thumbnail
    // format in thumbnail renders (two components for the mask channel 0), else a
    // custom format, else the project's compositing format.
    ChannelFormat requestFormat(uint32_t channel) const;
    void setCustomFormat(uint32_t channel, const ChannelFormat& format);
    void clearCustomFormats();

    // ---- Attachments (need a graph) ----

    // A regular render-target attachment without mips: the thumbnail size in thumbnail
    // renders, one texel while mSizeMode is 1, else the given size. Nothing declared.
    GraphAttachment::CreateInfo requestAttachmentCreateInfo(uint32_t width, uint32_t height,
                                                            const ChannelFormat& format) const;
    GraphAttachment::CreateInfo requestAttachmentCreateInfo(const PaintingTile& tile, uint32_t channel) const;
    GraphAttachment::CreateInfo requestAttachmentCreateInfo(const PaintingTile& tile,
                                                            const ChannelFormat& format) const;
    Handle requestAttachment(const GraphAttachment::CreateInfo& info) const;
    Handle requestAttachment(const PaintingTile& tile, const ChannelFormat& format) const;
    Handle requestAttachment(uint32_t width, uint32_t height, const ChannelFormat& format) const;
    // An external attachment over a texture that outlives the frame's execution.
    Handle requestExternalAttachment(const rux::Texture* texture) const;
    // A placeholder that fills an input or output slot without storage.
    Handle requestDummyAttachment() const;

    // ---- Output and parameters (execution time) ----

    // Types above 2 bind nothing. In place: the attachment is reached through the
    // load/store binding over a shared one-channel dummy target of its size (with a
    // shared 16-bit depth buffer for OutputRasterInPlaceDepth when depth is enabled).
    void setOutput(const Handle& attachment, OutputType type) const;
    // Direct unless the configuration rasterises in place; in place with depth for the
    // projector modes that rasterise meshes.
    void setOutput(const Handle& attachment, const LayerRenderConfig& config) const;
    // Binds the shader, the whole-tile region and the layer sampler; every composite
    // draw of an effect follows this call.
    void setCompositeShader(rux::Shader* shader, const LayerRenderConfig& config) const;
    void bindCompositeViewportParams(const LayerRenderConfig& config) const;
    // "uViewportScaleBias" from the tile's UV window shifted by the composite bias (the
    // composite scale is not applied), "uComputeOffset" (0, 0) and "uQuads" = region.
    void bindCompositeViewportRegionParams(const float region[4], const LayerRenderConfig& config) const;
    // Effects that rasterise meshes of a UDIM tile (u, v) set (1, 1, -2u, -2v) around
    // their draws and clear it after; a viewport left set disturbs every later draw.
    void setCompositeScaleBias(float scaleX, float scaleY, float biasX, float biasY) const;
    void clearCompositeViewport() const;
    const float* getCompositeViewport() const { return mCompositeViewport; }
    // Only whole, untransformed tiles of at least 16 x 16 texels in regular size mode.
    bool canUseComputeShader(const PaintingTile& tile) const;

    // ---- Composite geometry (execution time, output and shader bound) ----

    // Projections that need positions on the surface (kPositionalModes) draw the
    // tile's meshes in UV space (only the triangles near covered sectors when sparse
    // compositing applies); the others draw sector quads for a partial coverage when
    // sparse compositing applies, else the whole tile. In-place mesh composites test
    // depth over a depth buffer cleared to 1.
    void compositeAuto(const LayerRenderConfig& config) const;
    // The sub-meshes of the configuration's UDIM tile, each with "uMeshTransform" (its
    // cached world transform) and "uMeshTransformIT", bound only when they change from
    // one sub-mesh to the next. A project without linked meshes draws a flat square
    // over the whole tile instead. No face culling.
    void compositeMeshes(const LayerRenderConfig& config) const;
    // The same with a partial coverage: each sub-mesh's triangles that touch covered
    // sectors (widened by the configuration's sparse padding), from the project's
    // sparse-mesh cache; a sub-mesh whose index buffer is not built yet is queued and
    // drawn whole, one with no such triangle not at all.
    void compositeSparseMeshes(const LayerRenderConfig& config) const;
    // Binds the project's G-buffer of the configuration's tile at the level of the
    // tile's size, unless the configuration generates its own geometry; answers the
    // G-buffer bound, or null.
    GBuffer* bindGBuffer(const LayerRenderConfig& config) const;
    // Sector quads (or the whole tile) with the tile's G-buffer bound, so the shader
    // reads positions from it instead of from mesh triangles. Nothing for an empty
    // coverage.
    void compositeSparseGBuffer(const LayerRenderConfig& config) const;
    void compositeQuad(const LayerRenderConfig& config) const;
    void compositeQuadSection(const LayerRenderConfig& config, const float region[4]) const;
    void compositeSparseQuads(const LayerRenderConfig& config) const;
    // One quad per covered 16 x 16 sector, at most 16 per draw; draws nothing for an
    // empty coverage. Answers the number of draws.
    uint32_t doSparseQuadRender(const SparseData_t<16, 16>& coverage) const;
    // Bind their own output and shader. The coverage never changes the draw.
    void compositeTexture(const Handle& target, const rux::Texture* texture, const LayerRenderConfig& config,
                          const SparseData_t<16, 16>* coverage) const;
    void compositeAttachment(const Handle& target, const Handle& source, const LayerRenderConfig& config,
                             const SparseData_t<16, 16>* coverage) const;
    // The content of a sparse texture array (one chunk per kept sector) composited with
    // the configuration; only the covered sectors are drawn when the coverage is
    // partial and the target's size is a multiple of 16. Nothing without the array's
    // textures.
    void compositeSparseTexture(const Handle& target, const SparseTextureArray& array, const LayerRenderConfig& config,
                                const SparseData_t<16, 16>* coverage) const;
    // A solid colour never needs mesh geometry: drawn in UV mode.
    void compositeColor(const Handle& target, const vec4& color, const LayerRenderConfig& config) const;

    // ---- Pass set-up (declaration time) ----

    Handle setupCompositeTexture(Handle target, const rux::Texture* source, const LayerRenderConfig& config);
    Handle setupCompositeColor(Handle target, const vec4& color, const LayerRenderConfig& config);
    // The coverage is copied into the payload: the caller's may be a temporary.
    void setupCompositeAttachmentPass(const Handle& target, const Handle& source, const LayerRenderConfig& config,
                                      const SparseData_t<16, 16>* coverage);
    // Clears colour attachment 0 of the target.
    Handle setupClearAttachment(Handle target, const vec4& color) const;
    // Clears everything the configuration's output binds, on an alias of the target
    // (which the graph orders without a copy); answers the alias.
    Handle setupClearAttachment(Handle target, const LayerRenderConfig& config);
    // A new attachment of the tile and channel holding a converting copy of the source.
    Handle setupCopyAttachment(const PaintingTile& tile, Handle source, uint32_t channel) const;
    // A new attachment of the tile's size in the target format holding a copy of the
    // texture (which must outlive the frame's execution).
    Handle setupCopyTexture(const PaintingTile& tile, const rux::Texture* source, const ChannelFormat& sourceFormat,
                            const ChannelFormat& targetFormat, float offsetX, float offsetY);
    void setupCompositePreview(const Handle& target, const Handle& source, bool linear);
    // Restricts the attachment in place to the project's UV islands of the tile (texels
    // outside take the colour) on an alias of it, which the graph orders without a copy;
    // answers the alias. A null handle gives null and records nothing.
    Handle maskAttachmentToUVArea(Handle attachment, const vec4& color, const UDIMTile& tile);
    // Records the pass that keeps the layer's mask of the tile in its mask cache
    // (coverage and a compact copy, tagged with the hash and key; Layer::renderSparseMask)
    // and replaces `mask` by the pass's output: an alias of an 8-bit mask under the key,
    // or a new 8-bit one-component attachment under the key for a wider mask. False,
    // recording nothing, for a null mask, one narrower than 2 texels or of fewer than 8
    // bits, and an 8-bit mask whose sides are neither multiples of 16 nor (with mask
    // compression on) of 4.
    bool setupSparseMask(Handle& mask, const PaintingTile& tile, const Layer& layer, uint64_t hash, uint64_t key);
    // A new 8-bit one-component attachment of the tile's size holding the mask the
    // entry keeps (its sparse array drawn back whole, its plain copy copied, a 1 x 1
    // black mask as a cleared attachment): what the sparse-mask pass output when it
    // stored the entry. Null, recording nothing, when the entry keeps no texture.
    Handle setupCachedMask(const PaintingTile& tile, const LayerCacheMask& entry);

    // ---- Pass render halves (execution time, called by the pass adapters) ----

    void renderCompositeTexture(const GraphRender* context, const CompositeTexturePayload* payload) const;
    void renderCompositeColor(const GraphRender* context, const CompositeColorPayload* payload) const;
    void renderCompositeAttachment(const GraphRender* context, const CompositeAttachmentPayload* payload) const;
    void renderClearAttachment(const GraphRender* context, const ClearAttachmentCfgPayload* payload) const;
    void renderCopyTexture(const GraphRender* context, const CopyTexturePayload* payload) const;
    void renderCompositePreview(const GraphRender* context, const CompositePreviewPayload* payload) const;
    void renderSparseMask(const GraphRender* context, const SparseMaskPayload* payload) const;
    void renderCachedMask(const GraphRender* context, const CachedMaskPayload* payload) const;

    // ---- Immediate operations (bind their own output and shader, leave none bound) ----

    // Textures of equal description without offset are copied without a draw; every
    // other copy converts formats in one full-screen triangle, dithering when it
    // narrows to a low-precision format. The target stores the source's values (after
    // format conversion), also through an sRGB view. Offsets shift where the source is
    // read; into a 1 x 1 target the texel at the offset.
    void copyTexture(rux::Texture* target, const ChannelFormat& targetFormat, const rux::Texture* source,
                     const ChannelFormat& sourceFormat, float offsetX, float offsetY) const;
    // Both must have the same description.
    void copyExactTexture(rux::Texture* target, const rux::Texture* source) const;
    // A converting copy that leaves texels where the clip texture's first component is
    // 0 unwritten.
    void clipTexture(rux::Texture* target, const ChannelFormat& targetFormat, const rux::Texture* source,
                     const ChannelFormat& sourceFormat, const rux::Texture* clip, float offsetX, float offsetY) const;
    void copyAttachment(const Handle& target, const Handle& source, uint32_t channel, float offsetX,
                        float offsetY) const;
    // Pads the source into the target across the UV seams of the tile's G-buffer (its
    // level of the viewport's undersampling in a live composite, else the full level),
    // texels beyond the padding taking the average colour; the formats are then not
    // used. Without a tile, an average buffer, seam data at that level, or for a 1 x 1
    // source: a plain converting copy.
    void applyPadding(rux::Texture* target, const ChannelFormat& targetFormat, const rux::Texture* source,
                      const ChannelFormat& sourceFormat, const UDIMTile& tile = UDIMTile::npos,
                      const rux::Buffer* average = nullptr) const;
    // Binds the attachment's own output and clears everything bound to the colour.
    void renderColor(const Handle& attachment, const vec4& color) const;
    // The source drawn into an 8-bit four-component preview target, sRGB-encoded or
    // linear.
    void compositePreview(rux::Texture* target, const rux::Texture* source, bool linear) const;
    void compositePreview(const Handle& target, const rux::Texture* source, bool linear) const;
    // The same reading the source as the format given (a mask read as its value alone).
    void compositePreview(rux::Texture* target, const rux::Texture* source, const ChannelFormat& sourceFormat,
                          bool linear) const;
    // A solid colour preview; `convert` decodes an sRGB colour to linear first.
    void compositePreview(rux::Texture* target, const vec4& color, const ChannelFormat& format, bool convert) const;
    // Texels of the texture outside the project's UV islands of the tile take the
    // colour. Nothing without a G-buffer for the tile, or when the G-buffer level
    // closest to the texture's size counts the whole UV area as filled (no seam data).
    void maskTextureToUVArea(rux::Texture* texture, const UDIMTile& tile, const vec4& color) const;
    // Texels of the target outside the UV islands take the tile's average colour (the
    // buffer of Averager). Nothing without a G-buffer for the tile or seam data at the
    // level of the frame (the viewport's undersampling in live composites, else full
    // size), nor for an invalid buffer.
    void fillAverageColor(rux::Texture* target, const rux::Buffer& average, const UDIMTile& tile) const;
    // The same at a given G-buffer level.
    void fillAverageColor(rux::Texture* target, const rux::Buffer& average, const UDIMTile& tile,
                          uint32_t level) const;

    // The copy pile's defines, in the order they were added (handles 1, 2, 4, 8).
    uint32_t copyClipMaskDefine() const { return mDefineClipMask; }
    uint32_t copyTexOffsetDefine() const { return mDefineTexOffset; }
    uint32_t copyDitherDefine() const { return mDefineCopyDither; }
    uint32_t copySRGBDefine() const { return mDefineCopySRGB; }
    // The copy permutation a converting copy uses (exposed for tests).
    uint32_t copyPermutation(const rux::Texture* target, const rux::Texture* source, float offsetX,
                             float offsetY) const;

    // Counters of what execution drew, for tests: draws and exact copies.
    mutable uint32_t drawCount = 0;
    mutable uint32_t exactCopyCount = 0;
    // Seam paddings drawn through a G-buffer.
    mutable uint32_t seamPaddingCount = 0;
    // Mesh draws and binds of the mesh transforms.
    mutable uint32_t meshDrawCount = 0;
    mutable uint32_t meshTransformBindCount = 0;

    LayerProject* mProject;
    Compositor::Config mConfig;
    SmartReference<RenderGraph> mRenderGraph;
    // 0: attachments take the requested size; 1: one texel (a tiny graph).
    uint32_t mSizeMode = 0;

private:
    void drawVertices(uint32_t count) const;
    // Tells positional variants of the layer vertex shader whether vertices come from
    // the bound mesh (1) or the quads (0).
    void setMeshDraw(bool meshes) const;
    void drawMeshRange(uint32_t count, uint32_t first) const;
    void bindMeshTransform(const matrix& transform) const;
    void bindRenderOutput(const Handle& attachment) const;
    void bindTextureOutput(rux::Texture* target) const;
    void releaseTextureOutput() const;
    void drawCopy(rux::Texture* target, const ChannelFormat& targetFormat, const rux::Texture* source,
                  const ChannelFormat& sourceFormat, const rux::Texture* clip, float offsetX, float offsetY) const;
    void drawPreview(rux::Texture* target, ShaderResource* shader, const ChannelFormat& input,
                     const ChannelFormat& output, const float* color, const rux::Texture* source) const;

    std::unordered_map<uint32_t, ChannelFormat> mCustomFormats;
    mutable float mCompositeViewport[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    mutable ShaderPile mCopyShader;
    uint32_t mDefineClipMask = 0;
    uint32_t mDefineTexOffset = 0;
    uint32_t mDefineCopyDither = 0;
    uint32_t mDefineCopySRGB = 0;
    rux::DepthStencilState mDepthTestState;
    rux::RasterState mNoCullState;
    LayerShaderLibrary mColorLibrary;
    LayerShaderLibrary mCompositeLibrary;
    SmartReference<ShaderResource> mPreviewSRGB;
    SmartReference<ShaderResource> mPreviewLinear;
    SmartReference<ShaderResource> mPreviewColor;
    // The output of immediate operations over a plain texture.
    mutable rux::Output mImmediateOutput;
    // Made on first use: most frames never restrict to the UV area or fill averages.
    mutable SmartReference<ShaderResource> mUVMaskShader;
    mutable ShaderPile mFillAverageShader;
    uint32_t mDefineFillSRGB = 0;
};

} // namespace qorv
