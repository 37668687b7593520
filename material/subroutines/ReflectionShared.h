#pragma once

// What the reflection, microsurface and reflectivity classes share: sound packing of
// field values into records, the material texture description, the look-up tables they
// load, the "new texture" reaction of a map field, and a record of the uniforms they set
// (tests read it; the device gets the same values through rux::Render).

#include "core/Function.h"
#include "material/MaterialSubroutine.h"
#include "rux/src/TextureDesc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rux {
class Buffer;
class Texture;
}  // namespace rux

namespace qorv {

class Binder;
class SkyBoxResource;
class TextureResource;
class TextureResourceSet;

namespace srpack {

// NaN becomes the field's default, then the value is clamped to the field's range.
float sane(float v, float lo, float hi, float fallback);
// An index clamped to 0..count-1 (enum values drive shifts and channel codes).
int index(int v, int count);
// The inverted scalar of a value: v clamped to 0..1, the pair (-v, 1) when inverted,
// else (v, 0). NaN counts as the field default.
uint32_t invertedScalar(float v, bool invert, float fallback);
// The texture word of a texture-set field with a channel (-1: the whole texture).
uint32_t textureWord(Binder& binder, const TextureResourceSet* set, int channel);
// Reserves one record and marks it as the last record's size.
uint8_t* reserve(Binder& binder, uint32_t bytes);
void putWord(uint8_t* record, uint32_t byte, uint32_t v);
void putFloat(uint8_t* record, uint32_t byte, float v);

}  // namespace srpack

// The description of material texture-set fields and of the textures subroutines load
// themselves: 1x1 BGRA8 placeholder, linear filters, repeat, anisotropy 4.
rux::TextureDesc materialTextureDesc(bool sRGB);

// A shared table texture by path, or null when the file cannot be read.
SmartReference<TextureResource> loadLookupTexture(const char* path, const rux::TextureDesc& desc, uint32_t flags);
// The device texture of a loaded table, or null when it did not load: a missing table
// binds nothing.
const rux::Texture* lookupTexture(const TextureResource* resource);

// Runs `action` whenever the texture field `fieldName` of `data` receives a texture it did
// not hold before, then the field's usual change notice.
void onNewTexture(MaterialSubroutineData& data, const char* fieldName, Function<void(MaterialSubroutineData&)> action);

// The uniforms the classes set go through these, which forward to rux::Render and, when
// a trace is open, append to it.
namespace sruniform {

struct Entry {
    std::string name;
    char kind = 'f';  // 'f' floats, 'i' ints, 't' texture, 'b' buffer
    std::vector<float> floats;
    std::vector<int32_t> ints;
    const void* object = nullptr;
};

void setFloats(const std::string& name, const float* v, uint32_t components, uint32_t count = 1);
void setInt(const std::string& name, int32_t v);
void setTexture(const std::string& name, const rux::Texture* texture);
void setBuffer(const std::string& name, const rux::Buffer* buffer);

// Collects every uniform set while it lives (tests).
class Trace {
public:
    Trace();
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    const Entry* find(const std::string& name) const;
    std::vector<std::string> names() const;
    std::vector<Entry> entries;
};

}  // namespace sruniform

// What the reflection classes read of the scene's sky: its reflection cube and its
// brightness, read from the sky resource; tests may set a reader in its place.
struct SkyReflection {
    const rux::Texture* cube = nullptr;
    float brightness = 1.0f;
};
extern Function<SkyReflection(const SkyBoxResource*)> gSkyReflectionReader;
SkyReflection readSkyReflection(const SkyBoxResource* sky);

}  // namespace qorv

namespace qorv::srpass {

// The material passes these classes tell apart.
constexpr MaterialPass kLight = 5;
constexpr MaterialPass kComponentView = 9;
constexpr MaterialPass kDeform = 18;
constexpr MaterialPass kPaint = 19;
constexpr MaterialPass kExport = 20;
constexpr MaterialPass kColorSample = 23;
inline bool rayTracedHit(MaterialPass p) { return p >= 11 && p <= 13; }
inline bool hybridHit(MaterialPass p) { return p == 14 || p == 15 || p == 17; }

}  // namespace qorv::srpass
