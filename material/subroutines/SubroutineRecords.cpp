/*
 * Holds the helpers that subroutines share for packing shader parameter records, loading textures
 * and reacting to texture fields. Values are cleaned by sane or index and then written at byte
 * offsets into memory obtained from reserve. The loaders return null on failure instead of a
 * resource of the wrong type. The two callback helpers both take over a field's onChange, so the
 * order in which they are applied matters.
 */
#include "material/subroutines/SubroutineRecords.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "render/Binder.h"
#include "render/SceneRenderer.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace qorv {

namespace srpack {

// NaN has to be replaced before clamping, because its comparisons are all false and std::clamp
// would return it unchanged. Infinities end at the nearer bound, and the fallback is clamped as
// well.
float sane(float v, float lo, float hi, float fallback)
{
    if (std::isnan(v))
        v = fallback;
    return std::clamp(v, lo, hi);
}

// The inner max keeps the upper bound from falling below 0, which std::clamp requires; a count of
// 0 gives index 0.
int index(int v, int count) { return std::clamp(v, 0, std::max(count - 1, 0)); }

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The two parts add up to the wanted value: 0.25 is packed as (0.25, 0), or inverted as (-0.25,
// 1), which sums to 0.75.
uint32_t invertedScalar(float v, bool invert, float fallback)
{
    const float s = sane(v, 0.0f, 1.0f, fallback);
    return invert ? Binder::packedVec2(-s, 1.0f) : Binder::packedVec2(s, 0.0f);
}

uint32_t textureWord(Binder& binder, const TextureResourceSet* set, int channel)
{
    return binder.textures(set, channel);
}

uint8_t* reserve(Binder& binder, uint32_t bytes)
{
    uint8_t* p = binder.reserve(bytes);
    binder.pending = bytes;
    return p;
}

// The offset counts bytes, not words, and memcpy permits one that is not aligned.
void putWord(uint8_t* record, uint32_t byte, uint32_t v) { std::memcpy(record + byte, &v, 4); }
void putFloat(uint8_t* record, uint32_t byte, float v) { std::memcpy(record + byte, &v, 4); }

// Reads the word back first, so it must already have been written.
void orWord(uint8_t* record, uint32_t byte, uint32_t bits)
{
    uint32_t word;
    std::memcpy(&word, record + byte, 4);
    putWord(record, byte, word | bits);
}

// Cleans twice: before scaling, so that maxComponent limits the unscaled colour, and after, so
// that an overflowing product becomes FLT_MAX and a NaN becomes 0. With limit 1 and scale 3, a
// component of 2 is stored as 3.
void putColor(uint8_t* record, uint32_t byte, const float* rgb, const float* fallback, float scale, float maxComponent)
{
    for (uint32_t i = 0; i < 3; ++i)
    {
        const float component = sane(rgb[i], 0.0f, maxComponent, fallback[i]);
        putFloat(record, byte + 4 * i, sane(component * scale, 0.0f, FLT_MAX, 0.0f));
    }
}

}  // namespace srpack

MaterialRenderer rendererOf(const SceneRenderer* renderer)
{
    return renderer ? renderer->getMaterialRenderer() : MaterialRenderer::Raster;
}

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
    // The widest finite range, so these limits do not restrict mip selection.
    desc.sampler.lodMin = -std::numeric_limits<float>::max();
    desc.sampler.lodMax = std::numeric_limits<float>::max();
    return desc;
}

namespace {

SmartReference<TextureResource> loadRecordTexture(const char* path, const rux::TextureDesc& desc, uint32_t flags,
                                            bool reportErrors)
{
    SmartReference<Resource> r = TextureResource::create(path, desc, flags, reportErrors);
    // The type check is what makes the static_cast below valid.
    if (!r || r->getType() != TextureResource::kType)
        return nullptr;
    return SmartReference<TextureResource>(static_cast<TextureResource*>(r.get()));
}

}  // namespace

SmartReference<TextureResource> loadLookupTexture(const char* path, const rux::TextureDesc& desc, uint32_t flags)
{
    return loadRecordTexture(path, desc, flags, false);
}

SmartReference<TextureResource> loadDeviceTexture(const char* path, const rux::TextureDesc& desc, uint32_t flags,
                                                  bool reportErrors)
{
    // Tested first, so no load is attempted without a device.
    if (!RenderDevice::isBooted())
        return nullptr;
    return loadRecordTexture(path, desc, flags, reportErrors);
}

// The pointer refers into the resource and must not outlive it.
const rux::Texture* lookupTexture(const TextureResource* resource)
{
    if (!resource || !resource->getTexture().valid(false))
        return nullptr;
    return &resource->getTexture();
}

// Runs action when the field's texture changes to a different non-null one, then calls the earlier
// callback. Fields of other types are ignored. The callback keeps raw pointers, so data and field
// must outlive it.
void onNewTexture(MaterialSubroutineData& data, const char* fieldName, Function<void(MaterialSubroutineData&)> action)
{
    MatField* field = data.getField(fieldName);
    if (!field || (field->getType() != MatField::kTextures && field->getType() != MatField::kTexture))
        return;
    auto* base = static_cast<MatFieldTextureBase*>(field);
    MaterialSubroutineData* owner = &data;
    auto current = [base]() -> const void* {
        // A set is remade on every assignment: compare its first texture.
        if (base->getType() == MatField::kTextures) {
            const TextureResourceSet* set = static_cast<MatFieldTextures*>(base)->getTextures();
            if (!set || set->getEntries().empty())
                return nullptr;
            return set->getEntries().front().get();
        }
        return static_cast<MatFieldTexture*>(base)->getTexture();
    };
    // Starts with the present texture, so only a later change triggers action. It is shared so
    // that copies of the callback see the same memory.
    auto last = std::make_shared<const void*>(current());
    const ControlCallback previous = field->onChange;
    field->onChange = ControlCallback();
    field->onChange = [owner, action, previous, current, last](Control* sender) {
        const void* now = current();
        // A cleared field is remembered as null: A to A does nothing, but A to null to A runs
        // action again.
        if (now && now != *last)
            action(*owner);
        *last = now;
        previous(sender);
    };
}

// Replaces onChange instead of chaining it, so on the same field this must come before
// onNewTexture. With onlyWhenZero a target of 0.3 is kept, while 0 becomes 1.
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

}  // namespace qorv

namespace qorv::srpass {

// Appends without looking for duplicates, so adding a name twice lists it twice.
void add(ShaderResourceDesc& desc, const char* entry) { desc.subroutines.push_back({entry, {}}); }
void define(ShaderResourceDesc& desc, const char* name) { desc.defines.emplace_back(name); }

}  // namespace qorv::srpass
