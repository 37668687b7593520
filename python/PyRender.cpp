// The module's render functions: the render object's settings overridden for one call
// and put back afterwards, whatever the render did.

#include "python/PyUtils.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "render/ComponentView.h"
#include "render/final/RenderQueue.h"
#include "scene/Editor.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"

#include <algorithm>
#include <string>

namespace qorv {

namespace {

// Lets Python scripts start image, camera and video renders on the scene open in the main editor.
// Each entry point finds the render object, guards its output settings with a restore object,
// parses the optional arguments, writes the overrides into the live settings and then calls the
// render queue. The guard has to exist before the first override, because it copies the settings
// at construction and writes that copy back on every way out.
RenderSceneObject* scriptRenderObject()
{
    // Null comes back when there is no main editor, no scene or no render object, so callers need
    // just one check.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    return scene ? scene->render : nullptr;
}

// Puts an output's settings back when the call ends.
struct ScriptOutputRestore {
    // This is a reference to the live settings, so the render object must outlive the guard. The
    // copy beside it is const and keeps the values found at construction.
    RenderSceneObject::OutputOptions& output;
    const RenderSceneObject::OutputOptions saved;
    explicit ScriptOutputRestore(RenderSceneObject::OutputOptions& output) : output(output), saved(output) {}
    ~ScriptOutputRestore() { output = saved; }
};

// The script's overrides: sizes above 0, a sample count of 0 or more (for the active
// method's count: hybrid keeps its own), the transparency as passed.
void applyScriptOverrides(const RenderSceneObject& render, RenderSceneObject::OutputOptions& output, int width,
                          int height, int sampling, int transparency)
{
    // The callers' default of -1 means "not given", and 0 also leaves a size alone. With width
    // 1920 and height -1, only the width changes; the height is not scaled to match.
    if (width > 0)
        output.width = uint32_t(width);
    if (height > 0)
        output.height = uint32_t(height);
    // Unlike the sizes, 0 is accepted here, and only negative counts keep the current setting.
    if (sampling >= 0) {
        if (render.renderOptions.renderer == 1)
            output.hybridSamples = uint32_t(sampling);
        else
            output.samples = uint32_t(sampling);
    }
    // This is written on every call, so callers must start from the current setting; otherwise
    // leaving the argument out would turn transparency off.
    output.transparency = transparency != 0;
}

}  // namespace

// Returns the rendered image to Python, and also hands the queue a file path when the script gives
// one.
PyObject* renderCamera(PyObject*, PyObject* args, PyObject* keywords)
{
    RenderSceneObject* render = scriptRenderObject();
    if (!render)
        return PyUtils::raise(PyExc_RuntimeError, "Failed to render image.");
    ScriptOutputRestore restore(render->imageOutput);
    static const char* kNames[] = {"path", "width", "height", "sampling", "transparency", "camera", "viewportPass",
                                   nullptr};
    const char* path = "";
    const char* cameraName = "";
    const char* passName = "";
    int width = -1, height = -1, sampling = -1;
    // The parser leaves this untouched when the argument is omitted, so the current setting
    // carries through.
    int transparency = render->imageOutput.transparency ? 1 : 0;
    // The format letters must stay in step with kNames and the pointers: one string, three ints,
    // one truth value, two strings. The bar makes all of them optional.
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|siiipss", const_cast<char**>(kNames), &path, &width, &height,
                                     &sampling, &transparency, &cameraName, &passName))
        return nullptr;
    applyScriptOverrides(*render, render->imageOutput, width, height, sampling, transparency);

    std::string file;
    if (*path) {
        // A file name is taken in the image output's folder; a bare name in the project folder.
        const bool hasExtension = !FileSystem::getFileExtension(path).empty();
        const std::string output = FileSystem::makeAbsolutePath(render->imageOutput.path.c_str());
        // The configured path may be a folder or a file. If no folder exists at "/out/shot.png",
        // its parent "/out" is used.
        const std::string outputFolder =
            FileSystem::folderExists(output.c_str()) ? output : FileSystem::getDirectoryOf(output.c_str());
        const std::string base = hasExtension ? outputFolder : FileSystem::getProjectDirectory();
        file = PyUtils::scriptPath(path, base.c_str());
    }
    uint64_t cameraId = 0;
    // A name that matches no object raises nothing: the id stays 0, just as when no camera is
    // named.
    if (*cameraName)
        if (SceneObject* camera = render->scene->findObjectByName(cameraName))
            cameraId = camera->id;
    ComponentViewMode mode = 0;
    if (*passName && !findComponentViewIdx(passName, mode)) {
        const std::string text =
            std::string("Viewport [") + passName + "] renderpass not found, using [Full Quality] instead.";
        Log::warning("%s", text.c_str());
        // Python's warning filters can turn the warning into an exception. The result is then
        // negative, and null must be returned at once so that the exception reaches the script,
        // before anything is rendered.
        if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) < 0)
            return nullptr;
        // The lookup was handed this variable, so it is set again rather than relied on after a
        // failed search.
        mode = 0;
    }
    SmartReference<Image> image;
    if (!file.empty()) {
        // The path goes into the settings as well as into the call; the guard takes it out again
        // on return.
        render->imageOutput.path = file;
        image = RenderQueue::renderImageViewport(*render, RenderQueue::ToFile, mode, false, file.c_str(), cameraId,
                                                 false, true);
    } else {
        image = RenderQueue::renderImageViewport(*render, RenderQueue::ToImage, mode, false, nullptr, cameraId, false,
                                                 true);
    }
    if (!image)
        return PyUtils::raise(PyExc_RuntimeError, "Failed to render image.");
    return PyUtils::toPyObject(image.get());
}

