// The gradient projector's settings panel.
#include "effects/EffectGradientProjector.h"
#include "effects/GeneratorPanel.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/GradientSlider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/ProjectorDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {

namespace {

constexpr const char* kGradientProjectorUndoName = "Edit Gradient";

// One row of the shape button table. The handler is a member function pointer, so the table can be
// constant and shared while each button calls it on its own effect.
struct GradientShapeButton {
    int32_t mode;
    const char* icon;
    const char* tooltip;
    bool (EffectGradientProjector::*handler)();
};

// In the order the row shows them.
constexpr GradientShapeButton kGradientShapeButtons[] = {
    {EffectGradientProjector::Linear, "gradientlinear.tga", "gradientprojector_linear",
     &EffectGradientProjector::onSelectModeLinear},
    {EffectGradientProjector::Reflected, "gradientreflected.tga", "gradientprojector_reflected",
     &EffectGradientProjector::onSelectModeReflected},
    {EffectGradientProjector::Radial, "gradientradial.tga", "gradientprojector_radial",
     &EffectGradientProjector::onSelectModeRadial},
    {EffectGradientProjector::Diamond, "gradientdiamond.tga", "gradientprojector_diamond",
     &EffectGradientProjector::onSelectModeDiamond},
    {EffectGradientProjector::Knurled, "gradientknurled.tga", "gradientprojector_knurled",
     &EffectGradientProjector::onSelectModeKnurled},
};

// The ramp's selected handle (the first when the selection is stale), or null for a
// ramp without handles.
GradientData::GradientColor* gradientProjectorSelectedStop(GradientData& ramp)
{
    // getSelectedColor writes the index it settled on into this variable; only the stop is needed
    // here, so the index is dropped.
    unsigned index = 0;
    return ramp.numColors() > 0 ? ramp.getSelectedColor(index, false) : nullptr;
}

} // namespace

bool EffectGradientProjector::setGradientMode(int32_t mode, bool updateButtons)
{
    setGradientMode(mode);
    // The slot number is compared with shapeMode and not with the raw mode, so a stored 9 lights
    // Knurled (4), the shape that is drawn. Slots are null until placeGUI has filled them.
    if (updateButtons)
        for (size_t i = 0; i < mModeButtons.size(); ++i)
            if (mModeButtons[i])
                mModeButtons[i]->setLit(int32_t(i) == shapeMode());
    return true;
}

void EffectGradientProjector::placeGUI(AutoWindow* panel, uint32_t channels)
{
    // The old pointers are cleared even when there is no new panel. The buttons belong to the
    // previous panel, and a later setGradientMode would otherwise reach into ones that may be
    // gone.
    mModeButtons.fill(nullptr);
    if (!panel)
        return;
    ControlCallback changed;
    // The callback captures this, as do most of those below, so the effect has to outlive any
    // panel whose controls can still fire.
    changed = [this]() { generatorPanelChanged(*this, kGradientProjectorUndoName); };

    ProjectorDrawer* projectorDrawer =
        placeProjectorDrawer(panel, Projector::UV | Projector::Planar, changed);
    AutoWindow* s = placeSettingsDrawer(panel);
    placeGeneratorIntensityRow(s, "painteffect_gradientprojector_intensity", intensity, 0.0f, 16.0f, 4.0f, invert,
                               "painteffect_gradientprojector_invert", changed);
    placeFloat(s, "Scale", "painteffect_gradientprojector_scale", scale, 0.0f, 64.0f, 4.0f, changed);
    for (const GradientShapeButton& shape : kGradientShapeButtons) {
        SmartReference<Button> button(new Button());
        button->setIcon(GUIDraw::createIcon(shape.icon).get());
        button->setTooltip(shape.tooltip, false);
        const int32_t mode = shape.mode;
        bool (EffectGradientProjector::*handler)() = shape.handler;
        // The handler runs before changed, so the undo step and the recomposite it asks for come
        // after the new mode is stored. The handler is captured by value because shape is only the
        // loop's variable.
        button->callback = [this, handler, changed](Control* sender) {
            (this->*handler)();
            changed(sender);
        };
        // The slot is chosen by mode and not by place in the row: Reflected is shown second but
        // goes into slot 2, which is the number setGradientMode compares.
        mModeButtons[size_t(mode)] = button.get();
        s->addElement(button);
    }
    // This has to follow the loop, when all five slots are filled. It lights the current shape
    // without calling changed, so opening the panel adds no undo step.
    setGradientMode(gradientMode, true);
    s->addReturn();

    // The channels are visited in the order given by firstOrdered and nextOrdered, not by number;
    // reaching kChannelCount ends the loop.
    const ChannelBitmask mask(channels);
    for (int32_t c = mask.firstOrdered(); c < kChannelCount; c = mask.nextOrdered(c))
        placeChannelGradientPanel(panel, uint32_t(c), changed);

    // The inner settings window is laid out before the panel that contains it.
    s->arrangeElements();
    panel->arrangeElements();
    // With channels at 0 the settings and the projector are still built, then disabled. This comes
    // last so that the controls added above are included.
    const bool active = channels != 0;
    enableGeneratorPanel(s, active);
    enableGeneratorPanel(projectorDrawer, active);
}

