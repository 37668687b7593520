// The built-in module qorv: its function table and the creation of the module with
// its types. The functions that drive the application, the scene files and the scene
// are here; those of a type live beside it.
#include "python/PyUtils.h"

#include "python/PluginSystem.h"
#include "python/PyMaterial.h"
#include "python/PyTextureProject.h"
#include "python/PyUI.h"
#include "python/PythonInstance.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/AxisBounds.h"
#include "core/Compression.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "effects/BrushPresetExport.h"
#include "image/texture/TextureResource.h"
#include "render/TraceBackend.h"
#include "rux/src/Context.h"
#include "rux/src/Render.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace qorv {

namespace {

// Gives Python scripts a flat set of functions over the application and builds the module that
// carries them. Functions with arguments parse them through the CPython API, reach the open scene
// through the global Editor::Main, and return a new reference, or null with a Python exception
// set. Lists of scene objects come in through collectObjects and go out through objectList. The
// editor keeps the selection as ids, which are resolved to objects on reading. createQorvModule is
// the entry: it passes the types and the definition with its function table to createModule, which
// readies the types before it makes the module.
constexpr int32_t kLantrixVersion = 5022;

// Null both when there is no editor and when the editor has no scene, so one test of the result
// covers both. Functions that need only the editor test Editor::Main themselves.
Scene* moduleEditorScene()
{
    return Editor::Main ? Editor::Main->getScene() : nullptr;
}

// Sets the RuntimeError and passes on what raise returns, so a function can leave with `return
// noScene()`. Functions with a sensible empty answer, such as getScenePath and getSelectedObjects,
// do not use it.
PyObject* noScene() { return PyUtils::raise(PyExc_RuntimeError, "There is no open scene"); }

// ---- Application ----

PyObject* getLantrixVersion(PyObject*, PyObject*) { return PyLong_FromLong(kLantrixVersion); }

PyObject* getGraphicsAdapterName(PyObject*, PyObject*)
{
    // The context is read only once rendering is initialized; a run without a renderer gets an
    // empty string instead of a device name.
    if (!rux::Render::getInitialized())
        return PyUnicode_FromString("");
    return PyUnicode_FromString(rux::Render::getContext().deviceName);
}

PyObject* getPluginPath(PyObject*, PyObject*)
{
    // No active instance gives an empty path rather than an error.
    PythonInstance* active = PythonInstance::getActive();
    return PyUtils::toPyObject(active ? active->getPath() : std::string());
}

PyObject* quit(PyObject*, PyObject*)
{
    PythonInstance::quitProgram(0);
    Py_RETURN_NONE;
}

PyObject* getTraceBackendType(PyObject*, PyObject*)
{
    // Hardware ray tracing has no back end on this platform yet.
    return PyUnicode_FromString("Generic");
}

PyObject* getOptimalTraceBackendType(PyObject*, PyObject*)
{
    return PyUnicode_FromString(TraceBackend::getTypeName(TraceBackend::Generic));
}

PyObject* freeUnusedResources(PyObject*, PyObject*)
{
    // Without a scene there is no cache to clean, so the call succeeds silently instead of raising
    // noScene.
    if (Scene* scene = moduleEditorScene())
        scene->materials.cleanCache();
    Py_RETURN_NONE;
}

// ---- Scene files ----

PyObject* loadScene(PyObject*, PyObject* args)
{
    const char* path = nullptr;
    int download = 0;
    if (!PyArg_ParseTuple(args, "s|i", &path, &download))
        return nullptr;
    if (!Editor::Main)
        return noScene();
    std::string file = PyUtils::scriptPath(path);
    // The extension is appended, not exchanged: `shot` becomes `shot.lqscene`. This comes ahead of
    // the existence test, so that the test looks at the very name that will be opened.
    if (!FileType::fileIsOfType(file.c_str(), FileType::TYPE_LQSCENE))
        file += ".lqscene";
    // Library downloads of missing assets join with the content library.
    if (!FileSystem::fileExists(file.c_str())) {
        const std::string text = "File " + file + " not found";
        return PyUtils::raise(PyExc_FileNotFoundError, text.c_str());
    }
    if (!Editor::Main->loadScene(file.c_str(), Editor::LoadNormal, false, true)) {
        // The same exception type for scripts that catch it, but words that do not send
        // the user looking for a file that is there: the log names the damage.
        const std::string text = "File " + file + " could not be read as a scene (see the log)";
        return PyUtils::raise(PyExc_FileNotFoundError, text.c_str());
    }
    Py_RETURN_NONE;
}

PyObject* saveScene(PyObject*, PyObject* args)
{
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s", &path))
        return nullptr;
    Scene* scene = moduleEditorScene();
    if (!scene)
        return noScene();
    std::string file;
    // An empty path stands for the scene's own file, taken as it is: neither scriptPath nor the
    // extension rule is applied to it. A scene that has no path leaves `file` empty, which the
    // test further down turns into a RuntimeError.
    if (!*path) {
        file = scene->getPath();
    } else {
        const std::string& project = FileSystem::getProjectDirectory();
        // The project directory goes along as the second argument, as in importModel; loadScene
        // calls scriptPath without one.
        file = PyUtils::scriptPath(path, project.c_str());
        if (!FileType::fileIsOfType(file.c_str(), FileType::TYPE_LQSCENE))
            file += ".lqscene";
    }
    if (file.empty())
        return PyUtils::raise(PyExc_RuntimeError, "no file path specified, and current scene does not have a file path");
    // Has to exist before writeScene runs, because its count is read after the write to learn how
    // many textures that write left out.
    TextureResource::FilelessWatch filelessTextures;
    if (!Editor::Main->writeScene(file.c_str(), Editor::WriteOwnPath, true))
        return PyUtils::raise(PyExc_RuntimeError, "unable to save scene");
    // The scene is saved; what it could not keep is the script's to know (the log says it too).
    const size_t fileless = filelessTextures.count();
    if (fileless > 0) {
        const std::string text = "saveScene: " + std::to_string(fileless) +
                                 " texture(s) made from an image in memory have no file and were not kept; write the "
                                 "image out (Image.writeOut) and use qorv.Texture(path=...) to keep them.";
        // When the script's warning filter turns warnings into errors, PyErr_WarnEx sets an
        // exception and returns -1, and the function must then return null. The scene file is
        // already written at that point, so this exception does not mean that the save failed.
        // Stack level 1 attributes the warning to the script line that made the call.
        if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) < 0)
            return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* newScene(PyObject*, PyObject*)
{
    // Tests the editor and not the scene, since a new scene can be made when none is open.
    if (!Editor::Main)
        return noScene();
    Editor::Main->newScene(false);
    Py_RETURN_NONE;
}

PyObject* importModel(PyObject*, PyObject* args)
{
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s", &path))
        return nullptr;
    // Checked ahead of the editor, so an empty path gives FileNotFoundError even where no editor
    // is running.
    if (!*path)
        return PyUtils::raise(PyExc_FileNotFoundError, "no model files specified for import");
    if (!Editor::Main)
        return noScene();
    const std::string& project = FileSystem::getProjectDirectory();
    const std::string file = PyUtils::scriptPath(path, project.c_str());
    std::string error;
    // The smart reference holds the imported root for the rest of the function, so the raw pointer
    // handed to toPyObject at the end is still valid.
    SmartReference<SceneObject> root = Editor::Main->importModel(file.c_str(), &error);
    if (!root) {
        // A missing file stays a FileNotFoundError for scripts that catch it; a file
        // that does not read is a RuntimeError. Both carry the editor's words, which the
        // editor has logged already: raised without logging them a second time.
        const bool missing = !FileSystem::fileExists(file.c_str());
        // The message comes from the import, but the exception type is decided by a fresh look at
        // the disk after the failure, not by reading the text.
        PyErr_SetString(missing ? PyExc_FileNotFoundError : PyExc_RuntimeError, error.c_str());
        return nullptr;
    }
    return PyUtils::toPyObject(root.get());
}

PyObject* getSceneUnitScale(PyObject*, PyObject*)
{
    Scene* scene = moduleEditorScene();
    if (!scene)
        return noScene();
    // A scene without a document object counts as having the units value 1, so the function still
    // answers instead of raising.
    const uint32_t units = scene->document ? scene->document->sceneUnits : 1;
    // The factor leads from the scene's unit to metres: a scene in centimetres gives 0.01, and a
    // length of 250 in it times that factor is 2.5 metres.
    return PyFloat_FromDouble(Units::getConversionFactor(units, Units::fromShortName("m")));
}

PyObject* getScenePath(PyObject*, PyObject*)
{
    // No scene and a scene without a path give the same empty string, so a script cannot tell the
    // two apart by this call.
    Scene* scene = moduleEditorScene();
    return PyUtils::toPyObject(scene ? scene->getPath() : std::string());
}

// ---- Objects and selection ----

PyObject* boundsToPy(const AxisBounds& box)
{
    // Builds a list of two lists, minimum corner first. Py_BuildValue reads `f` from the variable
    // arguments as a double, hence the casts. A box from (0, 0, 0) to (2, 1, 3) becomes [[0.0,
    // 0.0, 0.0], [2.0, 1.0, 3.0]].
    return Py_BuildValue("[[fff][fff]]", double(box.min.x), double(box.min.y), double(box.min.z), double(box.max.x),
                         double(box.max.y), double(box.max.z));
}

PyObject* getSceneBounds(PyObject*, PyObject*)
{
    Scene* scene = moduleEditorScene();
    if (!scene)
        return noScene();
    AxisBounds box;
    scene->findBounds(box);
    return boundsToPy(box);
}

PyObject* findObject(PyObject*, PyObject* args)
{
    const char* search = nullptr;
    if (!PyArg_ParseTuple(args, "s", &search))
        return nullptr;
    Scene* scene = moduleEditorScene();
    if (!scene)
        return noScene();
    return PyUtils::toPyObject(scene->findObjectInHierarchy(search));
}

// The live scene objects of a list of wrappers, or null with TypeError `text`.
bool collectObjects(PyObject* list, std::vector<SceneObject*>& out, const char* text)
{
    // The caller must have made sure that `list` is a list, since the GET_SIZE and GET_ITEM macros
    // check nothing. Objects are appended in list order and duplicates are kept. On failure `out`
    // still holds the objects ahead of the bad item, so it is not to be used then.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        PyObject* item = PyList_GET_ITEM(list, i);
        SceneObject* object = nullptr;
        // The type test comes first, so fromPyObject is asked only about scene object wrappers,
        // subclasses included. It can still refuse one, and both refusals end in the same
        // TypeError.
        if (!PyObject_TypeCheck(item, &PySceneObjectType) || !PyUtils::fromPyObject(item, &object)) {
            // Removes whatever exception the failed conversion left, so that the script sees only
            // the text its own function supplies.
            PyErr_Clear();
            PyUtils::raise(PyExc_TypeError, text);
            return false;
        }
        // The pointer carries no reference of its own; it is meant for use within the current call
        // and not for keeping.
        out.push_back(object);
    }
    return true;
}

