#pragma once

// Renders a thumbnail of a USD file without touching the user's scene: a private scene
// with its own raster renderer and post-processing, the file imported under an
// external-model object, then a framing camera, a key light, a shadow plane and a
// neutral studio sky. Made for one file: construct, loadUSDFile, drawPreview, destroy.
// Main thread only; drawPreview needs the device layer.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class ExternalSceneObject;
class Image;
class PostRender;
class Scene;
class SceneRenderer;

class USDScenePreviewer : public SmartReferenceObject {
public:
    // Objects drawPreview adds, by name.
    static constexpr const char* kRootName = "LQ_USD_ROOT_OBJECT";
    static constexpr const char* kCameraName = "LQ_USD_CAMERA_OBJECT";
    static constexpr const char* kLightName = "LQ_USD_LIGHT_OBJECT";
    static constexpr const char* kShadowName = "LQ_USD_SHADOW_OBJECT";
    static constexpr const char* kShadowMeshName = "Shadow Plane";
    static constexpr const char* kSkyPath = "data/sky/preview.lqsky";
    // Samples accumulated per preview; the view renders at twice the image's size.
    static constexpr int32_t kSamples = 64;

    // A private scene (not the editor's, so it has the plain default sky) with the
    // editor's unit settings, a raster renderer and the root object.
    USDScenePreviewer();
    // Empties the scene and drops cached resources nothing uses any more.
    ~USDScenePreviewer() override;
    USDScenePreviewer(const USDScenePreviewer&) = delete;
    USDScenePreviewer& operator=(const USDScenePreviewer&) = delete;

    // Imports the file under the root with materials made under free names ("Create
    // Unique"); the user's "duplicateMaterialImport" preference is the same afterwards.
    // False (the reader logs why) when nothing was imported.
    bool loadUSDFile(const char* path);

    // Adds the camera, light and shadow plane (again on every call), renders and returns
    // a new image of exactly width x height in the device's 8-bit BGRA format, rows as
    // the device reads them back. Null (logged) for a size the device cannot make or
    // when the scene cannot be rendered.
    SmartReference<Image> drawPreview(int width, int height);

    Scene* getScene() const { return mScene.get(); }
    ExternalSceneObject* getRoot() const { return mRoot.get(); }

    // Samples the next drawPreview accumulates (kSamples unless set; at least 1). Tests
    // that judge framing and determinism, not smoothness, draw with a few.
    void setSampleCount(int32_t samples) { mSamples = samples < 1 ? 1 : samples; }

private:
    SmartReference<Scene> mScene;
    SmartReference<SceneRenderer> mRenderer;
    SmartReference<PostRender> mPostRender;
    SmartReference<ExternalSceneObject> mRoot;
    int32_t mSamples = kSamples;
};

}  // namespace qorv
