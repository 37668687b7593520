// The parts of the renderer base that read the scene model; compiled with the scene
// model, which sits above the render library.

#include "geometry/MeshBuffer.h"
#include "material/Material.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderComponentView.h"
#include "render/SceneRenderData.h"
#include "render/SceneRenderRaster.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "render/ShapeRender.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/Scene.h"

#include <algorithm>

namespace qorv {

using namespace rux::literals;

namespace {
// Every program that makes renderers links this file: the renderers that live with the
// scene model make themselves known to the factory, which sits below them. Tests may
// swap them out through setCreator.
const bool kCreatorsRegistered = [] {
    // Runs during static initialisation and writes straight into the factory's table. Types
    // without an entry make create log an error and return null.
    SceneRenderer::setCreator(SceneRenderer::Raster, &SceneRenderRaster::createInstance);
    SceneRenderer::setCreator(SceneRenderer::ComponentView, &SceneRenderComponentView::createRenderer);
    return true;
}();
}  // namespace

// Copying the description shares ownership of both back ends, so they live at least as long as
// this renderer.
SceneRenderer::SceneRenderer(const SceneRendererDesc& desc, MaterialRenderer kind)
    : mDesc(desc), mRenderData(std::make_shared<SceneRenderData>(kind)), mMaterialRenderer(kind)
{
    createDeviceStates();
}

void SceneRenderer::onUpdate(const Scene& scene, const SceneRenderOptions& options, bool keepHistory)
{
    mLastSceneChange = scene.changeCount;
    // A final render keeps its counts, seed and denoise history across updates. Otherwise the
    // count restarts at frame offset 0, and the denoise restart is a hard one if either the
    // options or the caller refuses the history.
    if (!options.finalRender)
        resetAccumulation(options, 0, options.discardHistory || !keepHistory);
}

bool SceneRenderer::needsUpdate(const Scene& scene) const
{
    // Relies on the change counter only growing. A renderer that was never updated holds 0, so any
    // scene with a counted change asks for an update.
    return mLastSceneChange < scene.changeCount;
}

void SceneRenderer::drawRenderable(uint32_t pass, RenderState& state, const RenderableInfo& info,
    rux::RasterState* noCull)
{
    const SubMeshRenderable* sub = info.renderable;
    // This and the next check return before anything is pushed, so a skipped renderable leaves the
    // matrix and raster stacks balanced.
    if (!sub || !sub->meshRenderable)
        return;
    const MeshRenderable& mesh = *sub->meshRenderable;
    // An override material wins over the mesh's own; the draw is skipped only when the chosen one
    // is null.
    Material* material = sub->overrideMaterial ? sub->overrideMaterial.get() : sub->material.get();
    MeshBuffer* buffer = mesh.meshBuffer.get();
    if (!material || !buffer || sub->range.indexCount == 0)
        return;
    // Remembered so that the pop at the end matches the push exactly; a null noCull leaves the
    // current raster state in force.
    const bool pushCull = !mesh.cullBackFaces && noCull;
    if (pushCull)
        rux::Render::pushRasterState(noCull);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    {
        float world[16];
        // The product replaces the pushed copy, so the caller's model matrix returns with the pop.
        // Under the identity pushCamera leaves, it is simply the mesh transform.
        rux::Mat::multiply(rux::Mat::getModel(), mesh.transform.m, world);
        rux::Mat::load(world);
    }
    // The mesh goes into the state first because bindUniforms is handed that state.
    state.setMeshRenderable(&mesh);
    material->bindUniforms(pass, &state, 0);
    // Passes the record offset as it stands, possibly negative; setMaterialRecord is the one that
    // clamps it to 0.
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

void SceneRenderer::setMaterialRecord(const SceneRenderData& data, const RenderableInfo& info)
{
    // An out-of-range group index, like a group without a parameter buffer, ends in a stride of 0
    // and therefore word 0.
    const SceneRenderData::ShadingGroup* group =
        info.shadingGroup < data.groups.size() ? &data.groups[info.shadingGroup] : nullptr;
    // The render data counts whole records; the shaders address words.
    const uint32_t stride = group && group->materialParams ? group->materialParams->getDesc().shaderStride : 0;
    // The stride is in bytes and a word has four: record 3 with a stride of 32 starts at word 24.
    // A negative offset is treated as record 0.
    rux::Render::setParam1i(RUX_PARAM("uMaterialRecord"), int32_t(uint32_t(std::max(info.paramOffset, 0)) * stride / 4));
}

void SceneRenderer::renderBackground(const Scene& scene, const SceneRenderOptions& options,
                                     const rux::Output* output) const
{
    float colour[3] = {options.bgcolor[0], options.bgcolor[1], options.bgcolor[2]};
    SkyRenderSettings settings;
    // Colour mode is the starting point, so without a scene background the sky is never drawn and
    // the options' colour is used.
    settings.mode = SkyRenderSettings::Color;
    if (scene.sky && options.useSceneBackground) {
        settings = scene.sky->getRenderSettings();
        const vec4& c = scene.sky->getBackgroundColor();
        colour[0] = c.x, colour[1] = c.y, colour[2] = c.z;
    }
    // Set after the sky's settings are copied in, since that assignment would overwrite it.
    settings.dither = !options.finalRender;

    rux::Render::pushProfileGroup("Background");
    rux::Render::setOutput(const_cast<rux::Output*>(output));
    const bool skyVisible = scene.activeSkyResource && scene.sky && !scene.sky->hidden;
    // An orthographic view has no direction to look the sky up by: it shows the colour.
    bool drawn = false;
    if (skyVisible && settings.mode != SkyRenderSettings::Color && !options.view.isOrthographic()) {
        // No jitter here, so the backdrop's projection does not shift from sample to sample.
        pushCamera(options.view, 0.0f, vec2(0.0f, 0.0f));
        rux::Render::setViewRect(rux::Render::getOutputRect());
        // A false result falls through to the colour clear below, so a visible sky that could not
        // draw still leaves a defined background.
        drawn = scene.activeSkyResource->drawBackground(settings);
        popCamera();
    }
    // The clear is skipped only when the backdrop was drawn. A hidden or absent sky ignores the
    // colour and takes the branch below.
    if (skyVisible && !drawn)
        rux::Render::clear(rux::CLEAR_COLOR0, colour[0], colour[1], colour[2], 0.0f);
    else if (!skyVisible)
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::popProfileGroup();
}

void SceneRenderer::renderWireframe(const Scene& scene, const SceneRenderOptions& options, const vec2& jitter,
                                    const rux::Output* mainOutput, const rux::Output* wireOutput) const
{
    const bool wireMode = options.componentViewMode == 4;
    const bool wires = options.drawWireframe || wireMode;
    const bool guides = options.drawGuides && !scene.guideRenderables.empty();
    // Returning here also avoids creating the shape renderer for frames that draw no lines.
    if (!wires && !guides)
        return;
    if (!mShapeRender)
        mShapeRender = std::make_shared<ShapeRender>();
    // A small negative depth parameter pulls the lines in front of the surfaces they lie on.
    pushCamera(options.view, -2.0f, jitter);
    // Base state for both passes: lines are tested against the scene's depth without writing any,
    // so they do not hide one another.
    rux::Render::pushDepthStencilState(mDepthTestState.get());
    // A wire output that is null or the same as the main one counts as not separate, and the wires
    // go into the main output.
    const bool separate = wireOutput && wireOutput != mainOutput;
    rux::Render::setOutput(const_cast<rux::Output*>(separate ? wireOutput : mainOutput));
    rux::Render::setViewRect(rux::Render::getOutputRect());
    if (wires) {
        // Only the wireframe mode can show hidden lines. A wire overlay in mode 0 stays
        // depth-tested, while mode 4 with wireframeCull off draws every edge.
        const bool throughSurfaces = wireMode && !options.componentOptions.wireframeCull;
        if (throughSurfaces) {
            // Stacked over the depth-test state, and popped before the guides so that they are
            // depth-tested again.
            rux::Render::pushDepthStencilState(mNoDepthState.get());
            rux::Render::pushRasterState(mNoCullRasterState.get());
        }
        rux::Render::pushProfileGroup("Wireframe");
        ShapeRender::Options wire;
        for (int i = 0; i < 4; ++i)
            wire.color[i] = options.wireframeColor[i];
        // Tells the shape renderer which of the two outputs it is drawing into.
        wire.secondaryOutput = separate ? 1 : 0;
        wire.wireframe = 1;
        mShapeRender->render(Slice<const SubMeshRenderable* const>(scene.meshRenderables.data(),
                                                                   scene.meshRenderables.size()),
                             wire);
        rux::Render::popProfileGroup();
        if (throughSurfaces) {
            rux::Render::popRasterState();
            rux::Render::popDepthStencilState();
        }
    }
    // Done even when no guides follow, so the main output is the one left bound.
    rux::Render::setOutput(const_cast<rux::Output*>(mainOutput));
    if (guides) {
        rux::Render::pushProfileGroup("Wireframe Guides");
        ShapeRender::Options yellow;
        // Only blue is changed; the yellow depends on the default values of the other components.
        yellow.color[2] = 0.0f;
        yellow.wireframe = 1;
        mShapeRender->render(Slice<const SubMeshRenderable* const>(scene.guideRenderables.data(),
                                                                   scene.guideRenderables.size()),
                             yellow);
        rux::Render::popProfileGroup();
    }
    // Undoes the base depth state and then the camera, in reverse order of the pushes; the early
    // return above comes before both.
    rux::Render::popDepthStencilState();
    popCamera();
}

}  // namespace qorv
