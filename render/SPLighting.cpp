/*
 * Turns the shapes found in a light list into flag bits, and the flag bits into shader defines.
 * Null lights are skipped.
 */
#include "render/SPLighting.h"

#include "render/Light.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

SPLighting::SPLighting(Slice<const Light* const> lights)
{
    for (const Light* light : lights) {
        if (!light)
            continue;
        // Shapes other than 0 and 1 set no flag, and repeated shapes set the same bit again.
        if (light->shape == 0)
            flags |= SceneHasSphereLights;
        else if (light->shape == 1)
            flags |= SceneHasRectLights;
    }
}

void SPLighting::makeDesc(ShaderResourceDesc& desc) const
{
    if (flags & IndirectLightingMask)
        desc.defines.emplace_back("IndirectLightingMask");
    if (flags & SceneHasSphereLights)
        desc.defines.emplace_back("SceneHasSphereLights");
    if (flags & SceneHasRectLights)
        desc.defines.emplace_back("SceneHasRectLights");
}

}  // namespace qorv
