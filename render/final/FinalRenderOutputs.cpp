// The outputs of the final render: the clipboard, one file, and image sequences and
// videos written on the job queue while the next frame renders.

#include "render/final/FinalRender.h"
#include "render/final/FinalRenderTimeline.h"

#include "anim/Timeline.h"
#include "app/Preferences.h"
#include "app/Progress.h"
#include "app/WindowSystem.h"
#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Job.h"
#include "core/JobQueue.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "io/VideoExporter.h"
#include "scene/Scene.h"

#include <cctype>
#include <cstdio>
#include <memory>

namespace qorv {

namespace {

// Writes one finished frame of a sequence on a worker.
class SequenceFrameWriteJob : public Job {
public:
    // Runs on a worker and leaves its outcome in ok. With an exporter set, the image becomes the
    // next video frame; otherwise it goes to a numbered file of its own.
    void execute() override
    {
        if (video) {
            ok = video->addFrame(image);
            if (!ok)
                Log::error("failed to encode video frame: %s", path.c_str());
            return;
        }
        char name[32];
        // Frame 7 gives "_00007.", with the dot that precedes the extension. Five digits are a
        // minimum: frame 123456 keeps all six, and the longest uint32_t still fits the buffer.
        std::snprintf(name, sizeof(name), "_%05u.", frame);
        const std::string file = stem + name + extension;
        ok = FinalRender::writeImage(file, image.get(), options);
        if (!ok)
            Log::error("failed to write image frame to file: %s", file.c_str());
    }

