/*
 * Supplies what a transparency layer adds to a material: shader entries chosen by pass, a small
 * parameter record, uniforms, and the inputs for drawing opacity into a texture. Each subroutine
 * creates its own data class, and the binding code casts back to that class before reading it.
 * Derived classes append their shader entry first and then call the base build, which adds the
 * shared alpha entry. When drawing to a texture, the base binds maps and factors resolved for one
 * tile, and derived classes then set their extra uniforms. The shadow catcher also pushes a blend
 * state while binding, so unbind has to follow.
 */
#include "material/subroutines/SRTransparency.h"

#include "material/Material.h"
#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

#include <cmath>
#include <limits>

namespace qorv {


namespace {

bool inPasses(MaterialPass pass, std::initializer_list<MaterialPass> passes)
{
    for (MaterialPass p : passes)
        if (p == pass)
            return true;
    return false;
}

// Entries keep the order of the calls, which is why the derived build methods add theirs before
// calling the base.
void addTransparencyEntry(ShaderResourceDesc& desc, const char* name)
{
    ShaderResourceDesc::Subroutine entry;
    entry.name = name;
    desc.subroutines.push_back(entry);
}

// The cutout's build and bindUniforms share this test, so the threshold is set for the same passes
// that received the alpha test entry.
bool raster(MaterialPass pass) { return pass <= 8 || pass == 18; }

void setFloat(const char* name, float value) { sruniform::setFloats(name, &value, 1); }

}  // namespace

// ---------------------------------------------------------------- data

SRTransparencyData::SRTransparencyData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    // A name's position is the value held in channel, and alphaSwizzle reads that value as a
    // component index: 0 is R, 3 is A. Reordering the names would make stored values select
    // another component.
    static const char* const channels[] = {"R", "G", "B", "A", nullptr};
    addField(new MatFieldBool("Use Albedo Alpha", useAlbedoAlpha, "material_transparency_useAlbedoAlpha"), true, false,
             true, false, true);
    addField(new MatFieldTextures("Alpha Map", alphaMap, "material_transparency_transparencyMap",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel", channel, channels, "material_transparency_textureChannel"), true, false, true,
             false, true);
    addField(new MatFieldFloat("Alpha", alpha, "material_transparency_alpha", 0.0f, 1.0f, 1.0f), true, false, true,
             false, true);
    // Both names repeat labels given to fields above, so a renamed label has to be changed here
    // too.
    LinkChannelFieldToTextureField(fields, "Alpha Map", "Channel");
}

bool SRTransparencyData::hasAlphaMapTexture() const
{
    // A set without a valid texture counts as no map, so assigning an empty set does not make a
    // layer see-through.
    return alphaMap && alphaMap->firstValidOrDefault(nullptr) != nullptr;
}

SRTransparencyAlphaTestData::SRTransparencyAlphaTestData(MaterialSubroutine* owner) : SRTransparencyData(owner)
{
    addField(new MatFieldFloat("Threshold", threshold, "material_transparencyAlphaTest_threshold", 0.0f, 1.0f, 1.0f),
             true, false, true, false, false);
}

SRTransparencyShadowCatcherData::SRTransparencyShadowCatcherData(MaterialSubroutine* owner)
    : SRTransparencyDitherData(owner)
{
    addField(new MatFieldBool("Fadeout", fadeout, ""), true, false, true, false, true);
    addField(new MatFieldFloat("Fadeout Radius", fadeoutRadius, "", 0.0f, 1.0f, 1.0f), true, false, true, false, true);
    addField(new MatFieldFloat("Fadeout Falloff", fadeoutFalloff, "", 0.0f, 1.0f, 1.0f), true, false, true, false,
             true);
}

bool SRTransparencyShadowCatcherData::isSeeThrough() const
{
    // A NaN alpha falls back to 1 and so counts as opaque, while 0.99 is already see-through.
    // Traversal flags and the atlas kind both depend on this result and therefore change together.
    return hasAlphaMapTexture() || fadeout || srpack::sane(alpha, 0.0f, 1.0f, 1.0f) < 1.0f;
}

// Radius 0.25 with falloff 0.5 gives (4, 0.5). Radii are clamped to 0..1, so a reciprocal is at
// least 1 and the value -1 for a disabled fade cannot be mistaken for one.
void SRTransparencyShadowCatcherData::fadeParams(float out[2]) const
{
    const float radius = srpack::sane(fadeoutRadius, 0.0f, 1.0f, 1.0f);
    if (!fadeout)
        out[0] = -1.0f;
    else
        out[0] = radius > 0.0f ? 1.0f / radius : std::numeric_limits<float>::infinity();
    out[1] = srpack::sane(fadeoutFalloff, 0.0f, 1.0f, 1.0f);
}

// ---------------------------------------------------------------- base

SRTransparency::SRTransparency(const Init& init) : MaterialSubroutine(init)
{
    // Without a device mWhite stays null, so code that uses the white fallback has to test it
    // first.
    if (RenderDevice::isBooted()) {
        SmartReference<Resource> white =
            TextureResource::create("data/texture/white.tga", materialTextureDesc(false), 0, true);
        // The cast gives null when the load fails or returns another kind of resource.
        mWhite = dynamic_cast<TextureResource*>(white.get());
    }
}

SmartReference<MaterialSubroutineData> SRTransparency::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRTransparencyData(this));
}

