// The camera panel: how it is built for a selection, the bindings all its sections
// share, and its "Control" and "Limits" drawers.

#include "scene/camera/CameraPanels.h"
#include "scene/camera/CameraSceneObject.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/QuietHistory.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/Theme.h"
#include "render/ToolState.h"

namespace qorv {

// The open states are static, so the panels of all cameras share them and they outlast the
// clearElements() that starts a rebuild. Control starts open, Limits closed.
bool CameraSceneObject::sControlOpenClose = true;
bool CameraSceneObject::sLimitsOpenClose = false;
bool CameraSceneObject::sLensOpenClose = true;

namespace {

using SettingsCam = CameraSceneObject;

// Adds a dimmed text that names a shortcut. The colour is a local copy of the theme's with its
// fourth component set to 0.3, so the shared theme colour stays as it is.
Text* addHint(AutoWindow* drawer, const char* text, const char* tooltip)
{
    auto* hint = drawer->emplaceElement<Text>(text);
    vec4 color = Theme::textColor;
    color.w = 0.3f;
    hint->setColor(color);
    hint->setTooltip(tooltip, false);
    return hint;
}

// Runs a static camera handler on each selected object, with null for its Control* argument. The
// cast is unchecked: the selection must hold cameras only, which placeGUIMultiSelect() sees to.
void forEachCamera(const CameraSelection& selection, void (*step)(Control*, SettingsCam*))
{
    for (SceneObject* o : selection)
        step(nullptr, static_cast<SettingsCam*>(o));
}

void fillControlDrawer(AutoWindow* d, const CameraSelection& sel)
{
    addHint(d, "(Alt + W,A,S,D,Q,E)", "scene_camera_move_controls");
    d->addStretchSpace();
    d->emplaceElement<Text>("Move Speed:")->setTooltip("scene_camera_movespeed", false);
    bindCameraValue<float>(
        d->emplaceElement<TextBox>(), sel, [](SettingsCam* c) { return c->moveSpeed; },
        [](SettingsCam* c, float v) { c->moveSpeed = v; }, "scene_camera_movespeed");
    // The flag is stored before onChangeAutoSpeedCalc() runs, so the handler finds the new state
    // in place. Switching off only clears the flag; this setter then leaves moveSpeed alone.
    bindCameraValue<bool>(
        d->emplaceElement<CheckBox>("Auto"), sel, [](SettingsCam* c) { return c->autoMoveSpeed; },
        [](SettingsCam* c, bool v) {
            c->autoMoveSpeed = v;
            if (v)
                SettingsCam::onChangeAutoSpeedCalc(nullptr, c);
        },
        "scene_camera_movespeed_auto");
    d->addReturn(1);

    addHint(d, "(Alt + Middle)", "scene_camera_pan_controls");
    d->addStretchSpace();
    addCameraFloatRow(
        d, "Pan Speed", "scene_camera_panspeed", 0.1f, 10.0f, 3.37f, sel, [](SettingsCam* c) { return c->panSpeedFactor; },
        [](SettingsCam* c, float v) { c->panSpeedFactor = v; });
    d->addReturn(1);

    bindCameraValue<bool>(
        d->emplaceElement<CheckBox>("Orbit Style"), sel, [](SettingsCam* c) { return c->orbit; },
        [](SettingsCam* c, bool v) { c->orbit = v; }, "scene_camera_orbitstyle");
    d->addStretchSpace();
    d->emplaceElement<Text>("Orbit Distance:")->setTooltip("scene_camera_orbitdistance", false);
    // The orbit distance goes through getOrbitRadius() and setOrbitRadius(), while the other
    // values in this drawer are plain fields.
    bindCameraValue<float>(
        d->emplaceElement<TextBox>(), sel, [](SettingsCam* c) { return c->getOrbitRadius(); },
        [](SettingsCam* c, float v) { c->setOrbitRadius(v); }, "scene_camera_orbitdistance");
    d->addReturn(1);

    bindCameraValue<bool>(
        d->emplaceElement<CheckBox>("Follow Target"), sel, [](SettingsCam* c) { return c->followTarget; },
        [](SettingsCam* c, bool v) { c->followTarget = v; }, "scene_camera_followtarget");
    d->addStretchSpace();
    d->emplaceElement<Text>("Follow Lag");
    bindCameraValue<float>(
        d->emplaceElement<TextBox>(), sel, [](SettingsCam* c) { return c->lookLag; }, [](SettingsCam* c, float v) { c->lookLag = v; },
        "scene_camera_followlag");
    d->addReturn(1);
}

// Two kinds of binding meet here. Those given `sel` act on the whole selection; the min and max
// angle rows refer to fields of `camera` alone. In angleOn, minAngle, maxAngle and offset, index 0
// is pitch and index 1 is yaw. A setter with a follow-up handler writes the field first, so that
// the handler finds the new value.
void fillLimitsDrawer(AutoWindow* d, const CameraSelection& sel, SettingsCam* camera)
{
    auto* use = d->emplaceElement<CheckBox>("Use Limits in Viewport");
    // sPreviewLimits is one static switch for all cameras, so it is tracked directly and not
    // through the selection.
    use->trackValue(SettingsCam::sPreviewLimits);
    use->setTooltip("scene_camera_limit_useinviewport", false);
    d->addReturn(1);

    auto* pan = d->emplaceElement<ListBox>("Pan Limits");
    // The position in this list is the stored mode: None 0, Locked 1, Y-Only 2. Reordering the
    // names would change what existing cameras mean, and a fourth name also needs the range check
    // in the setter widened.
    for (const char* item : {"None", "Locked", "Y-Only"})
        pan->addItem(item);
    bindCameraValue<int>(
        pan, sel, [](SettingsCam* c) { return (int)c->panLimitMode; },
        [](SettingsCam* c, int v) {
            // An index outside the list is dropped before the cast, because -1 would become
            // 4294967295 as a uint32_t. The camera then keeps its old mode and onChangePanMode()
            // does not run.
            if (v < 0 || v > 2)
                return;
            c->panLimitMode = (uint32_t)v;
            SettingsCam::onChangePanMode(nullptr, c);
        },
        "scene_camera_limit_pan");
    // After every camera took its pan locks: which camera tools apply may have changed.
    pan->selectCallback = [] { VPTool::RequestPaletteRebuild = true; };
    d->addStretchSpace();
    bindCameraValue<bool>(
        d->emplaceElement<CheckBox>("Limit Near"), sel, [](SettingsCam* c) { return c->limits.nearOn; },
        [](SettingsCam* c, bool v) {
            c->limits.nearOn = v;
            SettingsCam::onToggleOrbitNear(nullptr, c);
        },
        "scene_camera_limit_limitnear");
    bindCameraValue<bool>(
        d->emplaceElement<CheckBox>("Limit Far"), sel, [](SettingsCam* c) { return c->limits.farOn; },
        [](SettingsCam* c, bool v) {
            c->limits.farOn = v;
            SettingsCam::onToggleOrbitFar(nullptr, c);
        },
        "scene_camera_limit_limitfar");
    d->addReturn(1);

    camera->addLimitGUIMultiSelect(sel, d, "Orbit Near", "scene_camera_limit_near", "Orbit Far",
                                   "scene_camera_limit_far", 0.0f, 4000.0f, 3.0f);

    auto* setNear = d->emplaceElement<Button>("Set Near");
    setNear->setTooltip("scene_camera_limit_picknear", false);
    // Each camera takes its own present orbit radius, so a selection can end up with different
    // near limits. At radius 120, minRadius becomes 120 and onChangeLimitsMin() follows, as after
    // an edit in the Orbit Near row. `sel` is captured by value because the list is a local of
    // placeGUIMultiSelect(), gone when the button is pressed. The copy holds plain pointers, so
    // the cameras must outlive the button.
    setNear->callback = [sel] {
        for (SceneObject* o : sel) {
            auto* c = static_cast<SettingsCam*>(o);
            c->limits.minRadius = c->getOrbitRadius();
            SettingsCam::onChangeLimitsMin(nullptr, c);
        }
    };
    d->addStretchSpace();
    auto* setFar = d->emplaceElement<Button>("Set Far");
    setFar->setTooltip("scene_camera_limit_pickfar", false);
    // The far counterpart of Set Near: maxRadius goes with onChangeLimitsMax(), and the two have
    // to be changed as a pair.
    setFar->callback = [sel] {
        for (SceneObject* o : sel) {
            auto* c = static_cast<SettingsCam*>(o);
            c->limits.maxRadius = c->getOrbitRadius();
            SettingsCam::onChangeLimitsMax(nullptr, c);
        }
    };
    d->addReturn(1);

    bindCameraValue<bool>(
        d->emplaceElement<CheckBox>("Limit Orbit Pitch"), sel, [](SettingsCam* c) { return c->limits.angleOn[0]; },
        [](SettingsCam* c, bool v) {
            c->limits.angleOn[0] = v;
            SettingsCam::onTogglePitchLimit(nullptr, c);
        },
        "scene_camera_limit_limitpitch");
    d->addReturn(1);
    // The angles are passed by reference and stay bound after the call, so these rows edit the
    // fields of `camera` in place.
    camera->addLimitGUI(d, "Min Pitch", "scene_camera_limit_minpitch", camera->limits.minAngle[0], "Max Pitch",
                        "scene_camera_limit_maxpitch", camera->limits.maxAngle[0], -90.0f, 90.0f, 1.0f);
    bindCameraValue<bool>(
        d->emplaceElement<CheckBox>("Limit Orbit Yaw"), sel, [](SettingsCam* c) { return c->limits.angleOn[1]; },
        [](SettingsCam* c, bool v) {
            c->limits.angleOn[1] = v;
            SettingsCam::onToggleYawLimit(nullptr, c);
        },
        "scene_camera_limit_limityaw");
    d->addReturn(1);
    camera->addLimitGUI(d, "Min Yaw", "scene_camera_limit_minyaw", camera->limits.minAngle[1], "Max Yaw",
                        "scene_camera_limit_maxyaw", camera->limits.maxAngle[1], -179.0f, 179.0f, 1.0f);
    // The yaw limits count from this offset. The camera tool's drawing adds it to both ends, so a
    // minimum of -30 and a maximum of 60 with an offset of 10 are drawn from -20 to 70.
    addCameraFloatRow(
        d, "Yaw Offset", "scene_camera_limit_yawoffset", -180.0f, 180.0f, 1.0f, sel,
        [](SettingsCam* c) { return c->limits.offset[1]; }, [](SettingsCam* c, float v) { c->limits.offset[1] = v; });
    d->addReturn(1);
    auto* center = d->emplaceElement<Button>("Center on View");
    center->setTooltip("scene_camera_limit_centerview", false);
    center->callback = [sel] { forEachCamera(sel, &SettingsCam::onCenterLimits); };
    d->addReturn(1);
}

// One limit row: a slider then a text box, both running `changed` after an edit.
void addLimitRow(AutoWindow* d, const char* label, const char* tooltip, float low, float high, float exponent,
                 const Function<void(ValueTracker*)>& bind, const ControlCallback& changed)
{
    // Range and scale are set on the slider alone; the text box gets neither here.
    auto* slider = d->emplaceElement<Slider>(label);
    slider->setRange(low, high);
    slider->setLogScale(exponent);
    auto* text = d->emplaceElement<TextBox>();
    // The casts give the braced list a single element type. Binding both controls with the same
    // function makes them two views of one number.
    for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)text}) {
        bind(control);
        control->setTooltip(tooltip, false);
    }
    // The angle rows bind a bare float and need this callback to run the limit handler. The radius
    // rows pass an empty one, since their setters already call it.
    slider->changeCallback = changed;
    text->changeCallback = changed;
    d->addReturn(1);
}

}  // namespace

