/*
 * Draws the blend, smudge and copy steps of a transfer stroke, each as one three-vertex draw into
 * a render target. Both merge calls check their mask and end in mergeWith, which turns mode, mask
 * kind and stack format into variant bits; smudgeMerge and copy go through drawOver, which can
 * limit the texels and takes the parameters from a callback. Programs come from the live tool's
 * piles, looked up anew for each draw, else from the pass's own. Both routines make their checks
 * before setting render state and restore it before returning true.
 */
#include "paint/transfer/TransferMergePass.h"

#include "core/Log.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseTextureArray.h"
#include "paint/transfer/TransferPaintTool.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <cmath>
#include <string>

namespace qorv {

namespace {

// The last blend mode a layer channel takes (Direction Detail).
constexpr uint32_t kLastBlendMode = 16;

}  // namespace

TransferMergePass::TransferMergePass(uint32_t toolType) : mToolType(toolType)
{
    // The pass's own piles get their defines even when a tool type is given, because that tool may
    // not live when a draw comes.
    TransferPaintTool::initMergeShaders(mMergeShaders);
    TransferPaintTool::initCopyShaders(mCopyShaders);
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    // The scissor rectangle counts only under a raster state that enables it, so drawOver pushes
    // this one for a partial region.
    raster.scissorEnable = 1;
    mScissored.create(raster);
}

TransferMergePass::~TransferMergePass() = default;

ShaderPile& TransferMergePass::mergePile(uint32_t variant)
{
    // The tool is looked up by type on each call and no pointer to it is kept, so a tool that
    // comes or goes between draws is followed. Use the returned reference at once rather than
    // storing it.
    TransferPaintTool* tool = TransferPaintTool::liveToolOfType(mToolType);
    return tool ? tool->getMergeShaderSet(variant) : mMergeShaders;
}

ShaderPile& TransferMergePass::copyPile()
{
    TransferPaintTool* tool = TransferPaintTool::liveToolOfType(mToolType);
    return tool ? tool->mCopyShaders : mCopyShaders;
}

std::vector<std::string> TransferMergePass::mergeDefines(uint32_t variant)
{
    // Built once, on the first call. Only the defines are read from this pile and no program is
    // asked of it, so listing defines needs no draw.
    static const ShaderPile pile = [] {
        ShaderPile made;
        TransferPaintTool::initMergeShaders(made);
        return made;
    }();
    std::vector<std::string> defines;
    const std::vector<ShaderResourceDesc::Define>& all = pile.getDefines();
    // Bit n stands for the pile's n-th define: variant 5 (binary 101) gives entries 0 and 2, in
    // pile order. The shift holds for at most 32 defines.
    for (size_t bit = 0; bit < all.size(); ++bit)
        if (variant & (1u << bit))
            defines.push_back(all[bit].value.empty() ? all[bit].name : all[bit].name + "=" + all[bit].value);
    return defines;
}

bool TransferMergePass::merge(rux::Texture& stack, const rux::Texture& under, const rux::Texture& target,
                              const rux::Texture* mask, uint32_t blendMode, float opacity)
{
    // No mask means unmasked, but a mask that is given and not valid refuses the merge instead of
    // drawing the layer at full weight.
    if (mask && !mask->valid(false))
        return false;
    return mergeWith(stack, under, target, mask ? DenseMask : NoMask, mask, nullptr, blendMode, opacity);
}

bool TransferMergePass::merge(rux::Texture& stack, const rux::Texture& under, const rux::Texture& target,
                              const SparseTextureArray& mask, uint32_t blendMode, float opacity)
{
    const TextureResource* chunks = mask.getArrayTexture();
    const TextureResource* table = mask.getAtlas();
    // The chunks and the table are of use only together, so a mask lacking either is refused here,
    // without a log line.
    if (!chunks || !table || !chunks->getTexture().valid(false) || !table->getTexture().valid(false))
        return false;
    return mergeWith(stack, under, target, SparseMask, &chunks->getTexture(), &table->getTexture(), blendMode,
                     opacity);
}

bool TransferMergePass::mergeWith(rux::Texture& stack, const rux::Texture& under, const rux::Texture& target,
                                  MaskKind kind, const rux::Texture* mask, const rux::Texture* table,
                                  uint32_t blendMode, float opacity)
{
    // The mode is checked before it indexes mLayerBlendBits. The opacity must be checked before
    // the clamp below, since fmax of NaN and 0 gives 0 and the layer would silently vanish.
    if (blendMode > kLastBlendMode || !std::isfinite(opacity) || !stack.valid(false) || !under.valid(false) ||
        !target.valid(false) || !mStates.valid())
        return false;
    // A group's Pass-Thru never reaches a layer shader.
    const uint32_t mode = blendMode == 14 ? 0 : blendMode;
    // The bits add up: mode 5 with a chunked mask sets the init bit, the bit of mode 5, the mask
    // bit and the sparse bit, which comes on top of the mask bit and not instead of it.
    uint32_t variant = TransferPaintTool::mInitMergeBit | TransferPaintTool::mLayerBlendBits[mode];
    if (kind != NoMask)
        variant |= TransferPaintTool::mLayerMaskBit;
    if (kind == SparseMask)
        variant |= TransferPaintTool::mSparseLayerMaskBit;
    // The stack's format decides this, not the layer's.
    if (rux::TextureDesc::pixelFormatIsDualChannel(stack.getDesc().format))
        variant |= TransferPaintTool::kLayerValueAlphaBit;
    rux::Shader* merge = mergePile(variant).getShader(variant);
    rux::Output output;
    if (!merge || !output.create(&stack, nullptr)) {
        // The flag is never reset and drawOver shares it, so one pass logs a single failure
        // however often it is called.
        if (!mReported)
            Log::error("Paint: the transfer stack merge (data/shader/paint/transfercopycomposite.frag) cannot draw "
                       "into a %u x %u stack",
                       stack.getDesc().width, stack.getDesc().height);
        mReported = true;
        return false;
    }
    const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, stack.getDesc().width, stack.getDesc().height});
    // No return may come between this push and the pop after the draw, or the states would stay
    // pushed for later drawing.
    mStates.push();
    rux::Render::setShader(merge);
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), identity);
    rux::Render::setParamTex(RUX_PARAM("tLayerBacking"), &under);
    rux::Render::setParamTex(RUX_PARAM("tMergeTarget"), &target);
    // mask and table are non-null exactly for the kinds whose bits were set above, so each texture
    // is bound only to a program built for it.
    if (mask)
        rux::Render::setParamTex(RUX_PARAM("tLayerMask"), mask);
    if (table)
        rux::Render::setParamTex(RUX_PARAM("tLayerSparseMask"), table);
    // An opacity of 1.5 draws as 1 and one of -0.2 as 0.
    rux::Render::setParam1f(RUX_PARAM("uLayerOpacity"), std::fmin(std::fmax(opacity, 0.0f), 1.0f));
    rux::Render::setParam1f(RUX_PARAM("uLayerMaskValue"), 1.0f);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uLayerBackingColor"), none);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    rux::Render::setShader(nullptr);
    OverwriteStates::pop();
    rux::Render::setViewRect(view);
    // output is a local, so the previous output has to be back in place before it goes out of
    // scope.
    rux::Render::setOutput(previous);
    return true;
}

}  // namespace qorv

