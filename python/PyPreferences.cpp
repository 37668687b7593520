// qorv.Preferences: every attribute reads or writes the one global preferences object;
// the object itself holds nothing.
#include "python/PyUtils.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "core/Units.h"
#include "geometry/TangentGenerator.h"
#include "library/LibraryHelper.h"
#include "render/TraceBackend.h"

#include <cmath>

namespace qorv {

namespace {

// Turns Python attribute access into reads and writes of fields of Preferences::Global. A table of
// getters and setters ties each attribute name to its functions, and the type built at the end of
// the file points at that table. Plain values go through templates fixed to one field at compile
// time, while named choices share one getter and one setter that learn their field from the
// closure pointer. The setters convert the Python value before they store anything, so a failed
// conversion leaves the preference as it was.
struct PrefsObject {
    PyObject_HEAD
};

Preferences& prefs() { return Preferences::Global; }

// The field is a template argument, so each instantiation is an ordinary function with the getter
// signature CPython expects, and the table entry needs no closure. Both parameters go unused
// because the value comes from the global object.
template <typename T, T Preferences::*Member>
PyObject* getPreference(PyObject*, void*)
{
    return PyUtils::toPyObject(prefs().*Member);
}

template <typename T, T Preferences::*Member>
int setPreference(PyObject*, PyObject* value, void*)
{
    // Conversion goes into a local first, so the global field is written only on success. The -1
    // tells CPython that the assignment failed.
    T converted{};
    if (!PyUtils::fromPyObject(value, &converted))
        return -1;
    prefs().*Member = converted;
    return 0;
}

// The library's folders: the library and its open browsers take the new folder at once.
template <std::string Preferences::*Member>
int setLibraryFolder(PyObject* self, PyObject* value, void* closure)
{
    // The refresh runs only after the new path is stored. After a failed conversion the path is
    // unchanged, so the folders are left alone.
    if (setPreference<std::string, Member>(self, value, closure) != 0)
        return -1;
    LibraryHelper::resetFolderPaths();
    return 0;
}

// Stored as their absolute value: a negative duration or size means nothing.
template <float Preferences::*Member>
int setAbsolute(PyObject*, PyObject* value, void*)
{
    float converted = 0.0f;
    if (!PyUtils::fromPyObject(value, &converted))
        return -1;
    // An assignment of -5.0 stores 5.0, and reading the attribute back gives 5.0 rather than the
    // value assigned.
    prefs().*Member = std::fabs(converted);
    return 0;
}

// A choice stored as an index and spoken as a name.
struct Choice {
    // The setter tries indices 0 to count - 1 through the name function, so count must not exceed
    // what that function accepts. The error text becomes the ValueError message when no name
    // matches.
    int32_t Preferences::*member;
    const char* (*name)(int32_t);
    int32_t count;
    const char* error;
};

// These wrappers give the name lookups of other classes the one signature that Choice::name can
// point to.
const char* tangentName(int32_t i) { return TangentGenerator::getMethodName(i); }
const char* handednessName(int32_t i) { return TangentGenerator::getHandednessName(i); }
// The lookup is passed an unsigned index, so a stored -1 would reach it as 4294967295.
const char* unitName(int32_t i) { return Units::getShortName(uint32_t(i)); }
const char* traceName(int32_t i) { return TraceBackend::getTypeName(i); }

// QORV_CHOICE entries refer to these rows by position: index 2 is the scene unit, for example.
// Inserting or reordering rows means renumbering the entries in sPreferencesGetSet, or an
// attribute would silently read and write another field.
const Choice kChoices[] = {
    {&Preferences::defaultTangentMethod, &tangentName, 4, "Unknown tangent method."},
    {&Preferences::defaultTangentHandedness, &handednessName, 2, "Unknown handedness."},
    {&Preferences::defaultSceneUnit, &unitName, int32_t(Units::kCount), "Unknown unit."},
    {&Preferences::rayTraceBackend2, &traceName, TraceBackend::TypeCount, "Unknown trace backend."},
    {&Preferences::sceneStartPref, &Preferences::getStartScenePreferenceName, Preferences::StartScenePreferenceCount,
     "Unknwon start scene preference."},
    {&Preferences::newScenePref, &Preferences::getNewScenePreferenceName, Preferences::NewScenePreferenceCount,
     "Unknown new scene preference."},
    {&Preferences::tabletBackend, &Preferences::getTabletModeName, Preferences::TabletModeCount, "Unknown tablet mode."},
    {&Preferences::autoSaveUnits, &Preferences::getAutoSaveUnitName, Preferences::AutoSaveUnitCount,
     "Unknown auto save unit."},
};

PyObject* getChoice(PyObject*, void* closure)
{
    const Choice& choice = *static_cast<const Choice*>(closure);
    // A null name for the stored index is turned into an empty string, so Python still receives a
    // str.
    const char* name = choice.name(prefs().*choice.member);
    return PyUtils::toPyObject(name ? name : "");
}

int setChoice(PyObject*, PyObject* value, void* closure)
{
    const Choice& choice = *static_cast<const Choice*>(closure);
    std::string text;
    if (!PyUtils::fromPyObject(value, &text))
        return -1;
    // The match is exact and case-sensitive, and the first index with an equal name wins. For
    // handedness, with a count of 2, indices 0 and 1 are tried; if neither name equals the text,
    // the field keeps its value and ValueError is raised.
    for (int32_t i = 0; i < choice.count; ++i) {
        const char* name = choice.name(i);
        if (name && text == name) {
            // The trace back end applies at once: the renderers read the preference.
            prefs().*choice.member = i;
            return 0;
        }
    }
    PyErr_SetString(PyExc_ValueError, choice.error);
    return -1;
}

// Python calls this slot for qorv.Preferences(...), and a subclass without its own __new__
// inherits it, so both end in the TypeError.
PyObject* refuseNew(PyTypeObject*, PyObject*, PyObject*)
{
    return PyUtils::raise(PyExc_TypeError, "The Preferences cannot be instantiated.");
}

// The name serves both as the Python attribute and as the C++ member, so renaming the member also
// renames the attribute scripts use.
#define QORV_BOOL(name) {#name, &getPreference<bool, &Preferences::name>, &setPreference<bool, &Preferences::name>, "\"" #name "\": type", nullptr}
// Here the name is only the Python attribute; the field comes from the kChoices row. That is how
// rayTraceBackend can work on the member rayTraceBackend2. The const_cast merely fits the
// closure's void* type, since both choice functions cast it back to const.
#define QORV_CHOICE(name, index) {#name, &getChoice, &setChoice, #name ": str", const_cast<Choice*>(&kChoices[index])}
#define QORV_STRING(name) {#name, &getPreference<std::string, &Preferences::name>, &setPreference<std::string, &Preferences::name>, #name ": str", nullptr}

// CPython walks this array until it meets the entry with a null name, so that entry must stay
// last. Attributes whose setter does more than store the value, such as the library folders and
// the absolute floats, are written out instead of using a macro.
PyGetSetDef sPreferencesGetSet[] = {
    QORV_BOOL(unsavedChangesPrompts),
    QORV_BOOL(browseForMissingFiles),
    QORV_BOOL(browseForMissingMeshes),
    QORV_BOOL(autoTextureReload),
    QORV_BOOL(updateCheck),
    QORV_BOOL(updateCheckAllowBeta),
    QORV_BOOL(displayTooltips),
    QORV_BOOL(tabletCompatibilityMode),
    QORV_BOOL(defaultWatermark),
    QORV_CHOICE(defaultTangentMethod, 0),
    QORV_CHOICE(defaultTangentHandedness, 1),
    QORV_CHOICE(defaultSceneUnit, 2),
    QORV_CHOICE(rayTraceBackend, 3),
    QORV_BOOL(importModelsAsReferences),
    QORV_BOOL(importAbcWithMaterials),
    QORV_BOOL(importFbxWithMaterials),
    QORV_BOOL(importObjWithMaterials),
    QORV_BOOL(importPlyWithMaterials),
    QORV_BOOL(importStlWithMaterials),
    QORV_BOOL(importUsdWithMaterials),
    QORV_BOOL(import8mlWithMaterials),
    QORV_BOOL(autoModelReload),
    QORV_STRING(outputDirectory),
    QORV_CHOICE(sceneStartPref, 4),
    QORV_CHOICE(newScenePref, 5),
    QORV_BOOL(rememberDimensions),
    QORV_BOOL(undoVerificationCheck),
    QORV_CHOICE(tabletBackend, 6),
    {"libraryLocalPath", &getPreference<std::string, &Preferences::libraryLocalPath>,
     &setLibraryFolder<&Preferences::libraryLocalPath>, "libraryLocalPath: str", nullptr},
    {"libraryUserPath", &getPreference<std::string, &Preferences::libraryUserPath>,
     &setLibraryFolder<&Preferences::libraryUserPath>, "libraryUserPath: str", nullptr},
    QORV_BOOL(libraryAutoUpdate),
    QORV_BOOL(autoSaves),
    {"autoSaveDuration", &getPreference<float, &Preferences::autoSaveDuration>, &setAbsolute<&Preferences::autoSaveDuration>,
     "autoSaveDuration: float", nullptr},
    {"autoSaveMaxCount", &getPreference<int32_t, &Preferences::autoSaveMaxCount>,
     &setPreference<int32_t, &Preferences::autoSaveMaxCount>, "\"autoSaveMaxCount\": type", nullptr},
    {"autoSaveFolderSize", &getPreference<float, &Preferences::autoSaveFolderSize>,
     &setAbsolute<&Preferences::autoSaveFolderSize>, "autoSaveFolderSize: float", nullptr},
    QORV_CHOICE(autoSaveUnits, 7),
    QORV_STRING(autoSaveLocation),
    QORV_BOOL(autoSaveRelativeToMaster),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_BOOL
#undef QORV_CHOICE
#undef QORV_STRING

PyTypeObject makePreferencesType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.Preferences";
    type.tp_basicsize = sizeof(PrefsObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "Preferences\n\nThe program's global preferences; changes apply in memory at once.";
    // Allocation and deallocation are instantiated for the same struct that gives tp_basicsize,
    // and the three must change together.
    type.tp_alloc = &PyUtils::objectAlloc<PrefsObject>;
    type.tp_dealloc = &PyUtils::objectDealloc<PrefsObject>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = sPreferencesGetSet;
    type.tp_new = &refuseNew;
    return type;
}

}  // namespace

// The type is copied into this static object, so its address stays valid for as long as the
// interpreter may refer to it.
PyTypeObject PyPreferencesType = makePreferencesType();

}  // namespace qorv