// Names the camera type for trackMulti(), so callers pass only float accessors. Those take a
// SettingsCam*, hence the selection must hold nothing but cameras.
void bindCameraFloat(ValueTracker* control, const CameraSelection& selection, const CameraFloatGet& get,
                     const CameraFloatSet& set)
{
    control->trackMulti<SettingsCam, float>(selection, get, set);
}

// Returns both controls so that the caller can go on setting them up. `quiet` picks the
// QuietControl form for the slider and the box together, so the two do not differ. A null tooltip
// sets none.
std::pair<Slider*, TextBox*> addCameraFloatRow(AutoWindow* drawer, const char* label, const char* tooltip, float low,
                                               float high, float exponent, const CameraSelection& selection,
                                               const CameraFloatGet& get, const CameraFloatSet& set, bool quiet)
{
    Slider* slider =
        quiet ? drawer->emplaceElement<QuietControl<Slider>>(label) : drawer->emplaceElement<Slider>(label);
    slider->setRange(low, high);
    slider->setLogScale(exponent);
    TextBox* text = quiet ? drawer->emplaceElement<QuietControl<TextBox>>() : drawer->emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)text}) {
        bindCameraFloat(control, selection, get, set);
        if (tooltip)
            control->setTooltip(tooltip, false);
    }
    return {slider, text};
}

