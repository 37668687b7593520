// The parts of the renderer base that read the scene model; compiled with the scene
// model, which sits above the render library.

#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderData.h"
#include "render/SceneRenderRaster.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "material/Material.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/Scene.h"

namespace qorv {

namespace {
// Every program that makes renderers links this file: the raster renderer is available
// from the start. Tests may swap it out through setCreator.
[[maybe_unused]] const SceneRenderer::Creator kRasterBefore =
    SceneRenderer::setCreator(SceneRenderer::Raster, &SceneRenderRaster::createInstance);
}  // namespace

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

void SceneRenderer::drawRenderable(uint32_t pass, RenderState& state, const RenderableInfo& info,
    rux::RasterState* noCull)
{
    const SubMeshRenderable* sub = info.renderable;
    if (!sub || !sub->meshRenderable)
        return;
    const MeshRenderable& mesh = *sub->meshRenderable;
    Material* material = sub->overrideMaterial ? sub->overrideMaterial.get() : sub->material.get();
    MeshBuffer* buffer = mesh.meshBuffer.get();
    if (!material || !buffer || sub->range.indexCount == 0)
        return;
    const bool pushCull = !mesh.cullBackFaces && noCull;
    if (pushCull)
        rux::Render::pushRasterState(noCull);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    {
        float world[16];
        rux::Mat::multiply(rux::Mat::getModel(), mesh.transform.m, world);
        rux::Mat::load(world);
    }
    state.setMeshRenderable(&mesh);
    material->bindUniforms(pass, &state, 0);
    const int32_t draw[2] = {int32_t(info.index), info.paramOffset};
    rux::Render::setParam2i(RUX_PARAM("uDrawRenderable"), draw);
    // Materials that want barycentrics read them from emulated vertex IDs only in the
    // passes that pull vertices; the mesh streams are drawn indexed either way.
    rux::Render::setVertexLayout(&buffer->mLayout);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::drawIndexed(sub->range.indexCount, sub->range.firstIndex);
    material->unbind(pass, 0);
    rux::Mat::pop();
    if (pushCull)
        rux::Render::popRasterState();
}

}  // namespace qorv
