// The parts of the renderer base that read the scene model (the render core sits below
// it), and the registration of the renderers that read it.

#include "geometry/MeshBuffer.h"
#include "gui/GUIDraw.h"
#include "material/Material.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "scene/SceneRenderComponentView.h"
#include "scene/SceneRenderHybrid.h"
#include "render/raster/SceneRenderData.h"
#include "scene/SceneRenderRT.h"
#include "scene/SceneRenderRTAO.h"
#include "scene/SceneRenderRaster.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "render/FrameBacking.h"
#include "render/ShapeRender.h"
#include "render/ToolState.h"
#include "render/TraceableScene.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/Scene.h"
#include "render/VPDrawParams.h"
#include "render/VPGuides.h"

#include <algorithm>

namespace qorv {

using namespace rux::literals;

namespace {
// Every program that makes renderers links this file: the renderers that live with the
// scene model make themselves known to the factory, which sits below them. Tests may
// swap them out through setCreator.
const bool kCreatorsRegistered = [] {
    // The lambda exists for its side effect: initialising the constant runs these calls once
    // during static initialisation. Whatever storage setCreator writes to must therefore be usable
    // that early.
    SceneRenderer::setCreator(SceneRenderer::Raster, &SceneRenderRaster::createInstance);
    SceneRenderer::setCreator(SceneRenderer::ComponentView, &SceneRenderComponentView::createRenderer);
    SceneRenderer::setCreator(SceneRenderer::Hybrid, &SceneRenderHybrid::createInstance);
    SceneRenderer::setCreator(SceneRenderer::RT, &SceneRenderRT::createInstance);
    SceneRenderer::setCreator(SceneRenderer::RTAO, &SceneRenderRTAO::createInstance);
    return true;
}();
}  // namespace

// The same kind goes into the render data and into mMaterialRenderer, from which renderUI later
// picks its depth prepass. The two must stay equal, because that prepass binds shading groups from
// this render data.
SceneRenderer::SceneRenderer(const SceneRendererDesc& desc, MaterialRenderer kind)
    : mDesc(desc), mRenderData(std::make_shared<SceneRenderData>(kind)), mMaterialRenderer(kind)
{
    createDeviceStates();
}

namespace {
// A scene without a traced structure reads as stamp 0, so one that appears later with another
// stamp counts as a change in needsUpdate.
uint64_t tracedListStampOf(const Scene& scene)
{
    const TraceableScene* traced = scene.getTraceableScene();
    return traced ? traced->getTracedListStamp() : 0;
}
}  // namespace

// Records how much of the scene this renderer has taken in. needsUpdate compares against these
// values, so an update that failed to store them would be asked for again and again.
void SceneRenderer::onUpdate(const Scene& scene, const SceneRenderOptions& options, bool keepHistory)
{
    mLastSceneChange = scene.changeCount;
    if (gathersTracedScene())
        mLastTracedListStamp = tracedListStampOf(scene);
    // A final render skips the reset altogether, even with discardHistory set. Otherwise
    // accumulation restarts, and the history goes too if either the options or the caller asks for
    // it.
    if (!options.finalRender)
        resetAccumulation(options, 0, options.discardHistory || !keepHistory);
}

// The change count is tested for growth, the stamp for any difference. With 7 stored, a scene at 8
// needs an update; at 7 it needs one only if this renderer gathers the traced scene and the stamp
// moved.
bool SceneRenderer::needsUpdate(const Scene& scene) const
{
    // The traced structure is built in the tick after the change that asks for it (a
    // renderer made in between found it empty) and again after a bake traced a subset.
    return mLastSceneChange < scene.changeCount ||
           (gathersTracedScene() && mLastTracedListStamp != tracedListStampOf(scene));
}

// Ends in one of three ways: the sky resource draws, the output is cleared to the chosen colour,
// or, without a visible sky, it is cleared to black. The given output stays current on return.
void SceneRenderer::renderBackground(const Scene& scene, const SceneRenderOptions& options,
                                     const rux::Output* output) const
{
    float colour[3] = {options.bgcolor[0], options.bgcolor[1], options.bgcolor[2]};
    SkyRenderSettings settings;
    settings.mode = SkyRenderSettings::Color;
    // Without useSceneBackground the mode stays Color, which also blocks the sky draw below, so a
    // visible sky then gives a flat options.bgcolor.
    if (scene.sky && options.useSceneBackground) {
        settings = scene.sky->getRenderSettings();
        const vec4& c = scene.sky->getBackgroundColor();
        colour[0] = c.x, colour[1] = c.y, colour[2] = c.z;
    }
    // Set after the sky's settings are copied, since that assignment would overwrite it.
    settings.dither = !options.finalRender;

    rux::Render::pushProfileGroup("Background");
    rux::Render::setOutput(const_cast<rux::Output*>(output));
    const bool skyVisible = scene.activeSkyResource && scene.sky && !scene.sky->hidden;
    // An orthographic view has no direction to look the sky up by: it shows the colour.
    bool drawn = false;
    if (skyVisible && settings.mode != SkyRenderSettings::Color && !options.view.isOrthographic()) {
        pushCamera(options.view, 0.0f, vec2(0.0f, 0.0f));
        rux::Render::setViewRect(rux::Render::getOutputRect());
        drawn = scene.activeSkyResource->drawBackground(settings);
        popCamera();
    }
    // This also catches a drawBackground that returned false, so the output is not left with old
    // contents. Both clears write zero alpha.
    if (skyVisible && !drawn)
        rux::Render::clear(rux::CLEAR_COLOR0, colour[0], colour[1], colour[2], 0.0f);
    else if (!skyVisible)
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::popProfileGroup();
}

// Draws wires first and guides second under one camera and depth state. Wires may go to an output
// of their own, while guides go to mainOutput. Each push here needs its pop in reverse order
// before returning.
void SceneRenderer::renderWireframe(const Scene& scene, const SceneRenderOptions& options, const vec2& jitter,
                                    const rux::Output* mainOutput, const rux::Output* wireOutput) const
{
    const bool wireMode = options.componentViewMode == 4;
    const bool wires = options.drawWireframe || wireMode;
    const bool guides = options.drawGuides && !scene.guideRenderables.empty();
    if (!wires && !guides)
        return;
    // Made on first use, after the early return, so a renderer that shows neither wires nor guides
    // doesn't create it. Later calls reuse it.
    if (!mShapeRender)
        mShapeRender = std::make_shared<ShapeRender>();
    // A small negative depth parameter pulls the lines in front of the surfaces they lie on.
    pushCamera(options.view, -2.0f, jitter);
    rux::Render::pushDepthStencilState(mDepthTestState.get());
    // A null wireOutput, or one equal to mainOutput, means the wires share the main output.
    const bool separate = wireOutput && wireOutput != mainOutput;
    rux::Render::setOutput(const_cast<rux::Output*>(separate ? wireOutput : mainOutput));
    rux::Render::setViewRect(rux::Render::getOutputRect());
    if (wires) {
        // Only component view mode 4 with culling off shows hidden edges. The two states are
        // stacked on the depth test pushed above and popped right after the wires, so the guides
        // are depth tested again.
        const bool throughSurfaces = wireMode && !options.componentOptions.wireframeCull;
        if (throughSurfaces) {
            rux::Render::pushDepthStencilState(mNoDepthState.get());
            rux::Render::pushRasterState(mNoCullRasterState.get());
        }
        rux::Render::pushProfileGroup("Wireframe");
        ShapeRender::Options wire;
        for (int i = 0; i < 4; ++i)
            wire.color[i] = options.wireframeColor[i];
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
    // Runs even when there are no guides, so mainOutput is the current output on return wherever
    // the wires went.
    rux::Render::setOutput(const_cast<rux::Output*>(mainOutput));
    if (guides) {
        rux::Render::pushProfileGroup("Wireframe Guides");
        ShapeRender::Options yellow;
        // Only the third channel is changed; the others keep the defaults of ShapeRender::Options.
        yellow.color[2] = 0.0f;
        yellow.wireframe = 1;
        mShapeRender->render(Slice<const SubMeshRenderable* const>(scene.guideRenderables.data(),
                                                                   scene.guideRenderables.size()),
                             yellow);
        rux::Render::popProfileGroup();
    }
    rux::Render::popDepthStencilState();
    popCamera();
}

// A null depthState or rasterState leaves the caller's state in force. The later pops repeat the
// same null tests so that the stacks stay balanced.
void SceneRenderer::drawViewportGuides(const Scene& scene, const SceneRenderOptions& options, bool writesDepth,
                                       rux::DepthStencilState* depthState, rux::RasterState* rasterState)
{
    const std::vector<SmartReference<VPGuide>>& guides = VPGuide::sceneGuides();
    if (guides.empty())
        return;
    rux::Render::pushProfileGroup("Viewport Guides");
    if (depthState)
        rux::Render::pushDepthStencilState(depthState);
    if (rasterState)
        rux::Render::pushRasterState(rasterState);
    VPDrawParams params;
    params.view = options.view;
    params.scene = &scene;
    params.flagA = params.flagB = writesDepth;
    params.drawGuides = options.drawGuides;
    params.finalRender = options.finalRender;
    // Mode 3 still counts as lit, while 4, the wireframe mode of renderWireframe, and anything
    // above it do not.
    params.litView = options.componentViewMode < 4;
    params.pixelRatio = GUIDraw::getPixelRatio();
    params.scale = 1.0f;
    // Drawn from a copy: a guide that ends its preview while drawing may change the list.
    const std::vector<SmartReference<VPGuide>> drawing = guides;
    for (const SmartReference<VPGuide>& guide : drawing)
        if (guide)
            guide->drawScene(params);
    if (rasterState)
        rux::Render::popRasterState();
    if (depthState)
        rux::Render::popDepthStencilState();
    rux::Render::popProfileGroup();
}

namespace {
// The depth-only prepass of each material path.
uint32_t depthPrepassOf(MaterialRenderer kind)
{
    // The returned numbers must match the pass constants named beside them, because they are
    // handed on as plain integers. A kind not listed uses pass 0.
    switch (kind) {
    case MaterialRenderer::Hybrid: return 3;         // MATERIAL_PASS_PREPASS_HYBRID
    case MaterialRenderer::RayTraced: return 1;      // MATERIAL_PASS_PREPASS_RT
    case MaterialRenderer::ComponentView: return 4;  // MATERIAL_PASS_PREPASS_COMPONENTVIEW
    default: return 0;                               // MATERIAL_PASS_PREPASS
    }
}
}  // namespace

// Works in two stages: if any participant needs exact depth, the scene's depth is drawn again into
// the backing, then the interfaces are drawn over the main output. The extra guide draws first and
// the active tool last.
void SceneRenderer::renderUI(const SceneRenderOptions& options, const VPDrawParams& params, VPGuide* extraGuide) const
{
    FrameBacking* backing = getBacking();
    // Without a frame there is nothing to draw into: the interfaces would land on
    // whatever output happens to be current.
    if (!backing)
        return;
    rux::Render::pushProfileGroup("Scene UI");
    // The copy holds its own references, so a guide that leaves the shared list while drawing
    // stays alive until this call ends.
    const std::vector<SmartReference<VPGuide>> guides = VPGuide::sceneGuides();
    VPTool* tool = ToolState::editor().getActiveTool();

    // One yes is enough, and the asking stops there. A guide or tool therefore can't count on
    // interfaceNeedsAccurateDepth being called each frame.
    bool accurateDepth = false;
    for (const SmartReference<VPGuide>& guide : guides)
        if (guide && guide->interfaceNeedsAccurateDepth(params)) {
            accurateDepth = true;
            break;
        }
    if (!accurateDepth && extraGuide)
        accurateDepth = extraGuide->interfaceNeedsAccurateDepth(params);
    if (!accurateDepth && tool)
        accurateDepth = tool->interfaceNeedsAccurateDepth(params);

    // Without render data or a scene the depth pass is skipped, but the interfaces are still
    // drawn.
    if (accurateDepth && mRenderData && params.scene) {
        rux::Render::pushProfileGroup("Depth Pass");
        rux::Render::setOutput(&backing->depthOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 0, 1.0f, 0);
        // The clear has just wiped what depthOutput held, so the backing must drop its record of
        // that depth.
        backing->forgetSceneDepth();
        RenderState state(options, params.scene, 0, 0);
        // Zero jitter here matches the interface camera below, which keeps handles lined up with
        // the depth they are tested against.
        pushCamera(options.view, 0.0f, vec2(0.0f, 0.0f));
        const uint32_t pass = depthPrepassOf(mMaterialRenderer);
        SceneRenderData& data = *mRenderData;
        mRenderData->bindResources();
        // Each run is a range of indices into set.renderables that share one shading group, so the
        // group is bound once per run.
        for (const RenderableSet::ShadingGroupInfo& run : data.set.shadingGroups) {
            // A group that can't be bound for this pass is left out and adds no depth.
            if (!data.bindShadingGroup(run.shadingGroup, pass, nullptr))
                continue;
            bindDefaultSamplers();
            // The second bound guards against a run reaching past the list: first 4 and count 3
            // give 4, 5 and 6, but with six renderables the loop ends after 5.
            for (uint32_t k = run.first; k < run.first + run.count && k < data.set.renderables.size(); ++k) {
                setMaterialRecord(data, data.set.renderables[k]);
                drawRenderable(pass, state, data.set.renderables[k], mNoCullRasterState.get());
            }
        }
        mRenderData->unbindResources();
        popCamera();
        rux::Render::popProfileGroup();
    }

    // Needed in either case, as the depth pass leaves depthOutput current.
    rux::Render::setOutput(&backing->mainOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // Lines and handles sit a little in front of the surfaces they mark.
    pushCamera(options.view, -2.0f, vec2(0.0f, 0.0f));
    if (extraGuide)
        extraGuide->drawInterface(params);
    for (const SmartReference<VPGuide>& guide : guides)
        if (guide)
            guide->drawInterface(params);
    if (tool)
        tool->drawInterface(params);
    popCamera();
    // Leaves no output of the backing bound, so whatever draws next must set its own.
    rux::Render::setOutput(nullptr);
    rux::Render::popProfileGroup();
}

// Unlike renderUI, this sets no output and draws into the current one, so the caller must have
// bound it. The camera comes from params.view.
void SceneRenderer::renderUIOverlay(const VPDrawParams& params) const
{
    rux::Render::pushProfileGroup("Scene UI Overlay");
    pushCamera(params.view, 0.0f, vec2(0.0f, 0.0f));
    const std::vector<SmartReference<VPGuide>> guides = VPGuide::sceneGuides();
    for (const SmartReference<VPGuide>& guide : guides)
        if (guide)
            guide->drawOverlay(params);
    // Guides draw their overlays in final renders too; the tool does so only in an interactive
    // render that has a viewport.
    if (!params.finalRender && params.viewport)
        if (VPTool* tool = ToolState::editor().getActiveTool())
            tool->drawOverlay(params);
    popCamera();
    rux::Render::popProfileGroup();
}

}  // namespace qorv
