// The settings panels of the wireframe and UV island maps.
#include "bake/engine/BakerPassUVIsland.h"
#include "bake/engine/BakerPassWireframe.h"

#include "bake/engine/BakerSettingsRows.h"
#include "gui/ColorPicker.h"

namespace qorv {

void BakerPassWireframe::wireframeSettings(BakerPass* base, AutoWindow* panel) {
    // The panel hands over the base type. A base that is null or of another pass type casts to
    // null, so one test covers both and no rows are added.
    auto* pass = dynamic_cast<BakerPassWireframe*>(base);
    if (!pass || !panel)
        return;
    bakerSliderRow(*panel, "Wireframe Thickness", pass->lineThickness, 1.0f, 16.0f, 1.0f,
                   "baker_wireframe_thickness");
    auto* color = panel->emplaceElement<ColorPicker>("Wireframe Color");
    color->trackColor(pass->lineColor);
    color->setTooltip("baker_wireframe_color", false);
    panel->addReturn();
    bakerSliderRow(*panel, "Vertex Radius", pass->vertexRadius, 1.0f, 16.0f, 1.0f, "baker_wireframe_vertex");
    panel->addReturn();
}

void BakerPassUVIsland::bakerPassSettings(BakerPass* base, AutoWindow* panel) {
    // The same guard as in the wireframe panel: a pass of another type leaves the panel untouched,
    // and a null panel is caught before the first row is asked for.
    auto* pass = dynamic_cast<BakerPassUVIsland*>(base);
    if (!pass || !panel)
        return;
    bakerCheckBox(*panel, "Write SVG File", pass->writeSVG, "baker_uvisland_svg");
    panel->addStretchSpace();
    panel->addReturn();
}

}  // namespace qorv
