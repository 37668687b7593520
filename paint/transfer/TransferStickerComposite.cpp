/*
 * Lays one clone or smudge dab into a paint tile in passes, and accumulates a smudge stroke's
 * alpha. The source sticker is first drawn into square maps owned by the shared tool object, then
 * the destination sticker is drawn with a composite program that reads those maps, the layer stack
 * and a copy of the target. That copy has to be made with keepDab before cloneDab, because the
 * composite samples it while writing the target. Programs are built on first use and cached by
 * variant. The drawing passes put back the output and view rectangle they found, and pushed states
 * are popped in reverse order.
 */
#include "paint/transfer/TransferStickerComposite.h"

#include <cstring>

#include "core/Log.h"
#include "paint/PaintBatches.h"
#include "paint/UDIMSampleParams.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/transfer/CloneStickerBuffer.h"
#include "paint/transfer/CloneStickerStroke.h"
#include "paint/transfer/SmudgeStickerBuffer.h"
#include "image/BufferDesc.h"
#include "image/Image.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>
#include <cstring>

namespace qorv {

// Colour becomes src + dst * (1 - src), so repeated dabs approach 1 without passing it: 0.5 laid
// over 0.5 gives 0.75. Alpha is not accumulated; the newest dab's value replaces it.
rux::BlendStateDesc TransferStickerComposite::accumulateBlend()
{
    rux::BlendStateDesc blend;
    blend.blendEnable = 1;
    blend.srcColor = rux::BLEND_ONE;
    blend.dstColor = rux::BLEND_ONE_MINUS_SRC_COLOR;
    blend.srcAlpha = rux::BLEND_ONE;
    blend.dstAlpha = rux::BLEND_ZERO;
    blend.writeMask = 0x0F;
    return blend;
}

TransferStickerComposite::TransferStickerComposite()
{
    mAccumulate.create(accumulateBlend());
    // Fills the whole table with kNoFallOff, so a clone's source pass has defined radii to upload
    // even when no caller sets any.
    setSourceFallOff(nullptr);
}

TransferStickerComposite::~TransferStickerComposite() = default;

// The new side takes effect at the next drawSource, which drops source maps of another width. The
// upper limit also keeps the side within the 16-bit texture sizes used there.
void TransferStickerComposite::setMapSide(uint32_t side) { mSide = std::clamp(side, 8u, 4096u); }

// The returned tool holds the source maps, the destination maps and the composite programs.
// Composites using the same tool share them, so their contents belong to whichever dab was drawn
// last.
TransferPaintTool& TransferStickerComposite::paintTool() const
{
    return *TransferPaintTool::toolOfType(mTool == Tool::Smudge ? TransferPaintTool::kSmudgeType
                                                                : TransferPaintTool::kCloneStampType);
}

void TransferStickerComposite::setTool(Tool tool)
{
    // Setting the same tool again keeps the programs already built.
    if (tool == mTool)
        return;
    mTool = tool;
    // These programs carry the old tool's defines, so they are dropped and built again on demand.
    // Composite programs need no reset: they are cached in each tool's own table, which
    // paintTool() selects.
    for (SmartReference<ShaderResource>& source : mSource)
        source = SmartReference<ShaderResource>();
    mSourceJacobian = SmartReference<ShaderResource>();
    mSourceUp = SmartReference<ShaderResource>();
    for (SmartReference<ShaderResource>& map : mDestinationMap)
        map = SmartReference<ShaderResource>();
}

void TransferStickerComposite::setSourceScale(float scale)
{
    // A scale outside (0, 1] leaves the previous one in place; a value that is not a number fails
    // both comparisons and is ignored too.
    if (scale > 0.0f && scale <= 1.0f)
        mSourceScale = scale;
}

// `radii` is null or points to 32 floats. Null clears every entry, and a single entry that is not
// finite falls back to kNoFallOff without affecting its neighbours.
void TransferStickerComposite::setSourceFallOff(const float* radii)
{
    for (int k = 0; k < 32; ++k)
        mSourceFallOff[k] = radii && std::isfinite(radii[k]) ? radii[k] : kNoFallOff;
}

// Shared by the map program and the jacobian program, so both see the same tool define; the
// jacobian one adds its own define afterwards.
std::vector<std::string> TransferStickerComposite::sourceDefines(Tool tool, bool directions)
{
    std::vector<std::string> defines;
    defines.emplace_back(getSrcGlobalDefine(tool));
    // The smudge's source map is checked as it is drawn (transferpainttoolsrc.frag).
    setDebugGlobalDefine(tool, defines);
    if (directions)
        defines.emplace_back("NEED_UVUP");
    return defines;
}

// Each variant bit adds one define to a fixed set of four. A new bit needs a define here, a place
// in cloneDab's variant and room in the tool's table of composite programs, which is indexed by
// the whole variant.
std::vector<std::string> TransferStickerComposite::compositeDefines(Tool tool, uint32_t variant)
{
    const bool smudge = tool == Tool::Smudge;
    std::vector<std::string> defines = {"TRANSFERPAINTTOOL_COMPOSITE", "USE_PIXEL_MASK", "SEAMLESS",
                                        getDestGlobalDefine(tool)};
    if (variant & kUDIMStack)
        defines.emplace_back("UDIM_STACK");
    if (variant & kNeedUVUp)
        defines.emplace_back("NEED_UVUP");
    if (variant & kSourceBorders)
        defines.emplace_back("SRC_BORDERS");
    if (variant & kDestinationBorders)
        defines.emplace_back("DEST_BORDERS");
    if (variant & kDestinationMap)
        defines.emplace_back("DEST_MAP");
    // The clone takes its source's paint whatever it is.
    if (smudge && (variant & kCurrentLayer))
        defines.emplace_back("CURRENT_LAYER");
    return defines;
}

// True when the dab touches more than one island or more than one UV cell. It picks the
// destination-borders programs for both the composite and the stroke alpha, so the two treat the
// same sticker alike.
bool TransferStickerComposite::crossesDestinationBorders(const StickerBuffer& destination)
{
    if (const auto* clone = dynamic_cast<const CloneStickerBuffer*>(&destination); clone && clone->mSpansIslands)
        return true;
    if (const auto* smudge = dynamic_cast<const SmudgeStickerBuffer*>(&destination); smudge && smudge->mSpansIslands)
        return true;
    // (Bounds that end on a cell's edge stay in the cell.)
    const vec4& b = destination.mUVBounds;
    // Counts the cells the bounds touch per axis: u from 0.2 to 1.0 gives 1 - 0 = 1 and stays
    // inside, while 0.2 to 1.01 gives 2 - 0 = 2 and crosses. Bounds that are not finite count as
    // not crossing.
    return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z) && std::isfinite(b.w) &&
           (std::ceil(b.z) - std::floor(b.x) > 1.0f || std::ceil(b.w) - std::floor(b.y) > 1.0f);
}

