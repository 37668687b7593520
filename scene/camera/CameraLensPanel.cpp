// The camera panel's "Lens" drawer and the drawers inside it: "Focus", "Flare",
// "Motion Blur" and "Distortion".

#include "scene/camera/CameraPanels.h"
#include "scene/camera/CameraSceneObject.h"

#include "core/AxisBounds.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "render/post/PostEffect.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {

// Static, so the open or closed state of the drawers is shared by all cameras and survives a
// rebuild of the panel.
bool CameraSceneObject::sFocusOpenClose = false;
bool CameraSceneObject::sLensFlareOpenClose = false;
bool CameraSceneObject::sMotionBlurOpenClose = false;
bool CameraSceneObject::sChromaticOpenClose = false;

namespace {

using LensCam = CameraSceneObject;
// A power of two, so a count clamped to it by snapSampleCount is still a power of two.
constexpr uint32_t kMaxSamples = 65536;

// An unchecked cast: the selection passed to this panel must hold cameras and nothing else.
LensCam* lensCam(SceneObject* o) { return static_cast<LensCam*>(o); }

bool allCameras(const CameraSelection& sel, bool (*test)(const LensCam&))
{
    for (SceneObject* o : sel)
        if (!test(*lensCam(o)))
            return false;
    return true;
}

// Switches a group of controls on while every selected camera passes the test.
Function<void()> enableRule(const CameraSelection& sel, std::vector<Control*> group, bool (*test)(const LensCam&))
{
    // The rule holds copies of the selection and of the plain control pointers, so it may run only
    // while those controls exist. It does not watch the cameras: a drawer calls it once after
    // building and again from the control that changes the tested value.
    return [sel, group, test] {
        const bool on = allCameras(sel, test);
        for (Control* c : group)
            c->setEnabled(on);
    };
}

float focusShown(const LensCam* c) { return c->dofAutoFocus ? c->dofAutoFocusDistance : c->dofFocusDistance; }

// Binds a control to whichever distance the camera's mode uses at the moment of the read or write,
// so a switch of sticky focus between two edits is respected. A write also goes through
// onChangeFocalDist, which moves the sticky focus point of a perspective camera and brings the
// fixed distance in line.
void bindFocusDistance(ValueTracker* control, const CameraSelection& sel)
{
    bindCameraFloat(
        control, sel, [](LensCam* c) { return focusShown(c); },
        [](LensCam* c, float v) {
            (c->dofAutoFocus ? c->dofAutoFocusDistance : c->dofFocusDistance) = v;
            LensCam::onChangeFocalDist(nullptr, c);
        });
}

// Builds the rows for the projection the selection shares. If perspective and orthographic cameras
// are mixed, neither the scale nor the field of view row appears, and the rows from the near plane
// down are still added.
void fillLensRows(AutoWindow* d, const CameraSelection& sel, LensCam* camera, AutoWindow* window)
{
    auto* mode = d->emplaceElement<ListBox>("Mode");
    mode->addItem("Perspective");
    mode->addItem("Orthographic");
    bindCameraValue<int>(
        mode, sel, [](LensCam* c) { return (int)c->view.projection; },
        [](LensCam* c, int v) {
            // Other indices are ignored, so an edit cannot store a projection that the list does
            // not offer.
            if (v == 0 || v == 1)
                c->view.projection = (uint32_t)v;
        },
        nullptr);
    // A plain pointer: the window holds the list, so a counted one would keep both alive.
    mode->selectCallback = [sel, window] {
        LensCam* first = lensCam(sel.front());
        AxisBounds bounds;
        if (first->scene)
            first->scene->findBounds(bounds);
        // A minimum above the maximum on some axis means there is nothing to frame.
        const bool hasBounds =
            bounds.min.x <= bounds.max.x && bounds.min.y <= bounds.max.y && bounds.min.z <= bounds.max.z;
        for (SceneObject* o : sel) {
            if (lensCam(o)->view.isOrthographic() && hasBounds)
                lensCam(o)->frameBounds(bounds);
            lensCam(o)->clearMotionHistory();
        }
        // The panel is built anew because the choice between the scale and the field of view rows
        // depends on the mode.
        first->placeGUIMultiSelect(window, sel);
    };
    d->addReturn(1);

    const bool sameMode = std::all_of(sel.begin(), sel.end(), [camera](SceneObject* o) {
        return lensCam(o)->view.projection == camera->view.projection;
    });
    if (sameMode && camera->view.isOrthographic()) {
        auto row = addCameraFloatRow(
            d, "Scale", "scene_camera_lens_scale", 0.001f, 20.0f, 1.0f, sel, [](LensCam* c) { return c->view.orthoHeight; },
            [](LensCam* c, float v) { c->view.orthoHeight = v; });
        row.first->setLogScaleCenter(1.0f);
        d->addReturn(1);
    } else if (sameMode) {
        // An imported focal-length animation drives the lens: its values are shown, not
        // edited, and the tooltips say why.
        const bool animated =
            camera->animator && camera->animator->findImportedAnimatedProperty("Focal Length") != nullptr;
        const char* fovKey = animated ? "scene_camera_lens_fov_animated" : "scene_camera_lens_fov";
        const char* mmKey = animated ? "scene_camera_lens_fov_mm_animated" : "scene_camera_lens_fov_mm";
        ControlCallback fov;
        fov = [camera] { LensCam::onChangeFOV(nullptr, camera); };
        auto row = addCameraFloatRow(
            d, "Field of View (\xC2\xB0)", fovKey, 0.0f, 150.0f, 2.0f, sel,
            [](LensCam* c) { return c->view.fieldOfView; }, [](LensCam* c, float v) { c->view.fieldOfView = v; });
        row.first->changeCallback = fov;
        row.second->changeCallback = fov;
        d->emplaceElement<Text>("mm:");
        // Derived from the current view before the text box is bound, so the box does not open
        // with a stale length.
        camera->focalLength = camera->view.getFocalLength(0.0f);
        auto* mm = d->emplaceElement<TextBox>();
        bindCameraFloat(
            mm, sel, [](LensCam* c) { return c->focalLength; }, [](LensCam* c, float v) { c->focalLength = v; });
        mm->setTooltip(mmKey, false);
        mm->changeCallback = [camera] { LensCam::onChangeFocalLength(nullptr, camera); };
        for (Control* control : {static_cast<Control*>(row.first), static_cast<Control*>(row.second),
                                 static_cast<Control*>(mm)})
            control->setEnabled(!animated);
        d->addReturn(1);
    }

    addCameraFloatRow(
        d, "Near Plane", "scene_camera_lens_nearmult", 0.0f, 1.0f, 1.0f, sel, [](LensCam* c) { return c->view.nearScale; },
        [](LensCam* c, float v) { c->view.nearScale = v; });
    d->addReturn(1);
    bindCameraValue<bool>(
        d->emplaceElement<CheckBox>("Safe Frame"), sel, [](LensCam* c) { return c->safeFrame; },
        [](LensCam* c, bool v) { c->safeFrame = v; }, "scene_camera_safe_frame");
    addCameraFloatRow(
        d, "Frame Opacity", nullptr, 0.0f, 1.0f, 1.0f, sel, [](LensCam* c) { return c->safeFrameAlpha; },
        [](LensCam* c, float v) { c->safeFrameAlpha = v; });
    d->addReturn(1);
}

// Besides building the rows, this stores pointers to some controls in the shown camera;
// onToggleAutoFocus reaches the distance slider and text box through them.
void fillFocusDrawer(AutoWindow* d, const CameraSelection& sel, LensCam* camera)
{
    auto* dof = d->emplaceElement<ListBox>("Depth of Field");
    for (const char* item : {"Off", "Post Effect", "Ray Traced"})
        dof->addItem(item);
    bindCameraValue<int>(
        dof, sel, [](LensCam* c) { return (int)c->dofMode; },
        [](LensCam* c, int v) {
            if (v >= 0 && v <= 2)
                c->dofMode = v;
        },
        "scene_camera_lens_dof");
    d->addStretchSpace();
    auto* sticky = d->emplaceElement<CheckBox>("Sticky Focus");
    bindCameraValue<bool>(
        sticky, sel, [](LensCam* c) { return c->dofAutoFocus; }, [](LensCam* c, bool v) { c->dofAutoFocus = v; },
        "scene_camera_lens_stickyfocus");
    d->addReturn(1);

    auto* fstop = d->emplaceElement<Dial>();
    fstop->setValues(cameraFStopTicks());
    fstop->setIcons(GUIDraw::createIcon("dial_dof_left.tga"), GUIDraw::createIcon("dial_dof_right.tga"));
    fstop->setTickSpacing(10.0f);
    bindCameraFloat(
        fstop, sel, [](LensCam* c) { return c->dofAperture; }, [](LensCam* c, float v) { c->dofAperture = v; });
    fstop->setTooltip("scene_camera_lens_aperture_fstop", false);
    Dial* fstopRaw = fstop;
    fstop->rightClickAction = [camera, fstopRaw] {
        // The undo tag comes before the write, so it is placed while the old aperture is still
        // there. 2.8284271 is 2 to the power 1.5, the value of the 2.8 tick.
        fstopRaw->applyUndoTag();
        camera->dofAperture = 2.8284271f;
    };
    camera->fStopDial = fstop;
    d->addReturn(1);

    // The empty setter here does no work: the two calls below bind both controls again with a
    // setter that knows the focus mode and keeps the focus point in step.
    auto focus = addCameraFloatRow(
        d, "Focus Distance", "scene_camera_lens_focaldist", 0.0f, 10000.0f, 5.0f, sel,
        [](LensCam* c) { return focusShown(c); }, [](LensCam*, float) {});
    bindFocusDistance(focus.first, sel);
    bindFocusDistance(focus.second, sel);
    camera->focusDistanceSlider = focus.first;
    camera->focusDistanceText = focus.second;
    auto* point = d->emplaceElement<Button>();
    point->setIcon(GUIDraw::createIcon("dof_focus.tga").get());
    point->setTooltip("scene_camera_lens_focus", false);
    point->callback = [sel] {
        for (SceneObject* o : sel)
            LensCam::onFocusPoint(nullptr, lensCam(o));
    };
    d->addReturn(1);

    auto ratio = addCameraFloatRow(
        d, "Anamorphic Bokeh Ratio", "scene_camera_lens_ratio", 0.5f, 2.0f, 1.58496249f, sel,
        [](LensCam* c) { return c->dofRatio; }, [](LensCam* c, float v) { c->dofRatio = v; });
    d->addReturn(1);

    auto* shape = d->emplaceElement<ListBox>("Aperture");
    // The list is static and refilled on each build. Its order must match the items added below,
    // since a list index is used directly as an index into these paths.
    LensCam::sPresetApertures.clear();
    FileSystem::listDirectory(LensCam::sPresetApertures, "data/texture/aperture", FileType::TypeList(FileType::TYPE_QIMG));
    for (const std::string& path : LensCam::sPresetApertures)
        shape->addItem(FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str()).c_str());
    bindCameraValue<int>(
        shape, sel,
        [](LensCam* c) {
            // A shape that is not among the presets shows as entry 0.
            int found = 0;
            for (size_t i = 0; i < LensCam::sPresetApertures.size(); ++i)
                if (LensCam::sPresetApertures[i] == c->dofShape)
                    found = (int)i;
            return found;
        },
        [](LensCam* c, int v) {
            // Also turns away index 0 when the folder gave no files, which would read past an
            // empty vector.
            if (v >= 0 && size_t(v) < LensCam::sPresetApertures.size())
                c->dofShape = LensCam::sPresetApertures[size_t(v)];
        },
        "scene_camera_lens_aperture");
    shape->selectCallback = [sel](Control* list) {
        for (SceneObject* o : sel)
            LensCam::onChangeApertureShape(list, lensCam(o));
    };
    camera->apertureList = shape;
    d->addStretchSpace();
    auto* load = d->emplaceElement<Button>("Load...");
    load->setTooltip("scene_camera_lens_aperture_load", false);
    load->callback = [sel] {
        for (SceneObject* o : sel)
            LensCam::onCustomApertureShape(nullptr, lensCam(o));
    };
    d->addReturn(1);
    addCameraFloatRow(
        d, "Aperture Rotation", "scene_camera_lens_aprotation", 0.0f, 360.0f, 1.0f, sel,
        [](LensCam* c) { return c->dofRotation; }, [](LensCam* c, float v) { c->dofRotation = v; });
    d->addReturn(1);

