#pragma once
// The base of the effects that turn one baked input map of the project (ambient
// occlusion, curvature, thickness, height) into layer content: each tile and channel
// is one pass that reads the map, shapes its value with the input-map processor
// (sharpen, intensity, invert, contrast around a centre) and maps it through the
// channel's gradient ramp. A negative sharpen blurs the map first in a prepass of its
// own (a separable blur by the processor's kernel into graph attachments the processor
// declares, InputMapProcessor::setup). Without the map on a tile the pass yields opaque
// black. The generators sample in the tile's UV space whatever their projector holds.
//
// Stored as "EfBase", the derived effect's block (the processor's fields, then its
// own), then the gradient map's blocks; the projector is not stored.

#include "effects/EffectSimple.h"
#include "gui/AutoWindow.h"
#include "texproject/InputMapProcessor.h"
#include "viewport/VPToolDirection.h"

#include "rux/src/Texture.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

class Button;
class ReadBlock;
class TextureResource;
class WriteBlock;

class EffectGenerator : public EffectSimple {
public:
    // A tile pass's payload: the effect payload, the tile's map and the prepass's blur
    // of it.
    struct MainPayload;
    static constexpr uint32_t kNormalChannel = 1;
    static constexpr uint32_t kAnisotropicDirChannel = 16;

    // Vertex shader "data/shader/paint/layer/effectbase.vert"; `blockLabel` names the
    // derived block (a literal).
    EffectGenerator(uint32_t inputMap, const char* suffix, const char* fragmentPath, const char* blockLabel);

    // Processor, ramps and projector values back at their defaults, then the derived
    // values (resetOwnDefaults).
    void resetDefaults();

    // The settings panel of the map generators: the ramps' "Material Properties", the
    // settings drawer with the processor's rows (intensity with invert, contrast,
    // contrast centre, sharpen), the derived effect's own rows and "Reset Defaults". Every edit names an undo step and
    // asks for a recomposite; with no channels the rows are shown disabled. Nothing is
    // built for a generator without a tooltip stem.
    virtual void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    virtual void onResetDefaults();
    // A "Reset Defaults" button with the tooltip id and the callback, then a row break.
    static Button* addResetDefaultsGUI(AutoWindow* panel, const char* tooltip, const ControlCallback& callback);

    // EffectSimple's hash, then the processor's over its settings, the tile and, with a
    // project, the map's tile hash.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without the derived block the processor and the derived values keep theirs.
    void read(Serializer& serializer) override;

    // UV placement, or 3D for a projector that places by position; nothing else of
    // the effect's projector reaches the pass.
    void configureProjection(LayerRenderConfig& config) const override;
    // The ramp's parameters, the processor's uniforms (suffixed) and the derived ones.
    void bindShaderParams(const LayerRenderConfig& config, uint32_t channel) const override;

    // The map id the generator reads on the tile (the processor's; 26 for none).
    virtual uint32_t generatorInputMap(const UDIMTile& tile) const;
    // The base's maps, then the project's map of generatorInputMap (a sync map bound
    // for the layer may stand in) for the configuration's tile.
    void configureInputs(LayerRenderConfig& config) const override;

    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void renderGenerator(const GraphRender* context, const MainPayload* payload) const;
    // What the effect keeps on the device, in the project's GPU memory report.
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    // Whether the tile's last generator pass read the processor's blur of the map (its
    // prepass, InputMapProcessor::setup) in place of the map.
    bool readBlurredMap(const UDIMTile& tile) const;

    InputMapProcessor processor;

protected:
    // The word of the panel's tooltip ids ("painteffect_<stem>_intensity"), or null.
    virtual const char* panelTooltipStem() const { return nullptr; }
    virtual void placeOwnRows(AutoWindow* settings, const ControlCallback& changed) { (void)settings, (void)changed; }
    // The processor's rows and, after the derived rows, "Reset Defaults".
    void placeProcessorRows(AutoWindow* settings, const ControlCallback& changed);
    void placeResetRow(AutoWindow* settings);
    // Runs an edit's change: the undo step "Edit <base name>" and a recomposite.
    ControlCallback panelChangeCallback();
    virtual void resetOwnDefaults() {}
    virtual void writeOwnFields(WriteBlock& block) const { (void)block; }
    virtual void readOwnFields(const ReadBlock& block) { (void)block; }
    virtual void bindOwnParams() const {}

private:
    const char* mBlockLabel;
    mutable std::map<UDIMTile, bool> mReadBlurred;
};

// The occlusion generator ("gOCC", "Occlusion") over the AO map.
class EffectOcclusion : public EffectGenerator {
public:
    EffectOcclusion();
    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Occlusion"; }

protected:
    const char* panelTooltipStem() const override { return "occlusion"; }
};

// The thickness generator ("gTHK", "Thickness") over the thickness map.
class EffectThickness : public EffectGenerator {
public:
    EffectThickness();
    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Thickness"; }

protected:
    const char* panelTooltipStem() const override { return "thickness"; }
};

