// qorv.TextureProjectOutputMap (an editable copy of one output map of a texture
// project, written back by value) and the output-map and export methods of
// qorv.TextureProjectObject.
#include "python/PySceneObjectKinds.h"
#include "python/PyTextureProject.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Channels.h"
#include "texproject/PaintExport.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PaintingTile.h"
#include "texproject/ui/PaintExportRun.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace qorv {

namespace {

using Asset = PaintExport::Asset;

// Lets a script read, edit, add, remove and export the output maps kept in a texture project's
// export settings. A map object holds a counted reference to its project object and a private copy
// of one Asset. A setter changes a second copy and hands it to outputWriteBack, which finds the
// project's entry by comparing it with the old copy and replaces it, so no index is stored. The
// methods that write files make the export folder first, run PaintExportRun, and let
// outputExported turn an empty result or a missing channel into a Python warning.
struct PyOutputMapObject {
    PyObject_HEAD
    PyObject* project = nullptr;  // the qorv.TextureProjectObject it came from (counted)
    // Both the value the getters read and the key outputWriteBack searches by. If two objects come
    // from the same map and one changes the suffix, the other's copy stops matching that entry,
    // and its later edits leave the entry alone.
    Asset asset;
};

// The position in this table is the value stored in Asset::type, so the order must match the
// PaintExport::kAsset constants. The loops that look a name up and the bound in outputGetType also
// count on exactly six entries.
const char* const kOutputTypeNames[] = {"RGB", "RGB+A", "RGBA", "R+G+B", "R+G+B+A", "Grayscale"};

std::string outputLower(const char* text)
{
    // A null pointer becomes an empty string here, since building a std::string from null is
    // undefined.
    std::string out = text ? text : "";
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Compares exact lower-case text, so "PNG" does not match; callers pass the format through
// outputLower first.
bool outputFormatKnown(const std::string& format)
{
    return format == "png" || format == "tga" || format == "jpg" || format == "psd";
}

// Logs the text as a warning and issues it as a Python Warning; false when the
// script turned warnings into errors (the error is then set).
bool outputWarn(const std::string& text)
{
    Log::warning("%s", text.c_str());
    // Stack level 1 ties the warning to the Python line now running, which is the script line that
    // made the call.
    return PyErr_WarnEx(PyExc_Warning, text.c_str(), 1) == 0;
}

// Map objects keep no LayerProject pointer; the project is looked up again through the scene
// object at each use, and callers must handle null.
LayerProject* outputProject(PyObject* projectObject)
{
    auto* object = pykinds::sceneObjectAs<PainterSceneObject>(projectObject);
    return object ? object->getProject() : nullptr;
}

PyObject* outputMapObject(PyObject* projectObject, const Asset& asset);

// ---- qorv.TextureProjectOutputMap ----

PyOutputMapObject* outputSelf(PyObject* self) { return reinterpret_cast<PyOutputMapObject*>(self); }

// Writes `next` over the first map equal to the object's copy; later maps equal to it
// are warned about. No equal map: nothing changes.
int outputWriteBack(PyObject* self, const Asset& next)
{
    PyOutputMapObject* map = outputSelf(self);
    LayerProject* project = outputProject(map->project);
    if (!project)
        return -1;
    // The edit is made on a copy of the whole settings and reaches the project only after the loop
    // has finished.
    PaintExport::Settings settings = project->getExportSettings();
    bool found = false;
    for (size_t i = 0; i < settings.assets.size(); ++i) {
        // Equality covers the whole Asset as its operator defines it, not an identity: with two
        // equal maps, the one with the lower index is taken as this object's map.
        if (!(settings.assets[i] == map->asset))
            continue;
        if (!found) {
            settings.assets[i] = next;
            // From here on the loop compares with the new values. If an edit turns map 0 into a
            // twin of map 2, the warning names index 2; twins before the match are not reported.
            map->asset = next;
            found = true;
        } else if (!outputWarn("Multiple ProjectOutputMaps have the same settings, check "
                               "TextureProjectObject.getOutputMap(" +
                               std::to_string(i) + ").")) {
            return -1;
        }
    }
    if (found)
        project->getExportSettings() = settings;
    return 0;
}

// A field outside the channel range reads as "none". The comparison is unsigned, so a negative
// number stored in the field also lands there instead of reaching getChannelName.
PyObject* outputChannelName(uint32_t channel)
{
    if (channel >= uint32_t(kChannelCount))
        return PyUtils::toPyObject("none");
    return PyUtils::toPyObject(outputLower(getChannelName(int32_t(channel))));
}

PyObject* outputGetSuffix(PyObject* self, void*) { return PyUtils::toPyObject(outputSelf(self)->asset.suffix); }

int outputSetSuffix(PyObject* self, PyObject* value, void*)
{
    std::string suffix;
    if (!PyUtils::fromPyObject(value, &suffix))
        return -1;
    Asset next = outputSelf(self)->asset;
    next.suffix = suffix;
    return outputWriteBack(self, next);
}

PyObject* outputGetFormat(PyObject* self, void*) { return PyUtils::toPyObject(outputSelf(self)->asset.format); }

int outputSetFormat(PyObject* self, PyObject* value, void*)
{
    std::string format;
    if (!PyUtils::fromPyObject(value, &format))
        return -1;
    format = outputLower(format.c_str());
    // A rejected format leaves the map unchanged and the assignment succeeds with a warning. The
    // setter returns -1 only when the warning itself became an exception, because Python expects
    // an error to be set with -1.
    if (!outputFormatKnown(format))
        return outputWarn("TextureProjectOutputMap.format must be either a 'tga', 'psd', 'jpg', or 'png'.") ? 0 : -1;
    Asset next = outputSelf(self)->asset;
    next.format = format;
    return outputWriteBack(self, next);
}

// The attribute is constant: reading gives True, and the setter checks that the value converts to
// a bool and then discards it, so assigning False changes nothing.
PyObject* outputGetSRGB(PyObject*, void*) { Py_RETURN_TRUE; }

int outputSetSRGB(PyObject*, PyObject* value, void*)
{
    bool ignored = false;
    return PyUtils::fromPyObject(value, &ignored) ? 0 : -1;
}

PyObject* outputGetBitrate(PyObject* self, void*)
{
    // The asset stores a flag, not a number, so 8 and 16 are the two values that can be read back;
    // the setter refuses others to keep the round trip exact.
    return PyUtils::toPyObject(int32_t(outputSelf(self)->asset.sixteenBit ? 16 : 8));
}

int outputSetBitrate(PyObject* self, PyObject* value, void*)
{
    int32_t bits = 0;
    if (!PyUtils::fromPyObject(value, &bits))
        return -1;
    if (bits != 8 && bits != 16)
        return outputWarn("TextureProjectOutputMap.bitrate must be either a 8 or 16.") ? 0 : -1;
    Asset next = outputSelf(self)->asset;
    next.sixteenBit = bits == 16;
    return outputWriteBack(self, next);
}

PyObject* outputGetType(PyObject* self, void*)
{
    const uint32_t type = outputSelf(self)->asset.type;
    // The bound keeps a type number beyond the table from indexing past its end; such a map reads
    // as an empty string.
    return PyUtils::toPyObject(type < 6 ? kOutputTypeNames[type] : "");
}

int outputSetType(PyObject* self, PyObject* value, void*)
{
    std::string name;
    if (!PyUtils::fromPyObject(value, &name))
        return -1;
    name = outputLower(name.c_str());
    // Six is one past the last table index and stands for "not found". Matching ignores case, so
    // "rgb+a" gives 1.
    uint32_t type = 6;
    for (uint32_t i = 0; i < 6; ++i)
        if (outputLower(kOutputTypeNames[i]) == name)
            type = i;
    // An unknown type name is ignored without a warning, unlike an unknown format or bitrate.
    if (type == 6)
        return 0;
    Asset next = outputSelf(self)->asset;
    uint32_t* c = next.channels;
    // The switch looks at the old type, so next.type must be assigned after it. It rearranges the
    // fields for the new layout: a Grayscale map reading channel 4 becomes 4, 4, 4 and no alpha,
    // so after a change to R+G+B all three components still read channel 4.
    switch (next.type) {
    case PaintExport::kAssetRGB:
    case PaintExport::kAssetRGBPlusA:
    case PaintExport::kAssetGrayscale:
        c[1] = c[2] = c[0];
        c[3] = PaintExport::kNoChannel;
        break;
    case PaintExport::kAssetRGBA:
        c[2] = c[3] = c[1];
        break;
    default:
        break;
    }
    next.type = type;
    return outputWriteBack(self, next);
}

// Which channel field each attribute reads.
enum OutputComponent : int32_t { OutputR, OutputG, OutputB, OutputA, OutputRGB };

// The component is a template argument so that every attribute gets its own plain function pointer
// for the getset table, with no closure data.
template <int32_t Component>
PyObject* outputGetChannel(PyObject* self, void*)
{
    const Asset& asset = outputSelf(self)->asset;
    // In these two types one channel feeds red, green and blue together, so g and b answer with
    // field 0. Fields 1 and 2 do not hold green and blue there.
    const bool shared = asset.type == PaintExport::kAssetRGBPlusA || asset.type == PaintExport::kAssetRGBA;
    switch (Component) {
    case OutputG: return outputChannelName(asset.channels[shared ? 0 : 1]);
    case OutputB: return outputChannelName(asset.channels[shared ? 0 : 2]);
    // RGB+A keeps its alpha channel in field 1, right after the shared colour; other types are
    // read from field 3.
    case OutputA: return outputChannelName(asset.channels[asset.type == PaintExport::kAssetRGBPlusA ? 1 : 3]);
    default: return outputChannelName(asset.channels[0]);
    }
}

// Writing a component can also change the map's type, because some types have no separate place
// for it. The type is settled first, then the field is chosen, and both reach the project in one
// write.
template <int32_t Component>
int outputSetChannel(PyObject* self, PyObject* value, void*)
{
    std::string name;
    if (!PyUtils::fromPyObject(value, &name))
        return -1;
    // A name that matches no channel is ignored: the assignment succeeds and neither the type nor
    // the fields change.
    const int32_t channel = pytexproject::findChannel(name.c_str());
    if (channel < 0)
        return 0;
    Asset next = outputSelf(self)->asset;
    uint32_t& type = next.type;
    uint32_t field = 0;
    switch (Component) {
    case OutputR:
        // RGB has one channel for all three colours, so naming red alone splits it into R+G+B. A
        // Grayscale map keeps its type here, as field 0 is already its single source.
        if (type == PaintExport::kAssetRGB)
            type = PaintExport::kAssetRPlusGPlusB;
        else if (type == PaintExport::kAssetRGBPlusA || type == PaintExport::kAssetRGBA)
            type = PaintExport::kAssetRPlusGPlusBPlusA;
        field = 0;
        break;
    case OutputG:
    case OutputB:
        if (type == PaintExport::kAssetRGB || type == PaintExport::kAssetGrayscale)
            type = PaintExport::kAssetRPlusGPlusB;
        else if (type == PaintExport::kAssetRGBPlusA || type == PaintExport::kAssetRGBA)
            type = PaintExport::kAssetRPlusGPlusBPlusA;
        field = Component == OutputG ? 1 : 2;
        break;
    case OutputA:
        if (type == PaintExport::kAssetRGB || type == PaintExport::kAssetRGBA)
            type = PaintExport::kAssetRGBPlusA;
        else if (type == PaintExport::kAssetRPlusGPlusB || type == PaintExport::kAssetGrayscale)
            type = PaintExport::kAssetRPlusGPlusBPlusA;
        // This tests the type as just changed above. Setting a on an RGB map gives RGB+A and field
        // 1; setting it on a Grayscale map gives R+G+B+A and field 3.
        field = type == PaintExport::kAssetRGBPlusA ? 1 : 3;
        break;
    default:
        if (type == PaintExport::kAssetRGBA || type == PaintExport::kAssetRPlusGPlusB)
            type = PaintExport::kAssetRGBPlusA;
        else if (type == PaintExport::kAssetGrayscale)
            type = PaintExport::kAssetRGB;
        field = 0;
        break;
    }
    next.channels[field] = uint32_t(channel);
    return outputWriteBack(self, next);
}

// Python code cannot make a map, since one without a project would have nothing to write back to.
// outputMapObject gets around this by calling tp_alloc directly.
PyObject* outputNew(PyTypeObject*, PyObject*, PyObject*)
{
    return PyUtils::raise(PyExc_Exception, "This class cannot be constructed, it can only be created by "
                                           "qorv.TextureProjectObject.getMap(i: int).");
}

void outputDealloc(PyObject* self)
{
    // Gives back the reference outputMapObject took. It has to happen before objectDealloc, after
    // which the field must not be touched.
    Py_CLEAR(outputSelf(self)->project);
    PyUtils::objectDealloc<PyOutputMapObject>(self);
}

// The names here are the script's attributes; the row of nulls ends the table and must stay last.
PyGetSetDef sOutputGetSet[] = {
    {"suffix", &outputGetSuffix, &outputSetSuffix, "suffix: str", nullptr},
    {"format", &outputGetFormat, &outputSetFormat, "format: str", nullptr},
    {"sRGB", &outputGetSRGB, &outputSetSRGB, "sRGB: bool", nullptr},
    {"bitrate", &outputGetBitrate, &outputSetBitrate, "bitrate: int", nullptr},
    {"type", &outputGetType, &outputSetType, "type: str", nullptr},
    {"r", &outputGetChannel<OutputR>, &outputSetChannel<OutputR>, "r: str", nullptr},
    {"g", &outputGetChannel<OutputG>, &outputSetChannel<OutputG>, "g: str", nullptr},
    {"b", &outputGetChannel<OutputB>, &outputSetChannel<OutputB>, "b: str", nullptr},
    {"a", &outputGetChannel<OutputA>, &outputSetChannel<OutputA>, "a: str", nullptr},
    {"rgb", &outputGetChannel<OutputRGB>, &outputSetChannel<OutputRGB>, "rgb: str", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject makeOutputMapType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.TextureProjectOutputMap";
    type.tp_basicsize = sizeof(PyOutputMapObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "A Texture Project Output Map";
    type.tp_alloc = &PyUtils::objectAlloc<PyOutputMapObject>;
    type.tp_dealloc = &outputDealloc;
    type.tp_repr = &PyUtils::repr;
    type.tp_new = &outputNew;
    type.tp_getset = sOutputGetSet;
    return type;
}

}  // namespace

// Defined outside the unnamed namespace so that other source files can link to it. The unnamed
// namespace opens again below because outputMapObject needs this type.
PyTypeObject PyTextureProjectOutputMapType = makeOutputMapType();

namespace {

PyObject* outputMapObject(PyObject* projectObject, const Asset& asset)
{
    PyObject* self = PyTextureProjectOutputMapType.tp_alloc(&PyTextureProjectOutputMapType, 0);
    if (!self)
        return nullptr;
    // The new object keeps its project object alive for as long as it exists; outputDealloc drops
    // this reference.
    Py_INCREF(projectObject);
    outputSelf(self)->project = projectObject;
    outputSelf(self)->asset = asset;
    return self;
}

// The project channels an output map reads, by its type.
std::vector<uint32_t> outputReadChannels(const Asset& asset)
{
    const uint32_t* c = asset.channels;
    switch (asset.type) {
    case PaintExport::kAssetRGBPlusA: return {c[0], c[1]};
    case PaintExport::kAssetRGBA: return {c[0], c[3]};
    case PaintExport::kAssetRPlusGPlusB: return {c[0], c[1], c[2]};
    case PaintExport::kAssetRPlusGPlusBPlusA: return {c[0], c[1], c[2], c[3]};
    default: return {c[0]};
    }
}

// An export that wrote nothing is reported where the script looks: a Warning. So is
// one whose maps read channels the project holds no composited texture for: the
// export packs white there, which no script should take for its layers.
PyObject* outputExported(const LayerProject& project, const std::vector<Asset>& assets,
                         const std::vector<std::string>& written, const char* what)
{
    // With no file written the channel check is skipped, so the script gets one warning for the
    // failed export and not a second about white areas.
    if (written.empty()) {
        const std::string text = std::string(what) + " wrote no file; see the log for why.";
        if (!outputWarn(text))
            return nullptr;
        Py_RETURN_NONE;
    }
    std::vector<uint32_t> missing;
    for (const Asset& asset : assets)
        for (uint32_t channel : outputReadChannels(asset)) {
            const TextureResourceSet* set = project.getChannelSet(int32_t(channel));
            const bool composited = set && std::any_of(set->getEntries().begin(), set->getEntries().end(),
                                                       [](const auto& texture) { return bool(texture); });
            // Fields outside the channel range are unused slots and are not reported. The search
            // in the list keeps a channel read by several maps from being named twice.
            if (channel < uint32_t(kChannelCount) && !composited &&
                std::find(missing.begin(), missing.end(), channel) == missing.end())
                missing.push_back(channel);
        }
    if (!missing.empty()) {
        std::string names;
        for (uint32_t channel : missing)
            names += (names.empty() ? "" : ", ") + std::string(getChannelName(int32_t(channel)));
        if (!outputWarn(std::string(what) + " found no composited texture for " + names +
                        "; the maps are white there."))
            return nullptr;
    }
    Py_RETURN_NONE;
}

// The index stays signed and 64 bits wide until it has been checked, so -1 is refused and not
// turned into a huge unsigned position.
bool outputIndexValid(LayerProject& project, int64_t index)
{
    return index >= 0 && index < int64_t(project.getExportSettings().assets.size());
}

// A script cannot answer the panel's "create the folder?" question (a headless run has
// nobody to ask), so a missing export folder is made here, before the export looks;
// one that cannot be made raises, naming it. False with the exception set.
bool outputFolderMade(const PaintExport::Settings& settings)
{
    const std::string folder = PaintExportRun::exportFolder(settings);
    // The tests run left to right and stop at the first success: createFolder is tried only for a
    // named folder that does not exist. An empty folder name passes, leaving the outcome to the
    // export.
    if (folder.empty() || FileSystem::folderExists(folder.c_str()) || FileSystem::createFolder(folder.c_str()))
        return true;
    PyUtils::raise(PyExc_OSError, ("The export folder \"" + folder + "\" cannot be made.").c_str());
    return false;
}

// Writes the output map at the index (on the listed tiles; null: every tile).
PyObject* outputExportOne(LayerProject& project, int64_t index, const std::vector<UDIMTile>* tiles, const char* what)
{
    if (!outputIndexValid(project, index))
        return PyUtils::raise(PyExc_ValueError, "Index must be greater or equal to 0 and less than "
                                                "qorv.TextureProjectObject.getMapCount()");
    PaintExport::Settings one = project.getExportSettings();
    // Narrows a copy of the settings to one map, so the project's own list is untouched. The
    // braces copy the chosen element before the old vector contents are replaced.
    one.assets = {one.assets[size_t(index)]};
    if (!outputFolderMade(one))
        return nullptr;
    return outputExported(project, one.assets, PaintExportRun::exportAllAssets(project, one, nullptr, tiles), what);
}

}  // namespace

namespace pytexproject {

PyObject* getOutputMapCount(PyObject* self, PyObject*)
{
    LayerProject* project = outputProject(self);
    return project ? PyUtils::toPyObject(int64_t(project->getExportSettings().assets.size())) : nullptr;
}

PyObject* getOutputMap(PyObject* self, PyObject* args)
{
    long long index = 0;
    if (!PyArg_ParseTuple(args, "L", &index))
        return nullptr;
    LayerProject* project = outputProject(self);
    if (!project)
        return nullptr;
    // The check has to come before the cast to size_t below, since operator[] on the vector does
    // no checking.
    if (!outputIndexValid(*project, index))
        return PyUtils::raise(PyExc_ValueError, "getMap(index: int) requires argument 'index' be between 0 and "
                                                "qorv.TextureProjectObject.getMapCount().");
    return outputMapObject(self, project->getExportSettings().assets[size_t(index)]);
}

PyObject* addOutputMap(PyObject* self, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"suffix", "type", "format", "bitrate", "rgb", "r", "g", "b", "a", nullptr};
    const char* suffix = nullptr;
    // The text defaults stand for "not given". They are lowered and compared with "none", so a
    // script that passes "None" gets the same result as one that leaves the keyword out.
    const char* typeText = "RGB+A";
    const char* formatText = "PNG";
    int bitrate = 8;
    const char* rgbText = "None";
    const char* rText = "None";
    const char* gText = "None";
    const char* bText = "None";
    const char* aText = "None";
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "s|ssisssss", const_cast<char**>(kNames), &suffix, &typeText,
                                     &formatText, &bitrate, &rgbText, &rText, &gText, &bText, &aText))
        return nullptr;
    LayerProject* project = outputProject(self);
    if (!project)
        return nullptr;
    const std::string type = outputLower(typeText), format = outputLower(formatText), rgb = outputLower(rgbText),
                      r = outputLower(rText), g = outputLower(gText), b = outputLower(bText), a = outputLower(aText);
    // The suffix is the one required argument, but an empty string gets past the parser, so it is
    // refused here along with an empty type or format.
    if (!*suffix || type.empty() || format.empty())
        return PyUtils::raise(PyExc_ValueError, "addOutputMap requires a `suffix` str, `type` str, and `format`.");
    Asset asset;
    asset.suffix = suffix;
    asset.type = 6;
    for (uint32_t i = 0; i < 6; ++i)
        if (outputLower(kOutputTypeNames[i]) == type)
            asset.type = i;
    if (asset.type == 6)
        return PyUtils::raise(PyExc_ValueError, "`type` keyword must be one of the following: 'RGB', 'RGB+A', "
                                                "'RGBA', 'R+G+B', 'R+G+B+A', or 'Grayscale'");
    if (!outputFormatKnown(format))
        return PyUtils::raise(PyExc_ValueError, "`format` keyword must be one of the following: 'PNG', 'TGA', 'JPG', 'PSD'");
    // Stored in lower case, the form the format setter also writes, so "PNG" and "png" give equal
    // maps when assets are compared.
    asset.format = format;
    if (bitrate != 8 && bitrate != 16)
        return PyUtils::raise(PyExc_ValueError, "`bitrate` keyword must be one of the following: 8, 16");
    asset.sixteenBit = bitrate == 16;
    const auto channelOf = [](const std::string& name) {
        return uint32_t(getChannelFromNameCaseInsensitive(name.c_str()));
    };
    uint32_t alphaField = 3;
    // A given rgb wins, and r, g and b are then not looked at. Without it all three must be named;
    // r and g alone raise ValueError.
    if (rgb != "none") {
        asset.channels[0] = channelOf(rgb);
        alphaField = 1;
    } else if (r != "none" && g != "none" && b != "none") {
        asset.channels[0] = channelOf(r);
        asset.channels[1] = channelOf(g);
        asset.channels[2] = channelOf(b);
    } else {
        return PyUtils::raise(PyExc_ValueError, "`r`, `g`, and `b` keywords must be used together and set to existing "
                                                "channels in your project.");
    }
    if (asset.type == PaintExport::kAssetRGBPlusA || asset.type == PaintExport::kAssetRGBA ||
        asset.type == PaintExport::kAssetRPlusGPlusBPlusA)
        asset.channels[alphaField] = channelOf(a);
    project->getExportSettings().assets.push_back(asset);
    // The returned object starts with the same values as the entry just added, which is what lets
    // its later edits find that entry.
    return outputMapObject(self, asset);
}

PyObject* removeOutputMap(PyObject* self, PyObject* args)
{
    PyObject* which = Py_None;
    if (!PyArg_ParseTuple(args, "|O", &which))
        return nullptr;
    LayerProject* project = outputProject(self);
    if (!project)
        return nullptr;
    std::vector<Asset>& assets = project->getExportSettings().assets;
    // The type test comes first so that a map object is not tried as a number. A map is removed by
    // value, and if none is equal the call returns None without an error.
    if (PyObject_TypeCheck(which, &PyTextureProjectOutputMapType)) {
        const Asset& copy = outputSelf(which)->asset;
        for (auto it = assets.begin(); it != assets.end(); ++it)
            if (*it == copy) {
                assets.erase(it);
                // Erasing invalidates the iterator, so the loop must stop here; with equal maps,
                // only the first goes.
                break;
            }
        Py_RETURN_NONE;
    }
    // With no argument, or None, the index stays -1 and fails the range check below, so the call
    // raises ValueError and does not remove a default map.
    int64_t index = -1;
    if (which != Py_None && !PyUtils::fromPyObject(which, &index))
        return nullptr;
    if (!outputIndexValid(*project, index))
        return PyUtils::raise(PyExc_ValueError, "Index must be greater or equal to 0 and less than "
                                                "qorv.TextureProjectObject.getMapCount(), or a valid output map.");
    assets.erase(assets.begin() + index);
    Py_RETURN_NONE;
}

PyObject* exportOutputMap(PyObject* self, PyObject* args)
{
    long long index = 0;
    if (!PyArg_ParseTuple(args, "L", &index))
        return nullptr;
    LayerProject* project = outputProject(self);
    if (!project)
        return nullptr;
    return outputExportOne(*project, index, nullptr, "exportOutputMap");
}

PyObject* exportOutputMapTiles(PyObject* self, PyObject* args)
{
    long long index = 0;
    const char* baseName = nullptr;
    PyObject* tiles = nullptr;
    long long count = 0;
    if (!PyArg_ParseTuple(args, "LsOL", &index, &baseName, &tiles, &count))
        return nullptr;
    LayerProject* project = outputProject(self);
    if (!project)
        return nullptr;
    // The count must agree with the list's length. If it does not, or tiles is no list, the call
    // returns None with nothing exported and no warning.
    if (!PyList_Check(tiles) || PyList_GET_SIZE(tiles) != count)
        Py_RETURN_NONE;
    std::vector<UDIMTile> wanted;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(tiles); ++i) {
        int64_t number = 0;
        if (!PyUtils::fromPyObject(PyList_GET_ITEM(tiles, i), &number))
            return nullptr;
        // Only 0 and the UDIM numbers name a tile; others would make negative keys.
        if (number != 0 && (number < 1001 || number > 1999))
            return PyUtils::raise(PyExc_ValueError, "Tiles must be 0 or UDIM numbers from 1001 to 1999.");
        // UDIM numbers run ten to a row from 1001: 1012 gives t = 11, so column 1, row 1, and 1999
        // gives column 8, row 99. Zero gives the same tile as 1001.
        const int64_t t = number == 0 ? 0 : number - 1001;
        wanted.push_back(UDIMTile{int32_t(t % 10), int32_t(t / 10)});
    }
    // This must precede outputExportOne, which copies the settings. The name is written to the
    // project itself and so stays in force for later exports.
    project->getExportSettings().expBase = baseName;
    // An empty list becomes null, which means every tile, not none.
    return outputExportOne(*project, index, wanted.empty() ? nullptr : &wanted, "exportOutputMapTiles");
}