SmartReference<ShaderResource> TransferStickerComposite::sourceProgram()
{
    // Held by the composite, which goes before the device does.
    SmartReference<ShaderResource>& slot = mSource[mRotateDirections ? 1 : 0];
    // `slot` refers into mSource, so assigning it caches the program. The index keeps the
    // directions and plain variants apart, and switching mRotateDirections back and forth rebuilds
    // nothing.
    if (!slot) {
        ShaderResourceDesc desc;
        for (const std::string& define : sourceDefines(mTool, mRotateDirections))
            desc.defines.emplace_back(define.c_str());
        slot = ShaderResource::create("data/shader/paint/transferstickerpaint.vert",
                                      "data/shader/paint/transferpainttoolsrc.frag", desc);
    }
    return slot;
}

SmartReference<ShaderResource> TransferStickerComposite::compositeProgram(uint32_t variant)
{
    // The clone ignores this bit when its defines are made, so clearing it first keeps two table
    // entries from holding the same program.
    if (mTool != Tool::Smudge)
        variant &= ~uint32_t(kCurrentLayer);
    TransferPaintTool& tool = paintTool();
    // The table lives in the tool, so another composite of the same tool finds programs built
    // here. Unlike mSource, its contents do not go away with this object.
    SmartReference<ShaderResource>& slot = tool.mCompositeShaders[variant];
    if (!slot) {
        TransferPaintTool::keepWithDevice(tool);
        ShaderResourceDesc desc;
        for (const std::string& define : compositeDefines(mTool, variant))
            desc.defines.emplace_back(define.c_str());
        slot = ShaderResource::create("data/shader/paint/transferstickerpaint.vert",
                                      "data/shader/paint/transfercomposite.frag", desc);
    }
    return slot;
}

rux::PixelFormat TransferStickerComposite::sourceMapFormat(bool directions)
{
    // A stroke of directions keeps each model UV as its place within the sticker's UV
    // bounds, which 16 bits resolve finely; other strokes keep model UVs as they are,
    // which past the first cell (UDIM tiles) need more than 16 bits between two texels.
    return directions ? rux::PIXEL_FORMAT_RGBA16 : rux::PIXEL_FORMAT_RGBA_FLOAT32;
}

// The result is an origin and a size (x, y, width, height), unlike the bounds, which are minimum
// and maximum. Bounds of 0.2 to 0.4 in u give a margin of 0.002, hence an origin of 0.198 and a
// width of 0.204.
vec4 TransferStickerComposite::sourceUVBox(const StickerBuffer& source)
{
    const vec4& b = source.mUVBounds;
    const float w = b.z - b.x, h = b.w - b.y;
    // Inverted or non-finite bounds cannot be scaled into, so a box of 16 by 16 cells from the
    // origin stands in. The negated test also catches values that are not numbers.
    if (!(w >= 0.0f && h >= 0.0f) || !std::isfinite(w) || !std::isfinite(h))
        return vec4(0.0f, 0.0f, 16.0f, 16.0f);
    // A texel's margin round the bounds: a place interpolated at a map texel's centre stays
    // within the box.
    const float mw = std::max(w * 0.01f, 1e-6f), mh = std::max(h * 0.01f, 1e-6f);
    // The floor of 1e-6 on each margin keeps the size above zero even for a sticker whose bounds
    // have no width or height.
    return vec4(b.x - mw, b.y - mh, w + 2.0f * mw, h + 2.0f * mh);
}

