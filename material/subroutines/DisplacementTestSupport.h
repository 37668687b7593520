#pragma once

// Shared by the displacement, surface and texture subroutine tests: materials from text,
// one record bound through a binder, words read back, and a reference half conversion
// that truncates by searching the half values rather than by shifting bits.

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::testing {

// The value of a half code (sign, 5-bit exponent, 10-bit fraction).
inline float halfValue(uint16_t code)
{
    const int exponent = (code >> 10) & 0x1f;
    const int fraction = code & 0x3ff;
    const float magnitude =
        exponent == 0 ? std::ldexp(float(fraction), -24) : std::ldexp(float(1024 + fraction), exponent - 25);
    return (code & 0x8000) ? -magnitude : magnitude;
}

// The largest finite half whose magnitude does not exceed |v|, with v's sign.
inline uint16_t halfTruncatedReference(float v)
{
    if (std::isnan(v))
        return 0;
    const uint16_t sign = std::signbit(v) ? 0x8000 : 0;
    const float a = std::fabs(v);
    uint16_t lo = 0, hi = 0x7bff;
    while (lo < hi) {
        const uint16_t mid = uint16_t((lo + hi + 1) / 2);
        if (halfValue(mid) <= a)
            lo = mid;
        else
            hi = uint16_t(mid - 1);
    }
    return uint16_t(sign | lo);
}

inline uint32_t halfPairReference(float low, float high)
{
    return uint32_t(halfTruncatedReference(low)) | (uint32_t(halfTruncatedReference(high)) << 16);
}

inline uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A material from subroutine blocks (a merge block is added).
inline SmartReference<Material> materialFrom(const std::string& blocks)
{
    SmartReference<Material> m(new Material());
    const std::string text = blocks + "@Sub SRMerge = SRMerge\n@End\n";
    EXPECT_TRUE(m->fromString(text.c_str()));
    return m;
}

// One subroutine's record for one layer: the bytes it left pending (empty when it wrote
// nothing).
struct Record {
    std::vector<uint8_t> bytes;
    uint32_t word(uint32_t offset) const
    {
        uint32_t w = 0;
        if (offset + 4 <= bytes.size())
            std::memcpy(&w, bytes.data() + offset, 4);
        return w;
    }
    float real(uint32_t offset) const
    {
        const uint32_t w = word(offset);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
};

inline Record bindRecord(MaterialSubroutine* sub, MaterialRenderer kind, const RenderState& state, uint32_t layer = 0,
                         Binder* shared = nullptr)
{
    Binder local;
    Binder& binder = shared ? *shared : local;
    SceneRenderer renderer(kind);
    const uint32_t start = binder.used;
    sub->bindParams(&renderer, binder, &state, layer, sub->getLayerData(layer));
    Record r;
    r.bytes.assign(binder.params.data() + start, binder.params.data() + start + binder.pending);
    return r;
}

inline std::vector<std::string> entryNames(const ShaderResourceDesc& desc)
{
    std::vector<std::string> out;
    for (const auto& s : desc.subroutines)
        out.push_back(s.name);
    return out;
}

inline std::vector<std::string> defineNames(const ShaderResourceDesc& desc)
{
    std::vector<std::string> out;
    for (const auto& d : desc.defines)
        out.push_back(d.name);
    return out;
}

// Whether the shader layer finds an entry's file for a stage ("frag" or "vert"), as it
// looks one up: the stage's extension first, then ".sh".
inline bool entryResolves(const std::string& entry, const char* extension)
{
    for (const char* ext : {extension, "sh"}) {
        const std::string path = "data/shader/mat/" + entry + "." + ext;
        if (CodeResource::create(path.c_str(), false))
            return true;
    }
    return false;
}

}  // namespace qorv::testing