// A single camera is built as a selection of one, so there is only one building path to maintain.
void CameraSceneObject::placeGUI(AutoWindow* window)
{
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

void CameraSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    if (!window)
        return;
    // The old elements go first: their callbacks hold pointers from the former selection, and the
    // new sections would otherwise be added below them.
    window->clearElements();
    // Only cameras are bound: anything else in the list would be read as one.
    CameraSelection cameras;
    // Nulls and other types are dropped here once, which lets the setters cast without a test. A
    // list of one camera, one other object and a null leaves just the camera.
    for (SceneObject* o : selection)
        if (o && o->getType() == kType)
            cameras.push_back(o);
    // With no camera left, the panel falls back to this one, so the sections below never get an
    // empty list.
    if (cameras.empty())
        cameras.push_back(this);
    TransformSceneObject::placeGUIMultiSelect(window, cameras);
    if (AutoWindow* d = placeGUIDrawer(window, "Control", &sControlOpenClose, false, nullptr))
        fillControlDrawer(d, cameras);
    if (AutoWindow* d = placeGUIDrawer(window, "Limits", &sLimitsOpenClose, false, nullptr))
        fillLimitsDrawer(d, cameras, this);
    placeCameraLensGUI(window, cameras, this);
    placeCameraPostGUI(window, cameras, this);
    // Comes last, when all sections have added their elements.
    window->checkResize();
}