PyObject* exportAllOutputMaps(PyObject* self, PyObject*)
{
    LayerProject* project = outputProject(self);
    if (!project)
        return nullptr;
    const PaintExport::Settings& settings = project->getExportSettings();
    if (!outputFolderMade(settings))
        return nullptr;
    return outputExported(*project, settings.assets, PaintExportRun::exportAllAssets(*project, settings),
                          "exportAllOutputMaps");
}

PyObject* generateExportAsset(PyObject* self, PyObject* args)
{
    long long index = 0;
    if (!PyArg_ParseTuple(args, "L", &index))
        return nullptr;
    LayerProject* project = outputProject(self);
    if (!project) {
        // Clears an error the lookup may have set, so the script sees this RuntimeError in its
        // place.
        PyErr_Clear();
        return PyUtils::raise(PyExc_RuntimeError, "Invalid TextureProjectObject/LayerProject.");
    }
    SmartReference<Image> image;
    // An index out of range skips the export and leaves the image null, so it ends in the same
    // RuntimeError as a failed export, not in ValueError as elsewhere.
    if (outputIndexValid(*project, index))
        image = PaintExportRun::exportAssetImage(*project, project->getExportSettings(), size_t(index));
    if (!image)
        return PyUtils::raise(PyExc_RuntimeError, "Failed to generate asset image.");
    return PyUtils::toPyObject(image.get());
}

}  // namespace pytexproject
}  // namespace qorv
