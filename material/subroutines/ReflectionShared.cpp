#include "material/subroutines/ReflectionShared.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "render/Binder.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"
#include "scene/SkyBoxResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace qorv {

namespace srpack {

float sane(float v, float lo, float hi, float fallback)
{
    if (std::isnan(v))
        v = fallback;
    return std::clamp(v, lo, hi);
}

int index(int v, int count) { return std::clamp(v, 0, std::max(count - 1, 0)); }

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

void putWord(uint8_t* record, uint32_t byte, uint32_t v) { std::memcpy(record + byte, &v, 4); }
void putFloat(uint8_t* record, uint32_t byte, float v) { std::memcpy(record + byte, &v, 4); }

}  // namespace srpack

rux::TextureDesc materialTextureDesc(bool sRGB)
{
    rux::TextureDesc desc;
    desc.width = desc.height = desc.depth = 1;
    desc.mipLevels = 1;
    desc.format = 9;
    desc.sRGB = sRGB;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 1;
    desc.sampler.maxAnisotropy = 4;
    desc.sampler.lodBias = 0.0f;
    desc.sampler.lodMin = -std::numeric_limits<float>::max();
    desc.sampler.lodMax = std::numeric_limits<float>::max();
    return desc;
}

SmartReference<TextureResource> loadLookupTexture(const char* path, const rux::TextureDesc& desc, uint32_t flags)
{
    SmartReference<Resource> r = TextureResource::create(path, desc, flags, false);
    if (!r || r->getType() != TextureResource::kType)
        return nullptr;
    return SmartReference<TextureResource>(static_cast<TextureResource*>(r.get()));
}

const rux::Texture* lookupTexture(const TextureResource* resource)
{
    if (!resource || !resource->getTexture().valid(false))
        return nullptr;
    return &resource->getTexture();
}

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
    auto last = std::make_shared<const void*>(current());
    const ControlCallback previous = field->onChange;
    field->onChange = ControlCallback();
    field->onChange = [owner, action, previous, current, last](Control* sender) {
        const void* now = current();
        if (now && now != *last)
            action(*owner);
        *last = now;
        previous(sender);
    };
}

namespace sruniform {

namespace {
Trace* gTrace = nullptr;

void record(Entry e)
{
    if (gTrace)
        gTrace->entries.push_back(std::move(e));
}
}  // namespace

void setFloats(const std::string& name, const float* v, uint32_t components, uint32_t count)
{
    const uint64_t hash = rux::hashShaderParamName(name.c_str());
    switch (components) {
    case 1: rux::Render::setParam1f(hash, v, count); break;
    case 2: rux::Render::setParam2f(hash, v, count); break;
    case 3: rux::Render::setParam3f(hash, v, count); break;
    default: rux::Render::setParam4f(hash, v, count); break;
    }
    Entry e;
    e.name = name;
    e.kind = 'f';
    e.floats.assign(v, v + size_t(components) * count);
    record(std::move(e));
}

void setInt(const std::string& name, int32_t v)
{
    rux::Render::setParam1i(rux::hashShaderParamName(name.c_str()), v);
    Entry e;
    e.name = name;
    e.kind = 'i';
    e.ints.push_back(v);
    record(std::move(e));
}

void setTexture(const std::string& name, const rux::Texture* texture)
{
    // A table that did not load binds nothing.
    if (!texture)
        return;
    rux::Render::setParamTex(rux::hashShaderParamName(name.c_str()), texture);
    Entry e;
    e.name = name;
    e.kind = 't';
    e.object = texture;
    record(std::move(e));
}

void setBuffer(const std::string& name, const rux::Buffer* buffer)
{
    if (!buffer)
        return;
    rux::Render::setParamBuf(rux::hashShaderParamName(name.c_str()), buffer);
    Entry e;
    e.name = name;
    e.kind = 'b';
    e.object = buffer;
    record(std::move(e));
}

Trace::Trace() { gTrace = this; }
Trace::~Trace() { gTrace = nullptr; }

const Entry* Trace::find(const std::string& name) const
{
    for (const Entry& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

std::vector<std::string> Trace::names() const
{
    std::vector<std::string> out;
    for (const Entry& e : entries)
        out.push_back(e.name);
    return out;
}

}  // namespace sruniform

Function<SkyReflection(const SkyBoxResource*)> gSkyReflectionReader;

SkyReflection readSkyReflection(const SkyBoxResource* sky)
{
    if (!sky)
        return {};
    if (gSkyReflectionReader)
        return gSkyReflectionReader(sky);
    TextureResource* cube = sky->getReflectionTexture();
    return SkyReflection{cube ? &cube->getTexture() : nullptr, sky->getBrightness()};
}

}  // namespace qorv
