// The 3D viewport's frame: the live list, the per-tick update that builds the render
// options and keeps a renderer of the chosen kind, rendering, and change detection.
#include "viewport/ViewportScene.h"

#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/Progress.h"
#include "core/AxisBounds.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "core/Timer.h"
#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"
#include "gui/InputSurface.h"
#include "gui/ListBox.h"
#include "gui/UIFrame.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "render/FrameBacking.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/VPDrawParams.h"
#include "render/VPGuides.h"
#include "render/post/PostEffect.h"
#include "render/post/PostRender.h"
#include "rux/src/Render.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Editor.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRaster.h"
#include "scene/ToolBar.h"
#include "scene/ViewportRender.h"
#include "texproject/DragPayloadLayers.h"
#include "viewport/MaterialAssignment.h"
#include "viewport/PickImage.h"
#include "viewport/VPGuideDragMaterial.h"
#include "viewport/VPGuideTexturePreviewDraw.h"
#include "viewport/VPRenderProgress.h"

#include <algorithm>

namespace qorv {

namespace {

std::vector<ViewportScene*>& registry()
{
    static std::vector<ViewportScene*> viewports;
    return viewports;
}

FrameBudget gFrameBudget(250.0f);
float gRenderQuality = 1.0f;
uint64_t gRenderQualityUpdateFrameID = 0;
uint64_t gRendererChangeFrameID = 0;

// The hybrid and path-traced renderers are not here yet: each kind is
// served by the raster renderer reporting the kind asked for, so a viewport keeps it
// instead of replacing it every tick.
template <SceneRenderer::Type kKind>
class TraceStandIn : public SceneRenderRaster {
public:
    explicit TraceStandIn(const SceneRendererDesc& desc) : SceneRenderRaster(desc) {}
    Type getType() const override { return kKind; }
    static SceneRenderer* create(const SceneRendererDesc& desc) { return new TraceStandIn(desc); }
};

// The render settings as of the last update, by scene: a script or a panel that changes
// them without an undo step (which raises the change counter itself) must still make the
// renderers gather again and restart their accumulation, as a change of the scene does.
// One key for every viewport: the first to see a change raises the counter once.
struct RenderSettingsKey {
    const Scene* scene = nullptr;
    const SceneObject* render = nullptr;
    uint64_t hash = 0;
};
RenderSettingsKey gRenderSettingsKey;

// Every stored render setting, as the undo track writes them.
uint64_t renderSettingsHash(const SceneObject& render)
{
    MemoryWriteStream stream(4096, 4096);
    Serializer serializer(&stream, Serializer::HintSecondaryHistoryA);
    render.writeHistoryExtra(serializer);
    return pick::fnv1(stream.data, size_t(stream.length()), 14695981039346656037ull);
}

void noteRenderSettingsChange(Scene& scene)
{
    if (!scene.render)
        return;
    const uint64_t hash = renderSettingsHash(*scene.render);
    RenderSettingsKey& key = gRenderSettingsKey;
    if (key.scene == &scene && key.render == scene.render && key.hash != hash)
        ++scene.changeCount;
    key = {&scene, scene.render, hash};
}

}  // namespace

void ViewportScene::registerRendererStandIns()
{
    const auto keep = [](SceneRenderer::Type type, SceneRenderer::Creator creator) {
        // A real renderer registered earlier stays.
        if (SceneRenderer::Creator old = SceneRenderer::setCreator(type, creator))
            SceneRenderer::setCreator(type, old);
    };
    keep(SceneRenderer::Hybrid, &TraceStandIn<SceneRenderer::Hybrid>::create);
    keep(SceneRenderer::RT, &TraceStandIn<SceneRenderer::RT>::create);
}

namespace {

bool timelinePlaying(const Scene* scene) { return scene && scene->timeline && scene->timeline->playing; }

bool frameShowsViewports(const UIFrame& f)
{
    // An overlay frame is the transparent kind.
    return f.getEnabled() && f.getViewWidth() > 0 && f.getViewHeight() > 0 && !f.isHidden() && !f.getDesc().transparent;
}

// Pixels per view point of the render by the resolution setting (Low, Standard, High DPI).
float renderScaleOf(int resolution)
{
    switch (resolution) {
    case 0: return 0.5f;
    case 2: return GUIDraw::getPixelRatio();
    default: return 1.0f;
    }
}

uint32_t modifierWord(const Input& input)
{
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (input.isModifierDown(i, true))
            word |= 1u << i;
    return word;
}

}  // namespace

FrameTimer& ViewportScene::RenderTimer = FrameBudget::renderTimer;
float ViewportScene::Settings::accumulatedTime = 0.0f;

ViewportScene::ViewportScene() : mOptions(std::make_unique<SceneRenderOptions>())
{
    registerRendererStandIns();
    registry().push_back(this);
    setMinimumWidth(50.0f);
    setMinimumHeight(50.0f);
    mProgress = new VPRenderProgress();
    add(SmartReference<Control>(mProgress.get()));
    mTextureSetPreview = new VPGuideTextureSetPreviewOnMeshes();
    mTextureSetPreview->setPaintingMode(true);
    InputSurface* surface = getInputSurface();
    surface->onMouseDown = [this](MouseButton b, float x, float y, const Input& in) {
        onMouseDown(uint32_t(b), x, y, modifierWord(in), &in);
    };
    surface->onMouseUp = [this](MouseButton b, float x, float y, const Input& in) {
        onMouseUp(uint32_t(b), x, y, modifierWord(in), &in);
    };
    surface->onMouseDrag = [this](MouseButton b, float x, float y, float dx, float dy, const Input& in) {
        onMouseDrag(uint32_t(b), x, y, dx, dy, modifierWord(in), &in);
    };
    surface->onMouseMove = [this](float x, float y, float dx, float dy, const Input& in) {
        onMouseMove(x, y, dx, dy, modifierWord(in), &in);
    };
    surface->onScrollWheel = [this](float amount, const Input& in) {
        onMouseScroll(amount, modifierWord(in));
        return true;
    };
    if (ListBox* cameras = getCameraList())
        cameras->openCallback = [this] { onBuildCameraList(); };
    if (ListBox* modes = getViewModeList())
        modes->openCallback = [this] { onBuildComponentViewList(); };
    getCameraSettingsButton()->setTooltip("viewport_currentCameraSettings", false);
    onBuildCameraList();
    onBuildComponentViewList();
    for (const SmartReference<VPGuide>& guide : VPGuide::sceneGuides()) {
        if (auto* preview = dynamic_cast<VPGuideTexturePreview*>(guide.get()))
            mTexturePreviewGuide = preview;
        if (auto* drag = dynamic_cast<VPGuideDragMaterial*>(guide.get()))
            mDragMaterialGuide = drag;
    }
}

ViewportScene::~ViewportScene()
{
    if (mVirtualCamera && mVirtualCamera->parent)
        mVirtualCamera->parent->removeChild(mVirtualCamera.get());
    std::vector<ViewportScene*>& all = registry();
    if (auto it = std::find(all.begin(), all.end(), this); it != all.end())
        all.erase(it);
    if (MaterialAssignment::getScenePreviewViewport() == this)
        MaterialAssignment::clearScenePreview();
    // A press held by the tool here would never see its release: other buttons would
    // stay ignored everywhere.
    if (sToolClickOwner == this) {
        sVPToolHasClick = false;
        sVPMouseButton = 0;
        sToolClickOwner = nullptr;
    }
}

const std::vector<ViewportScene*>& ViewportScene::getAllViewports() { return registry(); }

Scene* ViewportScene::scene() const { return Editor::Main ? Editor::Main->getScene() : nullptr; }

void ViewportScene::setSceneRenderer(SceneRenderer* renderer) { mRenderer = renderer; }

FrameBacking* ViewportScene::getFrameBacking() const { return mRenderer ? mRenderer->getBacking() : nullptr; }

void ViewportScene::resetRenderQuality()
{
    gFrameBudget.reset(0, 0);
    gRenderQuality = 1.0f;
}

float ViewportScene::getRenderQuality() { return gRenderQuality; }

namespace {
int32_t sSampleCap = 0;
}

void ViewportScene::setSampleCap(int32_t cap) { sSampleCap = std::max(cap, 0); }

void ViewportScene::releaseResourcesForAllViewports(ViewportScene* from)
{
    std::vector<ViewportScene*>& all = registry();
    auto it = from ? std::find(all.begin(), all.end(), from) : all.begin();
    for (; it != all.end(); ++it)
        (*it)->mRenderer = nullptr;
    if (rux::Render::getInitialized())
        rux::Render::finish();
}

namespace {

// The guide when the scene still lists it; otherwise the last guide of its kind the list
// holds now (the list goes with the scene, so a new scene brings new guides).
template <typename T>
T* listedGuide(T*& guide)
{
    T* last = nullptr;
    for (const SmartReference<VPGuide>& g : VPGuide::sceneGuides()) {
        if (guide && g.get() == guide)
            return guide;
        if (auto* kind = dynamic_cast<T*>(g.get()))
            last = kind;
    }
    guide = last;
    return guide;
}

}  // namespace

VPGuideTexturePreview* ViewportScene::getTexturePreviewGuide() const { return listedGuide(mTexturePreviewGuide); }
VPGuideDragMaterial* ViewportScene::getDragMaterialGuide() const { return listedGuide(mDragMaterialGuide); }

ViewportScene* ViewportScene::findDragPreviewTarget()
{
    if (!DragDrop::isDragging())
        return nullptr;
    const SmartReference<DragPayload>& payload = DragDrop::getPayload();
    const bool layers = dynamic_cast<const DragPayloadLayers*>(payload.get()) != nullptr;
    float wx = 0.0f, wy = 0.0f;
    DragDrop::getWorldPos(wx, wy);
    // The viewport under the point comes first: with several viewports, taking the last
    // one for every payload but layers would show a material dragged over the first
    // one in another viewport, never where it hovers.
    ViewportScene* under = nullptr;
    ViewportScene* last = nullptr;
    for (ViewportScene* viewport : registry()) {
        if (!viewport->shouldRenderScene())
            continue;
        float x = wx, y = wy;
        viewport->makeLocalSpace(x, y);
        last = viewport;
        if (viewport->getBounds().containsLocal(x, y))
            under = viewport;
    }
    return under ? under : layers ? nullptr : last;
}

void ViewportScene::updateAll(uint64_t frameID)
{
    MaterialAssignment::clearScenePreview();
    if (ViewportScene* target = findDragPreviewTarget())
        MaterialAssignment::checkDrawScenePreview(DragDrop::getPayload(), target);
    // Copied: an update may not add or remove viewports, but a list walked by index
    // stays safe if it does.
    const std::vector<ViewportScene*> all = registry();
    for (ViewportScene* viewport : all)
        if (viewport->shouldRenderScene())
            viewport->update(frameID);
}

void ViewportScene::waitForShaderCompileJobs(uint64_t transaction)
{
    const uint32_t t = uint32_t(transaction);
    const uint32_t n = ShaderCompileJob::getPendingJobCount(t);
    if (n > 1) {
        // Several programs take a noticeable while: say so, one step per finished job.
        Progress::open("Please Wait...", false);
        Progress::setName("Compiling Shaders...");
        for (uint32_t pending = n; pending > 0; pending = ShaderCompileJob::getPendingJobCount(t)) {
            Progress::setProgress(uint64_t(n - std::min(pending, n)), uint64_t(n));
            ShaderCompileJob::waitForTransaction(t, false);
        }
        Progress::close();
    } else if (n == 1) {
        ShaderCompileJob::waitForTransaction(t, true);
    }
}

bool ViewportScene::shouldRenderScene() const
{
    if (getBounds().getWidth() <= 0.0f || getBounds().getHeight() <= 0.0f || getHidden())
        return false;
    const UIFrame* frame = getFrame();
    return frame && frameShowsViewports(*frame);
}

int32_t ViewportScene::getViewMode() const
{
    if (mPaintingChannel == kNoChannel)
        return mViewportMode;
    return mViewportMode != 0 ? 1 : 0;
}

void ViewportScene::update(uint64_t frameID)
{
    Scene* s = scene();
    CameraSceneObject* camera = getCurrentCamera();
    if (!s || !camera)
        return;
    s->backdrops.clear();
    camera->getBackdrops(s->backdrops);
    const bool lightingMode = mViewportMode == 0 || (mViewportMode >= 21 && mViewportMode <= 30);
    const bool previewActive = this->previewActive();
    const bool noDepthOfField = previewActive || mViewportMode != 0;
    float cx = 1.0f, cy = 1.0f;
    getSafeFrameCropFactors(camera, cx, cy);

    // The render settings (lighting, bounces, clamps, the hybrid filter, the passes'
    // options, the denoiser) are the scene's render object's; what follows sets what
    // belongs to the viewport, its camera and its view.
    noteRenderSettingsChange(*s);
    SceneRenderOptions options = s->render ? s->render->renderOptions : SceneRenderOptions();
    options.units = DocumentSceneObject::renderUnits(s);
    // The tool bar's render mode is the render method (the one the scene's render object
    // stores while the bar has none lit); views without lighting stay raster.
    const ToolBar* bar = Editor::Main ? Editor::Main->getWindow<ToolBar>("toolbar") : nullptr;
    const int32_t method = bar ? bar->getRenderMethod() : -1;
    options.renderer = method >= 0 ? method : ToolBar::storedRenderer();
    const bool useLighting = lightingMode && !previewActive;
    if (!useLighting) {
        options.shadowQuality = 0;
        options.occlusionMode = 0;
        options.rasterUseScreenReflection = false;
        options.rasterUseScreenDiffuse = false;
        options.renderer = 0;
    }
    if (timelinePlaying(s) && options.renderer == 2 && options.denoise.rayTraceDenoiseMode != 2)
        options.renderer = 0;
    options.drawWireframe = mSettings.wireframe;
    options.drawGuides = mSettings.showGuides;
    std::copy(mSettings.wireframeColor, mSettings.wireframeColor + 4, options.wireframeColor);
    options.view = getView(camera);
    options.previousView = getViewPrev(camera);
    options.componentViewMode = getViewMode();
    options.frameScale[0] = cx;
    options.frameScale[1] = cy;
    options.finalRender = false;
    options.discardHistory = mCameraID != mLastRenderedCameraID || !camera->motionHistoryHint();
    if (options.renderer == 0) {
        if (mSettings.antiAliasing <= 0)
            options.rasterSampleAccumulation = 1;
        else
            options.rasterSampleAccumulation =
                options.rasterUseScreenReflection || options.rasterUseScreenDiffuse ? 256 : 128;
    }
    if (options.componentViewMode == 4) {
        options.rasterSampleAccumulation = mSettings.antiAliasing <= 0 ? 1 : 16;
        options.wireframeColor[3] = 1.0f;
    }
    if (sSampleCap > 0)
        options.rasterSampleAccumulation = std::min(options.rasterSampleAccumulation, sSampleCap);
    options.dofAperture = camera->aperture;
    options.dofMode = noDepthOfField ? 0 : camera->dofMode;
    options.dofFocusDistance = camera->dofFocusDistance;
    options.dofStop = camera->dofAperture;
    options.dofAnamorphicRatio = camera->dofRatio;
    options.dofStickyFocus = camera->dofAutoFocus;
    options.dofStickyFocusDistance = camera->dofAutoFocusDistance;
    options.lensFlareStrength = camera->flareStrength;
    options.lensFlareCoating = camera->flareCoating;
    options.lensFlareSize = camera->flareSize;
    s->findOptimalZPlanes(options.view);

    // Keep the renderer unless its kind or its denoise back end changed.
    const SceneRenderer::Type type = SceneRenderer::choose(options);
    if (viewportNeedsNewRenderer(mRenderer.get(), type, options)) {
        if (mRenderer && gRendererChangeFrameID != frameID) {
            releaseResourcesForAllViewports(this);
            gRendererChangeFrameID = frameID;
        }
        resetRenderQuality();
        SceneRendererDesc desc;
        desc.traceBackend = Editor::Main ? Editor::Main->getTraceBackend() : nullptr;
        if (Editor::Main)
            desc.denoiseBackend = Editor::Main->getDenoiseBackend(SceneRenderer::wantedDenoiseType(type, options));
        mRenderer = SceneRenderer::create(type, desc);
    }
    if (mRenderer && mRenderer->needsUpdate(*s))
        mRenderer->update(*s, options);
    if (mRenderer && useLighting && options.renderer == 2 && gRenderQualityUpdateFrameID != frameID) {
        const unsigned target = options.rtAcmM == 2 ? 60 : options.rtAcmM == 1 ? 30 : 0;
        if (target != gFrameBudget.targetRate)
            gFrameBudget.reset(target, 0);
        mRenderer->estimateQuality(options, gFrameBudget, gRenderQuality);
        gRenderQualityUpdateFrameID = frameID;
    }
    *mOptions = options;
    mLastRenderedCameraID = mCameraID;
}

namespace {

// Everything a scene render depends on besides the scene's own state (which its change
// counter stands for): the scene, its sky resource and the camera's backdrops, and every
// render option the viewport's update sets, the views whole. The others are the render
// settings', whose changes raise the change counter (noteRenderSettingsChange).
uint64_t sceneRenderKey(const Scene& scene, const SceneRenderOptions& o)
{
    uint64_t h = pick::fnv1Value(reinterpret_cast<uintptr_t>(&scene), sizeof(uintptr_t), 14695981039346656037ull);
    auto value = [&h](uint64_t v) { h = pick::fnv1Value(v, 8, h); };
    auto number = [&h](float f) { h = pick::fnv1(&f, sizeof f, h); };
    auto view = [&](const View& v) {
        value(v.getHash());
        value(uint64_t(v.fullWidth) << 32 | v.fullHeight);
        number(v.farPlane);
        number(v.pixelScale);
    };
    value(scene.changeCount);
    value(reinterpret_cast<uintptr_t>(scene.activeSkyResource));
    value(scene.backdrops.size());
    view(o.view);
    view(o.previousView);
    value(uint64_t(uint32_t(o.renderer)));
    value(uint64_t(uint32_t(o.componentViewMode)));
    value(uint64_t(uint32_t(o.shadowQuality)));
    value(uint64_t(uint32_t(o.occlusionMode)));
    value(uint64_t(uint32_t(o.rasterSampleAccumulation)));
    value(uint64_t(uint32_t(o.dofMode)));
    value((o.rasterUseScreenReflection ? 1u : 0u) | (o.rasterUseScreenDiffuse ? 2u : 0u) |
          (o.drawWireframe ? 4u : 0u) | (o.drawGuides ? 8u : 0u) | (o.finalRender ? 16u : 0u) |
          (o.discardHistory ? 32u : 0u) | (o.dofStickyFocus ? 64u : 0u));
    for (float f : o.wireframeColor)
        number(f);
    for (float f : o.frameScale)
        number(f);
    for (float f : {o.dofFocusDistance, o.dofStop, o.dofAnamorphicRatio, o.dofStickyFocusDistance,
                    o.lensFlareStrength, o.lensFlareCoating, o.lensFlareSize})
        number(f);
    return h;
}

// Inputs that reach the picture without moving the scene's change counter: textures
// painted or composited while a button is held anywhere (a brush in the 2D canvas, a
// colour being dragged), a drag that may preview a material on the scene, and texture
// loads finishing in the background. While any of them may be at work the scene renders
// every tick, and once more after the last load finished.
bool liveInputsAtWork(size_t& loadsAtLastTick)
{
    const size_t loads = TextureResource::pendingJobCount();
    const bool loading = loads != 0 || loadsAtLastTick != 0;
    loadsAtLastTick = loads;
    if (loading || DragDrop::isDragging())
        return true;
    for (UIFrame* frame : UIFrame::getFrames())
        if (frame && frame->getInput().mouse.anyPressed())
            return true;
    return false;
}

}  // namespace

void ViewportScene::renderScene() const
{
    Scene* s = scene();
    if (!s || !mRenderer)
        return;
    if (CameraSceneObject* camera = getCurrentCamera()) {
        s->backdrops.clear();
        camera->getBackdrops(s->backdrops);
    }
    if (mRenderer->resizeBuffers(*mOptions)) {
        FrameBacking* backing = mRenderer->getBacking();
        const uint64_t key = sceneRenderKey(*s, *mOptions);
        const bool live = liveInputsAtWork(mLoadsAtLastTick);
        const bool stale = live || mRenderer.get() != mKeptRenderer || key != mKeptRenderKey ||
                           mRenderer->getAccumulationProgress(*mOptions) < 1.0f;
        if (stale || !backing || !backing->restoreScene()) {
            mRenderer->render(*s, *mOptions, gRenderQuality);
            ++mSceneRenderCount;
            // Without a kept picture every tick renders, as before.
            const bool kept = backing && backing->keepScene();
            mKeptRenderer = kept ? mRenderer.get() : nullptr;
            mKeptRenderKey = key;
        }
    }
    VPDrawParams params;
    params.view = mOptions->view;
    params.viewport = const_cast<ViewportScene*>(this);
    params.scene = s;
    params.scale = renderScaleOf(mSettings.resolution);
    params.drawGuides = mOptions->drawGuides;
    params.litView = mOptions->componentViewMode < 4;
    params.pixelRatio = getPixelScale();
    // A pending material drop shows its own preview; the texture-set preview steps aside.
    const VPGuideDragMaterial* drag = getDragMaterialGuide();
    mRenderer->renderUI(*mOptions, params, drag && drag->isActive() ? nullptr : mTextureSetPreview.get());
}

bool ViewportScene::needsRayTracing() const
{
    if (!(mViewportMode == 0 || (mViewportMode >= 21 && mViewportMode <= 30)))
        return false;
    switch (mOptions->renderer) {
    case 2: return !timelinePlaying(scene()) || mOptions->denoise.rayTraceDenoiseMode == 2;
    case 1: return true;
    case 0: return mOptions->occlusionMode == 2 || mViewportMode == 21;
    default: return false;
    }
}

uint64_t ViewportScene::viewChangeKey() const
{
    const CameraSceneObject* camera = getCurrentCamera();
    uint64_t key = camera ? getView(camera).getHash() : 0;
    const Scene* s = scene();
    if (s && s->sky) {
        const matrix orientation = s->sky->getWorldTransform();
        key = pick::fnv1(orientation.m, sizeof(orientation.m), key);
    }
    return key;
}

void ViewportScene::animateSelf()
{
    Viewport::animateSelf();
    CameraSceneObject* camera = getCurrentCamera();
    Scene* s = scene();
    if (!camera && s && s->camera)
        mCameraID = s->camera->id;
    const uint64_t key = viewChangeKey();
    if (key != mViewChangeKey) {
        if (s)
            ++s->changeCount;
        Settings::accumulatedTime = 0.0f;
        mViewChangeKey = key;
        independentTransformCheck(AxisBounds());
    }
    updatePaintingDisplay();
}

void ViewportScene::setBounds(const GUIRect& rect)
{
    Viewport::setBounds(rect);
    mProgress->autoSize();
    const float w = mProgress->getBounds().getWidth(), h = mProgress->getBounds().getHeight();
    mProgress->setBounds(GUIRect::fromXYWH(rect.getWidth() - w - 24.0f, h - 11.0f, w, h));
}

void ViewportScene::drawSelf() const
{
    if (getBounds().getWidth() <= 0.0f || getBounds().getHeight() <= 0.0f || getHidden())
        return;
    const CameraSceneObject* camera = getCurrentCamera();
    FrameBacking* backing = getFrameBacking();
    if (camera && backing && rux::Render::getInitialized()) {
        GUIDraw::endScene();
        const UIFrame* frame = getFrame() ? getFrame() : UIFrame::getMainFrame();
        const float m = frame ? frame->getPointToPixelMultiplier() : 1.0f;
        float cx = 1.0f, cy = 1.0f;
        getSafeFrameCropFactors(camera, cx, cy);
        const rux::Rect saved = rux::Render::getViewRect();
        const GUIRect world = getWorldBounds();
        const float x0 = world.getX0() * m, y0 = world.getY0() * m, x1 = world.getX1() * m, y1 = world.getY1() * m;
        PostRenderOptions options;
        options.input = &backing->mainColor;
        options.output = rux::Render::getOutput();
        options.outputX = uint32_t(std::max(0.0f, x0));
        options.outputY = uint32_t(std::max(0.0f, y0));
        options.outputWidth = uint32_t(std::max(0.0f, x1 - x0));
        options.outputHeight = uint32_t(std::max(0.0f, y1 - y0));
        const float W = float(std::max(1u, saved.width)), H = float(std::max(1u, saved.height));
        options.quad[0] = 2.0f * x0 / W - 1.0f;
        options.quad[1] = 2.0f * x1 / W - 1.0f;
        options.quad[2] = 2.0f * y0 / H - 1.0f;
        options.quad[3] = 2.0f * y1 / H - 1.0f;
        if (mSettings.resolution == 2)
            options.viewScale[0] = options.viewScale[1] = 0.5f;
        options.cropX = cx;
        options.cropY = cy;
        options.dither = true;
        // Render passes and texture previews show the raw values: no tone mapping,
        // grading or lens effects.
        PostEffect effect;
        const uint32_t seed = camera->getPostEffect().filmGrainSeed;
        if (mViewportMode == 0 && !previewActive())
            effect = camera->getPostEffect();
        static float elapsedTime = 0.0f;
        static int monoSeed = 0;
        const Scene* s = scene();
        const float fps = s && s->timeline && s->timeline->fps > 0.0f ? s->timeline->fps : 30.0f;
        if (effect.filmGrainPreview) {
            elapsedTime += AppClock::Step;
            if (elapsedTime > 1.0f / fps) {
                elapsedTime = 0.0f;
                ++monoSeed;
            }
            effect.filmGrainSeed = seed + uint32_t(monoSeed);
        } else {
            effect.filmGrainSeed = seed + (s && s->timeline ? s->timeline->currentFrame : 0u);
        }
        if (!mPostRender)
            mPostRender = new PostRender();
        mPostRender->present(options, effect, false);
        if (mRenderer) {
            VPDrawParams overlay;
            overlay.view = getView(camera);
            overlay.viewport = const_cast<ViewportScene*>(this);
            overlay.scene = s;
            overlay.scale = renderScaleOf(mSettings.resolution);
            overlay.drawGuides = mSettings.showGuides;
            overlay.litView = mPaintingChannel != kNoChannel || mViewportMode < 4;
            overlay.pixelRatio = GUIDraw::getPixelRatio();
            rux::Rect pixels;
            pixels.x = options.outputX, pixels.y = options.outputY;
            pixels.width = options.outputWidth, pixels.height = options.outputHeight;
            rux::Render::setViewRect(pixels);
            mRenderer->renderUIOverlay(overlay);
        }
        rux::Render::setViewRect(saved);
        GUIDraw::beginScene(true);
    }
    if (camera && camera->safeFrame)
        drawSafeFrame(camera->safeFrameAlpha);
}

}  // namespace qorv
