#include "io/USDScenePreviewer.h"

#include "app/Preferences.h"
#include "core/AxisBounds.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "io/ExternalSceneObject.h"
#include "io/ModelLoader.h"
#include "render/DenoiseBackend.h"
#include "render/FrameBacking.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/SkyBoxResource.h"
#include "render/post/PostEffect.h"
#include "render/post/PostRender.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Editor.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRaster.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {

namespace {

// The document of the scene the user works on, whose units the preview follows.
const DocumentSceneObject* previewEditorDocument()
{
    const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    return scene ? scene->document : nullptr;
}

// Holds "duplicateMaterialImport" at a value and puts the user's back on every way out.
class PreviewDuplicateMaterialGuard {
public:
    explicit PreviewDuplicateMaterialGuard(int32_t value) : mSaved(Preferences::Global.duplicateMaterialImport)
    {
        Preferences::Global.duplicateMaterialImport = value;
    }
    ~PreviewDuplicateMaterialGuard() { Preferences::Global.duplicateMaterialImport = mSaved; }
    PreviewDuplicateMaterialGuard(const PreviewDuplicateMaterialGuard&) = delete;
    PreviewDuplicateMaterialGuard& operator=(const PreviewDuplicateMaterialGuard&) = delete;

private:
    int32_t mSaved;
};

// The bounds of what the scene draws; invalid when it draws nothing (an empty scene
// reports a zero box, which would frame and place the plane at a point that is no model).
AxisBounds previewSceneBounds(const Scene& scene)
{
    if (scene.meshRenderables.empty())
        return AxisBounds::INVALID;
    AxisBounds box;
    scene.findBounds(box);
    return box;
}

// The file's own lights and shadow catchers would fight the preview's: hidden in
// effect, their own flags kept.
void hidePreviewFileLighting(Scene& scene, SceneObject* root)
{
    std::vector<SceneObject*> found;
    scene.forObjects(
        [&](SceneObject* o) {
            if (o != root && (o->getType() == LightSceneObject::kType || o->getType() == ShadowCatcherSceneObject::kType))
                found.push_back(o);
        },
        root);
    for (SceneObject* o : found)
        o->setHidden(true, false);
}

// The X extent of the catcher's default plane (1 when it has no usable positions).
float previewPlaneWidth(const MeshSceneObject* plane)
{
    const Mesh* mesh = plane ? plane->getMesh().get() : nullptr;
    const float* p = mesh ? mesh->attrib(Mesh::AttribPosition) : nullptr;
    if (!p || mesh->vertexCount == 0)
        return 1.0f;
    float low = p[0], high = p[0];
    for (uint32_t v = 1; v < mesh->vertexCount; ++v) {
        low = std::min(low, p[3 * v]);
        high = std::max(high, p[3 * v]);
    }
    return high > low ? high - low : 1.0f;
}

// Frees the preview's render target and current output however drawPreview ends.
struct PreviewTarget {
    rux::Texture texture;
    rux::Output output;
    rux::Output* previous = nullptr;
    ~PreviewTarget() { rux::Render::setOutput(previous); }
};

}  // namespace

USDScenePreviewer::USDScenePreviewer()
{
    mScene = new Scene(nullptr, false);
    if (const DocumentSceneObject* editorDocument = previewEditorDocument())
        if (DocumentSceneObject* own = mScene->document) {
            own->importUnits = editorDocument->importUnits;
            own->sceneUnits = editorDocument->sceneUnits;
        }
    SceneRendererDesc desc;
    desc.denoiseBackend = Editor::Main ? Editor::Main->getDenoiseBackend(0) : DenoiseBackend::create(0);
    mRenderer = SceneRenderer::create(SceneRenderer::Raster, desc);
    // The factory learns of the raster renderer when the scene model's renderers are
    // linked; naming the renderer here links them into every program that previews.
    if (!mRenderer)
        mRenderer = SceneRenderRaster::createInstance(desc);
    mPostRender = new PostRender();
    mRoot = new ExternalSceneObject(mScene.get());
    mRoot->name = kRootName;
    mScene->addObject(mRoot);
}

USDScenePreviewer::~USDScenePreviewer()
{
    mRoot = nullptr;
    mScene->clear();
    Resource::cleanCache(0);
    mPostRender = nullptr;
    mRenderer = nullptr;
    mScene = nullptr;
}

bool USDScenePreviewer::loadUSDFile(const char* path)
{
    PreviewDuplicateMaterialGuard unique(2);
    ModelLoader::Params params;
    params.scene = mScene.get();
    params.parent = mRoot;
    params.tangentMethod = 0;
    const DocumentSceneObject* document = mScene->document;
    params.sceneUnit = document ? document->sceneUnits : 1;
    params.fileUnit = document ? document->importUnits : 1;
    params.scale = 1.0f;
    params.useFileUnits = true;
    params.absoluteScale = false;
    params.loadMeshes = params.loadLights = params.loadCameras = true;
    params.loadAnimation = false;
    params.loadMaterials = true;
    params.loadFullScene = false;
    return path && ModelLoader::readStreamUSD(path, params).get() != nullptr;
}

