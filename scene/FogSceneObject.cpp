/*
 * Ties one fog volume to a scene object. The object owns the Fog and lends the scene a plain
 * pointer to it, which is taken back when the object is hidden or destroyed. The same Fog fields
 * are registered for animation, edited through the panel, scaled with the scene units and saved in
 * a named block. A change of volume mode rebuilds the panel, since the height and falloff rows
 * exist only for a vertical fade.
 */
#include "scene/FogSceneObject.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/ColorPicker.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/MultiSlider.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The density slider shows the eighth root: usable densities are tiny, and the root
// spreads them over the whole track.
constexpr float kDensityDisplayPower = 8.0f;

// A density of 1e-8 shows as 0.1. Zero and negative densities show as 0, as pow has no real root
// for a negative one.
float densityShown(float density) { return density > 0.0f ? std::pow(density, 1.0f / kDensityDisplayPower) : 0.0f; }
// Inverse of densityShown: 0.5 is stored as 0.5^8, about 0.0039. The power is even, so without the
// clamp a negative entry would turn into a positive density.
float densityStored(float shown) { return std::pow(std::max(shown, 0.0f), kDensityDisplayPower); }

// The list box value is stored as the volume type, so the order here has to match the values of
// FitToBounds and VerticalFade.
const char* const kVolumeModes[] = {"Fit to Bounds", "Vertical Fade"};

using FloatField = float Fog::*;

// A number box bound to one field of every selected fog; after an edit the panel's own
// fog gets its pair put in order.
TextBox* placeNumberBox(AutoWindow* drawer, const std::vector<SceneObject*>& fogs, FloatField field,
                        const char* tooltip, FogSceneObject* own, void (*order)(Fog&))
{
    auto* box = drawer->emplaceElement<TextBox>();
    // The objects are treated as FogSceneObject, so the caller must pass a list that holds fogs
    // only. The setter stores the number as typed; ordering happens afterwards in the callback.
    box->trackMulti<FogSceneObject, float>(
        fogs, [field](FogSceneObject* o) { return o->getFog().*field; },
        [field](FogSceneObject* o, float v) { o->getFog().*field = v; });
    box->setTooltip(tooltip, false);
    // The callback can run long after this function returns, so it holds a counted reference to
    // the object.
    SmartReference<FogSceneObject> keep(own);
    box->changeCallback = [keep, order] { order(keep->getFog()); };
    return box;
}

// A two-handle slider over the panel's own fog: neither handle passes the other.
MultiSlider* placeRangeSlider(AutoWindow* drawer, FogSceneObject* own, const char* label, const char* lowName,
                              FloatField low, const char* highName, FloatField high, const char* tooltip)
{
    auto* slider = drawer->emplaceElement<MultiSlider>(label);
    // Handles are added under their names first, since the trackers below are attached by those
    // names.
    slider->addHandle(lowName, own->getFog().*low);
    slider->addHandle(highName, own->getFog().*high);
    SmartReference<FogSceneObject> keep(own);
    slider->trackLambda(
        lowName, [keep, low] { return keep->getFog().*low; },
        [keep, low, high](float v) {
            Fog& f = keep->getFog();
            // The moved handle stops at the other one: with high at 5, dragging low to 8 stores 5
            // and leaves high alone.
            f.*low = std::min(v, f.*high);
            // The scene's change count drives the renderer's update, so a drag has to raise it. An
            // object without a scene has no count to raise.
            if (keep->scene)
                ++keep->scene->changeCount;
        });
    slider->trackLambda(
        highName, [keep, high] { return keep->getFog().*high; },
        [keep, low, high](float v) {
            Fog& f = keep->getFog();
            f.*high = std::max(v, f.*low);
            if (keep->scene)
                ++keep->scene->changeCount;
        });
    slider->setTooltip(tooltip, false);
    return slider;
}

}  // namespace

// Shared by all fog objects, so the drawer stays open or closed when the panel is rebuilt or
// another fog is selected.
bool FogSceneObject::sFogOpenClose = true;

FogSceneObject::FogSceneObject(Scene* scene) : SceneObject(scene), fog(new Fog())
{
    // The scene may be null; the fog then exists and can be edited but is listed nowhere.
    if (scene)
        scene->addFog(fog.get());
    // Only the float settings are registered. The volume mode is an integer choice with nothing
    // between its values, and it is left out.
    AnimatedPropertySet& set = animator->properties;
    set.registerAnimatedProperty("Density", fog->density, -1, nullptr);
    set.registerAnimatedProperty("Opacity", fog->opacity, -1, nullptr);
    set.registerAnimatedProperty("Red", fog->color[0], -1, nullptr);
    set.registerAnimatedProperty("Green", fog->color[1], -1, nullptr);
    set.registerAnimatedProperty("Blue", fog->color[2], -1, nullptr);
    set.registerAnimatedProperty("Fog Height Min", fog->minHeight, -1, nullptr);
    set.registerAnimatedProperty("Fog Height Max", fog->maxHeight, -1, nullptr);
    set.registerAnimatedProperty("Fog Falloff Start", fog->minFalloff, -1, nullptr);
    set.registerAnimatedProperty("Fog Falloff End", fog->maxFalloff, -1, nullptr);
}

