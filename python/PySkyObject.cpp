// qorv.SkyBoxObject: a sky object from a script. The procedural settings are stored as
// given; they change nothing visible by themselves.
#include "python/PyUtils.h"

#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <strings.h>

namespace qorv {

// The device-drawn preview of a sky's background (PyPreview.cpp).
PyObject* pyRenderSkyPreview(SkyBoxResource* resource, int32_t width, int32_t height);

namespace {

using SkyWrapper = PySceneObjectWrapper;
using Sky = SkyBoxSceneObject;
using Params = SkyBoxResource::ProceduralSkyParams;

// Makes a sky scene object scriptable through attributes and methods that look the sky up from its
// wrapper on each access, keeping no pointer between calls. Plain attributes go through templates
// that read or write a field in place, while those with a visible effect go through small
// functions that call the sky's own setters or its change callback. The path methods and
// clearLightChildren use a lookup that also logs its failure. newSky places a new object in the
// open scene, and the tables near the end tie the functions to their Python names.
constexpr const char* kNotFound = "Unable to find SkyBox";
// The position in this table is the mode number kept in the render settings, so "blurred sky" is
// 2. getSkyMode and setSkyMode both depend on this order, and their bounds 3 and 4 must follow its
// length.
constexpr const char* kModes[] = {"color", "sky", "blurred sky", "ambient sky"};

// The cast has no runtime check and rests on the lookup having matched Sky::kType. A null result
// stays null through the cast, with the error already raised, so callers just return their failure
// value.
Sky* resolveSky(PyObject* self) { return static_cast<Sky*>(PyUtils::getSceneObjectOfType(self, Sky::kType)); }

// The file actions resolve the sky themselves: the lookup's own text is logged, then
// one message of their own is raised.
Sky* resolveForFile(PyObject* self)
{
    Sky* sky = resolveSky(self);
    if (!sky) {
        // Drops the exception left by the lookup, so the script sees the ReferenceError raised
        // below with kNotFound as its text.
        PyErr_Clear();
        Log::error("%s", kNotFound);
        PyUtils::raise(PyExc_ReferenceError, kNotFound);
    }
    return sky;
}

// ---- attributes stored as given ----

template <typename Value, Value& (*field)(Sky*)>
PyObject* getSkyValue(PyObject* self, void*)
{
    Sky* sky = resolveSky(self);
    return sky ? PyUtils::toPyObject(field(sky)) : nullptr;
}

// Writes through the reference that field returns, with no range check and no change callback. The
// value is converted into a local first, so a failed lookup or conversion leaves the field as it
// was.
template <typename Value, Value& (*field)(Sky*)>
int setSkyValue(PyObject* self, PyObject* value, void*)
{
    Sky* sky = resolveSky(self);
    Value v{};
    if (!sky || !PyUtils::fromPyObject(value, &v))
        return -1;
    field(sky) = v;
    return 0;
}

// The accessor points at three consecutive floats. The fourth component handed to Python is a
// constant 0, not something stored in the sky.
template <float* (*field)(Sky*)>
PyObject* getSkyColor(PyObject* self, void*)
{
    Sky* sky = resolveSky(self);
    if (!sky)
        return nullptr;
    const float* c = field(sky);
    return PyUtils::toPyObject(vec4(c[0], c[1], c[2], 0.0f));
}

// Stores the first three components and drops the fourth: writing (0.2, 0.4, 0.6, 1.0) keeps 0.2,
// 0.4 and 0.6, and reading back gives 0 in fourth place.
template <float* (*field)(Sky*)>
int setSkyColor(PyObject* self, PyObject* value, void*)
{
    Sky* sky = resolveSky(self);
    vec4 color;
    if (!sky || !PyUtils::fromPyObject(value, &color))
        return -1;
    float* c = field(sky);
    c[0] = color.x, c[1] = color.y, c[2] = color.z;
    return 0;
}

// These accessors return references or pointers into the live sky, so one function can serve as
// template argument for both reading and writing. They dereference their argument, so the
// templates test the sky for null first. rotationOf is used for reading alone, as writes go
// through applyRotation.
float& rotationOf(Sky* s) { return s->rotation; }
float& timeOf(Sky* s) { return s->proceduralParams.time; }
int32_t& dayOf(Sky* s) { return s->proceduralParams.day; }
int32_t& timeZoneOf(Sky* s) { return s->proceduralParams.timeZone; }
float& latitudeOf(Sky* s) { return s->proceduralParams.latitude; }
float& longitudeOf(Sky* s) { return s->proceduralParams.longitude; }
float& turbidityOf(Sky* s) { return s->proceduralParams.turbidity; }
float& sunBrightnessOf(Sky* s) { return s->proceduralParams.sunBrightness; }
float& sunScaleOf(Sky* s) { return s->proceduralParams.sunScale; }
float& saturationOf(Sky* s) { return s->proceduralParams.saturation; }
float& whiteBalanceOf(Sky* s) { return s->proceduralParams.whiteBalance; }
float& tintOf(Sky* s) { return s->proceduralParams.tint; }
// Taking the address of x relies on y and z following it directly in memory, because the colour
// templates index the pointer from 0 to 2.
float* backgroundColorOf(Sky* s) { return &s->backgroundColor.x; }
float* groundNearOf(Sky* s) { return s->proceduralParams.groundColorNear; }
float* groundFarOf(Sky* s) { return s->proceduralParams.groundColorFar; }

// ---- attributes with an effect ----

// A float read and written through functions that apply it.
template <float (*get)(const Sky*)>
PyObject* getFloat(PyObject* self, void*)
{
    Sky* sky = resolveSky(self);
    return sky ? PyUtils::toPyObject(get(sky)) : nullptr;
}

// Unlike setSkyValue, this hands the converted number to a function that may clamp it or trigger
// an update, so reading the attribute back can give a different value than was assigned.
template <void (*set)(Sky*, float)>
int setFloat(PyObject* self, PyObject* value, void*)
{
    Sky* sky = resolveSky(self);
    float v = 0.0f;
    if (!sky || !PyUtils::fromPyObject(value, &v))
        return -1;
    set(sky, v);
    return 0;
}

float brightnessOf(const Sky* s) { return s->getBrightness(); }
void applyBrightness(Sky* s, float v) { s->setBrightness(v); }
void applyRotation(Sky* s, float v) { s->setRotation(v); }
float backgroundBrightnessOf(const Sky* s) { return s->backgroundBrightness; }
void applyBackgroundBrightness(Sky* s, float v)
{
    // Clamps before storing, so -0.5 becomes 0. The callback comes after the store, so that it
    // works with the new brightness.
    s->backgroundBrightness = v < 0.0f ? 0.0f : v;
    s->onChangeBrightness();
}
float childLightBrightnessOf(const Sky* s) { return s->getLightBrightness(); }
void applyChildLightBrightness(Sky* s, float v)
{
    s->setLightBrightness(v);
    s->onChangeBrightness();
}
float blurOf(const Sky* s) { return s->getRenderSettings().blur; }
// Changes one member of a copy and hands the whole set back, so the backdrop mode survives a
// change of blur.
void applyBlur(Sky* s, float v)
{
    SkyRenderSettings settings = s->getRenderSettings();
    settings.blur = v < 0.0f ? 0.0f : v;
    s->setRenderSettings(settings);
}

PyObject* getSkyMode(PyObject* self, void*)
{
    Sky* sky = resolveSky(self);
    if (!sky)
        return nullptr;
    // A stored mode outside 0 to 3 would index past the table, so a value such as 7 is reported
    // under the AmbientSky entry instead.
    const int32_t mode = sky->getRenderSettings().mode;
    return PyUtils::toPyObject(kModes[mode >= 0 && mode <= 3 ? mode : SkyRenderSettings::AmbientSky]);
}

int setSkyMode(PyObject* self, PyObject* value, void*)
{
    Sky* sky = resolveSky(self);
    std::string text;
    if (!sky || !PyUtils::fromPyObject(value, &text))
        return -1;
    SkyRenderSettings settings = sky->getRenderSettings();
    // The comparison ignores case, so "SKY" selects 1. Text that matches no entry raises nothing:
    // the mode keeps its current value and the same settings are applied again.
    for (int32_t i = 0; i < 4; ++i)
        if (strcasecmp(text.c_str(), kModes[i]) == 0)
            settings.mode = i;
    sky->setRenderSettings(settings);
    return 0;
}

// ---- methods ----

// A method given one path; the action's result is not reported.
template <void (*action)(Sky*, const char*)>
PyObject* pathMethod(PyObject* self, PyObject* args)
{
    // Arguments are parsed before the sky is looked up, so a wrong argument is reported even when
    // the object is gone. The pointer is borrowed from the argument tuple and needs no freeing.
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s", &path))
        return nullptr;
    Sky* sky = resolveForFile(self);
    if (!sky)
        return nullptr;
    // The action must finish with the path, or copy it, before it returns, since the character
    // pointer belongs to the result of scriptPath.
    action(sky, PyUtils::scriptPath(path).c_str());
    Py_RETURN_NONE;
}

void importImage(Sky* sky, const char* path) { sky->importImage(path); }
void loadSky(Sky* sky, const char* path) { sky->loadSkyBox(path, true); }
// A sky without a resource has nothing to write: logged, not raised, like a failed write.
void saveSky(Sky* sky, const char* path)
{
    if (!sky->getSkyBox())
        Log::warning("saveSky - the sky object '%s' holds no sky to save", sky->name.c_str());
    else
        sky->getSkyBox()->write(path);
}

PyObject* clearLightChildren(PyObject* self, PyObject*)
{
    Sky* sky = resolveForFile(self);
    if (!sky)
        return nullptr;
    sky->clearLightChildren();
    Py_RETURN_NONE;
}

// Setting time, day or another procedural attribute just stores it, so a script assigns those
// first and calls this afterwards to have them used.
PyObject* computeProcedural(PyObject* self, PyObject*)
{
    Sky* sky = resolveSky(self);
    if (!sky)
        return nullptr;
    sky->generateProcSky(true);
    Py_RETURN_NONE;
}

PyObject* renderSkyPreview(PyObject* self, PyObject* args)
{
    Sky* sky = resolveSky(self);
    if (!sky)
        return nullptr;
    int width = 0;
    int height = 0;
    if (!PyArg_ParseTuple(args, "ii", &width, &height))
        return nullptr;
    // A sky can hold no resource, as saveSky allows for, and in that case null is passed on. The
    // preview function's result, null included, goes straight back to Python.
    return pyRenderSkyPreview(sky->getSkyBox(), width, height);
}

// The type and both argument parameters are ignored, so whatever a script passes to the
// constructor has no influence on the new sky.
PyObject* newSky(PyTypeObject*, PyObject*, PyObject*)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
    std::vector<SceneObject*> existing;
    // Collected before the new sky joins the scene, so that the list holds just the skies that
    // were there earlier and the new one cannot end up sharing with itself.
    scene->findObjectsByType(existing, Sky::kType);
    SmartReference<Sky> sky(new Sky(scene));
    sky->name = "Sky";
    scene->addObject(SmartReference<SceneObject>(sky.get()));
    // The first sky of a scene skips this block and keeps what its constructor gave it. A later
    // one shares the resource of the first sky found, and loads the default file if sharing fails.
    // Should that load fail too, the object is still returned, without an exception.
    if (!existing.empty() && !sky->shareSkyBox(static_cast<Sky*>(existing.front()))) {
        if (SkyBoxResource* resource = SkyBoxResource::create("data/sky/default.lqsky"))
            sky->setSkyBox(resource, false);
    }
    sky->setHidden(false, true);
    // The cast to the base class picks the toPyObject overload for scene objects, which supplies
    // the wrapper.
    return PyUtils::toPyObject(static_cast<SceneObject*>(sky.get()));
}

// Passes one accessor to both the getter and the setter template, which keeps the two sides on the
// same field. Attributes whose write has an effect are spelled out in the table instead.
#define QORV_SKY_VALUE(name, type, field, doc) \
    {name, &getSkyValue<type, field>, &setSkyValue<type, field>, doc, nullptr}
#define QORV_SKY_COLOR(name, field, doc) {name, &getSkyColor<field>, &setSkyColor<field>, doc, nullptr}

// Python walks this table until it meets the entry with a null name, so new attributes go above
// that one. The type keeps a pointer to the table, which therefore has static storage.
PyGetSetDef sSkyGetSet[] = {
    {"brightness", &getFloat<brightnessOf>, &setFloat<applyBrightness>, "brightness: float\n\nBrightness of the sky.", nullptr},
    {"rotation", &getSkyValue<float, rotationOf>, &setFloat<applyRotation>,
     "rotation: float\n\nRotation of the sky about the vertical axis, in degrees.", nullptr},
    {"backgroundBrightness", &getFloat<backgroundBrightnessOf>, &setFloat<applyBackgroundBrightness>,
     "backgroundBrightness: float\n\nBrightness of the backdrop; negative values become 0.", nullptr},
    {"blur", &getFloat<blurOf>, &setFloat<applyBlur>, "blur: float\n\nBlur of the \"blurred sky\" backdrop; negative values become 0.",
     nullptr},
    {"mode", &getSkyMode, &setSkyMode,
     "mode: str\n\nBackdrop mode: \"color\", \"sky\", \"blurred sky\" or \"ambient sky\" (any case).", nullptr},
    QORV_SKY_COLOR("backgroundColor", backgroundColorOf,
                   "backgroundColor: List[float]\n\nBackdrop colour: red, green, blue."),
    {"childLightBrightness", &getFloat<childLightBrightnessOf>, &setFloat<applyChildLightBrightness>,
     "childLightBrightness: float\n\nBrightness factor of the sky's child lights.", nullptr},
    QORV_SKY_VALUE("time", float, timeOf, "time: float\n\nProcedural sky: local time of day in hours."),
    QORV_SKY_VALUE("day", int32_t, dayOf, "day: int\n\nProcedural sky: day of the year."),
    QORV_SKY_VALUE("timeZone", int32_t, timeZoneOf, "timeZone: int\n\nProcedural sky: hours from UTC."),
    QORV_SKY_VALUE("latitude", float, latitudeOf, "latitude: float\n\nProcedural sky: latitude in degrees."),
    QORV_SKY_VALUE("longitude", float, longitudeOf, "longitude: float\n\nProcedural sky: longitude in degrees."),
    QORV_SKY_VALUE("turbidity", float, turbidityOf, "turbidity: float\n\nProcedural sky: haze."),
    QORV_SKY_VALUE("sunBrightness", float, sunBrightnessOf, "sunBrightness: float\n\nProcedural sky: sun brightness."),
    QORV_SKY_VALUE("sunScale", float, sunScaleOf, "sunScale: float\n\nProcedural sky: size of the sun."),
    QORV_SKY_COLOR("groundColorNear", groundNearOf, "groundColorNear: vec\n\nProcedural sky: ground colour near."),
    QORV_SKY_COLOR("groundColorFar", groundFarOf, "groundColorFar: vec\n\nProcedural sky: ground colour far."),
    QORV_SKY_VALUE("saturation", float, saturationOf, "saturation: float\n\nProcedural sky: saturation."),
    QORV_SKY_VALUE("whiteBalance", float, whiteBalanceOf, "whiteBalance: float\n\nProcedural sky: white balance."),
    QORV_SKY_VALUE("tint", float, tintOf, "tint: float\n\nProcedural sky: tint."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_SKY_VALUE
#undef QORV_SKY_COLOR

// The flag must agree with how a function treats its second parameter: METH_VARARGS passes a tuple
// to parse, while METH_NOARGS passes null, which is why those functions leave it unnamed.
PyMethodDef sSkyMethods[] = {
    {"renderPreview", &renderSkyPreview, METH_VARARGS,
     "renderPreview(width: int, height: int) -> qorv.Image\n\nThe sky's background as a latitude-longitude "
     "BGRA8 image."},
    {"computeProcedural", &computeProcedural, METH_NOARGS,
     "computeProcedural()\n\nRegenerates the procedural sky and its \"Sun\" light from the procedural settings."},
    {"importImage", &pathMethod<importImage>, METH_VARARGS, "importImage(path: str)\n\nImports a panoramic image as the sky."},
    {"loadSky", &pathMethod<loadSky>, METH_VARARGS, "loadSky(path: str)\n\nLoads a sky file (.lqsky) as the sky."},
    {"saveSky", &pathMethod<saveSky>, METH_VARARGS, "saveSky(path: str)\n\nWrites the sky to a sky file."},
    {"clearLightChildren", &clearLightChildren, METH_NOARGS,
     "clearLightChildren()\n\nRemoves the sky's child lights."},
    {nullptr, nullptr, 0, nullptr},
};

// Starts from the shared scene object type, with PySceneObjectType passed as its base, then sets
// the sky's own tables and constructor on top.
PyTypeObject makeSkyType()
{
    PyTypeObject type = PyUtils::sceneObjectType<SkyWrapper>("qorv.SkyBoxObject", "Sky Object", &PySceneObjectType);
    type.tp_getset = sSkyGetSet;
    type.tp_methods = sSkyMethods;
    type.tp_new = &newSky;
    return type;
}

}  // namespace

PyTypeObject PySkyBoxObjectType = makeSkyType();

}  // namespace qorv
