#pragma once
// What the generator panel tests read of a built panel: its sliders and spinners by
// label, its buttons by caption ("(icon)" for the one without) and whether everything in it is enabled; and an effect placed
// in a layer of a project, so that a panel edit's recomposite request can be seen.

#include "effects/Effect.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "scene/History.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qorv {

struct GeneratorPanelView {
    explicit GeneratorPanelView(const Control& root)
    {
        std::set<const Control*> seen;
        std::function<void(const Control&)> walk = [&](const Control& control) {
            // A window's elements are also its children.
            if (!seen.insert(&control).second)
                return;
            allEnabled = allEnabled && control.getEnabled();
            if (auto* slider = dynamic_cast<const Slider*>(&control))
                sliders[slider->getText()] = const_cast<Slider*>(slider);
            else if (auto* spinner = dynamic_cast<const Spinner*>(&control)) {
                spinners[spinner->getText()] = const_cast<Spinner*>(spinner);
                ++spinnerCount;
            }
            else if (dynamic_cast<const ColorPicker*>(&control))
                ++colorWells;
            else if (auto* button = dynamic_cast<const Button*>(&control))
                buttons[*button->getText() ? button->getText() : "(icon)"] = const_cast<Button*>(button);
            if (auto* window = dynamic_cast<const AutoWindow*>(&control))
                for (size_t i = 0; i < window->getElementCount(); ++i)
                    if (const SmartReference<Control> e = window->getElement(i))
                        walk(*e);
            if (auto* drawer = dynamic_cast<const Drawer*>(&control)) {
                drawers[drawer->getText()] = const_cast<Drawer*>(drawer);
                if (!drawer->getOpen() && drawer->getContainedWindow())
                    walk(*drawer->getContainedWindow());
            }
            for (const SmartReference<Control>& child : control.getChildren())
                walk(*child);
        };
        walk(root);
    }
    std::map<std::string, Slider*> sliders;
    std::map<std::string, Spinner*> spinners;
    std::map<std::string, Button*> buttons;
    std::map<std::string, Drawer*> drawers;
    size_t colorWells = 0;
    size_t spinnerCount = 0;
    bool allEnabled = true;
};

// The effect as the one layer of a project; edits then file recomposite requests.
struct GeneratorPanelProject {
    explicit GeneratorPanelProject(Effect& placed) : effect(placed)
    {
        layer.project = &project;
        effect.setOwner(&layer);
        LayerProject::clearRecompositePile();
        History::getAndClearHint();
    }
    ~GeneratorPanelProject()
    {
        effect.setOwner(nullptr);
        LayerProject::clearRecompositePile();
    }
    // The partial request an edit filed and the undo name it gave; both are cleared.
    std::string takeEdit()
    {
        const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
        const bool partial = request && (request->flags & LayerProject::RequestPartial);
        LayerProject::clearRecompositePile();
        const std::string hint = History::getAndClearHint();
        return partial ? hint : std::string("(no recomposite) ") + hint;
    }
    Effect& effect;
    LayerProject project;
    Layer layer;
};

} // namespace qorv