    // This group depends on a depth of field mode other than off in all selected cameras; one
    // camera set to off disables the group.
    auto rule = enableRule(sel, {sticky, fstop, focus.first, focus.second, point, ratio.first, ratio.second},
                           [](const LensCam& c) { return c.dofMode != LensCam::DofOff; });
    dof->selectCallback = rule;
    rule();

    sticky->callback = [sel, camera] {
        for (SceneObject* o : sel)
            LensCam::onToggleAutoFocus(nullptr, lensCam(o));
        // The camera's own step re-binds the controls to it alone; the panel shows them all.
        ValueTracker* slider = camera->focusDistanceSlider.get();
        ValueTracker* text = camera->focusDistanceText.get();
        if (slider && text) {
            bindFocusDistance(slider, sel);
            bindFocusDistance(text, sel);
        }
    };
}

void fillMotionBlurDrawer(AutoWindow* d, const CameraSelection& sel, LensCam* camera)
{
    auto* on = d->emplaceElement<CheckBox>("Motion Blur");
    bindCameraValue<bool>(
        on, sel, [](LensCam* c) { return c->motionBlur; }, [](LensCam* c, bool v) { c->motionBlur = v; },
        "scene_camera_lens_mb");
    d->addStretchSpace();
    d->emplaceElement<Text>("Samples")->setTooltip("scene_camera_lens_mb_samples", false);
    // Zero samples would render nothing: every camera keeps at least one.
    const Function<unsigned(LensCam*)> get = [](LensCam* c) { return (unsigned)c->motionBlurSamples; };
    // Used for the spinner and the text box alike, so a 0 from either is stored as 1.
    const Function<void(LensCam*, unsigned)> set = [](LensCam* c, unsigned v) { c->motionBlurSamples = std::max(v, 1u); };
    auto* spinner = d->emplaceElement<Spinner>(nullptr);
    spinner->setIncrement(1.0f);
    spinner->setDrag(0.0f, true);
    bindCameraValue<unsigned>(spinner, sel, get, set, "scene_camera_lens_mb_samples");
    Spinner* spinnerRaw = spinner;
    // The spinner steps by 1 and this turns the step into a jump to the next power of two in its
    // direction: from 16, up gives 17 and then 32, down gives 15 and then 8.
    spinner->changeCallback = [camera, spinnerRaw] {
        camera->motionBlurSamples =
            snapSampleCount(camera->motionBlurSamples, spinnerRaw->getIncrementAmount() >= 0.0f);
    };
    auto* text = d->emplaceElement<TextBox>();
    bindCameraValue<unsigned>(text, sel, get, set, "scene_camera_lens_mb_samples");
    // A typed count is kept as it is, say 100, and just limited to the range 1 to 65536.
    text->changeCallback = [camera] {
        camera->motionBlurSamples = std::clamp<uint32_t>(camera->motionBlurSamples, 1, kMaxSamples);
    };
    d->addReturn(1);

    auto* shutter = d->emplaceElement<Dial>();
    shutter->setValues(cameraShutterTicks());
    shutter->setIcons(GUIDraw::createIcon("dial_shutterspeed_left.tga"),
                      GUIDraw::createIcon("dial_shutterspeed_right.tga"));
    shutter->setTickSpacing(10.0f);
    bindCameraFloat(
        shutter, sel, [](LensCam* c) { return c->shutterTime; }, [](LensCam* c, float v) { c->shutterTime = v; });
    shutter->setTooltip("scene_camera_lens_mb_shutterspeed", false);
    Dial* shutterRaw = shutter;
    shutter->rightClickAction = [camera, shutterRaw] {
        shutterRaw->applyUndoTag();
        camera->shutterTime = 1.0f / 60.0f;
    };
    d->addReturn(1);
    auto* loop = d->emplaceElement<CheckBox>("Looping Animation");
    bindCameraValue<bool>(
        loop, sel, [](LensCam* c) { return c->motionBlurLoop; }, [](LensCam* c, bool v) { c->motionBlurLoop = v; },
        "scene_camera_lens_mb_framewrap");
    d->addReturn(1);

    // These controls stay usable while motion blur is on in all selected cameras; the checkbox
    // itself is outside the group, or it could not be switched back on.
    auto rule = enableRule(sel, {spinner, text, shutter, loop}, [](const LensCam& c) { return c.motionBlur; });
    on->callback = rule;
    rule();
}

