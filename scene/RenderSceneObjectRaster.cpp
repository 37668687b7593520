// The "Lighting" drawer's contents for the raster method: shadows, ambient occlusion
// (whose rows follow its mode) and screen-space reflection, then the fog drawer.
// Every control edits the render options directly.

#include "scene/RenderSceneObject.h"

#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

#include <iterator>
#include <utility>
#include <vector>

namespace qorv {

// Static, so the open state of a drawer is shared by all render objects and outlives a rebuild of
// the panel. placeGUIDrawer receives the address of the flag.
bool RenderSceneObject::sShadowOpen = true;
bool RenderSceneObject::sAOOpen = true;
bool RenderSceneObject::sReflectionOpen = true;

namespace {

// Entry i here names the quality stored in entry i of kRasterShadowRes, so the two arrays must
// keep the same length and order.
const char* const kRasterShadowResNames[] = {"Low", "High", "Mega"};
const int32_t kRasterShadowRes[] = {0, 1, 2};

// A slider and its number box bound to one float; the box's tooltip may differ.
std::pair<Slider*, TextBox*> rasterPanelPlaceSlider(AutoWindow* window, const char* label, const char* tooltip,
                                                    const char* boxTooltip, float* value, float high,
                                                    float logScale)
{
    auto* slider = window->emplaceElement<Slider>(label);
    slider->setRange(0.0f, high);
    // A scale of 0 keeps the slider's default behaviour, as for Cascade Distance and Diffuse
    // Distance.
    if (logScale > 0.0f)
        slider->setLogScale(logScale);
    auto* box = window->emplaceElement<TextBox>();
    slider->trackValue(*value);
    box->trackValue(*value);
    slider->setTooltip(tooltip, false);
    // Cascade Distance is the one row that passes null here and leaves its box without a tooltip.
    if (boxTooltip)
        box->setTooltip(boxTooltip, false);
    // Unlike passWindowSlider, this helper ends the row itself.
    window->addReturn();
    // The pair lets the caller enable or disable the row later, as the reflection drawer does. The
    // window keeps the controls, so the pointers hold only while the row is placed.
    return {slider, box};
}

// In ray-traced mode the ray distance follows its check box; other modes leave it.
void rasterPanelApplyDistanceEnabled(const ListBox* mode, const CheckBox* useDistance, Control* distance,
                                     Control* distanceBox)
{
    // Item 2 is "Ray Traced", the third entry given to the mode list in placeRasterUI.
    // rasterPanelLayOutOcclusion tests the same number, so reordering the items means changing
    // both.
    if (mode->getSelectedItem() != 2)
        return;
    distance->setEnabled(useDistance->isChecked());
    distanceBox->setEnabled(useDistance->isChecked());
}

// The occlusion drawer's controls that live through its mode changes. The mode list's
// handler holds the three that a mode may leave unplaced; the window holds the list.
struct RasterOcclusionControls {
    // A raw pointer on purpose: a copy of this struct sits in the list's own selectCallback, and a
    // SmartReference here would make the list hold itself and never be freed.
    ListBox* mode = nullptr;
    // These three references keep the controls, with their tracked values and tooltips, through
    // modes in which no window holds them.
    SmartReference<CheckBox> useDistance;
    SmartReference<Slider> distance;
    SmartReference<TextBox> distanceBox;

