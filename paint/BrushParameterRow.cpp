/*
 * Builds one brush editor row whose controls read and write a BrushParameter directly.
 * addBrushParameterRow fills a top and a bottom strip through brushRowFloat and brushRowLinkMenu,
 * then joins them in a Discloseable that goes into the window. The controls reach the data through
 * lambdas: a getter reads the field, a setter stores into it and then runs `changed`. The lambdas
 * hold references to the parameter's fields, so the parameter must outlive the row.
 */
#include "paint/BrushParameterRow.h"

#include "gui/AutoWindow.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/MenuButton.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Indexed by link kind in the order of PressureNames, since the menu loop uses one index for both.
constexpr const char* kBrushLinkIcons[4] = {"brusheditordynamicsoff.tga", "brusheditortablet.tga",
                                            "brusheditortilt.tga", "brusheditorfade.tga"};

Slider* brushRowFloat(AutoWindow& window, const char* label, const char* tooltip, float& value, float low,
                      float high, const Function<void()>& changed)
{
    // `value` is captured by reference and `changed` by copy: the field must stay alive, while the
    // caller's function object may go away after this call.
    return addBrushValueRow(window, label, tooltip, low, high, [&value]() { return value; },
                            [&value, changed](float v) {
                                // Stored before the callback, so that `changed` already sees the
                                // new number.
                                value = v;
                                changed();
                            });
}

void brushRowLinkMenu(AutoWindow& window, uint8_t& link, bool noPenLinks, const char* tooltip,
                      const Function<void()>& changed)
{
    auto* menu = window.emplaceElement<MenuButton>();
    menu->setIcon(GUIDraw::createIcon(kBrushLinkIcons[1]).get());
    menu->setShowSelectedIcon(true);
    const std::vector<std::string> items = brushLinkMenuItems(noPenLinks);
    for (const std::string& item : items) {
        int kind = 0;
        // The icon is found by name, not by position: with `noPenLinks` "Fade" is item 1 but
        // matches k = 3 and gets the fade icon.
        for (int k = 0; k < 4; ++k)
            if (item == PressureNames[k])
                kind = k;
        menu->addItem(item.c_str(), GUIDraw::createIcon(kBrushLinkIcons[kind]));
    }
    menu->setTooltip(tooltip, false);
    menu->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, 20.0f, 20.0f));
    // Both lambdas keep their own copy of `items`, because the local list ends with this function
    // and positions only make sense against the list the menu was filled from.
    menu->trackLambda([&link, items]() { return brushLinkMenuIndex(items, link); },
                      [&link, items, changed](int index) {
                          const int kind = brushLinkFromMenuItem(items, index);
                          if (kind < 0)
                              return;
                          link = uint8_t(kind);
                          changed();
                      });
    menu->updateIcon();
}

}  // namespace

Slider* addBrushValueRow(AutoWindow& window, const char* label, const char* tooltip, float low, float high,
                         const Function<float()>& get, const Function<void(float)>& set)
{
    auto* slider = window.emplaceElement<Slider>(label);
    slider->setRange(low, high);
    auto* box = window.emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box}) {
        if (tooltip)
            control->setTooltip(tooltip, false);
        // Slider and box share this setter. setRange covers the slider alone, so the clamp here is
        // what limits typed text: with 0..1, a typed 3 stores 1. Infinity is refused just like
        // NaN.
        control->trackLambda<float>(get, [set, low, high](float v) {
            if (std::isfinite(v))
                set(std::clamp(v, low, high));
        });
    }
    return slider;
}

std::vector<std::string> brushLinkMenuItems(bool noPenLinks)
{
    std::vector<std::string> items{PressureNames[BrushLinkOff]};
    if (!noPenLinks) {
        items.push_back(PressureNames[BrushLinkPressure]);
        items.push_back(PressureNames[BrushLinkTilt]);
    }
    items.push_back(PressureNames[BrushLinkFade]);
    return items;
}

int brushLinkMenuIndex(const std::vector<std::string>& items, uint8_t link)
{
    // Guards the PressureNames lookup below against a stored byte with no name.
    if (link > BrushLinkFade)
        return 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == PressureNames[link])
            return int(i);
    // Reached for Pressure or Tilt in a menu without pen links; showing "Off" leaves the stored
    // link as it is.
    return 0;
}

int brushLinkFromMenuItem(const std::vector<std::string>& items, int index)
{
    if (index < 0 || size_t(index) >= items.size())
        return -1;
    // Turns the position back into a kind: index 1 of {"Off", "Fade"} gives 3, not 1.
    for (int k = 0; k <= BrushLinkFade; ++k)
        if (items[size_t(index)] == PressureNames[k])
            return k;
    return -1;
}

Slider* addBrushParameterRow(BrushParameter& parameter, AutoWindow& window, bool withJitterRow, bool jitterOnTop,
                             bool noPenLinks, const Function<void()>& changed)
{
    SmartReference<Discloseable> row(new Discloseable());
    SmartReference<AutoWindow> top(new AutoWindow());
    SmartReference<AutoWindow> bottom(new AutoWindow());
    for (AutoWindow* part : {top.get(), bottom.get()}) {
        part->setPadding(0.0f, 0.0f, 4.0f, 0.0f);
        part->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, 250.0f, 20.0f));
    }

    brushRowFloat(*bottom, "Min", nullptr, parameter.customMin, 0.0f, 1.0f, changed);
    if (withJitterRow) {
        brushRowFloat(*bottom, "Jitter", "brusheditor_jitter", parameter.jitter, parameter.minJitter,
                      parameter.maxJitter, changed);
        // Without a link menu a spacer takes its place, here and in the top strip.
        if (parameter.jitterLinkEnabled)
            brushRowLinkMenu(*bottom, parameter.jitterPressureMode, noPenLinks,
                             "brusheditor_pen_pressure_jitter_options", changed);
        else
            bottom->addSpace(26.0f);
    } else {
        bottom->addSpace(24.0f);
    }
    bottom->arrangeElements();

    // Value and link switch together, so the top menu edits the link that belongs to the number
    // beside it.
    float& value = jitterOnTop ? parameter.jitter : parameter.value;
    uint8_t& link = jitterOnTop ? parameter.jitterPressureMode : parameter.pressureMode;
    Slider* slider = brushRowFloat(*top, nameForBrushParam(parameter.type), tooltipForBrushParam(parameter.type), value,
                                   parameter.minValue, parameter.maxValue, changed);
    if (parameter.valueLinkEnabled)
        brushRowLinkMenu(*top, link, noPenLinks, "brusheditor_pen_pressure_options", changed);
    else
        top->addSpace(26.0f);
    top->arrangeElements();

    row->setTopControl(SmartReference<Control>(top.get()));
    row->setBottomControl(SmartReference<Control>(bottom.get()));
    window.addElement(SmartReference<Control>(row.get()));
    window.addReturn();
    return slider;
}

}  // namespace qorv