// The pass is ignored: the alpha entry is added whatever pass is being built.
void SRTransparency::build(MaterialPass, ShaderResourceDesc& desc) { addTransparencyEntry(desc, "transparency/alpha"); }

// Writes eight bytes: the texture word at byte 0, then alpha with the albedo flag in its sign bit.
// Alpha 0.5 is 0x3f000000, and with useAlbedoAlpha set it is stored as 0xbf000000.
void SRTransparency::packRecord(const SRTransparencyData& data, uint32_t textureWord, uint8_t* out)
{
    srpack::putWord(out, 0, textureWord);
    // Clamping to 0..1 means the sign bit is not needed for the value and can carry the flag. A
    // NaN becomes 1.
    const float a = srpack::sane(data.alpha, 0.0f, 1.0f, 1.0f);
    uint32_t bits;
    std::memcpy(&bits, &a, 4);
    srpack::putWord(out, 4, bits | (data.useAlbedoAlpha ? 0x80000000u : 0u));
}

void SRTransparency::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                const MaterialSubroutineData* data)
{
    // Null data or data of another class reserves nothing in the binder.
    const auto* d = dynamic_cast<const SRTransparencyData*>(data);
    if (!d)
        return;
    uint8_t* out = srpack::reserve(binder, kRecordBytes);
    // The channel is clamped to 0..3 before it reaches the binder, so a stored 7 selects component
    // 3.
    packRecord(*d, binder.textures(d->alphaMap.get(), srpack::index(d->channel, 4)), out);
}

MaterialSubroutine* SRTransparency::albedoSubroutine() const
{
    // Null both when the subroutine has no parent material and when the albedo slot is empty, so
    // callers test the result once.
    Material* material = getParentResource();
    return material ? material->getSubroutine(SlotAlbedo) : nullptr;
}

ShaderResource* SRTransparency::getRenderToTextureShader()
{
    // The base class names no fragment shader and so returns null here; derived classes enable
    // this path by overriding renderFragment.
    const char* fragment = renderFragment();
    if (!fragment)
        return nullptr;
    // Created on the first request and kept for later ones. A failed creation leaves the reference
    // null, so the next call tries again.
    if (!mRenderShader) {
        ShaderResourceDesc desc;
        mRenderShader = ShaderResource::create("data/shader/mat/transparency/renderToTexture.vert", fragment, desc);
    }
    return mRenderShader.get();
}

TextureResource* SRTransparency::tileTexture(const TextureResourceSet* set, int32_t row, int32_t column)
{
    if (!set)
        return nullptr;
    if (row < 0 || column < 0)
        return set->firstValidOrDefault(nullptr);
    return set->at(row, column);
}

SRTransparency::RenderToTextureSize SRTransparency::sizeOf(const TextureResource& texture)
{
    const rux::TextureDesc& desc = texture.getDesc();
    // The shift halves both sides when the flag is set: 2048 x 1024 becomes 1024 x 512, packed as
    // 0x02000400 with the width in the low half.
    const uint32_t shift = (texture.getFlags() & 0x100u) ? 1 : 0;
    return (uint32_t(desc.width) >> shift) | (uint32_t(desc.height) >> shift) << 16;
}

// Appends to shapes without clearing it, so entries already collected by the caller survive. The
// layer's own map comes first, followed by whatever the albedo subroutine reports for the same
// layer.
void SRTransparency::getRenderToTextureShapes(uint32_t layer, std::vector<RenderToTextureShape>& shapes)
{
    const auto* d = dynamic_cast<const SRTransparencyData*>(getLayerData(layer));
    if (!d)
        return;
    if (d->hasAlphaMapTexture())
        shapes.push_back({d->alphaMap->getRows(), d->alphaMap->getColumns()});
    if (d->useAlbedoAlpha)
        if (MaterialSubroutine* albedo = albedoSubroutine())
            albedo->getRenderToTextureShapes(layer, shapes);
}

