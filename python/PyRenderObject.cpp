// qorv.RenderObject: the scene's render object from a script, with its image and video
// outputs (qorv.RenderOutputOptions), its camera and pass lists (qorv.RenderCameraOptions,
// qorv.RenderPassOptions) and the two queue renders. Values are stored as the
// rules below say; no panel handler runs.

#include "python/PyUtils.h"

#include "core/Log.h"
#include "render/ComponentView.h"
#include "render/final/RenderQueue.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/RenderSceneObject.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <type_traits>
#include <vector>

namespace qorv {

// PyRenderOptions.cpp
PyObject* newAttachedRenderOptions(PyObject* renderObject);
// The function casts `self` without checking its type, so callers must first test it against
// PyRenderOptionsType, as setRenderOptions does.
void copyRenderOptionsTo(const PyObject* self, RenderSceneObject& render);
// Called after a list entry has been written, so that a properties window showing the render
// object picks up the new values.
void reselectRenderObject(RenderSceneObject& render);

namespace {

using RenderWrapper = PySceneObjectWrapper;

// One output of a render object: `parent` is the qorv.RenderObject it came from.
struct PyRenderOutput {
    // The head has to come first: Python passes a PyObject*, and the functions below cast it
    // straight to this struct.
    PyObject_HEAD
    PyObject* parent = nullptr;  // owned
    // Picks videoOutput over imageOutput at each access. No pointer to the output itself is kept,
    // so a render object that has gone is noticed at the lookup and not through a dangling
    // address.
    bool video = false;

    // Releases the reference taken in makeOutput. The X form is needed because parent is null
    // until makeOutput has filled it in.
    ~PyRenderOutput() { Py_XDECREF(parent); }
};

// Declared ahead because the getters below allocate from these types, while the type definitions
// need the tables that list those getters. The definitions come at the end of the namespace.
extern PyTypeObject PyRenderOutputOptionsType;
extern PyTypeObject PyRenderCameraOptionsType;
extern PyTypeObject PyRenderPassOptionsType;

// One entry of the camera or pass list: the id (or mode) and flag it last saw, and the
// qorv.RenderObject it came from (null: detached, its values are its own).
struct PyRenderEntry {
    // Camera and pass entries share this layout. Nothing in the struct tells them apart, so the
    // Ref template argument of the functions below has to match the Python type the entry belongs
    // to.
    PyObject_HEAD
    PyObject* parent = nullptr;  // owned
    // Wide enough for either kind of key; a pass mode is cut back to 32 bits when it is stored in
    // the list.
    uint64_t key = 0;            // camera id, or pass mode
    // Starts true, so an entry made by calling the type is enabled unless the script says
    // otherwise.
    bool enabled = true;

