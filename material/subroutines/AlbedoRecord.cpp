#include "material/subroutines/AlbedoRecord.h"

#include "core/Units.h"
#include "image/texture/TextureResource.h"
#include "material/MaterialSubroutine.h"
#include "render/RenderState.h"
#include "rux/src/RenderDevice.h"
#include "scene/SkyBoxResource.h"

#include <limits>

namespace qorv::matrecord {

rux::TextureDesc materialTextureDesc(bool sRGB, bool clamp)
{
    rux::TextureDesc desc;
    desc.width = desc.height = desc.depth = 1;
    desc.mipLevels = 1;
    desc.format = 9;  // BGRA8
    desc.sRGB = sRGB;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 1;
    const uint8_t wrap = clamp ? 0 : 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = wrap;
    desc.sampler.maxAnisotropy = 4;
    desc.sampler.lodBias = 0.0f;
    desc.sampler.lodMin = -std::numeric_limits<float>::max();
    desc.sampler.lodMax = std::numeric_limits<float>::max();
    return desc;
}

SmartReference<TextureResource> loadTexture(const char* path, bool sRGB, uint32_t flags)
{
    if (!RenderDevice::isBooted())
        return nullptr;
    SmartReference<Resource> loaded = TextureResource::create(path, materialTextureDesc(sRGB, true), flags, true);
    if (!loaded || loaded->getType() != TextureResource::kType)
        return nullptr;
    return SmartReference<TextureResource>(static_cast<TextureResource*>(loaded.get()));
}

float unitFactor(const RenderState* state, uint32_t unit)
{
    if (!state || !state->options)
        return 1.0f;
    const int32_t units = state->options->units;
    const float f = Units::getConversionFactor(units < 0 ? Units::kNone : uint32_t(units), unit);
    return std::isfinite(f) && f > 0.0f ? f : 1.0f;
}

void setOneOnMap(MaterialSubroutineData* data, MatFieldTextures* field, float* target, bool onlyWhenZero)
{
    ControlCallback callback;
    callback = [data, field, target, onlyWhenZero]() {
        TextureResourceSet* set = field->getTextures();
        if (set && !set->getEntries().empty() && (!onlyWhenZero || *target == 0.0f))
            *target = 1.0f;
        data->onFieldChange();
    };
    field->onChange = callback;
}

Function<bool(const SkyBoxResource*, SkyLighting&)> gSkyLighting;

bool skyLighting(const RenderState* state, SkyLighting& out)
{
    if (!state || !state->skyResource)
        return false;
    const SkyBoxResource* s = state->skyResource;
    if (gSkyLighting)
        return gSkyLighting(s, out);
    out.brightness = s->getBrightness();
    s->getSphere().getShaderParams(1, 1, 1, 1, out.sh);
    SphereEncoding convolved = s->getSphere();
    convolved.diffuseConvolution();
    convolved.getShaderParams(1, 1, 1, 1, out.diffuseSH);
    TextureResource* cube = s->getReflectionTexture();
    out.reflection = cube ? &cube->getTexture() : nullptr;
    matrix inverse = s->litView;
    if (inverse.invert())
        std::memcpy(out.litViewInverse, inverse.m, sizeof(inverse.m));
    inverse = s->lightTransform;
    if (inverse.invert())
        std::memcpy(out.lightTransformInverse, inverse.m, sizeof(inverse.m));
    return true;
}

void scaledSH(const float* sh, float brightness, float* out)
{
    for (int i = 0; i < 9; ++i) {
        out[4 * i + 0] = sh[4 * i + 0] * brightness;
        out[4 * i + 1] = sh[4 * i + 1] * brightness;
        out[4 * i + 2] = sh[4 * i + 2] * brightness;
        out[4 * i + 3] = sh[4 * i + 3];
    }
}

}  // namespace qorv::matrecord