void SRTransparency::getRenderToTextureSizes(uint32_t layer, std::vector<RenderToTextureSize>& sizes, int32_t row,
                                             int32_t column)
{
    const auto* d = dynamic_cast<const SRTransparencyData*>(getLayerData(layer));
    if (!d)
        return;
    // A set can hold a valid texture and still have none at this tile, so the tile's own result is
    // tested before its size is read.
    if (d->hasAlphaMapTexture())
        if (TextureResource* t = tileTexture(d->alphaMap.get(), row, column))
            sizes.push_back(sizeOf(*t));
    if (d->useAlbedoAlpha)
        if (MaterialSubroutine* albedo = albedoSubroutine())
            albedo->getRenderToTextureSizes(layer, sizes, row, column);
}

// Yields a selector with a single non-zero component. Channel 2 of a BGRA8 map gives (0, 0, 1, 0),
// but of an R8 map it gives (1, 0, 0, 0), because only red holds data there. Channel 3 keeps the
// alpha component in either case.
void SRTransparency::alphaSwizzle(uint8_t pixelFormat, int channel, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const bool single = pixelFormat == rux::PIXEL_FORMAT_R8 || pixelFormat == rux::PIXEL_FORMAT_R16 ||
                        pixelFormat == rux::PIXEL_FORMAT_R_FLOAT16 || pixelFormat == rux::PIXEL_FORMAT_R_FLOAT32;
    // In a multi-channel map an index outside 0..3 selects no component and is marked by -1 in the
    // first one.
    if (single)
        out[channel == 3 ? 3 : 0] = 1.0f;
    else if (channel >= 0 && channel <= 3)
        out[channel] = 1.0f;
    else
        out[0] = -1.0f;
}

// Resolves one tile into textures and factors, with usable defaults when the layer data is
// missing: the white texture, channel 3 and alpha 1.
SRTransparency::RenderToTextureInputs SRTransparency::renderToTextureInputs(uint32_t layer, int32_t row,
                                                                            int32_t column) const
{
    RenderToTextureInputs in;
    const auto* d = dynamic_cast<const SRTransparencyData*>(getLayerData(layer));
    TextureResource* alphaSource = d ? tileTexture(d->alphaMap.get(), row, column) : nullptr;
    in.alphaMap = alphaSource ? SmartReference<TextureResource>(alphaSource) : mWhite;
    // The format is taken from the texture that will really be bound, which may be the white
    // fallback, so the selector fits it. BGRA8 is assumed only when there is no texture at all.
    const uint8_t format = in.alphaMap ? in.alphaMap->getDesc().format : uint8_t(rux::PIXEL_FORMAT_BGRA8);
    alphaSwizzle(format, d ? d->channel : 3, in.alphaSwizzle);
    const float alpha = d ? srpack::sane(d->alpha, 0.0f, 1.0f, 1.0f) : 1.0f;
    const bool useAlbedo = d && d->useAlbedoAlpha;
    // Alpha goes into one slot and the other is zero: 0.5 gives (0.5, 0) with albedo alpha and (0,
    // 0.5) without.
    in.useAlbedoAlpha[0] = useAlbedo ? alpha : 0.0f;
    in.useAlbedoAlpha[1] = useAlbedo ? 0.0f : alpha;
    // White stays in place whenever a step below finds nothing: no albedo subroutine, no layer
    // data, no texture field or no texture for the tile.
    in.albedoMap = mWhite;
    if (useAlbedo)
        if (MaterialSubroutine* albedo = albedoSubroutine())
            if (MaterialSubroutineData* albedoData = albedo->getLayerData(layer))
                for (const auto& field : albedoData->fields.fields())
                    if (field->getType() == MatField::kTextures) {
                        const auto* set = static_cast<MatFieldTextures*>(field.get())->value.get();
                        if (TextureResource* t = tileTexture(set, row, column))
                            in.albedoMap = t;
                        // Only the first texture-set field is considered, even if it has no
                        // texture for this tile.
                        break;
                    }
    return in;
}