SmartReference<Image> USDScenePreviewer::drawPreview(int width, int height)
{
    Scene& scene = *mScene;
    hidePreviewFileLighting(scene, mRoot.get());

    // Camera: a three-quarter view from above, framing the model when there is one.
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(&scene));
    camera->name = kCameraName;
    scene.addObject(camera);
    camera->angles[0] = -22.5f;
    camera->angles[1] = 45.0f;
    camera->setTransformFromAngles();
    camera->setFocalLength(85.0f);
    const AxisBounds bounds = previewSceneBounds(scene);
    const bool framed = bounds.isValid();
    if (framed)
        camera->frameBounds(bounds);

    // Key light: a directional light, so only its orientation counts.
    SmartReference<LightSceneObject> light(new LightSceneObject(&scene));
    light->name = kLightName;
    scene.addObject(light);
    matrix yaw, tilt;
    yaw.rotate(-22.5f, 1);
    tilt.rotate(-45.0f, 0);
    light->setLocalTransform(yaw.mul44(tilt));
    Light& key = light->getLight();
    key.type = Light::Directional;
    key.brightness = 2.5f;
    key.shape = Light::Sphere;
    key.sphereDiameter = 1.5f;

    // Shadow plane: half as wide again as the model, under its lowest point; a small
    // plane at the origin for an empty scene.
    SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(&scene));
    catcher->name = kShadowName;
    MeshSceneObject* plane = catcher->createDefaultMeshObject(kShadowMeshName);
    scene.addObject(catcher);
    float wide = 1.5f;
    vec3 place(0.0f, 0.0f, 0.0f);
    if (framed) {
        const float extent = std::max(bounds.max.x - bounds.min.x, bounds.max.z - bounds.min.z);
        if (extent > 1.0f)
            wide = 1.5f * extent;
        const vec3 centre = bounds.getCenter();
        place = vec3(centre.x, bounds.min.y, centre.z);
    }
    // The default plane has a width of its own: scale it to `wide` units.
    const float planeWidth = previewPlaneWidth(plane);
    matrix placement;
    placement.translate(place.x, place.y, place.z);
    placement.scale(vec3(wide / planeWidth, 1.0f, wide / planeWidth));
    catcher->setWorldTransform(placement);

    // Sky: the neutral studio sky on the scene's sky object.
    SmartReference<SkyBoxResource> sky(SkyBoxResource::create(kSkyPath));
    if (sky)
        sky->releaseImages();
    if (scene.sky && sky) {
        scene.sky->setSkyBox(sky.get(), false);
        scene.sky->setRotation(60.0f);
        scene.sky->setBrightness(0.5f);
    }

    PreviewTarget target;
    target.previous = rux::Render::getOutput();
    rux::Render::setOutput(nullptr);
    if (width <= 0 || height <= 0 || width > 0xffff || height > 0xffff) {
        Log::error("USD preview: no image of %d x %d pixels", width, height);
        return nullptr;
    }
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.renderTarget = true;
    desc.global = false;
    if (!target.texture.create(desc) || !target.output.create(&target.texture, nullptr)) {
        Log::error("USD preview: cannot create a %d x %d render target", width, height);
        return nullptr;
    }

    SceneRenderOptions options;
    options.view = camera->getView();
    options.view.width = uint32_t(width) * 2u;
    options.view.height = uint32_t(height) * 2u;
    options.view.fullWidth = options.view.fullHeight = 0;
    scene.findOptimalZPlanes(options.view);
    options.renderer = 0;
    options.rasterSampleAccumulation = mSamples;
    // A final frame: no dither that moves with every frame the process draws, so the
    // same file always gives the same thumbnail.
    options.finalRender = true;
    // A dark neutral grey wherever the sky does not draw.
    options.bgcolor[0] = options.bgcolor[1] = options.bgcolor[2] = 0.04f;
    options.bgcolor[3] = 0.0f;
    if (!mRenderer) {
        Log::error("USD preview: no raster renderer");
        return nullptr;
    }
    mRenderer->update(scene, options);
    if (!mRenderer->resizeBuffers(options) || !mRenderer->getBacking()) {
        Log::error("USD preview: the renderer cannot render %u x %u pixels", options.view.width, options.view.height);
        return nullptr;
    }
    for (int32_t i = 0; i < options.getSampleTarget(); ++i)
        mRenderer->render(scene, options, 1.0f);

    PostRenderOptions post;
    post.input = &mRenderer->getBacking()->mainColor;
    post.output = &target.output;
    post.outputWidth = uint32_t(width);
    post.outputHeight = uint32_t(height);
    post.opaqueOutput = true;
    PostEffect effect;
    effect.toneMap = 2;
    mPostRender->present(post, effect, false);

    SmartReference<Image> image(Image::create(ImageDesc(target.texture.getDesc())));
    rux::Render::setOutput(&target.output);
    if (!image ||
        !rux::Render::copyOutputToMemory(image->getData(), rux::Rect{0, 0, uint32_t(width), uint32_t(height)}, 0)) {
        Log::error("USD preview: cannot read the rendered image back");
        return nullptr;
    }
    return image;
}

}  // namespace qorv
