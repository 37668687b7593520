/*
 * Draws a stroke's coverage and a selection limit through one shader into a two-channel mask. The
 * first request builds the program, the constant textures and the states, and later ones reuse
 * them. A run picks its target, either the own texture or one lent by the caller, then the limit
 * texture, draws a grid of block quads and puts the output and view back. The own target is kept
 * between runs and rebuilt when the size or format differs, so its contents and its address hold
 * only until a later run.
 */
#include "paint/StrokePrecomposite.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseQuadsProgram.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>

namespace qorv {

namespace {

// Makes a one-texel texture with the same byte in all four channels: 255 reads as 1 and 0 as 0,
// whichever channel the shader samples. The result is null if the image cannot be made, which
// ready() tests for.
SmartReference<TextureResource> strokePrecompositeConstant(uint8_t value)
{
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    SmartReference<Image> image(Image::create(ImageDesc(1, 1, rux::PIXEL_FORMAT_RGBA8), "Stroke precomposite"));
    if (!image)
        return SmartReference<TextureResource>();
    std::fill(image->getData(), image->getData() + image->getDataSize(), value);
    return TextureResource::create(desc, image, 0, 1001);
}

}  // namespace

StrokePrecomposite::StrokePrecomposite() = default;

StrokePrecomposite::~StrokePrecomposite()
{
    // The output draws into the mask texture, so it goes first; the texture's reference is
    // released only after this body, with the other members.
    mOutput.destroy();
}

bool StrokePrecomposite::ready()
{
    if (!mTriedProgram) {
        // Set before the attempt, so a program that fails is logged once and not loaded again by
        // every later dab or tile.
        mTriedProgram = true;
        mPrecompositeShader = makeSparseQuadsProgram("data/shader/paint/precomposite.frag", "Paint Precomposite");
        if (!mPrecompositeShader || !mPrecompositeShader->finalize()) {
            Log::error("Paint precomposite: the program data/shader/paint/precomposite.frag is not usable");
            // With the reference dropped, the test at the end fails on this and every later call.
            mPrecompositeShader = SmartReference<ShaderResource>();
        }
        mWhiteTex = strokePrecompositeConstant(255);
        mBlackTex = strokePrecompositeConstant(0);
        mNoBlend.create(rux::BlendStateDesc());
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        mNoCull.create(raster);
        // The descriptor is reused, so this state differs from mNoCull in the scissor test alone.
        raster.scissorEnable = 1;
        mNoCullScissor.create(raster);
    }
    return mPrecompositeShader && mWhiteTex && mBlackTex;
}

rux::Texture* StrokePrecomposite::precompositeStrokeBuffer(const rux::Texture& stroke, Selection limit,
                                                           const rux::Texture* selection, bool compositing,
                                                           const rux::Rect& region, const rux::Texture* sparseness,
                                                           uint8_t sparseRef, rux::Texture* into,
                                                           bool coverageSummed)
{
    if (!ready())
        return nullptr;
    const rux::TextureDesc& strokeDesc = stroke.getDesc();
    // The precision applies to the own target only; a lent one keeps its format, and just its size
    // is compared.
    const uint8_t format = compositing ? rux::PIXEL_FORMAT_RG16 : rux::PIXEL_FORMAT_RG8;
    const rux::TextureDesc* held = mPrecompositedStrokeBuffer ? &mPrecompositedStrokeBuffer->getDesc() : nullptr;
    rux::Output lent;
    if (into) {
        if (into->getDesc().width != strokeDesc.width || into->getDesc().height != strokeDesc.height ||
            !lent.create(into, nullptr)) {
            Log::error("Paint precomposite: the lent %u x %u target cannot take a %u x %u stroke",
                       unsigned(into->getDesc().width), unsigned(into->getDesc().height), unsigned(strokeDesc.width),
                       unsigned(strokeDesc.height));
            // No render state has been changed yet, so there is nothing to put back here.
            return nullptr;
        }
    } else if (!held || held->width != strokeDesc.width || held->height != strokeDesc.height || held->format != format) {
        // The old output is released before the texture it refers to is replaced.
        mOutput.destroy();
        rux::TextureDesc desc;
        desc.width = strokeDesc.width;
        desc.height = strokeDesc.height;
        desc.format = format;
        desc.renderTarget = true;
        mPrecompositedStrokeBuffer = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
        if (!mPrecompositedStrokeBuffer || !mOutput.create(&mPrecompositedStrokeBuffer->getTexture(), nullptr)) {
            Log::error("Paint precomposite: the device refused a %u x %u mask", unsigned(desc.width),
                       unsigned(desc.height));
            // Without a texture, `held` is null on the next call, which therefore tries again, and
            // target() reports none.
            mPrecompositedStrokeBuffer = SmartReference<TextureResource>();
            return nullptr;
        }
        // The name a frame capture or the validation layer shows.
        mPrecompositedStrokeBuffer->getTexture().setDebugName("Precomposite Buffer");
    }
    const rux::Texture* limitTexture = &mWhiteTex->getTexture();
    // A missing selection texture is treated like a selection in another tile: black lets nothing
    // through. Selection::kNone keeps the white set above.
    if (limit == Selection::kElsewhere || (limit == Selection::kTexture && !selection))
        limitTexture = &mBlackTex->getTexture();
    else if (limit == Selection::kTexture)
        limitTexture = selection;

    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    const rux::Rect scissor = rux::Render::getScissorRect();
    const bool partial = region.width > 0 && region.height > 0;
    rux::Render::setOutput(into ? &lent : &mOutput);
    // The view covers the whole target even for a partial run, so the blocks land on the same
    // texels and the scissor alone does the cutting.
    rux::Render::setViewRect(rux::Rect{0, 0, strokeDesc.width, strokeDesc.height});
    if (partial)
        rux::Render::setScissorRect(LayerPaintSupport::textureRowsScissor(region, strokeDesc.height));
    rux::Render::pushBlendState(&mNoBlend);
    rux::Render::pushRasterState(partial ? &mNoCullScissor : &mNoCull);
    rux::Render::setShader(&mPrecompositeShader->getShader());
    rux::Render::setParamTex(RUX_PARAM("uStrokeBuffer"), &stroke);
    rux::Render::setParamTex(RUX_PARAM("uSelectionMask"), limitTexture);
    // References 0 and 255 switch the marks off. Black marks then go with reference 0, so mark and
    // reference agree in every block: marks with reference 7 restrict the stroke, the same marks
    // with 0 do not.
    const bool blocks = sparseness && sparseness->valid(false) && sparseRef > 0 && sparseRef < 255;
    const int32_t size[2] = {int32_t(strokeDesc.width), int32_t(strokeDesc.height)};
    rux::Render::setParamTex(RUX_PARAM("uSparseness"), blocks ? sparseness : &mBlackTex->getTexture());
    rux::Render::setParam1i(RUX_PARAM("uSparseRef"), blocks ? int32_t(sparseRef) : 0);
    rux::Render::setParam2i(RUX_PARAM("uSparseTileSize"), size);
    // The maximum keeps a zero size from dividing by zero. A stroke 64 texels wide gives 1/64 =
    // 0.015625.
    const float invTexelSize[2] = {1.0f / float(std::max<uint32_t>(strokeDesc.width, 1u)),
                                   1.0f / float(std::max<uint32_t>(strokeDesc.height, 1u))};
    rux::Render::setParam2f(RUX_PARAM("uInvTexelSize"), invTexelSize);
    rux::Render::setParam1i(RUX_PARAM("uCoverageSummed"), coverageSummed ? 1 : 0);
    // Every block of the own mask is drawn: the pixel stage writes the unmarked ones empty,
    // so the shared mask keeps nothing of another tile or an older pass there. A lent
    // target gets the marked blocks alone.
    rux::Render::setParam1i(RUX_PARAM("uSparseMode"), into && blocks ? 0 : 1);
    // Six vertices make the two triangles of one block; a grid of 32 by 32 blocks would take 6144.
    rux::Render::draw(6 * kSparseQuadsBlocks * kSparseQuadsBlocks);
    rux::Render::setShader(nullptr);
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setViewRect(view);
    // The scissor rectangle is put back only where this run replaced it.
    if (partial)
        rux::Render::setScissorRect(scissor);
    rux::Render::setOutput(previous);
    // The own mask is shared: the next run draws over it, and one with another size or format
    // replaces the texture, so the pointer must be used before then.
    return into ? into : &mPrecompositedStrokeBuffer->getTexture();
}

// Affects the own target only, never a lent one, and does nothing before the first own mask
// exists.
void StrokePrecomposite::clearPrecompositeBuffer()
{
    if (!mPrecompositedStrokeBuffer)
        return;
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&mOutput);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(previous);
}

}  // namespace qorv
