/*
 * Ties one Light record to a scene object: it enters the record in the scene's light list,
 * animates, picks, saves and edits it. The record is the shared state, and the panel's callbacks
 * and the file block read and write its fields directly. Its transform is derived, so
 * transformChanged must run after the object moves or is loaded. For the gel, gelSecondary keeps
 * the chosen texture while gel is the one in use, which lets a gel be switched off without being
 * forgotten. The panel works on a whole selection, and its first light decides which rows apply.
 */
#include "scene/LightSceneObject.h"

#include "anim/AnimatedPropertySet.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Units.h"
#include "geometry/GeomUtil.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "image/texture/TextureResource.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/camera/VPToolCamera.h"
#include "scene/VPToolLightController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace qorv {

// The position in this table is the index the preset list hands back, so entries can be added or
// reordered here alone. The values are written to the light unchanged.
const LightSceneObject::TemperaturePreset LightSceneObject::sTempPresets[6] = {
    {"Candle", 1900.0f},     {"Incandescent", 2500.0f}, {"Halogen", 3000.0f},
    {"Direct Sun", 4800.0f}, {"Cloudy Sky", 6700.0f},   {"Blue Sky", 10000.0f},
};
// The open states are static, so a drawer keeps its state from one selected light to the next.
bool LightSceneObject::sLightDrawerOpenClose = true;
bool LightSceneObject::sShapeOpenClose = true;
bool LightSceneObject::sSpotOpenClose = true;
bool LightSceneObject::sGelOpenClose = true;
// While this is null the gel drawer has its sliders but no box to choose a texture.
LightSceneObject::GelBoxPlacer LightSceneObject::placeGelBox = nullptr;

namespace {

// The shown brightness that stands for the largest stored one (1e14).
constexpr float kShownBrightnessLimit = 20.0f;

// Sizes below this count as no size when picking.
constexpr float kMinPickSize = 1e-4f;

// The ray's parameter where it crosses the light's xy plane inside a lengthX by lengthY
// rectangle centred on the origin, or infinity.
float rayRectangle(const vec4& o, const vec4& d, float lengthX, float lengthY)
{
    // Infinity marks a miss, so the caller can tell a hit by one comparison.
    constexpr float kNoHit = std::numeric_limits<float>::infinity();
    // A ray nearly parallel to the plane is refused before the division by d.z.
    if (lengthX < kMinPickSize || lengthY < kMinPickSize || std::fabs(d.z) < 1e-12f)
        return kNoHit;
    // Solves o.z + d.z * t = 0. From (1, 0, 5) along (0, 0, -1), t is 5 and the crossing is at x =
    // 1: inside a rectangle 4 long in x, where the half length is 2, and outside one that is 1
    // long.
    const float t = -o.z / d.z;
    // Written as a negation so that NaN is refused together with crossings behind the origin.
    if (!(t >= 0.0f))
        return kNoHit;
    const float x = o.x + d.x * t, y = o.y + d.y * t;
    return std::fabs(x) <= lengthX * 0.5f && std::fabs(y) <= lengthY * 0.5f ? t : kNoHit;
}

// Null entries and other object types are skipped and the selection order is kept, so front() is
// the first selected light. The type test is what makes the cast valid.
std::vector<LightSceneObject*> lightsOf(const std::vector<SceneObject*>& selection)
{
    std::vector<LightSceneObject*> lights;
    for (SceneObject* object : selection)
        if (object && object->getType() == LightSceneObject::kType)
            lights.push_back(static_cast<LightSceneObject*>(object));
    return lights;
}

// A slider and a number box bound to the same float of every selected light.
template <class Get, class Set>
void lightSliderRow(AutoWindow* drawer, const char* label, const char* tooltip, const std::vector<LightSceneObject*>& lights,
               float minimum, float maximum, float exponent, Get get, Set set, std::vector<Control*>* controls = nullptr)
{
    auto* slider = drawer->emplaceElement<Slider>(label);
    slider->setRange(minimum, maximum);
    // An exponent of 1 leaves the slider linear.
    if (exponent != 1.0f)
        slider->setLogScale(exponent);
    auto* box = drawer->emplaceElement<TextBox>();
    // The slider is appended before the box, so front() of a list filled by one call is the
    // slider.
    for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box}) {
        control->trackMulti<LightSceneObject, float>(lights, get, set);
        control->setTooltip(tooltip, false);
        if (controls)
            controls->push_back(control);
    }
}