void EffectGradientProjector::placeChannelGradientPanel(AutoWindow* window, uint32_t c, const ControlCallback& changed)
{
    // The channel indexes both ramp maps and channelDrawerOpen, so it is checked before any of
    // them is touched.
    if (!window || c >= GradientMap::kChannels)
        return;
    char title[128];
    std::snprintf(title, sizeof(title), "%s Settings - %s", getLayerBaseName().c_str(), getChannelName(int32_t(c)));
    SmartReference<AutoWindow> rows(new AutoWindow());
    rows->setVisibleFrame(false);
    SmartReference<Drawer> drawer(new Drawer(title));
    drawer->setContainedWindow(rows, false);
    drawer->setOpen(channelDrawerOpen[c]);
    // Stores the open state in the effect, which outlasts this panel; the setOpen call above reads
    // it back the next time the panel is built.
    drawer->callback = [this, c](Control* sender) {
        if (auto* d = dynamic_cast<Drawer*>(sender))
            channelDrawerOpen[c] = d->getOpen();
    };

    const bool grey = LayerProject::channelIsGrayscale(getProject(), int32_t(c));
    GradientData& color = colorGradients.gradients[c];
    // The project decides whether the channel is grey, and it can differ from what the ramp last
    // recorded. The textures are rebuilt only when the flag really changes.
    if (color.grayscale != grey) {
        color.grayscale = grey;
        colorGradients.validateTextures(c);
    }
    // Describes what differs between the two ramps so that one loop can build both sets of rows.
    // The alpha entry is always grey, whatever the channel holds.
    struct Ramp {
        GradientMap* map;
        const char* label;
        const char* deleteTooltip;
        bool grey;
    };
    const Ramp ramps[2] = {{&colorGradients, "Color", "painteffect_gradientmap_delete_color_handle", grey},
                           {&alphaGradients, "Alpha", "painteffect_gradientmap_delete_alpha_handle", true}};
    GradientSlider* sliders[2] = {};
    for (size_t r = 0; r < 2; ++r) {
        GradientMap* map = ramps[r].map;
        GradientData& ramp = map->gradients[c];
        // Repairs a stale selection before the slider is built: with stop 3 selected in a ramp of
        // two stops, getSelectedColor falls back to index 0 and selectColor stores it. An empty
        // ramp has nothing to select and is skipped.
        if (ramp.numColors() > 0) {
            unsigned index = 0;
            ramp.getSelectedColor(index, false);
            ramp.selectColor(index);
        }
        SmartReference<GradientSlider> slider(new GradientSlider(ramp, ""));
        // The callbacks hold a plain pointer. A counted reference to the slider inside its own
        // changeCallback would form a cycle, and the slider would never be freed.
        GradientSlider* sliderPtr = slider.get();
        sliders[r] = sliderPtr;
        ControlCallback edited;
        // Shared by the slider, the well, the position box and the delete button. The order
        // matters: the selection is made valid, the textures are rebuilt, the slider's image is
        // redrawn from them, and only then does changed ask for a recomposite.
        edited = [map, c, sliderPtr, changed](Control* sender) {
            sliderPtr->validateSelectedHandle();
            map->validateTextures(c);
            sliderPtr->refreshImageBox();
            changed(sender);
        };
        slider->changeCallback = edited;
        rows->addElement(slider);
        rows->addReturn();

        // The well and the position follow whichever handle is selected.
        SmartReference<ColorPicker> well(new ColorPicker(""));
        well->setGrayscale(ramps[r].grey);
        well->setTooltip("gradientslider_edit_color_handle", false);
        // Both functions look up the selected stop on every call instead of keeping a pointer to
        // it, since deleting or resetting handles can replace the stops. They copy three
        // components, so the stop's fourth one is kept.
        well->trackLambda(
            [map, c](float* rgb) {
                if (GradientData::GradientColor* stop = gradientProjectorSelectedStop(map->gradients[c]))
                    std::copy_n(stop->color, 3, rgb);
            },
            [map, c](const float* rgb) {
                if (GradientData::GradientColor* stop = gradientProjectorSelectedStop(map->gradients[c]))
                    std::copy_n(rgb, 3, stop->color);
            });
        well->onChange = edited;
        rows->addElement(well);
        rows->addElement(SmartReference<Control>(new Text(ramps[r].label)));
        rows->addStretchSpace();
        SmartReference<TextBox> position(new TextBox());
        position->setTooltip("gradientslider_color_position", false);
        position->trackLambda<float>(
            [map, c]() {
                const GradientData::GradientColor* stop = gradientProjectorSelectedStop(map->gradients[c]);
                return stop ? stop->position : 0.0f;
            },
            [map, c](float value) {
                // std::clamp would let NaN through, because every comparison with it is false, so
                // a value that is not finite becomes 0 first. A typed 1.7 is stored as 1 and -0.2
                // as 0.
                if (GradientData::GradientColor* stop = gradientProjectorSelectedStop(map->gradients[c]))
                    stop->position = std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f);
            });
        position->changeCallback = edited;
        rows->addElement(position);
        rows->addElement(SmartReference<Control>(new Text("Position")));
        rows->addStretchSpace();
        SmartReference<Button> remove(new Button());
        remove->setIcon(GUIDraw::createIcon("deletegradienthandle.tga").get());
        remove->setTooltip(ramps[r].deleteTooltip, false);
        remove->callback = [map, c, sliderPtr, edited](Control* sender) {
            // A ramp keeps at least one handle, or nothing is left to select and edit.
            if (map->gradients[c].numColors() > 1)
                map->gradients[c].deleteSelectedColor();
            // The handles are rebuilt before edited runs, because edited validates the selection
            // and redraws the image but does not change the set of handles.
            sliderPtr->refreshHandles();
            edited(sender);
        };
        rows->addElement(remove);
        rows->addReturn();
    }

    GradientSlider* colorSlider = sliders[0];
    GradientSlider* alphaSlider = sliders[1];
    // Made after the loop, when both slider pointers are set. It rebuilds both ramps' textures
    // before either slider redraws, and unlike edited it also refreshes the handles, since its
    // callers move or replace the stops.
    const auto refreshBoth = [this, c, colorSlider, alphaSlider]() {
        colorGradients.validateTextures(c);
        alphaGradients.validateTextures(c);
        colorSlider->refreshHandles();
        alphaSlider->refreshHandles();
        colorSlider->refreshImageBox();
        alphaSlider->refreshImageBox();
    };
    SmartReference<Button> normalize(new Button("Normalize Handles"));
    normalize->setTooltip("painteffect_gradientmap_normalize_handles", false);
    // Works on both ramps at once, so the two sliders are refreshed together and a single call to
    // changed covers the whole edit.
    normalize->callback = [this, c, refreshBoth, changed](Control* sender) {
        colorGradients.gradients[c].normalizeColorSpacing();
        alphaGradients.gradients[c].normalizeColorSpacing();
        refreshBoth();
        changed(sender);
    };
    rows->addElement(normalize);
    rows->addStretchSpace();
    SmartReference<Button> reset(new Button("Reset Default Handles"));
    reset->setTooltip("painteffect_gradientmap_reset_default_gradient", false);
    reset->callback = [this, c, refreshBoth, changed](Control* sender) {
        colorGradients.gradients[c].resetDefaultColors();
        GradientData& alpha = alphaGradients.gradients[c];
        alpha.resetDefaultColors();
        // resetDefaultColors brings back the black-to-white ramp, which as alpha would fade one
        // end. The stops are whitened again, as in the constructor, so the reset ends with a fully
        // opaque ramp.
        for (unsigned i = 0; i < alpha.numColors(); ++i)
            if (GradientData::GradientColor* stop = alpha.getColor(i))
                stop->color[0] = stop->color[1] = stop->color[2] = 1.0f;
        refreshBoth();
        changed(sender);
    };
    rows->addElement(reset);
    rows->addReturn();
    rows->arrangeElements();
    // The drawer joins the window only now, once its rows are filled and arranged.
    window->addElement(drawer);
    window->addReturn();
}

} // namespace qorv
