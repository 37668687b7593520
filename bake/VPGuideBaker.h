#pragma once

// The baker's cage guide: for the selected bake destinations it shows where the bake
// casts its rays from, the destination's meshes pushed out to the offset range (or its
// custom cage at its own place), filled and as wireframe. Last in the scene's guides.
// It also holds the 3D mask brush the mask painters move.
//
// Main thread only, inside a viewport's draw.

#include "core/Vector.h"
#include "render/VPGuides.h"
#include "rux/src/Output.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <vector>

namespace qorv {

class BakerDestinationSceneObject;
class BakerSceneObject;
class Scene;
class SceneObject;
class ShaderResource;
class SubMeshSceneObject;
struct UDIMTile;

class VPGuideBaker : public VPGuide {
public:
    static constexpr uint32_t kType = guideTypeCode("BAKE");
    // The ray display draws one line a texel of a target this size.
    static constexpr uint16_t kSkewTargetSize = 256;

    // The 3D mask brush in world space; the initial position means no brush.
    static vec3 BrushPos;
    static float BrushRadius;

    struct CageRenderParams {
        BakerSceneObject* project = nullptr;  // may be null: tile mode 0
        BakerDestinationSceneObject* destination = nullptr;
        Scene* scene = nullptr;
        float offsetRange[2] = {0.0f, 0.0f};
        const float* color0 = nullptr;  // three floats; null is white
        const float* color1 = nullptr;
        float alpha = 0.0f;
        const float* brushMarker = nullptr;  // four floats while a mask is painted
    };

    VPGuideBaker();
    ~VPGuideBaker() override;
    uint32_t getType() const override { return kType; }

    bool interfaceNeedsAccurateDepth(const VPDrawParams& params) const override;
    void drawInterface(const VPDrawParams& params) override;

    void drawCage(const CageRenderParams& params);
    // Makes the destination's meshes ready for the display: cage directions made or
    // dropped as the project's "Smooth Cage" asks, the bake vertex layout built.
    static void prepareMeshes(BakerDestinationSceneObject& destination);

    // The destinations to show: the selection when it holds destinations only.
    static std::vector<BakerDestinationSceneObject*> shownDestinations(const Scene& scene);
    // Of the object's ancestors that are bake projects, the one nearest the root.
    static BakerSceneObject* findProject(const SceneObject& object);
    // The filled cage's opacity for a destination's cage opacity: its cube, so the
    // wireframe (drawn at the opacity itself) stays readable over it.
    static float filledCageAlpha(float cageOpacity) { return cageOpacity * cageOpacity * cageOpacity; }

    // The draws since the counter was reset (for tests): cage meshes, and skew passes
    // (an unwrap and its lines count one).
    uint32_t drawCount = 0;
    uint32_t skewPassCount = 0;

private:
    bool prepare();
    bool prepareSkew();
    // The ray lines of one sub-mesh: per UDIM entry in tile mode 2, else once.
    void drawSkew(BakerSceneObject& project, BakerDestinationSceneObject& destination, const SubMeshSceneObject& sub);
    // `tile`: the UDIM entry drawn (tile mode 2), or null.
    void drawSubMesh(const SubMeshSceneObject& sub, bool cageMesh, const rux::Texture* mask, const UDIMTile* tile);

    bool mPrepared = false;
    bool mReady = false;
    SmartReference<ShaderResource> mMeshShader;
    SmartReference<ShaderResource> mUnwrapShader;
    SmartReference<ShaderResource> mSkewShader;
    bool mSkewPrepared = false;
    bool mSkewReady = false;
    rux::Texture mSkewPositions;
    rux::Texture mSkewOffsets;
    rux::Output mSkewOutput;
    rux::BlendState mBlend;
    rux::RasterState mOffsetRaster;
    rux::RasterState mWireRaster;
    rux::RasterState mFlatRaster;
    rux::DepthStencilState mDepth;
    rux::Texture mWhite;
    rux::Texture mGray;
    rux::Texture mBlack;
};

}  // namespace qorv
