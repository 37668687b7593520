/*
 * Reduces a render state to plain values that subroutines can put in records or bind: a unit
 * factor and the sky's lighting. Both readers accept a null state, answering 1 or false.
 * skyLighting keeps the brightness apart from the coefficients, and scaledSH is there to multiply
 * it in.
 */
#include "material/subroutines/AlbedoRecord.h"

#include "core/Units.h"
#include "image/texture/TextureResource.h"
#include "material/MaterialSubroutine.h"
#include "render/RenderState.h"
#include "render/SkyBoxResource.h"
#include "rux/src/RenderDevice.h"

#include <limits>

namespace qorv::matrecord {

float unitFactor(const RenderState* state, uint32_t unit)
{
    if (!state || !state->options)
        return 1.0f;
    const int32_t units = state->options->units;
    // A negative unit setting is mapped to kNone before the unsigned cast, which would turn -1
    // into 4294967295.
    const float f = Units::getConversionFactor(units < 0 ? Units::kNone : uint32_t(units), unit);
    return std::isfinite(f) && f > 0.0f ? f : 1.0f;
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
    s->getSphere().getScaledCoefficients(1, 1, 1, 1, out.sh);
    SphereEncoding convolved = s->getSphere();
    // Irradiance itself (bands pi, 2 pi / 3, pi / 4), as the diffusion shaders expect.
    convolved.customConvolution(3.14159265f, 2.0f * 3.14159265f / 3.0f, 3.14159265f / 4.0f);
    convolved.getScaledCoefficients(1, 1, 1, 1, out.diffuseSH);
    TextureResource* cube = s->getReflectionTexture();
    out.reflection = cube ? &cube->getTexture() : nullptr;
    matrix inverse = s->litView;
    // When invert() reports failure the caller's matrix is left as it was: identity in a fresh
    // SkyLighting, but the previous sky's matrix in a reused one.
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
