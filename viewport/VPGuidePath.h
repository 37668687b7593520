#pragma once

// The scene guide that draws the motion path of the one selected, animated object: a
// line through its world positions over its keyed frame range, green at the first frame
// and red at the last, as wide on the screen wherever it lies. The line mesh has a fixed
// number of segments and is rewritten in place only when what it shows changed (key
// frames, camera, positions).
//
// Main thread only.

#include "render/VPGuides.h"
#include "viewport/LineRender.h"

#include <cstdint>
#include <memory>

namespace qorv {

class SceneObject;

class VPGuidePath : public VPGuide {
public:
    static constexpr uint32_t kSegments = 256;

    VPGuidePath();
    ~VPGuidePath() override;

    uint32_t getType() const override { return guideTypeCode("PATH"); }
    // Nothing unless the scene's selection holds exactly one visible object with a path.
    void drawInterface(const VPDrawParams& params) override;

    // Fills the description with the object's path seen from the params' view. False
    // (nothing to draw) when the object lacks one of the nine transform properties, its
    // keys do not span more than one frame, or the timeline runs at no frame rate.
    // Segment 0 stays zeroed; segment i joins samples i - 1 and i.
    bool buildPath(const SceneObject& object, const VPDrawParams& params);
    // True once when the last buildPath saw inputs that differ from those of the mesh.
    bool takePathChanged();

    const LineRender::MeshDesc& getDescription() const { return mDesc; }
    // How often the device mesh was rewritten (a still path rewrites nothing).
    uint32_t getMeshUpdates() const { return mMeshUpdates; }

private:
    std::unique_ptr<LineRender> mRenderer;
    SmartReference<LineRender::Mesh> mMesh;
    LineRender::MeshDesc mDesc;
    uint64_t mHash = 0;
    bool mChanged = false;
    uint32_t mMeshUpdates = 0;
};

}  // namespace qorv
