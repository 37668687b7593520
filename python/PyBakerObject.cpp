// qorv.BakerObject: a bake project from a script. Its settings, texture sets and UDIM
// tiles, map presets, groups, and bakes that run to their end before the call returns.
#include "python/PyUtils.h"

#include "bake/BakerQueue.h"
#include "bake/BakerSceneObjects.h"
#include "bake/engine/BakerPass.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>

namespace qorv {

namespace {

using Project = BakerSceneObject;

// Indexed by the project's edgePadding value, 0 to 3. setEdgePadding writes the same numbers, so
// the two must be changed together.
constexpr const char* kBakerPaddingNames[] = {"None", "Moderate", "Extreme", "Custom"};

// Every attribute and method goes through this lookup, so a wrapper whose project was deleted
// gives a Python error and not a stale pointer. The cast relies on the check against kType.
Project* resolveProject(PyObject* self) {
    return static_cast<Project*>(PyUtils::getSceneObjectOfType(self, Project::kType));
}

// The project of a method taking an optional name ("|s"), with *name set when one is
// given; null with the Python error raised for a wrong argument or a deleted object.
Project* resolveProjectWithName(PyObject* self, PyObject* args, const char** name) {
    // An omitted argument leaves *name untouched, so whatever the caller put there beforehand is
    // the default. A given name points into the Python string and is valid only while the call's
    // arguments are.
    if (!PyArg_ParseTuple(args, "|s", name))
        return nullptr;
    return resolveProject(self);
}

// ---- attributes stored as given ----

template <typename Value, Value Project::*field>
PyObject* getBakerValue(PyObject* self, void*) {
    // The field is a template argument, so each attribute gets its own function and needs no
    // closure data. toPyObject picks the Python type from the field's type.
    Project* project = resolveProject(self);
    return project ? PyUtils::toPyObject(project->*field) : nullptr;
}

template <typename Value, Value Project::*field>
int setBakerValue(PyObject* self, PyObject* value, void*) {
    Project* project = resolveProject(self);
    // The value is converted into a local first, so a failed conversion leaves the project
    // unchanged. There is no clamping or follow-up step; attributes that need either have a setter
    // of their own.
    Value v{};
    if (!project || !PyUtils::fromPyObject(value, &v))
        return -1;
    project->*field = v;
    return 0;
}

PyObject* getOutputBits(PyObject* self, void*) {
    Project* project = resolveProject(self);
    // outputFormat is a step, not a bit count: 0, 1 and 2 shift 8 to 8, 16 and 32. The min keeps
    // the shift at 2 at most, so a larger stored value also reads as 32.
    return project ? PyUtils::toPyObject((int32_t)(8 << std::min<uint32_t>(project->outputFormat, 2))) : nullptr;
}

int setOutputBits(PyObject* self, PyObject* value, void*) {
    Project* project = resolveProject(self);
    int32_t bits = 0;
    if (!project || !PyUtils::fromPyObject(value, &bits))
        return -1;
    // Only 16 and 32 have a step of their own. Anything else, 24 for example, stores 0 and reads
    // back as 8.
    project->outputFormat = bits == 16 ? 1 : bits == 32 ? 2 : 0;
    return 0;
}

PyObject* getEdgePadding(PyObject* self, void*) {
    Project* project = resolveProject(self);
    // The min keeps the index inside the four names; a stored value above 3 is shown as "Custom".
    return project ? PyUtils::toPyObject(kBakerPaddingNames[std::min<uint32_t>(project->edgePadding, 3)]) : nullptr;
}

int setEdgePadding(PyObject* self, PyObject* value, void*) {
    Project* project = resolveProject(self);
    std::string text;
    if (!project || !PyUtils::fromPyObject(value, &text))
        return -1;
    // Each name is accepted capitalised or in lower case, and no other spelling: "extreme" gives
    // 2, whereas "EXTREME" falls through to 0, the same as "None".
    project->edgePadding = (text == "Moderate" || text == "moderate")   ? 1
                           : (text == "Extreme" || text == "extreme") ? 2
                           : (text == "Custom" || text == "custom")   ? 3
                                                                      : 0;
    // customPadding repeats what edgePadding == 3 says, so it has to be updated with it here. The
    // size in edgePaddingSize isn't touched.
    project->customPadding = project->edgePadding == 3;
    return 0;
}

PyObject* getTileMode(PyObject* self, void*) {
    Project* project = resolveProject(self);
    return project ? PyUtils::toPyObject(project->tileMode) : nullptr;
}

int setTileMode(PyObject* self, PyObject* value, void*) {
    Project* project = resolveProject(self);
    int32_t mode = 0;
    if (!project || !PyUtils::fromPyObject(value, &mode))
        return -1;
    // Out-of-range modes are moved to the nearest valid one: -3 becomes 0 and 7 becomes 2.
    // Clamping happens while the number is still signed, because a negative one cast first would
    // turn into a huge value.
    const uint32_t clamped = (uint32_t)std::clamp(mode, 0, 2);
    // The project's own setTileMode runs only on a real change, so assigning the current mode
    // again doesn't repeat its work. checkTextureSetChanged is called either way.
    if (clamped != project->tileMode)
        project->setTileMode(clamped);
    project->checkTextureSetChanged();
    return 0;
}

// Serves outputWidth and outputHeight, chosen at compile time by the flag. Both belong to the
// master texture set and are separate from the sizes of single sets and tiles, which getEntry
// reads.
template <bool width>
PyObject* getOutputSize(PyObject* self, void*) {
    Project* project = resolveProject(self);
    if (!project)
        return nullptr;
    return PyUtils::toPyObject(width ? project->masterTextureSet.width : project->masterTextureSet.height);
}

// Sizes are clamped to 64 through 8192 without an error, so 10 is stored as 64 and a script that
// needs the real size should read it back. The limits differ from those in setEntrySize.
template <bool width>
int setOutputSize(PyObject* self, PyObject* value, void*) {
    Project* project = resolveProject(self);
    int32_t size = 0;
    if (!project || !PyUtils::fromPyObject(value, &size))
        return -1;
    (width ? project->masterTextureSet.width : project->masterTextureSet.height) = (uint32_t)std::clamp(size, 64, 8192);
    return 0;
}

// ---- bakes ----

template <bool layered>
PyObject* bakeProject(PyObject* self, PyObject*) {
    Project* project = resolveProject(self);
    if (!project)
        return nullptr;
    // bake and bakePSD send the same request except for the second value, which is 1 for the
    // layered one. A false result is turned into an exception here, so a script doesn't have to
    // test a return value.
    if (!project->bake(Project::BakeRequest{1, layered ? (uint8_t)1 : (uint8_t)0, 1, 0}))
        return PyUtils::raise(PyExc_Exception, "Bake failed - check output path to see if it's valid.");
    Py_RETURN_NONE;
}

// ---- presets ----

PyObject* savePreset(PyObject* self, PyObject* args) {
    const char* name = "";
    Project* project = resolveProjectWithName(self, args, &name);
    if (!project)
        return nullptr;
    // The default is an empty string, so leaving the argument out and passing "" both end in this
    // exception, and no file without a name is written.
    if (!*name)
        return PyUtils::raise(PyExc_Exception, "qorv.BakerObject.savePreset requires a non-empty string argument.");
    std::string folder;
    // The name goes between the preset folder and the ".lqbake" extension, so scripts give it
    // without either. loadPreset builds its path the same way, and the two must agree for a saved
    // preset to be found again.
    if (Project::presetFolder(folder))
        project->savePreset(folder + "/" + name + ".lqbake");
    Py_RETURN_NONE;
}

PyObject* loadPreset(PyObject* self, PyObject* args) {
    const char* name = "Bake Group";
    Project* project = resolveProjectWithName(self, args, &name);
    if (!project)
        return nullptr;
    std::string folder;
    // The preset folder is tried first. An empty name skips this step, as it would otherwise look
    // for a file called just ".lqbake".
    if (*name && Project::presetFolder(folder)) {
        const std::string path = folder + "/" + name + ".lqbake";
        if (FileSystem::fileExists(path.c_str()) && project->loadPreset(path))
            Py_RETURN_NONE;
    }
    // Second attempt, taking the argument as a complete path with its extension. Relative paths
    // aren't accepted, so the result doesn't depend on the current directory. It is also reached
    // when a preset of that name exists but couldn't be loaded.
    if (FileSystem::isAbsolutePath(name) && FileSystem::fileExists(name) && project->loadPreset(name))
        Py_RETURN_NONE;
    // Reached when neither attempt loaded anything, so a file that exists but fails to load raises
    // the same error as one that isn't there.
    return PyUtils::raise(PyExc_FileNotFoundError, "qorv.BakerOject.loadPreset could not find the preset passed to it.");
}

PyObject* importModel(PyObject* self, PyObject* args) {
    const char* path = "";
    Project* project = resolveProjectWithName(self, args, &path);
    if (!project)
        return nullptr;
    // The script's path is passed through PyUtils::scriptPath first, and the project sees just the
    // result.
    if (!project->importModel(PyUtils::scriptPath(path)))
        return PyUtils::raise(PyExc_FileNotFoundError, "qorv.BakerObject.importModel could not open the model file");
    Py_RETURN_NONE;
}

PyObject* addGroup(PyObject* self, PyObject* args) {
    const char* name = "Bake Group";
    Project* project = resolveProjectWithName(self, args, &name);
    if (!project)
        return nullptr;
    // The smart reference holds the group until its Python wrapper has been made. The pointer is
    // cast to SceneObject to select the toPyObject overload for scene objects.
    SmartReference<GroupSceneObject> group = project->addBakeGroup(name);
    return PyUtils::toPyObject(static_cast<const SceneObject*>(group.get()));
}

PyObject* applyPreviewMaterial(PyObject* self, PyObject*) {
    Project* project = resolveProject(self);
    if (!project)
        return nullptr;
    // Calls the callback directly, with the project as its second argument and null for the first.
    Project::onApplyPreviewMaterial(nullptr, project);
    Py_RETURN_NONE;
}

PyObject* linkTextureProject(PyObject* self, PyObject* args) {
    PyObject* target = nullptr;
    // The "O" format gives a borrowed reference, so target must not be released here.
    if (!PyArg_ParseTuple(args, "O", &target))
        return nullptr;
    Project* project = resolveProject(self);
    if (!project)
        return nullptr;
    if (!PyObject_TypeCheck(target, &PySceneObjectType))
        Py_RETURN_NONE;
    static constexpr const char* kNeedsTextureProject =
        "qorv.BakerObject.linkTextureProject(textureset, proj) requires a Texture Project as an argument.";
    // The wrapped object has to be of the type with this four-character code; other scene objects
    // end in the ValueError below.
    SceneObject* object = PyUtils::getSceneObjectOfType(target, fourCC("PNTO"));
    if (!object) {
        // The failed lookup has left its own error set. It is cleared so that the script sees the
        // message naming the argument this method needs.
        PyErr_Clear();
        return PyUtils::raise(PyExc_ValueError, kNeedsTextureProject);
    }
    // The link is kept as an object id and not as a pointer. It must be stored before
    // pushToLayerProject, which takes no argument naming the target.
    project->linkedProjectId = object->id;
    project->pushToLayerProject();
    Py_RETURN_NONE;
}

// ---- texture sets and UDIM tiles ----

// The project in the mode the entry kind needs and a valid index, or null with the
// error raised.
template <bool udim>
Project* resolveEntry(PyObject* self, int32_t index) {
    Project* project = resolveProject(self);
    if (!project)
        return nullptr;
    // Mode 1 goes with texture sets and mode 2 with UDIM tiles. The mode is checked before the
    // index, so a script in the wrong mode is told about that and not about a range.
    if (project->tileMode != (udim ? 2u : 1u)) {
        PyUtils::raise(PyExc_Exception, udim ? "qorv.BakerObject.tileMode must be UDIM mode before calling this function!"
                                             : "qorv.BakerObject.tileMode must be Multiple mode before calling this function!");
        return nullptr;
    }
    const size_t count = udim ? project->udimTiles.size() : project->textureSets.size();
    // The sign is tested before the cast to size_t, which would turn -1 into a huge number. With 3
    // entries, 0 to 2 pass and 3 raises IndexError.
    if (index < 0 || (size_t)index >= count) {
        PyUtils::raise(PyExc_IndexError, "qorv.BakerObject index out of range");
        return nullptr;
    }
    return project;
}

// Doesn't go through resolveEntry, as there is no index to check and a count of 0 is a valid
// answer. The mode rule is the same.
template <bool udim>
PyObject* entryCount(PyObject* self, PyObject*) {
    Project* project = resolveProject(self);
    if (!project)
        return nullptr;
    if (project->tileMode != (udim ? 2u : 1u))
        return PyUtils::raise(PyExc_Exception, udim ? "qorv.BakerObject.tileMode must be UDIM mode before calling this function!"
                                                    : "qorv.BakerObject.tileMode must be Multiple mode before calling this function!");
    return PyUtils::toPyObject((uint32_t)(udim ? project->udimTiles.size() : project->textureSets.size()));
}

// Used purely as a template argument, so that one getEntry covers the name, enabled, width and
// height getters of both entry kinds.
enum BakerEntryField { EntryName, EntryEnabled, EntryWidth, EntryHeight };

template <bool udim, BakerEntryField field>
PyObject* getEntry(PyObject* self, PyObject* args) {
    // The starting value of -1 is never a valid index, so a call without an argument ends in
    // resolveEntry's IndexError.
    int32_t index = -1;
    if (!PyArg_ParseTuple(args, "|i", &index))
        return nullptr;
    Project* project = resolveEntry<udim>(self, index);
    if (!project)
        return nullptr;
    // A generic lambda, since texture sets and UDIM tiles are held in different containers. Both
    // calls at the end are compiled for either value of udim, so both entry types need all four
    // fields. field is a template parameter and needs no capture.
    auto read = [](const auto& entry) -> PyObject* {
        switch (field) {
        case EntryName: return PyUtils::toPyObject(entry.name);
        case EntryEnabled: return PyUtils::toPyObject(entry.enabled);
        case EntryWidth: return PyUtils::toPyObject(entry.width);
        case EntryHeight: return PyUtils::toPyObject(entry.height);
        }
        Py_RETURN_NONE;
    };
    return udim ? read(project->udimTiles[(size_t)index]) : read(project->textureSets[(size_t)index]);
}

template <bool udim>
PyObject* setEntryEnabled(PyObject* self, PyObject* args) {
    int32_t index = -1;
    // The "p" format takes any Python object and stores its truth as 0 or 1, and it writes to an
    // int, so this can't be a bool. If the argument is left out the value stays 0 and the entry is
    // disabled.
    int enabled = 0;
    if (!PyArg_ParseTuple(args, "|ip", &index, &enabled))
        return nullptr;
    Project* project = resolveEntry<udim>(self, index);
    if (!project)
        return nullptr;
    (udim ? project->udimTiles[(size_t)index].enabled : project->textureSets[(size_t)index].enabled) = enabled != 0;
    Py_RETURN_NONE;
}

template <bool udim, bool width>
PyObject* setEntrySize(PyObject* self, PyObject* args) {
    int32_t index = -1, size = -1;
    if (!PyArg_ParseTuple(args, "|ii", &index, &size))
        return nullptr;
    Project* project = resolveEntry<udim>(self, index);
    if (!project)
        return nullptr;
    // Sizes outside 128 to 16384 are moved to the nearest limit: 100 is stored as 128 and 20000 as
    // 16384. An omitted size is still -1 at this point and so becomes 128.
    const uint32_t clamped = (uint32_t)std::clamp(size, 128, 16384);
    if (udim)
        (width ? project->udimTiles[(size_t)index].width : project->udimTiles[(size_t)index].height) = clamped;
    else
        (width ? project->textureSets[(size_t)index].width : project->textureSets[(size_t)index].height) = clamped;
    Py_RETURN_NONE;
}

// ---- maps ----

PyObject* getMap(PyObject* self, PyObject* args) {
    const char* name = "";
    Project* project = resolveProjectWithName(self, args, &name);
    if (!project)
        return nullptr;
    // Checked here because makePyBakerMap accepts any name. Without this, an unknown name would
    // give an object that fails only when it is first used.
    if (!project->findMap(name))
        return PyUtils::raise(PyExc_Exception, "Map could not be found in BakerObject!");
    // The map receives this wrapper, not the project pointer, so it can look the project up again
    // later.
    return makePyBakerMap(self, name);
}

PyObject* getAllMaps(PyObject* self, PyObject*) {
    Project* project = resolveProject(self);
    if (!project)
        return nullptr;
    PyObject* list = PyList_New(0);
    if (!list)
        return nullptr;
    // Each pass is used only for its name; the resulting object finds its pass again when a script
    // reads it.
    for (const BakerPass* pass : project->mapPasses()) {
        PyObject* map = makePyBakerMap(self, pass->map.name);
        // Covers both failures, hence the Py_XDECREF: map is null when the wrapper couldn't be
        // made and valid when only the append failed. Releasing the list also releases the maps
        // already in it.
        if (!map || PyList_Append(list, map) != 0) {
            Py_XDECREF(map);
            Py_DECREF(list);
            return nullptr;
        }
        // PyList_Append takes its own reference, so the one from makePyBakerMap has to be dropped
        // or every map would leak.
        Py_DECREF(map);
    }
    return list;
}

// Constructing qorv.BakerObject() from a script adds a new project to the open scene. The
// constructor's arguments aren't read.
PyObject* newBakerObject(PyTypeObject*, PyObject*, PyObject*) {
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
    // This reference keeps the project alive through the steps below, until the Python object for
    // it has been made.
    SmartReference<Project> project(new Project(scene));
    project->name = "Bake Project";
    scene->addObject(SmartReference<SceneObject>(project.get()));
    project->loadDefaultConfig();
    return PyUtils::toPyObject(static_cast<const SceneObject*>(project.get()));
}

// For attributes that are stored just as given. The type must be the exact type of the Project
// field, since it forms part of the member pointer's type; a mismatch doesn't compile.
#define QORV_BAKER_VALUE(name, type, field, doc) \
    {name, &getBakerValue<type, &Project::field>, &setBakerValue<type, &Project::field>, doc, nullptr}

// Rows written out in full are those whose setter maps, clamps or updates something else; the
// macro rows write straight to the field.
PyGetSetDef sBakerGetSet[] = {
    QORV_BAKER_VALUE("outputPath", std::string, outputPath,
                     "\"outputPath\": str\n\nOutput file; its extension picks the image type (psd, png, tga, jpg)."),
    {"outputBits", &getOutputBits, &setOutputBits, "outputBits: int\n\nBits a channel: 8, 16 or 32 (others give 8).",
     nullptr},
    QORV_BAKER_VALUE("outputSamples", uint32_t, outputSamples, "outputSamples: int\n\nSamples a texel."),
    {"edgePadding", &getEdgePadding, &setEdgePadding,
     "edgePadding: str\n\nPadding: \"None\", \"Moderate\" or \"Extreme\".", nullptr},
    QORV_BAKER_VALUE("edgePaddingSize", float, edgePaddingSize,
                     "\"edgePaddingSize\": float\n\nPadding in pixels with custom padding."),
    QORV_BAKER_VALUE("outputSoften", float, outputSoften, "\"outputSoften\": float\n\nSoftening of the maps, 0 to 1."),
    QORV_BAKER_VALUE("useHiddenMeshes", bool, useHiddenMeshes, "\"useHiddenMeshes\": bool\n\nBakes hidden meshes too."),
    QORV_BAKER_VALUE("ignoreTransforms", bool, ignoreTransforms,
                     "\"ignoreTransforms\": bool\n\nBakes the meshes without their transforms."),
    QORV_BAKER_VALUE("smoothCage", bool, smoothCage, "\"smoothCage\": bool\n\nThe cage uses smooth directions."),
    QORV_BAKER_VALUE("ignoreBackfaces", bool, ignoreBackfaces,
                     "\"ignoreBackfaces\": bool\n\nRays pass through back faces of the high meshes."),
    QORV_BAKER_VALUE("fixMirroredTangents", bool, fixMirroredTangents,
                     "\"fixMirroredTangents\": bool\n\nRepairs tangents of mirrored UVs."),
    {"tileMode", &getTileMode, &setTileMode,
     "tileMode: int\n\n0 one texture set, 1 a texture set per material, 2 UDIM tiles.", nullptr},
    {"outputWidth", &getOutputSize<true>, &setOutputSize<true>, "outputWidth: int\n\nOutput width, 64 to 8192.",
     nullptr},
    {"outputHeight", &getOutputSize<false>, &setOutputSize<false>, "outputHeight: int\n\nOutput height, 64 to 8192.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_BAKER_VALUE

// The methods for sets and tiles are instances of the same templates, with false for texture sets
// and true for UDIM tiles. For setEntrySize the second flag selects width over height.
PyMethodDef sBakerMethods[] = {
    {"bake", &bakeProject<false>, METH_NOARGS, "bake()\n\nBakes the listed and ticked maps and waits until done."},
    {"bakePSD", &bakeProject<true>, METH_NOARGS, "bakePSD()\n\nBakes the maps into one layered PSD file and waits."},
    {"importModel", &importModel, METH_VARARGS,
     "importModel(path: str)\n\nImports a model file via the Baker's quick loader. Its \"_high\" and \"_low\" meshes join bake "
     "groups by name."},
    {"addGroup", &addGroup, METH_VARARGS, "addGroup(name: str)\n\nAdds a bake group and returns it."},
    {"applyPreviewMaterial", &applyPreviewMaterial, METH_NOARGS,
     "applyPreviewMaterial()\n\nShows the baked maps on the low meshes through their materials."},
    {"linkTextureProject", &linkTextureProject, METH_VARARGS,
     "linkTextureProject(proj: qorv.TextureProjectObject) -> None\n\nLinks a texture project and hands it the baked maps."},
    {"savePreset", &savePreset, METH_VARARGS, "savePreset(name: str)\n\nSaves the map list as a named preset."},
    {"loadPreset", &loadPreset, METH_VARARGS,
     "loadPreset(name: str)\n\nLoads the map list of a named preset or of a preset file's absolute path."},
    {"getTextureSetCount", &entryCount<false>, METH_NOARGS, "getTextureSetCount() -> int\n\nNumber of texture sets."},
    {"getTextureSetName", &getEntry<false, EntryName>, METH_VARARGS, "getTextureSetName(i: int) -> str\n\nSet name."},
    {"getTextureSetEnabled", &getEntry<false, EntryEnabled>, METH_VARARGS,
     "getTextureSetEnabled(i: int) -> bool\n\nWhether the set bakes."},
    {"setTextureSetEnabled", &setEntryEnabled<false>, METH_VARARGS,
     "setTextureSetEnabled(i: int, enabled: bool)\n\nWhether the set bakes."},
    {"getTextureSetWidth", &getEntry<false, EntryWidth>, METH_VARARGS, "getTextureSetWidth(i: int) -> int\n\nSet width."},
    {"getTextureSetHeight", &getEntry<false, EntryHeight>, METH_VARARGS,
     "getTextureSetHeight(i: int) -> int\n\nSet height."},
    {"setTextureSetWidth", &setEntrySize<false, true>, METH_VARARGS,
     "setTextureSetWidth(i: int, width: int)\n\nSet width, 128 to 16384."},
    {"setTextureSetHeight", &setEntrySize<false, false>, METH_VARARGS,
     "setTextureSetHeight(i: int, height: int)\n\nSet height, 128 to 16384."},
    {"getUDIMTileCount", &entryCount<true>, METH_NOARGS, "getUDIMTileCount() -> int\n\nNumber of UDIM tiles."},
    {"getUDIMTileName", &getEntry<true, EntryName>, METH_VARARGS, "getUDIMTileName(i: int) -> str\n\nTile number."},
    {"getUDIMTileEnabled", &getEntry<true, EntryEnabled>, METH_VARARGS,
     "getUDIMTileEnabled(i: int) -> bool\n\nWhether the tile bakes."},
    {"getUDIMTileWidth", &getEntry<true, EntryWidth>, METH_VARARGS, "getUDIMTileWidth(i: int) -> int\n\nTile width."},
    {"getUDIMTileHeight", &getEntry<true, EntryHeight>, METH_VARARGS, "getUDIMTileHeight(i: int) -> int\n\nTile height."},
    {"setUDIMTileEnabled", &setEntryEnabled<true>, METH_VARARGS,
     "setUDIMTileEnabled(i: int, enabled: bool)\n\nWhether the tile bakes."},
    {"setUDIMTileWidth", &setEntrySize<true, true>, METH_VARARGS,
     "setUDIMTileWidth(i: int, width: int)\n\nTile width, 128 to 16384."},
    {"setUDIMTileHeight", &setEntrySize<true, false>, METH_VARARGS,
     "setUDIMTileHeight(i: int, height: int)\n\nTile height, 128 to 16384."},
    {"getMap", &getMap, METH_VARARGS, "getMap(name: str) -> qorv.BakerMap\n\nThe output map of that name."},
    {"getAllMaps", &getAllMaps, METH_NOARGS, "getAllMaps() -> List[qorv.BakerMap]\n\nEvery output map in list order."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject makeBakerType() {
    // The shared helper fills in what scene object types have in common; the attributes, methods
    // and constructor of this type are then set on top. Maps work differently: they have their own
    // struct and can't be constructed.
    PyTypeObject type =
        PyUtils::sceneObjectType<PySceneObjectWrapper>("qorv.BakerObject", "Baker Object", &PySceneObjectType);
    type.tp_getset = sBakerGetSet;
    type.tp_methods = sBakerMethods;
    type.tp_new = &newBakerObject;
    return type;
}

}  // namespace

PyTypeObject PyBakerObjectType = makeBakerType();

// bakeAll(): every baker of the scene in scene order, each to its end, writing files.
PyObject* pyBakeAll(PyObject*, PyObject*)
{
    // Having no editor or scene counts as nothing to bake and gives None, whereas newBakerObject
    // raises in the same situation.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        Py_RETURN_NONE;
    // Taken first: a bake may change the scene's object list.
    std::vector<SmartReference<SceneObject>> bakers;
    // The vector holds references, not bare pointers, so a project removed from the scene during
    // an earlier bake still exists when its turn comes. Projects added by a bake aren't included.
    scene->forObjects([&bakers](SceneObject* object) {
        if (object->getType() == Project::kType)
            bakers.emplace_back(object);
    });
    // The cast is valid because only objects of kType were collected. The result of one bake
    // doesn't affect the loop, so the remaining projects still get their turn.
    for (const SmartReference<SceneObject>& baker : bakers)
        static_cast<Project*>(baker.get())->bake(Project::BakeRequest{1, 0, 1, 1});
    Py_RETURN_NONE;
}

}  // namespace qorv
