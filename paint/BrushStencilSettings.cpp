/*
 * Turns a stencil's settings into what the shader reads: a view-to-stencil matrix, a padding scale
 * and a handful of scalars. applyUniforms is the end of the path: the texture's size gives an
 * aspect ratio for textureMatrixFor, and blur with the texture's height gives a pixel padding for
 * paddingXYFor. The static functions hold the arithmetic and need no texture. Clamping is a
 * separate step: fromJSON stores values as read, and checkBounds brings them into range.
 */
#include "paint/BrushStencilSettings.h"

#include "core/Hash.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Runs before each clamp because NaN fails both comparisons in std::clamp and std::max and would
// come out unchanged.
float stencilFinite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

void BrushStencilSettings::checkBounds()
{
    // textureMatrixFor divides by both tilings, so zero and negative values are raised to 0.001.
    tileU = std::max(stencilFinite(tileU, 1.0f), 0.001f);
    tileV = std::max(stencilFinite(tileV, 1.0f), 0.001f);
    offsetX = stencilFinite(offsetX, 0.0f);
    offsetY = stencilFinite(offsetY, 0.0f);
    rotation = stencilFinite(rotation, 0.0f);
    blur = std::clamp(stencilFinite(blur, 0.0f), 0.0f, 1.0f);
    fade = std::clamp(stencilFinite(fade, 0.0f), 0.0f, 1.0f);
    // Infinity counts as non-finite, so an infinite brightness becomes 1 and not the upper end 10;
    // a finite 20 becomes 10.
    brightness = std::clamp(stencilFinite(brightness, 1.0f), 0.0f, 10.0f);
    contrast = std::clamp(stencilFinite(contrast, 1.0f), 0.0f, 10.0f);
}

float BrushStencilSettings::getTextureAspectRatio() const
{
    if (!enabled || !texture.get())
        return 1.0f;
    const rux::TextureDesc& desc = texture->getDesc();
    // A side of one pixel or less gives no usable shape and counts as square; 2048 x 1024 gives 2.
    if (desc.width <= 1 || desc.height <= 1)
        return 1.0f;
    return std::clamp(float(desc.width) / float(std::max<int>(1, desc.height)), 0.001f, 1000.0f);
}

int BrushStencilSettings::paddingPixelsFor(float blur, int height)
{
    // An eighth of the height at full blur, truncated, plus a fixed 4: blur 0.5 at height 512
    // gives 32 + 4 = 36.
    return int(blur * float(height) * 0.125f) + 4;
}

int BrushStencilSettings::getPaddingPixels() const
{
    // The comparison is exact, so even a tiny positive blur gets at least the 4 fixed pixels.
    if (blur == 0.0f || !enabled || !texture.get() || repeat)
        return 0;
    return paddingPixelsFor(blur, texture->getDesc().height);
}

void BrushStencilSettings::paddingXYFor(int padding, int width, int height, float out[2])
{
    out[0] = out[1] = 1.0f;
    // A texture no larger than its padding has nothing left to show: no scale rather
    // than a division by zero or a negative one.
    if (padding <= 0 || width <= 2 * padding || height <= 2 * padding)
        return;
    // The same pixel count comes off both ends of each axis, so a texture that is not square gets
    // two different scales: 1024 x 512 with padding 36 gives 1024/952 and 512/440.
    out[0] = float(width) / float(width - 2 * padding);
    out[1] = float(height) / float(height - 2 * padding);
}

void BrushStencilSettings::getPaddingXY(float out[2]) const
{
    const int p = getPaddingPixels();
    // Zero also covers a null texture, so this return has to come before the texture is
    // dereferenced below.
    if (p == 0) {
        out[0] = out[1] = 1.0f;
        return;
    }
    const rux::TextureDesc& desc = texture->getDesc();
    paddingXYFor(p, desc.width, desc.height, out);
}