template <class Get, class Set>
CheckBox* checkRow(AutoWindow* drawer, const char* label, const char* tooltip,
                   const std::vector<LightSceneObject*>& lights, Get get, Set set)
{
    // The box is returned so that callers can give it an undo tag or keep it in a row list.
    auto* box = drawer->emplaceElement<CheckBox>(label);
    box->trackMulti<LightSceneObject, bool>(lights, get, set);
    box->setTooltip(tooltip, false);
    return box;
}

void setHidden(const std::vector<Control*>& controls, bool hidden)
{
    for (Control* control : controls)
        control->setHidden(hidden);
}

void setEnabled(const std::vector<Control*>& controls, bool enabled)
{
    for (Control* control : controls)
        control->setEnabled(enabled);
}

// The rows whose visibility follows the selection's type and shape.
struct LightPanelRows {
    // Must hold at least one light before the methods below run, since they read front() without a
    // test. The panel's callbacks share this struct, so it outlives the function that fills it.
    std::vector<LightSceneObject*> lights;
    AutoWindow* panel = nullptr;
    AutoWindow* shapeDrawer = nullptr;
    AutoWindow* spotDrawer = nullptr;
    Control* spotHeader = nullptr;
    // A list stays empty when its drawer was not created, and hiding or enabling it then does
    // nothing.
    std::vector<Control*> twoSided, diameter, lengthX, lengthY, normalizeAndVisible, spotControls, gelTiling,
        spotVignette;

    // Compares each light with the first, which is enough to show that all agree. The member
    // pointer lets type and shape share the loop.
    bool allShare(uint32_t Light::*field) const
    {
        for (LightSceneObject* light : lights)
            if (light->getLight().*field != lights.front()->getLight().*field)
                return false;
        return true;
    }
    // Chosen gels count, switched on or not.
    bool allHaveGel() const
    {
        for (LightSceneObject* light : lights)
            if (!light->getLight().gelSecondary)
                return false;
        return true;
    }
    void refit() const
    {
        // The inner drawer goes first, so the panel is arranged around rows that are already in
        // place.
        if (shapeDrawer)
            shapeDrawer->arrangeElements();
        if (panel)
            panel->arrangeElements();
    }
    // All spheres show the diameter, all rectangles show the two lengths, and a mixed selection
    // shows no size row at all.
    void showShapeRows() const
    {
        const Light& first = lights.front()->getLight();
        const bool sameShape = allShare(&Light::shape);
        const bool rectangle = first.shape == Light::Rectangle;
        setHidden(diameter, !sameShape || rectangle);
        setHidden(lengthX, !sameShape || !rectangle);
        setHidden(lengthY, !sameShape || !rectangle);
        setHidden(normalizeAndVisible, !sameShape);
        // Needs a selection made up entirely of rectangular Omni lights, so type and shape must
        // both be shared.
        setHidden(twoSided, !(sameShape && rectangle && first.type == Light::Omni && allShare(&Light::type)));
    }
    void typeChanged() const
    {
        const Light& first = lights.front()->getLight();
        const bool spot = first.type == Light::Spot;
        // The first light alone decides whether the spot controls are enabled, while showing them
        // takes a selection of nothing but spots. With a spot first and an Omni second they are
        // enabled but hidden.
        const bool allSpot = spot && allShare(&Light::type);
        showShapeRows();
        setEnabled(spotControls, spot);
        if (spotDrawer)
            spotDrawer->setHidden(!allSpot);
        if (spotHeader)
            spotHeader->setHidden(!allSpot);
        // The vignette row sits in the gel drawer, so hiding the spot drawer would not reach it.
        setHidden(spotVignette, !allSpot);
        refit();
    }
    // Sets only whether the rows can be used; whether the vignette is visible is typeChanged's
    // decision. The two can therefore run in either order.
    void gelChanged() const
    {
        const bool enabled = allHaveGel();
        setEnabled(gelTiling, enabled);
        setEnabled(spotVignette, enabled);
    }
};

}  // namespace