    // A detached entry has no parent, hence the X form. Attached entries each hold one reference
    // of their own to the same qorv.RenderObject.
    ~PyRenderEntry() { Py_XDECREF(parent); }
};

// The static_cast relies on the lookup being asked for kType. The result is looked up anew for
// each call and should not be kept, since the scene can drop the object between two script
// statements.
RenderSceneObject* resolveRenderObject(PyObject* self)
{
    return static_cast<RenderSceneObject*>(PyUtils::getSceneObjectOfType(self, RenderSceneObject::kType));
}

// The output a wrapper mirrors, or null with RuntimeError raised (and logged).
RenderSceneObject::OutputOptions* resolveOutput(PyObject* self, RenderSceneObject** owner = nullptr)
{
    auto* typed = reinterpret_cast<PyRenderOutput*>(self);
    // An output without a parent takes the same path as one whose render object has gone, so both
    // end in the RuntimeError below.
    RenderSceneObject* render = typed->parent ? resolveRenderObject(typed->parent) : nullptr;
    if (!render) {
        // Drops the lookup's own error so that the script sees the message about the output
        // options and not the one about the scene object.
        PyErr_Clear();
        PyUtils::raise(PyExc_RuntimeError, "Lost reference to this Render Output Options.");
        return nullptr;
    }
    // Written on success only. setOutputFormat needs the owner to find out which of the two
    // outputs it was given.
    if (owner)
        *owner = render;
    return typed->video ? &render->videoOutput : &render->imageOutput;
}

// Used for comparing names without regard to case. The cast to unsigned char matters: std::tolower
// is undefined for negative values, which a plain char above 127 can be.
std::string renderOutputLower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// raise() hands back the null that tp_new must return along with a set error.
PyObject* newRenderObject(PyTypeObject*, PyObject*, PyObject*)
{
    return PyUtils::raise(PyExc_TypeError, "RenderObject cannot be instantiated.");
}

// Scripts get outputs through RenderObject.images and .videos; makeOutput calls tp_alloc directly
// and so does not run into this refusal.
PyObject* newRenderOutput(PyTypeObject*, PyObject*, PyObject*)
{
    return PyUtils::raise(PyExc_TypeError, "RenderOutputOptions cannot be instantiated.");
}

// Builds a new wrapper at each access, so `obj.images is obj.images` is False in a script, yet
// both wrappers read and write the same output.
PyObject* makeOutput(PyObject* self, bool video)
{
    // Checked here so that a lost render object is reported at `obj.images` itself. resolveOutput
    // checks again at each later use, because the object may go away in between.
    if (!resolveRenderObject(self)) {
        PyErr_Clear();
        return PyUtils::raise(PyExc_RuntimeError, "Lost reference to render object.");
    }
    // tp_alloc and not a call of the type, since the type's tp_new raises TypeError.
    PyObject* object = PyRenderOutputOptionsType.tp_alloc(&PyRenderOutputOptionsType, 0);
    if (!object)
        return nullptr;
    auto* typed = reinterpret_cast<PyRenderOutput*>(object);
    // The new wrapper owns this reference and its destructor gives it back; without it the wrapper
    // could outlive its parent and hold a dangling pointer.
    Py_INCREF(self);
    typed->parent = self;
    typed->video = video;
    return object;
}

PyObject* getImages(PyObject* self, void*) { return makeOutput(self, false); }
PyObject* getVideos(PyObject* self, void*) { return makeOutput(self, true); }
// Python also calls a setter for `del obj.images`, with a null value; both cases end in the same
// ValueError. The fields of the output are changed through the wrapper the getter returns.
int setImages(PyObject*, PyObject*, void*)
{
    PyUtils::raise(PyExc_ValueError, "You cannot set RenderObject.images.");
    return -1;
}
int setVideos(PyObject*, PyObject*, void*)
{
    PyUtils::raise(PyExc_ValueError, "You cannot set RenderObject.videos.");
    return -1;
}

// The options object returned is linked to `self`, so writes such as `obj.options.shadowBias =
// 1.0` reach the render object although the wrapper is a temporary.
PyObject* getRenderOptions(PyObject* self, void*)
{
    if (!resolveRenderObject(self)) {
        PyErr_Clear();
        return PyUtils::raise(PyExc_RuntimeError, "Lost reference to render object.");
    }
    return newAttachedRenderOptions(self);
}

int setRenderOptions(PyObject* self, PyObject* value, void*)
{
    // A null value means the attribute is being deleted. The test has to come before
    // copyRenderOptionsTo, which would read any other object as if it were a render options
    // record; subclasses pass.
    if (!value || !PyObject_TypeCheck(value, &PyRenderOptionsType)) {
        PyUtils::raise(PyExc_TypeError, "You must set qorv.RenderObject.options with an object of type qorv.RenderOptions.");
        return -1;
    }
    RenderSceneObject* render = resolveRenderObject(self);
    // Here the lookup's own error is left standing for the script to see.
    if (!render)
        return -1;
    // Copies values and makes no link: later changes to `value` do not reach this render object
    // unless `value` was already attached to it.
    copyRenderOptionsTo(value, *render);
    return 0;
}

// The lookup is the one check made here before the render is handed to the queue with this render
// object's settings.
PyObject* renderObjectImages(PyObject* self, PyObject*)
{
    RenderSceneObject* render = resolveRenderObject(self);
    if (!render)
        return nullptr;
    RenderQueue::renderImages(*render, false, false);
    Py_RETURN_NONE;
}

// Same path as renderObjectImages, with the queue's video render in place of the image one.
PyObject* renderObjectVideos(PyObject* self, PyObject*)
{
    RenderSceneObject* render = resolveRenderObject(self);
    if (!render)
        return nullptr;
    RenderQueue::renderVideos(*render, false, false);
    Py_RETURN_NONE;
}

// ---- The camera and pass lists ----

using CameraRef = RenderSceneObject::PassOptions::CameraRef;
using PassRef = RenderSceneObject::PassOptions::RenderPassRef;

// This overload pair lets the templates below compare cameras and passes in one way; overload
// resolution on the list element picks the id or the mode.
uint64_t renderEntryKey(const CameraRef& ref) { return ref.id; }
uint64_t renderEntryKey(const PassRef& ref) { return ref.mode; }

// Declared without a body on purpose of the two specialisations: a Ref type that has none fails
// the build instead of picking up a wrong list.
template <typename Ref>
std::vector<Ref>& renderEntryList(RenderSceneObject& render);
template <>
std::vector<CameraRef>& renderEntryList<CameraRef>(RenderSceneObject& render)
{
    return render.passOptions.cameras;
}
template <>
std::vector<PassRef>& renderEntryList<PassRef>(RenderSceneObject& render)
{
    return render.passOptions.passes;
}

// Refreshes an attached entry from the first list entry with its key; false with the
// lookup's error raised when the render object is gone.
template <typename Ref>
bool refreshRenderEntry(PyRenderEntry* entry)
{
    // Detached entries have nothing to refresh from, and that counts as success.
    if (!entry->parent)
        return true;
    // The lookup's error stays set, so callers just return null or -1.
    RenderSceneObject* render = resolveRenderObject(entry->parent);
    if (!render)
        return false;
    // When no list entry has the key, the loop ends without a match and the entry keeps the flag
    // it last saw. With keys 7 (on) and 7 (off) in the list, both entries read "on", the first
    // one's flag.
    for (const Ref& ref : renderEntryList<Ref>(*render))
        if (renderEntryKey(ref) == entry->key) {
            entry->enabled = ref.enabled;
            break;
        }
    return true;
}

// Stores new values: in a detached entry only; in an attached one also in the first
// list entry with the key it held (none: nothing changes).
template <typename Ref>
bool writeRenderEntry(PyRenderEntry* entry, uint64_t key, bool enabled)
{
    // Stored in the entry alone; the values reach a render object when a list holding the entry is
    // assigned to `cameras` or `renderPasses`.
    if (!entry->parent) {
        entry->key = key;
        entry->enabled = enabled;
        return true;
    }
    RenderSceneObject* render = resolveRenderObject(entry->parent);
    if (!render)
        return false;
    // Compares with the old key, which is why entry->key may change only after the match has been
    // found.
    for (Ref& ref : renderEntryList<Ref>(*render))
        if (renderEntryKey(ref) == entry->key) {
            // `if constexpr` is needed because the branch not taken names a member the other Ref
            // type lacks and would not compile.
            if constexpr (std::is_same_v<Ref, CameraRef>)
                ref.id = key;
            else
                ref.mode = uint32_t(key);
            ref.enabled = enabled;
            // Keeps the entry tied to the element it just changed. If an entry with key 7 is set
            // to camera 9, the list now holds 9; an entry still looking for 7 would find nothing
            // at its next read.
            entry->key = key;
            entry->enabled = enabled;
            // Runs after both the list and the entry are updated, so the window is rebuilt from
            // the new values. Detached entries and failed matches do not get here.
            reselectRenderObject(*render);
            break;
        }
    // Also reached when no element had the key; the script then sees an assignment that succeeds
    // and changes nothing.
    return true;
}

// Arguments are accepted and ignored. The entry has no parent, so it starts detached, and its
// values are set through its attributes.
PyObject* newRenderEntry(PyTypeObject* type, PyObject*, PyObject*) { return type->tp_alloc(type, 0); }

// One getter serves both entry types; Ref decides which of the two lists is searched.
template <typename Ref>
PyObject* getEntryEnabled(PyObject* self, void*)
{
    auto* entry = reinterpret_cast<PyRenderEntry*>(self);
    return refreshRenderEntry<Ref>(entry) ? PyUtils::toPyObject(entry->enabled) : nullptr;
}
template <typename Ref>
int setEntryEnabled(PyObject* self, PyObject* value, void*)
{
    auto* entry = reinterpret_cast<PyRenderEntry*>(self);
    bool enabled = false;
    // Conversion comes first, so a value of the wrong type is refused before the entry or the list
    // is touched.
    if (!PyUtils::fromPyObject(value, &enabled) || !refreshRenderEntry<Ref>(entry))
        return -1;
    // Passes the key the entry already has, so only the flag changes in the list.
    return writeRenderEntry<Ref>(entry, entry->key, enabled) ? 0 : -1;
}

PyObject* getEntryCamera(PyObject* self, void*)
{
    auto* entry = reinterpret_cast<PyRenderEntry*>(self);
    if (!refreshRenderEntry<CameraRef>(entry))
        return nullptr;
    // The camera is looked up by id at each read, so an entry holds no pointer that could go stale
    // when the object is deleted. Without an editor, or for an id no object has, the result handed
    // on is null.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    return PyUtils::toPyObject(scene ? scene->findObjectByID(entry->key) : nullptr);
}
int setEntryCamera(PyObject* self, PyObject* value, void*)
{
    auto* entry = reinterpret_cast<PyRenderEntry*>(self);
    SceneObject* camera = nullptr;
    // The refresh matters here because the write below stores the flag along with the id. If the
    // list's flag was switched off since the entry last looked, an unrefreshed entry would switch
    // it on again.
    if (!PyUtils::fromPyObject(value, &camera) || !refreshRenderEntry<CameraRef>(entry))
        return -1;
    // A null camera is stored as id 0.
    return writeRenderEntry<CameraRef>(entry, camera ? camera->id : 0, entry->enabled) ? 0 : -1;
}

PyObject* getEntryPass(PyObject* self, void*)
{
    auto* entry = reinterpret_cast<PyRenderEntry*>(self);
    // The entry keeps the numeric mode and the name is worked out at each read, so nothing has to
    // be kept in step when the mode changes.
    return refreshRenderEntry<PassRef>(entry) ? PyUtils::toPyObject(getComponentViewName(ComponentViewMode(entry->key)))
                                              : nullptr;
}
int setEntryPass(PyObject* self, PyObject* value, void*)
{
    auto* entry = reinterpret_cast<PyRenderEntry*>(self);
    std::string name;
    if (!PyUtils::fromPyObject(value, &name) || !refreshRenderEntry<PassRef>(entry))
        return -1;
    ComponentViewMode mode = 0;
    // The lookup fills `mode` and returns false for a name it does not know; leaving here keeps
    // the 0 above from being stored as if it had been asked for.
    if (!findComponentViewIdx(name.c_str(), mode))
        return 0;  // an unknown name changes nothing
    return writeRenderEntry<PassRef>(entry, mode, entry->enabled) ? 0 : -1;
}

// Gives a new Python list at each read. Appending to or reordering it does not touch the render
// object until the list is assigned back, while setting an attribute of one of its entries does
// write through.
template <typename Ref>
PyObject* getRenderList(PyObject* self, void*)
{
    RenderSceneObject* render = resolveRenderObject(self);
    if (!render) {
        PyErr_Clear();
        return PyUtils::raise(PyExc_RuntimeError, "Lost reference to render object.");
    }
    // Both branches are pointers to the same C++ type, so a plain conditional is enough here.
    PyTypeObject* type = std::is_same_v<Ref, CameraRef> ? &PyRenderCameraOptionsType : &PyRenderPassOptionsType;
    const std::vector<Ref>& refs = renderEntryList<Ref>(*render);
    PyObject* list = PyList_New(Py_ssize_t(refs.size()));
    if (!list)
        return nullptr;
    for (size_t i = 0; i < refs.size(); ++i) {
        PyObject* item = type->tp_alloc(type, 0);
        if (!item) {
            // Releasing the list also releases the entries already placed in it; the slots not yet
            // filled are null, which list deallocation accepts.
            Py_DECREF(list);
            return nullptr;
        }
        auto* entry = reinterpret_cast<PyRenderEntry*>(item);
        // One reference for each entry, matched by the entry's destructor. A list of three cameras
        // adds three references to the render object's wrapper.
        Py_INCREF(self);
        entry->parent = self;
        entry->key = renderEntryKey(refs[i]);
        entry->enabled = refs[i].enabled;
        // The macro takes over the reference to `item`, so there is no Py_DECREF for it here.
        PyList_SET_ITEM(list, Py_ssize_t(i), item);
    }
    return list;
}

int setRenderCameras(PyObject* self, PyObject* value, void*)
{
    RenderSceneObject* render = resolveRenderObject(self);
    if (!render) {
        PyErr_Clear();
        PyUtils::raise(PyExc_RuntimeError, "Lost reference to render object.");
        return -1;
    }
    // Checked before the clear below, so a wrong type or a `del` leaves the old cameras in place.
    if (!value || !PyList_Check(value)) {
        PyUtils::raise(PyExc_TypeError,
                       "You must set qorv.RenderObject.cameras with an object of type List[qorv.RenderCameraOption].");
        return -1;
    }
    // Entries from an earlier read of `cameras` stay usable as input, since they carry their own
    // key and flag and do not point into this vector.
    render->passOptions.cameras.clear();
    bool skipped = false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
        PyObject* item = PyList_GET_ITEM(value, i);
        // List items of other types are passed over without an error; subclasses of the entry type
        // are accepted.
        if (!PyObject_TypeCheck(item, &PyRenderCameraOptionsType))
            continue;
        // The entry's own key and flag are used as they are, without a refresh: the list they
        // would be refreshed from has just been cleared.
        const auto* entry = reinterpret_cast<const PyRenderEntry*>(item);
        const SceneObject* camera = render->scene ? render->scene->findObjectByID(entry->key) : nullptr;
        // An id is kept only if it belongs to an object of this render object's scene whose type
        // is "CAMO"; a render object without a scene therefore accepts none.
        if (!camera || camera->getType() != fourCC("CAMO")) {
            Log::error("The Scene Object doesn't exist or is of incorrect type");
            skipped = true;
            // The loop goes on after a bad entry. For ids 4, 99 and 6, with no object 99, the list
            // ends up as 4 and 6 and the script gets the ReferenceError.
            continue;
        }
        render->passOptions.cameras.push_back({entry->key, entry->enabled});
    }
    // The error is raised once, after the loop, however many entries were left out.
    if (skipped) {
        PyErr_SetString(PyExc_ReferenceError, "The Scene Object doesn't exist or is of incorrect type");
        return -1;
    }
    return 0;
}

int setRenderPasses(PyObject* self, PyObject* value, void*)
{
    RenderSceneObject* render = resolveRenderObject(self);
    if (!render) {
        PyErr_Clear();
        PyUtils::raise(PyExc_RuntimeError, "Lost reference to render object.");
        return -1;
    }
    // As with the cameras, this test stands before the clear so that a refused value keeps the old
    // passes.
    if (!value || !PyList_Check(value)) {
        PyUtils::raise(PyExc_TypeError,
                       "You must set qorv.RenderObject.renderPasses with an object of type List[qorv.RenderPassOption].");
        return -1;
    }
    render->passOptions.passes.clear();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
        PyObject* item = PyList_GET_ITEM(value, i);
        if (!PyObject_TypeCheck(item, &PyRenderPassOptionsType))
            continue;
        const auto* entry = reinterpret_cast<const PyRenderEntry*>(item);
        // Modes are stored without a check and duplicates are kept. The explicit cast is required,
        // since brace initialisation does not allow the implicit narrowing from 64 bits.
        render->passOptions.passes.push_back({uint32_t(entry->key), entry->enabled});
    }
    return 0;
}

