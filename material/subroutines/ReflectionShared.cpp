/*
 * Sends uniforms to rux::Render under hashed names and, while a Trace is open, appends a copy of
 * each to it. The device call comes first and does not depend on the trace. The sky reader at the
 * end yields a cube and brightness, either from a replaceable hook or from the sky resource.
 */
#include "material/subroutines/ReflectionShared.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "render/Binder.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace qorv {

namespace sruniform {

namespace {
// Points at the open trace without owning it; null means nothing is recorded. There is one
// pointer, so traces are not stacked.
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
    // Any count other than 1, 2 or 3 is sent as four-component vectors.
    default: rux::Render::setParam4f(hash, v, count); break;
    }
    Entry e;
    e.name = name;
    e.kind = 'f';
    // Copies the values, so the entry outlives the caller's array; 3 components with a count of 2
    // read 6 floats from v.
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
    // Kept as a bare address for comparison; the entry does not keep the texture alive.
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
    // Returns the earliest entry when a name was set more than once. The pointer goes into the
    // vector, so a later recorded uniform may invalidate it.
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
    // Tested before the hook, so a reader is never called with null; the result is no cube and
    // brightness 1.
    if (!sky)
        return {};
    if (gSkyReflectionReader)
        return gSkyReflectionReader(sky);
    TextureResource* cube = sky->getReflectionTexture();
    // A sky without a cube still reports its own brightness.
    return SkyReflection{cube ? &cube->getTexture() : nullptr, sky->getBrightness()};
}

}  // namespace qorv
