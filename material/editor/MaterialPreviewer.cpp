/*
 * Draws one material on a small mesh in a private scene and hands the result to an output or reads
 * it back as an image. setShape fills the scene with mesh and light and sets the camera numbers;
 * drawPreview reads them, puts the material on the sub-mesh, gets the shaders compiled, renders
 * several passes at double size and presents them at the output's size. renderImage wraps that in
 * a temporary target and a readback, and renderThumbnail wraps renderImage in a throwaway
 * previewer. Previewers share the ball mesh and the sample count through statics, while scene,
 * light and renderer belong to the instance.
 */
#include "material/editor/MaterialPreviewer.h"

#include "core/AxisBounds.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "io/ModelLoader.h"
#include "material/Material.h"
#include "render/DenoiseBackend.h"
#include "render/FrameBacking.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/SkyBoxResource.h"
#include "render/post/PostEffect.h"
#include "render/post/PostRender.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRaster.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr float kPreviewDefaultDistance = 50.51f;
constexpr int32_t kPreviewSamples = 4;
// Shared by the whole process: drawPreview uses it both as the accumulation count in the options
// and as the number of render calls, so the two agree.
int32_t sPreviewSamples = kPreviewSamples;

// Every previewer's ball: read from disk once per process.
SmartReference<Mesh>& previewBallMesh()
{
    // Returned by reference so that setShape can fill it. It stays null until a ball file has
    // loaded with a usable mesh, so a failed read is tried again by the next previewer.
    static SmartReference<Mesh> ball;
    return ball;
}

const char* previewMeshPath(MaterialPreviewer::PreviewShape shape)
{
    switch (shape) {
    case MaterialPreviewer::Square: return "data/mesh/square8x.obj";
    case MaterialPreviewer::SmartMaterial: return "data/mesh/smartmaterial/smartmat.obj";
    default: return "data/mesh/ball.obj";
    }
}

// The spot light of the ball and the square (A) or of the smart-material shape (B).
std::unique_ptr<Light> makePreviewLight(bool smartMaterial)
{
    // The caller owns the light; the scene gets a raw pointer to it, so it must leave the scene
    // before it is destroyed.
    auto light = std::make_unique<Light>();
    light->type = Light::Spot;
    light->shape = Light::Sphere;
    light->color[0] = light->color[1] = light->color[2] = 1.0f;
    light->normalize = true;
    light->visibleShape = false;
    light->spotVignette = 1.0f;
    matrix m;
    if (smartMaterial) {
        light->brightness = 15.848925f;
        light->spotAngle = 75.0f;
        light->spotSharpness = 4.0f;
        light->sphereDiameter = 25.0f;
        light->castShadows = true;
        m.rotate(103.9f, 1);
        m.rotate(-54.81f, 0);
        // Elements 12 to 14 hold the translation. They are written after the rotations, so the
        // position is in scene units and is not turned by them.
        m[12] = 144.4f, m[13] = 190.4f, m[14] = 78.38f;
    } else {
        light->brightness = 14.125379f;
        light->spotAngle = 19.04f;
        light->spotSharpness = 1.0f;
        light->sphereDiameter = 2.5f;
        light->castShadows = false;
        m.rotate(40.19f, 1);
        m.rotate(-38.84f, 0);
        m.rotate(86.62f, 2);
        m[12] = 60.18f, m[13] = 73.93f, m[14] = 70.79f;
    }
    light->transform = m;
    return light;
}

