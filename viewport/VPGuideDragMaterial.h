#pragma once

// The scene guide of drags over the viewports: it reports whether a material drag is
// pending in the material assignment (the 3D viewports then leave their own texture
// preview out), and while something that lands in the selected texture project is
// dragged it shows that project's ID map on the meshes the project paints, so the user
// sees which ID colour the drop will pick.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"
#include "render/VPGuides.h"

#include <cstdint>
#include <vector>

namespace qorv {

class VPGuideTextureSetPreviewOnMeshes;

class VPGuideDragMaterial : public VPGuide {
public:
    VPGuideDragMaterial();
    ~VPGuideDragMaterial() override;

    uint32_t getType() const override { return guideTypeCode("DGMT"); }
    // True while a material or smart-material drag hovers a viewport.
    bool isActive() const;
    // The texture set shown on the meshes while something is dragged (the selected
    // project's ID map), on the meshes that project paints; null ends it.
    void previewPaintTextures(TextureResourceSet* set);
    TextureResourceSet* getPreviewTextures() const { return mPreviewTextures.get(); }
    // The sub-mesh objects the set shows on.
    const std::vector<uint64_t>& getPreviewMeshes() const;

    bool interfaceNeedsAccurateDepth(const VPDrawParams& params) const override;
    void drawInterface(const VPDrawParams& params) override;
    // Meshes drawn with the set in the last frame.
    uint32_t getLastDrawCount() const;

private:
    SmartReference<TextureResourceSet> mPreviewTextures;
    // Draws as the texture-set previews do; never listed among the scene's guides, so
    // clearing those leaves the drag's preview alone.
    SmartReference<VPGuideTextureSetPreviewOnMeshes> mDrawer;
};

}  // namespace qorv
