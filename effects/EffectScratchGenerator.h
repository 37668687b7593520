#pragma once
// The scratch generator ("SCRT", "Scratch"): a wear mask from the project's baked
// curvature (edges) and occlusion maps, a scratch texture and a grunge texture, each
// shaped by its own intensity, contrast and invert and joined by its blend mode, then
// mapped through the channel's gradient ramp. Each tile is two steps of one pass: the
// mask into an intermediate attachment (the formula in the header of
// "effectscratchgenerator.frag"), then the intermediate blended into the layer
// ("effectpostprocessor.frag") after the processor's blur or sharpening, as for the
// dirt generator.
//
// Stored as "EfBase", "EfSCRT", the gradient map's blocks, then "ScrtcSrf" and
// "GrungSrf" (the textures' descriptors), each with its empty "ChParams".

#include "effects/Effect3D.h"
#include "effects/GradientMap.h"
#include "texproject/InputMapProcessor.h"
#include "texproject/compositor/LayerShaderLibrary.h"

namespace qorv {

struct EffectScratchGeneratorPayload;

class EffectScratchGenerator : public Effect3D {
public:
    EffectScratchGenerator();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Scratch"; }
    // The selection tools only: its placement has no gizmo.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override { Effect::placeTools(tools); }
    bool dependsOnMesh() const override { return true; }
    bool canUseComputeShader() const override { return true; }
    void convertChannelGradients(uint32_t channel, bool singleComponent) override
    {
        gradients.convertChannelGradients(channel, singleComponent);
    }
    void collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const override;
    // What the effect keeps on the device, in the project's GPU memory report.
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    void stasisGather() const override;

    // Every default of the stored block but the tri-planar switches, the enabled
    // switches, the maps and the change counter; sharpen 0; ramps and projector values.
    void resetDefaults();

    // The settings panel: the ramps' "Material Properties", the settings drawer with
    // intensity and invert, contrast and sharpness, then the drawers of each
    // contribution and "Reset Defaults". Every edit names an undo step and asks for a
    // recomposite; a new map goes through the map's setter. With no channels the panel
    // is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    void onResetDefaults();
    // A texture picked for a slot (null clears it): the change counter grows.
    void setScratchMap(const SmartReference<TextureResource>& texture, bool enabled);
    void setGrungeMap(const SmartReference<TextureResource>& texture, bool enabled);
    // Each slot's actions, as the dirt generator's grunge slot.
    void onNewScratchMap() { setScratchMap(scratchMap, scratchEnabled); }
    void onNewGrungeMap() { setGrungeMap(grungeMap, grungeEnabled); }
    void onToggleScratchMap(bool on) { scratchEnabled = on; }
    void onToggleGrungeMap(bool on) { grungeEnabled = on; }
    void onSelectScratchBlendMode(int32_t position);
    void onSelectGrungeBlendMode(int32_t position);
    // As the dirt generator's.
    uint32_t sparsePadding(uint32_t width, uint32_t height) const;

    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfSCRT" nothing more is read.
    void read(Serializer& serializer) override;

    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectScratchGeneratorPayload* payload) const;

    InputMapProcessor processor;
    bool invert = false;
    float intensity = 1.0f;
    float contrast = 1.0f;
    bool triplanarGrunge = true;
    bool triplanarScratch = true;
    SmartReference<TextureResource> scratchMap;
    SmartReference<TextureResource> grungeMap;
    int32_t mScratchModeSelection = 1;
    uint32_t scratchMode = 2;
    bool scratchInvert = false;
    bool scratchEnabled = true;
    float scratchIntensity = 1.0f;
    float scratchContrast = 1.0f;
    float scratchScale = 1.0f;
    float scratchRotation = 0.0f;
    int32_t mGrungeModeSelection = 2;
    uint32_t grungeMode = 5;
    bool grungeInvert = false;
    bool grungeEnabled = true;
    float grungeIntensity = 1.0f;
    float grungeContrast = 1.0f;
    float grungeScale = 1.0f;
    float grungeRotation = 0.0f;
    uint32_t occlusionMode = 5;
    float occlusionIntensity = 1.0f;
    float occlusionContrast = 1.0f;
    float edgeIntensity = 1.0f;
    float edgeThickness = 0.0f;
    float edgeContrast = 1.3f;
    GradientMap gradients;
    uint32_t mapChanges = 0;

    // Whether the last tile drawn read the processor's blur of its mask.
    bool readBlurredMask() const { return mBlurredMaskRead; }

private:
    LayerShaderLibrary mScratchLibrary;
    LayerShaderLibrary mPostLibrary;
    mutable bool mBlurredMaskRead = false;
};

} // namespace qorv
