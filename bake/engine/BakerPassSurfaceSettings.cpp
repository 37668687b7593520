// The settings panels of the normal maps and the surface maps: height, position, vertex
// colour and the three curvature maps.
#include "bake/engine/BakerPassNormal.h"
#include "bake/engine/BakerPassSurface.h"

#include "bake/engine/BakerSettingsRows.h"
#include "gui/ListBox.h"

namespace qorv {

// The settings functions share one signature taking the base pass, so each casts to its own type
// first. A null or different pass, or a null panel, adds no rows.
void BakerPassNormal::settings(BakerPass* base, AutoWindow* panel) {
    auto* pass = dynamic_cast<BakerPassNormal*>(base);
    if (!pass || !panel)
        return;
    bakerCheckBox(*panel, "Flip X", pass->flipX, "baker_normals_flipX");
    bakerCheckBox(*panel, "Flip Y", pass->flipY, "baker_normals_flipY");
    bakerCheckBox(*panel, "Flip Z", pass->flipZ, "baker_normals_flipZ");
    panel->addStretchSpace();
    bakerDitherBox(*panel, *pass, "baker_dither");
    panel->addReturn();
}

// The two sliders are independent: nothing here keeps the inner distance below the outer one, and
// bindForPass handles reversed or equal values.
void BakerPassHeight::heightSettings(BakerPass* base, AutoWindow* panel) {
    auto* pass = dynamic_cast<BakerPassHeight*>(base);
    if (!pass || !panel)
        return;
    bakerSliderRow(*panel, "Inner Distance", pass->innerDistance, -100.0f, 100.0f, 2.0f, "baker_height_innerDist");
    panel->addReturn();
    bakerSliderRow(*panel, "Outer Distance", pass->outerDistance, -100.0f, 100.0f, 2.0f, "baker_height_outerDist");
    panel->addReturn();
    panel->addStretchSpace();
    bakerDitherBox(*panel, *pass, "baker_dither");
    panel->addReturn();
}

void BakerPassPosition::positionSettings(BakerPass* base, AutoWindow* panel) {
    auto* pass = dynamic_cast<BakerPassPosition*>(base);
    if (!pass || !panel)
        return;
    auto* list = panel->emplaceElement<ListBox>("Normalization");
    // The items must stay in the order of the Normalization enum, because the list's index is
    // stored directly as the mode.
    for (const char* item : {"Bounding Box", "Bounding Sphere", "Disabled"})
        list->addItem(item);
    // Both lambdas keep the raw pass pointer, so the pass must outlive the list. Indices outside 0
    // to 2, such as -1, are ignored, which leaves the current mode in place.
    list->trackLambda<int>([pass] { return (int)pass->normalization; }, [pass](int v) {
        if (v >= (int)BoundingBox && v <= (int)Disabled)
            pass->normalization = (uint32_t)v;
    });
    list->setTooltip("baker_position_normalization", false);
    panel->addReturn();
}

// There is no dither row here, so the pass keeps the dither its constructor turned on.
void BakerPassVertexColor::settings(BakerPass* base, AutoWindow* panel) {
    auto* pass = dynamic_cast<BakerPassVertexColor*>(base);
    if (!pass || !panel)
        return;
    bakerCheckBox(*panel, "Gamma Curve", pass->gammaCurve, "baker_vcolor_gamma");
    panel->addStretchSpace();
    // "Use Alpha" keeps the colours' alpha as coverage (1); off, the map ends opaque (0).
    bakerCheckBox(*panel, "Use Alpha", pass->keepAlpha, "baker_vcolor_alpha");
    panel->addReturn();
}

// Convexity and concavity passes come here too: they derive from BakerPassCurvature, so the cast
// succeeds for them. Strength 0 removes the curvature term and leaves the map at its outputBias.
void BakerPassCurvature::settings(BakerPass* base, AutoWindow* panel) {
    auto* pass = dynamic_cast<BakerPassCurvature*>(base);
    if (!pass || !panel)
        return;
    bakerSliderRow(*panel, "Strength", pass->strength, 0.0f, 4.0f, 2.0f, "baker_curve_strength");
    panel->addReturn();
    bakerDitherBox(*panel, *pass, "baker_dither");
    panel->addReturn();
}

}  // namespace qorv
