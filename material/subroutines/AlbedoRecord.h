#pragma once

// Record writing shared by the albedo, diffusion and transmission classes: values are
// made safe before they are packed (a script or a text box can set any float, and the
// shaders trust the record), then written little-endian into the reserved bytes.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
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

// NaN becomes the field's default; everything else is clamped into the field's range.
inline float safe(float value, float lo, float hi, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < lo ? lo : (value > hi ? hi : value);
}

// Colours have no upper bound but must stay finite and non-negative (the sign of some
// colour words carries a flag).
inline float safeColor(float value, float fallback) { return safe(value, 0.0f, FLT_MAX, fallback); }

inline void putWord(uint8_t* record, uint32_t offset, uint32_t word) { std::memcpy(record + offset, &word, 4); }
inline void putFloat(uint8_t* record, uint32_t offset, float value) { std::memcpy(record + offset, &value, 4); }
inline void orWord(uint8_t* record, uint32_t offset, uint32_t bits)
{
    uint32_t word;
    std::memcpy(&word, record + offset, 4);
    putWord(record, offset, word | bits);
}

// Three colour floats, each times scale; fallback is the field's default colour.
inline void putColor(uint8_t* record, uint32_t offset, const float* rgb, const float* fallback, float scale)
{
    for (int i = 0; i < 3; ++i)
        putFloat(record, offset + 4 * uint32_t(i), safeColor(safeColor(rgb[i], fallback[i]) * scale, 0.0f));
}

// The inverted-scalar half pair: (-v or v, 1 or 0), v clamped to 0..1.
inline uint32_t invertedScalar(float value, float fallback, bool inverted)
{
    const float v = safe(value, 0.0f, 1.0f, fallback);
    return Binder::packedVec2(inverted ? -v : v, inverted ? 1.0f : 0.0f);
}

// A channel index from an enum field, clamped into R..A before it reaches the word.
inline int32_t channel(int value) { return value < 0 ? 0 : (value > 3 ? 3 : value); }

inline uint32_t textureWord(Binder& binder, const SmartReference<TextureResourceSet>& set, int32_t channelIndex)
{
    return binder.textures(set.get(), channelIndex);
}

// A new layer data object of type T; a data class registered for the class name (the
// registry's seam for tests) wins.
template <class T, class... Args>
SmartReference<MaterialSubroutineData> layerData(MaterialSubroutine& subroutine, bool firstLayer, Args... args)
{
    SmartReference<MaterialSubroutineData> registered = subroutine.MaterialSubroutine::createNewLayerData(firstLayer);
    if (registered && typeid(*registered) != typeid(MaterialSubroutineData))
        return registered;
    return SmartReference<MaterialSubroutineData>(new T(&subroutine, args...));
}

// Reserves a record of n bytes and marks it as the last record written.
inline uint8_t* reserve(Binder& binder, uint32_t n)
{
    uint8_t* record = binder.reserve(n);
    binder.pending = n;
    return record;
}

inline MaterialRenderer rendererOf(const SceneRenderer* renderer)
{
    return renderer ? renderer->getMaterialRenderer() : MaterialRenderer::Raster;
}

// The material texture description: 1x1 BGRA8 placeholder, linear filtering with mips,
// anisotropy 4, repeat (or clamp) on every axis.
rux::TextureDesc materialTextureDesc(bool sRGB, bool clamp = false);

// Load flags of every texture-set field of the subroutine data classes.
constexpr unsigned kFieldLoadFlags = 5;

// A look-up or fallback texture under data/texture/, loaded once the device is up;
// null without a device or when the file does not load (the caller binds nothing).
SmartReference<TextureResource> loadTexture(const char* path, bool sRGB, uint32_t flags);

// Divides a length in the render's units by this to get millimetres' worth (unit code
// `unit`, 0 mm, 1 cm): 1 when the state has no options or the factor is not usable.
float unitFactor(const RenderState* state, uint32_t unit);

// Replaces the change callback of a texture field with one that first sets the scalar
// `target` (owned by `data`) to 1 when a map is assigned (or only when it is 0), then
// runs the data's own change handling.
void setOneOnMap(MaterialSubroutineData* data, MatFieldTextures* field, float* target, bool onlyWhenZero);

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
