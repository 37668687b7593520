// The module's scene exports that go through the model writer.

#include "python/PyUtils.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "io/export/SceneExportMap.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

#include <string>

namespace qorv {

namespace {

// A non-empty path is made absolute against the project folder and gets the extension
// when it does not contain it anywhere; an empty one is passed on.
std::string exportScriptPath(const char* path, const char* extension)
{
    if (!path || !*path)
        return std::string();
    std::string file = PyUtils::scriptPath(path, FileSystem::getProjectDirectory().c_str());
    if (file.find(extension) == std::string::npos)
        file += extension;
    return file;
}

}  // namespace

PyObject* exportSceneOBJ(PyObject*, PyObject* args, PyObject* keywords)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->document)
        return PyUtils::raise(PyExc_RuntimeError, "Unable to export OBJ file.");
    static const char* kNames[] = {"path", "models", "materials", "uvmaps", "subdivision", "displacement", nullptr};
    const char* path = "";
    int models = 1, materials = 1, uvMaps = 1, subdivision = 0, displacement = 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|sppppp", const_cast<char**>(kNames), &path, &models, &materials,
                                     &uvMaps, &subdivision, &displacement)) {
        Log::warning("PyGlobals::exportSceneOBJ - error parsing arguments");
        return nullptr;
    }
    SceneExportMapOptions options;
    options.lights = options.cameras = options.skies = false;
    options.triangulate = true;
    options.models = models;
    options.materials = materials;
    options.uvMaps = uvMaps;
    options.subdivision = subdivision;
    options.displacement = displacement;
    const std::string file = exportScriptPath(path, ".obj");
    if (displacement)
        SceneExportMap::refreshSceneState();
    if (!SceneExportMap::writeModelFile(file.c_str(), options))
        return PyUtils::raise(PyExc_RuntimeError, "Unable to write OBJ file");
    Py_RETURN_NONE;
}

}  // namespace qorv