    void applyDistanceEnabled() const
    {
        rasterPanelApplyDistanceEnabled(mode, useDistance.get(), distance.get(), distanceBox.get());
    }
};

// Empties the occlusion drawer and places the rows of the chosen mode.
void rasterPanelLayOutOcclusion(AutoWindow* window, AmbientOcclusionOptions& ao, float* color,
                                const RasterOcclusionControls& kept)
{
    // The window held the kept controls until now.
    SmartReference<Control> mode(kept.mode);
    // On a mode change this runs inside the mode list's own handler. The local reference above
    // keeps the list, and with it the running handler, alive while the window lets go of its
    // elements.
    window->clearElements();
    window->addElement(mode);
    window->addReturn();
    const struct {
        const char* label;
        const char* tooltip;
        bool* value;
    } composites[] = {{"Ambient", "render_lighting_aocompositeAmbient", &ao.occludeAmbient},
                      {"Diffuse", "render_lighting_aocompositeDiffuse", &ao.occludeDiffuse},
                      {"Specular", "render_lighting_aocompositeSpecular", &ao.occludeSpecular}};
    // These check boxes are made anew at each mode change. Nothing is lost, since their state
    // lives in the tracked flags and not in the controls.
    for (const auto& c : composites) {
        auto* check = window->emplaceElement<CheckBox>(c.label);
        check->trackValue(*c.value);
        check->setTooltip(c.tooltip, false);
    }
    window->addStretchSpace();
    auto* picker = window->emplaceElement<ColorPicker>("Occlusion Color");
    picker->trackColor(color);
    picker->setTooltip("render_lighting_aocolor", false);
    window->addReturn();

    // Each branch binds its own strength field, occRTStr for ray tracing and occlusionStrength
    // otherwise, so switching modes does not carry a strength over although both rows have the
    // same label.
    if (kept.mode->getSelectedItem() == 2) {
        rasterPanelPlaceSlider(window, "Occlusion Strength", "render_lighting_aostrength",
                               "render_lighting_aostrength", &ao.occRTStr, 32.0f, 3.0f);
        window->addReturn();
        // Places the kept controls again instead of making new ones; the check box's handler
        // points at exactly this slider and this number box.
        window->addElement(kept.useDistance);
        window->addReturn();
        window->addElement(kept.distance);
        window->addElement(kept.distanceBox);
        window->addReturn();
        rasterPanelPlaceSlider(window, "Ray Offset", "render_lighting_ao_ray_offset", "render_lighting_ao_ray_offset",
                               &ao.occRTRO, 1000.0f, 3.0f);
    } else {
        // "Off" shows the screen-space rows too.
        rasterPanelPlaceSlider(window, "Occlusion Strength", "render_lighting_aostrength",
                               "render_lighting_aostrength", &ao.occlusionStrength, 32.0f, 3.0f);
        rasterPanelPlaceSlider(window, "Occlusion Size", "render_lighting_aosize", "render_lighting_aosize",
                               &ao.occlusionSize, 0.3f, 2.0f);
    }
    window->addReturn();
    // The number of rows depends on the mode, so the size is checked again after each layout.
    window->checkResize();
}

}  // namespace

void RenderSceneObject::onChangeRasterShadowRes(Control* list, void* renderObject)
{
    const int item = static_cast<ListBox*>(list)->getSelectedItem();
    // A selection outside 0 to 2 is ignored, which keeps the table access in range and leaves the
    // stored quality as it was.
    if (item >= 0 && item < int(std::size(kRasterShadowRes)))
        static_cast<RenderSceneObject*>(renderObject)->renderOptions.shadowQuality = kRasterShadowRes[item];
}

// Builds three drawers and then the fog settings. A null result from placeGUIDrawer skips the
// contents of that drawer alone; the fog settings and the final arrangement run either way.
void RenderSceneObject::placeRasterUI(AutoWindow* window)
{
    SceneRenderOptions& o = renderOptions;
    if (AutoWindow* d = placeGUIDrawer(window, "Shadows", &sShadowOpen, false, nullptr)) {
        auto* quality = d->emplaceElement<ListBox>("Shadow Quality");
        for (const char* name : kRasterShadowResNames)
            quality->addItem(name);
        // Not bound: a stored quality without an item (no shadow maps) stays until a pick.
        quality->selectNone();
        // A stored quality of 1 selects "High"; a value missing from the table matches nothing,
        // and the list stays without a selection.
        for (size_t i = 0; i < std::size(kRasterShadowRes); ++i)
            if (kRasterShadowRes[i] == o.shadowQuality)
                quality->selectItem(int(i), false);
        quality->setTooltip("render_lighting_shadowRes", false);
        // Set after the initial selection, so filling the list cannot write to the options through
        // this handler.
        quality->selectCallback = ControlCallback(&RenderSceneObject::onChangeRasterShadowRes, this);
        d->addStretchSpace();
        auto* cascades = d->emplaceElement<CheckBox>("Use Cascades");
        cascades->trackValue(o.rasterUseShadowCascades);
        cascades->setTooltip("render_lighting_cascadingShadows", false);
        d->addReturn();
        // The slider labelled as a distance edits rasterShadowCascadeBias, a value from 0 to 1.
        rasterPanelPlaceSlider(d, "Cascade Distance", "render_lighting_cascadeDistance", nullptr,
                               &o.rasterShadowCascadeBias, 1.0f, 0.0f);
        rasterPanelPlaceSlider(d, "Shadow Offset", "render_lighting_shadowBias", "render_lighting_shadowBias",
                               &o.rasterShadowBias, 1000.0f, 3.0f);
        d->arrangeElements();
    }

    if (AutoWindow* d = placeGUIDrawer(window, "Occlusion", &sAOOpen, false, nullptr)) {
        AmbientOcclusionOptions& ao = o.occlusion;
        RasterOcclusionControls kept;
        kept.mode = d->emplaceElement<ListBox>("Ambient Occlusion");
        for (const char* item : {"Off", "Screen", "Ray Traced"})
            kept.mode->addItem(item);
        // Has to precede the first layout below, which asks the list for its selected item to
        // choose the rows.
        kept.mode->trackValue(o.occlusionMode);
        kept.mode->setTooltip("render_lighting_ambientocclusion", false);
        // Created outside the window because "Off" and "Screen" do not place these controls, yet
        // they must exist for a later switch to "Ray Traced".
        kept.useDistance = new CheckBox("Ray Traced Distance");
        kept.useDistance->trackValue(ao.occRTURD);
        kept.useDistance->setTooltip("render_lighting_ao_use_ray_dist", false);
        kept.distance = new Slider("Ray Distance");
        kept.distance->setRange(0.0f, 10000.0f);
        kept.distance->setLogScale(5.0f);
        kept.distanceBox = new TextBox();
        // The two controls have different types, so both pointers are cast to their common base to
        // share one loop. They track the same float.
        for (ValueTracker* control : {(ValueTracker*)kept.distance.get(), (ValueTracker*)kept.distanceBox.get()}) {
            control->trackValue(ao.occRTRD);
            control->setTooltip("render_lighting_ao_ray_dist", false);
        }
        // Raw pointers: the check box must not hold itself through its own handler.
        kept.useDistance->callback = [mode = kept.mode, use = kept.useDistance.get(), distance = kept.distance.get(),
                                      box = kept.distanceBox.get()] {
            rasterPanelApplyDistanceEnabled(mode, use, distance, box);
        };
        float* color = o.occlusionColor;
        // This outlives the function. ao refers to the options inside this object and color points
        // there too, so neither dangles when the locals go. kept is copied, and the copy is what
        // holds the three controls from then on.
        kept.mode->selectCallback = [d, &ao, color, kept] {
            rasterPanelLayOutOcclusion(d, ao, color, kept);
            kept.applyDistanceEnabled();
        };
        // Changing modes runs the handler; the first layout has to be started by hand with the
        // same two steps.
        rasterPanelLayOutOcclusion(d, ao, color, kept);
        kept.applyDistanceEnabled();
    }

    if (AutoWindow* d = placeGUIDrawer(window, "Reflection", &sReflectionOpen, false, nullptr)) {
        auto* reflection = d->emplaceElement<CheckBox>("Local Reflections");
        reflection->trackValue(o.rasterUseScreenReflection);
        reflection->setTooltip("render_lighting_localreflections", false);
        d->addReturn();
        const auto intensity =
            rasterPanelPlaceSlider(d, "Reflection Intensity", "render_lighting_localreflectionbright",
                                   "render_lighting_localreflectionbright", &o.rasterScreenReflectionBrightness, 4.0f,
                                   1.5f);
        auto* diffuse = d->emplaceElement<CheckBox>("Local Diffuse");
        diffuse->trackValue(o.rasterUseScreenDiffuse);
        diffuse->setTooltip("render_lighting_localdiffuse", false);
        d->addReturn();
        const auto diffuseIntensity =
            rasterPanelPlaceSlider(d, "Diffuse Intensity", "render_lighting_localdiffusebright",
                                   "render_lighting_localdiffusebright", &o.rasterScreenDiffuseBrightness, 4.0f, 1.5f);
        const auto diffuseDistance =
            rasterPanelPlaceSlider(d, "Diffuse Distance", "render_lighting_localdiffusedist",
                                   "render_lighting_localdiffusedist", &o.rasterScreenDiffuseDistance, 1.0f, 0.0f);
        // Each check box governs the rows below it; the values stay when disabled.
        const std::vector<Control*> reflectionRows = {intensity.first, intensity.second};
        const std::vector<Control*> diffuseRows = {diffuseIntensity.first, diffuseIntensity.second,
                                                   diffuseDistance.first, diffuseDistance.second};
        // Pointers to the options, so the handlers below read the current state at each click and
        // not the one from when the panel was built.
        const bool* reflectionOn = &o.rasterUseScreenReflection;
        const bool* diffuseOn = &o.rasterUseScreenDiffuse;
        // Holds its own copy of the row list, since it is called after this function has returned.
        // It reads the option, not the check box, and so depends on the check box having stored
        // its new state before the callback runs.
        auto applyReflection = [reflectionRows, reflectionOn] {
            for (Control* c : reflectionRows)
                c->setEnabled(*reflectionOn);
        };
        auto applyDiffuse = [diffuseRows, diffuseOn] {
            for (Control* c : diffuseRows)
                c->setEnabled(*diffuseOn);
        };
        reflection->callback = applyReflection;
        diffuse->callback = applyDiffuse;
        // Applies the stored flags once, so a panel built with an effect switched off starts with
        // its rows disabled.
        applyReflection();
        applyDiffuse();
        d->arrangeElements();
    }

    placeFogSettingsUI(window, false);
    window->arrangeElements();
}

}  // namespace qorv
