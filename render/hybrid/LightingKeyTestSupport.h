#pragma once

// What the lighting permutation tests share: the defines a permutation gives, and the
// lights they run through both permutations (a point light without area, a rectangular
// spot with area and a sun disk without area).

#include "render/Light.h"
#include "render/ShaderPermutation.h"
#include "rux/src/ShaderResource.h"

#include <string>
#include <vector>

namespace qorv::testing {

// "NAME", or "NAME=VALUE" for a define with a value, in the permutation's order.
inline std::vector<std::string> permutationDefines(const ShaderPermutation& permutation)
{
    ShaderResourceDesc desc;
    permutation.makeDesc(desc);
    std::vector<std::string> names;
    for (const auto& define : desc.defines)
        names.push_back(define.value.empty() ? define.name : define.name + "=" + define.value);
    return names;
}

struct LightingKeyLights {
    LightingKeyLights()
    {
        point.type = Light::Omni;
        point.shape = Light::Sphere;
        point.sphereDiameter = 0.0f;
        areaSpot.type = Light::Spot;
        areaSpot.shape = Light::Rectangle;
        areaSpot.rectLength[0] = areaSpot.rectLength[1] = 1.0f;
        sun.type = Light::Directional;
        sun.shape = Light::Sphere;
        sun.sphereDiameter = 0.0f;
    }
    Light point;
    Light areaSpot;
    Light sun;
};

}  // namespace qorv::testing