void SRTransparency::bindRenderToTexture(uint32_t layer, bool, int32_t row, int32_t column)
{
    // The returned struct holds references to both textures, which keeps them alive until the
    // uniforms below are set.
    const RenderToTextureInputs in = renderToTextureInputs(layer, row, column);
    if (in.alphaMap)
        sruniform::setTexture("tAlphaMap", &in.alphaMap->getTexture());
    sruniform::setFloats("uAlphaSwizzle", in.alphaSwizzle, 4);
    sruniform::setFloats("uUseAlbedoAlpha", in.useAlbedoAlpha, 2);
    if (in.albedoMap)
        sruniform::setTexture("tAlbedoMap", &in.albedoMap->getTexture());
}

// ---------------------------------------------------------------- cutout

SmartReference<MaterialSubroutineData> SRTransparencyAlphaTest::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRTransparencyAlphaTestData(this));
}

void SRTransparencyAlphaTest::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // Passes outside the raster set get only the shared alpha entry and therefore no threshold
    // test.
    if (raster(pass))
        addTransparencyEntry(desc, "transparency/alphatest");
    SRTransparency::build(pass, desc);
}

void SRTransparencyAlphaTest::bindUniforms(MaterialPass pass, const RenderState*, const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRTransparencyAlphaTestData*>(data);
    if (d && raster(pass))
        setFloat("uTransparencyAlpha", srpack::sane(d->threshold, 0.0f, 1.0f, 0.5f));
}

float SRTransparencyAlphaTest::renderToTextureThreshold(const SRTransparencyAlphaTestData& data, bool test)
{
    // A clamped threshold lies in 0..1, so -1 stays distinct from every real one.
    return test ? srpack::sane(data.threshold, 0.0f, 1.0f, 0.5f) : -1.0f;
}

void SRTransparencyAlphaTest::bindRenderToTexture(uint32_t layer, bool test, int32_t row, int32_t column)
{
    // The base binds the maps and factors; only the threshold is added here.
    SRTransparency::bindRenderToTexture(layer, test, row, column);
    if (const auto* d = dynamic_cast<const SRTransparencyAlphaTestData*>(getLayerData(layer)))
        setFloat("uTransparencyAlpha", renderToTextureThreshold(*d, test));
}

// ---------------------------------------------------------------- dither

SmartReference<MaterialSubroutineData> SRTransparencyDither::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRTransparencyDitherData(this));
}

void SRTransparencyDither::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // Passes 0, 4 to 8 and 18 get the raster variant and 1 to 3 the other. Any other pass gets
    // neither, though the define and the alpha entry are still added.
    if (inPasses(pass, {0, 4, 5, 6, 7, 8, 18}))
        addTransparencyEntry(desc, "transparency/ditherRaster");
    else if (inPasses(pass, {1, 2, 3}))
        addTransparencyEntry(desc, "transparency/dither");
    desc.defines.emplace_back("TransparencyIsStochastic");
    SRTransparency::build(pass, desc);
}

// Frame value 0 gives step 2531011. Shifted right by 9 that is 4943, and clearing the low seven
// bits leaves 4864. As a fraction of 2^23 this is 19/32768, the same offset the render-to-texture
// pass uses.
float SRTransparencyDither::ditherOffset(uint32_t frameRandom)
{
    // Unsigned arithmetic makes the overflow wrap modulo 2^32, which is well defined.
    const uint32_t step = frameRandom * 214013u + 2531011u;
    // Exponent bits for 1.0 plus a mantissa of 16 varying bits form a float in [1, 2), so
    // subtracting 1 gives steps of 1/65536.
    const uint32_t bits = 0x3f800000u | ((step >> 9) & ~0x7fu);
    float f;
    std::memcpy(&f, &bits, 4);
    return f - 1.0f;
}

void SRTransparencyDither::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData*)
{
    // A missing state acts like frame value 0, which makes the pattern constant instead of
    // failing.
    const uint32_t w = state ? state->frameRandom : 0;
    // Pass 3 appears in both lists and receives the offset as well as the seed.
    if (inPasses(pass, {0, 3, 4, 5, 6, 7, 8, 18}))
        setFloat("uTransparencyDitherOffset", ditherOffset(w));
    if (inPasses(pass, {1, 2, 3}))
        sruniform::setInt("uTransparencyDitherSeed", int32_t(w));
}

void SRTransparencyDither::bindRenderToTexture(uint32_t layer, bool test, int32_t row, int32_t column)
{
    SRTransparency::bindRenderToTexture(layer, test, row, column);
    // A constant offset keeps the result independent of the frame in which it is drawn.
    setFloat("uTransparencyDitherOffset", kRenderToTextureDitherOffset);
}

