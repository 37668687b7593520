// The base colour layer's settings panel: the Mask channel's colour.
#include "effects/EffectBaseColor.h"

#include "gui/AutoWindow.h"
#include "gui/ColorPicker.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "texproject/LayerProject.h"

namespace qorv {

void EffectBaseColor::placeGUI(AutoWindow* panel, uint32_t channels)
{
    (void)channels;
    AutoWindow* drawer = placeSettingsDrawer(panel);
    if (!drawer)
        return;
    // The Mask channel, whatever channels are shown; a colour well when the project keeps
    // it in colour, else its grey in red (green and blue held at 1, as a grey entry is).
    const LayerProject* project = getProject();
    const int32_t components = project ? int32_t(project->getFinalChannelFormat(0).components) : 1;
    const char* name = getChannelName(0);
    if (components > 2) {
        SmartReference<ColorPicker> well(new ColorPicker(name));
        well->trackColor(&mColors[0]);
        drawer->addElement(well);
    } else {
        float* entry = &mColors[0];
        const auto grey = [entry]() { entry[1] = entry[2] = 1.0f; };
        SmartReference<Slider> slider(new Slider(name));
        slider->trackValue(mColors[0]);
        slider->changeCallback = grey;
        SmartReference<TextBox> text(new TextBox());
        text->trackValue(mColors[0]);
        text->changeCallback = grey;
        drawer->addElement(slider);
        drawer->addElement(text);
    }
    drawer->addReturn();
    drawer->arrangeElements();
    panel->arrangeElements();
}

}  // namespace qorv