PyObject* setSelectedObjects(PyObject*, PyObject* args)
{
    PyObject* list = nullptr;
    if (!PyArg_ParseTuple(args, "O!", &PyList_Type, &list))
        return nullptr;
    // An empty list returns before anything is touched: the selection there was stays as it is,
    // and the answer is False.
    if (PyList_GET_SIZE(list) == 0)
        Py_RETURN_FALSE;
    if (!Editor::Main)
        return noScene();
    // This is the editor's own vector and not a copy, so the edits below are the selection change
    // itself and no step at the end commits them.
    std::vector<uint64_t>& selection = Editor::Main->getSelection();
    // Cleared before the items are checked, and they are checked one at a time: if the third item
    // is no scene object, the call raises and the first two are selected.
    selection.clear();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        std::vector<SceneObject*> one;
        // collectObjects takes a list, so each item travels in a list of its own and gets the same
        // type check as in groupObjects.
        PyObject* single = PyList_New(1);
        if (!single)
            return nullptr;
        PyObject* item = PyList_GET_ITEM(list, i);
        // PyList_GET_ITEM only borrows, while PyList_SET_ITEM takes over a reference, so one has
        // to be added. Without it, releasing `single` would give up a reference that belongs to
        // the script's list.
        Py_INCREF(item);
        PyList_SET_ITEM(single, 0, item);
        const bool ok = collectObjects(
            single, one, "setSelectedObjects must recieve an array of objects that inherit `qorv.SceneObject`.");
        // Released before the result is looked at, so that both ways on from here have freed it.
        Py_DECREF(single);
        if (!ok)
            return nullptr;
        // A repeated object keeps its first place: [A, B, A] selects A, then B. The order matters,
        // because getSelectedObject answers with the first entry.
        if (std::find(selection.begin(), selection.end(), one[0]->id) == selection.end())
            selection.push_back(one[0]->id);
    }
    Py_RETURN_TRUE;
}

