#pragma once

// The texture previews as the viewports draw them: the meshes a preview covers show its
// texture (or the texture set, one tile per mesh; or the texture projected triplanar)
// in place of their shading, a little in front of their surfaces, over a checker where
// the texture is transparent. A material-mode preview covers the visible sub-meshes of
// the material; a mesh-mode preview the visible sub-mesh objects it names, looked up by
// id every frame, so an object deleted since shows nothing. The material is only read
// once a sub-mesh of the scene is found using it (a deleted material is never touched).
//
// The previews' state (what is shown) stays with the render core's classes; these add
// the drawing. Main thread only, while the renderer records the frame.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "render/VPGuides.h"
#include "rux/src/Sampler.h"
#include "rux/src/States.h"

#include <vector>

namespace qorv {

class Scene;
class SceneObject;
class ShaderResource;
class SubMeshSceneObject;
struct AxisBounds;
struct SubMeshRenderable;

// The states, programs and checker image the three previews draw with, made on first
// use (false when the device refuses them).
class TexturePreviewDrawing {
public:
    bool prepare(const char* vertex, const char* pixel, bool depthLessEqual);
    ShaderResource* shader() const { return mShader.get(); }
    TextureResource* background() const { return mBackground.get(); }
    void pushStates();
    void popStates();

private:
    bool mPrepared = false;
    bool mReady = false;
    SmartReference<ShaderResource> mShader;
    SmartReference<TextureResource> mBackground;
    rux::RasterState mRaster;
    rux::DepthStencilState mDepth;
};

// The sub-meshes a preview covers and where they are.
struct TexturePreviewTargets {
    // The scene's visible sub-meshes of the material (none for a null material or scene).
    static std::vector<SubMeshSceneObject*> ofMaterial(const Scene* scene, const Material* material);
    // The visible sub-mesh objects of the ids, in order; ids of no such object are left out.
    static std::vector<SubMeshSceneObject*> ofIds(const Scene* scene, const std::vector<uint64_t>& ids);
    // Whether any of the ids is a visible object of the scene.
    static bool anyVisible(const Scene* scene, const std::vector<uint64_t>& ids);
    // (tiling x tile U, tiling x tile V, offset U, offset V) and (cos, sin) of the
    // material's texture transform, or (1, 1, 0, 0) and (1, 0).
    static void uvTransform(const Material* material, float scaleBias[4], float rotation[2]);
    // The bounds of the scene's sub-meshes of the material, hidden ones included; the box
    // from -0.5 to 0.5 when none reports any.
    static AxisBounds materialBounds(const Scene* scene, const Material* material);
    // The channel count a texture is shown with: 1 for one channel, 2 for two in
    // painting mode (else 4), 4 for the rest.
    static int channelCount(const TextureResource* texture, bool paintingMode);
    // Whether the object shows (neither it nor an ancestor hidden): what picking skips,
    // the previews skip too.
    static bool shown(const SceneObject* object);
    // The sub-mesh has device geometry to draw.
    static bool drawable(const SubMeshSceneObject* subMesh);
    // Draws the sub-mesh's range under its world transform with the bound program,
    // setting "uModelViewProjectionMatrix"; the model matrix is left as it was.
    static void drawSubMesh(const SubMeshSceneObject& subMesh);
};

class VPGuideTexturePreviewOnMeshes : public VPGuideTexturePreview {
public:
    bool interfaceNeedsAccurateDepth(const VPDrawParams& params) const override;
    void drawInterface(const VPDrawParams& params) override;
    uint32_t getLastDrawCount() const { return mLastDraws; }

private:
    // The sub-meshes with the texture, through `transform`'s texture transform (null:
    // untransformed).
    void drawMeshes(const std::vector<SubMeshSceneObject*>& meshes, const TextureResource& texture,
                    const Material* transform);

    TexturePreviewDrawing mDrawing;
    uint32_t mLastDraws = 0;
};

class VPGuideTextureSetPreviewOnMeshes : public VPGuideTextureSetPreview {
public:
    bool interfaceNeedsAccurateDepth(const VPDrawParams& params) const override;
    void drawInterface(const VPDrawParams& params) override;
    uint32_t getLastDrawCount() const { return mLastDraws; }

private:
    void drawSet(const std::vector<SubMeshSceneObject*>& meshes, const TextureResourceSet& set,
                 const Material* material);
    void drawPairs(const Scene* scene);

    TexturePreviewDrawing mSetDrawing;
    TexturePreviewDrawing mPairDrawing;
    rux::Sampler mSampler;
    bool mSamplerMade = false;
    uint32_t mLastDraws = 0;
};

class VPGuideTextureTriplanarPreviewOnMeshes : public VPGuideTextureTriplanarPreview {
public:
    bool interfaceNeedsAccurateDepth(const VPDrawParams& params) const override;
    void drawInterface(const VPDrawParams& params) override;
    uint32_t getLastDrawCount() const { return mLastDraws; }

private:
    // The sub-meshes with the texture, projected as `material` says (null: the identity
    // projectors, fade 0.5 and no texture transform).
    void drawMeshes(const std::vector<SubMeshSceneObject*>& meshes, const TextureResource& texture,
                    const Material* material, const Scene* scene);

    TexturePreviewDrawing mDrawing;
    uint32_t mLastDraws = 0;
};

}  // namespace qorv
