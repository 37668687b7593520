#pragma once

// What the albedo, diffusion and transmission classes share beyond record packing
// (SubroutineRecords.h): their layer data, renderer kind, units and the sky's lighting.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineRecords.h"
#include "render/Binder.h"
#include "render/MaterialRenderer.h"
#include "render/SceneRenderer.h"
#include "rux/src/TextureDesc.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace rux {
class Texture;
}

namespace qorv {

class RenderState;
class SkyBoxResource;
class TextureResource;

namespace matrecord {

// A new layer data object of type T; a data class registered for the class name (the
// registry's seam for tests) wins.
template <class T, class... Args>
SmartReference<MaterialSubroutineData> layerData(MaterialSubroutine& subroutine, bool firstLayer, Args... args)
{
    SmartReference<MaterialSubroutineData> registered = subroutine.MaterialSubroutine::createNewLayerData(firstLayer);
    if (registered) {
        const MaterialSubroutineData& data = *registered;
        if (typeid(data) != typeid(MaterialSubroutineData))
            return registered;
    }
    return SmartReference<MaterialSubroutineData>(new T(&subroutine, args...));
}

// Divides a length in the render's units by this to get millimetres' worth (unit code
// `unit`, 0 mm, 1 cm): 1 when the state has no options or the factor is not usable.
float unitFactor(const RenderState* state, uint32_t unit);

// What the lit passes bind of the render state's sky: its brightness, its lighting as
// nine spherical-harmonic coefficients of four floats (unscaled, and after the cosine
// lobe convolution), its reflection cube and the matrices of the lit passes.
struct SkyLighting {
    float brightness = 1.0f;
    float sh[36] = {};
    float diffuseSH[36] = {};
    const rux::Texture* reflection = nullptr;
    float litViewInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float lightTransformInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Reads the render state's sky into SkyLighting; false when there is none. Tests may set
// a reader in place of the sky resource's own values.
extern Function<bool(const SkyBoxResource*, SkyLighting&)> gSkyLighting;
bool skyLighting(const RenderState* state, SkyLighting& sky);
// Nine coefficients scaled by brightness on red, green and blue, 1 on the fourth.
void scaledSH(const float* sh, float brightness, float* out);

}  // namespace matrecord
}  // namespace qorv
