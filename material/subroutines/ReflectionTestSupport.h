#pragma once

// Test helpers of the reflection, microsurface and reflectivity classes: a material with
// one subroutine in a slot, its record as words, its build for a pass, and a truncating
// half-float reference computed by arithmetic (not by bit manipulation).

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::testing {

// A material holding `className` in `slot` (and the merge it needs).
inline SmartReference<Material> materialWith(uint32_t slot, const char* className)
{
    SmartReference<Material> m(new Material());
    const std::string text = std::string("@Sub ") + MaterialSubroutine::SlotNames[slot] + " = " + className +
                             "\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";
    m->fromString(text.c_str());
    return m;
}

template <class Data>
Data* layerData(Material* m, uint32_t slot)
{
    MaterialSubroutine* s = m ? m->getSubroutine(slot) : nullptr;
    return s ? dynamic_cast<Data*>(s->getLayerData(0)) : nullptr;
}

// The record one bindParams writes for layer 0, as 32-bit words.
inline std::vector<uint32_t> recordWords(MaterialSubroutine* sub, MaterialRenderer kind = MaterialRenderer::Raster,
                                         const RenderState* state = nullptr)
{
    Binder binder;
    SceneRenderer renderer(kind);
    SceneRenderOptions options;
    RenderState fallback(options);
    sub->bindParams(&renderer, binder, state ? state : &fallback, 0, sub->getLayerData(0));
    const uint32_t bytes = uint32_t(binder.pending);
    binder.commit();
    std::vector<uint32_t> words(bytes / 4);
    if (bytes)
        std::memcpy(words.data(), binder.params.data(), bytes);
    return words;
}

inline float wordFloat(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// IEEE half of f by truncation: normal halves keep floor(mantissa x 1024), exponents past
// the largest finite one saturate to the all-ones exponent, subnormals are
// floor(|f| x 2^24), and anything below 2^-24 is a signed zero.
inline uint16_t truncatedHalfReference(float f)
{
    const uint16_t sign = std::signbit(f) ? 0x8000 : 0;
    const double a = std::fabs(double(f));
    if (a < std::ldexp(1.0, -24))
        return sign;
    int k = 0;
    std::frexp(a, &k);
    const int e = k - 1;  // a = 1.m x 2^e
    if (e < -14)
        return uint16_t(sign | uint16_t(std::floor(a * std::ldexp(1.0, 24))));
    const uint32_t mantissa = uint32_t(std::floor((a / std::ldexp(1.0, e) - 1.0) * 1024.0));
    const uint32_t field = uint32_t(std::min(e + 15, 31));
    return uint16_t(sign | (field << 10) | mantissa);
}

inline uint32_t pairReference(float a, float b)
{
    return uint32_t(truncatedHalfReference(a)) | (uint32_t(truncatedHalfReference(b)) << 16);
}

struct Built {
    std::vector<std::string> entries;
    std::vector<std::string> defines;                  // global, "NAME" or "NAME=VALUE"
    std::vector<std::vector<std::string>> entryDefines;  // per entry, "NAME(P)=VALUE"
};

inline std::string defineText(const ShaderResourceDesc::Define& d)
{
    std::string s = d.name;
    if (!d.parameters.empty())
        s += "(" + d.parameters + ")";
    if (!d.value.empty())
        s += "=" + d.value;
    return s;
}

inline Built built(MaterialSubroutine* sub, MaterialPass pass)
{
    ShaderResourceDesc desc;
    sub->build(pass, desc);
    Built b;
    for (const auto& e : desc.subroutines) {
        b.entries.push_back(e.name);
        b.entryDefines.emplace_back();
        for (const auto& d : e.defines)
            b.entryDefines.back().push_back(defineText(d));
    }
    for (const auto& d : desc.defines)
        b.defines.push_back(defineText(d));
    return b;
}

// The defines an entry with these functions gets in a secondary slot.
inline std::vector<std::string> secondaryDefines(const std::vector<std::string>& functions)
{
    std::vector<std::string> out = {"_p(name)=name##Secondary", "SUBROUTINE_SECONDARY"};
    for (const auto& f : functions)
        out.push_back(f + "=" + f + "Secondary");
    return out;
}

}  // namespace qorv::testing
