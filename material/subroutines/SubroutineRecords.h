#pragma once

// What every shading class uses to write its record and to load its tables: values are
// made safe before they are packed (a script or a text box can set any float, and the
// shaders trust the record), then written little-endian into the reserved bytes. Also the
// material texture description, look-up table loading and the reactions of map fields.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "material/MaterialSubroutine.h"
#include "render/MaterialRenderer.h"
#include "rux/src/TextureDesc.h"

#include <cfloat>
#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

class Binder;
class SceneRenderer;
class MatFieldTextures;
class TextureResource;
class TextureResourceSet;

namespace srpack {

// NaN becomes the field's default, then the value is clamped to the field's range.
float sane(float v, float lo, float hi, float fallback);
// An index clamped to 0..count-1 (enum values drive shifts and channel codes).
int index(int v, int count);
// An integer field value clamped to lo..hi.
int clampInt(int v, int lo, int hi);
// The inverted scalar of a value: v clamped to 0..1, the pair (-v, 1) when inverted,
// else (v, 0). NaN counts as the field default.
uint32_t invertedScalar(float v, bool invert, float fallback);
// The texture word of a texture-set field with a channel (-1: the whole texture).
uint32_t textureWord(Binder& binder, const TextureResourceSet* set, int channel);
inline uint32_t textureWord(Binder& binder, const SmartReference<TextureResourceSet>& set, int channel)
{
    return textureWord(binder, set.get(), channel);
}
// Reserves one record and marks it as the last record's size.
uint8_t* reserve(Binder& binder, uint32_t bytes);
void putWord(uint8_t* record, uint32_t byte, uint32_t v);
void putFloat(uint8_t* record, uint32_t byte, float v);
// ORs bits into a word already written.
void orWord(uint8_t* record, uint32_t byte, uint32_t bits);
// Three colour floats, each component made safe (NaN: the default's component, clamped
// to 0..maxComponent), then times scale and kept finite and non-negative (the sign of
// some colour words carries a flag). Emission bounds components to the half range.
void putColor(uint8_t* record, uint32_t byte, const float* rgb, const float* fallback, float scale,
              float maxComponent = FLT_MAX);

}  // namespace srpack

// The renderer kind records are written for: Raster without a renderer.
MaterialRenderer rendererOf(const SceneRenderer* renderer);

// The description of material texture-set fields and of the textures subroutines load
// themselves: 1x1 BGRA8 placeholder, linear filters with mips, anisotropy 4, repeat (or
// clamp) on every axis.
rux::TextureDesc materialTextureDesc(bool sRGB, bool clamp = false);

// Load flags of every texture-set field of the subroutine data classes.
constexpr unsigned kFieldLoadFlags = 5;

// A shared table texture by path, or null when the file cannot be read.
SmartReference<TextureResource> loadLookupTexture(const char* path, const rux::TextureDesc& desc, uint32_t flags);
// The same once the device is up: null without a device (the caller binds nothing).
SmartReference<TextureResource> loadDeviceTexture(const char* path, const rux::TextureDesc& desc, uint32_t flags,
                                                  bool reportErrors);
// The device texture of a loaded table, or null when it did not load: a missing table
// binds nothing.
const rux::Texture* lookupTexture(const TextureResource* resource);

// Runs `action` whenever the texture field `fieldName` of `data` receives a texture it did
// not hold before, then the field's usual change notice.
void onNewTexture(MaterialSubroutineData& data, const char* fieldName, Function<void(MaterialSubroutineData&)> action);

// Replaces the change callback of a texture field with one that first sets the scalar
// `target` (owned by `data`) to 1 whenever the field holds a map (or only when the scalar
// is 0), then runs the data's own change handling.
void setOneOnMap(MaterialSubroutineData* data, MatFieldTextures* field, float* target, bool onlyWhenZero);

}  // namespace qorv

namespace qorv::srpass {

// The material passes the classes tell apart.
constexpr MaterialPass kLight = 5;
constexpr MaterialPass kScatter = 8;
constexpr MaterialPass kComponentView = 9;
constexpr MaterialPass kDeform = 18;
constexpr MaterialPass kPaint = 19;
constexpr MaterialPass kExport = 20;
constexpr MaterialPass kColorSample = 23;
// The prepasses 0 and 4.
inline bool prepassGroup(MaterialPass p) { return (p & ~4u) == 0; }
inline bool rayTracedHit(MaterialPass p) { return p >= 11 && p <= 13; }
inline bool hybridHit(MaterialPass p) { return p == 14 || p == 15 || p == 17; }

// Appends a subroutine entry (a path under data/shader/mat/ without extension) or a
// define without value to a pass's description.
void add(ShaderResourceDesc& desc, const char* entry);
void define(ShaderResourceDesc& desc, const char* name);

}  // namespace qorv::srpass