LightSceneObject::LightSceneObject(Scene* scene) : TransformSceneObject(scene)
{
    // A full list leaves the light out; it is still saved and edited like any other.
    if (scene)
        scene->addLight(&light);
    // The names are also lookup keys: scaleUnits finds "Width", "LengthX" and "LengthY" by them,
    // so a rename here has to be made there too.
    AnimatedPropertySet& set = animator->properties;
    const int32_t color = set.registerPropertyGroup("Color");
    const int32_t range = set.registerPropertyGroup("Range");
    const int32_t spot = set.registerPropertyGroup("Spot");
    const int32_t flare = set.registerPropertyGroup("Flare");
    set.registerAnimatedProperty("Red", light.color[0], color, nullptr);
    set.registerAnimatedProperty("Green", light.color[1], color, nullptr);
    set.registerAnimatedProperty("Blue", light.color[2], color, nullptr);
    set.registerAnimatedProperty("Temperature", light.temperature, color, nullptr);
    set.registerAnimatedProperty("Brightness", light.brightness, range, nullptr);
    set.registerAnimatedProperty("Width", light.sphereDiameter, range, nullptr);
    set.registerAnimatedProperty("LengthX", light.rectLength[0], range, nullptr);
    set.registerAnimatedProperty("LengthY", light.rectLength[1], range, nullptr);
    set.registerAnimatedProperty("Spot Angle", light.spotAngle, spot, nullptr);
    set.registerAnimatedProperty("Spot Sharpness", light.spotSharpness, spot, nullptr);
    set.registerAnimatedProperty("Spot spotVignette", light.spotVignette, spot, "Spot Vignette");
    set.registerAnimatedProperty("Cast Lens flare", light.flare, flare, nullptr);
    set.registerAnimatedProperty("Lens Flare Strength", light.flareStrength, flare, nullptr);
}

LightSceneObject::~LightSceneObject()
{
    // Also reached for a light that hideChanged has already taken out or that never got into a
    // full list, so removeLight has to accept a light it does not hold.
    if (scene)
        scene->removeLight(&light);
}

// Only the format is set; the other fields keep the defaults of TextureDesc. read uses this to
// recreate a saved gel.
rux::TextureDesc LightSceneObject::gelDesc()
{
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    return desc;
}

void LightSceneObject::scaleUnits(float factor, bool scaleBrightness)
{
    // A directional light keeps its values, as its effect does not depend on distance or size.
    if (light.type != Light::Directional) {
        light.sphereDiameter *= factor;
        light.rectLength[0] *= factor;
        light.rectLength[1] *= factor;
        // Light falls off with the square of the distance, so brightness grows by the square too:
        // with factor 100, a diameter of 0.5 becomes 50 and brightness is multiplied by 10000.
        if (scaleBrightness)
            light.brightness *= factor * factor;
    }
    // Keyed sizes need the same factor, or playback would bring the old sizes back.
    if (light.type != Light::Directional && animator)
        for (const char* name : {"Width", "LengthX", "LengthY"})
            animator->scaleKeyFrameValues(name, factor);
    SceneObject::scaleUnits(factor, scaleBrightness);
}

void LightSceneObject::transformChanged()
{
    TransformSceneObject::transformChanged();
    light.transform = getWorldTransform();
    // Removes scale from the light's copy, so a scaled parent does not alter the light: its size
    // comes from the diameter and lengths alone. The object's own transform is untouched.
    light.transform.orthoNormalize();
}

// Hiding works by leaving the scene's light list. The record keeps its settings, so showing the
// light again restores it as it was.
void LightSceneObject::hideChanged()
{
    if (!scene)
        return;
    if (hidden)
        scene->removeLight(&light);
    else
        scene->addLight(&light);
}

