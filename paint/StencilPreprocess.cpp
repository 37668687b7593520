/*
 * Chooses the texture a brush stencil is read through and binds it with its uniforms. bindStencil
 * asks prepareStencil, which hands back the image itself, the blurred copy it kept, or a new copy
 * drawn by two calls of stencilBlurPass. The copy, its key and the program live in one state
 * object that is made at the first blur and dropped by a device release hook. When a copy cannot
 * be made, the unblurred image is used, so painting goes on. A rebuild puts the caller's output,
 * view rectangle and pipeline states back but leaves no shader set.
 */
#include "paint/StencilPreprocess.h"

#include "core/Log.h"
#include "image/Image.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qorv {

namespace {

struct StencilPreprocessState {
    SmartReference<ShaderResource> shader;
    rux::BlendState noBlend;
    rux::DepthStencilState noDepth;
    rux::RasterState noCull;
    bool statesMade = false;
    SmartReference<TextureResource> copy;
    // Describes `copy` and means nothing without it: a lookup needs both a copy and an equal key,
    // so 0 is not a reserved value.
    uint64_t key = 0;
    // Goes up once for each finished rebuild; clearing the copy does not set it back.
    uint32_t made = 0;
};

std::unique_ptr<StencilPreprocessState>& stencilPreprocessSlot()
{
    // Reached through a function so that the release hook and the readers share one pointer, and a
    // reader can find it empty without creating the state.
    static std::unique_ptr<StencilPreprocessState> sState;
    return sState;
}

StencilPreprocessState& stencilPreprocessState()
{
    std::unique_ptr<StencilPreprocessState>& slot = stencilPreprocessSlot();
    if (!slot) {
        slot = std::make_unique<StencilPreprocessState>();
        // The hook looks the slot up again instead of holding the state, so resetting a slot that
        // is already empty does nothing. The next blur then builds everything anew.
        RenderDevice::addReleaseHook([] { stencilPreprocessSlot().reset(); });
    }
    return *slot;
}

bool stencilPreprocessProgram(StencilPreprocessState& state)
{
    // A shader or state that could not be made is tried again at the next call, because only
    // success is remembered.
    if (!state.shader)
        state.shader = ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/strokestencilpreprocess.frag",
                                              ShaderResourceDesc());
    if (!state.statesMade) {
        rux::BlendStateDesc noBlend;
        rux::DepthStencilStateDesc noDepth;
        noDepth.depthTest = 0;
        noDepth.depthWrite = 0;
        rux::RasterStateDesc noCull;
        noCull.cullMode = 0;
        state.statesMade =
            state.noBlend.create(noBlend) && state.noDepth.create(noDepth) && state.noCull.create(noCull);
    }
    return state.shader && state.statesMade && state.shader->finalize();
}

// One pass of the blur from `source` into `target`.
bool stencilBlurPass(StencilPreprocessState& state, TextureResource& source, TextureResource& target, int padding,
                     bool repeat, float blur, float dx, float dy)
{
    rux::Output output;
    // This is the only way to fail, and it comes before anything is bound or drawn, so a failed
    // pass leaves its target's contents as they were.
    if (!output.create(&target.getTexture(), nullptr))
        return false;
    // Sizes come from the texture being read, so the second pass works with the padded size, not
    // the image's.
    const rux::TextureDesc& desc = source.getTexture().getDesc();
    const float w = float(desc.width), h = float(desc.height);
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 1.0f, 0.0f, 0.0f, 1.0f);
    rux::Render::setShader(&state.shader->getShader());
    rux::Render::setParam1i(RUX_PARAM("uRepeat"), repeat ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uPadding"), padding);
    const float texel[2] = {1.0f / std::max(w, 1.0f), 1.0f / std::max(h, 1.0f)};
    const float size[2] = {w, h};
    const float direction[2] = {dx, dy};
    rux::Render::setParam2f(RUX_PARAM("uTexelSize"), texel);
    rux::Render::setParam2f(RUX_PARAM("uSize"), size);
    rux::Render::setParam1f(RUX_PARAM("uBlur"), blur);
    rux::Render::setParam2f(RUX_PARAM("uDirection"), direction);
    // True for the second pass, which reads the R16 result of the first, and for an image that is
    // itself R16.
    rux::Render::setParam1i(RUX_PARAM("uSingleChannel"), desc.format == rux::PIXEL_FORMAT_R16 ? 1 : 0);
    rux::Render::setParamTex(RUX_PARAM("tSource"), &source.getTexture());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // Two triangles without a vertex layout: the vertex shader supplies the corners itself.
    rux::Render::draw(6, 0);
    return true;
}

}  // namespace

uint64_t stencilPreprocessKey(uint64_t textureHash, float blur, bool repeat)
{
    constexpr uint64_t kPrime = 0x100000001b3ull;
    uint64_t h = textureHash;
    uint32_t bits = 0;
    // The key takes the exact bits of the blur, so the slightest change gives another key.
    // Shifting the bytes out keeps the result independent of the machine's byte order; 0.5f
    // (0x3F000000) feeds in 0, 0, 0, 0x3F.
    std::memcpy(&bits, &blur, sizeof bits);
    for (int i = 0; i < 4; ++i)
        h = (h * kPrime) ^ ((bits >> (8 * i)) & 0xFFu);
    return (h * kPrime) ^ (repeat ? 1u : 0u);
}

TextureResource* preprocessedStencil()
{
    const std::unique_ptr<StencilPreprocessState>& slot = stencilPreprocessSlot();
    // The pointer is borrowed; clearing the copy or replacing it with one of another size can end
    // its life.
    return slot ? slot->copy.get() : nullptr;
}