// The height generator ("gHEI", "Height") over the height map.
class EffectHeight : public EffectGenerator {
public:
    EffectHeight();
    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Height"; }

protected:
    const char* panelTooltipStem() const override { return "height"; }
};

// The curvature generator ("gCUR", "Curvature") over the curvature map, with its edge
// (convex) and cavity (concave) sides weighted and widened apart.
class EffectCurvature : public EffectGenerator {
public:
    EffectCurvature();
    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Curvature"; }
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;

    float edgeIntensity = 1.0f;
    float edgeThickness = 0.0f;
    float cavityIntensity = 1.0f;
    float cavityThickness = 0.0f;

    // Edge intensity, edge thickness, cavity intensity and cavity thickness as the
    // pass's shader parameters.
    void bindShaderUniforms() const;

protected:
    const char* panelTooltipStem() const override { return "curvature"; }
    void placeOwnRows(AutoWindow* settings, const ControlCallback& changed) override;
    void resetOwnDefaults() override;
    void writeOwnFields(WriteBlock& block) const override;
    void readOwnFields(const ReadBlock& block) override;
    void bindOwnParams() const override { bindShaderUniforms(); }
};

// The direction generator ("gDIR", "Direction"): how much each texel's normal faces a
// direction: up-down, left-right, front-back or a custom one given by three Euler
// angles. It reads the project's object-space normal map, or a tangent-space one
// produced by a sync point, or the tangent-space one, whichever the tile has first.
// Unlike the other generators it writes Anisotropic Dir. too. The custom direction is
// turned with a rotation gizmo in the viewport, or typed in the gizmo's picker.
class EffectDirection : public EffectGenerator {
public:
    enum Type : int32_t { UpDown = 0, LeftRight = 1, FrontBack = 2, Custom = 3 };
    static constexpr uint32_t kNormalMap = 2;
    static constexpr uint32_t kNormalObjectMap = 3;
    // Set by a sync point on the maps it produced.
    static constexpr uint32_t kSyncProducedFlag = 128;

    EffectDirection();
    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Direction"; }
    bool dependsOnMesh() const override { return true; }

    // The rotation in use: (0, 0, 0), (0, 0, 90), (90, 0, 0) or the custom one; any
    // other type keeps the rotation. The signs follow the processor's invert.
    void setDirectionType(int32_t type);
    // The Y axis turned about Z, then X, then Y by the rotation in use (degrees).
    vec3 directionVector() const;
    static vec3 directionFromRotation(const vec3& degrees);

    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    // The map id the tile reads (2 or 3), or 26 when it has none.
    uint32_t chooseInputMap(const UDIMTile& tile) const;
    uint32_t generatorInputMap(const UDIMTile& tile) const override { return chooseInputMap(tile); }

    // The settings drawer (remembered for refreshUI) filled by refreshUI.
    void placeGUI(AutoWindow* panel, uint32_t channels) override;
    // Rebuilds the remembered settings panel: the "Direction Axis" list, the processor's
    // rows, for Custom with a gizmo its direction picker over the effective rotation,
    // "Reset Defaults". False without a panel.
    bool refreshUI();
    // The selection tools; for Custom the direction gizmo first, made active on the next
    // update. The gizmo and its target are made anew each time.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override;
    // A new gizmo over the custom rotation, set to it; locked and disabled unless the
    // type is Custom. Nothing without a project.
    void setupCustomDirectionTool();
    // The picker's edit: the gizmo takes the effective rotation and stores it as the
    // custom one.
    void onChangeDirection();
    VPToolDirection* getDirectionTool() const { return mDirectionTool.get(); }
    ToolTargetDirection* getDirectionTarget() const { return mDirectionTarget.get(); }
    // Resets and rebuilds the panel (the custom rows go with Custom).
    void onResetDefaults() override;

    int32_t directionType = UpDown;
    // Records of x, y, z (degrees) and a sign, -1 when the processor inverts: the form
    // the gizmo's target edits in place.
    vec4 effectiveRotation{0.0f, 0.0f, 0.0f, 1.0f};
    vec4 customRotation{0.0f, 0.0f, 0.0f, 1.0f};

protected:
    const char* panelTooltipStem() const override { return "direction"; }
    void resetOwnDefaults() override;
    void writeOwnFields(WriteBlock& block) const override;
    void readOwnFields(const ReadBlock& block) override;
    void bindOwnParams() const override;

private:
    SmartReference<AutoWindow> mSettingsPanel;
    // What the last rebuild removed: a rebuild may run inside a callback of one of the
    // controls it replaces, which goes on using itself after the callback returns.
    std::vector<SmartReference<Control>> mRetiredControls;
    // Shared with the viewport's tool list, which may outlive a rebuild of either.
    SmartReference<ToolTargetDirection> mDirectionTarget;
    SmartReference<VPToolDirection> mDirectionTool;
};

} // namespace qorv