namespace qorv {

std::vector<std::string> TransferMergePass::smudgeMergeDefines(bool currentLayer)
{
    // Takes the same variant smudgeMerge draws with, so the list cannot drift from the program in
    // use.
    return mergeDefines(smudgeMergeVariant(currentLayer));
}

uint32_t TransferMergePass::smudgeMergeVariant(bool currentLayer)
{
    // The smudge's merge mixes by the stroke alpha rather than blending by a mode: it is
    // the Standard mode's program.
    return TransferPaintTool::kSmudgeMergeBit | TransferPaintTool::mLayerBlendBits[0] |
           (currentLayer ? TransferPaintTool::kSmudgeCurrentLayerBit : 0);
}

bool TransferMergePass::drawOver(rux::Texture& target, ShaderPile& pile, uint32_t variant,
                                 const char* name, const rux::Rect& region,
                                 const std::function<void()>& bind)
{
    if (!target.valid(false) || !mStates.valid() || !mScissored.valid(false))
        return false;
    rux::Shader* shader = pile.getShader(variant);
    rux::Output output;
    if (!shader || !output.create(&target, nullptr)) {
        if (!mReported)
            Log::error("Paint: the transfer %s pass (data/shader/paint/transfercopycomposite.frag) cannot draw "
                       "into a %u x %u tile",
                       name, target.getDesc().width, target.getDesc().height);
        mReported = true;
        return false;
    }
    const rux::TextureDesc& desc = target.getDesc();
    // A region with no width or no height selects the whole target; it does not mean that nothing
    // is drawn.
    const bool partial = region.width > 0 && region.height > 0;
    const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    const rux::Rect scissor = rux::Render::getScissorRect();
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, desc.width, desc.height});
    mStates.push();
    if (partial) {
        rux::Render::pushRasterState(&mScissored);
        // The region counts texel rows, so it is converted with the target's height before it
        // serves as a scissor.
        rux::Render::setScissorRect(LayerPaintSupport::textureRowsScissor(region, desc.height));
    }
    rux::Render::setShader(shader);
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), identity);
    // Runs once the shader is set and before the draw, within this call, so callers may capture
    // their arguments by reference.
    bind();
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    rux::Render::setShader(nullptr);
    if (partial) {
        rux::Render::setScissorRect(scissor);
        rux::Render::popRasterState();
    }
    OverwriteStates::pop();
    rux::Render::setViewRect(view);
    rux::Render::setOutput(previous);
    return true;
}

