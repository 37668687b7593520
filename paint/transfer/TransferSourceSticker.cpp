// The transfer tool's own source sticker pass: before a splot's destination is laid, the
// stacks the stroke needs are brought up to date and the tool's source splot is drawn
// into the source paint buffers (the model UV at each place of its sticker, and where a
// UV seam runs through it or the stroke holds directions, how the place moves with the
// model UV), with the sticker program the tool's paint shader hook makes.

#include "paint/transfer/TransferPaintTool.h"

#include "image/texture/LayerPaintSupport.h"
#include "paint/GPUSplot.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/transfer/TransferStickerComposite.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/PaintingTile.h"

#include <string>
#include <vector>

namespace qorv {

namespace {

// The paint engine's flag of its sticker vertex path with falloff.
constexpr uint32_t kStickerPathFlags = 0x44;
// The tree's second source map (d place / d model UV) is drawn by the same program with
// this define; its bit sits above the engine's flags.
constexpr uint32_t kJacobianProgram = 1u << 30;

}  // namespace

void TransferPaintTool::paintSrcSplotSticker(const SubMeshes&, std::vector<GPUSplot>& splots, size_t index,
                                             const Tiles&)
{
    const rux::ProfileGroupScope group("TransferPaintTool::paintSrcSplotSticker");
    if (index >= splots.size() || splots[index].stickers.count(UDIMTile{0, 0}))
        return;
    updateChannelSets();
    std::vector<GPUSplot> sources;
    getSrcGPUSplots(sources);
    if (sources.empty() || !mSrcOutputs[1].valid(false))
        return;
    const LayerPaintSupport::OutputKeeper keep(false);
    // (A default painting tile: active, linked, 4096 x 4096, tile (0, 0).)
    paintSticker(PaintingTile(PaintingTileDesc(), false, nullptr), sources.front(), getShaderMaskMode(), 1, false);
}

SmartReference<ShaderResource> TransferPaintTool::stickerProgram(uint32_t flags)
{
    SmartReference<ShaderResource>& slot = mStickerShaders[flags];
    if (!slot) {
        keepWithDevice(*this);
        std::string vertex = (flags & 0x4) ? "data/shader/paint/stickerpaint.vert" : "data/shader/paint/layerpaint3d.vert";
        std::string fragment = "data/shader/paint/layerpaint3D.frag";
        ShaderResourceDesc desc;
        uint32_t engineFlags = flags & ~kJacobianProgram;
        setupPaintShader(engineFlags, vertex, fragment, desc);
        if (flags & kJacobianProgram)
            desc.defines.emplace_back("SOURCE_JACOBIAN");
        slot = ShaderResource::create(vertex.c_str(), fragment.c_str(), desc);
    }
    return slot;
}

bool TransferPaintTool::paintSticker(const PaintingTile& tile, GPUSplot& splot, uint32_t maskMode,
                                     uint32_t passCount, bool keepBuffer)
{
    uint32_t flags = maskMode | kStickerPathFlags;
    if (needUVUpRotation())
        flags |= kPaintUpRotationFlag;
    if (mustHandleBorders(Source))
        flags |= kPaintBordersFlag;
    SmartReference<StickerBuffer>& sticker = splot.stickers[UDIMTile{0, 0}];
    matrix transform;
    if (!sticker)
        getStickerBuffer(maskMode, sticker, transform);
    if (!sticker || !sticker->vertexCount() || !sticker->mLayout.valid(false))
        return false;
    if (keepBuffer)
        mLastStickerBuffer = sticker;
    const bool source = (maskMode & getShaderMaskMode()) != 0;
    // The source's border data beside its map: where a UV seam runs through the sticker or
    // the stroke holds directions (the composite follows the surface across the seam by it).
    const bool borders = source && (sticker->mCrossesSeam || needUVUpRotation());
    if (source) {
        const vec4 box = TransferStickerComposite::sourceUVBox(*sticker);
        mSrcUVBox[0] = box.x, mSrcUVBox[1] = box.y, mSrcUVBox[2] = box.z, mSrcUVBox[3] = box.w;
        mSrcUpDrawn = false;
    }
    rux::RasterState raster;
    rux::BlendState blend;
    if (!raster.create(mRasterState) || !blend.create(getPaintStickerBlend()))
        return false;
    rux::Render::pushRasterState(&raster);
    rux::Render::pushBlendState(&blend);
    bool drawn = true;
    for (const bool jacobian : {false, true}) {
        if (jacobian && !borders)
            break;
        if (source) {
            rux::Output& output = getCurrentOutput(Source, jacobian);
            if (!output.valid(false)) {
                drawn = false;
                break;
            }
            rux::Render::setOutput(&output);
            rux::Render::setViewRect(rux::Rect{0, 0, output.getWidth(), output.getHeight()});
            rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
        }
        for (uint32_t pass = 0; pass < passCount; ++pass) {
            int passFlags = int(flags);
            setupPaintStickerPass(passFlags, pass);
            const uint32_t programFlags = (passFlags ? uint32_t(passFlags) : flags) | (jacobian ? kJacobianProgram : 0u);
            const SmartReference<ShaderResource> program = stickerProgram(programFlags);
            if (!program || !program->finalize()) {
                drawn = false;
                break;
            }
            rux::Render::setShader(&program->getShader());
            const bool flipped = !rux::Render::getContext().textureOriginTopLeft;
            rux::Render::setParam1f(RUX_PARAM("uFlip"), flipped ? 1.0f : -1.0f);
            const float none[2] = {0.0f, 0.0f};
            rux::Render::setParam2f(RUX_PARAM("uTileOffset"), none);
            const MeshBuffer::TexCoordOffsets& offsets = sticker->mTexCoordOffsets;
            const float origin[2] = {offsets.packed() ? offsets.u : 0.0f, offsets.packed() ? offsets.v : 0.0f};
            rux::Render::setParam2f(RUX_PARAM("uMeshUVOffset"), origin);
            rux::Render::setParam1i(RUX_PARAM("uMeshUVPacked"), offsets.packed() ? 1 : 0);
            rux::Render::setParam1f(RUX_PARAM("uSetTile"), 0.0f);
            rux::Render::setParam1i(RUX_PARAM("uCellPass"), 0);
            if (needUVUpRotation())
                rux::Render::setParam4f(RUX_PARAM("uUVBox"), mSrcUVBox);
            setDrawStickerShaderParams(tile.tile, splot, int32_t(maskMode), pass);
            rux::Render::setVertexLayout(&sticker->mLayout);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(sticker->vertexCount());
            rux::Render::setVertexLayout(nullptr);
        }
    }
    rux::Render::setShader(nullptr);
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    return drawn;
}

}  // namespace qorv
