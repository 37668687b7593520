#pragma once

// Two scene guides that outline meshes in the 3D viewports by the same screen-space
// technique: the meshes are drawn flat into the frame backing's scratch target, then one
// full-screen triangle turns that mask into an outline over the picture.
//
// - VPGuideSelection ("SELE") outlines the selected objects' meshes in green, as the
//   viewport's "Selection Behavior" says: never, fading out over 1.5 s after each change
//   of the highlighted set, or always.
// - VPGuideOutline ("OUTL") outlines in yellow the objects in the scene's outline list,
//   while the viewport shows guides, and only where those meshes are visible (the
//   stencil marks their depth-tested pixels).
//
// Device objects are made on the first draw. Main thread only.

#include "render/VPGuides.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"

#include <cstdint>
#include <vector>

namespace qorv {

class FrameBacking;
class Scene;
class ShapeRender;
struct SubMeshRenderable;

class VPGuideSelection : public VPGuide {
public:
    static constexpr uint32_t kType = guideTypeCode("SELE");
    static constexpr float kFadeSeconds = 1.5f;
    // The highlight colour, sRGB bytes.
    static constexpr uint8_t kColor[3] = {147, 217, 61};

    // The highlight's strength for a "Selection Behavior" (0 None, 1 Fade, 2 Always On)
    // `elapsed` seconds after the selection changed; 0 draws nothing.
    static float fadeFactor(int behavior, double elapsed);

    VPGuideSelection();
    ~VPGuideSelection() override;
    uint32_t getType() const override { return kType; }
    void drawInterface(const VPDrawParams& params) override;
    // The drawing of drawInterface into a given backing (the viewport's, or a test's) at
    // the application time `now`; the camera's matrices are pushed by the caller.
    void draw(const Scene& scene, FrameBacking& backing, int behavior, double now);

private:
    bool prepare();

    SmartReference<ShapeRender> mShapes;
    SmartReference<ShaderResource> mShader;
    double mFadeStart = 0.0;
    uint64_t mSelectionHash = 0;
    rux::BlendState mBlend;
    rux::RasterState mRaster;
    rux::DepthStencilState mDepth;
    bool mPrepared = false;
    bool mReady = false;
};

class VPGuideOutline : public VPGuide {
public:
    static constexpr uint32_t kType = guideTypeCode("OUTL");

    VPGuideOutline();
    ~VPGuideOutline() override;
    uint32_t getType() const override { return kType; }
    bool interfaceNeedsAccurateDepth(const VPDrawParams& params) const override;
    void drawInterface(const VPDrawParams& params) override;
    // The drawing of drawInterface into a given backing whose main depth holds the
    // scene's depth; the camera's matrices are pushed by the caller.
    void draw(const Scene& scene, FrameBacking& backing);
    // The renderables of the visible sub-meshes under the scene's outline objects.
    void gatherRenderables(const Scene& scene) const;

private:
    bool prepare();

    SmartReference<ShapeRender> mShapes;
    SmartReference<ShaderResource> mShader;
    rux::RasterState mRaster;
    rux::DepthStencilState mMaskDepth;
    rux::DepthStencilState mStencilMark;
    rux::DepthStencilState mOutlineDepth;
    rux::BlendState mNoColor;
    rux::BlendState mBlend;
    mutable bool mGathered = false;
    mutable std::vector<const SubMeshRenderable*> mRenderables;
    bool mPrepared = false;
    bool mReady = false;
};

}  // namespace qorv