std::vector<SceneObject*> liveSelection()
{
    // Turns the stored ids into objects at the moment of the call. An id the scene does not find
    // is left out here but stays in the editor's selection, so the result can be shorter than the
    // selection.
    std::vector<SceneObject*> out;
    Scene* scene = moduleEditorScene();
    if (!scene)
        return out;
    // Editor::Main needs no test of its own: moduleEditorScene can return a scene only when there
    // is an editor.
    for (uint64_t id : Editor::Main->getSelection())
        if (SceneObject* object = scene->findObjectByID(id))
            out.push_back(object);
    return out;
}

PyObject* objectList(const std::vector<SceneObject*>& objects)
{
    // PyList_New with a size gives slots that are null. All of them must be filled before a script
    // sees the list, which is why a failed wrapper ends the call instead of leaving a gap.
    PyObject* list = PyList_New(Py_ssize_t(objects.size()));
    if (!list)
        return nullptr;
    for (size_t i = 0; i < objects.size(); ++i) {
        PyObject* wrapper = PyUtils::toPyObject(objects[i]);
        if (!wrapper) {
            // This also releases the wrappers stored so far; CPython allows freeing a list whose
            // later slots are still null.
            Py_DECREF(list);
            return nullptr;
        }
        // The list takes over the wrapper's reference, so the wrapper is not released here.
        PyList_SET_ITEM(list, Py_ssize_t(i), wrapper);
    }
    return list;
}

PyObject* getSelectedObject(PyObject*, PyObject*)
{
    // Answers with the first id that has an object, not simply the first id: with 7 and 9 selected
    // and no object 7 in the scene, it is object 9.
    const std::vector<SceneObject*> selection = liveSelection();
    return PyUtils::toPyObject(selection.empty() ? nullptr : selection[0]);
}

// Without a scene liveSelection is empty, so the script gets an empty list and no error.
PyObject* getSelectedObjects(PyObject*, PyObject*) { return objectList(liveSelection()); }

PyObject* getAllObjects(PyObject*, PyObject*)
{
    Scene* scene = moduleEditorScene();
    if (!scene)
        return noScene();
    std::vector<SceneObject*> objects;
    // The walk only gathers pointers. The wrappers are made once it is over, so no Python object
    // is created while the scene is being traversed.
    scene->forObjects([&objects](SceneObject* object) { objects.push_back(object); });
    return objectList(objects);
}

PyObject* groupObjects(PyObject*, PyObject* args)
{
    PyObject* list = nullptr;
    if (!PyArg_ParseTuple(args, "O!", &PyList_Type, &list))
        return nullptr;
    // Returns before the group is made, so an empty list does not leave an empty group in the
    // scene.
    if (PyList_GET_SIZE(list) == 0)
        Py_RETURN_NONE;
    Scene* scene = moduleEditorScene();
    if (!scene)
        return noScene();
    std::vector<SceneObject*> objects;
    // Runs before the group is created, so a bad item raises with the scene unchanged.
    if (!collectObjects(list, objects, "groupObjects must recieve an array of objects that inherit `qorv.SceneObject`."))
        return nullptr;
    SmartReference<SceneObject> group(new GroupSceneObject(scene));
    group->name = "Group";
    // The group joins the scene before it takes in any object, so the objects move within the
    // scene and are not put under a group that is still outside it.
    scene->addObject(group);
    // The list gives the order in which objects move; the set beside it answers the ancestor
    // question below without searching the list for each step up.
    const std::unordered_set<SceneObject*> listed(objects.begin(), objects.end());
    // An object without a parent is passed over without an error, so the group can end up with
    // fewer children than the list has items.
    for (SceneObject* object : objects) {
        bool ancestorListed = false;
        // Climbs from the object's parent towards the root and stops at the first listed ancestor.
        // With A, its child B and a separate C all listed, A and C go into the group; B meets A on
        // the way up and stays under A, so the hierarchy survives the grouping.
        for (SceneObject* up = object->parent; up && !ancestorListed; up = up->parent)
            ancestorListed = listed.count(up) != 0;
        // An object whose ancestor is listed moves with that ancestor.
        if (object->parent && !ancestorListed && object != group.get() && !object->isSelfOrAncestor(group.get()))
            group->addChild(object, true);
    }
    return PyUtils::toPyObject(group.get());
}

// Each call makes a new wrapper, so two results are different Python objects. Calling tp_alloc
// directly runs neither tp_new nor tp_init, and it relies on createModule having readied the type,
// since PyType_Ready fills in inherited slots.
PyObject* getPreferences(PyObject*, PyObject*) { return PyPreferencesType.tp_alloc(&PyPreferencesType, 0); }

// Allocated like the preferences wrapper and without asking for a scene, so a script gets a
// timeline object even when none is open.
PyObject* getTimeline(PyObject*, PyObject*) { return PyTimelineType.tp_alloc(&PyTimelineType, 0); }

// If the allocation fails, the null and its exception go straight back to the script, as in the
// two functions above.
PyObject* getLibrary(PyObject*, PyObject*) { return PyLibraryType.tp_alloc(&PyLibraryType, 0); }