// The ball from the shared mesh: a group holding a mesh object holding one sub-mesh with
// a fresh default material.
SmartReference<SceneObject> buildPreviewBall(Scene& scene, const SmartReference<Mesh>& mesh)
{
    SmartReference<GroupSceneObject> group(new GroupSceneObject(&scene));
    SmartReference<MeshSceneObject> meshObject(new MeshSceneObject(&scene));
    meshObject->setMesh(mesh, -1);
    group->addChild(meshObject.get(), false);
    // The sub-mesh draws from its parent's buffers: it joins the mesh object first.
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    meshObject->addChild(sub.get(), false);
    sub->setSubMesh(scene.materials.create(nullptr, nullptr, false), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    return SmartReference<SceneObject>(group.get());
}

// Each shape's camera distance frames it in a square picture, where the vertical field
// of view is the previewer's own. A box of another shape sees less: a wide one less
// height (its vertical angle is narrower), a tall one less width. The camera backs off
// by as much, so the shape keeps the share of the box it has in a square one and
// shows whole; it never comes closer.
float framingScale(float fieldOfView, float verticalFieldOfView, float aspect)
{
    // Degrees to radians and halving in one factor, as the tangent of half the angle gives half
    // the picture's extent at distance 1.
    constexpr float kHalfRadians = 3.14159265f / 360.0f;
    const float square = std::tan(fieldOfView * kHalfRadians);
    const float vertical = std::tan(verticalFieldOfView * kHalfRadians);
    // Written as negated comparisons so that NaN is caught too. An output with a zero side gives
    // an aspect of 0, infinity or NaN and ends here or with a zero vertical angle, leaving the
    // distance unscaled.
    if (!(square > 0.0f) || !(vertical > 0.0f) || !(aspect > 0.0f))
        return 1.0f;
    // With a 45 degree field, a 128 x 64 box has a vertical angle of 26.57: 0.414 / 0.236 = 1.75,
    // so the ball's 50.51 becomes about 88.6. At 64 x 128 the angle is 63.43 and the width
    // decides: 0.414 / (0.618 * 0.5) = 1.34.
    return std::max({1.0f, square / vertical, square / (vertical * aspect)});
}

// Frees the preview's target and puts the previous output back however a draw ends.
struct PreviewerTarget {
    // Declared before the output that refers to it, so it is destroyed after that output. The
    // destructor body runs before either goes, so the previous output is bound again while both
    // still exist.
    rux::Texture texture;
    rux::Output output;
    rux::Output* previous = rux::Render::getOutput();
    ~PreviewerTarget() { rux::Render::setOutput(previous); }
};

}  // namespace

MaterialPreviewer::MaterialPreviewer()
{
    mScene = new Scene(nullptr, false);
    // Needs mScene, and leaves mSubMesh null if the mesh cannot be loaded; drawPreview then
    // returns without drawing.
    setShape(Ball);
    SmartReference<SkyBoxResource> sky(SkyBoxResource::create("data/sky/preview.lqsky"));
    if (sky)
        sky->releaseImages();
    if (mScene->sky && sky) {
        mScene->sky->setSkyBox(sky.get(), false);
        mScene->sky->setRotation(45.0f);
    }
    SceneRendererDesc desc;
    // Shares the editor's denoiser when there is an editor, and makes one otherwise, so thumbnails
    // also work without an editor.
    desc.denoiseBackend = Editor::Main ? Editor::Main->getDenoiseBackend(0) : DenoiseBackend::create(0);
    mRenderer = SceneRenderer::create(SceneRenderer::Raster, desc);
    if (!mRenderer)
        mRenderer = SceneRenderRaster::createInstance(desc);
    mPostRender = new PostRender();
}

MaterialPreviewer::~MaterialPreviewer()
{
    mPostRender = nullptr;
    // The scene knows the light by raw pointer, so it is taken out before mLight frees it. The two
    // object pointers are cleared before the scene they point into is released.
    if (mLight)
        mScene->removeLight(mLight.get());
    mLight.reset();
    mRenderer = nullptr;
    mShapeObject = nullptr;
    mSubMesh = nullptr;
    mScene = nullptr;
}

