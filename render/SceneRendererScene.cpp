// The parts of the renderer base that read the scene model; compiled with the scene
// model, which sits above the render library.

#include "geometry/MeshBuffer.h"
#include "material/Material.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderComponentView.h"
#include "render/SceneRenderData.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/Scene.h"

namespace qorv {

using namespace rux::literals;

namespace {

// The renderers that live with the scene model make themselves known to the factory,
// which sits below them.
const bool kCreatorsRegistered = [] {
    SceneRenderer::setCreator(SceneRenderer::ComponentView, &SceneRenderComponentView::createRenderer);
    return true;
}();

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
                                   const rux::RasterState& noCull)
{
    const SubMeshRenderable* r = info.renderable;
    const MeshRenderable* mesh = r ? r->meshRenderable : nullptr;
    Material* material = r ? (r->overrideMaterial ? r->overrideMaterial.get() : r->material.get()) : nullptr;
    if (!mesh || !mesh->meshBuffer || !material)
        return;
    const MeshBuffer& buffer = *mesh->meshBuffer;
    const bool keepBackFaces = !mesh->cullBackFaces;
    if (keepBackFaces)
        rux::Render::pushRasterState(const_cast<rux::RasterState*>(&noCull));
    const int previousMode = rux::Mat::getMode();
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(mesh->transform.m);
    state.setMeshRenderable(mesh);
    material->bindUniforms(pass, &state, 0);
    const int32_t draw[2] = {int32_t(info.index), info.paramOffset};
    rux::Render::setParam2i("uDrawRenderable"_sp, draw);
    // Passes that need barycentrics are the traced prepasses, which these raster draws
    // never run: every draw goes through the mesh's own index buffer.
    rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&buffer.mLayout));
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::drawIndexed(r->range.indexCount, r->range.firstIndex);
    material->unbind(pass, 0);
    rux::Mat::pop();
    rux::Mat::setMode(previousMode);
    if (keepBackFaces)
        rux::Render::popRasterState();
}

void SceneRenderer::renderBackground(const Scene& scene, const SceneRenderOptions& options,
                                     const rux::Output* output) const
{
    // The sky object carries no background colour or sky drawing of its own yet: a
    // visible sky clears to the options' colour, as in its plain-colour mode.
    const bool skyVisible = scene.activeSkyResource && scene.sky && !scene.sky->hidden;
    rux::Render::pushProfileGroup("Background");
    rux::Render::setOutput(const_cast<rux::Output*>(output));
    if (skyVisible)
        rux::Render::clear(rux::CLEAR_COLOR0, options.bgcolor[0], options.bgcolor[1], options.bgcolor[2], 0.0f);
    else
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::popProfileGroup();
}

}  // namespace qorv
