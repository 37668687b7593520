// The parts of the renderer base that read the scene model; compiled with the scene
// model, which sits above the render library.

#include "render/RenderState.h"
#include "render/SceneRenderData.h"
#include "render/SceneRenderer.h"
#include "scene/Scene.h"

namespace qorv {

SceneRenderer::SceneRenderer(const SceneRendererDesc& desc, MaterialRenderer kind)
    : mDesc(desc), mRenderData(std::make_shared<SceneRenderData>(kind)), mMaterialRenderer(kind)
{
    createDeviceStates();
}

void SceneRenderer::onUpdate(const Scene& scene, const SceneRenderOptions& options, bool keepHistory)
{
    mLastSceneChange = scene.changeCount;
    if (!options.finalRender)
        resetAccumulation(options, 0, options.discardHistory || !keepHistory);
}

bool SceneRenderer::needsUpdate(const Scene& scene) const
{
    return mLastSceneChange < scene.changeCount;
}

}  // namespace qorv
