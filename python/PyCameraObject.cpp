// qorv.CameraObject with its grouped settings qorv.CameraLimits, qorv.CameraLens and
// qorv.CameraPostEffect, and the module's camera functions (getCamera, setCamera,
// frameObject, frameScene).
//
// A settings object read from a camera is attached: it keeps its qorv.CameraObject
// (not the camera) and copies the camera's values in before every read and back after
// every write. One made by calling the type is detached and holds its own values until
// it is assigned to a camera.
#include "python/PyUtils.h"

#include "core/Log.h"
#include "render/ToolState.h"
#include "render/post/PostEffect.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/ToolBar.h"
#include "viewport/ViewportScene.h"

#include <strings.h>

#include <algorithm>

namespace qorv {

namespace {

using CameraWrapper = PySceneObjectWrapper;

Scene* cameraEditorScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// Looks the camera up on each call instead of keeping a pointer, since a script may hold its
// qorv.CameraObject longer than the camera exists. Null comes with a Python exception pending, so
// callers return nullptr or -1 at once.
CameraSceneObject* resolveCamera(PyObject* self)
{
    return static_cast<CameraSceneObject*>(PyUtils::getSceneObjectOfType(self, CameraSceneObject::kType));
}

// The current viewport when it is a 3D scene viewport, else null.
ViewportScene* currentSceneViewport()
{
    // The dynamic_cast gives null both for a viewport of another kind and for no current viewport.
    return Editor::Main ? dynamic_cast<ViewportScene*>(Editor::Main->getCurrentViewport()) : nullptr;
}

// The camera the current 3D viewport looks through (the one its camera list shows);
// without a 3D viewport, the scene's main camera.
CameraSceneObject* viewportCamera()
{
    // A 3D viewport decides alone: if its current camera is null, the result is null and the
    // scene's main camera is not tried.
    if (ViewportScene* viewport = currentSceneViewport())
        return viewport->getCurrentCamera();
    Scene* scene = cameraEditorScene();
    return scene ? scene->camera : nullptr;
}

// ---- Settings copies ----

struct LimitsValues {
    // The field names are also the script's attribute names, so renaming one changes the script
    // interface. The initial values are what a detached object starts with; getSettings overwrites
    // them for an attached one.
    bool useLimitsInViewport = false;
    std::string panLimit = "Off";
    bool nearLimitEnabled = false;
    float nearLimit = 0.0f;
    bool farLimitEnabled = false;
    float farLimit = 0.0f;
    bool pitchLimitEnabled = false;
    float pitchLimitMin = -45.0f;
    float pitchLimitMax = 45.0f;
    bool yawLimitEnabled = false;
    float yawLimitMin = -90.0f;
    float yawLimitMax = 90.0f;
    float yawLimitOffset = 0.0f;
};

// Gathers values from two places: the distortion fields live in the camera's PostEffect, the
// others in the camera itself. PostValues has no distortion fields, so each of these settings has
// one home in the script interface.
struct LensValues {
    bool safeFrameEnabled = false;
    float safeFrameOpacity = 0.75f;
    int32_t dofMode = 0;
    float dofFocusDistance = 10.0f;
    // Mind the crossed names: dofStop is the f-number, which the camera calls dofAperture, while
    // dofAperture below is the path of the shape texture, which the camera calls dofShape.
    float dofStop = 2.828427f;
    float dofAnamorphicRatio = 1.0f;
    std::string dofAperture;
    float dofApertureRotation = 0.0f;
    float distortionBarrel = 0.0f;
    float distortionChromaticAberration = 0.0f;
    float distortionCARed = -1.0f;
    float distortionCAGreen = 0.0f;
    float distortionCABlue = 1.0f;
    float lensFlareStrength = 0.0f;
    float lensFlareCoating = 0.0f;
    float lensFlareSize = 0.0f;
    bool motionBlurEnable = false;
    bool motionBlurEnableLoopingAnimation = false;
    float motionBlurShutterSpeed = 0.0f;
    uint32_t motionBlurSamples = 0;
};

// The post effect as scripts see it: the scalars of the look, the tone mapping and grain
// by name. Colours, the grain seed, distortion and curves stay out (writes keep them).
struct PostValues {
    // The scalars here have no initialisers. PostValues() fills them through copyFrom, so a field
    // added here must be added there too, or it starts out indeterminate.
    std::string toneMappingMode;
    float exposure, contrast, contrastCenter, saturation, sharpen, sharpenLimit, bloomBrightness, bloomSize;
    float vignetteStrength, vignetteSoftness;
    std::string filmGrainMode;
    bool filmGrainPreview;
    float filmGrainIntensity;
    std::string filmGrainTilingMode;
    float filmGrainDirtIntensity, filmGrainDirtDensity, filmGrainDirtSize, highlights, shadows, midtones, clarity;

    PostValues();
};

template <typename Values>
struct PySettings {
    // The head has to be the first member, since the getters and setters cast a PyObject* straight
    // to PySettings.
    PyObject_HEAD
    PyObject* parent = nullptr;  // the qorv.CameraObject mirrored, owned; null: detached
    Values values;