// One slider row of the distortion drawer. The accessors are plain function pointers to lambdas
// without captures, so the table needs no setup per camera: the post effect is passed in on each
// call.
struct DistortionRow {
    const char* label;
    const char* tooltip;
    float low, high, exponent;
    float (*get)(const PostEffect&);
    void (*set)(PostEffect&, float);
};

// The aberration rows share one vector: w holds the overall amount, x, y and z the red, green and
// blue parts.
const DistortionRow kDistortionRows[] = {
    {"Barrel / Pincushion", "scene_camera_lens_distortion", -1, 1, 1, [](const PostEffect& p) { return p.barrel; },
     [](PostEffect& p, float v) { p.barrel = v; }},
    {"Chromatic Aberration", "scene_camera_lens_ca", 0, 1, 2,
     [](const PostEffect& p) { return p.chromaticAberration.w; },
     [](PostEffect& p, float v) { p.chromaticAberration.w = v; }},
    {"Red", "scene_camera_lens_ca_r", -1, 1, 1, [](const PostEffect& p) { return p.chromaticAberration.x; },
     [](PostEffect& p, float v) { p.chromaticAberration.x = v; }},
    {"Green", "scene_camera_lens_ca_g", -1, 1, 1, [](const PostEffect& p) { return p.chromaticAberration.y; },
     [](PostEffect& p, float v) { p.chromaticAberration.y = v; }},
    {"Blue", "scene_camera_lens_ca_b", -1, 1, 1, [](const PostEffect& p) { return p.chromaticAberration.z; },
     [](PostEffect& p, float v) { p.chromaticAberration.z = v; }},
};

