#pragma once

// Helpers of the albedo, diffusion and transmission tests: a material made from text,
// one subroutine's record bound into a fresh binder, and its build per pass.

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/ShaderResource.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::testing {

// A material holding one subroutine block ("@Sub SLOT = CLASS\n" + field lines) and
// the merge subroutine every material needs.
inline SmartReference<Material> materialFromBlock(const char* slotName, const char* className, const std::string& lines)
{
    SmartReference<Material> m(new Material());
    const std::string text = std::string("@Sub ") + slotName + " = " + className + "\n" + lines + "@End\n@Sub SRMerge = SRMerge\n@End\n";
    if (!m->fromString(text.c_str()))
        return nullptr;
    return m;
}

// The record the slot's subroutine writes for layer 0, as 32-bit words.
inline std::vector<uint32_t> recordWords(MaterialSubroutine* sub, MaterialRenderer renderer, const RenderState* state,
                                         uint32_t layer = 0)
{
    Binder binder;
    SceneRenderer r(renderer);
    sub->bindParams(&r, binder, state, layer, sub->getLayerData(layer));
    std::vector<uint32_t> words(binder.pending / 4);
    if (!words.empty())
        std::memcpy(words.data(), binder.params.data(), binder.pending);
    return words;
}

inline uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float floatOf(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The largest-magnitude half not above |v| (truncation toward zero), found by search
// over the decoded halves rather than by bit manipulation.
inline uint16_t referenceHalf(float v)
{
    if (std::isnan(v))
        return 0x7e00;
    const uint16_t sign = std::signbit(v) ? 0x8000 : 0;
    const double a = std::fabs(double(v));
    if (std::isinf(v))
        return uint16_t(sign | 0x7c00);
    auto decode = [](uint16_t h) {
        const int e = (h >> 10) & 31;
        const int m = h & 1023;
        return e == 0 ? std::ldexp(double(m), -24) : std::ldexp(1.0 + m / 1024.0, e - 15);
    };
    uint16_t lo = 0, hi = 0x7bff;  // finite magnitudes are ordered like their bits
    while (lo < hi) {
        const uint16_t mid = uint16_t((lo + hi + 1) / 2);
        if (decode(mid) <= a)
            lo = mid;
        else
            hi = uint16_t(mid - 1);
    }
    return uint16_t(sign | lo);
}

inline uint32_t referencePair(float a, float b) { return uint32_t(referenceHalf(a)) | uint32_t(referenceHalf(b)) << 16; }

struct Built {
    std::vector<std::string> entries;
    std::vector<std::string> defines;
};

inline Built buildPass(MaterialSubroutine* sub, MaterialPass pass)
{
    ShaderResourceDesc desc;
    sub->build(pass, desc);
    Built b;
    for (const auto& s : desc.subroutines)
        b.entries.push_back(s.name);
    for (const auto& d : desc.defines)
        b.defines.push_back(d.name);
    return b;
}

}  // namespace qorv::testing
