/*
 * Reduces a scene to its sky and backdrop traits, which the delegated constructor takes in the
 * scene's place.
 */
#include "render/SkyBoxResource.h"
#include "render/pt/SPLightingRT.h"
#include "scene/Scene.h"

namespace qorv {

LightingKey::SceneTraits LightingKey::traitsOf(const Scene& scene)
{
    // Without an active sky, brightness is 0 and the importance flag false; both checks precede
    // the dereference.
    return SceneTraits{scene.activeSkyResource ? scene.activeSkyResource->getBrightness() : 0.0f,
                       scene.activeSkyResource && scene.activeSkyResource->getImportanceTexture() != nullptr,
                       !scene.backdrops.empty()};
}

SPLightingRT::SPLightingRT(const Scene& scene, const SceneRenderOptions& o, const RenderableSet& renderables,
                           Slice<const Light* const> lights, bool hasFog)
    : SPLightingRT(traitsOf(scene), o, renderables, lights, hasFog)
{
}

}  // namespace qorv
