#pragma once

// Helpers of the albedo, diffusion and transmission tests: a material made from text,
// one subroutine's record bound into a fresh binder, and its build per pass.

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineTestSupport.h"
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
    return wordsOf(pendingRecord(sub, binder, renderer, state, layer));
}

inline uint16_t referenceHalf(float v) { return truncatedHalfReference(v); }
inline uint32_t referencePair(float a, float b) { return halfPairReference(a, b); }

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
