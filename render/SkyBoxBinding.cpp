// The sky as the traced renderers bind it: the miss shader's view of the sky and the
// shadow catcher's reflected sky. Both follow the backdrop's mode, so what a ray sees
// when it leaves the scene matches the background the raster view draws.

#include "render/SkyBoxResource.h"

#include "image/texture/TextureResource.h"
#include "render/SkyRenderSettings.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <cstring>

namespace qorv {

using namespace rux::literals;

void SkyBoxResource::bindMissRT(const SkyRenderSettings& settings) const
{
    const float b = backgroundBrightness * settings.brightnessScale;
    switch (settings.mode) {
    case SkyRenderSettings::Sky:
        bind(true, b);
        break;
    case SkyRenderSettings::BlurredSky: {
        bind(false, b);
        float kernel[64], lod = 0.0f;
        blurKernel(settings.blur, kernel, lod);
        rux::Render::setParam4f("uSkySampleKernel"_sp, kernel, 16);
        rux::Render::setParam1f("uSkySampleLod"_sp, lod);
        break;
    }
    case SkyRenderSettings::AmbientSky: {
        rux::Render::setParam44f("uSkyMatrix"_sp, inverseSkyTransform.m);
        SphereEncoding scaled = backgroundSphere;
        const float s = b * brightness;
        rux::Render::setParam4f("uSkyCoefficients"_sp, &scaled.getShaderParams(s, s, s, 1.0f)[0][0], 9);
        break;
    }
    default:
        break;
    }
}

void SkyBoxResource::bindShadowCatcherRT(const SkyRenderSettings& settings) const
{
    const float b = brightness * backgroundBrightness * settings.brightnessScale;
    TextureResource* texture = getReflectionTexture();
    if (settings.mode == SkyRenderSettings::AmbientSky) {
        SphereEncoding scaled = backgroundSphere;
        rux::Render::setParam4f("uShadowCatcherSkyCoefficients"_sp, &scaled.getShaderParams(b, b, b, 1.0f)[0][0], 9);
    } else if (settings.mode == SkyRenderSettings::BlurredSky) {
        float kernel[64], lod = 0.0f;
        blurKernel(settings.blur, kernel, lod);
        rux::Render::setParam4f("uShadowCatcherSkySampleKernel"_sp, kernel, 16);
        rux::Render::setParam1f("uShadowCatcherSkySampleLod"_sp, lod);
    } else if (settings.mode == SkyRenderSettings::Sky) {
        texture = getBackgroundTexture();
    }
    rux::Render::setParam1f("uShadowCatcherSkyBrightness"_sp, b);
    if (texture)
        rux::Render::setParamTex("tShadowCatcherSkyTexture"_sp, &texture->getTexture());
    // The catcher shades in view space: its reflected directions go back to world
    // space through the inverse view, then into the sky's frame.
    matrix inverseView;
    std::memcpy(inverseView.m, rux::Mat::getInvView(), sizeof(inverseView.m));
    const matrix toSky = texture && texture == getBackgroundTexture() ? backgroundLookup(inverseSkyTransform)
                                                                     : inverseSkyTransform;
    const matrix viewToSky = toSky.mul44(inverseView);
    rux::Render::setParam44f("uShadowCatcherSkyMatrix"_sp, viewToSky.m);
    rux::Render::setParam44f("uShadowCatcherViewMatrix"_sp, rux::Mat::getView());
}

}  // namespace qorv