// Can be called again at any time between draws. It does not reset fieldOfView: after
// SmartMaterial the angle stays at 27 for a later Ball or Square, so a caller wanting another
// angle sets it after this call.
void MaterialPreviewer::setShape(PreviewShape shape)
{
    Scene& scene = *mScene;
    mCameraYaw = mCameraPitch = 0.0f;
    mCameraDistance = shape == Square ? 1.2f : kPreviewDefaultDistance;
    mShadowQuality = 3;
    // Must come before mLight is reassigned below, which destroys the old light while the scene
    // would still list it.
    while (!scene.lights.empty())
        scene.removeLight(scene.lights.front());
    if (mShapeObject && scene.root)
        scene.root->removeChild(mShapeObject);
    mShapeObject = nullptr;
    mSubMesh = nullptr;

    SmartReference<SceneObject> root;
    SmartReference<Mesh>& ball = previewBallMesh();
    // Once the cache is filled, a ball gets new scene objects around the shared mesh and the disk
    // is not touched.
    if (shape == Ball && ball) {
        root = buildPreviewBall(scene, ball);
    } else {
        ModelLoader::Params params;
        params.scene = &scene;
        params.tangentMethod = 0;
        params.sceneUnit = params.fileUnit = 1;
        params.scale = 1.0f;
        params.loadMeshes = true;
        params.loadLights = params.loadCameras = params.loadAnimation = false;
        root = ModelLoader::readFile(previewMeshPath(shape), params);
    }
    float extraY = 0.0f;
    AxisBounds box;
    if (root) {
        scene.addObject(root);
        // A raw pointer that outlives the local root, so it relies on the scene keeping the object
        // until removeChild.
        mShapeObject = root.get();
        root->getBoundsDeep(box, false, true);
    }
    if (shape == SmartMaterial && root) {
        // The mean of the three box sides times 2.8: a box of 30 x 60 x 30 has a mean of 40 and
        // puts the camera 112 away.
        mCameraDistance = ((box.max.x - box.min.x) + (box.max.y - box.min.y) + (box.max.z - box.min.z)) *
                          0.33333334f * 2.8f;
        mCameraYaw = -22.5f;
        mCameraPitch = 22.5f;
        fieldOfView = 27.0f;
        extraY = 12.0f;
    }
    if (root) {
        // The negated centre of the box; drawPreview subtracts it, which makes the centre the
        // point the camera looks at. The extra height lowers that point, so the shape sits higher
        // in the picture: for y from 0 to 20 the offset is -10 + 12 = 2 and the camera aims at y =
        // -2.
        mTargetOffset[0] = -(box.min.x + box.max.x) / 2.0f;
        mTargetOffset[1] = -(box.min.y + box.max.y) / 2.0f + extraY;
        mTargetOffset[2] = -(box.min.z + box.max.z) / 2.0f;
        mSubMesh = static_cast<SubMeshSceneObject*>(scene.findObjectByType(SubMeshSceneObject::kType, root.get()));
    }
    if (mSubMesh) {
        auto* meshObject = static_cast<MeshSceneObject*>(mSubMesh->parent);
        // The cast above is unchecked, so the type is tested before the parent is used as a mesh
        // object.
        if (meshObject && meshObject->getType() == MeshSceneObject::kType && meshObject->getMesh()) {
            SmartReference<Mesh> mesh = meshObject->getMesh();
            // The cache and the local reference name the same mesh, so the white colours written
            // next are in the shared ball as well.
            if (shape == Ball && !ball)
                ball = mesh;
            // White vertex colours, so materials that multiply by them show their own colour.
            if (float* colours = mesh->allocAttrib(Mesh::AttribColor, 4))
                std::fill(colours, colours + size_t(mesh->vertexCount) * 4, 1.0f);
            if (shape != Ball)
                mesh->dynamic = true;
            meshObject->setMesh(mesh, -1);
        }
    }
    mLight = makePreviewLight(shape == SmartMaterial);
    scene.addLight(mLight.get());
    if (shape == SmartMaterial)
        mShadowQuality = 1;
}

