// qorv.TextureProjectObject: a texture project scene object and its project: working
// size and options, project maps and their formats, input maps, the export path and
// scale, the layer type names and a recomposite on request.
#include "python/PySceneObjectKinds.h"
#include "python/PyMaterial.h"
#include "python/PyTextureProject.h"
#include "python/PyUtils.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "scene/Event.h"
#include "texproject/Channels.h"
#include "texproject/InputMap.h"
#include "texproject/Layer.h"
#include "texproject/LayerUtil.h"
#include "texproject/PainterSceneObject.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace qorv {

namespace {

// A format's position here is the number stored per channel in finalFormats, so reordering or
// inserting entries would change what stored projects mean. Linear adds 1, 16-bit adds 2 and
// grayscale adds 4: "Grayscale 16-bit (Linear)" is 4 + 2 + 1 = 7.
const char* const kTextureProjectFormats[] = {
    "RGB 8-bit (sRGB)",       "RGB 8-bit (Linear)",       "RGB 16-bit (sRGB)",       "RGB 16-bit (Linear)",
    "Grayscale 8-bit (sRGB)", "Grayscale 8-bit (Linear)", "Grayscale 16-bit (sRGB)", "Grayscale 16-bit (Linear)",
};
// Counted from the array itself, so the look-up by name and the range check on a stored format
// both follow the table when it grows.
constexpr int32_t kTextureProjectFormatCount = int32_t(sizeof(kTextureProjectFormats) / sizeof(kTextureProjectFormats[0]));

// Folds case one byte at a time with the C locale functions, which is enough for comparing names
// but leaves multi-byte characters to whatever the locale does with their single bytes.
std::string textureProjectLower(const std::string& text)
{
    std::string out = text;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holding a non-ASCII byte can be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The index whose name matches case-insensitively, else -1.
template <typename NameOf>
int32_t textureProjectFind(const char* name, int32_t count, NameOf nameOf)
{
    // A null name is turned away before it reaches std::string, which can't be built from null.
    if (!name)
        return -1;
    const std::string wanted = textureProjectLower(name);
    // A linear scan that skips null candidates, so a gap in a name table matches nothing. If two
    // names differ in case alone, the lower index wins.
    for (int32_t i = 0; i < count; ++i)
        if (const char* candidate = nameOf(i); candidate && textureProjectLower(candidate) == wanted)
            return i;
    return -1;
}

using pytexproject::findChannel;

// The result is an index below kInputMapCount or -1, so callers must test for a negative before
// casting it to uint32_t.
int32_t textureProjectFindInputMap(const char* name)
{
    return textureProjectFind(name, int32_t(LayerProject::kInputMapCount),
                              [](int32_t i) { return getInputMapName(uint32_t(i)); });
}

// "rgb 16-BIT (linear)" gives 3, but the spacing and brackets must match the table exactly, as
// case is the one thing ignored.
int32_t textureProjectFindFormat(const char* name)
{
    return textureProjectFind(name, kTextureProjectFormatCount, [](int32_t i) { return kTextureProjectFormats[i]; });
}

// The project of a wrapper, or null with the method's ReferenceError raised.
LayerProject* textureProjectMethodProject(PyObject* self)
{
    // Used by the methods; the attributes go through textureProjectAttributeProject, which makes
    // its own look-up and raises its own message.
    auto* object = pykinds::sceneObjectAs<PainterSceneObject>(self);
    return object ? object->getProject() : nullptr;
}

// The project of a wrapper for an attribute: the plain scene-object look-up.
LayerProject* textureProjectAttributeProject(PyObject* self)
{
    SceneObject* object = PyUtils::getSceneObject(self);
    // No error is raised here, since the look-up that returned null is relied on to have set one;
    // the branch below handles an object that was found but has no usable project.
    if (!object)
        return nullptr;
    // The wrapper can hold any kind of scene object, so the type is checked at run time. A wrong
    // kind and a missing project end in the same ReferenceError.
    auto* painter = dynamic_cast<PainterSceneObject*>(object);
    if (!painter || !painter->getProject()) {
        PyUtils::raise(PyExc_ReferenceError, "The Scene Object doesn't exist anymore");
        return nullptr;
    }
    return painter->getProject();
}

// The project of a wrapper for an attribute setter, with the value converted into
// *converted first; null with the Python error raised when the value has the wrong
// type or the object is gone.
template <typename T>
LayerProject* textureProjectSetterProject(PyObject* self, PyObject* value, T* converted)
{
    // Conversion comes first, so a value of the wrong type reports its own error even when the
    // object is gone too. *converted may already be written when the later look-up fails, so
    // callers must test the returned project before using it.
    if (!PyUtils::fromPyObject(value, converted))
        return nullptr;
    return textureProjectAttributeProject(self);
}

// ---- Options ----

enum OptionField : int32_t {
    OptionWidth,
    OptionHeight,
    OptionPadding,
    OptionBumpAsDetail,
    OptionBumpWeight,
    OptionHeightAsParallax,
    OptionThicknessAsScatter,
    OptionMetalCenter,
    OptionMetalRange,
};

// One instantiation per option, so each attribute has its own function pointer and the closure
// argument stays unused. Field is a compile-time constant, so one branch is ever live in each
// instantiation.
template <int32_t Field>
PyObject* textureProjectGetOption(PyObject* self, void*)
{
    LayerProject* project = textureProjectAttributeProject(self);
    if (!project)
        return nullptr;
    const LayerProject::ProjectOptions& o = project->options;
    switch (Field) {
    // The unsigned sizes are widened to int64_t to pick the integer conversion, while the bool and
    // float members below go out with their own types.
    case OptionWidth: return PyUtils::toPyObject(int64_t(o.width));
    case OptionHeight: return PyUtils::toPyObject(int64_t(o.height));
    case OptionPadding: return PyUtils::toPyObject(int64_t(o.uvpad));
    case OptionBumpAsDetail: return PyUtils::toPyObject(o.useb2n);
    case OptionBumpWeight: return PyUtils::toPyObject(o.b2nwt);
    case OptionHeightAsParallax: return PyUtils::toPyObject(o.useh2p);
    case OptionThicknessAsScatter: return PyUtils::toPyObject(o.thicc);
    case OptionMetalCenter: return PyUtils::toPyObject(o.methc);
    default: return PyUtils::toPyObject(o.methr);
    }
}

// Works in two passes over Field: the first converts the Python value into the local of the right
// type, the second stores it into a copy of the options. A failed conversion therefore leaves the
// project untouched.
template <int32_t Field>
int textureProjectSetOption(PyObject* self, PyObject* value, void*)
{
    LayerProject* project = textureProjectAttributeProject(self);
    if (!project)
        return -1;
    // The edit is made on a full copy and handed over through setProjectOptions, so the project
    // itself gets to act on the change. Writing to project->options directly would bypass that
    // call.
    LayerProject::ProjectOptions o = project->options;
    bool flag = false;
    float number = 0.0f;
    int64_t whole = 0;
    switch (Field) {
    case OptionWidth:
    case OptionHeight:
    case OptionPadding:
        if (!PyUtils::fromPyObject(value, &whole))
            return -1;
        break;
    case OptionBumpAsDetail:
    case OptionHeightAsParallax:
    case OptionThicknessAsScatter:
        if (!PyUtils::fromPyObject(value, &flag))
            return -1;
        break;
    // The remaining options, the bump weight and the two metalness thresholds, are floats and are
    // stored as given, without a range check.
    default:
        if (!PyUtils::fromPyObject(value, &number))
            return -1;
        break;
    }
    switch (Field) {
    // Clamped while still signed and 64-bit: a width of -5 becomes 1, where casting first would
    // wrap it to a huge unsigned number. The lower bound of 1 also keeps the size usable as the
    // divisor in textureProjectSetOutputSize.
    case OptionWidth: o.width = uint32_t(std::clamp<int64_t>(whole, 1, 16384)); break;
    case OptionHeight: o.height = uint32_t(std::clamp<int64_t>(whole, 1, 16384)); break;
    // Padding may be 0, unlike the sizes. Out-of-range values are pulled in silently, so 70000 is
    // stored as 65535.
    case OptionPadding: o.uvpad = uint32_t(std::clamp<int64_t>(whole, 0, 65535)); break;
    case OptionBumpAsDetail: o.useb2n = flag; break;
    case OptionBumpWeight: o.b2nwt = number; break;
    case OptionHeightAsParallax: o.useh2p = flag; break;
    case OptionThicknessAsScatter: o.thicc = flag; break;
    case OptionMetalCenter: o.methc = number; break;
    default: o.methr = number; break;
    }
    project->setProjectOptions(o);
    return 0;
}

PyObject* textureProjectGetViewportUndersample(PyObject* self, void*)
{
    LayerProject* project = textureProjectAttributeProject(self);
    return project ? PyUtils::toPyObject(int64_t(project->options.usampP)) : nullptr;
}

// Other values raise ValueError instead of being rounded, so asking for 3 changes nothing and the
// script hears of it.
int textureProjectSetViewportUndersample(PyObject* self, PyObject* value, void*)
{
    int64_t n = 0;
    LayerProject* project = textureProjectSetterProject(self, value, &n);
    if (!project)
        return -1;
    // The test runs on the signed 64-bit value, so negatives and very large numbers are refused
    // before the cast to uint32_t could turn them into something else.
    if (n != 1 && n != 2 && n != 4 && n != 8)
        return PyUtils::raiseInt(PyExc_ValueError, "viewportUndersample requires a valid value of 1, 2, 4 or 8.");
    project->setViewportUndersample(uint32_t(n));
    return 0;
}

PyObject* textureProjectGetPreviewUndersample(PyObject* self, void*)
{
    LayerProject* project = textureProjectAttributeProject(self);
    return project ? PyUtils::toPyObject(int64_t(project->options.usampL)) : nullptr;
}

// Unlike the viewport setting this one clamps and raises nothing for a number out of range: 0
// becomes 1, 8 becomes 4, and 3 is kept as 3.
int textureProjectSetPreviewUndersample(PyObject* self, PyObject* value, void*)
{
    int64_t n = 0;
    LayerProject* project = textureProjectSetterProject(self, value, &n);
    if (!project)
        return -1;
    project->setLiveUndersample(uint32_t(std::clamp<int64_t>(n, 1, 4)));
    return 0;
}

// Reports the final compositor's type, which the setter writes together with the live one. Two
// type codes read back as "full", and a type that is none of the three known here reads as an
// empty string.
PyObject* textureProjectGetViewportQuality(PyObject* self, void*)
{
    LayerProject* project = textureProjectAttributeProject(self);
    if (!project)
        return nullptr;
    const uint32_t type = project->getFinalCompositorType();
    if (type == fourCC("GRPH") || type == fourCC("FULL"))
        return PyUtils::toPyObject("full");
    return PyUtils::toPyObject(type == fourCC("QUAN") ? "fast" : "");
}

int textureProjectSetViewportQuality(PyObject* self, PyObject* value, void*)
{
    std::string text;
    LayerProject* project = textureProjectSetterProject(self, value, &text);
    if (!project)
        return -1;
    text = textureProjectLower(text);
    // "full" is written as GRPH; FULL is recognised on reading but not written here. The
    // comparison uses the lowercased text, so "Fast" works as well.
    const uint32_t type = text == "fast" ? fourCC("QUAN") : text == "full" ? fourCC("GRPH") : 0;
    // Live and final compositors are switched as a pair, before the composite is requested, so
    // that the request already finds the new types in place.
    project->setLiveCompositor(type);
    project->setFinalCompositor(type);
    LayerProject::CompositeRequest request;
    request.flags = 0x20;
    project->requestComposite(request, "Live compositor switched");
    return 0;
}

PyObject* textureProjectGetWorkflow(PyObject* self, void*)
{
    LayerProject* project = textureProjectAttributeProject(self);
    if (!project)
        return nullptr;
    // Zero means metalness and anything else reads as specular, so a stored value other than 0 or
    // 1 still gives a name.
    return PyUtils::toPyObject(project->options.wflow == 0 ? "metalness" : "specular");
}

int textureProjectSetWorkflow(PyObject* self, PyObject* value, void*)
{
    std::string text;
    LayerProject* project = textureProjectSetterProject(self, value, &text);
    if (!project)
        return -1;
    LayerProject::ProjectOptions o = project->options;
    text = textureProjectLower(text);
    // Text that is neither word leaves the copied wflow as it was, and the options are then handed
    // back with the workflow unchanged.
    if (text == "specular")
        o.wflow = 1;
    else if (text == "metalness")
        o.wflow = 0;
    project->setProjectOptions(o);
    return 0;
}

// ---- Export path and scale ----

PyObject* textureProjectGetOutputPath(PyObject* self, void*)
{
    LayerProject* project = textureProjectAttributeProject(self);
    return project ? PyUtils::toPyObject(project->getExportSettings().expPath) : nullptr;
}

// The path is stored resolved, so reading outputPath back can give a longer path than the script
// assigned.
int textureProjectSetOutputPath(PyObject* self, PyObject* value, void*)
{
    std::string path;
    LayerProject* project = textureProjectSetterProject(self, value, &path);
    if (!project)
        return -1;
    // A script's relative folder means the scene's folder, else the script's working
    // folder, as every path a script hands the program: not the program's own folder,
    // which the export would otherwise resolve it against for an unsaved scene.
    project->getExportSettings().setPath(
        path.empty() ? path : PyUtils::scriptPath(path.c_str(), FileSystem::getProjectDirectory().c_str()));
    return 0;
}

PyObject* textureProjectGetBaseName(PyObject* self, void*)
{
    LayerProject* project = textureProjectAttributeProject(self);
    return project ? PyUtils::toPyObject(project->getExportSettings().expBase) : nullptr;
}

// The name goes straight into the export settings, with no path handling and no check of its
// characters. Nothing is recomposited, as the name has no bearing on the pixels.
int textureProjectSetBaseName(PyObject* self, PyObject* value, void*)
{
    std::string name;
    LayerProject* project = textureProjectSetterProject(self, value, &name);
    if (!project)
        return -1;
    project->getExportSettings().expBase = name;
    return 0;
}

// The output size isn't stored: it is the working size times the export scale, so it moves when
// projectWidth or projectHeight changes. A width of 2048 at a scale of 0.5 reads as 1024.
template <bool Width>
PyObject* textureProjectGetOutputSize(PyObject* self, void*)
{
    LayerProject* project = textureProjectAttributeProject(self);
    if (!project)
        return nullptr;
    const float working = float(Width ? project->options.width : project->options.height);
    // The cast drops any fraction, so the reported size is the product rounded down.
    return PyUtils::toPyObject(int64_t(working * project->getExportSettings().expMult));
}

// Width and height share the single scale expMult, so setting one also changes the other. In a
// 2048 by 1024 project, outputWidth = 1024 stores 1024 / 2048 = 0.5, and outputHeight then reads
// 512. Scripts should set the working size first, since the scale is worked out against it at this
// moment.
template <bool Width>
int textureProjectSetOutputSize(PyObject* self, PyObject* value, void*)
{
    int64_t size = 0;
    LayerProject* project = textureProjectSetterProject(self, value, &size);
    if (!project)
        return -1;
    // A size of zero or below would make a scale no export can use.
    if (size < 1 || size > int64_t(LayerProject::kMaxSize))
        return PyUtils::raiseInt(PyExc_ValueError, "The output size must be from 1 to the largest texture size");
    const float working = float(Width ? project->options.width : project->options.height);
    project->getExportSettings().expMult = float(size) / working;
    return 0;
}

// ---- Methods ----

PyObject* textureProjectAddDefaultProjectMaps(PyObject* self, PyObject*)
{
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    // The numbers are channel indices, the same ones getChannelName takes. Collecting them in a
    // mask lets the loop below add them in the mask's own order, whatever order they are written
    // in here.
    ChannelBitmask mask;
    for (int32_t channel : {1, 2, 5, 6, 7, 12})
        mask.set(channel);
    // The walk ends when the mask returns kChannelCount or more, which is how it signals that no
    // set channel is left.
    for (int32_t channel = mask.firstOrdered(); channel < kChannelCount; channel = mask.nextOrdered(channel))
        project->addChannel(channel);
    // Called once after the whole batch. Unlike addProjectMap, this method asks for no
    // recomposite, so a script that wants the result at once calls recomposite() itself.
    project->finalizeChannelList();
    Py_RETURN_NONE;
}

// An unknown channel name returns None without an error, so a script can't tell from the result
// whether a map was added.
PyObject* textureProjectAddProjectMap(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    const int32_t channel = findChannel(name);
    if (channel < 0)
        Py_RETURN_NONE;
    // The order matters: the channel is added, the list is finalized with it, and then the
    // recomposite runs over the finished list.
    project->addChannel(channel);
    project->finalizeChannelList();
    project->recomposite(true, "Channel added via Python");
    Py_RETURN_NONE;
}

PyObject* textureProjectRemoveProjectMap(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    const int32_t channel = findChannel(name);
    // A name that is unknown or a channel the project doesn't have is passed over quietly, so
    // removing the same map twice is harmless.
    if (channel >= 0 && project->channels.has(channel))
        project->removeChannel(channel);
    Py_RETURN_NONE;
}

PyObject* textureProjectGetAllProjectMaps(PyObject* self, PyObject*)
{
    // The list doesn't depend on the project, but the look-up is still made so that a wrapper
    // whose object is gone raises as the other methods do.
    if (!textureProjectMethodProject(self))
        return nullptr;
    PyObject* list = PyList_New(kChannelCount);
    // PyList_SET_ITEM takes over the new reference, so there is no Py_DECREF here. It suits a list
    // fresh from PyList_New, whose slots are still empty, and each of them must be filled before
    // the list is returned.
    for (int32_t i = 0; list && i < kChannelCount; ++i)
        PyList_SET_ITEM(list, i, PyUtils::toPyObject(getChannelName(i)));
    return list;
}

PyObject* textureProjectGetProjectMapFormat(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    const int32_t channel = findChannel(name);
    // The check must come before the indexing below, because -1 would read outside finalFormats. A
    // known channel has a format even when the project doesn't use it, so no test for use is made.
    if (channel < 0)
        return PyUtils::raise(PyExc_ValueError, "channel must be a valid channel name");
    const uint32_t format = project->options.finalFormats[channel];
    // A stored index outside the table names no format.
    return PyUtils::toPyObject(format < uint32_t(kTextureProjectFormatCount) ? kTextureProjectFormats[format] : "");
}

PyObject* textureProjectSetProjectMapFormat(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    const char* formatName = nullptr;
    if (!PyArg_ParseTuple(args, "ss", &name, &formatName))
        return nullptr;
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    // Both names are looked up before either is judged, and one ValueError covers both. The
    // options are copied after that, so a bad name changes nothing.
    const int32_t channel = findChannel(name);
    const int32_t format = textureProjectFindFormat(formatName);
    if (channel < 0 || format < 0)
        return PyUtils::raise(PyExc_ValueError, "channel must be a valid channel name, format a valid channel format.");
    LayerProject::ProjectOptions o = project->options;
    o.finalFormats[channel] = uint32_t(format);
    project->setProjectOptions(o);
    Py_RETURN_NONE;
}

PyObject* textureProjectSetInputMap(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    PyObject* textureObject = nullptr;
    if (!PyArg_ParseTuple(args, "sO", &name, &textureObject))
        return nullptr;
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    TextureResource* texture = nullptr;
    // The argument is converted before the map name is looked up, so a bad texture raises its
    // error even if the name is wrong as well.
    if (!PyUtils::fromPyObject(textureObject, &texture))
        return nullptr;
    const int32_t id = textureProjectFindInputMap(name);
    // The id without a map of its own is no place to bind. Nothing is bound, but the
    // script hears of it: a channel's name ("Ambient Occlusion" for "AO") looks right
    // and would otherwise leave every generator reading no map without a word.
    if (id < 0 || id == 19) {
        const std::string text = std::string("setInputMap: '") + name + "' names no input map; nothing was bound.";
        // PyErr_WarnEx returns a negative value when the script's warning filters turn warnings
        // into errors. The exception is then already set and must be passed on by returning null.
        if (PyErr_WarnEx(PyExc_Warning, text.c_str(), 1) < 0)
            return nullptr;
        Py_RETURN_NONE;
    }
    // The single texture is wrapped in a new set, because an input map holds a set rather than one
    // texture. The smart reference keeps the texture alive for it.
    project->setInputMap(uint32_t(id), TextureResourceSet::create(SmartReference<TextureResource>(texture)));
    Py_RETURN_NONE;
}

PyObject* textureProjectGetInputMap(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    const int32_t id = textureProjectFindInputMap(name);
    // An unknown name skips the project call, so -1 is never cast to a huge index. It ends in
    // None, as does a map the project doesn't return.
    InputMap* map = id >= 0 ? project->getInputMap(uint32_t(id), true) : nullptr;
    if (!map)
        Py_RETURN_NONE;
    // Must run before textureSet is read, since a map may put off loading its texture until it is
    // needed.
    map->loadJustInTime();
    TextureResource* texture = map->textureSet ? map->textureSet->firstValidOrDefault(nullptr) : nullptr;
    return PyUtils::toPyObject(texture);
}

PyObject* textureProjectGetAllLayerTypes(PyObject* self, PyObject*)
{
    if (!textureProjectMethodProject(self))
        return nullptr;
    PyObject* list = PyList_New(0);
    // Flattens the categories into one list in their own order. These are the names addLayer
    // accepts, as findLayerType searches the same effect list.
    for (const LayerUtil::EffectCategory& category : LayerUtil::getFullEffectList())
        for (const LayerUtil::EffectItem& item : category.items) {
            PyObject* name = PyUtils::toPyObject(item.name);
            // One test covers a failed list, a failed name and a failed append. Py_XDECREF accepts
            // null, so the clean-up works whichever of them went wrong.
            if (!list || !name || PyList_Append(list, name) < 0) {
                Py_XDECREF(name);
                Py_XDECREF(list);
                return nullptr;
            }
            // PyList_Append takes its own reference, unlike PyList_SET_ITEM, so the one made here
            // must be released or each name would leak.
            Py_DECREF(name);
        }
    return list;
}

PyObject* textureProjectAddLayer(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    const uint32_t type = pytexproject::findLayerType(name);
    // Zero is findLayerType's answer for "not found", so it can't double as a real layer type.
    if (!type)
        return PyUtils::raise(PyExc_ValueError, "Layer type does not exist.");
    // The editor layer comes from a global look-up, not from this project. When it is in mask mode
    // the new layer goes in as a child through guiAddChild; otherwise, or with no editor layer, it
    // becomes a content layer. The same script call can thus place a layer differently depending
    // on the state of the editor.
    const Layer* editorLayer = LayerUtil::getEditorLayer();
    Layer* added = editorLayer && editorLayer->maskMode ? project->guiAddChild(type, true)
                                                        : project->guiAddContentLayer(type);
    // A kind whose effect this build lacks adds nothing; the script must hear of it
    // rather than go on with None.
    if (!added)
        return PyUtils::raise(PyExc_RuntimeError, "Failed to create layer.");
    return pytexproject::layerToPyObject(added);
}

PyObject* textureProjectGetActiveLayer(PyObject* self, PyObject*)
{
    // A dynamic_cast of null gives null, so a failed look-up, a wrong kind of object and a missing
    // project all meet in the one test below.
    auto* object = dynamic_cast<PainterSceneObject*>(PyUtils::getSceneObject(self));
    if (!object || !object->getProject()) {
        // The look-up may have left its own exception. It is cleared so that this method reports a
        // RuntimeError, where its neighbours let the ReferenceError through.
        PyErr_Clear();
        return PyUtils::raise(PyExc_RuntimeError, "Failed to get scene object handle for texture project.");
    }
    return pytexproject::layerToPyObject(object->getProject()->getActiveLayer());
}

PyObject* textureProjectGetSelectedLayers(PyObject* self, PyObject*)
{
    LayerProject* project = textureProjectMethodProject(self);
    return project ? pytexproject::layersToList(project->getSelectedLayers()) : nullptr;
}

PyObject* textureProjectGetAllLayers(PyObject* self, PyObject*)
{
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    Layer* root = project->getRootLayer();
    // Lists the root's direct colour children and doesn't descend into them, so layers inside
    // groups and masks are absent. A project without a root gives an empty list, not an error.
    return pytexproject::layersToList(root ? root->colorChildren : std::vector<SmartReference<Layer>>());
}

PyObject* textureProjectFindLayerByName(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    // Searches the same direct children as getAllLayers, in stored order. The comparison is exact,
    // so "base" doesn't find "Base", unlike the look-ups of channels and layer types. No match
    // gives None.
    if (Layer* root = project->getRootLayer())
        for (const SmartReference<Layer>& layer : root->colorChildren)
            if (layer && layer->name == name)
                return pytexproject::layerToPyObject(layer.get());
    Py_RETURN_NONE;
}

PyObject* textureProjectAddLinkedMaterial(PyObject* self, PyObject* args)
{
    // Starts as None, so leaving the argument out and passing None both lead to a new material.
    PyObject* argument = Py_None;
    if (!PyArg_ParseTuple(args, "|O", &argument))
        return nullptr;
    // The object is kept as well as its project, because the link is made through the scene object
    // at the end.
    auto* object = pykinds::sceneObjectAs<PainterSceneObject>(self);
    LayerProject* project = object ? object->getProject() : nullptr;
    if (!project)
        return nullptr;
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
    SmartReference<Material> material;
    if (argument == Py_None) {
        // A material of its own: the set hands out an existing material for a name it
        // holds, so the name is one it does not hold yet.
        std::string name = "Texture Project Material";
        // Counts up until a name is free. If the scene holds "Texture Project Material" and
        // "Texture Project Material 2", the loop tries both, then stops at "Texture Project
        // Material 3".
        for (int32_t n = 2; scene->materials.get(name.c_str()); ++n)
            name = "Texture Project Material " + std::to_string(n);
        material = scene->materials.create(name.c_str());
    } else {
        material = SmartReference<Material>(pyConvertMaterial(argument));
    }
    // An exception already set by the conversion is kept, as it says more. One is raised here when
    // none is set, because returning null without an exception makes Python report a SystemError.
    if (!material)
        return PyErr_Occurred() ? nullptr : PyUtils::raise(PyExc_RuntimeError, "No material to link");
    object->linkMaterial(material.get(), 0);
    Py_RETURN_NONE;
}

PyObject* textureProjectRecomposite(PyObject* self, PyObject*)
{
    LayerProject* project = textureProjectMethodProject(self);
    if (!project)
        return nullptr;
    // Walks a copy of the list, so relinkMaterial is free to change the project's own list without
    // invalidating the loop.
    for (const Material* material : std::vector<const Material*>(project->getLinkedMaterials()))
        project->relinkMaterial(material, false);
    // Comes after the relinking, so the composite runs with the materials' links already renewed.
    project->recompositeImmediate(true, false, true, false, false);
    Py_RETURN_NONE;
}

// Runs when a script calls the type. The new object goes into the open scene at once, and the
// constructor's arguments are ignored.
PyObject* textureProjectNewTextureProject(PyTypeObject*, PyObject*, PyObject*)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
    // The local reference keeps the object alive through the whole function, while the scene is
    // given a reference of its own below.
    SmartReference<PainterSceneObject> object(new PainterSceneObject(scene, true));
    object->name = "Texture Project";
    // The channel list is emptied and finalized before the object joins the scene, so a scripted
    // project starts without maps until the script adds some.
    if (LayerProject* project = object->getProject()) {
        project->clearChannelList();
        project->finalizeChannelList();
    }
    scene->addObject(SmartReference<SceneObject>(object.get()));
    // The layer window's project list shows it (as for a project the baker makes).
    EventQueue::pushEvent(SmartReference<Event>(new EventLayerProjectCreate(object->getProject())),
                          "Script created texture project");
    // Cast to the base class so that the conversion for scene objects is chosen, the same base
    // type the attribute look-up later casts down from.
    return PyUtils::toPyObject(static_cast<SceneObject*>(object.get()));
}

// Passes one field to both templates, so a getter can't be paired with another option's setter.
#define QORV_OPTION(name, field, doc) {name, &textureProjectGetOption<field>, &textureProjectSetOption<field>, doc, nullptr}

// Python reads the table up to the entry with a null name, so that entry must stay last. The type
// object keeps a pointer to the array, which therefore has to live as long as the type.
PyGetSetDef sTextureProjectGetSet[] = {
    QORV_OPTION("projectWidth", OptionWidth, "projectWidth: int"),
    QORV_OPTION("projectHeight", OptionHeight, "projectHeight: int"),
    {"viewportUndersample", &textureProjectGetViewportUndersample, &textureProjectSetViewportUndersample, "viewportUndersample: int", nullptr},
    {"previewUndersample", &textureProjectGetPreviewUndersample, &textureProjectSetPreviewUndersample, "previewUndersample: int", nullptr},
    {"viewportQuality", &textureProjectGetViewportQuality, &textureProjectSetViewportQuality, "viewportQuality: str", nullptr},
    QORV_OPTION("paddingSize", OptionPadding, "paddingSize: int"),
    QORV_OPTION("useBumpAsDetailNormals", OptionBumpAsDetail, "useBumpAsDetailNormals: bool"),
    QORV_OPTION("bumpDetailWeight", OptionBumpWeight, "bumpDetailWeight: float"),
    QORV_OPTION("useHeightAsParallax", OptionHeightAsParallax, "useHeightAsParallax: bool"),
    QORV_OPTION("useThicknessAsScatter", OptionThicknessAsScatter, "useThicknessAsScatter: bool"),
    {"reflectionWorkflow", &textureProjectGetWorkflow, &textureProjectSetWorkflow, "reflectionWorkflow: str", nullptr},
    QORV_OPTION("metalnessThresholdCenter", OptionMetalCenter, "metalnessThresholdCenter: float"),
    QORV_OPTION("metalnessThresholdRange", OptionMetalRange, "metalnessThresholdRange: float"),
    {"outputPath", &textureProjectGetOutputPath, &textureProjectSetOutputPath, "outputPath: str", nullptr},
    {"outputPathBaseName", &textureProjectGetBaseName, &textureProjectSetBaseName, "outputPathBaseName: str", nullptr},
    {"outputWidth", &textureProjectGetOutputSize<true>, &textureProjectSetOutputSize<true>, "outputWidth: int", nullptr},
    {"outputHeight", &textureProjectGetOutputSize<false>, &textureProjectSetOutputSize<false>, "outputHeight: int", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_OPTION

// The flags must match each function's signature: METH_NOARGS functions get null as the second
// argument, METH_VARARGS ones a tuple. addOutputMap takes keywords and so has a third parameter;
// it is cast by way of void (*)() to fit the table's pointer type, and METH_KEYWORDS makes Python
// call it with all three. The null entry ends the table.
PyMethodDef sTextureProjectMethods[] = {
    {"addDefaultProjectMaps", &textureProjectAddDefaultProjectMaps, METH_NOARGS,
     "addDefaultProjectMaps()\n\nAdds Normal, Albedo, Roughness, Metalness, Ambient Occlusion and Bump."},
    {"addProjectMap", &textureProjectAddProjectMap, METH_VARARGS, "addProjectMap(name: str)\n\nAdds the named channel."},
    {"removeProjectMap", &textureProjectRemoveProjectMap, METH_VARARGS, "removeProjectMap(name: str)\n\nRemoves the named channel."},
    {"getAllProjectMaps", &textureProjectGetAllProjectMaps, METH_NOARGS,
     "getAllProjectMaps() -> List[str]\n\nEvery channel name, used or not."},
    {"getProjectMapFormat", &textureProjectGetProjectMapFormat, METH_VARARGS,
     "getProjectMapFormat(name: str) -> str\n\nThe named channel's format."},
    {"setProjectMapFormat", &textureProjectSetProjectMapFormat, METH_VARARGS,
     "setProjectMapFormat(name: str, format: str)\n\nSets the named channel's format."},
    {"setInputMap", &textureProjectSetInputMap, METH_VARARGS,
     "setInputMap(name: str, tex: Union[qorv.Texture, str])\n\nBinds a texture to the named input map."},
    {"getInputMap", &textureProjectGetInputMap, METH_VARARGS,
     "getInputMap(name: str) -> qorv.Texture\n\nThe named input map's texture, or None."},
    {"getAllLayerTypes", &textureProjectGetAllLayerTypes, METH_NOARGS,
     "getAllLayerTypes() -> List[str]\n\nThe names of the layer types."},
    {"getOutputMapCount", &pytexproject::getOutputMapCount, METH_NOARGS,
     "getOutputMapCount() -> int\n\nThe number of output maps."},
    {"getOutputMap", &pytexproject::getOutputMap, METH_VARARGS,
     "getOutputMap(index: int) -> qorv.TextureProjectOutputMap\n\nA copy of the output map at the index."},
    {"addOutputMap", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&pytexproject::addOutputMap)),
     METH_VARARGS | METH_KEYWORDS,
     "addOutputMap(suffix: str, type: str, format: str, bitrate: int, rgb: str, a: str) -> "
     "qorv.TextureProjectOutputMap\n\nAppends an output map."},
    {"removeOutputMap", &pytexproject::removeOutputMap, METH_VARARGS,
     "removeOutputMap(index: Union[int, qorv.TextureProjectOutputMap])\n\nRemoves an output map."},
    {"exportOutputMap", &pytexproject::exportOutputMap, METH_VARARGS,
     "exportOutputMap(index: int)\n\nWrites the output map for every tile."},
    {"exportOutputMapTiles", &pytexproject::exportOutputMapTiles, METH_VARARGS,
     "exportOutputMapTiles(index: int, baseName: str, tiles:List[int], tilesCount: int)\n\n"
     "Writes the output map for the listed UDIM tiles under the base name."},
    {"exportAllOutputMaps", &pytexproject::exportAllOutputMaps, METH_NOARGS,
     "exportAllOutputMaps()\n\nWrites every output map for every tile."},
    {"generateExportAsset", &pytexproject::generateExportAsset, METH_VARARGS,
     "generateExportAsset(index: int) -> qorv.Image\n\nThe packed image of the output map, not written."},
    {"addLayer", &textureProjectAddLayer, METH_VARARGS,
     "addLayer(layerType: str) -> qorv.TextureProjectLayer\n\nAdds a layer of the named type."},
    {"getActiveLayer", &textureProjectGetActiveLayer, METH_NOARGS,
     "getActiveLayer() -> qorv.TextureProjectLayer\n\nThe project's active layer, or None."},
    {"getSelectedLayers", &textureProjectGetSelectedLayers, METH_NOARGS,
     "getSelectedLayers() -> List[qorv.TextureProjectLayer]\n\nThe selected layers."},
    {"getAllLayers", &textureProjectGetAllLayers, METH_NOARGS,
     "getAllLayers() -> List[qorv.TextureProjectLayer]\n\nThe top-level layers, in stored order."},
    {"findLayerByName", &textureProjectFindLayerByName, METH_VARARGS,
     "findLayerByName(layerType: str) -> qorv.TextureProjectLayer\n\nThe first top-level layer of that name."},
    {"addLinkedMaterial", &textureProjectAddLinkedMaterial, METH_VARARGS,
     "addLinkedMaterial(mat: qorv.Material)\n\nLinks the material to the project; without one, a new material."},
    {"recomposite", &textureProjectRecomposite, METH_NOARGS, "recomposite()\n\nComposites the project now."},
    {nullptr, nullptr, 0, nullptr},
};

// Starts from the shared scene-object type with PySceneObjectType as its base, so scripts also see
// the base's attributes, then puts in this type's constructor and tables.
PyTypeObject textureProjectMakeTextureProjectType()
{
    PyTypeObject type = PyUtils::sceneObjectType<PySceneObjectWrapper>(
        "qorv.TextureProjectObject", "Scene Object for Texture Projects.", &PySceneObjectType);
    type.tp_new = &textureProjectNewTextureProject;
    type.tp_getset = sTextureProjectGetSet;
    type.tp_methods = sTextureProjectMethods;
    return type;
}

}  // namespace

namespace pytexproject {

// Has external linkage so that the other project bindings can share it. It answers for every
// channel that exists, used by the project or not; removeProjectMap makes the separate test for
// use.
int32_t findChannel(const char* name)
{
    return textureProjectFind(name, kChannelCount, [](int32_t i) { return getChannelName(i); });
}

// Returns the type code rather than an index, so the shared finder, which returns positions in one
// flat table, doesn't fit the nested categories. The first match in category order wins, and 0
// means no match.
uint32_t findLayerType(const char* name)
{
    if (!name)
        return 0;
    const std::string wanted = textureProjectLower(name);
    for (const LayerUtil::EffectCategory& category : LayerUtil::getFullEffectList())
        for (const LayerUtil::EffectItem& item : category.items)
            if (textureProjectLower(item.name) == wanted)
                return item.type;
    return 0;
}

}  // namespace pytexproject

// Built during static initialisation. The tables it points to are defined above it in the same
// source, and of PySceneObjectType it needs the address.
PyTypeObject PyTextureProjectObjectType = textureProjectMakeTextureProjectType();

}  // namespace qorv