// Expects the ray in the light's own space, where the shape and the icon are centred on the
// origin. The shape is tried first, and a hit on it ends the search; the icon is the fallback
// unless the caller excludes icons.
bool LightSceneObject::rayIntersect(const vec4& origin, const vec4& direction, float& distance, bool excludeIcons,
                                    float viewSize, bool perspective) const
{
    bool testShape = light.visibleShape;
    if (!testShape) {
        // Without icons, an invisible shape cannot be picked even when the light is selected.
        if (excludeIcons)
            return false;
        // A selected light can be picked by its shape although that shape is not set visible.
        testShape = scene && std::any_of(scene->selection.begin(), scene->selection.end(),
                                         [this](const SmartReference<SceneObject>& s) { return s.get() == this; });
    }
    if (testShape) {
        float t = std::numeric_limits<float>::infinity();
        if (light.shape == Light::Rectangle) {
            t = rayRectangle(origin, direction, light.rectLength[0], light.rectLength[1]);
        } else {
            // A tiny diameter is turned into zero, so the sphere test is skipped and only the icon
            // is left.
            const float diameter = light.sphereDiameter < kMinPickSize ? 0.0f : light.sphereDiameter;
            if (diameter > 0.0f) {
                const GeomUtil::RayHit hit =
                    GeomUtil::raySphereIntersection(origin, direction, vec4(0.0f, 0.0f, 0.0f, 1.0f), diameter * 0.5f);
                if (hit.hit)
                    t = hit.t;
            }
        }
        if (t < std::numeric_limits<float>::infinity()) {
            distance = t;
            return true;
        }
    }
    if (excludeIcons)
        return false;
    // The dot product is negative when the light lies ahead of the ray. The negated test refuses
    // NaN as well as a light that is behind.
    const float along = origin.x * direction.x + origin.y * direction.y + origin.z * direction.z;
    if (!(along <= 0.0f))
        return false;
    // The offset is the point on the ray nearest the light, provided direction has unit length.
    // From (0, 0.1, 10) along (0, 0, -1), along is -10 and the offset is (0, 0.1, 0), a miss of
    // 0.1. In a 45° view the icon's radius there is about 0.28, so it is hit.
    const vec4 offset = origin - direction * along;
    const float miss = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    const float originLength = std::sqrt(origin.x * origin.x + origin.y * origin.y + origin.z * origin.z);
    // 0.38268346 is sin 22.5°: the icon covers 0.028 of the distance in a 45° view.
    const float radius = perspective ? 0.028f * originLength * std::sin(viewSize * 0.5f * 0.017453292f) / 0.38268346f
                                     : 0.028f * viewSize;
    if (!(miss > 1e-9f && radius >= miss))
        return false;
    distance = miss;
    return true;
}

// Places the controller directly behind the last of the sorted transform tools. If that tool is
// not in the list, no controller is added.
void LightSceneObject::supplyTools(std::vector<SmartReference<VPTool>>& tools)
{
    const std::vector<uint32_t>& sorted = VPTool::getSortedSceneTransformTools();
    if (sorted.empty())
        return;
    const uint32_t type = sorted.back();
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i] && tools[i]->getType() == type) {
            // Returning at once matters: the insertion shifts the elements behind it, and one
            // controller is enough.
            tools.insert(tools.begin() + std::ptrdiff_t(i) + 1, SmartReference<VPTool>(new VPToolLightController(scene, id)));
            return;
        }
}

// ---- File block -------------------------------------------------------------------

void LightSceneObject::write(Serializer& serializer) const
{
    // The base data comes before the light's own block, and read takes them in the same order.
    SceneObject::write(serializer);
    WriteBlock block("LightSO", serializer);
    // These strings are the file format: read looks up the same names, so renaming one on one side
    // alone loses the value.
    block.write("type", light.type);
    block.write("color", light.color, 3);
    block.write("useTemp", light.useTemperature);
    block.write("tempK", light.temperature);
    block.write("bright", light.brightness);
    block.write("shape", light.shape);
    block.write("size", light.sphereDiameter);
    block.write("len", light.rectLength, 2);
    block.write("vshape", light.visibleShape);
    block.write("spota", light.spotAngle);
    block.write("spotv", light.spotVignette);
    block.write("spotvs", light.spotSharpness);
    block.write("shadow", light.castShadows);
    block.write("norm", light.normalize);
    block.write("2sided", light.twoSided);
    block.write("flare", light.flare);
    block.write("lfstrh", light.flareStrength);
    // The chosen gel is written even while it is switched off, with the switch stored separately.
    // Without a gel the entry is left out, which read turns back into no gel.
    if (light.gelSecondary)
        block.write("geltex", light.gelSecondary->toStringDesc(true));
    block.write("geltexOn", light.gelOn);
    block.write("geltile", light.gelTile);
    block.commit();
}

// Gives 1 for a light without a parent or under a root that is not a document. During read it
// therefore depends on the light already being attached to its tree.
float LightSceneObject::metresPerSceneUnit() const
{
    const SceneObject* root = this;
    // Climbs to the topmost parent, since only the document object carries the scene's units.
    while (root->parent)
        root = root->parent;
    if (root == this || root->getType() != DocumentSceneObject::kType)
        return 1.0f;
    return Units::getConversionFactor(static_cast<const DocumentSceneObject*>(root)->sceneUnits, 2);
}

