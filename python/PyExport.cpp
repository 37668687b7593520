// The module's scene exports that go through the model writers.

#include "python/PyUtils.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "io/USDExport.h"
#include "io/export/GLTFExport.h"
#include "io/export/SceneExportMap.h"
#include "io/viewer/ViewerExport.h"
#include "render/final/RenderQueue.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

#include <cctype>
#include <string>

namespace qorv {

namespace {

// A non-empty path is made absolute against the project folder and gets the extension
// when it does not contain it anywhere; an empty one is passed on.
std::string exportScriptPath(const char* path, const char* extension)
{
    // Null and "" both end here, so a missing path never turns into a file named only by its
    // extension. exportSceneGLTF and exportViewer test for the empty result before they call their
    // writers; writeScriptModelFile hands it on to the model writer.
    if (!path || !*path)
        return std::string();
    // The path is made absolute first, so the search below runs over the whole result, folders
    // included, and is case-sensitive. With ".obj", "scene" becomes "scene.obj", "scene.obj" stays
    // as it is, and "scene.OBJ" becomes "scene.OBJ.obj".
    std::string file = PyUtils::scriptPath(path, FileSystem::getProjectDirectory().c_str());
    if (file.find(extension) == std::string::npos)
        file += extension;
    return file;
}

// The editor's scene, or null after raising "Unable to export <format> file.".
Scene* exportScriptScene(const char* format)
{
    // Editor::Main may be null, so it is tested before use. A scene without a document is refused
    // as well, because exportSceneGLTF dereferences scene->document with no test of its own.
    // Callers must return nullptr at once when they get null, since the Python exception is
    // already set.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (scene && scene->document)
        return scene;
    PyUtils::raise(PyExc_RuntimeError, ("Unable to export " + std::string(format) + " file.").c_str());
    return nullptr;
}

// Writes the scene through the model writer: the path made as exportScriptPath makes
// it, displaced meshes brought up to date first when asked.
PyObject* writeScriptModelFile(const char* format, const char* extension, const char* path,
                               const SceneExportMapOptions& options)
{
    const std::string file = exportScriptPath(path, extension);
    // The refresh has to come before the write, or the file would be made from the state the
    // meshes had before it. Without displacement the step is skipped.
    if (options.displacement)
        SceneExportMap::refreshSceneState();
    // The writer is given no scene, only the file and the options. That is why the callers use
    // exportScriptScene purely as a check and drop the pointer it returns.
    if (!SceneExportMap::writeModelFile(file.c_str(), options))
        return PyUtils::raise(PyExc_RuntimeError, ("Unable to write " + std::string(format) + " file").c_str());
    Py_RETURN_NONE;
}

}  // namespace

// The scene is checked before the arguments are parsed, so a call with no scene raises
// RuntimeError even if its arguments are wrong too. The parsed flags then fill a
// SceneExportMapOptions, and writeScriptModelFile does the rest.
PyObject* exportSceneOBJ(PyObject*, PyObject* args, PyObject* keywords)
{
    if (!exportScriptScene("OBJ"))
        return nullptr;
    // The order of these names, the letters of the format string and the addresses passed to the
    // parser must agree one for one. The list ends with a null pointer, which is how Python finds
    // its length.
    static const char* kNames[] = {"path", "models", "materials", "uvmaps", "subdivision", "displacement", nullptr};
    const char* path = "";
    // These are int and not bool because the "p" format stores an int, 0 or 1, through the
    // pointer. Everything after "|" is optional, and an argument left out keeps the value set
    // here.
    int models = 1, materials = 1, uvMaps = 1, subdivision = 0, displacement = 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|sppppp", const_cast<char**>(kNames), &path, &models, &materials,
                                     &uvMaps, &subdivision, &displacement)) {
        // The parser has already set the Python exception, so this path only adds a log line and
        // returns null.
        Log::warning("PyGlobals::exportSceneOBJ - error parsing arguments");
        return nullptr;
    }
    SceneExportMapOptions options;
    // The OBJ call has no keywords for these, so they are fixed: lights, cameras and skies are
    // left out and faces are triangulated whatever the script passes.
    options.lights = options.cameras = options.skies = false;
    options.triangulate = true;
    options.models = models;
    options.materials = materials;
    options.uvMaps = uvMaps;
    options.subdivision = subdivision;
    options.displacement = displacement;
    return writeScriptModelFile("OBJ", ".obj", path, options);
}

