/*
 * Supplies a sky of one colour to shading. A colour change rewrites the encoding at once but only
 * drops the cube, which the next read builds again from the stored colour. Binding goes through
 * that same read, so a bind can be what creates the texture. Instances come from a path-keyed
 * cache that holds a counted reference to them.
 */
#include "scene/SkyBoxResource.h"

#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"

#include <cmath>
#include <map>

namespace qorv {

using namespace rux::literals;

void SphereEncoding::setConstant(float r, float g, float b)
{
    // The projection of a constant L on Y00 = 1 / (2 sqrt(pi)) over the sphere:
    // L * 4 pi / (2 sqrt(pi)) = L * 2 sqrt(pi); every other band integrates to 0.
    const float k = 2.0f * std::sqrt(3.14159265358979f);
    *this = SphereEncoding();
    // For (1, 0.5, 0), k is about 3.545, so the floats are 3.545, 1.772, 0 and, for the mean 0.5,
    // 1.772.
    coefficients[0][0] = r * k;
    coefficients[0][1] = g * k;
    coefficients[0][2] = b * k;
    coefficients[0][3] = (r + g + b) / 3.0f * k;
}

void SphereEncoding::getShaderParams(float r, float g, float b, float a, float out[36]) const
{
    const float scale[4] = {r, g, b, a};
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c)
            out[i * 4 + c] = coefficients[i][c] * scale[c];
}

void SphereEncoding::customConvolution(float band0, float band1, float band2)
{
    for (int i = 0; i < 9; ++i) {
        // Entry 0 is band 0, entries 1 to 3 band 1, entries 4 to 8 band 2.
        const float w = i == 0 ? band0 : (i < 4 ? band1 : band2);
        for (float& c : coefficients[i])
            c *= w;
    }
}

void SphereEncoding::diffuseConvolution()
{
    const float pi = 3.14159265358979f;
    customConvolution(pi, 2.0f * pi / 3.0f, pi / 4.0f);
}

SkyBoxResource::SkyBoxResource() { sphere.setConstant(1.0f, 1.0f, 1.0f); }

SkyBoxResource::~SkyBoxResource() = default;

SkyBoxResource* SkyBoxResource::create(const char* path)
{
    static std::map<std::string, SmartReference<SkyBoxResource>> cache;
    const std::string key = path ? path : "";
    // operator[] inserts a null slot for a new path, filled below. The slot keeps its reference,
    // so the raw pointer returned stays valid.
    SmartReference<SkyBoxResource>& slot = cache[key];
    if (!slot) {
        slot = new SkyBoxResource();
        slot->path = key;
    }
    return slot.get();
}

void SkyBoxResource::setColor(float r, float g, float b)
{
    mColor[0] = r;
    mColor[1] = g;
    mColor[2] = b;
    sphere.setConstant(r, g, b);
    mCube = nullptr;
}

void SkyBoxResource::releaseTextures() { mCube = nullptr; }

TextureResource* SkyBoxResource::getReflectionTexture() const
{
    // Without a device the cube stays null, so a later call tries again.
    if (!mCube && RenderDevice::isBooted()) {
        rux::TextureDesc desc;
        desc.type = rux::TEXTURE_CUBE;
        desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        const float texel[4] = {mColor[0], mColor[1], mColor[2], 1.0f};
        rux::TextureData faces[6];
        for (rux::TextureData& face : faces) {
            face.mips[0] = texel;
            // One texel is a whole row and a whole slice: 4 floats, 16 bytes.
            face.rowPitch[0] = sizeof(texel);
            face.slicePitch[0] = sizeof(texel);
        }
        mCube = TextureResource::createFromData(desc, Slice<const rux::TextureData>(faces, 6), 0, 0);
    }
    return mCube.get();
}

void SkyBoxResource::bind(bool, float scale) const
{
    if (TextureResource* cube = getReflectionTexture())
        rux::Render::setParamTex("tSkyTexture"_sp, &cube->getTexture());
    rux::Render::setParam1f("uSkyBrightness"_sp, brightness * scale);
    matrix inverse = lightTransform;
    // A light transform that cannot be inverted is paired with a default matrix.
    if (!inverse.invert())
        inverse = matrix();
    rux::Render::setParam44f("uSkyMatrix"_sp, lightTransform.m);
    rux::Render::setParam44f("uSkyInverseMatrix"_sp, inverse.m);
}

}  // namespace qorv