// Draws the source sticker up to three times into the tool's maps: model UVs, then the jacobian,
// then the up directions. It returns false before changing the output if a texture or program is
// not available, and cloneDab then skips its composite.
bool TransferStickerComposite::drawSource(StickerBuffer& source)
{
    TransferPaintTool& tool = paintTool();
    const rux::PixelFormat mapFormat = sourceMapFormat(mRotateDirections);
    // Another stroke's composite may have drawn them at another side.
    const auto otherSide = [this](const std::unique_ptr<rux::Texture>& texture) {
        // A texture that does not exist is no mismatch; the allocation below covers that case.
        return texture && texture->getDesc().width != mSide;
    };
    // The map's format depends on whether directions are turned, so a change of mRotateDirections
    // between dabs also throws the old maps away.
    if ((tool.mSrcUVTexture && tool.mSrcUVTexture->getDesc().format != mapFormat) || otherSide(tool.mSrcUVTexture) ||
        otherSide(tool.mSrcIdTexture) || otherSide(tool.mSrcUpTexture))
        tool.deallocateSourceBuffers();
    if (!tool.mSrcUVTexture || !tool.mSrcIdTexture) {
        TransferPaintTool::keepWithDevice(tool);
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(mSide);
        // d place / d model UV is a ratio of any size.
        desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        desc.mipLevels = 1;
        desc.renderTarget = true;
        if (!tool.allocateSourceBuffers(desc, mapFormat))
            return false;
    }
    // The clone's dabs lay only where its source pass reached its source texture.
    if (mTool == Tool::CloneStamp && !tool.sourceOutputTexture())
        return false;
    // The ups: a clone's source of directions (a smudge's stickers carry no up).
    const bool ups = mRotateDirections && dynamic_cast<const CloneStickerBuffer*>(&source) != nullptr;
    if (ups && !tool.mSrcUpTexture) {
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(mSide);
        desc.format = rux::PIXEL_FORMAT_RGBA16;
        desc.mipLevels = 1;
        desc.renderTarget = true;
        auto up = std::make_unique<rux::Texture>();
        // The output is made while `up` still owns the texture. If either step fails, the output
        // is destroyed before `up` frees the texture it may refer to.
        if (!up->create(desc) || !tool.mSrcUpOutput.create(up.get(), nullptr)) {
            tool.mSrcUpOutput.destroy();
            return false;
        }
        tool.mSrcUpTexture = std::move(up);
    }
    const SmartReference<ShaderResource> upProgram = ups ? sourceUpProgram() : SmartReference<ShaderResource>();
    if (ups && (!upProgram || !upProgram->finalize()))
        return false;
    // Recorded for every dab, because the up texture outlives the dab that drew it; cloneDab uses
    // this flag to tell a fresh up map from a leftover one.
    tool.mSrcUpDrawn = ups;
    const vec4 box = sourceUVBox(source);
    // Kept in the tool because the composite needs the same box again: the map stores places
    // within it, and another box would turn them into wrong model UVs.
    float* uvBox = tool.mSrcUVBox;
    uvBox[0] = box.x, uvBox[1] = box.y, uvBox[2] = box.z, uvBox[3] = box.w;
    const SmartReference<ShaderResource> shader = sourceProgram();
    const SmartReference<ShaderResource> jacobian = sourceJacobianProgram();
    // Every program is checked before the first setOutput, so leaving here needs no restoring.
    if (!shader || !shader->finalize() || !jacobian || !jacobian->finalize())
        return false;
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    // The model UVs, then, where a UV seam runs through the sticker, how the sticker place
    // moves with them (the composite follows the surface across the seam by it).
    rux::Output* const mapOutput = &tool.getCurrentOutput(TransferPaintTool::Source, false);
    rux::Output* const jacobianOutput = &tool.getCurrentOutput(TransferPaintTool::Source, true);
    // The jacobian pass runs only for a sticker over a UV seam or a stroke of directions;
    // otherwise the map is the last output and one draw is enough.
    rux::Output* const last =
        &tool.getCurrentOutput(TransferPaintTool::Source, source.mCrossesSeam || mRotateDirections);
    rux::Output* const upOutput = &tool.mSrcUpOutput;
    for (rux::Output* output : {mapOutput, jacobianOutput, upOutput}) {
        // Leaving the loop here also skips the up pass. That loses nothing, since ups require
        // mRotateDirections, which makes the jacobian output the last one.
        if (output == jacobianOutput && last != jacobianOutput)
            break;
        if (output == upOutput && !ups)
            break;
        rux::Render::setOutput(output);
        rux::Render::setViewRect(rux::Rect{0, 0, mSide, mSide});
        // (With the tool's source texture beside the map: 0 off the sticker there too.)
        rux::Render::clear(rux::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setShader(output == mapOutput        ? &shader->getShader()
                               : output == jacobianOutput ? &jacobian->getShader()
                                                          : &upProgram->getShader());
        const bool flipped = !rux::Render::getContext().textureOriginTopLeft;
        rux::Render::setParam1f(RUX_PARAM("uFlip"), flipped ? 1.0f : -1.0f);
        const float none[2] = {0.0f, 0.0f};
        rux::Render::setParam2f(RUX_PARAM("uTileOffset"), none);
        // Only this pass, and only for directions, writes places relative to the box; other
        // strokes store the model UVs unchanged and need no box.
        if (mRotateDirections && output == mapOutput)
            rux::Render::setParam4f(RUX_PARAM("uUVBox"), uvBox);
        if (mTool == Tool::CloneStamp && output == mapOutput)
            rux::Render::setParam1f(RUX_PARAM("uSourceFallOff"), mSourceFallOff, 32);
        // Both binders set the same mesh UV parameters, and each returns early for a sticker or
        // tool that is not its own, so they can be called one after the other without a test.
        bindVertexParams(source);
        bindSmudgeSticker(source);
        rux::Render::setVertexLayout(&source.mLayout);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(source.vertexCount());
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setShader(nullptr);
    }
    rux::Render::setViewRect(view);
    rux::Render::setOutput(previous);
    return true;
}

// The clone define is written out directly because drawSource asks for this program only when the
// source is a clone sticker buffer.
SmartReference<ShaderResource> TransferStickerComposite::sourceUpProgram()
{
    if (!mSourceUp) {
        ShaderResourceDesc desc;
        desc.defines.emplace_back("CLONE_STAMP");
        desc.defines.emplace_back("NEED_UVUP");
        desc.defines.emplace_back("SOURCE_UP");
        mSourceUp = ShaderResource::create("data/shader/paint/transferstickerpaint.vert",
                                           "data/shader/paint/transferpainttoolsrc.frag", desc);
    }
    return mSourceUp;
}

SmartReference<ShaderResource> TransferStickerComposite::sourceJacobianProgram()
{
    if (!mSourceJacobian) {
        ShaderResourceDesc desc;
        // Directions are passed as false whatever mRotateDirections says, so a single cached
        // program serves both kinds of stroke.
        for (const std::string& define : sourceDefines(mTool, false))
            desc.defines.emplace_back(define.c_str());
        desc.defines.emplace_back("SOURCE_JACOBIAN");
        mSourceJacobian = ShaderResource::create("data/shader/paint/transferstickerpaint.vert",
                                                 "data/shader/paint/transferpainttoolsrc.frag", desc);
    }
    return mSourceJacobian;
}

// Serves both tools despite its name. It draws the source maps, the destination map if one is
// read, and finally the composite into `target`. `stack` and `before` are only sampled, and
// `before` must already hold the target's texels under the dab. A false result means the composite
// was not drawn.
bool TransferStickerComposite::cloneDab(StickerBuffer& source, StickerBuffer& destination,
                                        const rux::Texture& stack, const rux::Texture& before, rux::Texture& target,
                                        int tileU, int tileV, float hardness, float opacity, bool everyCell,
                                        const rux::Texture* sourceFold, const rux::Texture* destinationFold)
{
    // Empty or invalid input returns without a log entry. drawsFrom comes last because it may
    // report, and should do so only for stickers that could otherwise be drawn.
    if (!source.vertexCount() || !destination.vertexCount() || !source.mLayout.valid(false) ||
        !destination.mLayout.valid(false) || !stack.valid(false) || !before.valid(false) || !target.valid(false) ||
        !mStates.valid() || !drawsFrom(source) || !drawsFrom(destination))
        return false;
    // From here on each way out has to pop these states: the failure branch below does so as well
    // as the normal end.
    mStates.push();
    bool drawn = false;
    {
        const rux::ProfileGroupScope group("TransferPaintTool::paintSrcSplotSticker");
        drawn = drawSource(source);
    }
    const rux::TextureDesc& targetDesc = target.getDesc();
    // Short-circuiting keeps the destination sticker from being painted once the source passes
    // have failed.
    drawn = drawn && (!mReadDestinationMap || paintDestSticker(destination, targetDesc.width, targetDesc.height,
                                                               tileU, tileV, everyCell));
    // Gathers what this dab needs into the index of its composite program. Source and destination
    // borders are separate bits, since a seam under one sticker says nothing about the other.
    uint32_t variant = (mStackSet ? kUDIMStack : 0u) | (mRotateDirections ? kNeedUVUp : 0u) |
                       (source.mCrossesSeam ? kSourceBorders : 0u) |
                       (crossesDestinationBorders(destination) ? kDestinationBorders : 0u) |
                       (mTool == Tool::Smudge && mCurrentLayer ? kCurrentLayer : 0u) |
                       (mReadDestinationMap ? kDestinationMap : 0u);
    const SmartReference<ShaderResource> composite = drawn ? compositeProgram(variant) : SmartReference<ShaderResource>();
    // Stored before the failure check, so it names the last variant asked for even when that dab
    // could not be drawn.
    mLastVariant = mTool == Tool::Smudge ? variant : variant & ~uint32_t(kCurrentLayer);
    rux::Output output;
    if (!drawn || !composite || !composite->finalize() || !output.create(&target, nullptr)) {
        OverwriteStates::pop();
        // mReported is shared with drawsFrom and strokeAlphaDab, so one failure of any of these
        // kinds silences later messages instead of logging once per dab.
        if (!mReported)
            Log::error("Paint: the %s dab's passes (data/shader/paint/transfercomposite.frag) cannot draw into a "
                       "%u x %u tile",
                       mTool == Tool::Smudge ? "smudge" : "clone", target.getDesc().width, target.getDesc().height);
        mReported = true;
        return false;
    }
    const rux::ProfileGroupScope group("TransferPaintTool::drawChannelComposite");
    const rux::TextureDesc& desc = target.getDesc();
    const int32_t size[2] = {int32_t(desc.width), int32_t(desc.height)};
    const float offset[2] = {float(tileU), float(tileV)};
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, desc.width, desc.height});
    rux::Render::setShader(&composite->getShader());
    const bool flipped = !rux::Render::getContext().textureOriginTopLeft;
    rux::Render::setParam1f(RUX_PARAM("uFlip"), flipped ? 1.0f : -1.0f);
    rux::Render::setParam2f(RUX_PARAM("uStackTileOffset"), offset);
    // Tells the program whether the sticker's cells all land in this one tile, the same choice
    // that makes drawInCells loop over cells.
    rux::Render::setParam1f(RUX_PARAM("uStackWrap"), everyCell ? 1.0f : 0.0f);
    rux::Render::setParam2i(RUX_PARAM("uOutputSize"), size);
    const TransferPaintTool& tool = paintTool();
    rux::Render::setParamTex(RUX_PARAM("tSourceMap"), tool.mSrcUVTexture.get());
    // These two textures are bound only for the variant compiled with DEST_MAP, which is also the
    // case in which paintDestSticker ran above.
    if (variant & kDestinationMap) {
        rux::Render::setParamTex(RUX_PARAM("tDestMap"), tool.mDestUVTexture.get());
        rux::Render::setParamTex(RUX_PARAM("tDestDirection"), tool.mDestDirectionTexture.get());
    }
    rux::Render::setParamTex(RUX_PARAM("tSourceJacobian"), tool.mSrcIdTexture.get());
    if (mTool == Tool::CloneStamp)
        rux::Render::setParamTex(RUX_PARAM("tSourceTexture"), tool.sourceOutputTexture());
    rux::Render::setParam1f(RUX_PARAM("uSourceScale"), mSourceScale);
    // Sent as 1 only when a set tile is chosen and a stack set is given; either one alone leaves
    // it 0.
    rux::Render::setParam1i(RUX_PARAM("uSourceSets"), mSetTile >= 0 && mStackSet ? 1 : 0);
    if (mRotateDirections) {
        rux::Render::setParam1f(RUX_PARAM("uGreenAgainstV"), mGreenAgainstV ? 1.0f : 0.0f);
        // This is the box drawSource stored for this dab, not one worked out again from the
        // sticker.
        rux::Render::setParam4f(RUX_PARAM("uUVBox"), tool.mSrcUVBox);
        rux::Render::setParam1i(RUX_PARAM("uSourceUps"), tool.mSrcUpDrawn ? 1 : 0);
        // Without an up map the jacobian texture fills the slot, so the sampler has something
        // bound, and uSourceUps is 0.
        rux::Render::setParamTex(RUX_PARAM("tSourceUp"),
                                 tool.mSrcUpDrawn ? tool.mSrcUpTexture.get() : tool.mSrcIdTexture.get());
    }
    rux::Render::setParamTex(RUX_PARAM("tStack"), &stack);
    rux::Render::setParamTex(RUX_PARAM("tTargetBefore"), &before);
    // A hardness that is not finite counts as fully hard, while such an opacity counts as 0, so a
    // bad number lays no paint instead of too much.
    rux::Render::setParam1f(RUX_PARAM("uHardness"), std::isfinite(hardness) ? hardness : 1.0f);
    rux::Render::setParam1f(RUX_PARAM("uOpacity"), std::isfinite(opacity) ? opacity : 0.0f);
    rux::Render::setParam1i(RUX_PARAM("uValueAlpha"), rux::TextureDesc::pixelFormatIsDualChannel(desc.format) ? 1 : 0);
    // Without a selection texture the slot holds the copy, which is never read.
    const rux::Texture* selection = TransferPaintTool::selectionMask(mSelection, mSelectedElsewhere);
    // Mode 1 reads the selection texture, mode 2 says there is none here but something is selected
    // elsewhere, and mode 0 means no selection at all.
    rux::Render::setParam1i(RUX_PARAM("uSelectionMode"), selection ? 1 : mSelectedElsewhere ? 2 : 0);
    rux::Render::setParamTex(RUX_PARAM("tSelection"), selection ? selection : &before);
    // One white texel, 255 or 1.0 when sampled, made on first use and kept. It stands in for
    // either fold mask that the caller leaves out.
    if (!mNoFold) {
        SmartReference<Image> one(new Image(ImageDesc(1, 1, ImageFormat::R8)));
        one->getData()[0] = 255;
        mNoFold = TextureResource::create(ChannelFormat(1, 8, false).getTextureDesc(1, 1, false, false), one, 0, 1001);
    }
    const rux::Texture* noFold = mNoFold ? &mNoFold->getTexture() : nullptr;
    rux::Render::setParamTex(RUX_PARAM("tSourceFold"), sourceFold ? sourceFold : noFold);
    rux::Render::setParamTex(RUX_PARAM("tDestinationFold"), destinationFold ? destinationFold : noFold);
    // The tables and the set's textures stay bound until the draws are recorded.
    [[maybe_unused]] const rux::GlobalBindingSet stacks =
        mStackSet ? shader::bindUDIMSampleParams(mStackSet, true) : rux::GlobalBindingSet();
    // Linked buffers take precedence over skirts, and skirts count only when they have tiles. The
    // same two flags choose the bind here and the matching unbind after the draws, so they must
    // not be worked out anew in between.
    const bool linked = mTool == Tool::Smudge && mLinkedGBuffers;
    const bool skirts = mTool == Tool::Smudge && !linked && mSkirts && mSkirts->tiles;
    if (mTool == Tool::Smudge) {
        rux::Render::setParam1i(RUX_PARAM("uSkirtData"), linked ? 2 : skirts ? 1 : 0);
        // When every cell lands in one tile there is no single cell to name, so the skirts are
        // addressed at tile 0, 0.
        const int32_t tile[2] = {everyCell ? 0 : tileU, everyCell ? 0 : tileV};
        rux::Render::setParam2i(RUX_PARAM("uSkirtTile"), tile);
        rux::Render::setParam1f(RUX_PARAM("uUAxisAngle"), mUAxisAngle);
        if (linked)
            mLinkedGBuffers->bind(0);
        else if (skirts)
            mSkirts->bind();
    }
    // The island order has to agree with the program: only the destination-borders variant is
    // drawn island by island, with the own island last so that it overwrites the others.
    drawInCells(destination, tileU, tileV, everyCell,
                (variant & kDestinationBorders) ? IslandOrder::OwnLast : IslandOrder::Together);
    if (linked)
        mLinkedGBuffers->unbind(0);
    else if (skirts)
        mSkirts->unbind();
    rux::Render::setShader(nullptr);
    rux::Render::setViewRect(view);
    rux::Render::setOutput(previous);
    OverwriteStates::pop();
    return true;
}