void fillDistortionDrawer(AutoWindow* d, const CameraSelection& sel)
{
    for (const DistortionRow& row : kDistortionRows) {
        auto get = row.get;
        auto set = row.set;
        addCameraFloatRow(
            d, row.label, row.tooltip, row.low, row.high, row.exponent, sel,
            [get](LensCam* c) { return get(c->getPostEffect()); }, [set](LensCam* c, float v) { set(c->getPostEffect(), v); },
            true);
        d->addReturn(1);
    }
}

// Labels a tick with two decimals below 1, one below 8 and none from 8 up: 0.0442 becomes 0.04,
// 2.83 becomes 2.8 and 11.31 becomes 11.
std::string fStopLabel(float v, int i)
{
    char text[16];
    // Step 5 is 2 to the power 2.5, about 5.657, which would print as 5.7; photographers write
    // 5.6.
    if (i == 5)
        return "5.6";
    if (v < 1.0f)
        std::snprintf(text, sizeof text, "%.2f", v);
    else if (v < 8.0f)
        std::snprintf(text, sizeof text, "%.1f", v);
    else
        return std::to_string(std::lround(v));  // halves away from zero
    return text;
}

}  // namespace

// Full stops lie a factor of the square root of two apart, so step i has the value 2^(i/2), from
// about 0.044 at -9 to about 362 at 17. That makes 27 labelled ticks with 52 unlabelled ones
// between them.
std::vector<Dial::Tick> cameraFStopTicks()
{
    std::vector<Dial::Tick> ticks;
    for (int i = -9; i <= 17; ++i) {
        const float v = std::pow(2.0f, (float)i / 2.0f);
        ticks.push_back({fStopLabel(v, i), v});
        if (i == 17)
            break;
        // The steps between are thirds in the exponent, not in the value: after 2.0 come about
        // 2.24, 2.52 and then 2.83.
        ticks.push_back({"", std::pow(2.0f, ((float)i + 1.0f / 3.0f) / 2.0f)});
        ticks.push_back({"", std::pow(2.0f, ((float)i + 2.0f / 3.0f) / 2.0f)});
    }
    std::reverse(ticks.begin(), ticks.end());
    return ticks;
}

