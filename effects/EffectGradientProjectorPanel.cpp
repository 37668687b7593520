// The gradient projector's settings panel.
#include "effects/EffectGradientProjector.h"
#include "effects/GeneratorPanel.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "texproject/ProjectorDrawer.h"

namespace qorv {

namespace {

constexpr const char* kGradientProjectorUndoName = "Edit Gradient";

struct GradientShapeButton {
    int32_t mode;
    const char* icon;
    const char* tooltip;
};

// In the order the row shows them.
constexpr GradientShapeButton kGradientShapeButtons[] = {
    {EffectGradientProjector::Linear, "gradientlinear.tga", "gradientprojector_linear"},
    {EffectGradientProjector::Reflected, "gradientreflected.tga", "gradientprojector_reflected"},
    {EffectGradientProjector::Radial, "gradientradial.tga", "gradientprojector_radial"},
    {EffectGradientProjector::Diamond, "gradientdiamond.tga", "gradientprojector_diamond"},
    {EffectGradientProjector::Knurled, "gradientknurled.tga", "gradientprojector_knurled"},
};

} // namespace

bool EffectGradientProjector::setGradientMode(int32_t mode, bool updateButtons)
{
    setGradientMode(mode);
    if (updateButtons)
        for (size_t i = 0; i < mModeButtons.size(); ++i)
            if (mModeButtons[i])
                mModeButtons[i]->setLit(int32_t(i) == shapeMode());
    return true;
}

void EffectGradientProjector::placeGUI(AutoWindow* panel, uint32_t channels)
{
    mModeButtons.fill(nullptr);
    if (!panel)
        return;
    ControlCallback changed;
    changed = [this]() { generatorPanelChanged(*this, kGradientProjectorUndoName); };

    ProjectorDrawer* projectorDrawer =
        placeGeneratorProjectorDrawer(panel, *this, Projector::UV | Projector::Planar, changed);
    AutoWindow* s = placeSettingsDrawer(panel);
    placeGeneratorIntensityRow(s, "painteffect_gradientprojector_intensity", intensity, 0.0f, 16.0f, 4.0f, invert,
                               "painteffect_gradientprojector_invert", changed);
    placeFloat(s, "Scale", "painteffect_gradientprojector_scale", scale, 0.0f, 64.0f, 4.0f, changed);
    for (const GradientShapeButton& shape : kGradientShapeButtons) {
        SmartReference<Button> button(new Button());
        button->setIcon(GUIDraw::createIcon(shape.icon).get());
        button->setTooltip(shape.tooltip, false);
        const int32_t mode = shape.mode;
        button->callback = [this, mode, changed](Control* sender) {
            setGradientMode(mode, true);
            changed(sender);
        };
        mModeButtons[size_t(mode)] = button.get();
        s->addElement(button);
    }
    setGradientMode(gradientMode, true);
    s->addReturn();

    s->arrangeElements();
    panel->arrangeElements();
    const bool active = channels != 0;
    enableGeneratorPanel(s, active);
    enableGeneratorPanel(projectorDrawer, active);
}

} // namespace qorv
