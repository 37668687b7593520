#include "shell/ShadowCatcherBoxes.h"

#include "gui/AutoWindow.h"
#include "image/texture/TextureResourceSet.h"
#include "image/ui/TextureBox.h"
#include "material/subroutines/SubroutineRecords.h"
#include "scene/ShadowCatcherSceneObject.h"

namespace qorv::ShadowCatcherBoxes {

namespace {

using Catcher = ShadowCatcherSceneObject;

// The maps are read as the material's own texture fields read theirs.
constexpr uint32_t kMapLoadFlags = 5;

struct MapRow {
    const char* label;
    const char* tooltip;
};

constexpr MapRow kRows[Catcher::MapCount] = {
    {"Fade Texture", "scene_shadow_catcher_fademap"},
    {"Roughness Map", "material_microsurface_roughnessMap"},
    {"Specular Map", "material_reflSpecular_specularMap"},
};

void placeCatcherBox(AutoWindow* drawer, Catcher::MapKind kind, const std::vector<Catcher*>& catchers)
{
    const MapRow& row = kRows[kind];
    auto* box = drawer->emplaceElement<TextureBox>(row.label, true, TextureBox::ButtonsAll);
    std::vector<TextureBox::TrackedRef> tracked;
    std::vector<bool> on;
    for (Catcher* c : catchers) {
        // A switched-off map goes into its slot too: the box's toggle below parks it
        // and empties the slot, so switching the entry on brings that map back.
        SmartReference<TextureResourceSet>* slot = c->materialSlot(kind);
        *slot = c->getMapSet(kind);
        tracked.emplace_back(slot);
        on.push_back(c->isMapOn(kind));
    }
    box->trackValues(tracked, materialTextureDesc(false), kMapLoadFlags);
    box->setToggle(on, false);
    box->setTooltip(row.tooltip, false);
    // The panel's callbacks hold the catchers alive for as long as the panel lives.
    std::vector<SmartReference<Catcher>> kept(catchers.begin(), catchers.end());
    box->replaceCallback = [box, kind, catchers, kept]() {
        std::vector<SmartReference<TextureResourceSet>> sets;
        for (size_t i = 0; i < catchers.size(); ++i)
            sets.push_back(box->getTextures(int(i)));
        Catcher::onMapsChosen(kind, catchers, sets);
    };
    box->clearCallback = [kind, catchers, kept]() { Catcher::onMapsCleared(kind, catchers); };
    box->toggleCallback = [box, kind, catchers, kept]() {
        std::vector<bool> states;
        for (uint8_t e : box->enabled)
            states.push_back(e != 0);
        Catcher::onMapsToggled(kind, catchers, states);
        if (kind == Catcher::FadeMap)
            for (Catcher* c : catchers)
                Catcher::onFadeChange(box, c);
    };
    if (kind == Catcher::FadeMap)
        box->changeCallback = [box, catchers, kept]() {
            for (Catcher* c : catchers)
                Catcher::onFadeChange(box, c);
        };
}

// Each catcher reads its own entry: with a mixed selection the first entry would
// give every catcher the first one's state and save maps switched on that are off.
bool readToggle(Control* control, const Catcher* catcher, bool& on)
{
    auto* box = dynamic_cast<TextureBox*>(control);
    if (!box || box->enabled.empty())
        return false;
    size_t entry = 0;
    SmartReference<TextureResourceSet>* slot = catcher ? catcher->materialSlot(Catcher::FadeMap) : nullptr;
    for (size_t i = 0; i < box->tracked.size() && i < box->enabled.size(); ++i) {
        auto* const* tracked = std::get_if<TextureBox::SetRef*>(&box->tracked[i]);
        if (slot && tracked && *tracked == slot)
            entry = i;
    }
    on = box->enabled[entry] != 0;
    return true;
}

}  // namespace

void install()
{
    Catcher::placeMapBox = &placeCatcherBox;
    Catcher::readMapBoxToggle = &readToggle;
}

}  // namespace qorv::ShadowCatcherBoxes
