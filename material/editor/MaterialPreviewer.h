#pragma once

// Renders one material on a small preview shape in a private scene of its own (one
// shape, one spot light, the preview sky) and presents it, tone-mapped, into an output;
// the one source of material thumbnails. It never touches the editor's scene. The
// material sits on the shape only during drawPreview, so the previewer keeps no
// material alive between calls.
//
// Main thread only; the shader compiles of a draw run as jobs of one compile
// transaction, which drawPreview either waits for or hands back.

#include "core/SmartReference.h"

#include <cstdint>
#include <memory>

namespace rux {
class Output;
}

namespace qorv {

class Image;
class Light;
class Material;
class PostRender;
class Scene;
class SceneObject;
class SceneRenderer;
class SubMeshSceneObject;

class MaterialPreviewer : public SmartReferenceObject {
public:
    enum PreviewShape : uint32_t { Ball = 0, Square = 1, SmartMaterial = 2 };
    // The largest thumbnail side the device makes (maxImageDimension2D).
    static constexpr int kMaxThumbnailSide = 16384;

    MaterialPreviewer();
    ~MaterialPreviewer() override;
    MaterialPreviewer(const MaterialPreviewer&) = delete;
    MaterialPreviewer& operator=(const MaterialPreviewer&) = delete;

    // Replaces the preview object, its light and the camera set-up. A mesh file that
    // cannot be read leaves no shape (draws show the empty scene).
    void setShape(PreviewShape shape);
    // Renders the material into the output (the shape moved closer with `closeUp`).
    // Without `pendingTransaction` it waits for the material's shader compiles; with
    // it, when compiles are pending it draws nothing and hands back the transaction id
    // (0 when it drew). Nothing at all happens without a material or an output.
    void drawPreview(const SmartReference<Material>& material, rux::Output* output, bool closeUp,
                     uint32_t* pendingTransaction = nullptr);
    // True once the compile transaction has no pending jobs left.
    static bool checkReady(uint32_t transaction);
    // A new width x height RGBA image of the material on the ball, upright (bottom row
    // first, as every image); null
    // for a side of 0, below 0 or above kMaxThumbnailSide, or when the target cannot be
    // made.
    static SmartReference<Image> renderThumbnail(const SmartReference<Material>& material, int width, int height);
    // The same with this previewer's shape and scene.
    SmartReference<Image> renderImage(const SmartReference<Material>& material, int width, int height);
    // The renders every preview accumulates (4; at least 1). A test that checks what a
    // preview shows rather than how smooth it is takes 1: on the CPU driver the renders
    // are most of a large preview's cost. Returns the count before.
    static int32_t setSampleCount(int32_t samples);

    bool toneMap = true;
    float fieldOfView = 45.0f;

    Scene* getScene() const { return mScene.get(); }
    SceneObject* getShapeObject() const { return mShapeObject; }
    SubMeshSceneObject* getSubMesh() const { return mSubMesh; }
    float getCameraDistance() const { return mCameraDistance; }
    int32_t getShadowQuality() const { return mShadowQuality; }

private:
    SmartReference<Scene> mScene;
    SceneObject* mShapeObject = nullptr;
    SubMeshSceneObject* mSubMesh = nullptr;
    SmartReference<SceneRenderer> mRenderer;
    std::unique_ptr<Light> mLight;
    SmartReference<PostRender> mPostRender;
    int32_t mShadowQuality = 3;
    float mCameraYaw = 0.0f;
    float mCameraPitch = 0.0f;
    float mCameraDistance = 50.51f;
    float mTargetOffset[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace qorv
