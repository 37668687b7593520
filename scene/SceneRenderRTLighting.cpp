#include "render/SkyBoxResource.h"
#include "render/pt/SPLightingRT.h"
#include "scene/Scene.h"

namespace qorv {

SPLightingRT::SPLightingRT(const Scene& scene, const SceneRenderOptions& o, const RenderableSet& renderables,
                           Slice<const Light* const> lights, bool hasFog)
    : SPLightingRT(
          SceneTraits{scene.activeSkyResource ? scene.activeSkyResource->getBrightness() : 0.0f,
                      scene.activeSkyResource && scene.activeSkyResource->getImportanceTexture() != nullptr,
                      !scene.backdrops.empty()},
          o, renderables, lights, hasFog)
{
}

}  // namespace qorv