void TransferStickerComposite::bindVertexParams(const StickerBuffer& sticker)
{
    const auto* clone = dynamic_cast<const CloneStickerBuffer*>(&sticker);
    if (!clone)
        return;
    // An unpacked model UV gets an offset of 0, so no base from an earlier sticker remains in the
    // parameter.
    const float offsets[2] = {clone->mPackedModelUV ? clone->mTexCoordOffsets.u : 0.0f,
                              clone->mPackedModelUV ? clone->mTexCoordOffsets.v : 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uMeshUVOffset"), offsets);
    rux::Render::setParam1i(RUX_PARAM("uMeshUVPacked"), clone->mPackedModelUV ? 1 : 0);
}

// `own` is written even when the result is false, and is 0 for a plain sticker. A sticker that
// spans islands but has no positive own island also returns false, as no island could be given
// precedence.
bool TransferStickerComposite::spansIslands(const StickerBuffer& sticker, float& own)
{
    const auto* clone = dynamic_cast<const CloneStickerBuffer*>(&sticker);
    const auto* smudge = dynamic_cast<const SmudgeStickerBuffer*>(&sticker);
    own = clone ? clone->mOwnIsland : smudge ? smudge->mOwnIsland : 0.0f;
    return (clone ? clone->mSpansIslands : smudge && smudge->mSpansIslands) && own > 0.0f;
}

// Issues the whole sticker once per cell pass, cell and island pass, leaving the parameters to
// pick the triangles that count. Two cells with both orderings active make 2 * 2 * 2 = 8 draws.
// The caller sets output, program and blend beforehand.
void TransferStickerComposite::drawInCells(StickerBuffer& sticker, int tileU, int tileV, bool everyCell,
                                           IslandOrder order)
{
    std::vector<std::pair<int, int>> cells;
    if (everyCell)
        cells = paintUVCells(sticker.mUVBounds);
    else
        cells.emplace_back(tileU, tileV);
    bindVertexParams(sticker);
    // The added 0.1 keeps the number clear of the integer below it and tells set tile 0, sent as
    // 0.1, from no set tile, sent as 0.0.
    rux::Render::setParam1f(RUX_PARAM("uSetTile"), mSetTile >= 0 ? float(mSetTile) + 0.1f : 0.0f);
    // A sticker over several islands (the programs' destination-borders variant) is drawn
    // island by island, so where two of its islands share texels (a mirrored half of a
    // mesh sharing its UVs) the dab's own island keeps them.
    float own = 0.0f;
    const bool ordered = order != IslandOrder::Together && spansIslands(sticker, own);
    // Pass 0 draws everything, 1 the dab's own island and 2 the others. Own last wins by
    // overwriting; own first wins only with a depth test bound, as strokeAlphaDab arranges.
    const std::vector<int32_t> passes = !ordered                         ? std::vector<int32_t>{0}
                                        : order == IslandOrder::OwnLast ? std::vector<int32_t>{2, 1}
                                                                         : std::vector<int32_t>{1, 2};
    rux::Render::setParam1f(RUX_PARAM("uIsland"), own);
    bindSmudgeSticker(sticker);
    if (mTool == Tool::Smudge)
        rux::Render::setParam1i(RUX_PARAM("uKeepIsland"), mKeepIsland);
    // With one texture set every cell's UVs land in the tile: the triangles of the other
    // cells go first, the hit cell's last, so where their UVs repeat the hit cell's the
    // hit cell keeps the texels (a set per material keeps set tiles in the same value).
    const auto* transfer = dynamic_cast<const TransferStickerBuffer*>(&sticker);
    const bool byCell = everyCell && mSetTile < 0 && transfer && transfer->mSpansCells;
    rux::Render::setVertexLayout(&sticker.mLayout);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // The cell pass is the outer loop on purpose: the other cells' triangles are finished for
    // every offset before the hit cell's begin. Swapped, a later offset could cover texels the hit
    // cell had already laid.
    for (const int32_t cellPass : byCell ? std::vector<int32_t>{2, 1} : std::vector<int32_t>{0}) {
        rux::Render::setParam1i(RUX_PARAM("uCellPass"), cellPass);
        for (const auto& [u, v] : cells) {
            const float cell[2] = {float(u), float(v)};
            rux::Render::setParam2f(RUX_PARAM("uTileOffset"), cell);
            // Each cell's own island holds its texels against that cell's others alone.
            if (ordered && order == IslandOrder::OwnFirstHeld)
                rux::Render::clear(rux::CLEAR_DEPTH, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            for (const int32_t pass : passes) {
                // Drawn apart, the dab's own island (pass 1) is a group named by its id; the
                // other islands' pass stays in the composite's group.
                std::unique_ptr<rux::ProfileGroupScope> group;
                if (ordered && pass == 1)
                    group = std::make_unique<rux::ProfileGroupScope>("paintDestSplotSticker island " +
                                                                   std::to_string(int32_t(own)));
                rux::Render::setParam1i(RUX_PARAM("uIslandPass"), pass);
                rux::Render::draw(sticker.vertexCount());
            }
        }
    }
    rux::Render::setVertexLayout(nullptr);
}

// Compares the sticker's actual type with the current tool and reports a mismatch. The names serve
// both as the comparison and as the words of the log message.
bool TransferStickerComposite::drawsFrom(const StickerBuffer& sticker)
{
    // Each tool's programs read its own sticker buffer's vertices (both carry more than a
    // plain sticker's): another buffer would be read as the wrong vertex layout.
    const char* given = dynamic_cast<const SmudgeStickerBuffer*>(&sticker)  ? "smudge"
                        : dynamic_cast<const CloneStickerBuffer*>(&sticker) ? "clone"
                                                                             : "plain";
    const char* wanted = mTool == Tool::Smudge ? "smudge" : "clone";
    if (std::strcmp(given, wanted) == 0)
        return true;
    if (!mReported)
        Log::error("Paint: a %s sticker was handed to the %s dab's passes", given, wanted);
    mReported = true;
    return false;
}

void TransferStickerComposite::bindSmudgeSticker(const StickerBuffer& sticker) const
{
    if (mTool != Tool::Smudge)
        return;
    const MeshBuffer::TexCoordOffsets& offsets = sticker.mTexCoordOffsets;
    // The offsets count only when both are numbers; otherwise the origin is 0 and the flag is 0,
    // matching the two plain floats putMeshUV writes in that case.
    const float origin[2] = {offsets.packed() ? offsets.u : 0.0f, offsets.packed() ? offsets.v : 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uMeshUVOffset"), origin);
    rux::Render::setParam1i(RUX_PARAM("uMeshUVPacked"), offsets.packed() ? 1 : 0);
}

SmartReference<TextureResource> TransferStickerComposite::foldFade(const std::vector<UVTri>& triangles)
{
    return foldFadeOf(CloneStickerStroke::foldFadeEdges(triangles));
}

// Takes fold edges that are already known, which spares a caller the search through the triangles
// that foldFade does first.
SmartReference<TextureResource> TransferStickerComposite::foldFadeOf(const std::vector<vec4>& edges)
{
    // The mask is a quarter of the map's side: 512 gives 128, and the smallest side that can be
    // set, 8, gives 2.
    return mFoldMask.build(edges, std::max(mSide / 4, 2u));
}

// Adds one dab to a stroke's alpha with the accumulate blend, either as it is laid or, with
// `regenerate`, when the alpha is built again. Both forms use smudge programs, and the destination
// has to be the sticker type of the current tool.
bool TransferStickerComposite::strokeAlphaDab(StickerBuffer& destination, rux::Texture& alpha, int tileU, int tileV,
                                              float hardness, float flow, bool everyCell, bool regenerate)
{
    if (!destination.vertexCount() || !destination.mLayout.valid(false) || !alpha.valid(false) || !mStates.valid() ||
        !mAccumulate.valid(false) || !drawsFrom(destination))
        return false;
    // A dab as it is laid goes through the smudge's copy program over its destination
    // sticker; the regenerated alpha through its destination sticker program.
    const char* vertex = regenerate ? "data/shader/paint/transferstickerpaint.vert"
                                    : "data/shader/paint/transfercopycomposite.vert";
    const char* fragment = regenerate ? "data/shader/paint/transferpainttooldest.frag"
                                      : "data/shader/paint/transfercopycomposite.frag";
    // A dab over islands or tiles takes the destination-borders variant (its islands
    // drawn one by one, as the composite draws them), laid or laid again.
    const bool borders = crossesDestinationBorders(destination);
    // Four programs in one array: 0 laid, 1 laid over borders, 2 regenerated, 3 regenerated over
    // borders.
    SmartReference<ShaderResource>& program = mStrokeAlpha[(regenerate ? 2 : 0) + (borders ? 1 : 0)];
    if (!program) {
        ShaderResourceDesc desc;
        if (regenerate) {
            desc.defines.emplace_back("SMUDGE_DEST");
            desc.defines.emplace_back("TRANSFER_REGENERATE");
            if (borders)
                desc.defines.emplace_back("DEST_BORDERS");
        } else {
            desc.defines.emplace_back("TRANSFERPAINTTOOL_COMPOSITE");
            desc.defines.emplace_back("SMUDGE_DEST");
            desc.defines.emplace_back("SMUDGE_STROKE_ALPHA");
            if (borders)
                desc.defines.emplace_back("DEST_BORDERS");
        }
        program = ShaderResource::create(vertex, fragment, desc);
    }
    // Over several islands the dab's own is drawn first and holds its texels by depth: the
    // others add to the alpha only where it did not reach, so a texel two islands share
    // counts once, as the composite lays the dab's own island there.
    float own = 0.0f;
    // Borders alone are not enough: a sticker that crosses a cell edge within one island takes the
    // borders program but needs no depth.
    const bool held = borders && spansIslands(destination, own);
    const rux::TextureDesc& alphaDesc = alpha.getDesc();
    // Depth and colour must agree in size, so a tile of another size gets a new depth buffer;
    // tiles of equal size reuse it from dab to dab.
    if (held && (!mAlphaDepth || !mAlphaDepthState.valid(false) || mAlphaDepthSize[0] != alphaDesc.width ||
                 mAlphaDepthSize[1] != alphaDesc.height)) {
        rux::RenderBufferDesc depthDesc;
        depthDesc.width = alphaDesc.width;
        depthDesc.height = alphaDesc.height;
        depthDesc.format = rux::PIXEL_FORMAT_DEPTH32;
        auto depth = std::make_unique<rux::RenderBuffer>();
        rux::DepthStencilStateDesc test;
        test.depthTest = 1;
        test.depthWrite = 1;
        test.depthTestFunc = rux::COMPARE_LESS;
        // The old buffer is released before the new one is made. If creation fails the pointer
        // stays empty, the check further down refuses the dab, and the next one tries again.
        mAlphaDepth.reset();
        if (depth->create(depthDesc) && (mAlphaDepthState.valid(false) || mAlphaDepthState.create(test))) {
            mAlphaDepth = std::move(depth);
            mAlphaDepthSize[0] = alphaDesc.width;
            mAlphaDepthSize[1] = alphaDesc.height;
        }
    }
    rux::Output output;
    // Depth is demanded only for a held dab; drawing one without it would count texels shared by
    // two islands twice.
    if (!program || !program->finalize() || (held && !mAlphaDepth) ||
        !output.create(&alpha, held ? mAlphaDepth.get() : nullptr)) {
        if (!mReported)
            Log::error("Paint: the smudge stroke alpha (%s) cannot draw into a %u x %u tile", fragment,
                       alpha.getDesc().width, alpha.getDesc().height);
        mReported = true;
        return false;
    }
    const rux::TextureDesc& desc = alpha.getDesc();
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    mStates.push();
    // Pushed on top of the states from mStates, so it has to be popped before them at the end.
    rux::Render::pushBlendState(&mAccumulate);
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, desc.width, desc.height});
    rux::Render::setShader(&program->getShader());
    const bool flipped = !rux::Render::getContext().textureOriginTopLeft;
    rux::Render::setParam1f(RUX_PARAM("uFlip"), flipped ? 1.0f : -1.0f);
    rux::Render::setParam1f(RUX_PARAM("uHardness"), std::isfinite(hardness) ? hardness : 1.0f);
    // The flow is held to 0..1, the range in which the accumulate blend's one-minus-source factor
    // stays between 0 and 1; a flow that is not finite adds nothing.
    rux::Render::setParam1f(RUX_PARAM("uOpacity"), std::isfinite(flow) ? std::clamp(flow, 0.0f, 1.0f) : 0.0f);
    if (held)
        rux::Render::pushDepthStencilState(&mAlphaDepthState);
    drawInCells(destination, tileU, tileV, everyCell, held ? IslandOrder::OwnFirstHeld : IslandOrder::Together);
    if (held)
        rux::Render::popDepthStencilState();
    rux::Render::setShader(nullptr);
    rux::Render::setViewRect(view);
    rux::Render::setOutput(previous);
    rux::Render::popBlendState();
    OverwriteStates::pop();
    return true;
}

// Copies the part of `target` under the dab into `before`, at the same place, for cloneDab to
// sample. The result is false when nothing was copied, for instance when the sticker lies wholly
// outside the tile.
bool TransferStickerComposite::keepDab(const StickerBuffer& destination, rux::Texture& target, rux::Texture& before,
                                       int tileU, int tileV, bool everyCell)
{
    if (!target.valid(false) || !before.valid(false))
        return false;
    if (everyCell) {
        // Each cell the sticker covers lands in the target: its share of the sticker's
        // bounds, moved into the cell.
        bool kept = false;
        const vec4& all = destination.mUVBounds;
        for (const auto& [u, v] : paintUVCells(all)) {
            const float cu = float(u), cv = float(v);
            // Cuts the bounds to the cell and shifts them to 0..1: u from 0.8 to 1.3 becomes 0.8
            // to 1.0 for cell 0 and 0.0 to 0.3 for cell 1.
            const vec4 clipped(std::max(all.x, cu) - cu, std::max(all.y, cv) - cv, std::min(all.z, cu + 1.0f) - cu,
                               std::min(all.w, cv + 1.0f) - cv);
            // The copy stands left of the `||` so that it runs for each cell, even after an
            // earlier one has succeeded.
            kept = keepRect(clipped, target, before) || kept;
        }
        return kept;
    }
    // Only shifted, not cut: whatever reaches beyond the tile is clamped away in keepRect.
    const vec4& b = destination.mUVBounds;
    return keepRect(vec4(b.x - float(tileU), b.y - float(tileV), b.z - float(tileU), b.w - float(tileV)), target,
                    before);
}

bool TransferStickerComposite::keepRect(const vec4& b, rux::Texture& target, rux::Texture& before)
{
    const rux::TextureDesc& desc = target.getDesc();
    // Texel row r of the tile lies at v in [r, r + 1) / height, as the passes lay it; `b`
    // is (min u, min v, max u, max v) in the tile.
    const auto texel = [](double x, uint32_t n) { return uint32_t(std::clamp(x, 0.0, double(n))); };
    // Rounds outward and adds one texel on each side: at a width of 512, u from 0.25 to 0.5 covers
    // texels 127 up to but not including 257. The clamp comes before the conversion to unsigned,
    // so a negative edge becomes 0.
    const uint32_t x0 = texel(std::floor(double(b.x) * desc.width) - 1.0, desc.width);
    const uint32_t x1 = texel(std::ceil(double(b.z) * desc.width) + 1.0, desc.width);
    const uint32_t y0 = texel(std::floor(double(b.y) * desc.height) - 1.0, desc.height);
    const uint32_t y1 = texel(std::ceil(double(b.w) * desc.height) + 1.0, desc.height);
    // A rectangle wholly off the tile collapses to nothing under the clamp and ends here.
    if (x1 <= x0 || y1 <= y0)
        return false;
    rux::Output source;
    if (!source.create(&target, nullptr))
        return false;
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&source);
    // The copy counts rows from the output's bottom: rows y0 to y1 of the tile are
    // height - y1 up from it (taken as they are, the rows mirrored about the middle were
    // kept, and later dabs laid the old rows back over the earlier ones).
    const uint32_t fromBottom = desc.height - y1;
    // Source and destination use the same row, so the texels keep their place. With a height of
    // 512, rows 100 to 200 start 312 rows from the bottom and are 100 high.
    const bool copied = rux::Render::copyOutputToTexture(&before, rux::Rect{x0, fromBottom, x1 - x0, y1 - y0}, x0,
                                                         fromBottom, 0);
    // The output is put back whether or not the copy succeeded.
    rux::Render::setOutput(previous);
    return copied;
}

}  // namespace qorv