void LightSceneObject::read(Serializer& serializer)
{
    SceneObject::read(serializer);
    ReadBlock block("LightSO", serializer);
    block.read("type", &light.type);
    block.read("color", light.color, 3);
    block.read("useTemp", &light.useTemperature);
    block.read("tempK", &light.temperature);
    block.read("bright", &light.brightness);
    block.read("size", &light.sphereDiameter);
    // The lengths must be read before the shape, because the fallback below judges by them.
    block.read("len", light.rectLength, 2);
    block.read("vshape", &light.visibleShape);
    // For a block without a shape entry, lengths of 0 and 0 give a sphere, while 2 and 0 give a
    // rectangle.
    if (!block.read("shape", &light.shape)) {
        // NaN lengths count as set: only exact zeros mean no rectangle.
        const bool flat = light.rectLength[0] == 0.0f && light.rectLength[1] == 0.0f;
        light.shape = flat ? Light::Sphere : Light::Rectangle;
    }
    float radius = 0.0f;
    // Needs the type and brightness read above. With radius 4, brightness 3 and a unit factor of
    // 1, reach is 2 and the brightness becomes 0.5 * 3 * 4 = 6. write stores no radius, so a file
    // saved from here is not converted again.
    if (block.read("radius", &radius) && light.type != Light::Directional) {
        const float reach = 0.5f * radius * metresPerSceneUnit();
        light.brightness = 0.5f * light.brightness * reach * reach;
    }
    block.read("spota", &light.spotAngle);
    block.read("spotv", &light.spotVignette);
    block.read("spotvs", &light.spotSharpness);
    block.read("shadow", &light.castShadows);
    block.read("norm", &light.normalize);
    block.read("2sided", &light.twoSided);
    block.read("flare", &light.flare);
    block.read("lfstrh", &light.flareStrength);
    std::string gel;
    block.read("geltex", &gel);
    // An empty description means no gel and also replaces one that the light held before the read.
    light.gelSecondary =
        gel.empty() ? nullptr : TextureResource::createFromDesc(gel.c_str(), gelDesc(), 0, nullptr, true);
    block.read("geltexOn", &light.gelOn);
    block.read("geltile", &light.gelTile);
    if (light.gelOn)
        light.gel = light.gelSecondary;
    // The light's transform is not part of the block, so it is rebuilt here from the object's
    // transform.
    transformChanged();
}

// ---- Panel helpers --------------------------------------------------------------------

// A brightness of 0 or less (or NaN) from a file or a script counts as 0 on the scale,
// as the light controller shows it: the logarithm would give minus infinity or NaN.
float LightSceneObject::brightnessToShown(float brightness)
{
    // A logarithmic scale moved up by 6: brightness 1 shows as 6, 1e-6 as 0 and 1e14 as 20.
    // Positive values under 1e-6 show as negative numbers.
    return brightness > 0.0f ? std::log10(brightness) + 6.0f : 0.0f;
}

float LightSceneObject::brightnessFromShown(float shown)
{
    // The inverse of brightnessToShown, with the input capped at 20. Shown 6 gives 1 and shown 0
    // gives 1e-6, so a brightness of exactly 0 does not come back once its shown value is written.
    return std::pow(10.0f, (shown > kShownBrightnessLimit ? kShownBrightnessLimit : shown) - 6.0f);
}

void LightSceneObject::setTypeOfSelection(const std::vector<LightSceneObject*>& lights, uint32_t type)
{
    if (lights.empty())
        return;
    // This has to run before the types change, because it compares the first light's old type with
    // the new one. Brightness above 2 is then reduced to its logarithm, so 1000 becomes 3, while 2
    // or less stays. Changing the type back does not restore the old brightness.
    if (type == Light::Directional && lights.front()->light.type != Light::Directional)
        for (LightSceneObject* object : lights)
            if (object->light.brightness > 2.0f)
                object->light.brightness = std::log10(object->light.brightness);
    for (LightSceneObject* object : lights)
        object->light.type = type;
}

// Stores the choice in any case but puts it to use only while the gel is switched on.
void LightSceneObject::setStoredGel(const SmartReference<TextureResource>& texture)
{
    light.gelSecondary = texture;
    light.gel = light.gelOn ? texture : nullptr;
}

