// qorv.RenderOptions: a copy of the render object's render settings and watermark with a
// link to it. Every read refreshes the copy from the render object; every write changes
// the copy and writes all of it back. A detached copy (made by calling the type) keeps
// its values to itself until it is assigned to a render object's `options`. Numbers are
// stored as given.

#include "python/PyUtils.h"

#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"

#include <cctype>
#include <string>
#include <type_traits>

namespace qorv {

// The render object keeps its watermark settings as separate members beside renderOptions, so they
// need a record of their own here. The defaults are what a detached copy starts with and what it
// would assign if left unchanged.
struct PyRenderOptionsWatermark {
    bool enabled = true;
    bool dark = false;
    bool colored = true;
    // As fractions of the image, with [0, 0] the top left: {1, 0} is the top right corner.
    float position[2] = {1.0f, 0.0f};
    // A fraction of the image's shorter side: for 1920 by 1080 pixels, 0.15 gives 162 pixels.
    float size = 0.15f;
};

// Holds values, not pointers into the render object, so a copy stays readable as memory when the
// object is deleted. The link is the parent wrapper, which is resolved again at each access.
struct PyRenderOptionsObject {
    PyObject_HEAD
    PyObject* parent = nullptr;  // the qorv.RenderObject, owned; null: detached
    // A whole SceneRenderOptions, default constructed for a detached copy and overwritten at each
    // refresh of an attached one.
    SceneRenderOptions options;
    PyRenderOptionsWatermark watermark;