// ---- Plug-in control and output ----

PyObject* shutdownPlugin(PyObject*, PyObject*)
{
    // The active instance is the one to be stopped. If it has an owner, the stop goes through that
    // owner, which thereby takes part in it; an instance without one is stopped directly. With no
    // active instance the call does nothing.
    if (PythonInstance* active = PythonInstance::getActive()) {
        if (active->getOwner())
            active->getOwner()->stopPlugin(active);
        else
            active->stop();
    }
    Py_RETURN_NONE;
}

// Parses one str and hands it to `write` (none: the text is only checked).
PyObject* takeText(PyObject* args, void (*write)(const char*))
{
    const char* text = nullptr;
    // The `s` format raises for anything but a str free of null characters, so `fail` still
    // rejects a wrong argument although it writes nothing.
    if (!PyArg_ParseTuple(args, "s", &text))
        return nullptr;
    // Empty text is not written, and this test also keeps the `strlen(text) - 1` below from
    // wrapping round at length zero.
    if (write && *text) {
        write(text);
        // A line a script ends goes out at once: a program reading the output through a
        // pipe (a window run waiting for a script's report) would wait on a full buffer.
        if (text[std::strlen(text) - 1] == '\n') {
            // Both streams are flushed, since this function does not know which of them `write`
            // used.
            std::fflush(stdout);
            std::fflush(stderr);
        }
    }
    Py_RETURN_NONE;
}

PyObject* log(PyObject*, PyObject* args) { return takeText(args, &Log::plainInfo); }
PyObject* err(PyObject*, PyObject* args) { return takeText(args, &Log::plainError); }
PyObject* fail(PyObject*, PyObject* args) { return takeText(args, nullptr); }

PyObject* clearTestLog(PyObject*, PyObject*) { Py_RETURN_NONE; }

// ---- Dialogs ----

// The type list of the file panels; false with TypeError for a non-str item.
bool buildTypeList(PyObject* fileTypes, FileType::TypeList& out, std::string& custom)
{
    // A missing argument, None, a tuple or any other value that is no list leaves `out` empty and
    // counts as success; only the items of a real list are checked.
    if (!fileTypes || !PyList_Check(fileTypes))
        return true;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(fileTypes); ++i) {
        std::string item;
        // The exception is the one the conversion set; it is not replaced by a text of its own as
        // in collectObjects.
        if (!PyUtils::fromPyObject(PyList_GET_ITEM(fileTypes, i), &item))
            return false;
        // Three words stand for whole families of formats; other text goes to TypeList::add as it
        // is. What add refuses becomes the custom extension, and there is room for one: of two
        // refused items the later wins.
        if (item == "images")
            out.add(FileType::IMAGE_ALL);
        else if (item == "models")
            out.add(FileType::MODEL_ALL);
        else if (item == "materials")
            out.add(FileType::MATERIAL_ALL);
        else if (!out.add(item.c_str()))
            custom = item;
    }
    return true;
}

PyObject* showOpenFileDialog(PyObject*, PyObject* args, PyObject* keywords)
{
    // CPython finds the end of the keyword names by the closing null. The names stand in the order
    // of the format string, so a new parameter needs its place in both. The cast below only fits
    // the function's parameter type; the names are not written to.
    static const char* kNames[] = {"fileTypes", "multiple", nullptr};
    PyObject* fileTypes = nullptr;
    // An int and not a bool, because the `p` format stores an int through the pointer it is given.
    int multiple = 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|Op", const_cast<char**>(kNames), &fileTypes, &multiple))
        return nullptr;
    FileType::TypeList types;
    std::string custom;
    if (!buildTypeList(fileTypes, types, custom))
        return nullptr;
    // `custom` is declared beside `types` and left alone from here on, so the characters passed
    // are valid until the dialog has returned.
    if (!custom.empty())
        types.customExtension = custom.c_str();
    std::vector<std::string> picked;
    // A cancelled dialog answers with an empty str even when `multiple` was asked for, so such a
    // script gets either a str or a list.
    if (!FileSystem::fileOpen(picked, types, multiple != 0) || picked.empty())
        return PyUnicode_FromString("");
    if (!multiple)
        return PyUtils::toPyObject(picked[0]);
    // With `multiple` the answer is a list even when only one file was picked.
    PyObject* list = PyList_New(0);
    for (const std::string& path : picked) {
        PyObject* item = PyUtils::toPyObject(path);
        PyList_Append(list, item);
        Py_XDECREF(item);
    }
    return list;
}

PyObject* showOpenFolderDialog(PyObject*, PyObject*)
{
    std::string path;
    // Clearing on failure makes the answer empty whatever the call may have put into `path`.
    if (!FileSystem::folderOpen(path, "Select a folder"))
        path.clear();
    return PyUtils::toPyObject(path);
}

PyObject* showSaveFileDialog(PyObject*, PyObject* args)
{
    PyObject* fileTypes = nullptr;
    // The table registers this function without METH_KEYWORDS, so the type list can be given only
    // by position; showOpenFileDialog takes it by name as well.
    if (!PyArg_ParseTuple(args, "|O", &fileTypes))
        return nullptr;
    FileType::TypeList types;
    std::string custom;
    if (!buildTypeList(fileTypes, types, custom))
        return nullptr;
    // As in showOpenFileDialog, `custom` must stay unchanged until the dialog below has returned.
    if (!custom.empty())
        types.customExtension = custom.c_str();
    std::string path;
    if (!FileSystem::fileSave(path, types))
        path.clear();
    return PyUtils::toPyObject(path);
}

// Shared by both dialogs, which differ only in `type`. Only the affirmative result gives True;
// every other result, whatever its cause, is False.
PyObject* messageBox(PyObject* args, WindowSystem::DialogType type)
{
    const char* title = nullptr;
    const char* prompt = nullptr;
    if (!PyArg_ParseTuple(args, "ss", &title, &prompt))
        return nullptr;
    // Scripts give the title first, while dialogBox takes the prompt first, so the two change
    // places here.
    return PyBool_FromLong(WindowSystem::dialogBox(type, prompt, title) == WindowSystem::DIALOG_RESULT_AFFIRMATIVE);
}