// Python reads the rows up to the all-null one, so that row must stay last. Getter and setter of a
// row must use the same Ref.
PyGetSetDef sRenderCameraGetSet[] = {
    {"enabled", &getEntryEnabled<CameraRef>, &setEntryEnabled<CameraRef>,
     "enabled: bool\n\nWhether the camera takes part in image and video renders.", nullptr},
    {"camera", &getEntryCamera, &setEntryCamera, "camera: qorv.CameraObject\n\nThe camera of this entry.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The PassRef instantiations make the shared flag functions search the pass list; CameraRef here
// would compare modes with camera ids.
PyGetSetDef sRenderPassGetSet[] = {
    {"enabled", &getEntryEnabled<PassRef>, &setEntryEnabled<PassRef>,
     "enabled: bool\n\nWhether the pass takes part in renders.", nullptr},
    {"renderPass", &getEntryPass, &setEntryPass,
     "renderPass: str\n\nThe pass by name (\"Full Quality\", \"Normals\", ...); other names change nothing.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Returned by value and copied into a global. The name, doc and getset pointers are kept as given,
// so they must point to data that lives as long as the type.
PyTypeObject makeRenderEntryType(const char* name, const char* doc, PyGetSetDef* getset)
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = name;
    // Must be the size of the struct the getters cast to, and the alloc and dealloc functions
    // below must be instantiated for that same struct.
    type.tp_basicsize = sizeof(PyRenderEntry);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = doc;
    type.tp_alloc = &PyUtils::objectAlloc<PyRenderEntry>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyRenderEntry>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = getset;
    type.tp_new = &newRenderEntry;
    return type;
}

// ---- qorv.RenderOutputOptions ----

PyObject* getOutputPath(PyObject* self, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    return output ? PyUtils::toPyObject(output->path) : nullptr;
}
int setOutputPath(PyObject* self, PyObject* value, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    std::string path;
    // The short circuit skips the conversion when the output is gone, so the RuntimeError already
    // raised is the one the script sees.
    if (!output || !PyUtils::fromPyObject(value, &path))
        return -1;
    output->path = path;
    return 0;
}

PyObject* getOutputFormat(PyObject* self, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    if (!output)
        return nullptr;
    const std::vector<std::string>& names = RenderSceneObject::getOutputFormatNames();
    // An index past the end of the name table reads as an empty string instead of running off the
    // vector.
    return PyUtils::toPyObject(output->format < names.size() ? names[output->format] : std::string());
}
int setOutputFormat(PyObject* self, PyObject* value, void*)
{
    RenderSceneObject* render = nullptr;
    RenderSceneObject::OutputOptions* output = resolveOutput(self, &render);
    std::string name;
    if (!output || !PyUtils::fromPyObject(value, &name))
        return -1;
    const std::vector<std::string>& names = RenderSceneObject::getOutputFormatNames();
    // Both sides are lowered, so "exr (32-BIT)" finds "EXR (32-bit)". The index in the name table
    // is the stored format, so the order of that table is part of the data's meaning.
    for (uint32_t i = 0; i < names.size(); ++i)
        if (renderOutputLower(names[i]) == renderOutputLower(name)) {
            output->format = i;
            // `output` points into `render`, so comparing addresses tells whether this is the
            // video output. The extension is adjusted at this moment only; a path assigned
            // afterwards is stored by setOutputPath untouched.
            RenderSceneObject::setFileExtensionFromFormat(*output, output == &render->videoOutput);
            break;
        }
    return 0;
}

// Sizes, samples and quality: values below 1 are stored as 1.
template <uint32_t RenderSceneObject::OutputOptions::*Field>
PyObject* getOutputCount(PyObject* self, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    // Widened to a signed 64-bit number, which holds any uint32_t value without turning it
    // negative.
    return output ? PyUtils::toPyObject(int64_t(output->*Field)) : nullptr;
}
template <uint32_t RenderSceneObject::OutputOptions::*Field>
int setOutputCount(PyObject* self, PyObject* value, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    int64_t count = 0;
    if (!output || !PyUtils::fromPyObject(value, &count))
        return -1;
    // Clamped while still signed and 64 bits wide, then narrowed: -5 gives 1, 0 gives 1 and
    // 5000000000 gives 2147483647. Narrowing first would turn -5 into 4294967291.
    output->*Field = uint32_t(std::clamp<int64_t>(count, 1, INT32_MAX));
    return 0;
}

int setCompressionQuality(PyObject* self, PyObject* value, void*)
{
    // The value is stored for image outputs too, before the warning. This call has also resolved
    // the output, so the cast below works on an attached wrapper.
    if (setOutputCount<&RenderSceneObject::OutputOptions::quality>(self, value, nullptr) < 0)
        return -1;
    if (!reinterpret_cast<PyRenderOutput*>(self)->video) {
        Log::warning("Compression quality does not affect images.");
        // Returns a negative value when the script's warning filter turns warnings into
        // exceptions. The setter must then report failure, because an error is set, though the
        // quality has been stored.
        if (PyErr_WarnEx(PyExc_UserWarning, "Compression quality does not affect images.", 1) < 0)
            return -1;
    }
    return 0;
}

// The member pointer is a template argument, so one function body serves `transparency` and
// `overwrite` while fitting the plain function pointer a getset row takes.
template <bool RenderSceneObject::OutputOptions::*Field>
PyObject* getOutputFlag(PyObject* self, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    return output ? PyUtils::toPyObject(output->*Field) : nullptr;
}
template <bool RenderSceneObject::OutputOptions::*Field>
int setOutputFlag(PyObject* self, PyObject* value, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    bool flag = false;
    // Converted into a local first, so a value that cannot be read as a bool leaves the stored
    // flag alone.
    if (!output || !PyUtils::fromPyObject(value, &flag))
        return -1;
    output->*Field = flag;
    return 0;
}

// The position in the array is the number stored: "off" is 0, "cpu" 1 and "gpu" 2. Reordering the
// names would change what saved numbers read as, and the functions below count on three of them.
const char* const kRenderDenoiseModes[] = {"off", "cpu", "gpu"};
const char* const kRenderDenoiseQualities[] = {"low", "medium", "high"};

// Reads the denoise settings of this one output, which are separate from those qorv.RenderOptions
// reaches in the render object's renderOptions.
template <int32_t DenoiseOptions::*Field, const char* const* Names>
PyObject* getDenoiseName(PyObject* self, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    if (!output)
        return nullptr;
    const int32_t value = output->denoise.*Field;
    // Numbers outside 0 to 2 read as an empty string, which keeps the index inside the name array.
    return PyUtils::toPyObject(value >= 0 && value <= 2 ? Names[value] : "");
}
template <int32_t DenoiseOptions::*Field, const char* const* Names>
int setDenoiseName(PyObject* self, PyObject* value, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    std::string name;
    if (!output || !PyUtils::fromPyObject(value, &name))
        return -1;
    // Only the input is lowered, so the names in the arrays must themselves be lower case. "GPU"
    // becomes "gpu" and stores 2.
    name = renderOutputLower(name);
    for (int32_t i = 0; i < 3; ++i)
        if (name == Names[i])
            output->denoise.*Field = i;
    return 0;
}

PyObject* getDenoiseStrength(PyObject* self, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    return output ? PyUtils::toPyObject(output->denoise.rayTraceDenoiseStrength) : nullptr;
}
int setDenoiseStrength(PyObject* self, PyObject* value, void*)
{
    RenderSceneObject::OutputOptions* output = resolveOutput(self);
    float strength = 0.0f;
    if (!output || !PyUtils::fromPyObject(value, &strength))
        return -1;
    output->denoise.rayTraceDenoiseStrength = strength;
    return 0;
}

using Output = RenderSceneObject::OutputOptions;

// Both functions of a row must name the same field, and for the denoise rows the same name array,
// or a script would read back something other than it wrote. `compressionQuality` shares the plain
// getter but has its own setter for the warning.
PyGetSetDef sRenderOutputGetSet[] = {
    {"outputPath", &getOutputPath, &setOutputPath, "outputPath: str\n\nThe output folder or file, stored as given.",
     nullptr},
    {"format", &getOutputFormat, &setOutputFormat,
     "format: str\n\nOne of the output format names (\"PNG\", \"EXR (32-bit)\", \"MPEG4\", ...), any case; the path's "
     "extension follows. Other names change nothing.",
     nullptr},
    {"width", &getOutputCount<&Output::width>, &setOutputCount<&Output::width>,
     "width: int\n\nThe width in pixels (at least 1).", nullptr},
    {"height", &getOutputCount<&Output::height>, &setOutputCount<&Output::height>,
     "height: int\n\nThe height in pixels (at least 1).", nullptr},
    {"samples", &getOutputCount<&Output::samples>, &setOutputCount<&Output::samples>,
     "samples: int\n\nThe samples of a final render (at least 1).", nullptr},
    {"compressionQuality", &getOutputCount<&Output::quality>, &setCompressionQuality,
     "compressionQuality: int\n\nThe video compression quality (at least 1); images ignore it.", nullptr},
    {"transparency", &getOutputFlag<&Output::transparency>, &setOutputFlag<&Output::transparency>,
     "transparency: bool\n\nRender with a transparent background.", nullptr},
    {"overwrite", &getOutputFlag<&Output::overwrite>, &setOutputFlag<&Output::overwrite>,
     "overwrite: bool\n\nOverwrite existing files instead of numbering new names.", nullptr},
    {"rayTraceDenoiseMode", &getDenoiseName<&DenoiseOptions::rayTraceDenoiseMode, kRenderDenoiseModes>,
     &setDenoiseName<&DenoiseOptions::rayTraceDenoiseMode, kRenderDenoiseModes>,
     "rayTraceDenoiseMode: str\n\n\"off\", \"cpu\" or \"gpu\"; other names change nothing.", nullptr},
    {"rayTraceDenoiseQuality", &getDenoiseName<&DenoiseOptions::rayTraceDenoiseQuality, kRenderDenoiseQualities>,
     &setDenoiseName<&DenoiseOptions::rayTraceDenoiseQuality, kRenderDenoiseQualities>,
     "rayTraceDenoiseQuality: str\n\n\"low\", \"medium\" or \"high\"; other names change nothing.", nullptr},
    {"rayTraceDenoiseStrength", &getDenoiseStrength, &setDenoiseStrength,
     "rayTraceDenoiseStrength: float\n\nThe denoise strength, stored as given.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// `images` and `videos` have setters only to give a clear error; the other three replace the
// stored settings or list as a whole.
PyGetSetDef sRenderObjectGetSet[] = {
    {"images", &getImages, &setImages, "images: qorv.RenderOutputOptions\n\nThe image output.", nullptr},
    {"videos", &getVideos, &setVideos, "videos: qorv.RenderOutputOptions\n\nThe video output.", nullptr},
    {"options", &getRenderOptions, &setRenderOptions,
     "options: qorv.RenderOptions\n\nThe render settings; assign a qorv.RenderOptions to set them all.", nullptr},
    {"cameras", &getRenderList<CameraRef>, &setRenderCameras,
     "cameras: List[qorv.RenderCameraOptions]\n\nThe render cameras in list order; set a list of them to replace it.",
     nullptr},
    {"renderPasses", &getRenderList<PassRef>, &setRenderPasses,
     "renderPasses: List[qorv.RenderPassOptions]\n\nThe render passes in list order; set a list of them to replace it.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sRenderObjectMethods[] = {
    {"renderImages", &renderObjectImages, METH_NOARGS,
     "renderImages()\n\nRenders every enabled camera through every enabled pass to the image output."},
    {"renderVideos", &renderObjectVideos, METH_NOARGS,
     "renderVideos()\n\nRenders the timeline's range for every enabled camera and pass to the video output."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject makeRenderOutputType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.RenderOutputOptions";
    type.tp_basicsize = sizeof(PyRenderOutput);
    // Without Py_TPFLAGS_BASETYPE a script cannot derive from this type, unlike the camera and
    // pass entry types.
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc = "Render Output Options";
    type.tp_alloc = &PyUtils::objectAlloc<PyRenderOutput>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyRenderOutput>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = sRenderOutputGetSet;
    type.tp_new = &newRenderOutput;
    return type;
}

PyTypeObject makeRenderObjectType()
{
    // The shared builder sets up the wrapper with PySceneObjectType as its base, so the common
    // scene object attributes are inherited. The assignments below follow it so that they replace
    // whatever it put in those fields.
    PyTypeObject type =
        PyUtils::sceneObjectType<RenderWrapper>("qorv.RenderObject", "Render Object", &PySceneObjectType);
    type.tp_getset = sRenderObjectGetSet;
    type.tp_methods = sRenderObjectMethods;
    type.tp_new = &newRenderObject;
    return type;
}

// These stand after the tables and makers they use and match the extern declarations near the top
// of the namespace.
PyTypeObject PyRenderOutputOptionsType = makeRenderOutputType();
PyTypeObject PyRenderCameraOptionsType =
    makeRenderEntryType("qorv.RenderCameraOptions", "Render Camera Options", sRenderCameraGetSet);
PyTypeObject PyRenderPassOptionsType =
    makeRenderEntryType("qorv.RenderPassOptions", "Render Pass Options", sRenderPassGetSet);

}  // namespace

PyTypeObject PyRenderObjectType = makeRenderObjectType();
// The three types have internal linkage through the unnamed namespace; these pointers are how code
// outside it can reach them.
PyTypeObject* PyRenderOutputOptionsTypePointer = &PyRenderOutputOptionsType;
PyTypeObject* PyRenderCameraOptionsTypePointer = &PyRenderCameraOptionsType;
PyTypeObject* PyRenderPassOptionsTypePointer = &PyRenderPassOptionsType;

}  // namespace qorv
