// The blur layer's settings panel.
#include "effects/EffectBlur.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "texproject/LayerProject.h"

namespace qorv {

void EffectBlur::placeGUI(AutoWindow* panel, uint32_t channels)
{
    (void)channels;
    if (!panel)
        return;
    mSettingsDrawer = SmartReference<AutoWindow>(placeSettingsDrawer(panel));
    refreshUI();
    panel->arrangeElements();
}

void EffectBlur::syncPixelSize()
{
    if (const LayerProject* project = getProject())
        pixelSize = blurPixelSize(size, project->options.width);
}

void EffectBlur::refreshUI()
{
    AutoWindow* drawer = mSettingsDrawer.get();
    if (!drawer)
        return;
    drawer->clearElements();
    syncPixelSize();

    SmartReference<Slider> radius(new Slider("Blur Radius"));
    radius->trackValue(size);
    radius->setRange(0.0f, EffBlurKernel::kMaxSize);
    radius->setLogScale(2.0f);
    radius->setTooltip("painteffect_blur_radius", false);
    SmartReference<TextBox> pixels(new TextBox());
    pixels->trackValue(pixelSize);
    pixels->setTooltip("painteffect_blur_pixel_size", false);
    // Each of the two follows the other; the box shows the new pixel size at once.
    TextBox* pixelBox = pixels.get();
    radius->changeCallback = [this, pixelBox]() {
        syncPixelSize();
        pixelBox->valueToText();
    };
    pixels->changeCallback = [this]() {
        if (const LayerProject* project = getProject())
            size = blurSizeFromPixels(pixelSize, project->options.width);
    };
    drawer->addElement(radius);
    drawer->addElement(pixels);
    drawer->addElement(SmartReference<Control>(new Text("px")));
    drawer->addReturn();

    SmartReference<CheckBox> seamlessBox(new CheckBox("Seamless"));
    seamlessBox->trackValue(seamless);
    seamlessBox->setTooltip("painteffect_blur_seamless", false);
    seamlessBox->callback = [this]() { requestPanelRebuild(); };
    drawer->addElement(seamlessBox);
    drawer->addReturn();

    SmartReference<Button> reset(new Button("Reset Defaults"));
    reset->callback = [this](Control* sender) { onResetDefaults(sender); };
    drawer->addElement(reset);
    drawer->addReturn();

    drawer->arrangeElements();
    if (auto* parent = dynamic_cast<AutoWindow*>(drawer->getParent()))
        parent->arrangeElements();
}

void EffectBlur::onResetDefaults(const Control* control)
{
    size = kDefaultSize;
    seamless = true;
    projector.resetValues();
    syncPixelSize();
    if (control)
        requestPanelRebuild();
}

void EffectBlur::requestPanelRebuild()
{
    // Not at once: the control asking is one of those a rebuild lets go, and it is still
    // running. The layer window rebuilds the panel on its next frame.
    if (LayerProject* project = getProject())
        project->setUIDirty();
}

}  // namespace qorv
