// The gradient map's "Material Properties" drawer: a shadow and a highlight colour per
// channel with a preview of the ramp and its invert switch.
#include "effects/GradientMap.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

const char* gradientMapInvertIcon(bool on) { return on ? "invert_on.tga" : "invert_off.tga"; }

} // namespace

void GradientMap::updateActiveTextures()
{
    for (uint32_t c = 0; c < kChannels; ++c) {
        ImageBox* preview = dynamic_cast<ImageBox*>(previews[c].get());
        if (!preview || !channelMask.has(int32_t(c)))
            continue;
        validateTextures(c);
        preview->setTexture(getTexture(c, true));
    }
}

void GradientMap::showInvert(uint32_t c) const
{
    if (Button* button = dynamic_cast<Button*>(invertButtons[c].get()))
        button->setIcon(GUIDraw::createIcon(gradientMapInvertIcon(invert[c])).get());
}

int GradientMap::toggleGradient(Control* button)
{
    for (uint32_t c = 0; c < kChannels; ++c) {
        if (!button || invertButtons[c].get() != button)
            continue;
        invert[c] = !invert[c];
        showInvert(c);
        return int(c);
    }
    return -1;
}

AutoWindow* GradientMap::placeSurfaceDrawer(AutoWindow* window, ChannelBitmask mask, const ControlCallback& changed)
{
    if (!window)
        return nullptr;
    AutoWindow* inner = window->placeGUIDrawer("Material Properties", nullptr, nullptr, nullptr);
    channelMask = mask;
    previews.fill(nullptr);
    invertButtons.fill(nullptr);
    for (uint32_t c = 0; c < kChannels; ++c)
        if (c != 1 && mask.has(int32_t(c)))
            placeSurfaceGradientDrawer(inner, c, changed);
    inner->arrangeElements();
    return inner;
}

AutoWindow* GradientMap::placeSurfaceGradientDrawer(AutoWindow* window, uint32_t c, const ControlCallback& changed)
{
    if (!window || c >= kChannels)
        return nullptr;
    AutoWindow* inner = window->placeGUIDrawer(getChannelName(int32_t(c)), nullptr, nullptr, nullptr);
    GradientData& ramp = gradients[c];
    if (ramp.numColors() == 0) {
        // Blue to red marks a ramp that lost its stops.
        ramp.addColor(0.0f, 0.5f, vec4(0.0f, 0.0f, 1.0f, 1.0f), false);
        ramp.addColor(1.0f, 0.5f, vec4(1.0f, 0.0f, 0.0f, 1.0f), false);
    }
    ramp.hsv = false;
    const bool grey = LayerProject::channelIsGrayscale(LayerProject::selected, int32_t(c));
    ramp.grayscale = grey;
    validateTextures(c);

    SmartReference<ColorPicker> shadow(new ColorPicker(""));
    SmartReference<ColorPicker> highlight(new ColorPicker(""));
    SmartReference<ImageBox> preview(new ImageBox(false));
    preview->setTexture(getTexture(c, true));
    // The look-up texture is one texel high and a table wide: at its own size the strip
    // was a hairline as wide as the panel that pushed the highlight well and the invert
    // button out of the row. It takes the wells' height and the row's free width.
    float wellWidth = 0.0f, wellHeight = 0.0f;
    bool wellStretchX = false, wellStretchY = false;
    shadow->getDesiredSize(wellWidth, wellHeight, wellStretchX, wellStretchY);
    preview->imageSize[0] = 8.0f;
    preview->imageSize[1] = wellHeight;
    preview->imageStretchX = true;
    preview->setStretchable(true, false);
    previews[c] = SmartReference<Control>(preview.get());
    ColorPicker* wells[2] = {shadow.get(), highlight.get()};
    const char* tooltips[2] = {"painteffect_material_properties_shadow", "painteffect_material_properties_highlight"};
    for (unsigned stop = 0; stop < 2; ++stop) {
        ColorPicker* well = wells[stop];
        well->setGrayscale(grey);
        well->setTooltip(tooltips[stop], false);
        // Looked up on every use: a reset may rebuild the ramp's stops under the panel.
        well->trackLambda(
            [this, c, stop](float* rgb) {
                if (const GradientData::GradientColor* color = gradients[c].getColor(stop))
                    std::copy_n(color->color, 3, rgb);
            },
            [this, c, stop](const float* rgb) {
                if (GradientData::GradientColor* color = gradients[c].getColor(stop))
                    std::copy_n(rgb, 3, color->color);
            });
        well->onChange = [this, changed](Control* sender) {
            updateActiveTextures();
            changed(sender);
        };
    }
    inner->addElement(shadow);
    inner->addElement(preview);
    inner->addElement(highlight);

    SmartReference<Button> invertButton(new Button());
    invertButton->setIcon(GUIDraw::createIcon(gradientMapInvertIcon(invert[c])).get());
    invertButton->setTooltip("painteffect_material_properties_invert", false);
    invertButtons[c] = SmartReference<Control>(invertButton.get());
    invertButton->callback = [this, changed](Control* sender) {
        if (toggleGradient(sender) >= 0)
            changed(sender);
    };
    inner->addElement(invertButton);
    inner->addReturn();
    inner->arrangeElements();
    return inner;
}

} // namespace qorv
