/*
 * Translates between component view modes, their display names and the shading flags for the
 * lighting pass. A mode is simply an index into the name table, and the flag switch uses the same
 * numbers, so a name inserted in the middle would shift both out of step.
 */
#include "render/ComponentView.h"

#include "render/RenderState.h"

#include <cstring>

namespace qorv {

const char* const sComponentViewModeNames[kComponentViewModeCount] = {
    "Full Quality", "Draft Quality", "Gray", "Untextured", "Wireframe", "Alpha Mask", "Depth", "Incidence",
    "Normals", "Position", "Velocity", "Material ID", "Object ID", "Albedo", "Displacement", "Emissive",
    "Gloss", "Metalness", "Reflectivity", "Roughness", "Transparency", "Ambient Occlusion", "Lighting (Direct)",
    "Lighting (Indirect)", "Diffuse (Complete)", "Diffuse (Direct)", "Diffuse (Indirect)", "Specular (Complete)",
    "Specular (Direct)", "Specular (Indirect)", "Spatial Hash",
};

bool findComponentViewIdx(const char* name, ComponentViewMode& mode)
{
    if (name)
        for (uint32_t i = 0; i < kComponentViewModeCount; ++i)
            if (std::strcmp(name, sComponentViewModeNames[i]) == 0) {
                mode = i;
                return true;
            }
    // A failed lookup still writes `mode`, so the caller's earlier value is lost.
    mode = 0;
    return false;
}

const char* getComponentViewName(ComponentViewMode mode)
{
    return mode < kComponentViewModeCount ? sComponentViewModeNames[mode] : "";
}

uint32_t getComponentShadingFlags(ComponentViewMode mode, const ComponentModeOptions& o, uint32_t extra)
{
    const auto bit = [](bool b) { return b ? 1u : 0u; };
    switch (mode) {
    // Options add single bits to a fixed base: with both set, 14 | 1 | 16 = 31, with neither 14.
    // The cases that take `extra` mask the result back to 8 bits.
    case 22: return 14u | bit(o.lpDA) | bit(o.lpDS) * 16u;
    case 23: return (62u | extra) & 0xffu;
    case 24: return 18u | bit(o.lpdA);
    case 25: return 2u | bit(o.lpDdA) | bit(o.lpDdS) * 16u;
    case 26: return (26u | extra) & 0xffu;
    case 27: return 4u | bit(o.lpsTs) * 32u;
    case 28: return 4u;
    case 29: return (12u | extra | bit(o.lpIsTs) * 32u) & 0xffu;
    default: return 255u;
    }
}

}  // namespace qorv