// The body runs before the members are destroyed, so the scene drops its pointer while the Fog
// still exists.
FogSceneObject::~FogSceneObject()
{
    if (scene)
        scene->removeFog(fog.get());
}

// A hidden fog is taken out of the scene's list altogether, and showing it again puts the same Fog
// back with its settings unchanged.
void FogSceneObject::hideChanged()
{
    if (!scene)
        return;
    if (hidden)
        scene->removeFog(fog.get());
    else
        scene->addFog(fog.get());
}

// Density is per unit of length, so it is divided where heights are multiplied. With factor 100,
// density 0.1 over 10 units becomes 0.001 over 1000, and the product stays 1. Opacity and the
// falloffs are fractions and keep their values. The factor must not be 0.
void FogSceneObject::scaleUnits(float factor, bool importOnly)
{
    SceneObject::scaleUnits(factor, importOnly);
    fog->density /= factor;
    fog->minHeight *= factor;
    fog->maxHeight *= factor;
}

void FogSceneObject::placeGUI(AutoWindow* window)
{
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

void FogSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    window->clearElements();
    // A null drawer means there is nothing to fill, so no controls are made.
    AutoWindow* drawer = placeGUIDrawer(window, "Fog", &sFogOpenClose, false, nullptr);
    if (!drawer)
        return;
    std::vector<SceneObject*> fogs;
    // The selection may hold null entries and other kinds of object. The casts further down depend
    // on this filter.
    for (SceneObject* object : selection)
        if (object && object->getType() == kType)
            fogs.push_back(object);
    // Keeps the list from being empty, which the mode callback relies on when it takes the first
    // entry.
    if (fogs.empty())
        fogs.push_back(this);

    drawer->emplaceElement<Text>("Fog Color");
    drawer->addStretchSpace();
    auto* color = drawer->emplaceElement<ColorPicker>("Fog Color");
    color->trackLambdaMulti(
        [fogs](std::vector<vec4>& out) {
            out.clear();
            for (SceneObject* o : fogs) {
                const Fog& f = static_cast<FogSceneObject*>(o)->getFog();
                out.emplace_back(f.color[0], f.color[1], f.color[2], 1.0f);
            }
        },
        [fogs](const ColorPicker::VectWrapper& value) {
            for (size_t i = 0; i < fogs.size(); ++i) {
                // The picker may supply one colour per fog or a single one. With three fogs and
                // two colours, the third fog takes the single colour. Alpha is not stored.
                const vec4 c = value.colors && i < value.colors->size() ? (*value.colors)[i] : value.color;
                Fog& f = static_cast<FogSceneObject*>(fogs[i])->getFog();
                f.color[0] = c.x, f.color[1] = c.y, f.color[2] = c.z;
            }
        });
    color->setTooltip("scene_fog_color", false);
    drawer->addReturn();

    auto* density = drawer->emplaceElement<Slider>("Density");
    density->setRange(0.0f, 1.0f);
    auto* densityText = drawer->emplaceElement<TextBox>();
    // Both controls show the eighth root, so they agree with each other; the number in the box is
    // not the stored density. The casts give the two control types a common one for the loop.
    for (ValueTracker* control : {(ValueTracker*)density, (ValueTracker*)densityText}) {
        control->trackMulti<FogSceneObject, float>(
            fogs, [](FogSceneObject* o) { return densityShown(o->getFog().density); },
            [](FogSceneObject* o, float v) { o->getFog().density = densityStored(v); });
        control->setTooltip("scene_fog_density", false);
    }
    drawer->addReturn();

    auto* opacity = drawer->emplaceElement<Slider>("Max Opacity");
    opacity->setRange(0.0f, 1.0f);
    opacity->setLogScale(2.0f);
    auto* opacityText = drawer->emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)opacity, (ValueTracker*)opacityText}) {
        control->trackMulti<FogSceneObject, float>(
            fogs, [](FogSceneObject* o) { return o->getFog().opacity; },
            [](FogSceneObject* o, float v) { o->getFog().opacity = v; });
        control->setTooltip("scene_fog_opacity", false);
    }
    drawer->addReturn();

    auto* mode = drawer->emplaceElement<ListBox>("Volume Mode");
    for (const char* name : kVolumeModes)
        mode->addItem(name);
    mode->trackMulti<FogSceneObject, int>(
        fogs, [](FogSceneObject* o) { return (int)o->getFog().volumeType; },
        [](FogSceneObject* o, int v) {
            // Any other value leaves the mode as it was, so the fog never holds a type this panel
            // has no name for.
            if (v == FitToBounds || v == VerticalFade)
                o->getFog().volumeType = v;
        });
    mode->setTooltip("scene_fog_volumetric_volume_mode", false);
    // The rows below depend on the mode: rebuild the panel around the new one. The
    // window and the selection are held by count, as the list outlives this call.
    SmartReference<AutoWindow> panel(window);
    std::vector<SmartReference<SceneObject>> kept(fogs.begin(), fogs.end());
    mode->selectCallback = [panel, kept] {
        std::vector<SceneObject*> again;
        for (const auto& o : kept)
            again.push_back(o.get());
        // The first fog builds the new panel, so its mode decides which rows appear.
        again.front()->placeGUIMultiSelect(panel.get(), again);
    };
    drawer->addReturn();

    // This object's mode decides for the whole selection. The number boxes write to every selected
    // fog, the two range sliders only to this one.
    if (fog->volumeType == VerticalFade) {
        // The edited number gives way: a minimum of 8 typed against a maximum of 5 becomes 5. The
        // box for the maximum works the other way and is raised to the minimum.
        placeNumberBox(drawer, fogs, &Fog::minHeight, "scene_fog_volumetric_height_min", this,
                       [](Fog& f) { f.minHeight = std::min(f.minHeight, f.maxHeight); });
        auto* range = placeRangeSlider(drawer, this, "Range", "min", &Fog::minHeight, "max", &Fog::maxHeight,
                                       "scene_fog_volumetric_height_range");
        range->setRange(-1000.0f, 1000.0f);
        range->setLogScale(5.0f);
        placeNumberBox(drawer, fogs, &Fog::maxHeight, "scene_fog_volumetric_height_max", this,
                       [](Fog& f) { f.maxHeight = std::max(f.maxHeight, f.minHeight); });
        drawer->addReturn();

        placeNumberBox(drawer, fogs, &Fog::minFalloff, "scene_fog_volumetric_falloff_min", this,
                       [](Fog& f) { f.minFalloff = std::min(f.minFalloff, f.maxFalloff); });
        auto* falloff = placeRangeSlider(drawer, this, "Falloff", "falloffMin", &Fog::minFalloff, "falloffMax",
                                         &Fog::maxFalloff, "scene_fog_volumetric_height_range_falloff");
        // Falloffs are fractions of the height range: over heights 0 to 10, falloffs 0.2 and 0.8
        // fade the fog between 2 and 8.
        falloff->setRange(0.0f, 1.0f);
        placeNumberBox(drawer, fogs, &Fog::maxFalloff, "scene_fog_volumetric_falloff_max", this,
                       [](Fog& f) { f.maxFalloff = std::max(f.maxFalloff, f.minFalloff); });
        drawer->addReturn();
    }
    // Sizing comes last because the number of rows depends on the mode.
    window->autoSize();
}