// Works on the same image settings as renderCamera, but takes no path, camera or pass and returns
// None.
PyObject* renderImages(PyObject*, PyObject* args, PyObject* keywords)
{
    RenderSceneObject* render = scriptRenderObject();
    if (!render)
        return PyUtils::raise(PyExc_RuntimeError, "No scene to render.");
    ScriptOutputRestore restore(render->imageOutput);
    static const char* kNames[] = {"width", "height", "sampling", "transparency", nullptr};
    int width = -1, height = -1, sampling = -1;
    int transparency = render->imageOutput.transparency ? 1 : 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|iiip", const_cast<char**>(kNames), &width, &height, &sampling,
                                     &transparency))
        return nullptr;
    applyScriptOverrides(*render, render->imageOutput, width, height, sampling, transparency);
    RenderQueue::renderImages(*render, false, false);
    Py_RETURN_NONE;
}

PyObject* renderVideos(PyObject*, PyObject* args, PyObject* keywords)
{
    RenderSceneObject* render = scriptRenderObject();
    if (!render)
        return PyUtils::raise(PyExc_RuntimeError, "No scene to render.");
    // The guard and the overrides use the video settings here, so the image settings are not
    // touched.
    ScriptOutputRestore restore(render->videoOutput);
    static const char* kNames[] = {"width", "height", "sampling", "quality", "transparency", nullptr};
    int width = -1, height = -1, sampling = -1, quality = -1;
    int transparency = render->videoOutput.transparency ? 1 : 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|iiiip", const_cast<char**>(kNames), &width, &height, &sampling,
                                     &quality, &transparency))
        return nullptr;
    applyScriptOverrides(*render, render->videoOutput, width, height, sampling, transparency);
    // A negative quality keeps the current one, 0 is accepted, and larger values are capped: 250
    // becomes 100.
    if (quality >= 0)
        render->videoOutput.quality = uint32_t(std::min(quality, 100));
    RenderQueue::renderVideos(*render, false, false);
    Py_RETURN_NONE;
}

}  // namespace qorv