    // Gives back the reference taken in newAttachedRenderOptions; a detached copy has none.
    ~PyRenderOptionsObject() { Py_XDECREF(parent); }
};

// Copies a render options object into its render object (or the reverse); used by
// qorv.RenderObject.options too.
void copyRenderOptionsTo(const PyObject* self, RenderSceneObject& render)
{
    // No type check is made, so the caller must know that `self` is a qorv.RenderOptions.
    const auto* o = reinterpret_cast<const PyRenderOptionsObject*>(self);
    // Struct assignment, so a field added to SceneRenderOptions is carried along. A new watermark
    // field is not: it has to be added here, in copyRenderOptionsFrom and in the record above.
    render.renderOptions = o->options;
    render.watermarkEnabled = o->watermark.enabled;
    render.watermarkDark = o->watermark.dark;
    render.watermarkColored = o->watermark.colored;
    render.watermarkPosition[0] = o->watermark.position[0];
    render.watermarkPosition[1] = o->watermark.position[1];
    render.watermarkSize = o->watermark.size;
}

// The reverse of copyRenderOptionsTo, and the two must cover the same fields: one left out here
// would be written back with the copy's old value at the next write. Everything in the copy is
// overwritten, so a change not yet written back is lost.
void copyRenderOptionsFrom(PyObject* self, const RenderSceneObject& render)
{
    auto* o = reinterpret_cast<PyRenderOptionsObject*>(self);
    o->options = render.renderOptions;
    o->watermark.enabled = render.watermarkEnabled;
    o->watermark.dark = render.watermarkDark;
    o->watermark.colored = render.watermarkColored;
    o->watermark.position[0] = render.watermarkPosition[0];
    o->watermark.position[1] = render.watermarkPosition[1];
    o->watermark.size = render.watermarkSize;
}

// The properties window shows the first selected object; selecting the render object
// again when it is first rebuilds the window with the values a script just wrote. Used
// by the camera and pass entries of qorv.RenderObject too.
void reselectRenderObject(RenderSceneObject& render)
{
    // Without an editor, a scene window or an outline there is nothing to rebuild, and the
    // function returns quietly. The values have been stored by then, so scripts work without these
    // windows.
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    SceneOutline* outline = window ? window->getOutline() : nullptr;
    if (!outline || !render.scene)
        return;
    outline->followScene(false);  // a script's own selection calls write only the editor's ids
    const std::vector<SmartReference<SceneObject>>& selection = render.scene->selection;
    // Only the front of the selection counts. With a camera first and the render object second,
    // the window shows the camera and is left alone.
    if (!selection.empty() && selection.front().get() == &render)
        outline->select(&render, false, false);
}

namespace {

using Self = PyRenderOptionsObject;

// Expects a non-null parent; both callers deal with detached copies before they come here.
RenderSceneObject* renderOptionsParent(Self* o)
{
    return static_cast<RenderSceneObject*>(PyUtils::getSceneObjectOfType(o->parent, RenderSceneObject::kType));
}

// 1 refreshed, 0 detached, -1 the render object is gone (error raised).
int refreshRenderOptions(PyObject* self)
{
    auto* o = reinterpret_cast<Self*>(self);
    // Tested before the lookup so that a detached copy is told apart from one whose render object
    // has gone: the first is a normal state, the second an error.
    if (!o->parent)
        return 0;
    RenderSceneObject* render = renderOptionsParent(o);
    if (!render)
        return -1;
    // Replaces the whole copy. Setters must therefore refresh first and change their field
    // afterwards, or this line would wipe out the new value.
    copyRenderOptionsFrom(self, *render);
    return 1;
}

// 0 written back or detached, -1 the render object is gone (error raised).
int writeBackRenderOptions(PyObject* self)
{
    auto* o = reinterpret_cast<Self*>(self);
    // The change stays in the copy, which setRenderOptions can later store in a render object.
    if (!o->parent)
        return 0;
    RenderSceneObject* render = renderOptionsParent(o);
    if (!render)
        return -1;
    // Writes every field, not just the changed one, which is right only straight after a refresh.
    // Say copies A and B share a render object and A sets shadowBias: if B then set drawWireframe
    // without refreshing, its old shadowBias would undo A's.
    copyRenderOptionsTo(self, *render);
    // Follows the copy so that the properties window is rebuilt from the values just written.
    reselectRenderObject(*render);
    return 0;
}

// These small functions are passed as the `Group` template argument. They return references,
// because the setters assign through them into the copy itself; a returned value would be changed
// and thrown away.
SceneRenderOptions& groupScene(Self& o) { return o.options; }
AmbientOcclusionOptions& groupOcclusion(Self& o) { return o.options.occlusion; }
DenoiseOptions& groupDenoise(Self& o) { return o.options.denoise; }
ComponentModeOptions& groupComponent(Self& o) { return o.options.componentOptions; }
// The one group here that lies outside `options`; it lets watermark rows use the same templates as
// the rest.
PyRenderOptionsWatermark& groupWatermark(Self& o) { return o.watermark; }

// A stored value; `Member` is a member of the record `Group` picks. Detached reads give
// None.
template <auto Group, auto Member>
PyObject* getMember(PyObject* self, void*)
{
    // The three results must be kept apart: -1 has an error set and must return null, while 0 is a
    // valid read that gives None.
    const int state = refreshRenderOptions(self);
    if (state < 0)
        return nullptr;
    if (state == 0)
        Py_RETURN_NONE;
    // Read from the copy after the refresh, so changes made in the editor since the last access
    // are seen.
    return PyUtils::toPyObject(Group(*reinterpret_cast<Self*>(self)).*Member);
}
// The common setter order is convert, refresh, change, write back. The setters below for flips,
// strengths and names follow it too.
template <auto Group, auto Member>
int setMember(PyObject* self, PyObject* value, void*)
{
    auto& field = Group(*reinterpret_cast<Self*>(self)).*Member;
    // A local of the field's own type selects the right fromPyObject conversion. Converting
    // straight into the field would not do, since the refresh in the next line overwrites the
    // copy.
    std::remove_reference_t<decltype(field)> converted = field;
    // Conversion is on the left of the `||`, so a value of the wrong type is refused without
    // touching the copy or looking up the render object.
    if (!PyUtils::fromPyObject(value, &converted) || refreshRenderOptions(self) < 0)
        return -1;
    Group(*reinterpret_cast<Self*>(self)).*Member = converted;
    // For a detached copy this returns 0 at once, so the same setter serves both states.
    return writeBackRenderOptions(self);
}

// The same, with fixed detached answers (flips, fog and denoise strengths, anisotropy).
template <auto Group, auto Member, int DetachedTimes10>
PyObject* getScalar(PyObject* self, void*)
{
    // Refreshes as getMember does; the two differ only in what a detached copy answers.
    const int state = refreshRenderOptions(self);
    if (state < 0)
        return nullptr;
    using T = std::remove_cvref_t<decltype(Group(*reinterpret_cast<Self*>(self)).*Member)>;
    if (state == 0) {
        if constexpr (std::is_same_v<T, bool>)
            return PyUtils::toPyObject(false);
        else
            return PyUtils::toPyObject(float(DetachedTimes10) / 10.0f);
    }
    return PyUtils::toPyObject(Group(*reinterpret_cast<Self*>(self)).*Member);
}

// Returns a pointer so that the getter and the setter can share it. The axis indexes the flip
// array: 0 for X, 1 for Y and 2 for Z, as the three property rows use it.
bool* normalFlip(Self& o, int axis) { return &o.options.componentOptions.norFlip[axis]; }

template <int Axis>
PyObject* getNormalFlip(PyObject* self, void*)
{
    const int state = refreshRenderOptions(self);
    if (state < 0)
        return nullptr;
    // The `state > 0` test comes first, so a detached copy reads as False whatever its flag holds.
    return PyUtils::toPyObject(state > 0 && *normalFlip(*reinterpret_cast<Self*>(self), Axis));
}
template <int Axis>
int setNormalFlip(PyObject* self, PyObject* value, void*)
{
    bool flag = false;
    // The flag is already in a local when the refresh replaces the copy, and the line below then
    // sets it on top of the fresh values.
    if (!PyUtils::fromPyObject(value, &flag) || refreshRenderOptions(self) < 0)
        return -1;
    *normalFlip(*reinterpret_cast<Self*>(self), Axis) = flag;
    return writeBackRenderOptions(self);
}

// The hybrid denoise strengths: direct, diffuse GI, specular.
template <int Which>
PyObject* getHybridDenoiseStrength(PyObject* self, void*)
{
    const int state = refreshRenderOptions(self);
    if (state < 0)
        return nullptr;
    // A detached copy answers 1.0, not the strength it holds. A strength set on it is still kept
    // and goes along when the copy is assigned to a render object.
    return PyUtils::toPyObject(state > 0 ? reinterpret_cast<Self*>(self)->options.hybridFilter.strengths[Which] : 1.0f);
}
// `Which` is the index into the strengths array and must be the one the row's getter uses: 0
// direct, 1 diffuse, 2 specular.
template <int Which>
int setHybridDenoiseStrength(PyObject* self, PyObject* value, void*)
{
    float strength = 0.0f;
    if (!PyUtils::fromPyObject(value, &strength) || refreshRenderOptions(self) < 0)
        return -1;
    reinterpret_cast<Self*>(self)->options.hybridFilter.strengths[Which] = strength;
    return writeBackRenderOptions(self);
}

// Serves the `hybridDenoise` switch; the strengths beside it are an array and need the indexed
// functions above.
HybridFilterOptions& groupHybridFilter(Self& o) { return o.options.hybridFilter; }

// ---- Enumerations ----

struct RenderOptionsEnum {
    // The position is the number stored in the setting, so the order must not change. Getter and
    // setter both rely on there being three names.
    const char* names[3];
    // Out-of-range values read as the middle name (true) or as "" (false); detached
    // reads give None (true) or "" (false).
    bool middleFallback;
};

// With the fallback on, a stored renderer of 7 reads as "Hybrid", the middle name.
const RenderOptionsEnum kRendererEnum = {{"Raster", "Hybrid", "Ray tracing"}, true};
const RenderOptionsEnum kShadowEnum = {{"Low", "High", "Mega"}, true};
const RenderOptionsEnum kOcclusionEnum = {{"Disabled", "Screen", "Raytraced"}, true};
// With the fallback off, an out-of-range number reads as "", so a script can tell that the value
// has no name.
const RenderOptionsEnum kNormalSpaceEnum = {{"Object", "Tangent", "View"}, false};
// Shared by `positionNormalization` and `depthNormalization`; a change here affects both.
const RenderOptionsEnum kNormalizationEnum = {{"Bounding Sphere", "Bounding Box", "Disabled"}, false};
const RenderOptionsEnum kDenoiseModeEnum = {{"off", "cpu", "gpu"}, false};
const RenderOptionsEnum kDenoiseQualityEnum = {{"low", "medium", "high"}, false};
const RenderOptionsEnum kLightSamplingEnum = {{"Low", "Medium", "High"}, true};

// The unsigned char cast keeps std::tolower defined for bytes above 127, which a signed char would
// pass as negative numbers.
std::string renderOptionsLower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Enum is a pointer template argument, so the table must be an object with static storage, as the
// constants above are.
template <auto Group, auto Member, const RenderOptionsEnum* Enum>
PyObject* getEnum(PyObject* self, void*)
{
    const int state = refreshRenderOptions(self);
    if (state < 0)
        return nullptr;
    if (state == 0) {
        // The same flag that governs out-of-range values also picks the detached answer, so a
        // table cannot choose the two separately.
        if (Enum->middleFallback)
            Py_RETURN_NONE;
        return PyUtils::toPyObject("");
    }
    // The cast brings the differently typed members to one signed type, so the range test below
    // can also catch negative numbers.
    const int32_t value = int32_t(Group(*reinterpret_cast<Self*>(self)).*Member);
    // Value 1 of a fallback table is sent on to the last line, which returns the same middle name.
    // For kShadowEnum, 0 gives "Low", 2 gives "Mega", and 1 or 9 gives "High".
    if (value >= 0 && value <= 2 && (!Enum->middleFallback || value != 1))
        return PyUtils::toPyObject(Enum->names[value]);
    return PyUtils::toPyObject(Enum->middleFallback ? Enum->names[1] : "");
}
template <auto Group, auto Member, const RenderOptionsEnum* Enum>
int setEnum(PyObject* self, PyObject* value, void*)
{
    std::string name;
    // The name is held in a local string across the refresh and matched afterwards, so the number
    // lands in the fresh copy.
    if (!PyUtils::fromPyObject(value, &name) || refreshRenderOptions(self) < 0)
        return -1;
    name = renderOptionsLower(name);
    // Both sides are lowered here because these tables hold mixed case: "ray TRACING" matches "Ray
    // tracing" and stores 2. When nothing matches, the field keeps the refreshed value and the
    // write back returns success.
    for (int32_t i = 0; i < 3; ++i)
        if (name == renderOptionsLower(Enum->names[i]))
            Group(*reinterpret_cast<Self*>(self)).*Member =
                std::remove_reference_t<decltype(Group(*reinterpret_cast<Self*>(self)).*Member)>(i);
    return writeBackRenderOptions(self);
}

// ---- Lists of floats ----

float* wireframeColor(Self& o) { return o.options.wireframeColor; }
// Returning a pointer loses the array's length, so the Count in the property row has to match the
// array: 4 for the wireframe colour, 3 here and 2 for the watermark position.
float* occlusionColor(Self& o) { return o.options.occlusionColor; }
float* watermarkPosition(Self& o) { return o.watermark.position; }

// Gives a new Python list of floats at each read. Changing an element, as in
// `options.wireframeColor[0] = 1.0`, alters that list alone; the script has to assign a whole list
// to change the setting.
template <auto Values, int Count>
PyObject* getList(PyObject* self, void*)
{
    const int state = refreshRenderOptions(self);
    if (state < 0)
        return nullptr;
    if (state == 0)
        Py_RETURN_NONE;
    const float* values = Values(*reinterpret_cast<Self*>(self));
    PyObject* list = PyList_New(Count);
    // The `list &&` test skips the loop when the list could not be made, and the null is then
    // returned with Python's error set. PyList_SET_ITEM takes over each new float, so none is
    // released here.
    for (int i = 0; list && i < Count; ++i)
        PyList_SET_ITEM(list, i, PyFloat_FromDouble(values[i]));
    return list;
}
template <auto Values, int Count>
int setList(PyObject* self, PyObject* value, void*)
{
    // Null stands for `del`. A tuple is refused even with the right length, and so is a list with
    // one number too many or too few, which keeps the loop below within both arrays.
    if (!value || !PyList_Check(value) || PyList_GET_SIZE(value) != Count) {
        PyErr_Format(PyExc_TypeError, "expected a list of %d numbers", Count);
        return -1;
    }
    // Must come before the loop, which writes straight into the copy; a later refresh would
    // replace the new numbers.
    if (refreshRenderOptions(self) < 0)
        return -1;
    float* values = Values(*reinterpret_cast<Self*>(self));
    for (int i = 0; i < Count; ++i)
        if (!PyUtils::fromPyObject(PyList_GET_ITEM(value, i), &values[i]))
            return -1;
    return writeBackRenderOptions(self);
}

// Arguments are ignored, and parent stays null, which is what makes the copy detached.
PyObject* newRenderOptions(PyTypeObject* type, PyObject*, PyObject*) { return type->tp_alloc(type, 0); }

// For rows whose getter and setter need nothing beyond a group and a member, so the two cannot
// drift apart. `name` and `doc` must be string literals, because the doc text is joined from them
// at compile time.
#define QORV_RO_MEMBER(name, group, member, doc) \
    {name, &getMember<group, member>, &setMember<group, member>, "\"" name "\": " doc, nullptr}

using SRO = SceneRenderOptions;
using AO = AmbientOcclusionOptions;
using DN = DenoiseOptions;
using CV = ComponentModeOptions;
using WM = PyRenderOptionsWatermark;

// The Python names do not all follow the members: `shadowCascadeDistance` reads
// rasterShadowCascadeBias, for example, so go by the member pointer. In rows written out by hand,
// both functions must name the same group, member and table. The all-null row ends the table and
// must stay last.
PyGetSetDef sRenderOptionsGetSet[] = {
    QORV_RO_MEMBER("drawWireframe", &groupScene, &SRO::drawWireframe, "bool\n\nDraw mesh wireframes."),
    {"wireframeColor", &getList<&wireframeColor, 4>, &setList<&wireframeColor, 4>,
     "wireframeColor: List[float]\n\nThe wireframe colour, RGBA.", nullptr},
    {"shadowQuality", &getEnum<&groupScene, &SRO::shadowQuality, &kShadowEnum>,
     &setEnum<&groupScene, &SRO::shadowQuality, &kShadowEnum>, "shadowQuality: str\n\n\"Low\", \"High\" or \"Mega\".",
     nullptr},
    QORV_RO_MEMBER("rasterUseShadowCascades", &groupScene, &SRO::rasterUseShadowCascades,
                   "bool\n\nCascaded shadow maps for directional lights."),
    QORV_RO_MEMBER("shadowCascadeDistance", &groupScene, &SRO::rasterShadowCascadeBias, "float\n\nCascade distance."),
    QORV_RO_MEMBER("shadowBias", &groupScene, &SRO::rasterShadowBias, "float\n\nRaster shadow offset."),
    QORV_RO_MEMBER("occludeAmbient", &groupOcclusion, &AO::occludeAmbient, "bool\n\nOcclusion darkens ambient light."),
    QORV_RO_MEMBER("occludeDiffuse", &groupOcclusion, &AO::occludeDiffuse, "bool\n\nOcclusion darkens diffuse light."),
    QORV_RO_MEMBER("occludeSpecular", &groupOcclusion, &AO::occludeSpecular,
                   "bool\n\nOcclusion darkens specular light."),
    QORV_RO_MEMBER("occlusionStrength", &groupOcclusion, &AO::occlusionStrength, "float\n\nScreen occlusion strength."),
    QORV_RO_MEMBER("occlusionSize", &groupOcclusion, &AO::occlusionSize, "float\n\nScreen occlusion radius."),
    {"occlusionMode", &getEnum<&groupScene, &SRO::occlusionMode, &kOcclusionEnum>,
     &setEnum<&groupScene, &SRO::occlusionMode, &kOcclusionEnum>,
     "occlusionMode: str\n\n\"Disabled\", \"Screen\" or \"Raytraced\".", nullptr},
    {"occlusionColor", &getList<&occlusionColor, 3>, &setList<&occlusionColor, 3>,
     "occlusionColor: List[float]\n\nThe occlusion colour, RGB.", nullptr},
    QORV_RO_MEMBER("useReflections", &groupScene, &SRO::rasterUseScreenReflection, "bool\n\nLocal reflections."),
    QORV_RO_MEMBER("reflectDiffuse", &groupScene, &SRO::rasterUseScreenDiffuse, "bool\n\nLocal diffuse."),
    QORV_RO_MEMBER("reflectionIntensity", &groupScene, &SRO::rasterScreenReflectionBrightness,
                   "float\n\nReflection intensity."),
    QORV_RO_MEMBER("reflectionDiffuseIntensity", &groupScene, &SRO::rasterScreenDiffuseBrightness,
                   "float\n\nDiffuse intensity."),
    QORV_RO_MEMBER("reflectionDiffuseDistance", &groupScene, &SRO::rasterScreenDiffuseDistance,
                   "float\n\nDiffuse distance."),
    {"renderer", &getEnum<&groupScene, &SRO::renderer, &kRendererEnum>,
     &setEnum<&groupScene, &SRO::renderer, &kRendererEnum>, "renderer: str\n\n\"Raster\", \"Hybrid\" or \"Ray tracing\".",
     nullptr},
    QORV_RO_MEMBER("rayTraceCaustics", &groupScene, &SRO::raytraceCaustics, "int\n\nCaustics: 0 coarse to 2 fine."),
    QORV_RO_MEMBER("rayTraceAdvancedSampling", &groupScene, &SRO::raytraceAdvancedSampling,
                   "bool\n\nAdvanced light sampling."),
    QORV_RO_MEMBER("rayTraceBounces", &groupScene, &SRO::raytraceReflectionBounceCount, "unsigned int\n\nBounces."),
    QORV_RO_MEMBER("rayTraceTransmissionBounces", &groupScene, &SRO::raytraceTransmissionBounceCount,
                   "unsigned int\n\nTransmission bounces."),
    QORV_RO_MEMBER("rayTraceDirectRadianceClamp", &groupScene, &SRO::raytraceDirectRadianceClamp,
                   "float\n\nDirect radiance clamp."),
    QORV_RO_MEMBER("rayTraceIndirectRadianceClamp", &groupScene, &SRO::raytraceIndirectRadianceClamp,
                   "float\n\nIndirect radiance clamp."),
    QORV_RO_MEMBER("rayTraceDiffuseIntensity", &groupScene, &SRO::raytraceDiffuseIntensity,
                   "float\n\nDiffuse intensity."),
    QORV_RO_MEMBER("rayTraceReflectionIntensity", &groupScene, &SRO::raytraceReflectionIntensity,
                   "float\n\nReflection intensity."),
    QORV_RO_MEMBER("rayTraceSampleAccumulation", &groupScene, &SRO::raytraceAccumFrameCount,
                   "int\n\nSamples accumulated in the viewport."),
    QORV_RO_MEMBER("rayTraceDenoiseTemporal", &groupDenoise, &DN::rayTraceDenoiseTemporal,
                   "bool\n\nTemporal denoising."),
    {"rayTraceDenoiseMode", &getEnum<&groupDenoise, &DN::rayTraceDenoiseMode, &kDenoiseModeEnum>,
     &setEnum<&groupDenoise, &DN::rayTraceDenoiseMode, &kDenoiseModeEnum>,
     "rayTraceDenoiseMode: str\n\n\"off\", \"cpu\" or \"gpu\".", nullptr},
    {"rayTraceDenoiseQuality", &getEnum<&groupDenoise, &DN::rayTraceDenoiseQuality, &kDenoiseQualityEnum>,
     &setEnum<&groupDenoise, &DN::rayTraceDenoiseQuality, &kDenoiseQualityEnum>,
     "rayTraceDenoiseQuality: str\n\n\"low\", \"medium\" or \"high\".", nullptr},
    {"rayTraceDenoiseStrength", &getScalar<&groupDenoise, &DN::rayTraceDenoiseStrength, 10>,
     &setMember<&groupDenoise, &DN::rayTraceDenoiseStrength>,
     "rayTraceDenoiseStrength: float\n\nDenoise strength, 0.0 to 1.0.", nullptr},
    {"rayTraceVolumetricFogAnisotropy", &getScalar<&groupScene, &SRO::rayTraceVolumetricFogAnisotropy, 5>,
     &setMember<&groupScene, &SRO::rayTraceVolumetricFogAnisotropy>,
     "rayTraceVolumetricFogAnisotropy: float\n\nVolumetric fog anisotropy, -1.0 to 1.0.", nullptr},
    // The hybrid renderer's: the lighting panel's, its viewport drawer's and its denoise
    // drawer's settings, named as the ray tracer's are.
    QORV_RO_MEMBER("hybridGI", &groupScene, &SRO::hRtGI, "bool\n\nRay-traced global illumination."),
    QORV_RO_MEMBER("hybridReflections", &groupScene, &SRO::hRtR, "bool\n\nRay-traced reflections."),
    QORV_RO_MEMBER("hybridRefraction", &groupScene, &SRO::hRtRfr,
                   "bool\n\nRay-traced refraction (off: refractive meshes are rasterised)."),
    QORV_RO_MEMBER("hybridBounces", &groupScene, &SRO::hDBC, "int\n\nDiffuse bounces (the renderer traces at most 16)."),
    QORV_RO_MEMBER("hybridSpecularBounces", &groupScene, &SRO::hSBC,
                   "int\n\nSpecular bounces (the renderer traces at most 16)."),
    QORV_RO_MEMBER("hybridRefractionBounces", &groupScene, &SRO::hRBC,
                   "int\n\nRefraction bounces (the renderer traces at most 16)."),
    QORV_RO_MEMBER("hybridDirectRadianceClamp", &groupScene, &SRO::hDClamp, "float\n\nDirect lighting clamp."),
    QORV_RO_MEMBER("hybridIndirectRadianceClamp", &groupScene, &SRO::hIClamp, "float\n\nIndirect lighting clamp."),
    QORV_RO_MEMBER("hybridShadowBias", &groupScene, &SRO::hShdBias, "float\n\nShadow offset (scene units)."),
    {"hybridLightSamplingQuality", &getEnum<&groupScene, &SRO::hSQ, &kLightSamplingEnum>,
     &setEnum<&groupScene, &SRO::hSQ, &kLightSamplingEnum>,
     "hybridLightSamplingQuality: str\n\n\"Low\", \"Medium\" or \"High\".", nullptr},
    QORV_RO_MEMBER("hybridSampleAccumulation", &groupScene, &SRO::hAcm, "int\n\nSamples accumulated in the viewport."),
    QORV_RO_MEMBER("hybridDenoise", &groupHybridFilter, &HybridFilterOptions::enabled, "bool\n\nHybrid denoising."),
    {"hybridDenoiseDirectStrength", &getHybridDenoiseStrength<0>, &setHybridDenoiseStrength<0>,
     "hybridDenoiseDirectStrength: float\n\nDirect lighting denoise strength, 0.0 to 1.0.", nullptr},
    {"hybridDenoiseDiffuseStrength", &getHybridDenoiseStrength<1>, &setHybridDenoiseStrength<1>,
     "hybridDenoiseDiffuseStrength: float\n\nDiffuse GI denoise strength, 0.0 to 1.0.", nullptr},
    {"hybridDenoiseSpecularStrength", &getHybridDenoiseStrength<2>, &setHybridDenoiseStrength<2>,
     "hybridDenoiseSpecularStrength: float\n\nSpecular denoise strength, 0.0 to 1.0.", nullptr},
    QORV_RO_MEMBER("wireframeCull", &groupComponent, &CV::wireframeCull, "bool\n\nCull back faces of wireframes."),
    QORV_RO_MEMBER("albedoEnergyConservation", &groupComponent, &CV::albedoEnergyConservation,
                   "bool\n\nEnergy-conserving Albedo pass."),
    QORV_RO_MEMBER("depthDither", &groupComponent, &CV::depthDither, "bool\n\nDither the Depth pass."),
    QORV_RO_MEMBER("positionDither", &groupComponent, &CV::positionDither, "bool\n\nDither the Position pass."),
    {"normalSpace", &getEnum<&groupComponent, &CV::norSpace, &kNormalSpaceEnum>,
     &setEnum<&groupComponent, &CV::norSpace, &kNormalSpaceEnum>, "normalSpace: str\n\n\"Object\", \"Tangent\" or \"View\".",
     nullptr},
    {"normalFlipX", &getNormalFlip<0>, &setNormalFlip<0>, "normalFlipX: bool\n\nFlip the Normals pass along X.", nullptr},
    {"normalFlipY", &getNormalFlip<1>, &setNormalFlip<1>, "normalFlipY: bool\n\nFlip along Y.", nullptr},
    {"normalFlipZ", &getNormalFlip<2>, &setNormalFlip<2>, "normalFlipZ: bool\n\nFlip along Z.", nullptr},
    {"positionNormalization", &getEnum<&groupComponent, &CV::posNorm, &kNormalizationEnum>,
     &setEnum<&groupComponent, &CV::posNorm, &kNormalizationEnum>,
     "positionNormalization: str\n\n\"Bounding Sphere\", \"Bounding Box\" or \"Disabled\".", nullptr},
    {"depthNormalization", &getEnum<&groupComponent, &CV::depNorm, &kNormalizationEnum>,
     &setEnum<&groupComponent, &CV::depNorm, &kNormalizationEnum>,
     "depthNormalization: str\n\n\"Bounding Sphere\", \"Bounding Box\" or \"Disabled\".", nullptr},
    {"fogSkyIllumination", &getScalar<&groupScene, &SRO::fogSkyIllumination, 10>,
     &setMember<&groupScene, &SRO::fogSkyIllumination>, "fogSkyIllumination: float\n\nSky light on fog, 0.0 to 1.0.",
     nullptr},
    {"fogLightIllumination", &getScalar<&groupScene, &SRO::fogLightIllumination, 10>,
     &setMember<&groupScene, &SRO::fogLightIllumination>,
     "fogLightIllumination: float\n\nLights on fog, up to 10.0.", nullptr},
    QORV_RO_MEMBER("watermarkEnabled", &groupWatermark, &WM::enabled, "bool\n\nDraw the watermark."),
    QORV_RO_MEMBER("watermarkDark", &groupWatermark, &WM::dark, "bool\n\nThe dark watermark."),
    QORV_RO_MEMBER("watermarkColored", &groupWatermark, &WM::colored, "bool\n\nThe two-tone watermark."),
    QORV_RO_MEMBER("watermarkSize", &groupWatermark, &WM::size, "float\n\nSize relative to the shorter side."),
    {"watermarkPosition", &getList<&watermarkPosition, 2>, &setList<&watermarkPosition, 2>,
     "watermarkPosition: List[float]\n\n[0, 0] the top left, [1, 1] the bottom right of the image.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_RO_MEMBER

// The table is kept by pointer, so it has to be a static array as above; the returned type object
// itself is copied into PyRenderOptionsType.
PyTypeObject makeRenderOptionsType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.RenderOptions";
    // Size, alloc and dealloc must all refer to the struct that the getters cast `self` to.
    type.tp_basicsize = sizeof(PyRenderOptionsObject);
    // Scripts may derive from this type, which is why setRenderOptions uses a type check that also
    // accepts subclasses.
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "Render Options";
    type.tp_alloc = &PyUtils::objectAlloc<PyRenderOptionsObject>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyRenderOptionsObject>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = sRenderOptionsGetSet;
    type.tp_new = &newRenderOptions;
    return type;
}

}  // namespace

// Stands outside the unnamed namespace because qorv.RenderObject checks assigned values against
// it.
PyTypeObject PyRenderOptionsType = makeRenderOptionsType();

// A new copy attached to a qorv.RenderObject wrapper.
PyObject* newAttachedRenderOptions(PyObject* renderObject)
{
    // Allocates directly, since the link is set below by hand and there are no constructor
    // arguments to handle.
    PyObject* object = PyRenderOptionsType.tp_alloc(&PyRenderOptionsType, 0);
    if (!object)
        return nullptr;
    // The copy owns this reference until its destructor runs, so the wrapper stays alive even if
    // the script drops its own `RenderObject` variable.
    Py_INCREF(renderObject);
    reinterpret_cast<PyRenderOptionsObject*>(object)->parent = renderObject;
    // Parent must be set by now: without it the refresh would return 0 for "detached" and leave
    // the default values in place. This first refresh also reports a lost render object before the
    // script gets the copy.
    if (refreshRenderOptions(object) < 0) {
        // Destroying the copy also releases the parent reference taken above, so a separate
        // Py_DECREF for `renderObject` would be one too many. The lookup's error stays set for the
        // caller.
        Py_DECREF(object);
        return nullptr;
    }
    return object;
}

}  // namespace qorv
