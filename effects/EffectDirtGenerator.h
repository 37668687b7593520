#pragma once
// The dirt generator ("DIRT", "Dirt"): a dirt mask from the project's baked occlusion,
// curvature and normal maps and an optional grunge texture, each contribution shaped
// by its own intensity, contrast and invert and joined by its blend mode, then mapped
// through the channel's gradient ramp. Each tile is two steps of one pass: the mask
// into a scratch attachment (the formula in the header of "effectdirtgenerator.frag"),
// then the scratch, blurred in between by the processor when its sharpness is below 0
// (two float temporaries of the pass) or sharpened by it in the post pass when above,
// mapped through the ramp and blended into the layer ("effectpostprocessor.frag").
//
// Stored as "EfBase", "EfDIRT", the gradient map's blocks, then "GrungSrf" (the grunge
// texture's descriptor) with its empty "ChParams".

#include "effects/Effect3D.h"
#include "effects/GradientMap.h"
#include "texproject/InputMapProcessor.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>

namespace qorv {

struct EffectDirtGeneratorPayload;

class EffectDirtGenerator : public Effect3D {
public:
    // The modes the grunge list offers: Standard, Add, Multiply, Overlay, Color Dodge,
    // Color Burn.
    static constexpr std::array<uint32_t, 6> kBlendModes = {0, 2, 5, 6, 10, 11};
    // What the shader receives for a contribution that is off.
    static constexpr uint32_t kBlendOff = 17;

    EffectDirtGenerator();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Dirt"; }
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
    void readFinalize() override;
    void stasisGather() const override;

    // Every default of the stored block but tri-planar grunge, grunge enabled, the
    // grunge map and the change counter; sharpen 0; the ramps and projector values.
    void resetDefaults();

    // The settings panel: the ramps' "Material Properties", the settings drawer with
    // intensity and invert, contrast and sharpness, then the drawers of each
    // contribution and "Reset Defaults". Every edit names an undo step and asks for a
    // recomposite; a new map goes through the map's setter. With no channels the panel
    // is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    void onResetDefaults();
    // A grunge texture picked (null clears it): the change counter grows, so picking
    // the same file again still changes the hash.
    void setGrungeMap(const SmartReference<TextureResource>& texture, bool enabled);
    // The grunge slot's actions: a texture written into it (counted as a change, its
    // toggle kept), its on/off switch, and a position picked in the blend list (one past
    // the six changes nothing).
    void onNewGrungeMap() { setGrungeMap(grungeMap, grungeEnabled); }
    void onToggleGrungeMap(bool on) { grungeEnabled = on; }
    void onSelectGrungeBlendMode(int32_t position);

    // A stored mode among the six reaches the shader as it is; any other as 17 (off).
    static uint32_t shaderBlendMode(uint32_t mode);
    // The list position of a mode among the six, or -1.
    static int32_t blendListIndex(uint32_t mode);
    // The grunge coordinate of a texture coordinate: s (R(p - 0.5) + 0.5).
    vec2 grungeTransform(const vec2& p) const { return textureTransform(grungeScale, grungeRotation, p); }
    // s (R(p - 0.5) + 0.5) for scale s and rotation R of `degrees`: the texture turns
    // about its middle and repeats s times.
    static vec2 textureTransform(float scale, float degrees, const vec2& p);
    // The same as the shader's axes (x . axes.xy, x . axes.zw) and offset.
    static void bindTextureTransform(uint64_t axesName, uint64_t offsetName, float scale, float degrees);
    // The texels the processor reaches on a result of that size: |sharpen| / 256 of
    // the larger side when blurring, |sharpen| x 9 / 4096 when sharpening, truncated.
    uint32_t sparsePadding(uint32_t width, uint32_t height) const;

    // The post pass shared with the scratch generator, inside the pass's execution:
    // the processor's blur of `mask` into `blurTarget` (through `blurAcross`) when both
    // were declared, then `mask`, or that blur, shaped by the processor (its sharpening
    // included), mapped through the channel's ramp and blended into `config`'s output.
    // True when the blur was read.
    static bool compositeMask(const GraphRender& context, const LayerShaderLibrary& postLibrary,
                              const InputMapProcessor& processor, const GradientMap& gradients,
                              const LayerRenderConfig& config, const GraphRender::Handle& output,
                              const GraphRender::Handle& mask, const GraphRender::Handle& blurAcross,
                              const GraphRender::Handle& blurTarget);
    // Whether the last tile drawn read the processor's blur of its mask.
    bool readBlurredMask() const { return mBlurredMaskRead; }

    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfDIRT" nothing more is read.
    void read(Serializer& serializer) override;

    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectDirtGeneratorPayload* payload) const;

    InputMapProcessor processor;
    bool invert = false;
    float intensity = 1.0f;
    float contrast = 1.0f;
    bool triplanarGrunge = true;
    SmartReference<TextureResource> grungeMap;
    int32_t mGrungeModeSelection = 2;
    uint32_t grungeMode = 5;
    bool grungeInvert = false;
    bool grungeEnabled = true;
    float grungeIntensity = 1.0f;
    float grungeContrast = 1.0f;
    float grungeScale = 1.0f;
    float grungeRotation = 0.0f;
    uint32_t directionMode = 2;
    bool directionInvert = true;
    float directionIntensity = 0.5f;
    float directionContrast = 1.0f;
    uint32_t creviceMode = 2;
    bool creviceInvert = false;
    float creviceIntensity = 0.5f;
    float creviceThickness = 0.75f;
    float creviceContrast = 1.3f;
    bool occlusionInvert = true;
    float occlusionIntensity = 1.0f;
    float occlusionContrast = 1.0f;
    uint32_t grungeChanges = 0;
    GradientMap gradients;

private:
    LayerShaderLibrary mDirtLibrary;
    LayerShaderLibrary mPostLibrary;
    mutable bool mBlurredMaskRead = false;
};

} // namespace qorv
