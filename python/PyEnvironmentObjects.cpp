// The environment objects from a script: qorv.PyTurntableObject, qorv.FogObject and
// qorv.ShadowCatcherObject. Values are stored as given (no range tests); they take
// effect where the scene next reads them.
#include "python/PySceneObjectKinds.h"
#include "python/PyUtils.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRReflectivity.h"
#include "material/subroutines/SRTransparency.h"
#include "scene/Editor.h"
#include "scene/FogSceneObject.h"
#include "scene/Scene.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/TurntableSceneObject.h"

#include <cctype>
#include <type_traits>

namespace qorv {

namespace {

using EnvironmentWrapper = PySceneObjectWrapper;

// A value of the object reached through `field`, read and written as a Value.
template <typename T, typename Value, Value& (*field)(T*)>
PyObject* getEnvironmentValue(PyObject* self, void*)
{
    // A null result means the object behind the wrapper is missing and the Python error is already
    // raised, so the getter only passes nullptr on.
    T* object = pykinds::sceneObjectAs<T>(self);
    return object ? PyUtils::toPyObject(field(object)) : nullptr;
}

// Setter twin of getEnvironmentValue. The new value is converted into a local first, so a value
// that cannot be converted leaves the scene object as it was. It follows the CPython setter
// convention: -1 with an exception set, 0 on success.
template <typename T, typename Value, Value& (*field)(T*)>
int setEnvironmentValue(PyObject* self, PyObject* value, void*)
{
    T* object = pykinds::sceneObjectAs<T>(self);
    Value v{};
    // The object is tested before the conversion runs, so a missing object is reported as such and
    // no second error is raised over it.
    if (!object || !PyUtils::fromPyObject(value, &v))
        return -1;
    // The accessor returns a reference, so this assignment writes straight into the scene object;
    // no setter method of the object runs.
    field(object) = v;
    return 0;
}

// ---- qorv.PyTurntableObject ----

bool& turntableEnabled(TurntableSceneObject* t) { return t->spinEnabled; }

// The spin rate has its own pair of functions because the two directions differ: reading takes the
// field directly, writing goes through the object's setSpinRate. The generic templates can only
// read and write through one plain reference.
PyObject* getSpinRate(PyObject* self, void*)
{
    TurntableSceneObject* t = pykinds::sceneObjectAs<TurntableSceneObject>(self);
    return t ? PyUtils::toPyObject(t->spinRate) : nullptr;
}

int setSpinRate(PyObject* self, PyObject* value, void*)
{
    TurntableSceneObject* t = pykinds::sceneObjectAs<TurntableSceneObject>(self);
    float rate = 0.0f;
    if (!t || !PyUtils::fromPyObject(value, &rate))
        return -1;
    // Must stay a method call: assigning t->spinRate here would bypass whatever the class does
    // when its rate changes.
    t->setSpinRate(rate);
    return 0;
}

// The field accessor is a template argument, so each instantiation is an ordinary function with
// the signature Python expects and the closure pointer can stay null. CPython finds the end of the
// table by the entry with a null name, so new rows go above it.
PyGetSetDef sTurntableGetSet[] = {
    {"enabled", &getEnvironmentValue<TurntableSceneObject, bool, turntableEnabled>,
     &setEnvironmentValue<TurntableSceneObject, bool, turntableEnabled>, "enabled: bool\n\nWhether the turntable spins.", nullptr},
    {"spinRate", &getSpinRate, &setSpinRate, "spinRate: float\n\nThe spin rate in degrees per second.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The type and the constructor arguments are not read here; the helper does all the work of making
// the object and its wrapper.
PyObject* newTurntable(PyTypeObject*, PyObject*, PyObject*) { return pykinds::newSceneObjectUnderRoot<TurntableSceneObject>("Turntable"); }

// ---- qorv.FogObject ----

float& fogDensity(FogSceneObject* f) { return f->getFog().density; }
// Binding to float& compiles only while getFog() gives access to the object's own settings. If it
// returned a copy, the setter would have nothing lasting to write to.
float& fogOpacity(FogSceneObject* f) { return f->getFog().opacity; }

// The fog keeps three floats, while the conversion is done with a vec4, so the fourth component is
// filled with 0 on every read.
PyObject* getFogColor(PyObject* self, void*)
{
    FogSceneObject* f = pykinds::sceneObjectAs<FogSceneObject>(self);
    if (!f)
        return nullptr;
    const float* c = f->getFog().color;
    return PyUtils::toPyObject(vec4(c[0], c[1], c[2], 0.0f));
}

// The fourth component of the converted vec4 is dropped. A vec4 of (0.2, 0.4, 0.6, 1) stores 0.2,
// 0.4, 0.6 and reads back with 0 in last place.
int setFogColor(PyObject* self, PyObject* value, void*)
{
    FogSceneObject* f = pykinds::sceneObjectAs<FogSceneObject>(self);
    vec4 color;
    if (!f || !PyUtils::fromPyObject(value, &color))
        return -1;
    // Fetched only after the conversion has succeeded, so a failed assignment never leaves a
    // half-written colour.
    float* c = f->getFog().color;
    c[0] = color.x, c[1] = color.y, c[2] = color.z;
    return 0;
}

PyGetSetDef sFogGetSet[] = {
    {"color", &getFogColor, &setFogColor, "color: List[float]\n\nThe fog colour: red, green, blue.", nullptr},
    {"density", &getEnvironmentValue<FogSceneObject, float, fogDensity>, &setEnvironmentValue<FogSceneObject, float, fogDensity>,
     "density: float\n\nThe fog density per scene unit of length.", nullptr},
    {"opacity", &getEnvironmentValue<FogSceneObject, float, fogOpacity>, &setEnvironmentValue<FogSceneObject, float, fogOpacity>,
     "opacity: float\n\nThe greatest opacity the fog reaches.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* newFog(PyTypeObject*, PyObject*, PyObject*) { return pykinds::newSceneObjectUnderRoot<FogSceneObject>("Fog"); }

// ---- qorv.ShadowCatcherObject ----

using Catcher = ShadowCatcherSceneObject;

// The catcher of a wrapper with the layer data an attribute needs; null with
// ReferenceError raised for a missing object, or with an error for missing data.
template <typename Data, Data* (Catcher::*accessor)() const>
Data* catcherData(PyObject* self)
{
    Catcher* catcher = pykinds::sceneObjectAs<Catcher>(self);
    if (!catcher)
        return nullptr;
    // The accessor is a pointer to a const member function, yet it yields a non-const pointer: the
    // setters below write through it into the layer data itself.
    Data* data = (catcher->*accessor)();
    // Raising here lets every caller treat null as "exception already set" and return its failure
    // value without telling the two causes apart.
    if (!data)
        PyUtils::raise(PyExc_RuntimeError, "The shadow catcher's material lacks this setting");
    return data;
}

// Data and accessor choose the material layer, member chooses the field in it. Because member is
// declared auto, one template serves fields of different types, and the field's type picks the
// toPyObject overload.
template <typename Data, Data* (Catcher::*accessor)() const, auto member>
PyObject* getData(PyObject* self, void*)
{
    Data* data = catcherData<Data, accessor>(self);
    return data ? PyUtils::toPyObject(data->*member) : nullptr;
}

template <typename Data, Data* (Catcher::*accessor)() const, auto member>
int setData(PyObject* self, PyObject* value, void*)
{
    Data* data = catcherData<Data, accessor>(self);
    // The expression data->*member has a reference type, which could not be value-initialised, so
    // the reference is stripped. The local then has the field's own type, and fromPyObject
    // converts to just that: a bool field takes the bool conversion, a float field the float one.
    std::remove_reference_t<decltype(data->*member)> v{};
    if (!data || !PyUtils::fromPyObject(value, &v))
        return -1;
    data->*member = v;
    return 0;
}

using Diffusion = SRDiffusionShadowCatcherData;
using Transparency = SRTransparencyShadowCatcherData;
using Microsurface = SRMicrosurfaceRoughnessMapData;
using Reflectivity = SRReflectivitySpecularMapData;
// These must be constant expressions, since they are passed as template arguments in the attribute
// table. Each one pairs with the Data alias of the same layer; a mismatched pair does not compile.
constexpr auto kDiffusion = &Catcher::getDiffusionData;
constexpr auto kTransparency = &Catcher::getTransparencyData;
constexpr auto kMicrosurface = &Catcher::getMicrosurfaceData;
constexpr auto kReflectivity = &Catcher::getReflectivityData;

}  // namespace

// Named as the script face's internal operations; outside the anonymous namespace so
// the channel rule can be tested on its own.
class PyShadowCatcherObject {
public:
    // Only the first character counts, upper-cased: "A" 3, "B" 2, "G" 1, anything else
    // 0; an empty text stores nothing (false).
    static bool channelFromString(const std::string& text, int& channel)
    {
        // channel is left untouched here, so the caller must look at the result before using it.
        if (text.empty())
            return false;
        // std::toupper is undefined for negative values other than EOF, and char may be signed,
        // hence the cast. Examples: "blue" gives 2, "alpha" gives 3, and both "red" and "x" give
        // 0.
        switch (std::toupper((unsigned char)text[0])) {
        case 'A': channel = 3; break;
        case 'B': channel = 2; break;
        case 'G': channel = 1; break;
        default: channel = 0; break;
        }
        // Also reached for an unknown letter, which therefore selects the red channel and is not
        // reported as a failure.
        return true;
    }
    // The inverse of channelFromString, except that only the letter survives: a channel set as
    // "green" reads back as "G".
    static const char* channelName(int channel)
    {
        // The order must match the numbers channelFromString hands out, or a script would read
        // back another channel than it set.
        static const char* const kNames[] = {"R", "G", "B", "A"};
        // Clamps before indexing, so any int is accepted: -1 gives "R", 2 gives "B", 7 gives "A".
        return channel <= 0 ? kNames[0] : channel >= 3 ? kNames[3] : kNames[channel];
    }

    // Like getData, but the stored number goes through channelName, so scripts see a letter and
    // not an index.
    template <typename Data, Data* (Catcher::*accessor)() const, auto member>
    static PyObject* getChannel(PyObject* self, void*)
    {
        Data* data = catcherData<Data, accessor>(self);
        return data ? PyUtils::toPyObject(channelName(data->*member)) : nullptr;
    }
    // Fails only for missing data or a value that is not convertible to text. Text without a first
    // character counts as success and keeps the present channel.
    template <typename Data, Data* (Catcher::*accessor)() const, auto member>
    static int setChannel(PyObject* self, PyObject* value, void*)
    {
        Data* data = catcherData<Data, accessor>(self);
        std::string text;
        if (!data || !PyUtils::fromPyObject(value, &text))
            return -1;
        int channel = 0;
        if (channelFromString(text, channel))
            data->*member = channel;
        return 0;
    }

    // The flag is a truth value in the layer data but a float to scripts, so it cannot use getData
    // and is mapped to 1.0 or 0.0 by hand.
    static PyObject* get_invertRoughness(PyObject* self, void*)
    {
        Microsurface* data = catcherData<Microsurface, kMicrosurface>(self);
        return data ? PyUtils::toPyObject(data->invert ? 1.0f : 0.0f) : nullptr;
    }
    static int set_invertRoughness(PyObject* self, PyObject* value, void*)
    {
        Microsurface* data = catcherData<Microsurface, kMicrosurface>(self);
        float v = 0.0f;
        if (!data || !PyUtils::fromPyObject(value, &v))
            return -1;
        // Every value other than zero switches the inversion on, so 0.25 is stored as true and
        // reads back as 1.0; the amount itself is not kept.
        data->invert = v != 0.0f;
        return 0;
    }

    // The path of the first valid texture in the material's slot; "" without one.
    template <typename Data, Data* (Catcher::*accessor)() const, auto member>
    static PyObject* getTexturePath(PyObject* self, void*)
    {
        Data* data = catcherData<Data, accessor>(self);
        if (!data)
            return nullptr;
        // Each of the next steps may come up null: no set in the slot, no valid texture in the
        // set, no name on the texture. All three end in the same fallback text; only a missing
        // catcher or missing layer data raises an error.
        const TextureResourceSet* set = (data->*member).get();
        const TextureResource* texture = set ? set->firstValidOrDefault(nullptr) : nullptr;
        const char* name = texture ? texture->getName() : nullptr;
        return PyUtils::toPyObject(name ? name : "");
    }
    // A texture that does not load leaves the map as it was, without an error.
    template <typename Data, Data* (Catcher::*accessor)() const, Catcher::MapKind kind>
    static int setTexturePath(PyObject* self, PyObject* value, void*)
    {
        // The data serves only as a check that the catcher and its layer exist; the new map is not
        // written through it but handed to the catcher by setMapSet.
        Data* data = catcherData<Data, accessor>(self);
        std::string path;
        if (!data || !PyUtils::fromPyObject(value, &path))
            return -1;
        // Assigning an empty path is accepted and keeps the current map; it does not remove it.
        if (path.empty())
            return 0;
        SmartReference<Resource> resource =
            TextureResource::create(PyUtils::scriptPath(path.c_str()).c_str(), rux::TextureDesc(), 0, true);
        // create returns a base Resource reference, and the static_cast below is unchecked, so the
        // type has to be compared first.
        if (!resource || resource->getType() != TextureResource::kType)
            return 0;
        SmartReference<TextureResource> texture(static_cast<TextureResource*>(resource.get()));
        // The single texture is wrapped in a new set, because the slot holds sets, not textures.
        // The catcher is looked up again since catcherData returns only the layer data.
        pykinds::sceneObjectAs<Catcher>(self)->setMapSet(kind, TextureResourceSet::create(texture));
        return 0;
    }

    static PyObject* create(PyTypeObject*, PyObject*, PyObject*) { return pykinds::newSceneObjectUnderRoot<Catcher>("Shadow Catcher"); }
};

namespace {

using P = PyShadowCatcherObject;

// Getter and setter of a row must name the same field. For the texture rows the compiler cannot
// help: the getter takes a member pointer and the setter a MapKind, so alphaMap with FadeMap, or
// map with RoughnessMap or SpecularMap, must be kept in step by hand.
PyGetSetDef sShadowCatcherGetSet[] = {
    {"skyShadow", &getData<Diffusion, kDiffusion, &Diffusion::skyShadow>,
     &setData<Diffusion, kDiffusion, &Diffusion::skyShadow>,
     "skyShadow: bool\n\nReceive shadow from the sky light (ray tracing).", nullptr},
    {"indirectShadow", &getData<Diffusion, kDiffusion, &Diffusion::indirectShadow>,
     &setData<Diffusion, kDiffusion, &Diffusion::indirectShadow>,
     "indirectShadow: bool\n\nReceive indirect shadow (ray tracing).", nullptr},
    {"edgeFade", &getData<Transparency, kTransparency, &Transparency::fadeout>,
     &setData<Transparency, kTransparency, &Transparency::fadeout>,
     "edgeFade: bool\n\nFade the shadow opacity towards the plane's edges.", nullptr},
    {"fadeRadius", &getData<Transparency, kTransparency, &Transparency::fadeoutRadius>,
     &setData<Transparency, kTransparency, &Transparency::fadeoutRadius>,
     "fadeRadius: float\n\nRadius of the edge fade.", nullptr},
    {"fadeFalloff", &getData<Transparency, kTransparency, &Transparency::fadeoutFalloff>,
     &setData<Transparency, kTransparency, &Transparency::fadeoutFalloff>,
     "fadeFalloff: float\n\nFalloff of the edge fade.", nullptr},
    {"fadeTexturePath", &P::getTexturePath<Transparency, kTransparency, &Transparency::alphaMap>,
     &P::setTexturePath<Transparency, kTransparency, Catcher::FadeMap>,
     "fadeTexturePath: str\n\nPath of the fade texture.", nullptr},
    {"textureChannel", &P::getChannel<Transparency, kTransparency, &Transparency::channel>,
     &P::setChannel<Transparency, kTransparency, &Transparency::channel>,
     "textureChannel: str\n\nChannel of the fade texture: \"R\", \"G\", \"B\" or \"A\".", nullptr},
    {"opacity", &getData<Transparency, kTransparency, &Transparency::alpha>,
     &setData<Transparency, kTransparency, &Transparency::alpha>,
     "opacity: float\n\nOpacity of the shadow catcher.", nullptr},
    {"roughness", &getData<Microsurface, kMicrosurface, &Microsurface::roughness>,
     &setData<Microsurface, kMicrosurface, &Microsurface::roughness>,
     "roughness: float\n\nThe maximum roughness.", nullptr},
    {"roughnessTexturePath", &P::getTexturePath<Microsurface, kMicrosurface, &Microsurface::map>,
     &P::setTexturePath<Microsurface, kMicrosurface, Catcher::RoughnessMap>,
     "roughnessTexturePath: str\n\nPath of the roughness texture.", nullptr},
    {"roughnessTextureChannel", &P::getChannel<Microsurface, kMicrosurface, &Microsurface::channel>,
     &P::setChannel<Microsurface, kMicrosurface, &Microsurface::channel>,
     "roughnessTextureChannel: str\n\nChannel of the roughness texture.", nullptr},
    {"invertRoughness", &P::get_invertRoughness, &P::set_invertRoughness,
     "invertRoughness: float\n\nInverts the roughness (a gloss map in place of a roughness map).", nullptr},
    {"specularIntensity", &getData<Reflectivity, kReflectivity, &Reflectivity::intensity>,
     &setData<Reflectivity, kReflectivity, &Reflectivity::intensity>,
     "specularIntensity: float\n\nIntensity of the specular reflections.", nullptr},
    {"specularFresnel", &getData<Reflectivity, kReflectivity, &Reflectivity::fresnel>,
     &setData<Reflectivity, kReflectivity, &Reflectivity::fresnel>,
     "specularFresnel: float\n\nStrength of the Fresnel effect.", nullptr},
    {"specularTexturePath", &P::getTexturePath<Reflectivity, kReflectivity, &Reflectivity::map>,
     &P::setTexturePath<Reflectivity, kReflectivity, Catcher::SpecularMap>,
     "specularTexturePath: str\n\nPath of the specular texture.", nullptr},
    {"specularTextureChannel", &P::getChannel<Reflectivity, kReflectivity, &Reflectivity::channel>,
     &P::setChannel<Reflectivity, kReflectivity, &Reflectivity::channel>,
     "specularTextureChannel: str\n\nChannel of the specular texture.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject makeTurntableType()
{
    PyTypeObject type =
        PyUtils::sceneObjectType<EnvironmentWrapper>("qorv.PyTurntableObject", "Turntable Object", &PyTransformObjectType);
    // The type keeps a pointer to the table, which therefore needs static storage. It must be set
    // before the type is readied, because PyType_Ready builds the attribute descriptors from it.
    type.tp_getset = sTurntableGetSet;
    type.tp_new = &newTurntable;
    return type;
}

PyTypeObject makeFogType()
{
    // Derives from PySceneObjectType directly, unlike the other two types, whose base is
    // PyTransformObjectType.
    PyTypeObject type = PyUtils::sceneObjectType<EnvironmentWrapper>("qorv.FogObject", "Fog Object", &PySceneObjectType);
    type.tp_getset = sFogGetSet;
    type.tp_new = &newFog;
    return type;
}

PyTypeObject makeShadowCatcherType()
{
    PyTypeObject type = PyUtils::sceneObjectType<EnvironmentWrapper>("qorv.ShadowCatcherObject", "Shadow Catcher Object",
                                                          &PyTransformObjectType);
    type.tp_getset = sShadowCatcherGetSet;
    type.tp_new = &PyShadowCatcherObject::create;
    return type;
}

}  // namespace

// Python identifies a type by its address, so these globals are the types, not the locals they are
// copied from. They are filled during static initialisation, in order within this unit but in no
// fixed order against other units; initialisers elsewhere may take their address but not rely on
// their contents.
PyTypeObject PyTurntableObjectType = makeTurntableType();
PyTypeObject PyFogObjectType = makeFogType();
PyTypeObject PyShadowCatcherObjectType = makeShadowCatcherType();

}  // namespace qorv
