#pragma once

// The backdrop settings of a sky object, copied whole by the renderers from the active
// sky (each renderer sets `dither` on its own copy per frame).

#include <cstdint>

namespace qorv {

struct SkyRenderSettings {
    enum Mode : int32_t { Color = 0, Sky = 1, BlurredSky = 2, AmbientSky = 3 };
    int32_t mode = AmbientSky;
    float blur = 0.05f;            // blur size of the "Blurred Sky" backdrop
    float brightnessScale = 1.0f;  // extra backdrop factor; neither shown nor saved
    bool dither = false;           // true unless the render is a final render
};

}  // namespace qorv