PyObject* showOkCancelDialog(PyObject*, PyObject* args) { return messageBox(args, WindowSystem::DIALOG_OK_CANCEL); }
PyObject* showOkDialog(PyObject*, PyObject* args) { return messageBox(args, WindowSystem::DIALOG_OK); }

// ---- Archives and the store ----

PyObject* compress(PyObject* args, bool (*write)(const char*, const char*))
{
    const char* source = nullptr;
    const char* destination = nullptr;
    // Both paths go to `write` just as the script gave them. They do not pass through
    // PyUtils::scriptPath as the scene files do, so a relative path means here what Compression
    // makes of it.
    if (!PyArg_ParseTuple(args, "ss", &source, &destination))
        return nullptr;
    // A failed write is a False and not an exception, so a script has to test the result to notice
    // it.
    return PyBool_FromLong(write(source, destination));
}

PyObject* compressFile(PyObject*, PyObject* args) { return compress(args, &Compression::tgzFile); }
PyObject* compressFolder(PyObject*, PyObject* args) { return compress(args, &Compression::tgzFolder); }

PyObject* readAndExportStamp(PyObject*, PyObject* args)
{
    const char* stampFolder = nullptr;
    const char* presetPath = nullptr;
    const char* assetBase = nullptr;
    if (!PyArg_ParseTuple(args, "sss", &stampFolder, &presetPath, &assetBase))
        return nullptr;
    // The three texts are passed on unresolved and failure is a False, as with the archives.
    return PyBool_FromLong(BrushExport::readAndExportStamp(stampFolder, presetPath, assetBase));
}

PyObject* getStoreItem(PyObject*, PyObject* args)
{
    const char* key = nullptr;
    if (!PyArg_ParseTuple(args, "s", &key))
        return nullptr;
    // The result goes to the interpreter as it is, so the store has to give a new reference, or
    // null with an exception set.
    return PythonInstance::getStoreItem(key);
}

PyObject* setStoreItem(PyObject*, PyObject* args)
{
    const char* key = nullptr;
    PyObject* value = nullptr;
    // `value` is borrowed from the argument tuple, so this function must not release it.
    if (!PyArg_ParseTuple(args, "sO", &key, &value))
        return nullptr;
    // Null is returned on the strength of the false result alone, so setStoreItem has to set an
    // exception whenever it answers false; CPython reports a SystemError for a null without one.
    if (!PythonInstance::setStoreItem(key, value))
        return nullptr;
    Py_RETURN_NONE;
}

// Builds one table row whose script name is the C++ name, so renaming the function renames it for
// scripts too. Functions with keywords take three parameters and do not match PyCFunction; the
// cast goes by way of `void (*)()` because compilers can warn about a direct cast between unlike
// function types. The cast also hides a mismatch: the flags alone tell the interpreter how to
// call, so METH_KEYWORDS must go with the three-parameter form and only with it.
#define QORV_FN(name, flags, doc) {#name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&name)), flags, doc}

}  // namespace


// Declared outside the unnamed namespace so that these names have external linkage and the linker
// can join them to the definitions in the files named beside them. Inside it they would be other
// functions, without a body. A parameter list that differs from the definition's shows only when
// linking.
PyObject* compareImages(PyObject*, PyObject* args);            // PyImage.cpp
PyObject* generateDifferenceImage(PyObject*, PyObject* args);  // PyImage.cpp
PyObject* exportSceneOBJ(PyObject*, PyObject* args, PyObject* keywords);   // PyExport.cpp
PyObject* exportSceneGLTF(PyObject*, PyObject* args, PyObject* keywords);  // PyExport.cpp
PyObject* exportSceneFBX(PyObject*, PyObject* args, PyObject* keywords);   // PyExport.cpp
PyObject* exportSceneCOLLADA(PyObject*, PyObject* args, PyObject* keywords);  // PyExport.cpp
PyObject* exportSceneUSD(PyObject*, PyObject* args, PyObject* keywords);   // PyExport.cpp
PyObject* exportViewer(PyObject*, PyObject* args, PyObject* keywords);     // PyExport.cpp
PyObject* renderCamera(PyObject*, PyObject* args, PyObject* keywords);   // PyRender.cpp
PyObject* renderImages(PyObject*, PyObject* args, PyObject* keywords);   // PyRender.cpp
PyObject* renderVideos(PyObject*, PyObject* args, PyObject* keywords);   // PyRender.cpp

// Scripts know it as bakeAll. Its row in the table is written out, because QORV_FN would publish
// the C++ name.
PyObject* pyBakeAll(PyObject*, PyObject*);  // PyBakerObject.cpp