// Copies from the gel in use to the chosen one, the opposite of onGelToggled, because the gel box
// edits the gel in use.
void LightSceneObject::onGelChosen(const std::vector<LightSceneObject*>& lights)
{
    for (LightSceneObject* object : lights)
        object->light.gelSecondary = object->light.gel;
}

void LightSceneObject::onGelToggled(const std::vector<LightSceneObject*>& lights, const std::vector<bool>& on)
{
    // Stops at the shorter list, so lights without a matching flag keep their state.
    for (size_t i = 0; i < lights.size() && i < on.size(); ++i) {
        Light& l = lights[i]->light;
        l.gelOn = on[i];
        // Switching off drops only the gel in use; gelSecondary remains, so switching on brings
        // the same texture back.
        l.gel = l.gelOn ? l.gelSecondary : nullptr;
    }
}

void LightSceneObject::onGelCleared(const std::vector<LightSceneObject*>& lights)
{
    // The switch itself is left alone, so a gel stored later through setStoredGel takes effect at
    // once if it is still on.
    for (LightSceneObject* object : lights) {
        object->light.gelSecondary = nullptr;
        object->light.gel = nullptr;
    }
}

// ---- Panel ------------------------------------------------------------------------------

void LightSceneObject::placeGUI(AutoWindow* window) { placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this)); }

