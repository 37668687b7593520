// The settings panels of the hemisphere maps: ambient occlusion (both), thickness and
// bent normals. Each slider is followed on its row by a number box on the same value.
#include "bake/engine/BakerPassAO.h"
#include "bake/engine/BakerPassBentNormal.h"
#include "bake/engine/BakerPassThickness.h"

#include "bake/engine/BakerSettingsRows.h"

namespace qorv {

// A typed ray count outside the slider's range is kept; the bake clamps it to 1..4096.
void BakerPassHemisphere::raySettings(BakerPassHemisphere& pass, AutoWindow& panel) {
    // The 32 to 4096 range binds the slider alone, so a typed count of 10 stays in rayCount as 10
    // and the slider does not pull it up to 32.
    bakerSliderRow(panel, "Ray Count", pass.rayCount, 32.0f, 4096.0f, 3.0f, "baker_cone_raycount");
    panel.addReturn();
    // The slider's left end is not a zero-length search: a distance of 0 lets the rays run without
    // limit. The row is left open here, so each caller adds its own return before placing the next
    // control.
    bakerSliderRow(panel, "Search Distance", pass.searchDistance, 0.0f, 100.0f, 3.0f, "baker_ao_distance");
}

void BakerPassAO::bakerPassSettings(BakerPass* base, AutoWindow* panel) {
    // A null panel or a pass of another type leaves the function before anything is drawn or
    // changed.
    auto* pass = dynamic_cast<BakerPassAO*>(base);
    if (!pass || !panel)
        return;
    raySettings(*pass, *panel);
    panel->addReturn();
    // The row edits cosineWeight. Through cosineScaleBias(), -1 gives the pair (1, 0), 0 gives (0,
    // 1) and 1 gives (-1, 1).
    bakerSliderRow(*panel, "Cavity Weight", pass->cosineWeight, -1.0f, 1.0f, 0.5f, "baker_ao_cosineweight");
    panel->addReturn();
    bakerCheckBox(*panel, "Floor Occlusion", pass->floorOcclusion, "baker_ao_floor");
    panel->addSpace(4.0f);
    // The strength can be edited while the floor box is off; floorParameter() then yields 0, and
    // the value is kept for when the box is set again.
    bakerSliderRow(*panel, "Floor", pass->floorStrength, 0.0f, 1.0f, 0.5f, "baker_ao_floorstrength");
    panel->addReturn();
    bakerCheckBox(*panel, "Ignore Groups", pass->ignoreGroups, "baker_ao_ignoreGroups");
    panel->addStretchSpace();
    bakerCheckBox(*panel, "Two-Sided", pass->twoSided, "baker_ao_twoSided");
    panel->addReturn();
}

void BakerPassThickness::mapSettings(BakerPass* base, AutoWindow* panel) {
    auto* pass = dynamic_cast<BakerPassThickness*>(base);
    if (!pass || !panel)
        return;
    raySettings(*pass, *panel);
    panel->addReturn();
    // The slider's own range (0 to 1, linear).
    bakerSliderRow(*panel, "Scale", pass->thicknessScale, 0.0f, 1.0f, 1.0f, "baker_thickness_scale", false);
    panel->addReturn();
    bakerCheckBox(*panel, "Ignore Groups", pass->ignoreGroups, "baker_ao_ignoreGroups");
    panel->addStretchSpace();
    bakerCheckBox(*panel, "Gamma", pass->thicknessGamma, "baker_thickness_gamma");
    bakerDitherBox(*panel, *pass, "baker_ao_dither");
    panel->addReturn();
}

void BakerPassBentNormal::settingsGUI(BakerPass* base, AutoWindow* panel) {
    auto* pass = dynamic_cast<BakerPassBentNormal*>(base);
    if (!pass || !panel)
        return;
    raySettings(*pass, *panel);
    panel->addReturn();
    bakerCheckBox(*panel, "Ignore Groups", pass->ignoreGroups, "baker_ao_ignoreGroups");
    panel->addStretchSpace();
    bakerDitherBox(*panel, *pass, "baker_dither");
    panel->addReturn();
    // The three flips are independent flags sharing one row, so any combination of axes can be
    // set.
    bakerCheckBox(*panel, "Flip X", pass->flipX, "baker_normals_flipX");
    bakerCheckBox(*panel, "Flip Y", pass->flipY, "baker_normals_flipY");
    bakerCheckBox(*panel, "Flip Z", pass->flipZ, "baker_normals_flipZ");
    panel->addReturn();
}

}  // namespace qorv
