#pragma once

// Test helpers of the emission, occlusion, transparency and glints classes: a material
// from text, one slot's record as words, one slot's build as names, and whether an
// entry resolves to a shader file the way the shader layer looks it up.

#include "material/Material.h"
#include "material/MaterialTestSupport.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/ShaderResource.h"

#include <cstring>
#include <string>
#include <vector>

namespace qorv::testing {

// A material holding the merge subroutine and the given "@Sub ..." blocks.
inline SmartReference<Material> materialFromText(const std::string& subs)
{
    SmartReference<Material> m(new Material());
    if (!m->fromString(("@Sub SRMerge = SRMerge\n@End\n" + subs).c_str()))
        return nullptr;
    return m;
}

// "@Sub <slot name> = <class>\n<lines>@End\n"
inline std::string subBlock(uint32_t slot, const char* className, const std::string& lines = "")
{
    return std::string("@Sub ") + MaterialSubroutine::SlotNames[slot] + " = " + className + "\n" + lines + "@End\n";
}

inline std::vector<uint32_t> recordWords(MaterialSubroutine* sub, uint32_t layer = 0,
                                         MaterialRenderer kind = MaterialRenderer::Raster,
                                         const RenderState* state = nullptr)
{
    if (!sub)
        return {};
    Binder binder;
    return wordsOf(pendingRecord(sub, binder, kind, state, layer));
}

struct BuiltNames {
    std::vector<std::string> entries;
    std::vector<std::string> defines;  // global defines
    std::vector<std::vector<std::string>> entryDefines;
};

inline BuiltNames buildNames(MaterialSubroutine* sub, MaterialPass pass)
{
    BuiltNames out;
    ShaderResourceDesc desc;
    sub->build(pass, desc);
    for (const auto& e : desc.subroutines) {
        out.entries.push_back(e.name);
        std::vector<std::string> own;
        for (const auto& d : e.defines)
            own.push_back(d.parameters.empty() ? d.name + (d.value.empty() ? "" : "=" + d.value)
                                               : d.name + "(" + d.parameters + ")=" + d.value);
        out.entryDefines.push_back(own);
    }
    for (const auto& d : desc.defines)
        out.defines.push_back(d.name);
    return out;
}

// Found as the shader layer finds it: the pixel (and compute) variant, the vertex
// variant or the shared ".sh", under data/shader/mat/.
inline bool entryResolves(const std::string& name)
{
    for (const char* ext : {".frag", ".vert", ".sh"})
        if (CodeResource::create(("data/shader/mat/" + name + ext).c_str(), false))
            return true;
    return false;
}

}  // namespace qorv::testing
