#pragma once
// The mask of a carve group ("gCGM", "Carve Group Mask"): the range 0..1 divided into
// consecutive bands, one per child slot of the group (bottom child first; with the
// invisible base an empty slot comes first), whose borders are the stops of a carve
// ramp. Each child composites through its band; the ramp's look-up table shapes the
// band by its bias handle.
//
// Stored after the base colour's blocks as "gCGM" ("count", "lids", "inv"), then the
// ramp's "Gradient" blocks.

#include "effects/CarvePanelControls.h"
#include "effects/EffectBaseColor.h"
#include "gui/GradientData.h"

#include <vector>

namespace qorv {

// The carve ramp: while the edit lock is on, stops can be moved but not added, inserted
// at a position or deleted.
class CarveGradientData : public GradientData {
public:
    CarveGradientData();
    // The other forms stay callable; inserting with a fraction is never locked.
    using GradientData::addColor;
    using GradientData::evaluateColor;
    using GradientData::insertColor;

    // Within band [e, g) of stop i: the band's position bent by the bias handle (its
    // middle is the identity, towards the band's start the curve rises faster, towards
    // its end slower); exactly at the last stop white; fewer than two stops black.
    vec4 evaluateColor(float x, const std::vector<GradientColor>& list) const override;
    void deleteSelectedColor() override;
    GradientColor& addColor(float position, float weight, const vec4& color, bool select) override;
    void insertColor(float position, bool srgbBlend) override;

    // The two default stops, black at 0 and white at 1 (lock lifted).
    void resetToDefault();

    bool editLock = false;
};

class EffectCarveGroupMask : public EffectBaseColor {
public:
    EffectCarveGroupMask();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Carve Group Mask"; }

    // The effect base's set-up (the base colour's 1 x 1 clear is not used).
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;

    // The child slots, bottom child first; an empty reference for the invisible base.
    void getChildren(std::vector<SmartReference<Layer>>& out) const;
    // After a child entered the group: `keep` when it only moved within it.
    void updateChildrenLayers(bool keep) override { updateGradientData(!keep); }
    // Re-derives the bands and the slot ids from the children: kept children keep their
    // bands (scaled so all add up to 1 when the count changed), new ones get 1/(n - 1)
    // with a centred bias. Without a carve group: the two default stops.
    void updateGradientData(bool force) override;
    // The child's band (start, end, 0): (0, 0, 0) for the base layer and a child not in
    // the group; false only for a hidden group. `table` (may be null) receives the
    // carve ramp's look-up table (512 texels, rebuilt when the ramp changes).
    bool getRange(const Layer* child, float range[3], const std::vector<vec4>** table) const override;
    // After cloning with the layers: every slot takes the id of the layer now in it.
    void cloneFinalize() override;
    // The same for the slots above the base (after an import placed the layers).
    void updateLayersId();
    // Swaps two children as the panel's name list numbers them (0 the top row) with their
    // slot ids, so each takes the other's band; indices past the children do nothing.
    // Undo step "Move Layers".
    void exchangeLayers(uint32_t from, uint32_t to);

    // The ramp's hash from seed 0, the invisible-base byte and the tile's u and v.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // The ids are resized only after "lids" proved to hold "count" ids; without "gCGM"
    // ids, flag and ramp keep their values.
    void read(Serializer& serializer) override;

    // ---- The carve panel (EffectCarvePanel.cpp) ----
    // The drawers "Carve Settings" (the invisible-base box, which re-derives the bands)
    // and "Carve Blending", then refreshUI.
    void placeGUI(AutoWindow* window);
    // Rebuilds the blending area: the vertical slider over the ramp (the edit lock on,
    // so handles move but are neither added nor deleted), the base square, the brackets
    // and the name list. Logs an error when the panel was never placed.
    void refreshUI();
    // Rebuilds the name list and the brackets, one row per band, top child first.
    void updateMaterialsName();
    // The slider's height for a ramp of `handles` stops: 200 points a band for one band
    // falling to 100 at five bands and beyond.
    static float sliderHeightForHandles(unsigned handles);

    CarveGradientData gradient;
    std::vector<uint64_t> layerIds;
    bool invisibleBase = false;
    // The panel's parts, replaced on every rebuild (held so a rebuild after the panel
    // was closed never touches freed controls).
    SmartReference<AutoWindow> carveBlendingPanel;
    SmartReference<AutoWindow> nameListContainer;
    SmartReference<AutoWindow> rangeColumn;
    SmartReference<CarveGradientSlider> carveSlider;
    SmartReference<MaterialNameList> nameList;
    float sliderHeight = 0.0f;

private:
    // Slots from `first` on take the ids of the layers now in them (0 for none).
    void renumberSlots(size_t first);
    const std::vector<vec4>& carveTable() const;

    mutable std::vector<vec4> mCarveTable;
    mutable uint64_t mCarveTableHash = 0;
};

} // namespace qorv
