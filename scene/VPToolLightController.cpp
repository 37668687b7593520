/*
 * Aims and places one light from pointer events, and edits its brightness, spot angle and distance
 * while keys are held. mouseDown and mouseDrag read an event through EventHook and hand it to
 * press and drag. A pick runs directionSelection, which stores the target point, direction and
 * distance, and then updateLight, which writes them into the light's world transform. updateLight
 * does nothing until a pick has succeeded, so that order matters. globalInputKey stores which keys
 * are held, and the next drag reads those flags. The light is looked up by id on each use.
 */
#include "scene/VPToolLightController.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"  // the panel controls' texture references
#include "scene/History.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/subroutines/SRSurface.h"
#include "render/VPToolSingleSample.h"

#include <algorithm>
#include <cmath>

namespace qorv {

bool (*VPToolLightController::EventHook)(const VPInputParams&, VPToolLightController::PointerEvent&) = nullptr;
bool (*VPToolLightController::NormalMapTexelHook)(const Material&, const float[2],
                                                 float[3]) = &VPToolLightController::readNormalMapTexel;

// Writes rgb only on success; on each false return the caller's array is left as it was.
bool VPToolLightController::readNormalMapTexel(const Material& material, const float uv[2], float rgb[3])
{
    // dynamic_cast yields null both for a null pointer and for another type, so a material without
    // a normal-map surface in slot 1 ends at the check below.
    const auto* surface = dynamic_cast<const SRSurfaceNormalMap*>(material.getSubroutine(1));
    const auto* data = surface ? dynamic_cast<const SRSurfaceNormalMapData*>(surface->getLayerData(0)) : nullptr;
    if (!data || !data->map || data->map->getEntries().empty() || !data->map->getEntries()[0])
        return false;
    SmartReference<TextureResourceSet> first = TextureResourceSet::create(data->map->getEntries()[0]);
    // One per click: a sampler kept for the program's life would outlive the device.
    util::SingleSample sample;
    float texel[4];
    // The order matters: the texture must exist before it is sampled, and the result is read back
    // only after the sampling succeeded.
    if (!first || !sample.execute(uv, first.get(), true) || !sample.read(texel))
        return false;
    std::copy(texel, texel + 3, rgb);
    return true;
}
bool (*VPToolLightController::SceneViewportHook)(const Viewport*) = nullptr;

int32_t VPToolLightController::getMouseCursor(Viewport* viewport, float, float)
{
    // A null viewport never reaches the hook.
    return viewport && SceneViewportHook && SceneViewportHook(viewport) ? 2 : 0;
}

namespace {

constexpr KeyBind kLightControllerBrightness("vpt_lc_brightness");
constexpr KeyBind kLightControllerSpotAngle("vpt_lc_spot_angle");
constexpr KeyBind kLightControllerDistance("vpt_lc_distance");

// A zero vector comes back unchanged instead of being divided by zero, so callers can still
// receive a vector of length 0.
vec3 lightControllerNormalized(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f ? v * (1.0f / l) : v;
}

// An orthonormal frame around the unit z (branchless, with sign(0) = 1).
void lightControllerFrame(const vec3& n, vec3& t, vec3& b)
{
    // s takes the sign of n.z, so s + n.z is at least 1 in size and the division holds even for n
    // = (0, 0, -1). For n = (0, 0, 1): s = 1, a = -0.5, c = 0, giving t = (1, 0, 0) and b = (0, 1,
    // 0).
    const float s = n.z >= 0.0f ? 1.0f : -1.0f;
    const float a = -1.0f / (s + n.z);
    const float c = n.x * n.y * a;
    t = vec3(1.0f + s * n.x * n.x * a, s * c, -s * n.x);
    b = vec3(c, s + n.y * n.y * a, -n.y);
}

// The translation sits in elements 12 to 14, the same ones updateLight writes.
vec3 lightControllerPosition(const matrix& m) { return {m.m[12], m.m[13], m.m[14]}; }

// The panel's brightness scale: log10 + 6, where a brightness of 0 or less counts as 0
// (never the logarithm's minus infinity or NaN).
float lightControllerShownBrightness(float brightness)
{
    return brightness > 0.0f ? std::log10(brightness) + 6.0f : 0.0f;
}

}  // namespace

VPToolLightController::VPToolLightController(Scene* scene, uint64_t lightId)
    : VPTool(kType, "LightController"), lightId(lightId), mScene(scene)
{
}

// Loads the settings on first use, so callers need not call loadSettings first. The cast relies on
// loadSettings creating a LightControllerSettings.
VPToolLightController::LightControllerSettings& VPToolLightController::settings()
{
    if (!mToolSettings)
        loadSettings();
    return *static_cast<LightControllerSettings*>(mToolSettings);
}

// Null when there is no scene, the id is 0, the object is gone or it is not a light. Callers must
// test the result each time.
LightSceneObject* VPToolLightController::light() const
{
    SceneObject* object = mScene && lightId ? mScene->findObjectByID(lightId) : nullptr;
    return object && object->getType() == LightSceneObject::kType ? static_cast<LightSceneObject*>(object) : nullptr;
}

void VPToolLightController::globalInputKey(const Input& input)
{
    VPTool::globalInputKey(input);
    mBrightnessKey = input.hasShortcut(kLightControllerBrightness, true, true, true);
    mSpotAngleKey = input.hasShortcut(kLightControllerSpotAngle, true, true, true);
    mDistanceKey = input.hasShortcut(kLightControllerDistance, true, true, true);
}

void VPToolLightController::directionSelection(const SurfacePoint& point, const vec3& viewZ,
                                               const vec3& cameraPosition, bool orthographic, bool measure, EMode mode)
{
    LightSceneObject* target = light();
    if (!target)
        return;
    // Both forms point from the surface towards the viewer. An orthographic camera has the same
    // view direction at every point, so its position plays no part.
    const vec3 view = orthographic ? viewZ : cameraPosition - point.position;
    vec3 normal = lightControllerNormalized(point.normal);
    // The normal map's texel (t in -1..1, in the frame built around the geometric normal)
    // bends the normal the light aims by; without a normal map the geometric one stays.
    float rgb[3];
    if (settings().useNormalMap && point.material && point.hasUV && NormalMapTexelHook &&
        NormalMapTexelHook(*point.material, point.uv, rgb)) {
        vec3 t, b;
        lightControllerFrame(normal, t, b);
        // Maps each stored component from 0..1 to -1..1. A texel of (1, 0.5, 0.5) gives 1 along t
        // and 0 along b and the normal, so the result is t itself.
        const vec3 bent = normal * (2.0f * rgb[2] - 1.0f) + t * (2.0f * rgb[0] - 1.0f) + b * (2.0f * rgb[1] - 1.0f);
        // A texel of (0.5, 0.5, 0.5) bends to a zero vector, which has no direction; the geometric
        // normal is kept then.
        if (length(bent) > 0.0f)
            normal = lightControllerNormalized(bent);
    }
    const vec3 lightAt = lightControllerPosition(target->getWorldTransform());
    // The distance is kept while the light still stands exactly where updateLight last computed
    // it, so a distance changed by dragging survives the next pick. A distance of 0 counts as not
    // yet measured.
    if (measure && (lightAt.x != mPlacedPosition.x || lightAt.y != mPlacedPosition.y ||
                    lightAt.z != mPlacedPosition.z || mDistance == 0.0f))
        mDistance = length(lightAt - point.position);
    // Points from the surface to the light's present position; updateLight uses it for a light
    // that turns without moving.
    mCurrentDirection = lightControllerNormalized(lightAt - point.position);
    vec3 direction = normal;
    if (mode == ModeReflection) {
        // p runs from the viewer to the surface and is mirrored about the normal. With the point
        // at the origin, normal (0, 1, 0), camera (0, 10, 10) and h = sqrt(0.5), p = (0, -h, -h),
        // the dot product is -h and the direction becomes (0, h, -h).
        const vec3 p = lightControllerNormalized(view) * -1.0f;
        direction = p - normal * (2.0f * dot(p, normal));
    }
    mTargetPoint = point.position;
    mLightDirection = lightControllerNormalized(direction);
    mDirectionValid = true;
}

void VPToolLightController::updateLight()
{
    LightSceneObject* target = light();
    if (!mDirectionValid || !target)
        return;
    // Stored even when the light is not moved, because the next directionSelection compares the
    // light's position with it.
    mPlacedPosition = mTargetPoint + mLightDirection * mDistance;
    const uint32_t type = target->getLight().type;
    if (type != Light::Directional && type != Light::Spot && type != Light::Omni)
        return;
    const bool move = type != Light::Directional && settings().repositionLight;
    // Without moving, a spot or omni light turns towards the point from where it is.
    const vec3 z = (type == Light::Directional || move) ? mLightDirection : mCurrentDirection;
    vec3 x, y;
    lightControllerFrame(z, x, y);
    matrix m = target->getWorldTransform();
    const vec3 axes[3] = {x, y, z};
    // Axis a fills elements 4a to 4a + 2, so z lands in 8 to 10. The axes have unit length and
    // replace whatever rotation and scale stood there; the translation stays unless the light
    // moves.
    for (int a = 0; a < 3; ++a) {
        m.m[4 * a] = axes[a].x;
        m.m[4 * a + 1] = axes[a].y;
        m.m[4 * a + 2] = axes[a].z;
    }
    if (move) {
        m.m[12] = mPlacedPosition.x;
        m.m[13] = mPlacedPosition.y;
        m.m[14] = mPlacedPosition.z;
    }
    target->setWorldTransform(m);
}

bool VPToolLightController::readEvent(const VPInputParams& params, PointerEvent& event) const
{
    // Without a hook the event keeps its defaults, with fromViewport, clickHeld and picked false,
    // so press and drag pick nothing. That is why the callers can ignore the return value.
    event = PointerEvent();
    return EventHook && EventHook(params, event);
}

void VPToolLightController::pick(const PointerEvent& event)
{
    // A click beside the meshes leaves the previous pick and the light untouched.
    if (!event.picked)
        return;
    directionSelection(event.point, event.viewZ, event.cameraPosition, event.orthographic, true,
                       settings().matchHighlight ? ModeReflection : ModeNormal);
    updateLight();
    if (mScene)
        ++mScene->changeCount;
    History::setUndoHint("Light Direction Selection");
}

bool VPToolLightController::mouseDown(const VPInputParams& params)
{
    PointerEvent event;
    readEvent(params, event);
    press(event);
    return true;
}

void VPToolLightController::mouseDrag(const VPInputParams& params)
{
    PointerEvent event;
    readEvent(params, event);
    drag(event);
}

void VPToolLightController::press(const PointerEvent& event)
{
    if (event.fromViewport && event.clickHeld)
        pick(event);
}

void VPToolLightController::drag(const PointerEvent& event)
{
    LightSceneObject* target = light();
    if (target && mBrightnessKey) {
        Light& record = target->getLight();
        // Works on the log scale, so equal drags multiply the brightness by equal factors.
        // Brightness 1 shows as 6; 50 units of dx make it 7, and the line below turns that back
        // into 10^1 = 10.
        const float shown =
            std::clamp(lightControllerShownBrightness(record.brightness) + event.dx / 50.0f + event.dy / 50.0f, 0.0f,
                       15.0f);
        record.brightness = std::pow(10.0f, shown - 6.0f);
        History::setUndoHint("Light Update Brightness");
    }
    if (target && mSpotAngleKey) {
        target->getLight().spotAngle += event.dx / 10.0f + event.dy / 10.0f;
        if (mScene)
            ++mScene->changeCount;
        History::setUndoHint("Light Update Spot Angle");
    }
    // Before a pick there is no measured distance to change. The axes work against each other: dx
    // = 20 and dy = 10 change it by 1 - 2 = -1.
    if (mDistanceKey && mDirectionValid)
        mDistance += event.dy / 10.0f - event.dx / 10.0f;
    // The key edits above apply to events from outside a viewport too; picking and placing do not.
    if (!event.fromViewport)
        return;
    if (event.clickHeld)
        pick(event);
    // Applies a distance changed above even when the click is not held. After a pick it repeats
    // the same placement.
    updateLight();
}

void VPToolLightController::placeUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    LightControllerSettings& s = settings();
    const struct {
        const char* label;
        const char* tooltip;
        bool* value;
    } boxes[3] = {{"Match Highlight", "vptoollightcontroller_matchHighlight", &s.matchHighlight},
                  {"Reposition Light", "vptoollightcontroller_repositionLight", &s.repositionLight},
                  {"Use Normal Map", "vptoollightcontroller_useNormalMap", &s.useNormalMap}};
    for (int i = 0; i < 3; ++i) {
        auto* box = panel->emplaceElement<CheckBox>(boxes[i].label);
        // The lambdas outlive the local array, so they capture a copy of the pointer. It points
        // into the tool's settings, which must therefore live as long as the check box.
        bool* value = boxes[i].value;
        box->trackLambda<bool>([value] { return *value; }, [value](bool v) { *value = v; });
        box->setTooltip(boxes[i].tooltip, false);
        if (i == 0)
            panel->addStretchSpace();
        else
            panel->addReturn();
    }
    panel->addReturn();
    panel->arrangeElements();
}

// Offers the same three settings as placeUI, bound the same way, but without stretch space or
// returns between the boxes.
void VPToolLightController::placeMiniUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    LightControllerSettings& s = settings();
    const struct {
        const char* label;
        const char* tooltip;
        bool* value;
    } boxes[3] = {{"Match Highlight", "vptoollightcontroller_matchHighlight", &s.matchHighlight},
                  {"Reposition Light", "vptoollightcontroller_repositionLight", &s.repositionLight},
                  {"Use Normal Map", "vptoollightcontroller_useNormalMap", &s.useNormalMap}};
    for (const auto& b : boxes) {
        auto* box = panel->emplaceElement<CheckBox>(b.label);
        bool* value = b.value;
        box->trackLambda<bool>([value] { return *value; }, [value](bool v) { *value = v; });
        box->setTooltip(b.tooltip, false);
    }
    panel->addReturn();
    panel->arrangeElements();
}

}  // namespace qorv
