// The gradient tool's per-channel ramps in the paint layer panel.
#include "paint/GradientEditor.h"

#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/GradientSlider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

namespace qorv {

// While this is empty, placeGradientSettings behaves as if no paint layer were edited and places
// nothing.
Function<GradientEditor::LayerGradients()> GradientEditor::paintLayerGradients;

namespace {

constexpr int32_t kGradientNormalChannel = 1;

// Whether each channel's drawer is open, kept across rebuilds.
std::array<bool, kChannelCount>& gradientChannelsOpen()
{
    // Filled with true on first use, since a value-initialised array would start every drawer
    // closed.
    static std::array<bool, kChannelCount> sOpen = [] {
        std::array<bool, kChannelCount> open{};
        open.fill(true);
        return open;
    }();
    return sOpen;
}

// One ramp's row pair: the slider, then the selected stop's picker and position with the
// delete button.
struct GradientRampControls {
    // None of these pointers own anything. The ramp belongs to the edited layer, and the controls
    // belong to the rows they are placed in. The controls' callbacks hold this struct by
    // shared_ptr, so owning references back to them would form a cycle and nothing would be freed.
    GradientData* ramp = nullptr;
    GradientSlider* slider = nullptr;
    ColorPicker* picker = nullptr;
    TextBox* position = nullptr;
    // The position box shows the weight after the selected stop rather than the stop.
    bool weightBound = false;
    const char* pickerTip = "";
    const char* positionTip = "";