// ---------------------------------------------------------------- shadow catcher

rux::BlendStateDesc SRTransparencyShadowCatcher::multiplyBlendDesc()
{
    rux::BlendStateDesc desc;
    desc.blendEnable = 1;
    // The result is background times shader colour: 0.8 behind a shade of 0.5 becomes 0.4, and a
    // white shade leaves the background unchanged.
    desc.srcColor = rux::BLEND_ZERO;
    desc.dstColor = rux::BLEND_SRC_COLOR;
    desc.blendOpColor = rux::BLEND_OP_ADD;
    // Alpha is not multiplied; the shader's value replaces the stored one.
    desc.srcAlpha = rux::BLEND_ONE;
    desc.dstAlpha = rux::BLEND_ZERO;
    desc.blendOpAlpha = rux::BLEND_OP_ADD;
    desc.writeMask = 0x0f;
    return desc;
}

SRTransparencyShadowCatcher::SRTransparencyShadowCatcher(const Init& init) : SRTransparencyDither(init)
{
    // Blend states need a device. Without one both pointers stay null, and bindUniforms then skips
    // the push.
    if (RenderDevice::isBooted()) {
        mMultiply = std::make_unique<rux::BlendState>();
        mMultiply->create(multiplyBlendDesc());
        rux::BlendStateDesc off;
        off.blendEnable = 0;
        off.writeMask = 0;
        mNoWrite = std::make_unique<rux::BlendState>();
        mNoWrite->create(off);
    }
}

SmartReference<MaterialSubroutineData> SRTransparencyShadowCatcher::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRTransparencyShadowCatcherData(this));
}

void SRTransparencyShadowCatcher::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // Pass 5 ends up with three entries in this order: shadowCatcher, ditherRaster, alpha.
    if (inPasses(pass, {1, 2, 3, 5, 18}))
        addTransparencyEntry(desc, "transparency/shadowCatcher");
    SRTransparencyDither::build(pass, desc);
}

void SRTransparencyShadowCatcher::bindUniforms(MaterialPass pass, const RenderState* state,
                                               const MaterialSubroutineData* data)
{
    SRTransparencyDither::bindUniforms(pass, state, data);
    const auto* d = dynamic_cast<const SRTransparencyShadowCatcherData*>(data);
    // This list has to match the one in build, so that the fade uniform is set wherever the
    // shadowCatcher entry was added.
    if (d && inPasses(pass, {1, 2, 3, 5, 18})) {
        float fade[2];
        d->fadeParams(fade);
        sruniform::setFloats("uShadowCatcherFadeParams", fade, 2);
    }
    // The flag records that a push really happened, since an absent or invalid blend state skips
    // it. It is not a counter, so each bind of pass 5 needs its unbind before the next.
    if (pass == 5 && mMultiply && mMultiply->valid(false)) {
        rux::Render::pushBlendState(mMultiply.get());
        mPushed = true;
    }
}

void SRTransparencyShadowCatcher::unbind(MaterialPass pass, const MaterialSubroutineData*)
{
    // Pops only what this object pushed, so an unbind without its bind leaves the
    // caller's stack alone.
    if (pass == 5 && mPushed) {
        rux::Render::popBlendState();
        mPushed = false;
    }
}

// Reports no shapes, not even that of an alpha map, unlike the base class.
void SRTransparencyShadowCatcher::getRenderToTextureShapes(uint32_t, std::vector<RenderToTextureShape>&) {}

void SRTransparencyShadowCatcher::getRenderToTextureSizes(uint32_t, std::vector<RenderToTextureSize>& sizes, int32_t,
                                                          int32_t)
{
    // A fixed 1024 x 1024, packed as 0x04000400, whatever maps the layer has.
    sizes.push_back(1024u | 1024u << 16);
}

void SRTransparencyShadowCatcher::bindRenderToTexture(uint32_t layer, bool test, int32_t row, int32_t column)
{
    // Calls the root class directly, bypassing the dither override, so the dither offset has to be
    // set here.
    SRTransparency::bindRenderToTexture(layer, test, row, column);
    setFloat("uTransparencyDitherOffset", kRenderToTextureDitherOffset);
    if (const auto* d = dynamic_cast<const SRTransparencyShadowCatcherData*>(getLayerData(layer))) {
        float fade[2];
        d->fadeParams(fade);
        sruniform::setFloats("uShadowCatcherFadeParams", fade, 2);
    }
}

}  // namespace qorv
