// The parts of the render state that read the scene. Compiled with the scene model,
// which sits above the render core's own library.

#include "render/RenderState.h"

#include "scene/EnvironmentSceneObjects.h"
#include "scene/Scene.h"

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
        // The sky stand-in carries no background colour or settings of its own yet:
        // the defaults are taken, drawn for interactive views only.
        skySettings = SkyRenderSettings();
        skySettings.interactive = !options->finalRender;
    }
}

void RenderState::setMeshRenderable(const MeshRenderable* r)
{
    if (!r)
        return;
    meshTransform = r->restTransform;
    meshPreviousTransform = r->previousTransform;
    meshBuffer = r->meshBuffer.get();
    meshBuffer2 = r->deformedMeshBuffer.get();
    meshLocalBounds = r->localBounds;
    meshWorldBounds = r->worldBounds;
    meshObjectId = r->ownerId;
    meshIsHair = r->hairStrands;
}

}  // namespace qorv
