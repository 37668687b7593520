// The colour selection layer's settings panel: the source map and one row per entry
// (colour well, viewport pick, threshold, delete), then "Add New".
#include "effects/EffectColorMask.h"
#include "effects/GeneratorPanel.h"

#include "core/Log.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/Text.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <string>

namespace qorv {

namespace {

// Builds the settings panel and carries its edits into the effect's entries. placeGUI adds the
// source list, has addColorEntry make a row per entry, and ends with the add button. The controls
// hold an entry's index and call back into methods that check it, change the entry and finish with
// panelChanged. Edits that add or remove rows ask for a rebuild there, because the indexes held by
// the old controls no longer fit.
constexpr const char* kColorMaskUndoName = "Edit Color Selection";

// An entry without a colour yet holds a copy of sDefaultColor, so an exact comparison is enough.
// The threshold in w counts as well.
bool colorMaskIsDefault(const vec4& c)
{
    const vec4& d = EffectColorMask::sDefaultColor;
    return c.x == d.x && c.y == d.y && c.z == d.z && c.w == d.w;
}

}  // namespace

bool EffectColorMask::sourceEnabled() const
{
    LayerProject* project = getProject();
    return project && project->getEnabledInputMapPtrPlease(getSourceMap());
}

// Pass true when rows were added or removed, and false for a changed value, which leaves the
// existing controls in place.
void EffectColorMask::panelChanged(bool rebuild)
{
    generatorPanelChanged(*this, kColorMaskUndoName);
    if (LayerProject* project = getProject(); project && rebuild)
        project->setUIDirty();
}

bool EffectColorMask::onVPColorPicker(uint32_t index)
{
    if (index >= entries.size())
        return false;
    // With a project, the source map must be enabled before a pick can start. Without a project
    // this check is skipped.
    if (getProject() && !sourceEnabled()) {
        Log::error("Input map \"%s\" not enabled - skipping selection", getInputMapName(getSourceMap()));
        return false;
    }
    // Set before the picker opens, so that it already names the row the colour is meant for.
    pickedEntry = index;
    return openVPColorPicker();
}

// Returns true only when a new entry was added. Reusing a waiting entry opens the picker but
// returns false.
bool EffectColorMask::onAddColor()
{
    // An entry still waiting for its colour takes the next pick rather than a second one.
    for (uint32_t i = 0; i < entries.size(); ++i)
        if (colorMaskIsDefault(entries[i].color)) {
            pickedEntry = i;
            openVPColorPicker();
            return false;
        }
    if (!addColor(sDefaultColor))
        return false;
    panelChanged(true);
    openVPColorPicker();
    return true;
}

void EffectColorMask::setEntryColor(uint32_t index, const vec4& rgb)
{
    if (index >= entries.size())
        return;
    ColorEntry& entry = entries[index];
    // The threshold is kept from the entry, and the w passed in is ignored.
    const vec4 candidate(rgb.x, rgb.y, rgb.z, entry.color.w);
    // Negative when no entry has this colour. If the entry itself has it, nothing changed and no
    // edit is reported.
    const int32_t holder = alreadyColorEntry(candidate);
    if (holder == int32_t(index))
        return;
    // Two entries never share a colour: taking another entry's colour empties this one.
    entry.color = holder < 0 ? candidate : sDefaultColor;
    entry.sRGB = false;
    panelChanged(false);
}

// Choosing the current source again does nothing, so it does not report an edit.
void EffectColorMask::onSelectInputMap(uint32_t index)
{
    if (index >= kSources || index == sourceIndex)
        return;
    sourceIndex = index;
    // A pick under way goes on in the new map.
    LayerProject* project = getProject();
    // The hook is optional, and sourceIndex has already changed when getSourceMap() is asked here.
    if (project && RetargetPickerHook && project->getEnabledInputMapPtrPlease(getSourceMap()))
        if (InputMap* map = project->getInputMap(getSourceMap(), false); map && map->textureSet)
            RetargetPickerHook(*project, map->textureSet);
    panelChanged(false);
}

bool EffectColorMask::onDeleteColor(uint32_t index)
{
    if (!deleteColor(index))
        return false;
    panelChanged(true);
    return true;
}

// Adds one row of controls for entry `i`. The callbacks keep a plain `this`, so the controls must
// not outlive the effect.
void EffectColorMask::addColorEntry(AutoWindow* window, uint32_t i)
{
    // The controls find their entry by index: the panel is rebuilt whenever the list
    // changes, so an index never outlives its entry.
    SmartReference<ColorPicker> well(new ColorPicker("Mask Color"));
    well->setTooltip("painteffect_colormask_colorpicker", false);
    well->trackLambda(
        [this, i](float* rgb) {
            const vec4 c = i < entries.size() ? entries[i].color : sDefaultColor;
            // An entry without a colour is shown as white in the well; the stored default does not
            // change.
            const bool none = colorMaskIsDefault(c);
            rgb[0] = none ? 1.0f : c.x;
            rgb[1] = none ? 1.0f : c.y;
            rgb[2] = none ? 1.0f : c.z;
        },
        [this, i](const float* rgb) { setEntryColor(i, vec4(rgb[0], rgb[1], rgb[2], 1.0f)); });
    window->addElement(well);
    SmartReference<Button> pick(new Button());
    pick->setIcon(GUIDraw::createIcon("effectnewcolorselection.tga").get());
    pick->setTooltip("painteffect_colormask_new_color_selection", false);
    pick->callback = [this, i]() { onVPColorPicker(i); };
    window->addElement(pick);
    // The threshold through the index too: the list may have moved in memory.
    const Function<float()> getThreshold = [this, i]() { return i < entries.size() ? entries[i].color.w : 0.0f; };
    // The slider and the text box share this pair, so both show the same value. The clamp matters
    // for the text box, which is given no range. The setter only stores the value, and reporting
    // the edit is left to changeCallback.
    const Function<void(float)> setThreshold = [this, i](float v) {
        if (i < entries.size())
            entries[i].color.w = std::clamp(v, 0.0f, 1.0f);
    };
    ControlCallback changed;
    changed = [this]() { panelChanged(false); };
    SmartReference<Slider> threshold(new Slider("Threshold"));
    threshold->trackLambda(getThreshold, setThreshold);
    threshold->setRange(0.0f, 1.0f);
    threshold->changeCallback = changed;
    threshold->setTooltip("painteffect_colormask_threshold", false);
    window->addElement(threshold);
    SmartReference<TextBox> number(new TextBox());
    number->trackLambda(getThreshold, setThreshold);
    number->changeCallback = changed;
    number->setTooltip("painteffect_colormask_threshold", false);
    window->addElement(number);
    SmartReference<Button> remove(new Button());
    remove->setIcon(GUIDraw::createIcon("deletegradienthandle.tga").get());
    remove->setTooltip("painteffect_colormask_delete_entry", false);
    remove->callback = [this, i]() { onDeleteColor(i); };
    window->addElement(remove);
    window->addReturn();
}

void EffectColorMask::placeGUI(AutoWindow* panel, uint32_t channels)
{
    (void)channels;
    if (!panel)
        return;
    AutoWindow* s = placeSettingsDrawer(panel);
    if (!s)
        return;
    s->addElement(SmartReference<Control>(new Text("Source")));
    SmartReference<ListBox> source(new ListBox());
    source->setTooltip("painteffect_colormask_input_map", false);
    source->setStretchable(true, false);
    for (uint32_t i = 0; i < kSources; ++i)
        source->addItem(getInputMapName(kSourceMaps[i]), uint64_t(i));
    // The item ids are positions in kSourceMaps. The index is held to the last source so that an
    // item is always selected, and the callback is attached only afterwards, so this first
    // selection cannot trigger it.
    source->selectItemByID(uint64_t(std::min(sourceIndex, kSources - 1)), false);
    source->selectCallback = [this](Control* sender) {
        // The id is used only if the sender is a list box that has a selected item.
        uint64_t id = 0;
        if (auto* list = dynamic_cast<ListBox*>(sender); list && list->getSelectedItemID(id))
            onSelectInputMap(uint32_t(id));
    };
    s->addElement(source);
    s->addReturn();

    for (uint32_t i = 0; i < entries.size(); ++i)
        addColorEntry(s, i);
    SmartReference<Button> add(new Button("Add New"));
    add->setTooltip("painteffect_colormask_add_entry", false);
    add->callback = [this]() { onAddColor(); };
    s->addElement(add);
    s->addReturn();
    s->addReturn();
    // The drawer is laid out first, then the panel that holds it.
    s->arrangeElements();
    panel->arrangeElements();
}

}  // namespace qorv