bool TransferMergePass::smudgeMerge(rux::Texture& target, const rux::Texture& before, const rux::Texture& stack,
                                    const rux::Texture& alpha, float opacity, const rux::Texture* selection,
                                    bool selectedElsewhere, const rux::Rect& region, bool currentLayer)
{
    if (!std::isfinite(opacity) || !before.valid(false) || !stack.valid(false) || !alpha.valid(false) ||
        (selection && !selection->valid(false)))
        return false;
    const uint32_t variant = smudgeMergeVariant(currentLayer);
    // The checks above looked at the caller's selection; from here on the pointer returned here
    // decides both the mode and the texture bound.
    selection = TransferPaintTool::selectionMask(selection, selectedElsewhere);
    return drawOver(target, mergePile(variant), variant, "smudge merge", region, [&]() {
        rux::Render::setParamTex(RUX_PARAM("tMergeTarget"), &before);
        rux::Render::setParamTex(RUX_PARAM("tMergeStack"), &stack);
        rux::Render::setParamTex(RUX_PARAM("tStrokeAlpha"), &alpha);
        rux::Render::setParam1f(RUX_PARAM("uOpacity"), std::fmin(std::fmax(opacity, 0.0f), 1.0f));
        // 1 reads the selection texture, 2 stands for a selection that lies elsewhere, 0 for no
        // selection at all. A texture wins over selectedElsewhere.
        rux::Render::setParam1i(RUX_PARAM("uSelectionMode"), selection ? 1 : selectedElsewhere ? 2 : 0);
        rux::Render::setParam1i(RUX_PARAM("uValueAlpha"),
                                rux::TextureDesc::pixelFormatIsDualChannel(target.getDesc().format) ? 1 : 0);
        // Without a selection the slot holds the stroke alpha, which is never read there.
        rux::Render::setParamTex(RUX_PARAM("tSelection"), selection ? selection : &alpha);
    });
}

bool TransferMergePass::copy(rux::Texture& target, const rux::Texture& source)
{
    if (!source.valid(false))
        return false;
    // The empty rectangle makes drawOver cover the whole target. Source and target may differ in
    // format because the texels are drawn, not copied as bytes.
    return drawOver(target, copyPile(), TransferPaintTool::kFullTargetCopyBits, "copy", rux::Rect(), [&]() {
        rux::Render::setParamTex(RUX_PARAM("tMergeTarget"), &source);
    });
}

}  // namespace qorv
