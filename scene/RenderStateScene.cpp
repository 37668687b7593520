// The parts of the render state that read the scene (the render core sits below the
// scene model).

#include "render/RenderState.h"

#include "scene/EnvironmentSceneObjects.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"

namespace qorv {

RenderState::RenderState(const SceneRenderOptions& o, const Scene* s, uint64_t accumulatedSamples,
                         uint32_t frameOffset)
{
    init(o, accumulatedSamples, frameOffset);
    if (s)
        setScene(s);
}

void RenderState::setScene(const Scene* s)
{
    scene = s;
    if (!s)
        return;
    s->findBounds(sceneBounds);
    skyResource = s->activeSkyResource;
    sceneHasBackdrops = !s->backdrops.empty();
    if (s->sky && options && options->useSceneBackground) {
        // The active sky's backdrop settings; final renders are not dithered.
        skySettings = s->sky->getRenderSettings();
        skySettings.dither = !options->finalRender;
        // The sky's colour is the backdrop of mode Color and the clear colour.
        const vec4& colour = s->sky->getBackgroundColor();
        backgroundColor[0] = colour.x;
        backgroundColor[1] = colour.y;
        backgroundColor[2] = colour.z;
    }
}

}  // namespace qorv