// Builds the near and far rows for a whole selection. One lambda serves both: a pointer to member
// picks the radius field, and `restore` is the handler that belongs to it.
void CameraSceneObject::addLimitGUIMultiSelect(const std::vector<SceneObject*>& selection, AutoWindow* drawer,
                                               const char* minLabel, const char* minTooltip, const char* maxLabel,
                                               const char* maxTooltip, float low, float high, float exponent)
{
    if (!drawer)
        return;
    const CameraSelection sel = selection;
    // Both rows run their camera's limit invariants after the edit.
    const auto row = [&](const char* label, const char* tooltip, float CameraLimits::*radius,
                         void (*restore)(Control*, SettingsCam*)) {
        // The inner lambdas capture by value because the controls use them after this function has
        // returned. Only `row` captures by reference, as it is used up within this call. An edit
        // to 50 stores 50 in the camera's radius field and then runs `restore` on that camera.
        addLimitRow(
            drawer, label, tooltip, low, high, exponent,
            [sel, radius, restore](ValueTracker* c) {
                bindCameraValue<float>(
                    c, sel, [radius](SettingsCam* cam) { return cam->limits.*radius; },
                    [radius, restore](SettingsCam* cam, float v) {
                        cam->limits.*radius = v;
                        restore(nullptr, cam);
                    },
                    nullptr);
            },
            ControlCallback());
    };
    row(minLabel, minTooltip, &CameraLimits::minRadius, &onChangeLimitsMin);
    row(maxLabel, maxTooltip, &CameraLimits::maxRadius, &onChangeLimitsMax);
}

// Edits two floats in place. They must be fields of this camera, because the callbacks run the
// limit handlers on `this`, and they must live as long as the controls do.
void CameraSceneObject::addLimitGUI(AutoWindow* drawer, const char* minLabel, const char* minTooltip, float& minValue,
                                    const char* maxLabel, const char* maxTooltip, float& maxValue, float low,
                                    float high, float exponent)
{
    if (!drawer)
        return;
    // Capturing the reference parameters by value would copy the floats and bind the controls to
    // the copies. The pointers keep them on the caller's own values.
    float* minPtr = &minValue;
    float* maxPtr = &maxValue;
    ControlCallback minChanged, maxChanged;
    minChanged = [this] { onChangeLimitsMin(nullptr, this); };
    maxChanged = [this] { onChangeLimitsMax(nullptr, this); };
    addLimitRow(
        drawer, minLabel, minTooltip, low, high, exponent, [minPtr](ValueTracker* c) { c->trackValue(*minPtr); },
        minChanged);
    addLimitRow(
        drawer, maxLabel, maxTooltip, low, high, exponent, [maxPtr](ValueTracker* c) { c->trackValue(*maxPtr); },
        maxChanged);
}

}  // namespace qorv