// Shutter times run from short to long in third stops, with a label on every third entry. They are
// the customary rounded camera values, which a formula like that of the f-stops would not give.
std::vector<Dial::Tick> cameraShutterTicks()
{
    struct Stop {
        double seconds;
        // Below one second the label is the denominator, so "2" means half a second and "2s" two
        // seconds.
        const char* label;
    };
    static const Stop kStops[] = {
        {1 / 8000.0, "8000"}, {1 / 6400.0, ""}, {1 / 5000.0, ""},
        {1 / 4000.0, "4000"}, {1 / 3200.0, ""}, {1 / 2500.0, ""},
        {1 / 2000.0, "2000"}, {1 / 1600.0, ""}, {1 / 1250.0, ""},
        {1 / 1000.0, "1000"}, {1 / 800.0, ""},  {1 / 640.0, ""},
        {1 / 500.0, "500"},   {1 / 400.0, ""},  {1 / 320.0, ""},
        {1 / 250.0, "250"},   {1 / 200.0, ""},  {1 / 160.0, ""},
        {1 / 125.0, "125"},   {1 / 100.0, ""},  {1 / 80.0, ""},
        {1 / 60.0, "60"},     {1 / 50.0, ""},   {1 / 40.0, ""},
        {1 / 30.0, "30"},     {1 / 25.0, ""},   {1 / 20.0, ""},
        {1 / 15.0, "15"},     {1 / 13.0, ""},   {1 / 10.0, ""},
        {1 / 8.0, "8"},       {1 / 6.0, ""},    {1 / 5.0, ""},
        {1 / 4.0, "4"},       {1 / 3.0, ""},    {1 / 2.5, ""},
        {1 / 2.0, "2"},       {1 / 1.6, ""},    {1 / 1.3, ""},
        {1.0, "1s"},          {1.3, ""},        {1.6, ""},
        {2.0, "2s"},          {2.5, ""},        {3.0, ""},
        {4.0, "4s"},          {5.0, ""},        {6.0, ""},
        {8.0, "8s"},          {10.0, ""},       {13.0, ""},
        {16.0, "16s"},
    };
    std::vector<Dial::Tick> ticks;
    for (const Stop& s : kStops)
        ticks.push_back({s.label, (float)s.seconds});
    return ticks;
}

