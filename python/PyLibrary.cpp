// qorv.Library: every method works on the editor's one content library; the object
// itself holds nothing.
#include "python/PyUtils.h"

#include "core/Log.h"
#include "library/Library.h"
#include "library/LibraryAssetJob.h"
#include "library/LibraryHelper.h"

#include <string>

namespace qorv {

namespace {

// Just the Python header: the methods leave their self argument unused and ask for the library at
// each call.
struct PyLibraryObject {
    PyObject_HEAD
};

// The program's library, or null with RuntimeError set.
Library* pyLibraryOfEditor()
{
    Library* library = Library::get();
    if (!library)
        PyUtils::raise(PyExc_RuntimeError, "There is no content library");
    // The exception is already set when null is returned, so callers return nullptr at once and
    // add no error of their own.
    return library;
}

// A required string entry of addAsset's dict; false with ValueError set.
bool pyLibraryDictString(PyObject* dict, const char* key, std::string& out)
{
    // A missing key gives null without an exception. A missing key, a value that is not a str and
    // a str that cannot be encoded all end in the same ValueError below.
    PyObject* value = PyDict_GetItemString(dict, key);  // borrowed
    if (value && PyUnicode_Check(value)) {
        Py_ssize_t length = 0;
        if (const char* text = PyUnicode_AsUTF8AndSize(value, &length)) {
            out.assign(text, size_t(length));
            return true;
        }
        // Drops the encoding error, so that the ValueError raised below is the one the script
        // sees.
        PyErr_Clear();
    }
    const std::string text = std::string("addAsset() requires a dictionary with a key '") + key + "' of type str.";
    PyUtils::raise(PyExc_ValueError, text.c_str());
    return false;
}

// Turns the dict into an ImportAssetData, picks an importer by type and runs it. The dict and the
// type are checked before the library is asked for, so a bad argument is reported even when there
// is no library.
PyObject* pyLibraryAddAsset(PyObject*, PyObject* args)
{
    PyObject* desc = nullptr;
    if (!PyArg_ParseTuple(args, "O", &desc))
        return nullptr;
    // The exact check also refuses subclasses of dict, such as OrderedDict and defaultdict.
    if (!PyDict_CheckExact(desc))
        return PyUtils::raise(PyExc_ValueError, "qorv.Library.addAsset requires an argument of type dict.");
    ImportAssetData data;
    std::string type;
    // Stops at the first bad key, in the order type, name, author, tags, path: a dict with just
    // type and path is told about 'name'. Empty strings pass this check.
    if (!pyLibraryDictString(desc, "type", type) || !pyLibraryDictString(desc, "name", data.details.name) ||
        !pyLibraryDictString(desc, "author", data.details.author) ||
        !pyLibraryDictString(desc, "tags", data.details.tags) || !pyLibraryDictString(desc, "path", data.path))
        return nullptr;
    // A category that is absent, not a str or not encodable is ignored and the import goes on;
    // only the required keys raise.
    PyObject* category = PyDict_GetItemString(desc, "category");  // borrowed; optional
    if (category && PyUnicode_Check(category)) {
        if (const char* text = PyUnicode_AsUTF8(category))
            data.details.category = text;
        else
            PyErr_Clear();
    }
    // The type in any letter case names the type's one top-level folder.
    const Library::AssetType assetType = LibraryHelper::getAssetTypeFromName(type);
    // The one field of data that is set from the type. Smart materials and smart masks share an
    // importer below, so among the fields set here this is where the two differ.
    data.details.assetFolder = Library::defaultUserFolder(assetType);
    data.copyDependencies = true;
    data.path = PyUtils::scriptPath(data.path.c_str());

    // Tested before the call at the end: a null importer there means a line in the log and None
    // for the script, not an exception.
    LibraryHelper::Importer importer = nullptr;
    switch (assetType) {
    case Library::AssetType::Texture:
        // This case returns from inside the switch and does not reach the common library check
        // below it, so it makes its own.
        if (!pyLibraryOfEditor())
            return nullptr;
        LibraryHelper::importTexture(data);
        Py_RETURN_NONE;
    case Library::AssetType::Material: importer = LibraryHelper::importMaterial; break;
    case Library::AssetType::Sky: importer = LibraryHelper::importSkyBox; break;
    case Library::AssetType::SmartMaterial:
    case Library::AssetType::SmartMask: importer = LibraryHelper::importSmartLayer; break;
    case Library::AssetType::Brush: importer = LibraryHelper::importBrush; break;
    default:
        // Reached for a type that has no case here; it returns before the library check and before
        // anything is imported.
        return PyUtils::raise(PyExc_ValueError,
                              "addAsset() is unable to import this type. type must be one of the following: "
                              "'Materials', 'Skies', 'Textures', 'Smart Materials', 'Smart Masks', 'Brushes'.");
    }
    if (!pyLibraryOfEditor())
        return nullptr;
    // An importer failure is the importer's to log; it raises nothing here.
    if (importer)
        importer(data);
    else
        Log::error("importing \"%s\" assets into the library is not available in this build", type.c_str());
    Py_RETURN_NONE;
}

PyObject* pyLibraryUpdateLocalAssets(PyObject*, PyObject*)
{
    Library* library = pyLibraryOfEditor();
    if (!library)
        return nullptr;
    library->updateLocalAssets();
    Py_RETURN_NONE;
}

// A name that matches nothing is not an error: the script gets None, just as after a removal.
PyObject* pyLibraryRemoveAsset(PyObject*, PyObject* args)
{
    PyObject* value = nullptr;
    if (!PyArg_ParseTuple(args, "O", &value))
        return nullptr;
    if (!PyUnicode_Check(value))
        return PyUtils::raise(PyExc_TypeError, "invalid argument, conversion failed");
    const char* name = PyUnicode_AsUTF8(value);
    // Unlike the dict helper, this leaves Python's own encoding error set, and the script sees
    // that one.
    if (!name)
        return nullptr;
    Library* library = pyLibraryOfEditor();
    if (!library)
        return nullptr;
    // Both the tree and the found node may be null, and in either case nothing is removed.
    if (library->getTree())
        if (Library::Node* node = library->getTree()->findChild(name))
            Library::remove(node, 255);
    Py_RETURN_NONE;
}

PyObject* pyLibraryWaitForTransactions(PyObject*, PyObject*)
{
    Library* library = pyLibraryOfEditor();
    if (!library)
        return nullptr;
    library->waitForTransactions();
    Py_RETURN_NONE;
}

PyObject* pyLibraryResetContents(PyObject*, PyObject*)
{
    Library* library = pyLibraryOfEditor();
    if (!library)
        return nullptr;
    library->resetContents();
    Py_RETURN_NONE;
}

PyObject* pyLibraryResetUserContents(PyObject*, PyObject*)
{
    Library* library = pyLibraryOfEditor();
    if (!library)
        return nullptr;
    library->resetUserContents();
    Py_RETURN_NONE;
}

// Python calls this for qorv.Library(). The type allows subclasses, and a subclass that has no
// __new__ of its own inherits the refusal.
PyObject* pyLibraryRefuseNew(PyTypeObject*, PyObject*, PyObject*)
{
    return PyUtils::raise(PyExc_TypeError, "The Library cannot be instantiated.");
}

// The type keeps a pointer to this table, so it must live as long as the type does. Functions
// marked METH_VARARGS receive a tuple of arguments, those marked METH_NOARGS a null that they
// ignore. The all-null entry ends the table.
PyMethodDef sPyLibraryMethods[] = {
    {"addAsset", &pyLibraryAddAsset, METH_VARARGS,
     "addAsset(desc: Dict)\n\nImports a file as a user asset. The dict's keys: \"name\", \"author\", \"link\", "
     "\"tags\" (comma-separated), \"type\" and \"path\" (the file), and optionally \"category\". The type is one "
     "of 'Materials', 'Skies', 'Textures', 'Smart Materials', 'Smart Masks' and 'Brushes'."},
    {"updateLocalAssets", &pyLibraryUpdateLocalAssets, METH_NOARGS,
     "updateLocalAssets()\n\nDownloads again every local asset that has an update."},
    {"removeAsset", &pyLibraryRemoveAsset, METH_VARARGS,
     "removeAsset(name: str)\n\nRemoves every local file of the top-level library entry of that name."},
    {"waitForTransactions", &pyLibraryWaitForTransactions, METH_NOARGS,
     "waitForTransactions()\n\nWaits for every pending library download, then merges the results."},
    {"resetContents", &pyLibraryResetContents, METH_NOARGS,
     "resetContents()\n\nWaits for the pending downloads, deletes the downloaded library and rebuilds the index."},
    {"resetUserContents", &pyLibraryResetUserContents, METH_NOARGS,
     "resetUserContents()\n\nWaits for the pending downloads, deletes the user library and rebuilds the index."},
    {nullptr, nullptr, 0, nullptr},
};

// Fills a local type and returns it by value. Its address must not be kept here, since the object
// Python uses is the global one below.
PyTypeObject makePyLibraryType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.Library";
    type.tp_basicsize = sizeof(PyLibraryObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "The Quorvane Library. Provides access to a library of thousands of materials, textures, smart "
                  "materials, skies, and much more. Customize your library to suit your needs.";
    // Allocation and deallocation have to be instantiated for the same struct, the one whose size
    // is in tp_basicsize.
    type.tp_alloc = &PyUtils::objectAlloc<PyLibraryObject>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyLibraryObject>;
    type.tp_repr = &PyUtils::repr;
    type.tp_methods = sPyLibraryMethods;
    type.tp_new = &pyLibraryRefuseNew;
    return type;
}

}  // namespace

// Built during static initialisation; as with every static type, PyType_Ready has to run on it
// before Python uses it.
PyTypeObject PyLibraryType = makePyLibraryType();

}  // namespace qorv
