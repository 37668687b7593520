#pragma once

// The scene guide that shows a dragged material where it would land: while a drag hovers
// a viewport, the material assignment hands it the selected project's ID map, which it
// draws over the project's meshes in the 3D viewports and as tile images on the UV
// canvas. The 3D viewports read `isActive` to leave their own texture preview out
// meanwhile.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"
#include "render/VPGuides.h"

namespace qorv {

class LayerProject;

class VPGuideDragMaterial : public VPGuide {
public:
    uint32_t getType() const override { return guideTypeCode("DGMT"); }
    // True while a material or smart-material drag hovers a viewport.
    bool isActive() const;
    // The texture set shown on the meshes while something is dragged (the selected
    // project's ID map); null ends it.
    void previewPaintTextures(TextureResourceSet* set) { mPreviewTextures = set; }
    TextureResourceSet* getPreviewTextures() const { return mPreviewTextures.get(); }

    bool interfaceNeedsAccurateDepth(const VPDrawParams& params) const override;
    void drawInterface(const VPDrawParams& params) override;
    void drawCanvasOverlay(const CanvasDrawParams& params) override;

    // Draws the project's meshes with the set on them; installed by the painting tools,
    // whose colour picker shows its map the same way. Unset: the meshes show nothing.
    static bool (*DrawPreviewMeshHook)(LayerProject* project, const TextureResourceSet& set);

    // Where the set's texture at position `index` is drawn on the canvas, in tiles (UV
    // units); false for an empty entry or a tile the project's layout does not place.
    static bool canvasTileOf(const TextureResourceSet& set, size_t index, const LayerProject& project, float& u,
                             float& v);

private:
    // A drag is under way, a set is stored and a project is selected.
    bool showing() const;

    SmartReference<TextureResourceSet> mPreviewTextures;
};

}  // namespace qorv