void MaterialPreviewer::drawPreview(const SmartReference<Material>& material, rux::Output* output, bool closeUp,
                                    uint32_t* pendingTransaction)
{
    // Returns before pendingTransaction is written, so the caller's value stays as it was.
    if (!material || !output || !mSubMesh || !mRenderer)
        return;
    Scene& scene = *mScene;
    // Set before the renderer's update so that the compiles belong to this material. Each way out
    // below has to take it off again.
    mSubMesh->setMaterial(material, true);
    matrix place;
    if (closeUp)
        place.translate(-0.1f, -0.45f, 1.0f);
    // Set on every draw, so an ordinary draw after a close-up puts the shape back at the origin.
    if (mShapeObject)
        mShapeObject->setLocalTransform(place);

    const uint32_t width = output->getWidth(), height = output->getHeight();
    SceneRenderOptions options;
    if (scene.document)
        options.units = int32_t(scene.document->getSceneOptions().sceneUnits);
    options.shadowQuality = mShadowQuality;
    const float aspect = float(width) / float(height);
    // Narrows the angle for wide boxes and widens it for tall ones: 45 degrees at 128 x 64 gives
    // atan(1 / 2) = 26.57, and a square box keeps 45.
    options.view.fieldOfView =
        std::atan(std::tan(fieldOfView * 3.14159f / 180.0f) / aspect) * 180.0f / 3.14159f;
    const float distance = mCameraDistance * framingScale(fieldOfView, options.view.fieldOfView, aspect);
    matrix camera;
    camera.rotate(-mCameraYaw, 1);
    camera.rotate(-mCameraPitch, 0);
    // Elements 8 to 10 are the camera's own z axis, so the camera stands back along it from the
    // shape's centre. With yaw and pitch 0 that is straight along +z.
    camera[12] = distance * camera[8] - mTargetOffset[0];
    camera[13] = distance * camera[9] - mTargetOffset[1];
    camera[14] = distance * camera[10] - mTargetOffset[2];
    options.view.transform = camera;
    // Twice the output on both sides, a 64 x 64 thumbnail rendering at 128 x 128; present brings
    // it down to the output's size.
    options.view.width = width * 2u;
    options.view.height = height * 2u;
    options.bgcolor[0] = options.bgcolor[1] = options.bgcolor[2] = 0.028f;
    options.bgcolor[3] = 0.0f;
    options.useSceneBackground = false;
    // Thumbnails sit on whatever draws them: the background stays transparent.
    options.outputAlpha = true;
    options.renderer = 0;
    options.rasterSampleAccumulation = sPreviewSamples;
    // Works from the view, so the transform, angle and size must be filled in first.
    scene.findOptimalZPlanes(options.view);

    // The update must stay between begin and end: the compile jobs it starts are gathered under
    // one id, which can then be waited for or polled.
    ShaderCompileJob::beginTransaction();
    mRenderer->update(scene, options);
    const uint32_t transaction = ShaderCompileJob::endTransaction();
    if (pendingTransaction) {
        *pendingTransaction = 0;
        if (ShaderCompileJob::getPendingJobCount(transaction) != 0) {
            // This early return skips the clean-up at the end, so the material comes off here. The
            // caller polls checkReady with the id and then calls drawPreview again.
            mSubMesh->setMaterial(nullptr, true);
            *pendingTransaction = transaction;
            return;
        }
    } else {
        ShaderCompileJob::waitForTransaction(transaction, true);
    }

    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(nullptr);
    if (mRenderer->resizeBuffers(options) && mRenderer->getBacking()) {
        for (int32_t i = 0; i < sPreviewSamples; ++i)
            mRenderer->render(scene, options, 1.0f);
        PostRenderOptions post;
        post.input = &mRenderer->getBacking()->mainColor;
        post.output = output;
        post.outputWidth = width;
        post.outputHeight = height;
        PostEffect effect;
        effect.toneMap = toneMap ? 2 : 0;
        mPostRender->present(post, effect, false);
    } else {
        Log::error("MaterialPreviewer::drawPreview - !resizeBuffers");
    }
    // Reached after a failed resize as well, so the caller's output is bound again either way.
    rux::Render::setOutput(previous);
    mSubMesh->setMaterial(nullptr, true);
}

int32_t MaterialPreviewer::setSampleCount(int32_t samples)
{
    const int32_t before = sPreviewSamples;
    // Applies to previewers that already exist too. A count of 0 or -3 becomes 1, as without a
    // render call there would be nothing to present. Callers keep the returned value to restore
    // it.
    sPreviewSamples = std::max(samples, 1);
    return before;
}

bool MaterialPreviewer::checkReady(uint32_t transaction)
{
    return ShaderCompileJob::getPendingJobCount(transaction) == 0;
}

SmartReference<Image> MaterialPreviewer::renderThumbnail(const SmartReference<Material>& material, int width,
                                                         int height)
{
    // Checked before the previewer is built, so a bad size does not cost a scene and a renderer.
    // For many images, one previewer with renderImage avoids building these each time.
    if (width <= 0 || height <= 0 || width > kMaxThumbnailSide || height > kMaxThumbnailSide)
        return nullptr;
    SmartReference<MaterialPreviewer> previewer(new MaterialPreviewer());
    return previewer->renderImage(material, width, height);
}

SmartReference<Image> MaterialPreviewer::renderImage(const SmartReference<Material>& material, int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxThumbnailSide || height > kMaxThumbnailSide)
        return nullptr;
    PreviewerTarget target;
    rux::TextureDesc desc;
    // The range check above makes this narrowing lossless, as 16384 fits in 16 bits.
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    desc.global = false;
    if (!target.texture.create(desc) || !target.output.create(&target.texture, nullptr))
        return nullptr;
    // Passing no transaction pointer makes this wait for the shaders, so the readback does not
    // meet a draw that was put off.
    drawPreview(material, &target.output, false);
    SmartReference<Image> image(Image::create(ImageDesc(target.texture.getDesc())));
    // drawPreview has put the earlier output back, so the target is bound again for the copy; the
    // target's destructor undoes this on both returns.
    rux::Render::setOutput(&target.output);
    if (!image || !rux::Render::copyOutputToMemory(image->getData(), rux::Rect{0, 0, uint32_t(width), uint32_t(height)}, 0))
        return nullptr;
    return image;
}

}  // namespace qorv