    // Points the picker and position box at the selected stop's own fields. The weight flag is
    // cleared before the early return, so a ramp with no selection never has its box taken for a
    // weight.
    void bindSelected()
    {
        unsigned index = 0;
        GradientData::GradientColor* selected = ramp->getSelectedColor(index, false);
        weightBound = false;
        if (!selected)
            return;
        position->setTooltip(positionTip, false);
        position->trackValue(selected->position);
        picker->setTooltip(pickerTip, false);
        picker->trackColor(selected->color);
    }
    // A weight between two stops is stored on the later one: with stop 1 selected, the box tracks
    // the weightPosition of stop 2. If no stop follows, the box stays bound as it was. The picker
    // keeps the selected stop's colour either way.
    void bindWeight()
    {
        unsigned index = 0;
        if (!ramp->getSelectedColor(index, false))
            return;
        GradientData::GradientColor* next = ramp->getColor(index + 1);
        if (!next)
            return;
        position->setTooltip(positionTip, false);
        position->trackValue(next->weightPosition);
        weightBound = true;
    }
    // After a picker or position edit the stops stay in order and the table follows; a
    // typed weight first sets its fraction, which the slider's check would otherwise
    // take the weight back from.
    void edited(bool fromPosition)
    {
        // index + 1 has to name the same stop that bindWeight tracked. Colour edits skip this
        // step, as they move neither stop nor weight.
        unsigned index = 0;
        if (fromPosition && weightBound && ramp->getSelectedColor(index, false))
            ramp->validateColorChange(index + 1, true);
        slider->validateSelectedHandle();
        ramp->validateCurrentTexture();
        slider->refreshImageBox();
    }
    // The picker and box were tracking fields of the stop that is now gone, so they are bound
    // again to the stop selected after the deletion. That also ends any weight binding.
    void deleteSelected()
    {
        ramp->deleteSelectedColor();
        slider->refreshHandles();
        bindSelected();
    }
};

// Expects `k` to have its ramp and tooltips set already, and fills in the three control pointers.
// The lambdas copy the shared_ptr, which keeps `k` alive after the caller's own copy goes out of
// scope.
void placeGradientRamp(AutoWindow& rows, const std::shared_ptr<GradientRampControls>& k, ColorPicker* picker,
                       const char* label, const char* deleteTip)
{
    SmartReference<GradientSlider> slider(new GradientSlider(*k->ramp, nullptr));
    k->slider = slider.get();
    slider->selectCallback = [k] { k->bindSelected(); };
    slider->selectWeightCallback = [k] { k->bindWeight(); };
    rows.addElement(slider);
    rows.addReturn();
    // Takes over the bare pointer the caller made with new, so the caller must not hold it in a
    // reference of its own or delete it.
    SmartReference<ColorPicker> held(picker);
    k->picker = picker;
    SmartReference<TextBox> position(new TextBox());
    k->position = position.get();
    picker->onChange = [k] { k->edited(false); };
    position->changeCallback = [k] { k->edited(true); };
    SmartReference<Button> remove(new Button());
    remove->setIcon(GUIDraw::createIcon("deletegradienthandle.tga").get());
    remove->setTooltip(deleteTip, false);
    remove->callback = [k] { k->deleteSelected(); };
    rows.addElement(held);
    rows.addElement(SmartReference<Control>(new Text(label)));
    rows.addStretchSpace();
    rows.addElement(position);
    rows.addElement(SmartReference<Control>(new Text("Position")));
    rows.addStretchSpace();
    rows.addElement(remove);
    rows.addReturn();
}

// Adds one drawer holding both ramps of a channel. `color` and `alpha` are edited in place, so
// they must outlive the controls made here.
void placeGradientChannelPanel(AutoWindow& window, GradientData& color, GradientData& alpha, int32_t channel,
                               bool grey)
{
    SmartReference<AutoWindow> rows(new AutoWindow());
    rows->setVisibleFrame(false);
    SmartReference<Drawer> drawer(new Drawer(getChannelName(channel)));
    drawer->setContainedWindow(rows, false);
    drawer->setOpen(gradientChannelsOpen()[size_t(channel)]);
    // Captures the channel rather than the drawer, so the state is written to the static array and
    // outlasts this drawer.
    drawer->callback = [channel](Control* sender) {
        if (auto* d = dynamic_cast<Drawer*>(sender))
            gradientChannelsOpen()[size_t(channel)] = d->getOpen();
    };
    window.addElement(drawer);
    window.addReturn();

    // The colour ramp follows the project's grey state of the channel (its tables are
    // made again when that changes); the opacity ramp is always grey.
    if (color.grayscale != grey) {
        if (grey)
            color.rgbToGrayscale();
        else
            color.grayscaleToRGB();
        // The flag records which form the stops are in. Setting it makes the next rebuild skip the
        // conversion instead of applying it again to stops already converted.
        color.grayscale = grey;
        color.resetGradientTextures();
    }
    alpha.grayscale = true;

    auto colorControls = std::make_shared<GradientRampControls>();
    colorControls->ramp = &color;
    colorControls->pickerTip = "gradientslider_edit_color_handle";
    colorControls->positionTip = "gradientslider_color_position";
    auto* colorPicker = new ColorPicker(getChannelName(channel));
    colorPicker->setGrayscale(grey);
    placeGradientRamp(*rows, colorControls, colorPicker, "Color", "painteffect_gradientmap_delete_color_handle");
    // The slider exists only once placeGradientRamp has run, so its display settings have to come
    // after that call.
    colorControls->slider->displayGrayscale(grey, !channelIsPerceptualColor(channel));

    auto alphaControls = std::make_shared<GradientRampControls>();
    alphaControls->ramp = &alpha;
    alphaControls->pickerTip = "gradientslider_edit_alpha_handle";
    alphaControls->positionTip = "gradientslider_alpha_position";
    auto* alphaPicker = new ColorPicker("Gradient Alpha");
    alphaPicker->setGrayscale(true);
    placeGradientRamp(*rows, alphaControls, alphaPicker, "Alpha", "painteffect_gradientmap_delete_alpha_handle");
    alphaControls->slider->alphaGradient = true;

    rows->arrangeElements();
    window.arrangeElements();
    // A ramp without a selection gets its first stop selected, so that bindSelected has something
    // to bind; a selection left from an earlier panel is kept. This has to wait until both ramps
    // have all their controls.
    for (const std::shared_ptr<GradientRampControls>& k : {colorControls, alphaControls}) {
        unsigned index = 0;
        if (!k->ramp->getSelectedColor(index, false))
            k->ramp->selectColor(0);
        k->bindSelected();
        k->ramp->validateCurrentTexture();
        k->slider->refreshHandles();
    }
}

}  // namespace

// Adds to whatever the window already holds, without clearing it. An unset hook and a hook that
// returns nulls end in the same early return.
void GradientEditor::placeGradientSettings(Window& window, ChannelBitmask mask)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    const LayerGradients gradients = paintLayerGradients ? paintLayerGradients() : LayerGradients{};
    if (!panel || !gradients.color || !gradients.alpha)
        return;
    // Drawers follow the order that ordered() gives. The range test must stay ahead of the array
    // accesses, since both ramp arrays have exactly kChannelCount entries.
    for (const int32_t channel : mask.ordered()) {
        // The normal map is never laid by a gradient.
        if (channel == kGradientNormalChannel || channel < 0 || channel >= kChannelCount)
            continue;
        // If the layer supplies no grey test, a channel counts as grey when it does not support
        // colour.
        const bool grey = gradients.grayscale ? gradients.grayscale(channel) : !channelSupportsColor(channel);
        placeGradientChannelPanel(*panel, (*gradients.color)[size_t(channel)], (*gradients.alpha)[size_t(channel)],
                                  channel, grey);
    }
    panel->arrangeElements();
}

}  // namespace qorv