// Follows exportSceneOBJ, but lights, cameras, asset embedding and triangulation are left to the
// script. There is no keyword for skies, so that option keeps the default of
// SceneExportMapOptions.
PyObject* exportSceneFBX(PyObject*, PyObject* args, PyObject* keywords)
{
    if (!exportScriptScene("FBX"))
        return nullptr;
    static const char* kNames[] = {"path",   "models",      "lights",       "cameras",     "materials", "embedassets",
                                   "uvmaps", "triangulate", "subdivision", "displacement", nullptr};
    const char* path = "";
    // A bare call exports models, lights, cameras, materials and UV maps; embedding,
    // triangulation, subdivision and displacement have to be asked for.
    int models = 1, lights = 1, cameras = 1, materials = 1, embedAssets = 0, uvMaps = 1, triangulate = 0,
        subdivision = 0, displacement = 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|sppppppppp", const_cast<char**>(kNames), &path, &models,
                                     &lights, &cameras, &materials, &embedAssets, &uvMaps, &triangulate, &subdivision,
                                     &displacement)) {
        Log::warning("PyGlobals::exportSceneFBX - error parsing arguments");
        return nullptr;
    }
    SceneExportMapOptions options;
    options.models = models;
    options.lights = lights;
    options.cameras = cameras;
    options.materials = materials;
    options.embedAssets = embedAssets;
    options.uvMaps = uvMaps;
    options.triangulate = triangulate;
    options.subdivision = subdivision;
    options.displacement = displacement;
    return writeScriptModelFile("FBX", ".fbx", path, options);
}

// The COLLADA call takes no keywords for cameras, skies or triangulation, so those three keep the
// defaults of SceneExportMapOptions. The file extension is ".dae", not the format's name.
PyObject* exportSceneCOLLADA(PyObject*, PyObject* args, PyObject* keywords)
{
    if (!exportScriptScene("COLLADA"))
        return nullptr;
    static const char* kNames[] = {"path",   "models",      "lights",       "materials", "embedassets",
                                   "uvmaps", "subdivision", "displacement", nullptr};
    const char* path = "";
    int models = 1, lights = 1, materials = 1, embedAssets = 0, uvMaps = 1, subdivision = 0, displacement = 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|sppppppp", const_cast<char**>(kNames), &path, &models, &lights,
                                     &materials, &embedAssets, &uvMaps, &subdivision, &displacement)) {
        Log::warning("PyGlobals::exportSceneCOLLADA - error parsing arguments");
        return nullptr;
    }
    SceneExportMapOptions options;
    options.models = models;
    options.lights = lights;
    options.materials = materials;
    options.embedAssets = embedAssets;
    options.uvMaps = uvMaps;
    options.subdivision = subdivision;
    options.displacement = displacement;
    return writeScriptModelFile("COLLADA", ".dae", path, options);
}

