/*
 * Places the light panel's gel box, with one tracked slot per selected light, and sends what the
 * user does in it to LightSceneObject's gel handlers. Slot i, toggle i and light i belong together
 * throughout.
 */
#include "shell/LightGelBox.h"

#include "gui/AutoWindow.h"
#include "image/ui/TextureBox.h"
#include "scene/LightSceneObject.h"

namespace qorv::LightGelBox {

namespace {

// The load flags the gel is read with.
constexpr uint32_t kGelLoadFlags = 4;

void placeGelBox(AutoWindow* drawer, const std::vector<LightSceneObject*>& lights, const Function<void()>& changed)
{
    auto* box = drawer->emplaceElement<TextureBox>("Image", false, TextureBox::ButtonsAll);
    std::vector<TextureBox::TrackedRef> tracked;
    std::vector<bool> on;
    for (LightSceneObject* light : lights) {
        tracked.emplace_back(&light->getLight().gel);
        on.push_back(light->getLight().gelOn);
    }
    box->trackValues(tracked, LightSceneObject::gelDesc(), kGelLoadFlags);
    // Needs the slots that trackValues() has just made; false sets the toggles without reporting a
    // change.
    box->setToggle(on, false);
    box->setTooltip("scene_light_gel", false);
    box->replaceCallback = [lights]() { LightSceneObject::onGelChosen(lights); };
    box->clearCallback = [lights, changed]() {
        // Runs before changed(), so the panel's handler sees the lights already cleared.
        LightSceneObject::onGelCleared(lights);
        changed();
    };
    box->toggleCallback = [box, lights]() {
        // The box stores its toggles as bytes, so {1, 0} is handed on as {true, false}.
        std::vector<bool> states;
        for (uint8_t e : box->enabled)
            states.push_back(e != 0);
        LightSceneObject::onGelToggled(lights, states);
    };
    box->changeCallback = changed;
}

}  // namespace

void install() { LightSceneObject::placeGelBox = &placeGelBox; }

}  // namespace qorv::LightGelBox