// Rows written out in full belong to functions whose C++ name differs from the script name or
// carries a namespace: QORV_FN would publish frameObject as `pycamera::frameObject`. CPython finds
// the end of the table by the closing row of nulls, so new rows go ahead of it. The doc strings
// open with the signature, then a blank line, then the meaning.
PyMethodDef PyModuleFunctions[] = {
    QORV_FN(getLantrixVersion, METH_NOARGS, "getLantrixVersion() -> int\n\nThe application version number that scene files carry."),
    QORV_FN(getGraphicsAdapterName, METH_NOARGS, "getGraphicsAdapterName() -> str\n\nThe name of the graphics device in use."),
    QORV_FN(getPluginPath, METH_NOARGS, "getPluginPath() -> str\n\nThe file of the running plug-in; empty for the console."),
    QORV_FN(quit, METH_NOARGS, "quit()\n\nEnds the program at once with status 0; nothing is saved."),
    QORV_FN(loadScene, METH_VARARGS, "loadScene(filePath: str, downloadMissingLibraryAssets: bool = False)\n\nOpens a scene file; FileNotFoundError when it cannot be read."),
    QORV_FN(saveScene, METH_VARARGS, "saveScene(filePath: str)\n\nWrites the scene; an empty path writes to the scene's own path."),
    QORV_FN(newScene, METH_NOARGS, "newScene()\n\nReplaces the open scene by a new one."),
    QORV_FN(getSceneUnitScale, METH_NOARGS, "getSceneUnitScale() -> float\n\nThe size of the scene's unit in metres."),
    QORV_FN(getScenePath, METH_NOARGS, "getScenePath() -> str\n\nThe scene's file; empty for a scene never saved."),
    QORV_FN(importModel, METH_VARARGS, "importModel(filePath: str) -> qorv.SceneObject\n\nImports a model file with the scene's import settings; FileNotFoundError when the file is missing, RuntimeError (saying why) when it reads as nothing."),
    {"importMaterial", &pyImportMaterial, METH_VARARGS, "importMaterial(filePath: str, name: str = '') -> qorv.Material\n\nReads a material file into the scene under the name (the file's name when empty); None when the file is no material."},
    QORV_FN(renderCamera, METH_VARARGS | METH_KEYWORDS, "renderCamera(path: str = '', width: int = -1, height: int = -1, sampling: int = -1, transparency: bool = False, camera: str = '', viewportPass: str = '') -> qorv.Image\n\nRenders one camera (by name; the main camera when none has it) through one pass with the image output's settings, overridden for this call; with a path the image is also written there. RuntimeError when nothing was rendered."),
    QORV_FN(renderImages, METH_VARARGS | METH_KEYWORDS, "renderImages(width: int = -1, height: int = -1, sampling: int = -1, transparency: bool = False)\n\nRenders every enabled render camera through every enabled pass to the image output, its settings overridden for this call."),
    QORV_FN(renderVideos, METH_VARARGS | METH_KEYWORDS, "renderVideos(width: int = -1, height: int = -1, sampling: int = -1, quality: int = -1, transparency: bool = False)\n\nRenders the timeline's range for every enabled render camera and pass to the video output, its settings overridden for this call."),
    QORV_FN(exportViewer, METH_VARARGS | METH_KEYWORDS, "exportViewer(path: str = '', title: str  = '', author: str  = '', authorURL: str  = '', textureQuality: str  = 'high', highResThumbnail: bool = False, html: bool = False, autoStartHTML: bool = False, fullframeHTML = False, presetHTML: bool = False, width: int = -1, height: int = -1, exportAnimations: bool = False, exportModelShowcase: bool = False, autoPlayAnimations: bool = False, showPlaybackControls: bool = False)\n\nWrites the scene as a web viewer archive (\".qvpak\" appended when the path lacks it), seen through the current viewport's camera. textureQuality is \"low\", \"high\" or \"mega\"; an omitted argument keeps the exporter's default (page 800 x 600, auto-start, auto-play and playback controls on). With html, a page beside the archive embeds the hosted viewer. RuntimeError when the archive cannot be written."),
    QORV_FN(exportSceneUSD, METH_VARARGS | METH_KEYWORDS, "exportSceneUSD(path: str, normals: bool = True, uvmaps: bool = True, vertexcolors: bool = True, materials: bool = True, models: bool = True, cameras: bool = True, lights: bool = True, skies: bool = True, triangulate: bool = False, subdivision: bool = False, displacement: bool = False, copyfilereferences: bool = False, skiptextures: bool = False, uniquetextures: bool = False)\n\nWrites the scene as USD: \".usda\" text, a \".usdc\" or \".usd\" binary crate, or a \".usdz\" package with its textures. Textures are copied into a \"Resources\" folder beside the file; copyfilereferences makes the file refer to the copies, skiptextures keeps copies already there, uniquetextures gives new ones free names. RuntimeError when the file cannot be written."),
    QORV_FN(exportSceneGLTF, METH_VARARGS | METH_KEYWORDS, "exportSceneGLTF(path: str = '', models: bool = True, lights: bool = True, cameras: bool = True, materials: bool = True, normals: bool = True, tangents: bool = True, uvmaps: bool = True, vertexcolors: bool = True, subdivision: bool = False, displacement: bool = False, texturequality: int = 3, metalnessthreshold: float = 0.8)\n\nWrites the scene as a binary glTF file (\".glb\" is added when the path lacks it), starting from the scene's stored GLB settings; the arguments given replace them. RuntimeError when the file cannot be written."),
    QORV_FN(exportSceneFBX, METH_VARARGS | METH_KEYWORDS, "exportSceneFBX(path: str = '', models: bool = True, lights: bool = True, cameras: bool = True, materials: bool = True, embedassets: bool = False, uvmaps: bool = True, triangulate: bool = False, subdivision: bool = False, displacement: bool = False)\n\nWrites the scene as a binary FBX file (\".fbx\" is added when the path lacks it); with embedassets the textures go inside the file. RuntimeError when the file cannot be written."),
    QORV_FN(exportSceneOBJ, METH_VARARGS | METH_KEYWORDS, "exportSceneOBJ(path: str = '', models: bool = True, materials: bool = True, uvmaps: bool = True, subdivision: bool = False, displacement: bool = False)\n\nWrites the scene's meshes in world space as triangles to an OBJ file with its MTL library beside it; \".obj\" is added when the path lacks it. RuntimeError when the file cannot be written."),
    QORV_FN(exportSceneCOLLADA, METH_VARARGS | METH_KEYWORDS, "exportSceneCOLLADA(path: str = '', models: bool = True, lights: bool = True, materials: bool = True, embedassets: bool = False, uvmaps: bool = True, subdivision: bool = False, displacement: bool = False)\n\nWrites the scene as a COLLADA 1.4.1 file (\".dae\" is added when the path lacks it); with embedassets the textures are copied into a folder beside it. RuntimeError when the file cannot be written."),
    {"frameObject", &pycamera::frameObject, METH_VARARGS, "frameObject(object: SceneObject)\n\nFrames the object's bounds with the viewport camera."},
    {"frameScene", &pycamera::frameScene, METH_NOARGS, "frameScene()\n\nFrames the scene's bounds with the viewport camera."},
    {"setRenderMethod", &pycamera::setRenderMethod, METH_VARARGS, "setRenderMethod(method: int)\n\nChooses the viewport render method as its render mode in the tool bar does: 0 raster, 1 hybrid, 2 ray tracing (from the next frame)."},
    QORV_FN(getSceneBounds, METH_NOARGS, "getSceneBounds() -> List[List[float]]\n\nThe minimum and maximum corner of the scene."),
    QORV_FN(findObject, METH_VARARGS, "findObject(searchString: str) -> qorv.SceneObject\n\nThe object at a path of names separated by '/'; None when there is none."),
    QORV_FN(setSelectedObjects, METH_VARARGS, "setSelectedObjects(objs: List[qorv.SceneObject]) -> bool\n\nReplaces the selection; False for an empty list."),
    QORV_FN(getSelectedObject, METH_NOARGS, "getSelectedObject() -> qorv.SceneObject\n\nThe first selected object, or None."),
    QORV_FN(getSelectedObjects, METH_NOARGS, "getSelectedObjects() -> List[qorv.SceneObject]\n\nThe selected objects in selection order."),
    QORV_FN(getAllObjects, METH_NOARGS, "getAllObjects() -> List[qorv.SceneObject]\n\nEvery object, depth first from the scene's root."),
    QORV_FN(groupObjects, METH_VARARGS, "groupObjects(list: List[qorv.SceneObject]) -> qorv.TransformObject\n\nPuts the objects under a new group."),
    {"getAllMaterials", &pyGetAllMaterials, METH_NOARGS, "getAllMaterials() -> List[qorv.Material]\n\nEvery material of the scene, in name order."},
    {"findMaterial", &pyFindMaterial, METH_VARARGS, "findMaterial(name: str) -> qorv.Material\n\nThe scene's material of that name; ReferenceError when there is none."},
    {"getSelectedMaterial", &pyGetSelectedMaterial, METH_NOARGS, "getSelectedMaterial() -> qorv.Material\n\nThe material selected in the Materials window's palette, None when there is none."},
    {"getSelectedMaterialGroup", &pyGetSelectedMaterialGroup, METH_NOARGS, "getSelectedMaterialGroup() -> List[qorv.Material]\n\nThe materials of the selected material's group, in group order; None without a group."},
    {"bakeAll", &pyBakeAll, METH_NOARGS, "bakeAll()\n\nBakes every baker of the scene, each to its end."},
    {"getCamera", &pycamera::getCamera, METH_NOARGS, "getCamera() -> qorv.CameraObject\n\nThe camera the current 3D viewport looks through, or None."},
    {"setCamera", &pycamera::setCamera, METH_VARARGS, "setCamera(camera: qorv.CameraObject)\n\nMakes the camera the one the current 3D viewport looks through."},
    QORV_FN(getTimeline, METH_NOARGS, "getTimeline() -> qorv.Timeline\n\nThe animation timeline of the current scene."),
    QORV_FN(getLibrary, METH_NOARGS, "getLibrary() -> qorv.Library\n\nThe content library."),
    QORV_FN(getPreferences, METH_NOARGS, "getPreferences() -> qorv.Preferences\n\nThe program's preferences."),
    QORV_FN(getTraceBackendType, METH_NOARGS, "getTraceBackendType() -> str\n\n\"DXR\" with hardware ray tracing, else \"Generic\"."),
    QORV_FN(getOptimalTraceBackendType, METH_NOARGS, "getOptimalTraceBackendType() -> str\n\nThe best ray-tracing back end for this device."),
    QORV_FN(shutdownPlugin, METH_NOARGS, "shutdownPlugin()\n\nStops the calling plug-in once its current run returns."),
    QORV_FN(fail, METH_VARARGS, "fail(msg: str)\n\nReserved for test harnesses; does nothing."),
    QORV_FN(log, METH_VARARGS, "log(msg: str)\n\nWrites the text to the log as it is."),
    QORV_FN(err, METH_VARARGS, "err(msg: str)\n\nWrites the text to the log as an error."),
    QORV_FN(clearTestLog, METH_NOARGS, "clearTestLog()\n\nReserved for test harnesses; does nothing."),
    QORV_FN(freeUnusedResources, METH_NOARGS, "freeUnusedResources()\n\nDrops cached resources that nothing uses."),
    QORV_FN(showOpenFileDialog, METH_VARARGS | METH_KEYWORDS, "showOpenFileDialog(fileTypes: List[str] = [], multiple: bool = False) -> str\n\nThe chosen file (a list with multiple), or \"\"."),
    QORV_FN(showOpenFolderDialog, METH_NOARGS, "showOpenFolderDialog() -> str\n\nThe chosen folder, or \"\"."),
    QORV_FN(showSaveFileDialog, METH_VARARGS, "showSaveFileDialog(fileTypes: List[str] = []) -> str\n\nThe chosen path, or \"\"."),
    QORV_FN(showOkCancelDialog, METH_VARARGS, "showOkCancelDialog(title: str, prompt: str) -> bool\n\nTrue when the user answered OK."),
    QORV_FN(showOkDialog, METH_VARARGS, "showOkDialog(title: str, prompt: str) -> bool\n\nTrue when the user answered OK."),
    QORV_FN(compressFile, METH_VARARGS, "compressFile(filePath: str, archiveOutputPath: str) -> bool\n\nWrites the file as a .tar.gz archive."),
    QORV_FN(compressFolder, METH_VARARGS, "compressFolder(folderPath: str, archiveOutputPath: str) -> bool\n\nWrites the folder as a .tar.gz archive."),
    QORV_FN(readAndExportStamp, METH_VARARGS, "readAndExportStamp(stampFolder: str, presetPath: str, assetBase: str) -> bool\n\nLoads the stamp folder (images named *_ALBEDO, *_NORMAL, *_ROUGHNESS, *_METAL, *_AO, *_HEIGHT and the tip *_BRUSH) into the selected paint layer and writes it as a whole brush preset at presetPath; assetBase prefixes the copied files' absolute references. False when no paint layer is selected or the preset could not be written."),
    QORV_FN(getStoreItem, METH_VARARGS, "getStoreItem(key: str) -> Any\n\nA value every plug-in shares; None when there is none."),
    QORV_FN(setStoreItem, METH_VARARGS, "setStoreItem(key: str, val: Any)\n\nStores a plain value (None, bool, int, float, str, bytes and containers of them) for every plug-in."),
    QORV_FN(compareImages, METH_VARARGS, "compareImages(imageLhs: qorv.Image, imageRhs: qorv.Image, metric: str) -> float\n\nMean squared (\"mse\") or mean absolute error of premultiplied pixels; inf when the images cannot be compared."),
    QORV_FN(generateDifferenceImage, METH_VARARGS, "generateDifferenceImage(imageLhs: qorv.Image, imageRhs: qorv.Image, fuzziness: float) -> qorv.Image\n\nThe left image faded with the differing pixels marked; None when the images cannot be compared."),
    {nullptr, nullptr, 0, nullptr},
};

