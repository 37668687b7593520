#pragma once

// Test helpers of the reflection, microsurface and reflectivity classes: a material with
// one subroutine in a slot, its record as words and its build for a pass (the half-float
// reference and record capture are SubroutineTestSupport.h's).

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/ReflectionShared.h"
#include "material/subroutines/SubroutineTestSupport.h"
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
    SceneRenderOptions options;
    RenderState fallback(options);
    return wordsOf(pendingRecord(sub, binder, kind, state ? state : &fallback));
}

inline float wordFloat(uint32_t w) { return floatOf(w); }
inline uint32_t pairReference(float a, float b) { return halfPairReference(a, b, PastHalfRange::FullExponent); }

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