    // Gives up the reference stored by getSettings; a detached object has a null parent, which
    // Py_XDECREF accepts. Holding the qorv.CameraObject does not hold the camera: once that is
    // deleted, reads and writes fail with the exception from resolveCamera.
    ~PySettings() { Py_XDECREF(parent); }
};
using PyLimits = PySettings<LimitsValues>;
using PyLens = PySettings<LensValues>;
using PyPost = PySettings<PostValues>;

// Derives the name from the three axis locks and not from panLimitMode. Locks of {true, true,
// true} give "Locked", {true, false, true} give "YAxis" because only the middle axis is still
// free, and another mix such as {true, false, false} gives "Off".
const char* panLimitName(const CameraSceneObject& camera)
{
    const bool* lock = camera.limits.panLock;
    if (lock[0] && lock[1] && lock[2])
        return "Locked";
    if (lock[0] && lock[2] && !lock[1])
        return "YAxis";
    return "Off";
}

// In the angle arrays index 0 is pitch and index 1 is yaw, and the near and far limits are the
// camera's minRadius and maxRadius. Only yaw has an offset in LimitsValues, so offset[0] is
// neither read here nor written by copyTo.
void copyFrom(const CameraSceneObject& c, LimitsValues& v)
{
    const CameraSceneObject::CameraLimits& l = c.limits;
    // This switch is a static member shared by all cameras: reading it through one camera's limits
    // shows what was set through another's.
    v.useLimitsInViewport = CameraSceneObject::sPreviewLimits;
    v.panLimit = panLimitName(c);
    v.nearLimitEnabled = l.nearOn;
    v.nearLimit = l.minRadius;
    v.farLimitEnabled = l.farOn;
    v.farLimit = l.maxRadius;
    v.pitchLimitEnabled = l.angleOn[0];
    v.pitchLimitMin = l.minAngle[0];
    v.pitchLimitMax = l.maxAngle[0];
    v.yawLimitEnabled = l.angleOn[1];
    v.yawLimitMin = l.minAngle[1];
    v.yawLimitMax = l.maxAngle[1];
    v.yawLimitOffset = l.offset[1];
}

// Has to mirror the copyTo for LensValues field by field. A setter sends the whole struct to the
// camera, so a field left out here would carry its default back to the camera with the first write
// of some other attribute.
void copyFrom(const CameraSceneObject& c, LensValues& v)
{
    const PostEffect& p = c.getPostEffect();
    v.safeFrameEnabled = c.safeFrame;
    v.safeFrameOpacity = c.safeFrameAlpha;
    v.dofMode = c.dofMode;
    v.dofFocusDistance = c.dofFocusDistance;
    v.dofStop = c.dofAperture;
    v.dofAnamorphicRatio = c.dofRatio;
    v.dofAperture = c.dofShape;
    v.dofApertureRotation = c.aperture.rotation;
    v.distortionBarrel = p.barrel;
    // One vector packs four settings: x, y and z are the red, green and blue amounts and w is the
    // strength. copyTo builds the vector in the same order.
    v.distortionChromaticAberration = p.chromaticAberration.w;
    v.distortionCARed = p.chromaticAberration.x;
    v.distortionCAGreen = p.chromaticAberration.y;
    v.distortionCABlue = p.chromaticAberration.z;
    v.lensFlareStrength = c.flareStrength;
    v.lensFlareCoating = c.flareCoating;
    v.lensFlareSize = c.flareSize;
    v.motionBlurEnable = c.motionBlur;
    v.motionBlurEnableLoopingAnimation = c.motionBlurLoop;
    v.motionBlurShutterSpeed = c.shutterTime;
    v.motionBlurSamples = c.motionBlurSamples;
}

// Copies every value but the pan mode; false (NameError raised) for an unknown pan name,
// the other values staying applied.
bool copyTo(const LimitsValues& v, CameraSceneObject& c)
{
    CameraSceneObject::CameraLimits& l = c.limits;
    l.nearOn = v.nearLimitEnabled;
    l.minRadius = v.nearLimit;
    l.farOn = v.farLimitEnabled;
    l.maxRadius = v.farLimit;
    l.angleOn[0] = v.pitchLimitEnabled;
    l.minAngle[0] = v.pitchLimitMin;
    l.maxAngle[0] = v.pitchLimitMax;
    l.angleOn[1] = v.yawLimitEnabled;
    l.minAngle[1] = v.yawLimitMin;
    l.maxAngle[1] = v.yawLimitMax;
    l.offset[1] = v.yawLimitOffset;
    // Assigning a whole limits object also sets this shared switch, so copying limits to one
    // camera can change viewport navigation for the others.
    CameraSceneObject::sPreviewLimits = v.useLimitsInViewport;
    // All limits were copied above, so all entries are marked, even when the script changed a
    // single one.
    std::fill(std::begin(l.initialised), std::end(l.initialised), true);
    // The position in this list is the panLimitMode number: "Off" is 0, "Locked" is 1 and "YAxis"
    // is 2. Case is ignored, so "yaxis" also gives 2. The error text lists the names in another
    // order, which must not be carried over to this table.
    static const char* const kNames[] = {"off", "locked", "yaxis"};
    bool known = false;
    for (uint32_t mode = 0; mode < 3; ++mode)
        if (strcasecmp(v.panLimit.c_str(), kNames[mode]) == 0) {
            c.panLimitMode = mode;
            known = true;
        }
    if (!known)
        PyUtils::raise(PyExc_NameError, "panLimits need to be one of the following values: 'Off', 'YAxis', 'Locked'");
    // Changing panLimitMode alone does not alter what panLimit reads back, since panLimitName
    // looks at the locks; the change callback is left to follow up the new mode. It also runs
    // after an unknown name, then with the mode the camera already had.
    CameraSceneObject::onChangePanMode(nullptr, &c);
    return known;
}

// Refuses nothing and returns true in all cases; the result exists so that syncSetParent and
// setSettings can treat the three copyTo overloads alike.
bool copyTo(const LensValues& v, CameraSceneObject& c)
{
    // The path goes through loadApertureShape instead of being assigned to dofShape. As the whole
    // struct is copied each time, this call is also made when a script changes an unrelated lens
    // attribute.
    c.loadApertureShape(v.dofAperture, false);
    // This is a reference, so the distortion values below are written straight into the camera's
    // effect. The PostValues overload works on a copy instead and hands it over with
    // setPostEffect.
    PostEffect& p = c.getPostEffect();
    c.safeFrame = v.safeFrameEnabled;
    c.safeFrameAlpha = v.safeFrameOpacity;
    c.dofMode = v.dofMode;
    // Both distances get the same number, so the autofocus distance agrees with the manual one
    // after a write; only dofFocusDistance is read back.
    c.dofFocusDistance = c.dofAutoFocusDistance = v.dofFocusDistance;
    c.dofAperture = v.dofStop;
    c.dofRatio = v.dofAnamorphicRatio;
    c.aperture.rotation = v.dofApertureRotation;
    p.barrel = v.distortionBarrel;
    p.chromaticAberration = vec4(v.distortionCARed, v.distortionCAGreen, v.distortionCABlue,
                                 v.distortionChromaticAberration);
    c.flareStrength = v.lensFlareStrength;
    c.flareCoating = v.lensFlareCoating;
    c.flareSize = v.lensFlareSize;
    c.motionBlur = v.motionBlurEnable;
    c.motionBlurLoop = v.motionBlurEnableLoopingAnimation;
    c.shutterTime = v.motionBlurShutterSpeed;
    c.motionBlurSamples = v.motionBlurSamples;
    return true;
}

// Indexed by PostEffect::toneMap, so the order must match the numbers in kModes of the copyTo for
// PostValues.
const char* const kToneMapNames[] = {"linear", "reinhard", "filmic", "aces", "agx"};

void copyFrom(const PostEffect& p, PostValues& v)
{
    // A number outside 0 to 4 reads as "linear" instead of indexing past the table.
    v.toneMappingMode = p.toneMap >= 0 && p.toneMap < 5 ? kToneMapNames[p.toneMap] : "linear";
    // Here and in the other vectors only w is offered to scripts, as the scalar strength; x, y and
    // z have no field in PostValues.
    v.exposure = p.brightness.w;
    v.contrast = p.contrast.w;
    v.contrastCenter = p.bias.w;
    v.saturation = p.saturation.w;
    v.sharpen = p.sharpen;
    v.sharpenLimit = p.sharpenLimit;
    v.bloomBrightness = p.bloomColor.w;
    v.bloomSize = p.bloomSize;
    v.vignetteStrength = p.vignette.w;
    v.vignetteSoftness = p.vignetteCurve;
    v.filmGrainMode = FilmGrainMode::toString(p.filmGrainMode);
    v.filmGrainPreview = p.filmGrainPreview;
    v.filmGrainIntensity = p.filmGrainIntensity;
    v.filmGrainTilingMode = FilmGrainTiling::toString(p.filmGrainTilingMode);
    v.filmGrainDirtIntensity = p.filmGrainDirtIntensity;
    v.filmGrainDirtDensity = p.filmGrainDirtDensity;
    v.filmGrainDirtSize = p.filmGrainDirtSize;
    v.highlights = p.highlights;
    v.shadows = p.shadows;
    v.midtones = p.midtones;
    v.clarity = p.clarity;
}

// Goes through copyFrom, so a detached object starts with the values of a default effect and no
// second list of defaults has to be kept in step. The shared effect is allocated on the first call
// and is never freed.
PostValues::PostValues()
{
    // A default post effect's values, made once (its curve tables are never used here).
    static const PostEffect* const defaults = new PostEffect();
    copyFrom(*defaults, *this);
}

// Gives PostValues the same camera signature as the other two structs, which the templates
// syncGetParent and getSettings call. The overload on PostEffect stays separate because
// PostValues() has no camera to read from.
void copyFrom(const CameraSceneObject& c, PostValues& v) { copyFrom(c.getPostEffect(), v); }

// False, with NameError raised and the camera untouched, for an unknown tone mapping.
bool copyTo(const PostValues& v, CameraSceneObject& c)
{
    // kNames and kModes run in parallel, so an entry must be added to both. "hejl" and "filmic"
    // share mode 2, so a script that writes "hejl" reads back "filmic"; "AgX" matches index 5
    // whatever its case and gives mode 4.
    static const char* const kNames[] = {"linear", "reinhard", "hejl", "filmic", "aces", "agx"};
    static const int32_t kModes[] = {0, 1, 2, 2, 3, 4};
    int32_t toneMap = -1;
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (strcasecmp(v.toneMappingMode.c_str(), kNames[i]) == 0)
            toneMap = kModes[i];
    if (toneMap < 0) {
        const char* message =
            "toneMapping need to be one of the following values: 'linear', 'reinhard', 'hejl', or 'aces'.";
        Log::error("%s", message);
        PyUtils::raise(PyExc_NameError, message);
        return false;
    }
    // Starts from a copy of the camera's effect, so whatever PostValues does not carry, such as
    // colours, curves and barrel distortion, is handed back with the values it had.
    PostEffect p = c.getPostEffect();
    p.toneMap = toneMap;
    p.brightness.w = v.exposure;
    p.contrast.w = v.contrast;
    p.bias.w = v.contrastCenter;
    p.saturation.w = v.saturation;
    p.sharpen = v.sharpen;
    p.sharpenLimit = v.sharpenLimit;
    p.bloomColor.w = v.bloomBrightness;
    p.bloomSize = v.bloomSize;
    p.vignette.w = v.vignetteStrength;
    p.vignetteCurve = v.vignetteSoftness;
    // Unlike an unknown tone mapping, an unknown grain mode or tiling name raises nothing here.
    p.filmGrainMode = FilmGrainMode::fromString(v.filmGrainMode.c_str());
    p.filmGrainPreview = v.filmGrainPreview;
    p.filmGrainIntensity = v.filmGrainIntensity;
    p.filmGrainTilingMode = FilmGrainTiling::fromString(v.filmGrainTilingMode.c_str());
    p.filmGrainDirtIntensity = v.filmGrainDirtIntensity;
    p.filmGrainDirtDensity = v.filmGrainDirtDensity;
    p.filmGrainDirtSize = v.filmGrainDirtSize;
    p.highlights = v.highlights;
    p.shadows = v.shadows;
    p.midtones = v.midtones;
    p.clarity = v.clarity;
    c.setPostEffect(p);
    return true;
}

// Refreshes an attached object from its camera; false with the camera errors raised.
template <typename Values>
bool syncGetParent(PySettings<Values>* self)
{
    // A detached object is its own source, so there is nothing to fetch and that counts as
    // success.
    if (!self->parent)
        return true;
    CameraSceneObject* camera = resolveCamera(self->parent);
    if (!camera)
        return false;
    // The type of values selects the copyFrom overload for limits, lens or post effect.
    copyFrom(*camera, self->values);
    return true;
}

// Sends the whole struct to the camera, not just the changed field. False comes with an exception
// pending, raised by resolveCamera or by copyTo, which is what a setter returning -1 needs.
template <typename Values>
bool syncSetParent(PySettings<Values>* self)
{
    // Values of a detached object pass unchecked here: an unknown panLimit or toneMappingMode is
    // stored as given and raises NameError only when the object is assigned to a camera.
    if (!self->parent)
        return true;
    CameraSceneObject* camera = resolveCamera(self->parent);
    return camera && copyTo(self->values, *camera);
}

// Member is a pointer to the field, so each attribute gets its own getter function, and the
// field's type selects the toPyObject overload.
template <typename Values, auto Member>
PyObject* getCameraValue(PyObject* self, void*)
{
    auto* typed = reinterpret_cast<PySettings<Values>*>(self);
    if (!syncGetParent(typed))
        return nullptr;
    return PyUtils::toPyObject(typed->values.*Member);
}

template <typename Values, auto Member>
int setCameraValue(PyObject* self, PyObject* value, void*)
{
    auto* typed = reinterpret_cast<PySettings<Values>*>(self);
    // The copy gives fromPyObject a variable of the field's own type. If the conversion fails,
    // neither the settings object nor the camera has changed.
    auto converted = typed->values.*Member;
    if (!PyUtils::fromPyObject(value, &converted))
        return -1;
    typed->values.*Member = converted;
    return syncSetParent(typed) ? 0 : -1;
}

// The ranges clamped settings keep to, as types: a float is not a template argument
// every compiler accepts.
struct UnitRange {
    static constexpr float low = 0.0f, high = 1.0f;
};
struct SignedUnitRange {
    static constexpr float low = -1.0f, high = 1.0f;
};
struct DirtDensityRange {
    static constexpr float low = 0.0f, high = 50.0f;
};

// A float stored clamped to the range before it reaches the camera.
template <typename Values, auto Member, typename Range>
int setClamped(PyObject* self, PyObject* value, void*)
{
    auto* typed = reinterpret_cast<PySettings<Values>*>(self);
    float converted = 0.0f;
    if (!PyUtils::fromPyObject(value, &converted))
        return -1;
    // Out-of-range input moves to the nearer end without an error: 1.5 is stored as 1 with
    // UnitRange, -3 as -1 with SignedUnitRange and 80 as 50 with DirtDensityRange.
    typed->values.*Member = std::clamp(converted, Range::low, Range::high);
    return syncSetParent(typed) ? 0 : -1;
}

int setDofMode(PyObject* self, PyObject* value, void*)
{
    auto* typed = reinterpret_cast<PyLens*>(self);
    int32_t mode = 0;
    if (!PyUtils::fromPyObject(value, &mode))
        return -1;
    // A write of 7 stores 2 and a write of -1 stores 0, so no mode outside the three documented
    // ones gets through this setter.
    typed->values.dofMode = std::clamp(mode, 0, 2);
    return syncSetParent(typed) ? 0 : -1;
}

// dofEnabled has no field of its own; it is computed from dofMode and is true for 1 and 2.
PyObject* getDofEnabled(PyObject* self, void*)
{
    auto* typed = reinterpret_cast<PyLens*>(self);
    return syncGetParent(typed) ? PyUtils::toPyObject(typed->values.dofMode > 0) : nullptr;
}

int setDofEnabled(PyObject* self, PyObject* value, void*)
{
    auto* typed = reinterpret_cast<PyLens*>(self);
    bool enabled = false;
    // The outcome depends on the present mode, so an attached object takes it from the camera
    // first. Without that, a camera switched to mode 2 elsewhere could be put back to 1 by writing
    // True.
    if (!PyUtils::fromPyObject(value, &enabled) || !syncGetParent(typed))
        return -1;
    // Switching off forgets which mode was active: from 2, writing False and then True ends at 1.
    if (!enabled)
        typed->values.dofMode = 0;
    else if (typed->values.dofMode == 0)
        typed->values.dofMode = 1;
    return syncSetParent(typed) ? 0 : -1;
}

// One word yields both the attribute string and the member pointer, so the two cannot drift apart.
#define QORV_LIMIT(name, doc) {#name, &getCameraValue<LimitsValues, &LimitsValues::name>, &setCameraValue<LimitsValues, &LimitsValues::name>, doc, nullptr}
#define QORV_LENS(name, doc) {#name, &getCameraValue<LensValues, &LensValues::name>, &setCameraValue<LensValues, &LensValues::name>, doc, nullptr}

PyGetSetDef sLimitsGetSet[] = {
    QORV_LIMIT(useLimitsInViewport, "useLimitsInViewport: bool\n\nLimits also apply to viewport navigation (every camera)."),
    {"panLimit", &getCameraValue<LimitsValues, &LimitsValues::panLimit>, &setCameraValue<LimitsValues, &LimitsValues::panLimit>,
     "panLimit: str\n\n\"Off\", \"YAxis\" or \"Locked\".", nullptr},
    QORV_LIMIT(nearLimitEnabled, "nearLimitEnabled: bool\n\nThe orbit distance may not go below nearLimit."),
    QORV_LIMIT(nearLimit, "nearLimit: float\n\nThe smallest orbit distance."),
    QORV_LIMIT(farLimitEnabled, "farLimitEnabled: bool\n\nThe orbit distance may not exceed farLimit."),
    QORV_LIMIT(farLimit, "farLimit: float\n\nThe largest orbit distance."),
    QORV_LIMIT(pitchLimitEnabled, "pitchLimitEnabled: bool\n\nThe pitch stays within its range."),
    QORV_LIMIT(pitchLimitMin, "pitchLimitMin: float\n\nDegrees."),
    QORV_LIMIT(pitchLimitMax, "pitchLimitMax: float\n\nDegrees."),
    QORV_LIMIT(yawLimitEnabled, "yawLimitEnabled: bool\n\nThe yaw stays within its range around the offset."),
    QORV_LIMIT(yawLimitMin, "yawLimitMin: float\n\nDegrees, relative to the offset."),
    QORV_LIMIT(yawLimitMax, "yawLimitMax: float\n\nDegrees, relative to the offset."),
    QORV_LIMIT(yawLimitOffset, "yawLimitOffset: float\n\nDegrees."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// dofMode and dofEnabled both work on values.dofMode, so writing either one changes what the other
// reads.
PyGetSetDef sLensGetSet[] = {
    QORV_LENS(safeFrameEnabled, "safeFrameEnabled: bool\n\nThe safe frame is shown."),
    QORV_LENS(safeFrameOpacity, "safeFrameOpacity: float\n\nOpacity of the safe frame's bands."),
    {"dofMode", &getCameraValue<LensValues, &LensValues::dofMode>, &setDofMode,
     "dofMode: int\n\n0 off, 1 post effect, 2 ray traced; a write is clamped to 0..2.", nullptr},
    {"dofEnabled", &getDofEnabled, &setDofEnabled,
     "dofEnabled: bool\n\nDepth of field is on; True turns mode 0 into 1 and keeps 1 and 2.", nullptr},
    QORV_LENS(dofFocusDistance, "dofFocusDistance: float\n\nThe focus distance."),
    QORV_LENS(dofStop, "dofStop: float\n\nThe f-number."),
    QORV_LENS(dofAnamorphicRatio, "dofAnamorphicRatio: float\n\nThe anamorphic bokeh ratio."),
    {"dofAperture", &getCameraValue<LensValues, &LensValues::dofAperture>, &setCameraValue<LensValues, &LensValues::dofAperture>,
     "dofAperture: str\n\nPath of the aperture shape texture.", nullptr},
    QORV_LENS(dofApertureRotation, "dofApertureRotation: float\n\nRotation of the aperture shape, degrees."),
    QORV_LENS(distortionBarrel, "distortionBarrel: float\n\nBarrel distortion of the post effect."),
    QORV_LENS(distortionChromaticAberration, "distortionChromaticAberration: float\n\nStrength of the chromatic aberration."),
    QORV_LENS(distortionCARed, "distortionCARed: float\n\nChromatic aberration of the red channel."),
    QORV_LENS(distortionCAGreen, "distortionCAGreen: float\n\nChromatic aberration of the green channel."),
    QORV_LENS(distortionCABlue, "distortionCABlue: float\n\nChromatic aberration of the blue channel."),
    QORV_LENS(lensFlareStrength, "lensFlareStrength: float\n\nStrength of the lens flare."),
    QORV_LENS(lensFlareCoating, "lensFlareCoating: float\n\nColour of the lens coating."),
    QORV_LENS(lensFlareSize, "lensFlareSize: float\n\nSize of the lens flare."),
    QORV_LENS(motionBlurEnable, "motionBlurEnable: bool\n\nMotion blur is on."),
    QORV_LENS(motionBlurEnableLoopingAnimation, "motionBlurEnableLoopingAnimation: bool\n\nThe last frame wraps to the first."),
    QORV_LENS(motionBlurShutterSpeed, "motionBlurShutterSpeed: float\n\nShutter time, seconds."),
    QORV_LENS(motionBlurSamples, "motionBlurSamples: int\n\nMotion blur samples."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#define QORV_POST(name, doc) {#name, &getCameraValue<PostValues, &PostValues::name>, &setCameraValue<PostValues, &PostValues::name>, doc, nullptr}
// Differs from QORV_POST in the setter alone. Reads are not clamped, so a value outside the range
// that the camera got by another route is shown as it is.
#define QORV_POST_CLAMPED(name, Range, doc) \
    {#name, &getCameraValue<PostValues, &PostValues::name>, &setClamped<PostValues, &PostValues::name, Range>, doc, nullptr}

PyGetSetDef sPostGetSet[] = {
    QORV_POST(toneMappingMode, "toneMappingMode: str\n\n\"linear\", \"reinhard\", \"filmic\" (also \"hejl\"), \"aces\" or \"agx\"."),
    QORV_POST(exposure, "exposure: float\n\nThe exposure multiplier."),
    QORV_POST(contrast, "contrast: float\n\nThe contrast."),
    QORV_POST(contrastCenter, "contrastCenter: float\n\nThe value contrast pivots around."),
    QORV_POST(saturation, "saturation: float\n\nThe saturation."),
    QORV_POST(sharpen, "sharpen: float\n\nThe sharpening strength."),
    QORV_POST(sharpenLimit, "sharpenLimit: float\n\nThe largest change sharpening makes."),
    QORV_POST(bloomBrightness, "bloomBrightness: float\n\nThe bloom strength."),
    QORV_POST(bloomSize, "bloomSize: float\n\nThe bloom radius."),
    QORV_POST(vignetteStrength, "vignetteStrength: float\n\nThe vignette strength."),
    QORV_POST(vignetteSoftness, "vignetteSoftness: float\n\nThe vignette falloff."),
    QORV_POST(filmGrainMode, "filmGrainMode: str\n\n\"Off\", \"Film\" or \"Digital\" (exact; anything else is \"Off\")."),
    QORV_POST(filmGrainPreview, "filmGrainPreview: bool\n\nThe grain moves in the viewport."),
    QORV_POST_CLAMPED(filmGrainIntensity, UnitRange, "filmGrainIntensity: float\n\nGrain strength, 0 to 1."),
    QORV_POST(filmGrainTilingMode, "filmGrainTilingMode: str\n\n\"Fine\", \"Medium\" or \"Coarse\" (exact; anything else is \"Fine\")."),
    QORV_POST_CLAMPED(filmGrainDirtIntensity, UnitRange, "filmGrainDirtIntensity: float\n\nDirt strength, 0 to 1."),
    QORV_POST_CLAMPED(filmGrainDirtDensity, DirtDensityRange, "filmGrainDirtDensity: float\n\nDirt specks, 0 to 50."),
    QORV_POST_CLAMPED(filmGrainDirtSize, UnitRange, "filmGrainDirtSize: float\n\nDirt speck size, 0 to 1."),
    QORV_POST_CLAMPED(highlights, SignedUnitRange, "highlights: float\n\nHighlights adjustment, -1 to 1."),
    QORV_POST_CLAMPED(shadows, SignedUnitRange, "shadows: float\n\nShadows adjustment, -1 to 1."),
    QORV_POST_CLAMPED(midtones, SignedUnitRange, "midtones: float\n\nMidtones adjustment, -1 to 1."),
    QORV_POST_CLAMPED(clarity, SignedUnitRange, "clarity: float\n\nLocal contrast, -1 to 1."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_POST
#undef QORV_POST_CLAMPED
#undef QORV_LIMIT
#undef QORV_LENS

// Allocates through the type that was called, so a Python subclass gets an instance of its own
// type. The arguments of the call are not looked at.
template <typename Values>
PyObject* newSettings(PyTypeObject* type, PyObject*, PyObject*)
{
    return type->tp_alloc(type, 0);
}

template <typename Values>
PyTypeObject makeSettingsType(const char* name, const char* doc, PyGetSetDef* getset)
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = name;
    // The size and the two allocation functions below must all name the same struct, the one the
    // getters cast to.
    type.tp_basicsize = sizeof(PySettings<Values>);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = doc;
    type.tp_alloc = &PyUtils::objectAlloc<PySettings<Values>>;
    type.tp_dealloc = &PyUtils::objectDealloc<PySettings<Values>>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = getset;
    type.tp_new = &newSettings<Values>;
    return type;
}

// A new attached settings object for the camera of `self`; None when it cannot be made.
template <typename Values>
PyObject* getSettings(PyObject* self, PyTypeObject* type)
{
    CameraSceneObject* camera = resolveCamera(self);
    if (!camera)
        return nullptr;
    PyObject* object = PyObject_CallNoArgs(reinterpret_cast<PyObject*>(type));
    if (!object) {
        // The error has to be cleared before None is returned, because Python reports a
        // SystemError when a call returns a result with an exception still set.
        PyErr_Clear();
        Py_RETURN_NONE;
    }
    auto* typed = reinterpret_cast<PySettings<Values>*>(object);
    // This link is what makes "camera.lens.dofMode = 1" work: each read of camera.lens makes a new
    // object, and the write reaches the camera through its parent.
    typed->parent = PyUtils::toPyObject(camera);
    // Needed before the first write, not just for reads. A setter sends all values, so without
    // this copy, setting one attribute on the new object would reset the camera's other lens,
    // limit or post values to the defaults.
    copyFrom(*camera, typed->values);
    return object;
}

template <typename Values>
int setSettings(PyObject* self, PyObject* value, PyTypeObject* type)
{
    CameraSceneObject* camera = resolveCamera(self);
    if (!camera)
        return -1;
    // An instance of a subclass passes the type check. Python passes null when a script deletes
    // the attribute, so "del camera.lens" has no effect and raises nothing.
    if (!value || !PyObject_TypeCheck(value, type))
        return 0;  // anything else is ignored
    // Copies the values once and leaves the object's parent as it was. After "camera.lens = lens"
    // with a detached lens, later writes to lens do not reach the camera until it is assigned
    // again.
    return copyTo(reinterpret_cast<PySettings<Values>*>(value)->values, *camera) ? 0 : -1;
}

// ---- qorv.CameraObject ----

PyObject* newCamera(PyTypeObject*, PyObject*, PyObject*)
{
    // Calling qorv.CameraObject() is not like calling a settings type: it creates a real camera
    // and adds it to the open scene at once, so it needs a scene and raises RuntimeError without
    // one.
    Scene* scene = cameraEditorScene();
    if (!scene)
        return PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
    // The smart reference holds the new camera while it is named, added and wrapped.
    SmartReference<SceneObject> camera(new CameraSceneObject(scene));
    camera->name = "Camera";
    scene->addObject(camera);
    return PyUtils::toPyObject(camera.get());
}

PyObject* getCameraMode(PyObject* self, void*)
{
    CameraSceneObject* c = resolveCamera(self);
    return c ? PyUtils::toPyObject(c->view.isOrthographic() ? "orthographic" : "perspective") : nullptr;
}

int setCameraMode(PyObject* self, PyObject* value, void*)
{
    CameraSceneObject* c = resolveCamera(self);
    std::string text;
    if (!c || !PyUtils::fromPyObject(value, &text))
        return -1;
    // Case is ignored on a write, so "Perspective" is accepted, while a read gives the lower-case
    // form.
    if (strcasecmp(text.c_str(), "perspective") == 0)
        c->view.projection = View::kPerspective;
    else if (strcasecmp(text.c_str(), "orthographic") == 0)
        c->view.projection = View::kOrthographic;
    return 0;
}

// Serves the plain float fields of View: fov, orthoScale and nearPlaneScale.
template <float View::*Member>
PyObject* getViewValue(PyObject* self, void*)
{
    CameraSceneObject* c = resolveCamera(self);
    return c ? PyUtils::toPyObject(c->view.*Member) : nullptr;
}

template <float View::*Member>
int setViewValue(PyObject* self, PyObject* value, void*)
{
    CameraSceneObject* c = resolveCamera(self);
    float number = 0.0f;
    if (!c || !PyUtils::fromPyObject(value, &number))
        return -1;
    c->view.*Member = number;
    // Decided at compile time: only the setter for fov contains this call, which lets the camera
    // react to the new angle. The other two just store their number.
    if constexpr (Member == &View::fieldOfView)
        CameraSceneObject::onChangeFOV(nullptr, c);
    return 0;
}

PyObject* getOrbitRadius(PyObject* self, void*)
{
    CameraSceneObject* c = resolveCamera(self);
    return c ? PyUtils::toPyObject(c->orbitRadius) : nullptr;
}

int setOrbitRadius(PyObject* self, PyObject* value, void*)
{
    CameraSceneObject* c = resolveCamera(self);
    float number = 0.0f;
    if (!c || !PyUtils::fromPyObject(value, &number))
        return -1;
    // Stored as given; nearLimit and farLimit are not applied at this point.
    c->orbitRadius = number;
    return 0;
}

PyObject* getFocalLength(PyObject* self, void*)
{
    CameraSceneObject* c = resolveCamera(self);
    // Worked out from the view, not read from the camera's focalLength field, so it also reflects
    // a field of view that was set directly.
    return c ? PyUtils::toPyObject(c->view.getFocalLength(0.0f)) : nullptr;
}

int setFocalLength(PyObject* self, PyObject* value, void*)
{
    CameraSceneObject* c = resolveCamera(self);
    float number = 0.0f;
    if (!c || !PyUtils::fromPyObject(value, &number))
        return -1;
    c->focalLength = number;
    // Storing the number is not enough, because getFocalLength asks the view; the callback is
    // there to act on the stored value and so must come after it.
    CameraSceneObject::onChangeFocalLength(nullptr, c);
    return 0;
}

// Each of these pairs names a value struct and a Python type that belong together. They must
// match, since getSettings casts the object made by the type to PySettings of that struct.
PyObject* getLimits(PyObject* self, void*) { return getSettings<LimitsValues>(self, &PyCameraLimitsType); }
int setLimits(PyObject* self, PyObject* value, void*) { return setSettings<LimitsValues>(self, value, &PyCameraLimitsType); }
PyObject* getLens(PyObject* self, void*) { return getSettings<LensValues>(self, &PyCameraLensType); }
int setLens(PyObject* self, PyObject* value, void*) { return setSettings<LensValues>(self, value, &PyCameraLensType); }
PyObject* getPostEffect(PyObject* self, void*) { return getSettings<PostValues>(self, &PyCameraPostEffectType); }
int setPostEffect(PyObject* self, PyObject* value, void*)
{
    return setSettings<PostValues>(self, value, &PyCameraPostEffectType);
}

// The common body of loadPostEffect and savePostEffect; the flag picks the direction and the error
// text.
PyObject* postEffectFile(PyObject* self, PyObject* args, bool load)
{
    CameraSceneObject* c = resolveCamera(self);
    if (!c)
        return nullptr;
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s", &path))
        return nullptr;
    // path points into the string held by args and is not owned here; the path that is opened is
    // the one scriptPath makes from it.
    const std::string file = PyUtils::scriptPath(path);
    const bool done = load ? c->getPostEffect().fromFile(file.c_str()) : c->getPostEffect().toFile(file.c_str());
    // Whatever the reason for the failure, reading or writing, the script sees FileNotFoundError.
    if (!done)
        return PyUtils::raise(PyExc_FileNotFoundError, load ? "Can't load post effect!" : "Can't save post effect!");
    Py_RETURN_NONE;
}

PyObject* loadPostEffect(PyObject* self, PyObject* args) { return postEffectFile(self, args, true); }
PyObject* savePostEffect(PyObject* self, PyObject* args) { return postEffectFile(self, args, false); }

PyGetSetDef sCameraGetSet[] = {
    {"mode", &getCameraMode, &setCameraMode, "mode: str\n\n\"perspective\" or \"orthographic\"; other texts change nothing.", nullptr},
    {"fov", &getViewValue<&View::fieldOfView>, &setViewValue<&View::fieldOfView>,
     "fov: float\n\nThe vertical field of view, degrees.", nullptr},
    {"orbitRadius", &getOrbitRadius, &setOrbitRadius, "orbitRadius: float\n\nThe distance to the orbit pivot.", nullptr},
    {"orthoScale", &getViewValue<&View::orthoHeight>, &setViewValue<&View::orthoHeight>,
     "orthoScale: float\n\nThe height the orthographic view shows.", nullptr},
    {"focalLength", &getFocalLength, &setFocalLength,
     "focalLength: float\n\nThe focal length in millimetres on a 24 mm high film.", nullptr},
    {"nearPlaneScale", &getViewValue<&View::nearScale>, &setViewValue<&View::nearScale>,
     "nearPlaneScale: float\n\nThe scale of the automatic near plane.", nullptr},
    {"limits", &getLimits, &setLimits, "limits: qorv.CameraLimits\n\nThe navigation limits; assign one to copy it in.", nullptr},
    {"lens", &getLens, &setLens, "lens: qorv.CameraLens\n\nSafe frame, depth of field, distortion, flare and motion blur; assign one to copy it in.", nullptr},
    {"postEffect", &getPostEffect, &setPostEffect,
     "postEffect: qorv.CameraPostEffect\n\nTone mapping and image adjustments; assign one to copy it in (colour curves stay).",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sCameraMethods[] = {
    {"loadPostEffect", &loadPostEffect, METH_VARARGS, "loadPostEffect(path: str)\n\nReads the camera's post effect from a preset file."},
    {"savePostEffect", &savePostEffect, METH_VARARGS, "savePostEffect(path: str)\n\nWrites the camera's post effect to a preset file."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject makeCameraType()
{
    // With PyTransformObjectType as its base, the type inherits what that offers, and the tables
    // set below add only the camera's own attributes and methods.
    PyTypeObject type = PyUtils::sceneObjectType<CameraWrapper>("qorv.CameraObject", "Camera Object", &PyTransformObjectType);
    type.tp_getset = sCameraGetSet;
    type.tp_methods = sCameraMethods;
    type.tp_new = &newCamera;
    return type;
}

// The viewport camera that frameObject and frameScene move; null with RuntimeError set.
CameraSceneObject* framingCamera()
{
    // Starts from viewportCamera as getCamera does, so framing moves the same camera that
    // getCamera hands to the script.
    CameraSceneObject* camera = viewportCamera();
    if (!camera) {
        PyUtils::raise(PyExc_RuntimeError, "There is no viewport camera to frame with");
        return nullptr;
    }
    // A locked camera raises instead of being passed over, so the script learns that the view has
    // not moved.
    if (camera->flags & SceneObject::FlagLocked) {
        PyUtils::raise(PyExc_RuntimeError, "The viewport camera is locked");
        return nullptr;
    }
    return camera;
}

}  // namespace

// The types keep pointers to the attribute and method tables defined above, so those tables must
// live as long as the types do.
PyTypeObject PyCameraObjectType = makeCameraType();
PyTypeObject PyCameraLimitsType = makeSettingsType<LimitsValues>("qorv.CameraLimits", "Camera Limits", sLimitsGetSet);
PyTypeObject PyCameraLensType = makeSettingsType<LensValues>("qorv.CameraLens", "Camera Lens", sLensGetSet);
PyTypeObject PyCameraPostEffectType =
    makeSettingsType<PostValues>("qorv.CameraPostEffect", "Camera Post Effect", sPostGetSet);

namespace pycamera {

PyObject* getCamera(PyObject*, PyObject*)
{
    return PyUtils::toPyObject(static_cast<const SceneObject*>(viewportCamera()));
}

PyObject* setCamera(PyObject*, PyObject* args)
{
    PyObject* wrapper = nullptr;
    // "O!" raises TypeError for anything but a qorv.CameraObject or a subclass, which the casts to
    // CameraWrapper below depend on. The reference is borrowed from args.
    if (!PyArg_ParseTuple(args, "O!", &PyCameraObjectType, &wrapper))
        return nullptr;
    // A camera can be gone in two ways with different results: a wrapper already marked invalid
    // raises, while an id that the current scene no longer has is passed over below and the script
    // gets None.
    if (!reinterpret_cast<CameraWrapper*>(wrapper)->valid)
        return PyUtils::raise(PyExc_ReferenceError, "The Scene Object doesn't exist anymore");
    Scene* scene = cameraEditorScene();
    SceneObject* found = scene ? scene->findObjectByID(reinterpret_cast<CameraWrapper*>(wrapper)->id) : nullptr;
    // A camera deleted meanwhile leaves the current one.
    if (!scene || !found || found->getType() != CameraSceneObject::kType)
        Py_RETURN_NONE;
    auto* camera = static_cast<CameraSceneObject*>(found);
    // Chooses between viewport and scene in the same way as viewportCamera, so setCamera changes
    // the place that getCamera looks at.
    if (ViewportScene* viewport = currentSceneViewport()) {
        viewport->setCurrentCamera(camera);
        // The viewport finds its camera by this name when a scene is opened, and the
        // workspace keeps it: the saved scene opens looking through this camera.
        viewport->updateDefaultCameraName();
    } else {
        scene->camera = camera;
    }
    Py_RETURN_NONE;
}

PyObject* frameObject(PyObject*, PyObject* args)
{
    PyObject* wrapper = nullptr;
    if (!PyArg_ParseTuple(args, "O", &wrapper))
        return nullptr;
    SceneObject* object = nullptr;
    // Resolved before the camera, so a bad argument is reported even when there is no viewport
    // camera.
    if (!PyUtils::fromPyObject(wrapper, &object))
        return nullptr;
    CameraSceneObject* camera = framingCamera();
    if (!camera)
        return nullptr;
    AxisBounds box;
    // The second pass, with the first flag set, runs only if this one finds no valid box. An
    // object without bounds in either pass leaves the camera where it is and raises nothing.
    object->getBoundsDeep(box, false, true);
    if (!box.isValid())
        object->getBoundsDeep(box, true, true);
    if (box.isValid())
        camera->frameBounds(box);
    Py_RETURN_NONE;
}

PyObject* frameScene(PyObject*, PyObject*)
{
    CameraSceneObject* camera = framingCamera();
    if (!camera)
        return nullptr;
    AxisBounds box;
    // Uses the scene the camera belongs to. If no valid bounds are found there, the camera stays
    // put and the call still returns None.
    camera->scene->findBounds(box);
    if (box.isValid())
        camera->frameBounds(box);
    Py_RETURN_NONE;
}

PyObject* setRenderMethod(PyObject*, PyObject* args)
{
    int method = 0;
    if (!PyArg_ParseTuple(args, "i", &method))
        return nullptr;
    // The method number is a position in this sorted list, so the list's length sets the upper
    // limit for the check that follows.
    const std::vector<uint32_t>& modes = VPTool::getSortedRenderModes();
    if (method < 0 || size_t(method) >= modes.size())
        return PyUtils::raise(PyExc_ValueError, "the render method is 0 (raster), 1 (hybrid) or 2 (ray tracing)");
    // As a click on the mode in the tool bar. The scene's render object keeps the method
    // whether or not a bar is there or has its modes yet: viewports take it while no
    // mode is lit, a bar built later lights it, and final renders render with it.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    RenderSceneObject* render = scene ? scene->render : nullptr;
    // Without a scene or a render object nothing is stored, yet the tool bar is still told and the
    // script gets None.
    if (render)
        render->renderOptions.renderer = method;
    // The bar is given the mode's entry from the list, whereas the render options took the
    // position: for method 1 that is modes[1] here and 1 above.
    if (ToolBar* bar = Editor::Main ? Editor::Main->getWindow<ToolBar>("toolbar") : nullptr)
        bar->selectRenderMode(modes[size_t(method)]);
    // The render panel shows the chosen method's settings.
    if (render)
        render->refreshGUI();
    Py_RETURN_NONE;
}

}  // namespace pycamera

}  // namespace qorv
