// qorv.LightObject: a light scene object's render light from a script. Values are stored
// as given (no clamping) and no panel handler runs, so a script can set what the panel
// would not.
#include "python/PyUtils.h"

#include "image/texture/TextureResource.h"
#include "scene/Editor.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"

#include <cstring>

namespace qorv {

namespace {

using LightWrapper = PySceneObjectWrapper;

// The position is the value stored in Light::type: 0 directional, 1 spot, 2 omni. Getter and
// setter both index by it, so reordering the names would change what existing lights report.
const char* const kTypeNames[] = {"directional", "spot", "omni"};

// Looks the light up anew for each access, so no wrapper keeps a Light pointer between calls. The
// result points into the scene object and is meant for the current call. On null the callers
// report failure straight away and rely on the lookup having set the exception.
Light* resolveLight(PyObject* self)
{
    auto* object = static_cast<LightSceneObject*>(PyUtils::getSceneObjectOfType(self, LightSceneObject::kType));
    return object ? &object->getLight() : nullptr;
}

// Makes the light in the open scene and returns its wrapper. The constructor's arguments are
// ignored, so LightObject('x') makes the same light as LightObject().
PyObject* newLight(PyTypeObject*, PyObject*, PyObject*)
{
    // Editor::Main is tested first, so a script run without an editor gets the RuntimeError too.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
    // This reference owns the new object from the start and holds it until the wrapper has been
    // made.
    SmartReference<SceneObject> object(new LightSceneObject(scene));
    object->name = "Light";
    scene->addObject(object);
    return PyUtils::toPyObject(object.get());
}

// The field is a template argument, so each instantiation is a plain function with the signature
// the getset table needs, and the closure argument stays unused. getLightValue<float,
// &Light::brightness> reads brightness and nothing else.
template <typename T, T Light::*Field>
PyObject* getLightValue(PyObject* self, void*)
{
    Light* light = resolveLight(self);
    return light ? PyUtils::toPyObject(light->*Field) : nullptr;
}

// The counterpart of getLightValue: 0 means stored, -1 means that an exception is set.
template <typename T, T Light::*Field>
int setLightValue(PyObject* self, PyObject* value, void*)
{
    Light* light = resolveLight(self);
    // The value is converted into a local first, so a failed conversion leaves the light's field
    // as it was.
    T stored{};
    // The light is tested first: if it cannot be resolved, no conversion runs that could replace
    // the lookup's error.
    if (!light || !PyUtils::fromPyObject(value, &stored))
        return -1;
    light->*Field = stored;
    return 0;
}

// One element of a float array of the record (the rectangle's two lengths).
template <float (Light::*Field)[2], int Index>
PyObject* getElement(PyObject* self, void*)
{
    Light* light = resolveLight(self);
    return light ? PyUtils::toPyObject((light->*Field)[Index]) : nullptr;
}

// Field is a pointer to the whole array and Index selects the element at compile time: lengthX
// uses 0 and lengthY uses 1 of rectLength.
template <float (Light::*Field)[2], int Index>
int setElement(PyObject* self, PyObject* value, void*)
{
    Light* light = resolveLight(self);
    float stored = 0.0f;
    if (!light || !PyUtils::fromPyObject(value, &stored))
        return -1;
    (light->*Field)[Index] = stored;
    return 0;
}

PyObject* getLightType(PyObject* self, void*)
{
    Light* light = resolveLight(self);
    if (!light)
        return nullptr;
    // A stored type outside the table, such as 3, reads as an empty string and does not index past
    // the names.
    return PyUtils::toPyObject(light->type < std::size(kTypeNames) ? kTypeNames[light->type] : "");
}

// An unknown name still returns 0, so the script gets no exception: "omni" stores 2, while "Omni"
// leaves the old type. A value that does not convert to a string does fail, with -1.
int setLightType(PyObject* self, PyObject* value, void*)
{
    Light* light = resolveLight(self);
    std::string text;
    if (!light || !PyUtils::fromPyObject(value, &text))
        return -1;
    // Exact names only; anything else leaves the type as it is.
    for (uint32_t i = 0; i < std::size(kTypeNames); ++i)
        if (text == kTypeNames[i])
            light->type = i;
    return 0;
}

PyObject* getLightColor(PyObject* self, void*)
{
    Light* light = resolveLight(self);
    // The record has three components; the fourth of the vec4 is filler and reads as 0.
    return light ? PyUtils::toPyObject(vec4(light->color[0], light->color[1], light->color[2], 0.0f)) : nullptr;
}

int setLightColor(PyObject* self, PyObject* value, void*)
{
    Light* light = resolveLight(self);
    vec4 color;
    if (!light || !PyUtils::fromPyObject(value, &color))
        return -1;
    // The fourth component is dropped, so a colour read from one light can be assigned to another
    // unchanged.
    light->color[0] = color.x, light->color[1] = color.y, light->color[2] = color.z;
    return 0;
}

// The gel the light is saved with: the active one follows it while the gel is on.
PyObject* getGelPath(PyObject* self, void*)
{
    Light* light = resolveLight(self);
    if (!light)
        return nullptr;
    // A light without a stored gel reads as an empty string, the same text that removes the gel
    // when it is assigned.
    return PyUtils::toPyObject(light->gelSecondary ? light->gelSecondary->getName() : "");
}

// Resolves the scene object and not just its Light, because the gel is changed through the
// object's setStoredGel.
int setGelPath(PyObject* self, PyObject* value, void*)
{
    auto* object = static_cast<LightSceneObject*>(PyUtils::getSceneObjectOfType(self, LightSceneObject::kType));
    std::string path;
    if (!object || !PyUtils::fromPyObject(value, &path))
        return -1;
    // Stays empty for an empty path, a failed load or a resource of another type. All three reach
    // setStoredGel and remove the gel, and the script gets no exception.
    SmartReference<TextureResource> gel;
    if (!path.empty()) {
        SmartReference<Resource> found =
            TextureResource::create(PyUtils::scriptPath(path.c_str()).c_str(), rux::TextureDesc(), 4, true);
        // create returns a general Resource, so the type is compared before the downcast. The gel
        // takes its own reference before found goes out of scope.
        if (found && found->getType() == TextureResource::kType)
            gel = static_cast<TextureResource*>(found.get());
    }
    object->setStoredGel(gel);
    return 0;
}

// Each row pairs a script name with a getter and a setter, and both must name the same field or a
// script would read back something other than it wrote. Some script names differ from the field:
// width is sphereDiameter, castLensFlare is flare. The type keeps a pointer to the table, and the
// all-null row ends it.
PyGetSetDef sLightGetSet[] = {
    {"lightType", &getLightType, &setLightType,
     "lightType: str\n\n\"directional\", \"spot\" or \"omni\"; other texts change nothing.", nullptr},
    {"color", &getLightColor, &setLightColor, "color: List[float]\n\nThe light colour, red, green and blue.", nullptr},
    {"useTemperature", &getLightValue<bool, &Light::useTemperature>, &setLightValue<bool, &Light::useTemperature>,
     "useTemperature: bool\n\nWhether the colour is tinted by the colour temperature.", nullptr},
    {"temperature", &getLightValue<float, &Light::temperature>, &setLightValue<float, &Light::temperature>,
     "temperature: float\n\nThe black-body colour temperature in kelvin (1000 to 10000 take effect).", nullptr},
    {"brightness", &getLightValue<float, &Light::brightness>, &setLightValue<float, &Light::brightness>,
     "brightness: float\n\nThe brightness.", nullptr},
    {"lengthX", &getElement<&Light::rectLength, 0>, &setElement<&Light::rectLength, 0>,
     "lengthX: float\n\nThe width of a rectangle light, in scene units.", nullptr},
    {"lengthY", &getElement<&Light::rectLength, 1>, &setElement<&Light::rectLength, 1>,
     "lengthY: float\n\nThe height of a rectangle light, in scene units.", nullptr},
    {"width", &getLightValue<float, &Light::sphereDiameter>, &setLightValue<float, &Light::sphereDiameter>,
     "width: float\n\nThe diameter of a sphere light, in scene units.", nullptr},
    {"spotAngle", &getLightValue<float, &Light::spotAngle>, &setLightValue<float, &Light::spotAngle>,
     "spotAngle: float\n\nThe full cone angle of a spot light, degrees.", nullptr},
    {"spotSharpness", &getLightValue<float, &Light::spotSharpness>, &setLightValue<float, &Light::spotSharpness>,
     "spotSharpness: float\n\nThe sharpness of the spot cone's edge.", nullptr},
    {"spotVignette", &getLightValue<float, &Light::spotVignette>, &setLightValue<float, &Light::spotVignette>,
     "spotVignette: float\n\nThe vignette of a spot light's gel.", nullptr},
    {"castShadows", &getLightValue<bool, &Light::castShadows>, &setLightValue<bool, &Light::castShadows>,
     "castShadows: bool\n\nWhether the light casts shadows.", nullptr},
    {"visibleShape", &getLightValue<bool, &Light::visibleShape>, &setLightValue<bool, &Light::visibleShape>,
     "visibleShape: bool\n\nWhether the light's shape is visible in final renders.", nullptr},
    {"gelPath", &getGelPath, &setGelPath,
     "gelPath: str\n\nThe path of the gel image; an empty or unreadable path removes the gel.", nullptr},
    {"gelTile", &getLightValue<float, &Light::gelTile>, &setLightValue<float, &Light::gelTile>,
     "gelTile: float\n\nThe tiling of the gel image.", nullptr},
    {"castLensFlare", &getLightValue<bool, &Light::flare>, &setLightValue<bool, &Light::flare>,
     "castLensFlare: bool\n\nWhether the light casts lens flare.", nullptr},
    {"lensFlareStrength", &getLightValue<float, &Light::flareStrength>, &setLightValue<float, &Light::flareStrength>,
     "lensFlareStrength: float\n\nThe strength of the light's lens flare.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// sceneObjectType supplies the common parts, with the transform object's type as base, so its
// attributes are inherited. The light's own table and constructor are assigned afterwards, so they
// replace whatever it put in those two slots.
PyTypeObject makeLightType()
{
    PyTypeObject type = PyUtils::sceneObjectType<LightWrapper>("qorv.LightObject", "Light Object", &PyTransformObjectType);
    type.tp_getset = sLightGetSet;
    type.tp_new = &newLight;
    return type;
}

}  // namespace

// Initialised after sLightGetSet, which stands above it in the same file; the type refers to that
// table for the life of the program.
PyTypeObject PyLightObjectType = makeLightType();

}  // namespace qorv