// Going up finds the smallest power of two not below count, going down the largest not above it,
// so a power of two stays as it is: 100 gives 128 or 64, and 64 gives 64 both ways.
uint32_t snapSampleCount(uint32_t count, bool up)
{
    // 64 bits are needed: count + 1 would wrap to 0 at the largest 32-bit count, and p may have to
    // reach 2^32 for the loop to end.
    const uint64_t n = up ? count : uint64_t(count) + 1;
    uint64_t p = 1;
    while (p < n)
        p <<= 1;
    // For a downward snap p is now the first power above count, so half of it is the wanted one.
    // With count 0 the result is 0, which the clamp raises to 1.
    if (!up)
        p >>= 1;
    return (uint32_t)std::clamp<uint64_t>(p, 1, kMaxSamples);
}

// Contents are built just for drawers that placeGUIDrawer returns a window for. Without the outer
// one nothing inside is placed.
void placeCameraLensGUI(AutoWindow* window, const CameraSelection& sel, CameraSceneObject* camera)
{
    AutoWindow* lens = SceneObject::placeGUIDrawer(window, "Lens", &LensCam::sLensOpenClose, false, nullptr);
    if (!lens)
        return;
    // Gets the outer window as well, because a change of mode rebuilds the whole panel and not
    // just this drawer.
    fillLensRows(lens, sel, camera, window);
    if (AutoWindow* d = SceneObject::placeGUIDrawer(lens, "Focus", &LensCam::sFocusOpenClose, false, nullptr))
        fillFocusDrawer(d, sel, camera);
    if (AutoWindow* d = SceneObject::placeGUIDrawer(lens, "Flare", &LensCam::sLensFlareOpenClose, false, nullptr)) {
        addCameraFloatRow(
            d, "Strength", "scene_camera_lens_flare_strength", 0, 5, 1, sel, [](LensCam* c) { return c->flareStrength; },
            [](LensCam* c, float v) { c->flareStrength = v; });
        d->addReturn(1);
        addCameraFloatRow(
            d, "Coating Color", "scene_camera_lens_flare_coating", 0, 1, 1, sel, [](LensCam* c) { return c->flareCoating; },
            [](LensCam* c, float v) { c->flareCoating = v; });
        d->addReturn(1);
        addCameraFloatRow(
            d, "Size", "scene_camera_lens_flare_size", 0, 10, 1, sel, [](LensCam* c) { return c->flareSize; },
            [](LensCam* c, float v) { c->flareSize = v; });
        d->addReturn(1);
    }
    if (AutoWindow* d = SceneObject::placeGUIDrawer(lens, "Motion Blur", &LensCam::sMotionBlurOpenClose, false, nullptr))
        fillMotionBlurDrawer(d, sel, camera);
    if (AutoWindow* d = SceneObject::placeGUIDrawer(lens, "Distortion", &LensCam::sChromaticOpenClose, false, nullptr))
        fillDistortionDrawer(d, sel);
}

}  // namespace qorv