// Unlike the three exports above, this one starts from the settings stored in the scene's document
// and replaces only what the script passes. Each argument therefore needs a "not given" state,
// which a plain default of 0 or 1 could not express.
PyObject* exportSceneGLTF(PyObject*, PyObject* args, PyObject* keywords)
{
    Scene* scene = exportScriptScene("GLTF");
    if (!scene)
        return nullptr;
    static const char* kNames[] = {"path",    "models",       "lights",      "cameras",        "materials",
                                   "normals", "tangents",     "uvmaps",      "vertexcolors",   "subdivision",
                                   "displacement", "texturequality", "metalnessthreshold", nullptr};
    const char* path = "";
    // -1: not given, the stored option stays.
    int flags[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int textureQuality = -1;
    float metalnessThreshold = -1.0f;
    bool thresholdGiven = false;
    // The threshold is parsed as a bare object, so a null pointer means it was left out. Any
    // number, -1 included, can then be told apart from a missing argument.
    PyObject* threshold = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|sppppppppppiO", const_cast<char**>(kNames), &path, &flags[0],
                                     &flags[1], &flags[2], &flags[3], &flags[4], &flags[5], &flags[6], &flags[7],
                                     &flags[8], &flags[9], &textureQuality, &threshold)) {
        Log::warning("PyGlobals::exportSceneGLTF - error parsing arguments");
        return nullptr;
    }
    if (threshold) {
        // PyFloat_AsDouble returns -1.0 on failure, which is also a possible value, so only
        // PyErr_Occurred can tell the two apart. Passing None or a string ends here with the
        // exception Python has set.
        metalnessThreshold = (float)PyFloat_AsDouble(threshold);
        if (PyErr_Occurred()) {
            Log::warning("PyGlobals::exportSceneGLTF - error parsing arguments");
            return nullptr;
        }
        thresholdGiven = true;
    }
    // The reference is taken without a null test because exportScriptScene returns a scene only
    // when it has a document.
    const DocumentSceneObject& document = *scene->document;
    GLTFExport::Options options;
    options.scene = scene;
    // The stored options go in first and the script's values are laid over them below. In the
    // reverse order the stored ones would wipe out the arguments.
    options.exporter = document.exportOptions[ExportGLTF];
    options.textureQuality = (int32_t)document.gltfTextureQuality;
    options.metalnessThreshold = document.gltfMetalnessThreshold;
    // Entry i is the switch for flags[i], in the order of kNames after "path": flags[0] is models
    // and flags[9] is displacement. A new flag has to be added at the same position in all three
    // lists and in the parser call.
    const ExporterOptions::Switch named[10] = {
        ExporterOptions::Models,       ExporterOptions::Lights,  ExporterOptions::Cameras,
        ExporterOptions::Materials,    ExporterOptions::Normals, ExporterOptions::Tangents,
        ExporterOptions::UVs,          ExporterOptions::VertexColors, ExporterOptions::ApplySubdivisions,
        ExporterOptions::ApplyDisplacement};
    // With lights=False, flags[1] is 0 and the Lights switch is turned off. Without that argument
    // it is still -1, the test fails and the stored switch stays.
    for (int i = 0; i < 10; ++i)
        if (flags[i] >= 0)
            options.exporter.switches[named[i]] = flags[i] != 0;
    // A script exports the scene, never the editor's selection.
    options.exporter.switches[ExporterOptions::Unstored] = false;
    // Zero is a real quality and replaces the stored one; a negative number counts as not given.
    if (textureQuality >= 0)
        options.textureQuality = textureQuality;
    if (thresholdGiven)
        options.metalnessThreshold = metalnessThreshold;
    options.exporter.outputPath = exportScriptPath(path, ".glb");
    if (flags[9] > 0)
        SceneExportMap::refreshSceneState();
    // The empty path is tested first, so the writer is not called without a file name. Both
    // failures raise the same message.
    if (options.exporter.outputPath.empty() || !GLTFExport::write(options))
        return PyUtils::raise(PyExc_RuntimeError, "Unable to write GLTF file");
    Py_RETURN_NONE;
}

// The document's stored options are not read here: the switches set below get their values from
// the arguments or from fixed values. The path is made absolute, but no extension is added to it,
// unlike in the other exports.
PyObject* exportSceneUSD(PyObject*, PyObject* args, PyObject* keywords)
{
    Scene* scene = exportScriptScene("USD");
    if (!scene)
        return nullptr;
    static const char* kNames[] = {"path",        "normals",     "uvmaps",       "vertexcolors",       "materials",
                                   "models",      "cameras",     "lights",       "skies",              "triangulate",
                                   "subdivision", "displacement", "copyfilereferences", "skiptextures", "uniquetextures",
                                   nullptr};
    const char* path = "";
    // The scene's contents are exported by default, while the options that change geometry or the
    // handling of textures and references start off.
    int normals = 1, uvMaps = 1, vertexColors = 1, materials = 1, models = 1, cameras = 1, lights = 1, skies = 1,
        triangulate = 0, subdivision = 0, displacement = 0, copyReferences = 0, skipTextures = 0, uniqueTextures = 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|spppppppppppppp", const_cast<char**>(kNames), &path, &normals,
                                     &uvMaps, &vertexColors, &materials, &models, &cameras, &lights, &skies,
                                     &triangulate, &subdivision, &displacement, &copyReferences, &skipTextures,
                                     &uniqueTextures)) {
        Log::warning("PyGlobals::exportSceneUSD - error parsing arguments");
        return nullptr;
    }
    USDExport::Options options;
    options.scene = scene;
    // A reference, not a copy: what is set through e is what USDExport::write receives in options.
    ExporterOptions& e = options.exporter;
    e.switches[ExporterOptions::Normals] = normals;
    e.switches[ExporterOptions::UVs] = uvMaps;
    e.switches[ExporterOptions::VertexColors] = vertexColors;
    e.switches[ExporterOptions::Materials] = materials;
    e.switches[ExporterOptions::Models] = models;
    e.switches[ExporterOptions::Cameras] = cameras;
    e.switches[ExporterOptions::Lights] = lights;
    e.switches[ExporterOptions::Skies] = skies;
    e.switches[ExporterOptions::Triangulate] = triangulate;
    e.switches[ExporterOptions::ApplySubdivisions] = subdivision;
    e.switches[ExporterOptions::ApplyDisplacement] = displacement;
    // Off for the same reason as in exportSceneGLTF. Embedding and vertex welding have no keyword
    // either, so a script cannot change these three.
    e.switches[ExporterOptions::Unstored] = false;
    e.switches[ExporterOptions::EmbedAssets] = false;
    e.switches[ExporterOptions::WeldVertices] = true;
    options.fileReferences = copyReferences ? 1 : 0;
    // skiptextures wins when both flags are set: True and True gives Skip, uniquetextures alone
    // gives CreateUnique, and neither gives Overwrite.
    options.existingTextures = skipTextures     ? USDExport::Options::Skip
                               : uniqueTextures ? USDExport::Options::CreateUnique
                                                : USDExport::Options::Overwrite;
    // An empty resources folder: the writer uses "Resources" beside the file.
    if (*path)
        e.outputPath = PyUtils::scriptPath(path, FileSystem::getProjectDirectory().c_str());
    if (displacement)
        SceneExportMap::refreshSceneState();
    // An empty path skips the writer and fails like a failed write. The message goes to the log as
    // well as into the exception.
    if (e.outputPath.empty() || !USDExport::write(options)) {
        Log::error("Unable to write USD file");
        return PyUtils::raise(PyExc_RuntimeError, "Unable to write USD file");
    }
    Py_RETURN_NONE;
}