// The base class data goes first, and read takes it in the same order. The short names are the
// file format: changing one here without read loses that value on loading.
void FogSceneObject::write(Serializer& serializer) const
{
    SceneObject::write(serializer);
    WriteBlock block("FogSO", serializer);
    block.write("color", fog->color, 3);
    block.write("denst", fog->density);
    block.write("opac", fog->opacity);
    block.write("volType", (uint32_t)fog->volumeType);
    block.write("minHt", fog->minHeight);
    block.write("minFall", fog->minFalloff);
    block.write("maxFall", fog->maxFalloff);
    block.write("maxHt", fog->maxHeight);
    block.commit();
}

void FogSceneObject::read(Serializer& serializer)
{
    SceneObject::read(serializer);
    ReadBlock block("FogSO", serializer);
    // Read into a local first, so the fog's colour changes only if the read succeeds.
    float color[3];
    if (block.read("color", color, 3))
        std::copy(color, color + 3, fog->color);
    float distance = 0.0f;
    // The old key is tried only when there is no density. A distance of 20 gives a density of 2 /
    // 20 = 0.1.
    if (!block.read("denst", &fog->density) && block.read("dist", &distance)) {
        // Older files kept a distance; a non-positive one would give an infinite or
        // negative density.
        if (distance > 0.0f && std::isfinite(distance))
            fog->density = 2.0f / distance;
        else
            Log::warning("FogSceneObject::read - fog distance %g ignored", (double)distance);
    }
    block.read("opac", &fog->opacity);
    uint32_t volumeType = 0;
    if (block.read("volType", &volumeType)) {
        // The type is checked before it is stored, so an unknown one keeps the current mode.
        if (volumeType == FitToBounds || volumeType == VerticalFade)
            fog->volumeType = (int32_t)volumeType;
        else
            Log::warning("FogSceneObject::read - unknown volume type %u ignored", volumeType);
    }
    // Pairs are taken as stored, in either order; calculateFogHeightBounds swaps an inverted one
    // when it works out the fog's extent.
    block.read("minHt", &fog->minHeight);
    block.read("minFall", &fog->minFalloff);
    block.read("maxFall", &fog->maxFalloff);
    block.read("maxHt", &fog->maxHeight);
}

}  // namespace qorv