matrix BrushStencilSettings::textureMatrixFor(float viewAspect, float textureAspect, float offsetX, float offsetY,
                                              float rotation, float tileU, float tileV)
{
    // A view without width or height has no aspect; take it as square rather than divide
    // by zero.
    if (!(viewAspect > 0.0f) || !std::isfinite(viewAspect))
        viewAspect = 1.0f;
    // Built as stencil-to-view and inverted at the end. Each call acts on a point before the calls
    // above it: tiling first, then rotation, offset and the view's aspect. Rotating before the
    // aspect division keeps a turned stencil from shearing on a wide view. With view aspect 2,
    // texture aspect 1, tiling 2 and no offset or rotation, view x 0.5 maps to stencil x 2.
    matrix m;
    m.scale(vec3{1.0f / viewAspect, 1.0f, 1.0f});
    // An offset of 0.25 moves the origin by 0.5; the horizontal one is also scaled by the
    // texture's aspect, so it counts in stencil widths.
    m.translate(textureAspect * offsetX * 2.0f, offsetY * 2.0f, 0.0f);
    m.rotate(rotation, 2);
    m.scale(vec3{textureAspect / tileU, 1.0f / tileV, 1.0f});
    // A matrix that cannot be inverted is replaced by identity, so no half-made result reaches the
    // shader.
    if (!m.invertAffine())
        return matrix();
    return m;
}

matrix BrushStencilSettings::getTextureMatrix(float viewAspect) const
{
    return textureMatrixFor(viewAspect, getTextureAspectRatio(), offsetX, offsetY, rotation, tileU, tileV);
}

void BrushStencilSettings::applyUniforms(float viewAspect) const
{
    const matrix m = getTextureMatrix(viewAspect);
    float padding[2];
    getPaddingXY(padding);
    rux::Render::setParam44f(RUX_PARAM("uStencilMatrix"), m.m);
    rux::Render::setParam2f(RUX_PARAM("uStencilPadding"), padding);
    // A disabled stencil is sent as repeating, which agrees with the (1, 1) padding getPaddingXY
    // gives it.
    rux::Render::setParam1i(RUX_PARAM("uStencilRepeat"), int32_t(repeat || !enabled ? 1 : 0));
    rux::Render::setParam1f(RUX_PARAM("uStencilFade"), fade);
    rux::Render::setParam1f(RUX_PARAM("uStencilBrightness"), brightness);
    rux::Render::setParam1f(RUX_PARAM("uStencilContrast"), contrast);
    rux::Render::setParam1f(RUX_PARAM("uStencilInvert"), invert ? 1.0f : 0.0f);
}

uint64_t BrushStencilSettings::getHash() const
{
    // The texture's hash seeds the chain, and the order of the mixes is part of the result: moving
    // one changes the hash of the same settings.
    Hash h(texture.get() ? texture->getHash() : Hash::Basis);
    h.mix(tileU).mix(tileV).mix(offsetX).mix(offsetY).mix(rotation).mix(repeat).mix(fade).mix(blur);
    h.mix(invert).mix(enabled).mix(brightness).mix(contrast);
    return h.value;
}

JSONObject BrushStencilSettings::toJSON() const
{
    JSONObject json;
    json.initStorage();
    json.set("enabled", enabled);
    if (texture.get()) {
        JSONObject tex = json.createObject("texture");
        texture->toJSON(&tex);
    }
    json.set("tileU", tileU);
    json.set("tileV", tileV);
    json.set("offsetX", offsetX);
    json.set("offsetY", offsetY);
    json.set("rotation", rotation);
    json.set("blur", blur);
    json.set("repeat", repeat);
    json.set("fade", fade);
    json.set("invert", invert);
    json.set("brightness", brightness);
    json.set("contrast", contrast);
    return json;
}

void BrushStencilSettings::fromJSON(const JSONObject& object)
{
    // An invalid object leaves even the texture alone, unlike a valid one without "texture", which
    // clears it.
    if (!object.isValid())
        return;
    object.get("enabled", enabled);
    JSONObject tex = object.getObject("texture");
    if (tex.isValid() && !tex.isArray()) {
        // Stencils are always mipmapped and clamped by their own repeat switch.
        tex.set("mipmaps", true);
        tex.set("wrap", 0);
        texture = TextureResource::createFromJSON(&tex, kBrushTextureLoadFlags);
    } else {
        texture = nullptr;
    }
    object.get("tileU", tileU);
    object.get("tileV", tileV);
    object.get("offsetX", offsetX);
    object.get("offsetY", offsetY);
    object.get("rotation", rotation);
    object.get("blur", blur);
    object.get("repeat", repeat);
    object.get("fade", fade);
    object.get("invert", invert);
    object.get("brightness", brightness);
    object.get("contrast", contrast);
}

}  // namespace qorv