// Writes the scene as seen from one camera to a ".qvpak" file. Here the arguments are parsed
// before the scene is looked up, so a wrong argument is reported even when no scene is open.
PyObject* exportViewer(PyObject*, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"path",         "title",          "author",           "authorURL",
                                   "textureQuality", "highResThumbnail", "html",          "autoStartHTML",
                                   "fullframeHTML", "presetHTML",     "width",            "height",
                                   "exportAnimations", "exportModelShowcase", "autoPlayAnimations",
                                   "showPlaybackControls", nullptr};
    ViewerExport::Options options;
    const char *path = "", *title = "", *author = "", *authorURL = "", *quality = "high";
    // The starting values come from ViewerExport::Options itself, so an omitted keyword keeps the
    // exporter's own default. They pass through int variables because the "p" and "i" formats
    // write ints.
    int highRes = options.highResThumbnail, html = options.html, autoStart = options.autoStartHTML,
        fullFrame = options.fullframeHTML, preset = options.presetHTML, animations = options.exportAnimations,
        showcase = options.exportModelShowcase, autoPlay = options.autoPlayAnimations,
        controls = options.showPlaybackControls;
    int width = int(options.width), height = int(options.height);
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|ssssspppppiipppp", const_cast<char**>(kNames), &path,
                                     &title, &author, &authorURL, &quality, &highRes, &html, &autoStart, &fullFrame,
                                     &preset, &width, &height, &animations, &showcase, &autoPlay, &controls)) {
        Log::warning("PyGlobals::exportViewer - error parsing arguments");
        return nullptr;
    }
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    // The viewport's current camera is preferred; the scene's own camera is used when no hook is
    // installed or the hook returns null.
    CameraSceneObject* camera = RenderQueue::CurrentViewportCameraHook ? RenderQueue::CurrentViewportCameraHook() : nullptr;
    if (!camera && scene)
        camera = scene->camera;
    // Both pointers are used without further tests below, so the function has to leave here if
    // either is null.
    if (!scene || !camera) {
        Log::error("Unable to write Viewer file");
        return PyUtils::raise(PyExc_RuntimeError, "Unable to write Viewer file");
    }
    options.scene = scene;
    options.cameraID = camera->id;
    options.path = exportScriptPath(path, ".qvpak");
    options.title = title;
    options.author = author;
    options.authorURL = authorURL;
    std::string level = quality;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 have where char is signed.
    for (char& ch : level)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // The comparison ignores case: "Low" gives 0 and "MEGA" gives 2. Anything else, an unknown
    // word as well as "high", gives 1 and raises no error.
    options.textureQuality = level == "low" ? 0 : level == "mega" ? 2 : 1;
    options.highResThumbnail = highRes;
    options.html = html;
    options.autoStartHTML = autoStart;
    options.fullframeHTML = fullFrame;
    options.presetHTML = preset;
    // The page size keeps its default unless a positive size is given.
    if (width > 0)
        options.width = uint32_t(width);
    if (height > 0)
        options.height = uint32_t(height);
    options.exportAnimations = animations;
    options.exportModelShowcase = showcase;
    options.autoPlayAnimations = autoPlay;
    options.showPlaybackControls = controls;
    if (options.path.empty() || !ViewerExport::write(options)) {
        Log::error("Unable to write Viewer file");
        return PyUtils::raise(PyExc_RuntimeError, "Unable to write Viewer file");
    }
    Py_RETURN_NONE;
}

}  // namespace qorv