    // The job holds its own reference, so the image outlives the loop pass that rendered it.
    SmartReference<Image> image;
    // Borrowed, and null for image files. The exporter must stay alive until the job has been
    // waited for.
    VideoExporter* video = nullptr;
    std::string path, stem, extension;
    uint32_t frame = 0;
    // A copy, because the render loop goes on using its own options, and a retry may lower their
    // tile size while this job runs.
    FinalRenderOptions options;
    // Stays false until the write succeeds; read it only after waiting for the job.
    bool ok = false;
};

}  // namespace

// Works on the file name alone, so dots in directory names don't matter. When the extension is
// unknown, format keeps its old value and the result is false.
bool FinalRender::formatFromPath(const std::string& path, uint32_t& format)
{
    std::string extension = FileSystem::getFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
    if (!extension.empty() && extension[0] == '.')
        extension.erase(0, 1);
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The numbers must stay equal to the output format values of RenderSceneObject, since callers
    // compare the result with those constants.
    static const struct {
        const char* extension;
        uint32_t format;
    } kFormats[] = {{"jpg", 0}, {"jpeg", 0}, {"png", 1}, {"tga", 2}, {"psd", 3},  {"exr", 5},
                    {"dds", 7}, {"pfm", 9},  {"pbm", 9}, {"avi", 10}, {"mp4", 11}};
    for (const auto& f : kFormats)
        if (extension == f.extension) {
            format = f.format;
            return true;
        }
    return false;
}

// For PSD, TGA and EXR the options' format picks the codec whatever the path ends in. A null image
// fails before any file is touched.
bool FinalRender::writeImage(const std::string& path, Image* image, const FinalRenderOptions& options)
{
    if (!image)
        return false;
    const uint32_t format = options.format;
    const bool psd = format == RenderSceneObject::FormatPSD || format == RenderSceneObject::FormatPSD16;
    const bool tga = format == RenderSceneObject::FormatTGA;
    const bool exr = format == RenderSceneObject::FormatEXR16 || format == RenderSceneObject::FormatEXR32;
    if (!psd && !tga && !exr)
        return ImageLoader::writeFile(image, path.c_str());
    AtomicFileStream stream(path.c_str());
    if (!stream.valid())
        return false;
    bool written = false;
    if (psd) {
        ImageLoader::PSDLayer layer;
        layer.image = image;
        written = ImageLoader::writeStreamPSDLayered(&layer, 1, stream, options.transparency);
    } else if (tga) {
        written = ImageLoader::writeStreamTGA(image, stream, options.transparency);
    } else {
        written = ImageLoader::writeStreamEXR(image, stream, options.transparency);
    }
    // The commit is reached only after the codec has reported success, so a partly encoded stream
    // is never committed. A failed commit counts as a failed write.
    return written && stream.commit();
}

SmartReference<Image> FinalRender::renderToClipboard(FinalRenderOptions options, const SceneRenderOptions& sceneOptions,
                                                     RenderProgress& progress)
{
    // Changes only this by-value copy. PSD is among the formats whose transparency setting
    // survives validateOptions.
    options.format = RenderSceneObject::FormatPSD;
    SmartReference<Image> image = render(options, sceneOptions, progress);
    if (image && !WindowSystem::copyToClipboard(image, false))
        Log::error("failed to copy image data to clipboard");
    return image;
}

SmartReference<Image> FinalRender::renderToFile(std::string& path, FinalRenderOptions options,
                                                const SceneRenderOptions& sceneOptions, RenderProgress& progress)
{
    // Auto must be resolved before rendering, because the format decides both the pixel format of
    // the result and whether alpha is kept.
    if (options.format == RenderSceneObject::FormatAuto && !formatFromPath(path, options.format)) {
        Log::error("unable to determine output format from path");
        return nullptr;
    }
    SmartReference<Image> image = render(options, sceneOptions, progress);
    if (!image)
        return nullptr;
    if (writeImage(path, image.get(), options))
        return image;
    // Keeps the file name and swaps the directory: "shots/a.png" becomes "a.png" inside the output
    // folder.
    const std::string fallback =
        Preferences::Global.outputDirectory + "/" + FileSystem::removeDirectory(path.c_str());
    // The comparison avoids repeating a write that has just failed on the same path. The caller's
    // path changes only once the fallback file is written.
    if (fallback != path && writeImage(fallback, image.get(), options)) {
        path = fallback;
        return image;
    }
    Log::error("failed to write image to file: %s", path.c_str());
    return nullptr;
}

// Rendering and writing overlap by one frame: while frame N+1 renders here, a worker writes frame
// N. Each pass renders, waits for the previous write, then submits its own.
bool FinalRender::renderSequence(const std::string& path, FinalRenderOptions options,
                                 const SceneRenderOptions& sceneOptions, RenderProgress& progress)
{
    if (options.format == RenderSceneObject::FormatAuto && !formatFromPath(path, options.format)) {
        Log::error("unable to determine output format from path");
        return false;
    }
    SceneRenderOptions frameOptions = sceneOptions;
    // The loop calls renderSceneWithRetry directly rather than render, so the checks have to be
    // made here, once for the whole sequence.
    validateOptions(options, frameOptions);
    const int64_t start = Timer::now();
    Timeline* timeline = options.timeline ? options.timeline : (mScene ? mScene->timeline.get() : nullptr);
    if (!mScene || !timeline) {
        Log::error("final render: no scene or timeline for a sequence");
        return false;
    }
    const std::string stem = FileSystem::removeFileExtension(path.c_str());
    const std::string extension = RenderSceneObject::getOutputFormatExtension(options.format);
    const uint32_t first = timeline->selectedStart;
    // Both ends are included: 10 to 12 is three frames. An end before the start is raised to it,
    // so 10 to 5 renders frame 10 alone and the frame count is never 0.
    const uint32_t last = std::max(timeline->selectedEnd, first);
    const bool isVideo =
        options.format == RenderSceneObject::FormatMP4Lossless || options.format == RenderSceneObject::FormatMPEG4;
    const bool denoising = sceneOptions.renderer == 2 && sceneOptions.denoise.rayTraceDenoiseMode > 0;

    std::unique_ptr<VideoExporter> video;
    if (isVideo) {
        VideoExporter::Desc desc;
        desc.compressed = options.format == RenderSceneObject::FormatMP4Lossless ? 0 : 1;
        desc.width = options.width;
        desc.height = options.height;
        desc.framesPerSecond = timeline->fps;
        desc.frameCount = last - first + 1;
        desc.quality = options.quality;
        // Created before the first frame renders, so a configuration the exporter rejects costs no
        // render time.
        video = VideoExporter::create(path.c_str(), desc);
        if (!video) {
            Log::error("cannot export video. Try editing your video configuration. ");
            if (options.width % 2 || options.height % 2)
                Log::error("Video resolution must be even. ");
            return false;
        }
    }

    if (ReleaseViewportResourcesHook)
        ReleaseViewportResourcesHook();
    // Declared after the exporter, so on every way out the pending write is awaited,
    // then the timeline comes back, then the exporter finishes the file.
    TimelineRestoreGuard restore(timeline, mScene);
    // Declared before the waiting guard, which refers to it and must therefore be destroyed first.
    // An early return thus blocks until the worker has finished with the exporter.
    SmartReference<SequenceFrameWriteJob> pending;
    struct PendingWriteWait {
        SmartReference<SequenceFrameWriteJob>& job;
        ~PendingWriteWait()
        {
            if (job)
                JobQueue::Main.wait(job.get());
        }
    } waitForWrite{pending};

    frameOptions.frameCounter = 0;
    options.progressPerFrame = true;
    // Gives every frame an equal share of the caller's scale: with 48 frames, a full step of 1
    // inside a frame moves the value by 1/48 of it.
    progress.push(1.0f / float(last - first + 1));
    struct ProgressPop {
        RenderProgress& progress;
        ~ProgressPop() { progress.pop(); }
    } popProgress{progress};

    // A long sequence reports each frame in the log and in the progress row the caller
    // named ("Camera - Pass, frame 3/48"), so a run without a window shows how far it is.
    const uint32_t frameCount = last - first + 1;
    std::string rowName;
    if (const Progress::Panel* panel = Progress::getPanel())
        rowName = panel->rows[panel->currentRow].label;
    Log::info("rendering %u frames to %s", frameCount, path.c_str());

    for (uint32_t frame = first; frame <= last; ++frame) {
        const uint32_t index = frame - first + 1;
        if (rowName.empty())
            Progress::setNameFormat("Frame %u/%u", index, frameCount);
        else
            Progress::setNameFormat("%s, frame %u/%u", rowName.c_str(), index, frameCount);
        const int64_t frameStart = Timer::now();
        timeline->setCurrentFrame(frame);
        finalRenderPoseScene(mScene);
        SmartReference<Image> image;
        // The same options object serves every frame, so a tile size lowered after running out of
        // memory stays lowered for the rest of the sequence.
        const Result result = renderSceneWithRetry(image, options, frameOptions, progress);
        if (result != Success)
            return false;
        Log::info("frame %u/%u (timeline frame %u) rendered in %.3f seconds", index, frameCount, frame,
                  double(Timer::now() - frameStart) / 1e6);
        // Counts from the start of the range, not of the timeline: if the range begins at frame
        // 100, that frame renders with counter 0 and the next with 1. With denoising on, the seed
        // and counter are left alone.
        if (!denoising) {
            frameOptions.noiseSeed = 0;
            ++frameOptions.frameCounter;
        }
        // Waiting before the next submit keeps one write in flight, so the exporter receives its
        // frames in order. A failed write of frame N is therefore noticed only after frame N+1 has
        // rendered.
        if (pending) {
            JobQueue::Main.wait(pending.get());
            if (!pending->ok)
                return false;
        }
        // A cancel seen here drops the frame just rendered; image files already written stay on
        // disk.
        if (Progress::wasCancelled())
            return false;
        SmartReference<SequenceFrameWriteJob> job(new SequenceFrameWriteJob());
        job->image = image;
        job->video = video.get();
        job->path = path;
        job->stem = stem;
        job->extension = extension;
        job->frame = frame;
        job->options = options;
        pending = job;
        JobQueue::Main.submit(job);
    }
    // The loop runs at least once, so there is a last job to wait for. Its outcome completes the
    // result, as the earlier ones were checked inside the loop.
    JobQueue::Main.wait(pending.get());
    const bool ok = pending && pending->ok;
    pending = nullptr;
    releaseRenderer();
    Log::info("sequence render time: %.2f seconds", double(Timer::now() - start) / 1e6);
    return ok;
}

}  // namespace qorv
