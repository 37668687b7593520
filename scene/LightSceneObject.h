#pragma once

// The light scene object ("LITO"): a positioned object that owns one render light and
// keeps it listed in the scene's lights while the object is shown. Every edit (panel,
// file, script, import, sky light editor) writes straight into that record; the
// renderers read it from the scene's list. Its position and direction are those of the
// object's transform (a directional light shines along its z axis).
//
// The record's gel is the active one; `gelSecondary` holds the gel chosen for the light
// while it is switched off (`gelOn`), and is what the scene file keeps.
//
// Main thread only.

#include "core/Function.h"
#include "render/Light.h"
#include "scene/TransformSceneObject.h"

#include <vector>

namespace rux {
struct TextureDesc;
}

namespace qorv {

class AutoWindow;

class LightSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("LITO");

    struct TemperaturePreset {
        const char* name;
        float kelvin;
    };
    static const TemperaturePreset sTempPresets[6];
    static bool sLightDrawerOpenClose;
    static bool sShapeOpenClose;
    static bool sSpotOpenClose;
    static bool sGelOpenClose;

    // Places the panel's gel image box, bound to every selected light's active gel with
    // one on/off toggle per light; it calls the gel handlers below and then `changed`.
    // The texture box sits above the scene model, so the program installs it; without
    // it the row is left out.
    using GelBoxPlacer = void (*)(AutoWindow* drawer, const std::vector<LightSceneObject*>& lights,
                                  const Function<void()>& changed);
    static GelBoxPlacer placeGelBox;

    explicit LightSceneObject(Scene* scene);
    ~LightSceneObject() override;

    uint32_t getType() const override { return kType; }
    void scaleUnits(float factor, bool scaleBrightness) override;
    void transformChanged() override;
    void hideChanged() override;
    // Origin and unit direction in the light's own frame (the light at the origin).
    bool rayIntersect(const vec4& origin, const vec4& direction, float& distance, bool excludeIcons, float viewSize,
                      bool perspective) const override;
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    void supplyTools(std::vector<SmartReference<VPTool>>& tools) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;

    Light& getLight() { return light; }
    const Light& getLight() const { return light; }

    // The brightness controls show log10(brightness) + 6 (0 for a brightness of 0 or less);
    // a shown value above 20 stores 1e14.
    static float brightnessToShown(float brightness);
    static float brightnessFromShown(float shown);
    // The Type list's edit: switching to Directional from a light that was not turns every
    // brightness above 2 into its log10 before the type is stored in all of them.
    static void setTypeOfSelection(const std::vector<LightSceneObject*>& lights, uint32_t type);
    // The gel box's edits, per selected light.
    static void onGelChosen(const std::vector<LightSceneObject*>& lights);
    static void onGelToggled(const std::vector<LightSceneObject*>& lights, const std::vector<bool>& on);
    static void onGelCleared(const std::vector<LightSceneObject*>& lights);
    // Sets the chosen gel and makes it active when the gel is switched on.
    void setStoredGel(const SmartReference<TextureResource>& texture);
    // How gels are loaded: four 8-bit channels.
    static rux::TextureDesc gelDesc();

private:
    // The scene's length unit to metres, from the document at the root of the parent
    // chain (metres without one).
    float metresPerSceneUnit() const;

    Light light;
};

}  // namespace qorv