// Builds the rows for a selection, then lets gelChanged and typeChanged decide which can be used
// and seen. Objects that are not lights get the base class's rows but have no part in these.
void LightSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    TransformSceneObject::placeGUIMultiSelect(window, selection);
    // Callbacks copy this pointer and run long after the function has returned, so the rows must
    // be shared and not local.
    auto rows = std::make_shared<LightPanelRows>();
    rows->lights = lightsOf(selection);
    if (rows->lights.empty())
        return;
    rows->panel = window;
    const std::vector<LightSceneObject*>& lights = rows->lights;

    AutoWindow* drawer = placeGUIDrawer(window, "Light", &sLightDrawerOpenClose, false, nullptr);
    if (!drawer)
        return;
    auto* type = drawer->emplaceElement<ListBox>("Type");
    // The list index is stored as the light's type, so the order of these names must match the
    // values of the type.
    for (const char* name : {"Directional", "Spot", "Omni"})
        type->addItem(name);
    LightSceneObject* first = lights.front();
    type->trackMulti<LightSceneObject, int>(
        lights, [](LightSceneObject* o) { return (int)o->light.type; },
        [rows, first](LightSceneObject* o, int v) {
            if (v < 0 || v > (int)Light::Omni)
                return;
            // The first light's setter changes the whole selection at once.
            if (o == first) {
                setTypeOfSelection(rows->lights, (uint32_t)v);
                rows->typeChanged();
            }
        });
    type->setTooltip("scene_light_type", false);
    drawer->addStretchSpace();
    auto* color = drawer->emplaceElement<ColorPicker>("Light Color");
    color->trackLambdaMulti(
        [rows](std::vector<vec4>& out) {
            out.clear();
            for (LightSceneObject* o : rows->lights)
                out.emplace_back(o->light.color[0], o->light.color[1], o->light.color[2], 1.0f);
        },
        [rows](const ColorPicker::VectWrapper& value) {
            for (size_t i = 0; i < rows->lights.size(); ++i) {
                // Takes each light's own colour when the picker supplies one, and the single
                // colour when there is no list or it is too short. The index matches the order in
                // which the getter above filled its list.
                const vec4& c = value.colors && i < value.colors->size() ? (*value.colors)[i] : value.color;
                float* target = rows->lights[i]->light.color;
                target[0] = c.x, target[1] = c.y, target[2] = c.z;
            }
        });
    color->setTooltip("scene_light_color", false);
    drawer->addReturn();

    {
        auto* slider = drawer->emplaceElement<Slider>("Brightness");
        // The slider ends at shown 15, a brightness of 1e9. The number box gets no range here, and
        // brightnessFromShown caps what is typed at 20.
        slider->setRange(0.0f, 15.0f);
        auto* box = drawer->emplaceElement<TextBox>();
        for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box}) {
            control->trackMulti<LightSceneObject, float>(
                lights, [](LightSceneObject* o) { return brightnessToShown(o->light.brightness); },
                [](LightSceneObject* o, float v) { o->light.brightness = brightnessFromShown(v); });
            control->setTooltip("scene_light_brightness", false);
            control->setUndoTag("Light Brightness");
        }
    }
    drawer->addReturn();

    checkRow(drawer, "Temperature", "scene_light_use_temperature", lights,
             [](LightSceneObject* o) { return o->light.useTemperature; },
             [](LightSceneObject* o, bool v) { o->light.useTemperature = v; });
    lightSliderRow(drawer, "\xC2\xB0Kelvin", "scene_light_temperature", lights, 1000.0f, 10000.0f, 1.5f,
              [](LightSceneObject* o) { return o->light.temperature; },
              [](LightSceneObject* o, float v) { o->light.temperature = v; });
    auto* presets = drawer->emplaceElement<ListBox>();
    presets->setIconMode(1);
    presets->setFixedWidth(24.0f);
    presets->setBoxless(true);
    presets->setTextAsSelection(true);
    presets->setMenuAlignment(ListBox::Right);
    for (const TemperaturePreset& preset : sTempPresets)
        presets->addItem(preset.name);
    // The getter always answers -1, so no preset stays selected and the list acts as a menu of
    // commands. The setter ignores that -1 and any other index outside the table.
    presets->trackLambda<int>([]() { return -1; },
                              [rows](int v) {
                                  if (v < 0 || v >= (int)std::size(sTempPresets))
                                      return;
                                  for (LightSceneObject* o : rows->lights)
                                      o->light.temperature = sTempPresets[v].kelvin;
                              });
    presets->setTooltip("scene_light_temperature_presets", false);
    drawer->addReturn();

    checkRow(drawer, "Lens Flare", "scene_light_castlensflare", lights, [](LightSceneObject* o) { return o->light.flare; },
             [](LightSceneObject* o, bool v) { o->light.flare = v; })
        ->setUndoTag("Toggle Lens Flare");
    {
        std::vector<Control*> flare;
        lightSliderRow(drawer, "Flare Strength", "scene_light_lensflarestrength", lights, 0.0f, 2.0f, 1.0f,
                  [](LightSceneObject* o) { return o->light.flareStrength; },
                  [](LightSceneObject* o, float v) { o->light.flareStrength = v; }, &flare);
        flare.front()->setUndoTag("Light Lens Flare Strength");
    }
    drawer->addReturn();
    checkRow(drawer, "Cast Shadows", "scene_light_castshadows", lights,
             [](LightSceneObject* o) { return o->light.castShadows; },
             [](LightSceneObject* o, bool v) { o->light.castShadows = v; })
        ->setUndoTag("Toggle Shadows");
    drawer->addReturn();

    // From here on a missing drawer skips only its own rows, whereas a missing Light drawer ends
    // the function above.
    AutoWindow* shape = placeGUIDrawer(window, "Area / Shape", &sShapeOpenClose, false, nullptr);
    if (shape) {
        rows->shapeDrawer = shape;
        auto* shapeList = shape->emplaceElement<ListBox>("Shape");
        shapeList->addItem("Sphere");
        shapeList->addItem("Rectangle");
        shapeList->trackMulti<LightSceneObject, int>(
            lights, [](LightSceneObject* o) { return (int)o->light.shape; },
            [rows](LightSceneObject* o, int v) {
                // As with the type, the index is stored as the shape, so Sphere must stay ahead of
                // Rectangle in the list.
                if (v < 0 || v > (int)Light::Rectangle)
                    return;
                o->light.shape = (uint32_t)v;
                // Rows follow once every light has its new shape.
                if (o == rows->lights.back()) {
                    rows->showShapeRows();
                    rows->refit();
                }
            });
        shapeList->setTooltip("scene_light_shape_type", false);
        shapeList->setUndoTag("Set Light Shape");
        shape->addStretchSpace();
        // Rows put into these lists are the ones showShapeRows hides or shows; a row added without
        // its list would stay visible for every shape.
        rows->twoSided.push_back(checkRow(shape, "Two Sided", "scene_light_shape_twosided", lights,
                                          [](LightSceneObject* o) { return o->light.twoSided; },
                                          [](LightSceneObject* o, bool v) { o->light.twoSided = v; }));
        shape->addReturn();
        lightSliderRow(shape, "Diameter", "scene_light_shape_width", lights, 0.0f, 500.0f, 3.0f,
                  [](LightSceneObject* o) { return o->light.sphereDiameter; },
                  [](LightSceneObject* o, float v) { o->light.sphereDiameter = v; }, &rows->diameter);
        lightSliderRow(shape, "Width (X)", "scene_light_shape_length_x", lights, 0.0f, 1000.0f, 4.0f,
                  [](LightSceneObject* o) { return o->light.rectLength[0]; },
                  [](LightSceneObject* o, float v) { o->light.rectLength[0] = v; }, &rows->lengthX);
        shape->addReturn();
        lightSliderRow(shape, "Height (Y)", "scene_light_shape_length_y", lights, 0.0f, 1000.0f, 4.0f,
                  [](LightSceneObject* o) { return o->light.rectLength[1]; },
                  [](LightSceneObject* o, float v) { o->light.rectLength[1] = v; }, &rows->lengthY);
        shape->addReturn();
        rows->normalizeAndVisible.push_back(checkRow(shape, "Normalize Brightness", "scene_light_normalize", lights,
                                                     [](LightSceneObject* o) { return o->light.normalize; },
                                                     [](LightSceneObject* o, bool v) { o->light.normalize = v; }));
        shape->addStretchSpace();
        rows->normalizeAndVisible.push_back(checkRow(shape, "Visible Shape", "scene_light_visible", lights,
                                                     [](LightSceneObject* o) { return o->light.visibleShape; },
                                                     [](LightSceneObject* o, bool v) { o->light.visibleShape = v; }));
        shape->addReturn();
    }

    // Taken before the drawer is added, because this count is the index its header will get: with
    // 7 elements present, the header is element 7.
    const size_t beforeSpot = window->getElementCount();
    AutoWindow* spot = placeGUIDrawer(window, "Spot", &sSpotOpenClose, false, nullptr);
    if (spot) {
        rows->spotDrawer = spot;
        // The drawer control the panel added for the spot settings: its header row.
        if (window->getElementCount() > beforeSpot)
            rows->spotHeader = window->getElement(beforeSpot).get();
        lightSliderRow(spot, "Spot Angle", "scene_light_spot_angle", lights, 0.0f, 120.0f, 1.0f,
                  [](LightSceneObject* o) { return o->light.spotAngle; },
                  [](LightSceneObject* o, float v) { o->light.spotAngle = v; }, &rows->spotControls);
        spot->addReturn();
        lightSliderRow(spot, "Spot Sharpness", "scene_light_spot_sharpness", lights, 1.0f, 100.0f, 2.0f,
                  [](LightSceneObject* o) { return o->light.spotSharpness; },
                  [](LightSceneObject* o, float v) { o->light.spotSharpness = v; }, &rows->spotControls);
        spot->addReturn();
    }

    AutoWindow* gel = placeGUIDrawer(window, "Gel", &sGelOpenClose, false, nullptr);
    if (gel) {
        // The steps around the box belong together: chosen gels are made active, the box is bound
        // to them, and those switched off are then cleared again. Without the last step, opening
        // the panel would switch on gels the user had turned off.
        if (placeGelBox) {
            // The box is bound to the active gels and parks those of lights whose gel is
            // off, so it starts from the chosen ones.
            for (LightSceneObject* object : lights)
                if (!object->light.gel)
                    object->light.gel = object->light.gelSecondary;
            placeGelBox(gel, lights, [rows]() { rows->gelChanged(); });
            gel->addReturn();
            // Whatever the box did, a gel switched off is not active.
            for (LightSceneObject* object : lights)
                if (!object->light.gelOn)
                    object->light.gel = nullptr;
        }
        lightSliderRow(gel, "Gel Tiling", "scene_light_geltiling", lights, 0.0f, 10.0f, 2.0f,
                  [](LightSceneObject* o) { return o->light.gelTile; },
                  [](LightSceneObject* o, float v) { o->light.gelTile = v; }, &rows->gelTiling);
        gel->addReturn();
        lightSliderRow(gel, "Spot Vignette", "scene_light_spot_vignette", lights, 0.0f, 1.0f, 1.0f,
                  [](LightSceneObject* o) { return o->light.spotVignette; },
                  [](LightSceneObject* o, float v) { o->light.spotVignette = v; }, &rows->spotVignette);
        gel->addReturn();
    }
    // Runs once all the drawers are filled, since both calls work on the lists collected above.
    // typeChanged goes last and arranges the finished panel.
    rows->gelChanged();
    rows->typeChanged();
}

}  // namespace qorv