#undef QORV_FN

namespace {

// Static, because the module goes on pointing to its definition after creation. The size of -1
// tells CPython that the module keeps its state in globals and does not support sub-interpreters.
// The closing nulls mean no slots and no traverse, clear or free function.
PyModuleDef sQorvModule = {
    PyModuleDef_HEAD_INIT,
    "qorv",
    "Lantrix scripting: scenes, objects, meshes, images, preferences and plug-in callbacks.",
    -1,
    PyModuleFunctions,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// Readies the types, creates the module and adds each type under its name after
// "<module>."; a name that does not start so is logged and still added.
PyObject* createModule(PyModuleDef* definition, PyTypeObject** types, unsigned count)
{
    // All types are readied before the module exists, so a failure here has no module to release
    // and simply passes on the exception that PyType_Ready set.
    for (unsigned i = 0; i < count; ++i)
        if (PyType_Ready(types[i]) < 0)
            return nullptr;
    // The second argument is the C API version the module is made for, which CPython compares with
    // its own; the usual PyModule_Create macro fills it in from the headers.
    PyObject* module = PyModule_Create2(definition, 1013);
    if (!module)
        return nullptr;
    // The dot is part of the prefix. For the module `qorv` a type named `qorv.Mesh` matches and is
    // added as `Mesh`, while `qorvMesh` does not match and is added under that whole name.
    const std::string prefix = std::string(definition->m_name) + ".";
    for (unsigned i = 0; i < count; ++i) {
        const char* name = types[i]->tp_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
            Log::error("Python Object \"%s\", does not have a name matching the module name \"%s\"", name,
                       definition->m_name);
        const char* shortName = std::strncmp(name, prefix.c_str(), prefix.size()) == 0 ? name + prefix.size() : name;
        // PyModule_AddObject takes over a reference only when it succeeds, so one is added
        // beforehand and given back on failure. Without it the module would later release a
        // reference to the type that it never owned.
        Py_INCREF(types[i]);
        if (PyModule_AddObject(module, shortName, reinterpret_cast<PyObject*>(types[i])) < 0)
            Py_DECREF(types[i]);
    }
    return module;
}

// A type is added to the module only if it stands in this list, so a new one needs an entry here.
// The three entries without an ampersand are pointers already. A base may stand after a type
// derived from it, since PyType_Ready readies an unready base by itself. The result is a new
// reference to the module, or null with an exception set.
PyObject* createQorvModule()
{
    // In the module's registration order.
    static PyTypeObject* types[] = {
        &PySceneObjectType,
        &PyRenderObjectType,
        &PyRenderOptionsType,
        PyRenderOutputOptionsTypePointer,
        PyRenderPassOptionsTypePointer,
        PyRenderCameraOptionsTypePointer,
        &PyBackdropObjectType,
        &PyTransformObjectType,
        &PyLightObjectType,
        &PyCameraLimitsType,
        &PyCameraLensType,
        &PyCameraPostEffectType,
        &PyCameraObjectType,
        &PyShadowCatcherObjectType,
        &PySkyBoxObjectType,
        &PyFogObjectType,
        &PyTurntableObjectType,
        &PyMeshType,
        &PyMeshObjectType,
        &PySubMeshObjectType,
        &PyGradientDataType,
        &PyLevelDataType,
        &PySplineType,
        &PyProjectorType,
        &PyMaterialSurfaceMapType,
        &PyTextureProjectLayerMapsType,
        &PyTextureProjectLayerType,
        &PyTextureProjectOutputMapType,
        &PyTextureProjectObjectType,
        &PyBakerMapType,
        &PyPositionBakerMapType,
        &PyNormalBakerMapType,
        &PyHeightBakerMapType,
        &PyCurvatureBakerMapType,
        &PyThicknessBakerMapType,
        &PyBentNormalBakerMapType,
        &PyAOBakerMapType,
        &PyUVIslandBakerMapType,
        &PyMetalnessBakerMapType,
        &PyWireframeBakerMapType,
        &PyBakerObjectType,
        &PyBakerTargetObjectType,
        &PyMaterialType,
        &PyMaterialSubroutineType,
        &PyTextureType,
        &PyImageType,
        &PyExternalObjectType,
        &PyTimelineType,
        &PyLibraryType,
        &PyPreferencesType,
        &PyUIControlType,
        &PyUIWindowType,
        &PyUIScrollBoxType,
        &PyUIDrawerType,
        &PyUIColorPickerType,
        &PyUIListBoxType,
        &PyUIButtonType,
        &PyUIBaseTextFieldType,
        &PyUITextFieldType,
        &PyUITextFieldIntType,
        &PyUITextFieldFloatType,
        &PyUIBaseSliderType,
        &PyUISliderFloatType,
        &PyUISliderIntType,
        &PyUICheckBoxType,
        &PyUILabelType,
        &PyCallbacksType,
    };
    // The count follows from the array, so a new entry needs no second change. It has to be worked
    // out here, where `types` is still an array; createModule sees only a pointer.
    return createModule(&sQorvModule, types, sizeof(types) / sizeof(types[0]));
}

}  // namespace qorv
