/*
 * Turns a render object's settings into finished renders, either as a batch over its enabled
 * cameras and passes or as one image through one camera. Both routes have the pass options
 * verified, check the output path when writing to a file, build the final render options and hand
 * the work to a FinalRender. The path check comes before the options are built because it can
 * change the output's format. Both also refill the scene's backdrops from the camera about to
 * render, so renders of one scene share that state and run one after another.
 */
#include "render/final/RenderQueue.h"

#include "app/Progress.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "image/Image.h"
#include "render/ComponentView.h"
#include "render/final/FinalRender.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <string>
#include <vector>

namespace qorv {

CameraSceneObject* (*RenderQueue::CurrentViewportCameraHook)() = nullptr;

namespace {

// Closes the progress window however the queue ends.
struct RenderQueueProgressWindow {
    // Both users declare this after their FinalRender, so on scope exit the window closes before
    // the renderer is destroyed.
    RenderQueueProgressWindow(const char* title, bool cancellable) { Progress::open(title, cancellable); }
    ~RenderQueueProgressWindow()
    {
        Progress::setProgress(1.0f);
        Progress::close();
    }
};

// A camera's name as the progress shows it: at most 20 characters, then "...".
std::string renderQueueDisplayName(const std::string& name)
{
    // A name of exactly 20 stays whole; one of 21 loses its last character and becomes 23 long
    // with the dots.
    return name.size() > 20 ? name.substr(0, 20) + "..." : name;
}

}  // namespace

// Leaves `camera` for the caller to set, since one set of options serves every item of a queue.
FinalRenderOptions RenderQueue::finalRenderOptions(const RenderSceneObject& render, uint32_t method)
{
    FinalRenderOptions options;
    if (method == RenderSceneObject::MethodImage || method == RenderSceneObject::MethodVideo) {
        const RenderSceneObject::OutputOptions& output =
            method == RenderSceneObject::MethodImage ? render.imageOutput : render.videoOutput;
        options.width = output.width;
        options.height = output.height;
        options.format = output.format;
        options.transparency = output.transparency;
        // The image output's own quality value is ignored here; only video passes its setting on.
        options.quality = method == RenderSceneObject::MethodVideo ? output.quality : 100;
    } else {
        options.width = 1920;
        options.height = 1080;
        options.format = RenderSceneObject::FormatJPEG;
        options.quality = 100;
        options.transparency = false;
    }
    options.tileOverlap = 0;
    options.tileSize = 4096;
    options.rasterTileSize = 8192;
    options.hybridTileSize = 1024;
    options.progressPerFrame = false;
    options.drawWatermark = render.watermarkEnabled;
    options.watermark.enabled = render.watermarkEnabled;
    options.watermark.hideInViewport = render.watermarkHideInViewport;
    options.watermark.dark = render.watermarkDark;
    options.watermark.colored = render.watermarkColored;
    options.watermark.position[0] = render.watermarkPosition[0];
    options.watermark.position[1] = render.watermarkPosition[1];
    options.watermark.size = render.watermarkSize;
    options.timeline = render.scene ? render.scene->timeline.get() : nullptr;
    return options;
}

// Edits the render object in place: slashes are normalised on every call, while path and format
// change only once a new file has been chosen. A false result means the caller must not render.
bool RenderQueue::verifyOutputPath(RenderSceneObject& render, uint32_t method, bool ask)
{
    const bool video = method == RenderSceneObject::MethodVideo;
    RenderSceneObject::OutputOptions& output = video ? render.videoOutput : render.imageOutput;
    FileSystem::fixSlashes(output.path);
    // An empty path passes, leaving the file's location to getOutputFilePath.
    if (output.path.empty())
        return true;
    std::string folder = FileSystem::makeAbsolutePath(output.path.c_str());
    // The path may name a folder or a file inside one. With "out/shot.png", which is no folder,
    // "out" is tested instead. Only one level is stripped, so a missing parent folder still fails.
    if (!FileSystem::folderExists(folder.c_str()))
        folder = FileSystem::getDirectoryOf(folder.c_str());
    if (!folder.empty() && FileSystem::folderExists(folder.c_str()))
        return true;
    if (!ask) {
        Log::error(video ? "Video output path (%s) doesn't exist." : "Image output path (%s) doesn't exist.",
                   folder.c_str());
        return false;
    }
    const char* question = video ? "Video output path doesn't exist. Choose new output path?"
                                 : "Image output path doesn't exist. Choose new output path?";
    if (WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO, nullptr, question) != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return false;
    // The old file name, without folder and extension, is offered as the default in the save
    // dialog.
    std::string base = FileSystem::removeFileExtension(FileSystem::removeDirectory(output.path.c_str()).c_str());
    if (base.empty())
        base = "lqrender";
    FileType::TypeList types;
    if (video)
        RenderSceneObject::getVideoExportList(output.format, types);
    else
        RenderSceneObject::getImageExportList(output.format, types);
    std::string chosen;
    if (!FileSystem::fileSave(chosen, types, base.c_str()))
        return false;
    const std::string relative = FileSystem::makeRelativePath(chosen.c_str());
    // A file that can only be reached through ".." keeps the path as chosen; otherwise the
    // relative form is stored.
    output.path = relative.find("..") == std::string::npos ? relative : chosen;
    // The format must follow the newly chosen extension, as finalRenderOptions reads it from the
    // output afterwards.
    RenderSceneObject::setFormatFromFilePath(output, video);
    return true;
}

void RenderQueue::renderImages(RenderSceneObject& render, bool openAfter, bool askPath)
{
    RenderQueue::render(render, openAfter, askPath, RenderSceneObject::MethodImage);
}

void RenderQueue::renderVideos(RenderSceneObject& render, bool openAfter, bool askPath)
{
    RenderQueue::render(render, openAfter, askPath, RenderSceneObject::MethodVideo);
}

// Cameras and passes are gathered into lists first, so the item total is known before the progress
// window opens.
void RenderQueue::render(RenderSceneObject& render, bool openAfter, bool askPath, uint32_t method)
{
    Scene* scene = render.scene;
    if (!scene)
        return;
    render.verifyPassOptions();
    const bool video = method == RenderSceneObject::MethodVideo;
    if ((method == RenderSceneObject::MethodImage || video) && !verifyOutputPath(render, method, askPath))
        return;
    // Must follow verifyOutputPath, which may have replaced the output's format.
    FinalRenderOptions options = finalRenderOptions(render, method);

    std::vector<CameraSceneObject*> cameras;
    // References are ids, so each is looked up again: a disabled one, one whose object is gone or
    // one that names another type is dropped. The type check is what makes the static_cast valid.
    for (const RenderSceneObject::PassOptions::CameraRef& ref : render.passOptions.cameras) {
        SceneObject* object = scene->findObjectByID(ref.id);
        if (ref.enabled && object && object->getType() == CameraSceneObject::kType)
            cameras.push_back(static_cast<CameraSceneObject*>(object));
    }
    std::vector<uint32_t> modes;
    for (const RenderSceneObject::PassOptions::RenderPassRef& pass : render.passOptions.passes)
        if (pass.enabled)
            modes.push_back(pass.mode);
    // Two cameras and three passes give 6 items, with progress running from 0/6 to 5/6 before the
    // window's destructor sets it full. If either list is empty the loops do nothing, so
    // setProgress is never given a total of zero.
    const uint32_t items = uint32_t(cameras.size() * modes.size());

    FinalRender final(scene);
    RenderQueueProgressWindow window(video ? "Rendering Video..." : "Rendering...", true);
    RenderProgress progress;
    uint32_t index = 0;
    // Cameras are the outer loop: all passes of one camera finish before the next camera starts.
    for (CameraSceneObject* camera : cameras) {
        const std::string display = renderQueueDisplayName(camera->name);
        for (uint32_t mode : modes) {
            Progress::setNameFormat("Render Queue: %i/%i", int(index), int(items));
            Progress::setProgress(uint64_t(index), uint64_t(items));
            // Opens a nested task for this item; every path through the loop body must reach the
            // matching pop.
            Progress::pushFormat("%s - %s", display.c_str(), getComponentViewName(mode));
            // The scene's backdrops are those this camera sees.
            camera->getBackdrops(scene->backdrops);
            FinalRenderOptions item = options;
            item.camera = camera;
            const SceneRenderOptions sceneOptions = render.getSceneRenderOptionsForFinalRender(method, mode, camera);
            if (video) {
                // Only the two MP4 formats count as a single file; any other format, including one
                // added later, is named as a sequence.
                const bool sequence = render.videoOutput.format != RenderSceneObject::FormatMP4Lossless &&
                                      render.videoOutput.format != RenderSceneObject::FormatMPEG4;
                const std::string path =
                    render.getOutputFilePath(render.videoOutput, mode, camera->name.c_str(), false, sequence);
                // The render stands first in the condition so that it runs whatever openAfter
                // says. A false result only skips the opening, and the queue goes on.
                if (final.renderSequence(path, item, sceneOptions, progress) && openAfter)
                    FileSystem::launchFile(path.c_str());
            } else if (method == RenderSceneObject::MethodImage) {
                std::string path = render.getOutputFilePath(render.imageOutput, mode, camera->name.c_str(), false, false);
                if (final.renderToFile(path, item, sceneOptions, progress) && openAfter)
                    FileSystem::launchFile(path.c_str());
            }
            // One RenderProgress serves all items, so it is zeroed and shown while this item's
            // task is still open, before the next item reuses it.
            progress.value = 0.0f;
            progress.show();
            Progress::pop();
            ++index;
        }
    }
}

SmartReference<Image> RenderQueue::renderImageViewport(RenderSceneObject& render, uint32_t destination, uint32_t mode,
                                                       bool openAfter, const char* path, uint64_t cameraId,
                                                       bool askPath, bool cancellable)
{
    Scene* scene = render.scene;
    if (!scene)
        return nullptr;
    render.verifyPassOptions();
    if (destination == ToFile && !verifyOutputPath(render, RenderSceneObject::MethodImage, askPath))
        return nullptr;
    // Works on a copy, so the overrides below do not alter the render object's own options.
    SceneRenderOptions sceneOptions = render.renderOptions;
    sceneOptions.componentViewMode = int32_t(mode);
    sceneOptions.denoise = render.imageOutput.denoise;
    sceneOptions.hybridFilter = render.imageOutput.filter;
    // The renderer decides which field carries the sample count. Renderer 1 has its own
    // hybridSamples setting, while the others share `samples`.
    if (sceneOptions.renderer == 1)
        sceneOptions.hAcm = int32_t(render.imageOutput.hybridSamples);
    else if (sceneOptions.renderer == 2)
        sceneOptions.raytraceAccumFrameCount = int32_t(render.imageOutput.samples);
    else
        sceneOptions.rasterSampleAccumulation = int32_t(render.imageOutput.samples);

    CameraSceneObject* camera = nullptr;
    if (SceneObject* object = cameraId ? scene->findObjectByID(cameraId) : nullptr)
        if (object->getType() == CameraSceneObject::kType)
            camera = static_cast<CameraSceneObject*>(object);
    // Only id 0 asks the viewport. A nonzero id that matches no camera, say 7 after its object was
    // deleted, goes straight to the scene's camera below.
    if (!camera && cameraId == 0 && CurrentViewportCameraHook)
        camera = CurrentViewportCameraHook();
    if (!camera)
        camera = scene->camera;
    if (!camera) {
        Log::error("no camera could be found for rendering");
        return nullptr;
    }
    // Has to wait until the camera is settled, since the backdrops depend on it.
    camera->getBackdrops(scene->backdrops);
    FinalRenderOptions options = finalRenderOptions(render, RenderSceneObject::MethodImage);
    options.camera = camera;

    FinalRender final(scene);
    RenderQueueProgressWindow window("Rendering...", cancellable);
    RenderProgress progress;
    SmartReference<Image> image;
    if (destination == ToClipboard) {
        image = final.renderToClipboard(options, sceneOptions, progress);
    } else if (destination == ToImage) {
        image = final.render(options, sceneOptions, progress);
    } else {
        std::string file;
        // A null and an empty path are treated alike: both fall back to the output's own name.
        if (path && *path) {
            // Overrides the image output's format, so a path ending in ".png" is not written as
            // JPEG because the output was set to that.
            options.format = RenderSceneObject::FormatAuto;
            file = path;
        } else {
            // A constant replaces the pass mode and null the camera name, so neither `mode` nor
            // the chosen camera is passed on for naming.
            file = render.getOutputFilePath(render.imageOutput, 0xFFFFFFFFu, nullptr, false, false);
        }
        image = final.renderToFile(file, options, sceneOptions, progress);
        // A null image means the render failed, so there is no file to open.
        if (image && openAfter)
            FileSystem::launchFile(file.c_str());
    }
    return image;
}

}  // namespace qorv
