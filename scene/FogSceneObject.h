#pragma once

// A volume of fog. The object owns one render-side Fog record and keeps it in the
// scene's fog list while it is visible; renderers read the list every frame, so every
// edit (panel, script, animation) writes straight into the record.
//
// Main thread only.

#include "render/SceneRenderTypes.h"
#include "scene/SceneObject.h"

namespace qorv {

class FogSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("FOGO");
    // Volume modes, the index of the "Volume Mode" list.
    enum VolumeType : int32_t { FitToBounds = 0, VerticalFade = 1 };

    explicit FogSceneObject(Scene* scene);
    ~FogSceneObject() override;
    uint32_t getType() const override { return kType; }

    // Density is per scene unit of length and the heights are lengths; the fade
    // fractions are relative and stay.
    void scaleUnits(float factor, bool importOnly) override;
    void hideChanged() override;
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;

    Fog& getFog() { return *fog; }
    const Fog& getFog() const { return *fog; }

    // The "Fog" drawer's open state, shared by every fog panel.
    static bool sFogOpenClose;

private:
    SmartReference<Fog> fog;
};

}  // namespace qorv
