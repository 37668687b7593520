#pragma once

// The final renderer: one finished image of a scene through a camera at any size, at
// full quality, into a CPU image. Images larger than the largest tile edge render in
// tiles of at most that edge, each through the whole frustum cropped to its part, and
// are put together on the device before the post effects and the overlay (the
// watermark among it) draw over the whole. When the device refuses a target the
// render starts again with halved tiles, down to 256 pixels. Main thread only.
//
// Ray tracing is denoised by the renderer's denoise back end: its accumulation of a
// whole image, or the frame its tiles' accumulations (with their albedo and normal
// guides) were drawn into. The renderer blurs the depth of field of a whole image
// itself; a tiled one gets it over the assembled frame, and lens flare is drawn over
// the assembled frame either way.

#include "core/SmartReference.h"
#include "render/final/FinalRenderOptions.h"

#include <string>

namespace qorv {

class Image;
class PostRender;
class Scene;
class SceneRenderer;

class FinalRender {
public:
    enum Result : int { Success = 0, Failure = 1, Cancelled = 2 };

    // Called before every image so the viewports free their large targets first; the
    // viewport library sets it at start-up (null: nothing to release).
    static void (*ReleaseViewportResourcesHook)();

    explicit FinalRender(Scene* scene);
    ~FinalRender();
    FinalRender(const FinalRender&) = delete;
    FinalRender& operator=(const FinalRender&) = delete;

    // The image, or null on failure or cancel (logged). The scene options are the
    // caller's prepared copy; the options are checked first (validateOptions). A
    // Velocity pass first poses the scene one frame back, so that it shows the motion
    // into the current frame.
    SmartReference<Image> render(FinalRenderOptions options, SceneRenderOptions sceneOptions, RenderProgress& progress);
    // One image with the out-of-memory retry; may leave options.tileSize lowered.
    Result renderSceneWithRetry(SmartReference<Image>& image, FinalRenderOptions& options,
                                const SceneRenderOptions& sceneOptions, RenderProgress& progress);
    // One attempt.
    Result renderScene(SmartReference<Image>& image, const FinalRenderOptions& options, SceneRenderOptions sceneOptions,
                       RenderProgress& progress);
    // Flushes one rendered frame and counts it as pending.
    void endFrame();
    // Frees the scene renderer (after an image or a sequence).
    void releaseRenderer();

    // Outputs. The clipboard: rendered as 8-bit with alpha when transparency is on; the
    // image is returned even when the clipboard refuses it (logged).
    SmartReference<Image> renderToClipboard(FinalRenderOptions options, const SceneRenderOptions& sceneOptions,
                                            RenderProgress& progress);
    // One file; Auto takes the format from the extension. When the path cannot be
    // written, the preferences' output folder gets the file instead; `path` then names
    // the file actually written. Null (logged) when no file was written.
    SmartReference<Image> renderToFile(std::string& path, FinalRenderOptions options,
                                       const SceneRenderOptions& sceneOptions, RenderProgress& progress);
    // Every frame of the timeline's range, from its start frame to its end frame: a
    // video for MP4 Lossless and MPEG4, else image files "<stem>_<frame:5>.<ext>". Each
    // frame is written on the job queue while the next one renders (one write at a
    // time). The timeline's current frame comes back and the video is finished on every
    // way out. True when every frame was rendered and written.
    bool renderSequence(const std::string& path, FinalRenderOptions options, const SceneRenderOptions& sceneOptions,
                        RenderProgress& progress);
    // The output format an extension names (case ignored): jpg/jpeg, png, tga, psd, exr
    // (16-bit), dds (16-bit), pfm/pbm, avi (MP4 Lossless), mp4 (MPEG4).
    static bool formatFromPath(const std::string& path, uint32_t& format);
    // Writes one image as the options' format says (PSD with one layer, TGA and EXR with
    // alpha when transparency is on, the rest by the path's extension).
    static bool writeImage(const std::string& path, Image* image, const FinalRenderOptions& options);

    // The pixel format of the result of an output format: 16-bit normalized for PSD
    // 16-bit, half float for EXR 16-bit and DDS 16-bit, float for EXR 32-bit, DDS
    // 32-bit and PFM, 8-bit sRGB BGRA (what the image writers take) for the rest.
    static uint8_t resultPixelFormat(uint32_t format, bool& sRGB);
    // The denoise back end a new renderer gets: the temporal one for the hybrid
    // renderer, the GPU one for a whole image denoised with mode 2, else the CPU one
    // (a type this machine cannot run is served by the CPU one).
    static int32_t denoiseBackendType(bool hybrid, bool tiled, bool denoising, int32_t denoiseMode);

private:
    void waitForPending();

    Scene* mScene = nullptr;
    SmartReference<SceneRenderer> mRenderer;
    SmartReference<PostRender> mPost;
    uint32_t mPendingFrames = 0;
};

}  // namespace qorv