void clearPreprocessedStencil()
{
    if (std::unique_ptr<StencilPreprocessState>& slot = stencilPreprocessSlot()) {
        // The program and the render states stay, so the next blur only has to draw.
        slot->copy = nullptr;
        slot->key = 0;
    }
}

uint32_t stencilPreprocessCount()
{
    const std::unique_ptr<StencilPreprocessState>& slot = stencilPreprocessSlot();
    return slot ? slot->made : 0;
}

PreparedStencil prepareStencil(const BrushStencilSettings& stencil)
{
    PreparedStencil prepared;
    TextureResource* source = stencil.texture.get();
    if (!stencil.enabled || !source || !source->getTexture().valid(false) || !RenderDevice::isBooted()) {
        clearPreprocessedStencil();
        return prepared;
    }
    prepared.texture = source;
    // Written as a negation so that a NaN blur also takes the plain image. The kept copy is not
    // dropped here, so returning to the earlier blur finds it again.
    if (!(stencil.blur > 0.0f))
        return prepared;
    StencilPreprocessState& state = stencilPreprocessState();
    const uint64_t key = stencilPreprocessKey(source->getHash(), stencil.blur, stencil.repeat);
    if (state.copy && state.key == key) {
        prepared.texture = state.copy.get();
        prepared.padded = true;
        return prepared;
    }
    if (!stencilPreprocessProgram(state))
        return prepared;  // the image itself, unblurred
    const int padding = stencil.getPaddingPixels();
    const rux::TextureDesc& from = source->getTexture().getDesc();
    rux::TextureDesc desc = from;
    desc.format = rux::PIXEL_FORMAT_R16;
    desc.sRGB = false;
    // With a padding of 8, a side of 64 becomes 80. The cap also keeps the sum within the 16 bits
    // of the field.
    desc.width = uint16_t(std::min<int>(int(from.width) + 2 * padding, 16384));
    desc.height = uint16_t(std::min<int>(int(from.height) + 2 * padding, 16384));
    desc.renderTarget = true;
    desc.allowMipGeneration = true;
    desc.determineMipLevelsFromSize();
    // A kept copy of the right size is drawn over in place, as when only the blur of a repeating
    // stencil changes; otherwise a new texture is made.
    SmartReference<TextureResource> target =
        state.copy && state.copy->getTexture().getDesc().width == desc.width &&
                state.copy->getTexture().getDesc().height == desc.height
            ? state.copy
            : TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    // The texture between the passes needs no smaller levels: it is read by the second pass and
    // released on return.
    rux::TextureDesc passDesc = desc;
    passDesc.mipLevels = 1;
    passDesc.allowMipGeneration = false;
    const SmartReference<TextureResource> across = TextureResource::create(passDesc, SmartReference<Image>(), 0, 1001);
    if (!target || !across || !target->getTexture().valid(false) || !across->getTexture().valid(false)) {
        Log::error("Brush stencil: no %u x %u blurred copy could be made", unsigned(desc.width), unsigned(desc.height));
        return prepared;
    }
    // A rebuild can happen in the middle of a caller's drawing, so what the passes change is noted
    // here and put back before the result is checked.
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect rect = rux::Render::getViewRect();
    rux::Render::pushBlendState(&state.noBlend);
    rux::Render::pushDepthStencilState(&state.noDepth);
    rux::Render::pushRasterState(&state.noCull);
    // The first pass adds the whole padding, so the second adds none. Its blur is scaled by the
    // heights because its source is taller: for 0.5 on a 64-high image padded to 80 it is 0.4, and
    // 0.5 x 64 = 0.4 x 80 = 32.
    const bool ok = stencilBlurPass(state, *source, *across, padding, stencil.repeat, stencil.blur, 1.0f, 0.0f) &&
                    stencilBlurPass(state, *across, *target, 0, stencil.repeat,
                                    stencil.blur * float(from.height) / float(std::max<int>(desc.height, 1)), 0.0f,
                                    1.0f);
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::setShader(nullptr);
    rux::Render::setOutput(previous);
    rux::Render::setViewRect(rect);
    if (!ok)
        return prepared;
    // The smaller levels are derived from the finished blur, so this has to follow both passes.
    target->getTexture().generateMipmaps();
    // Copy and key change together and only after success; after a failure the old pair still
    // matches.
    state.copy = target;
    state.key = key;
    ++state.made;
    prepared.texture = target.get();
    prepared.padded = true;
    return prepared;
}

bool bindStencil(const BrushStencilSettings& stencil, float viewAspect)
{
    // Comes before the uniforms because a rebuild sets a shader and parameters of its own.
    const PreparedStencil prepared = prepareStencil(stencil);
    if (!prepared.texture)
        return false;
    stencil.applyUniforms(viewAspect);
    // The padding scale keeps the copy's border out: padded size over inner size, taken
    // from the copy that is bound (the image itself has no border).
    float padding[2] = {1.0f, 1.0f};
    // A copy 80 wide with a padding of 8 has 64 inside, which gives a scale of 1.25.
    if (prepared.padded) {
        const rux::TextureDesc& desc = prepared.texture->getTexture().getDesc();
        BrushStencilSettings::paddingXYFor(stencil.getPaddingPixels(), desc.width, desc.height, padding);
    }
    rux::Render::setParam2f(RUX_PARAM("uStencilPadding"), padding);
    // The padded flag serves here too, since each copy made above is R16.
    rux::Render::setParam1f(RUX_PARAM("uStencilSingleChannel"), prepared.padded ? 1.0f : 0.0f);
    rux::Render::setParamTex(RUX_PARAM("uStencilTexture"), &prepared.texture->getTexture());
    return true;
}

}  // namespace qorv
