#pragma once

// The scene guide that shows a dragged material on the mesh under the pointer. Until the
// materials window draws that preview, the guide only reports whether one is pending in
// the material assignment, which the 3D viewports read to leave their own texture
// preview out while a material drag hovers them.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"
#include "render/VPGuides.h"

namespace qorv {

class VPGuideDragMaterial : public VPGuide {
public:
    uint32_t getType() const override { return guideTypeCode("DGMT"); }
    // True while a material or smart-material drag hovers a viewport.
    bool isActive() const;
    // The texture set shown on the meshes while something is dragged (the selected
    // project's ID map); null ends it.
    void previewPaintTextures(TextureResourceSet* set) { mPreviewTextures = set; }
    TextureResourceSet* getPreviewTextures() const { return mPreviewTextures.get(); }

private:
    SmartReference<TextureResourceSet> mPreviewTextures;
};

}  // namespace qorv
