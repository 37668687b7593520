/*
 * Renders one image of a scene, whole or in tiles, and reads it back into an `Image`. `render`
 * starts `renderSceneWithRetry`, which repeats `renderScene` with half the tile size after a
 * failure. `renderScene` draws the tiles over their time samples, gathers tiled output in a frame
 * store, then denoises, applies lens passes, post and overlay, and copies the result to memory.
 * The lens passes come after the tiles because they need colour and depth of the whole image.
 * `endFrame` counts submitted frames; `waitForPending` finishes them and clears the count before
 * the renderer is released.
 */
#include "render/final/FinalRender.h"

#include "anim/Timeline.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "render/DenoiseBackend.h"
#include "render/DenoiseBackendFinalFrame.h"
#include "render/DepthOfField.h"
#include "render/FrameBacking.h"
#include "render/LensFlare.h"
#include "render/SceneRenderer.h"
#include "render/VPDrawParams.h"
#include "render/final/FinalRenderTiles.h"
#include "render/final/FinalRenderTimeline.h"
#include "render/post/PostEffect.h"
#include "render/post/PostRender.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <algorithm>
#include <span>

namespace qorv {

// May stay null. When set, it is called in each `render` after the options are validated and
// before any render target is created.
void (*FinalRender::ReleaseViewportResourcesHook)() = nullptr;

namespace {

// The sample count of the active method in the options; 0 for a method without one.
int32_t& finalRenderSampleCount(SceneRenderOptions& o, int32_t& none)
{
    // Returns a reference because `renderScene` writes the split count back through it. For any
    // other renderer number the write lands in the caller's `none` and the options stay as they
    // are.
    switch (o.renderer) {
    case 0: return o.rasterSampleAccumulation;
    case 1: return o.hAcm;
    case 2: return o.raytraceAccumFrameCount;
    default: return none;
    }
}

// A render target the final image is presented into and read back from.
struct FinalRenderTarget {
    // The output is created on this texture; members are destroyed in reverse order, so the output
    // goes first.
    rux::Texture texture;
    rux::Output output;

    bool create(uint32_t width, uint32_t height, uint8_t format, bool sRGB)
    {
        rux::TextureDesc desc;
        desc.width = uint16_t(width);
        desc.height = uint16_t(height);
        desc.format = format;
        desc.sRGB = sRGB;
        desc.renderTarget = true;
        desc.global = false;
        // The descriptor holds 16-bit sizes, in which 65536 would wrap to 0. The check on the full
        // 32-bit values comes first, so such a size fails before a texture is created.
        return width <= 0xffff && height <= 0xffff && texture.create(desc) && output.create(&texture, nullptr);
    }
};

// Copies the part `rect` of a rendered tile into the frame store at (x, y): its colour,
// and with `withDepth` its linear depth.
bool copyTileIntoStore(FrameBacking& backing, DenoiseBackendFinalFrame& store, const rux::Rect& rect, uint32_t x,
                       uint32_t y, bool withDepth)
{
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&backing.mainOutput);
    bool copied = rux::Render::copyOutputToTexture(&store.color, rect, x, y, 0);
    rux::Texture* depth = backing.getPrepassDepth();
    // Missing depth is no failure: the colour alone counts as a copied tile. A depth of another
    // format is also left out, with a warning, and the render goes on.
    if (copied && withDepth && depth && depth->valid(false)) {
        if (depth->getDesc().format != store.depth.getDesc().format) {
            Log::warning("final render: the renderer's depth cannot be put together; no depth of field or flare");
        } else {
            rux::Output source;
            copied = source.create(depth, nullptr);
            rux::Render::setOutput(&source);
            copied = copied && rux::Render::copyOutputToTexture(&store.depth, rect, x, y, 0);
            rux::Render::setOutput(previous);
        }
    }
    rux::Render::setOutput(previous);
    return copied;
}

// Depth of field (with an alpha target: a second time over the alpha) and lens flare
// over a whole frame, in place.
void applyFinalRenderLensPasses(const Scene* scene, const SceneRenderOptions& o, rux::Texture& color,
                                rux::Texture* depth, DepthOfFieldRender* depthOfField, rux::Texture* alpha,
                                LensFlareRender* lensFlare, std::span<const Light* const> lights)
{
    rux::Output colorOutput;
    // Without usable depth the colour is left as it is and the render continues; the caller gets
    // no error, only the log does.
    if (!depth || !depth->valid(false) || !colorOutput.create(&color, nullptr)) {
        Log::warning("final render: no depth over the whole image; no depth of field or flare");
        return;
    }
    rux::Output* previous = rux::Render::getOutput();
    if (depthOfField) {
        DepthOfFieldRender::Params p;
        p.color = &color;
        p.depth = depth;
        p.output = &colorOutput;
        depthOfField->render(scene, o, p);
        rux::Output alphaOutput;
        // The second call reuses the same parameters and adds the alpha pair, so the first has to
        // run while both alpha fields are still unset.
        if (alpha && alpha->valid(false) && alphaOutput.create(alpha, nullptr)) {
            p.alphaTexture = alpha;
            p.alphaOutput = &alphaOutput;
            depthOfField->render(scene, o, p);
        }
    }
    if (lensFlare)
        lensFlare->render(lights, o, &colorOutput, depth);
    rux::Render::setOutput(previous);
}

}  // namespace

// Hybrid decides first, whatever the other arguments say. The GPU type needs an untiled image,
// denoising switched on and mode 2 together; for example, mode 2 on a tiled image gives CPU.
int32_t FinalRender::denoiseBackendType(bool hybrid, bool tiled, bool denoising, int32_t denoiseMode)
{
    int32_t type = DenoiseBackend::CPU;
    if (hybrid)
        type = DenoiseBackend::ASVGF;
    else if (!tiled && denoising && denoiseMode == 2)
        type = DenoiseBackend::GPU;
    return type;
}

FinalRender::FinalRender(Scene* scene) : mScene(scene), mPost(new PostRender()) {}

FinalRender::~FinalRender()
{
    // Submitted frames may still use what the renderer and the post pass own, so they are finished
    // before either is released.
    waitForPending();
    mPost = nullptr;
    mRenderer = nullptr;
}

void FinalRender::waitForPending()
{
    // With no frame counted since the last wait this does nothing, so calling it repeatedly costs
    // no extra `finish`.
    if (mPendingFrames) {
        rux::Render::finish();
        mPendingFrames = 0;
    }
}

void FinalRender::endFrame()
{
    rux::Render::flush();
    ++mPendingFrames;
}

void FinalRender::releaseRenderer()
{
    waitForPending();
    mRenderer = nullptr;
}

// Picks the pixel format of the target that is read back. `sRGB` is an output: true only for the
// 8-bit default, where the target itself is created as sRGB. The 16-bit integer format is encoded
// after the read-back instead.
uint8_t FinalRender::resultPixelFormat(uint32_t format, bool& sRGB)
{
    sRGB = false;
    switch (format) {
    case RenderSceneObject::FormatPSD16: return rux::PIXEL_FORMAT_RGBA16;
    // DDS 16-bit keeps linear half floats like EXR 16-bit; the 32-bit DDS and PFM keep
    // floats, not 8-bit display values.
    case RenderSceneObject::FormatEXR16:
    case RenderSceneObject::FormatDDS16: return rux::PIXEL_FORMAT_RGBA_FLOAT16;
    case RenderSceneObject::FormatEXR32:
    case RenderSceneObject::FormatDDS32:
    case RenderSceneObject::FormatPFM32: return rux::PIXEL_FORMAT_RGBA_FLOAT32;
    default: sRGB = true; return rux::PIXEL_FORMAT_BGRA8;
    }
}

// Both option sets are taken by value: retries lower the tile size in `options`, and the caller's
// copy must not change with it.
SmartReference<Image> FinalRender::render(FinalRenderOptions options, SceneRenderOptions sceneOptions,
                                          RenderProgress& progress)
{
    const uint64_t start = Timer::now();
    validateOptions(options, sceneOptions);
    if (ReleaseViewportResourcesHook)
        ReleaseViewportResourcesHook();
    // Velocity is the motion from the previous frame: the scene updates there once so
    // that it carries that frame's transforms into the render of this one.
    Timeline* timeline = options.timeline ? options.timeline : (mScene ? mScene->timeline.get() : nullptr);
    if (sceneOptions.componentViewMode == 10 && timeline && mScene) {
        // The guard lives only in this block, so its scope ends before the image itself is
        // rendered.
        TimelineRestoreGuard restore(timeline, mScene);
        timeline->shiftCurrentFrame(-1);
        finalRenderPoseScene(mScene);
        mScene->update();
    }
    progress.push(0.9f);
    SmartReference<Image> image;
    const Result result = renderSceneWithRetry(image, options, sceneOptions, progress);
    progress.pop();
    // Failure and cancellation both give the caller null; only the log tells them apart.
    if (result != Success)
        return nullptr;
    progress.value = 1.0f;
    progress.show();
    releaseRenderer();
    Log::info("image render time: %.2f seconds", double(Timer::now() - start) / 1e6);
    return image;
}

FinalRender::Result FinalRender::renderSceneWithRetry(SmartReference<Image>& image, FinalRenderOptions& options,
                                                      const SceneRenderOptions& sceneOptions, RenderProgress& progress)
{
    // Renderers 1 and 0 have tile sizes of their own, and 1 also gets a fixed overlap. Any other
    // renderer keeps the `tileSize` it was given.
    if (sceneOptions.renderer == 1) {
        options.tileOverlap = 100;
        options.tileSize = options.hybridTileSize;
    } else if (sceneOptions.renderer == 0) {
        options.tileSize = options.rasterTileSize;
    }
    const float startValue = progress.value;
    for (;;) {
        const Result result = renderScene(image, options, sceneOptions, progress);
        // Success and cancellation both end the loop; only `Failure` leads to another attempt.
        if (result != Failure)
            return result;
        // The limit is tested before halving: 1024 goes to 512 and then 256, where the next
        // failure gives up. A size of 257 is still halved, to 128.
        if (options.tileSize < 257) {
            Log::error("out of memory when rendering a frame");
            return Failure;
        }
        rux::Render::finish();
        waitForPending();
        options.tileSize /= 2;
        // The new attempt draws all tiles again, so progress goes back to where the first attempt
        // began.
        progress.value = startValue;
        progress.show();
        Log::warning("reducing tile size to %d and restarting render...", int(options.tileSize));
        // The failed attempt may have logged an error; without this it would remain the last error
        // even if the restart succeeds.
        Log::clearLastError();
    }
}

// `o` is a copy on purpose: the sample count, view and lens settings are overwritten below. With a
// reference, a retry would split an already split sample count again.
FinalRender::Result FinalRender::renderScene(SmartReference<Image>& image, const FinalRenderOptions& options,
                                             SceneRenderOptions o, RenderProgress& progress)
{
    // Cleared first, so a failure or cancellation at any later point leaves the caller with no
    // image.
    image = nullptr;
    const uint32_t W = options.width, H = options.height;
    CameraSceneObject* camera = options.camera ? options.camera : (mScene ? mScene->camera : nullptr);
    if (!mScene || !camera || W == 0 || H == 0) {
        Log::error("final render: no scene, camera or image size");
        return Failure;
    }
    // Limited to what the device can hold in one texture and kept at 1 or more, so the tile size
    // is never zero.
    const uint32_t T = std::max(1u, std::min(rux::Render::getContext().maxTextureDimension, options.tileSize));

    // The document's units, as the viewports take them; the camera's view at the whole
    // image's shape, its lens.
    o.units = DocumentSceneObject::renderUnits(mScene);
    o.view = camera->getView();
    o.view.width = W;
    o.view.height = H;
    // The full size stays the whole image's for the entire render, while `width` and `height` are
    // set to each tile's size in the loop below.
    o.view.fullWidth = W;
    o.view.fullHeight = H;
    o.view.aspect = float(W) / float(H);
    o.dofAperture = camera->aperture;
    o.dofMode = camera->dofMode;
    o.dofFocusDistance = camera->dofFocusDistance;
    // The names cross here: the options' `dofStop` takes the camera's `dofAperture`, while the
    // options' `dofAperture` takes the camera's `aperture`.
    o.dofStop = camera->dofAperture;
    o.dofAnamorphicRatio = camera->dofRatio;
    o.dofStickyFocus = camera->dofAutoFocus;
    o.dofStickyFocusDistance = camera->dofAutoFocusDistance;
    o.lensFlareStrength = camera->flareStrength;
    o.lensFlareCoating = camera->flareCoating;
    o.lensFlareSize = camera->flareSize;
    RenderSceneObject::copyCameraMotionBlur(*camera, o);

    const FinalRenderTileGrid grid = computeFinalRenderTiles(W, H, T, options.tileOverlap);
    o.rtAcmM = 0;
    o.finalRender = true;
    o.outputAlpha = options.transparency;
    o.tiledRender = grid.tiled();
    o.drawGuides = false;
    // Read after the camera's motion blur has been copied into `o`. More than one sample means
    // that each tile is drawn at several times within the shutter.
    const uint32_t M = finalRenderTimeSamples(o);
    if (M > 1)
        o.denoise.rayTraceDenoiseTemporal = false;
    // Has to follow the camera copy above, which would otherwise turn the blur on again, and come
    // before `willRender` is asked about these options.
    if (o.componentViewMode != 0 && o.componentViewMode != 21)
        o.dofMode = 0;
    // The comparison relies on the order of the format enum, so the place of a new format there
    // decides whether it keeps its dithering.
    if (options.format >= RenderSceneObject::FormatPSD16 && o.componentViewMode >= 4 && o.componentViewMode != 21) {
        o.componentOptions.depthDither = false;
        o.componentOptions.positionDither = false;
    }
    mScene->findOptimalZPlanes(o.view);

    const bool denoising = o.renderer == 2 && o.denoise.rayTraceDenoiseMode > 0;
    if (!mRenderer) {
        const SceneRenderer::Type type = SceneRenderer::choose(o);
        const int32_t denoiseType = denoiseBackendType(type == SceneRenderer::Hybrid, grid.tiled(), denoising,
                                                       o.denoise.rayTraceDenoiseMode);
        SceneRendererDesc desc;
        desc.traceBackend = mScene->traceBackend;
        // The scene's own trace back end has priority; the editor's only fills the gap.
        if (Editor::Main) {
            if (!desc.traceBackend)
                desc.traceBackend = Editor::Main->getTraceBackend();
            desc.denoiseBackend = Editor::Main->getDenoiseBackend(denoiseType);
        }
        // Without the editor (scripts in a private scene, tests) the render keeps a
        // back end of its own.
        if (!desc.denoiseBackend)
            desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::resolveType(denoiseType));
        mRenderer = SceneRenderer::create(type, desc);
        if (!mRenderer) {
            Log::error("final render: no renderer for this method");
            return Failure;
        }
    }

    bool sRGB = false;
    const uint8_t resultFormat = resultPixelFormat(options.format, sRGB);
    FinalRenderTarget result;
    // The full-size target is created before the first tile is drawn, so a shortage of memory here
    // costs no rendering time.
    if (!result.create(W, H, resultFormat, sRGB)) {
        Log::error("out of memory when trying to allocate final GPU targets");
        return Failure;
    }
    // Tiles are put together in a frame store with the depth the lens passes need over
    // the whole image and, for the denoiser, the guides.
    DenoiseBackendFinalFrame store;
    const bool guided = denoising && o.denoise.rayTraceDenoiseQuality > 0;
    DepthOfFieldRender* depthOfField = mRenderer->getDepthOfFieldRender();
    // Flares are known once the renderer has seen the scene's lights.
    const auto flareWanted = [&] {
        return mRenderer->getLensFlareRender() && !mRenderer->getLensFlareLights().empty() &&
               o.componentViewMode == 0 && !o.skipDepthOfField;
    };
    const bool applyDepthOfField =
        grid.tiled() && depthOfField && !o.skipDepthOfField && DepthOfFieldRender::willRender(o);

    int32_t noSamples = 0;
    int32_t& sampleCount = finalRenderSampleCount(o, noSamples);
    const FinalRenderSampleSplit split = splitFinalRenderSamples(uint32_t(std::max(sampleCount, 0)), M);
    // Written through the reference into `o`, so the renderer sees the reduced count. The other
    // half of the split, `framesPerTimeSample`, sets how many frames are drawn at each time.
    sampleCount = int32_t(split.accumulated);
    Timeline* timeline = options.timeline ? options.timeline : mScene->timeline.get();
    const float startTime = timeline ? timeline->currentTime() : 0.0f;
    // Dividing by M - 1 puts the first sample at the start and the last at the end of the shutter:
    // 0.5 with 5 samples gives steps of 0.125 and a last offset of 0.5. One sample needs no step,
    // which also avoids dividing by zero.
    const float timeStep = M >= 2 ? o.motionBlurShutter / float(M - 1) : 0.0f;
    // One step per drawn frame: 4 time samples of 2 frames over 6 tiles make 48 steps. The product
    // is formed in 64 bits so that large counts do not overflow, and is at least 1.
    const float step = 1.0f / float(std::max<uint64_t>(1, uint64_t(M) * split.framesPerTimeSample * grid.tiles.size()));
    const bool rayTracingData = o.componentViewMode == 21 || o.renderer != 0 || o.occlusionMode == 2;

    const uint32_t edgeX = std::min(W, T), edgeY = std::min(H, T);
    rux::Texture* assembled = nullptr;
    bool first = true;
    for (const FinalRenderTile& tile : grid.tiles) {
        // Sample times can fall between frames, so alignment and the lock to the frame rate are
        // off while this tile is drawn.
        ScopedTimelineFrameAlignment alignment(timeline, false);
        ScopedTimelineLockToFrameRate lock(timeline, false);
        for (uint32_t k = 0; k < M; ++k) {
            o.view.width = tile.width;
            o.view.height = tile.height;
            o.view.cropScale[0] = tile.cropScale[0];
            o.view.cropScale[1] = tile.cropScale[1];
            o.view.cropOffset[0] = tile.cropOffset[0];
            o.view.cropOffset[1] = tile.cropOffset[1];
            // With a single time sample the scene is updated once for all tiles. With several,
            // each tile has to step through the times again, since the previous tile left the
            // scene at the last one.
            if (first || M >= 2) {
                if (M >= 2 && timeline)
                    timeline->updateCurrentTime(startTime + float(k) * timeStep, o.motionBlurLoop);
                mScene->update();
                if (rayTracingData && !mScene->updateRayTracing(false, false)) {
                    // A half-built mirror would be traced as it is by the next render.
                    mScene->clearRayTracing();
                    Log::error("final render: the scene's ray-tracing data cannot be built");
                    return Failure;
                }
                o.discardHistory = !camera->motionHistoryHint();
                // Repeated after the scene update because moved objects can change the depth
                // range, and done before the renderer takes over the view.
                mScene->findOptimalZPlanes(o.view);
                mRenderer->update(*mScene, o);
                first = false;
            }
            // Returning `Failure` here lets the retry loop try again with smaller tiles.
            if (!mRenderer->resizeBuffers(o) || !mRenderer->getBacking()) {
                Log::warning("final render: the renderer cannot render %u x %u pixels", o.view.width, o.view.height);
                return Failure;
            }
            // Reset only at the tile's first time sample, so the later ones add to the same
            // accumulation and blend into motion blur.
            if (k == 0)
                mRenderer->resetAccumulation(o, 0, true);
            for (uint32_t f = 0; f < split.framesPerTimeSample; ++f) {
                mRenderer->render(*mScene, o, 1.0f);
                endFrame();
                // Checked after each frame, so a cancel takes effect before the next one. With
                // `progressPerFrame` progress advances once, after all tiles.
                if (!options.progressPerFrame && !progress.advance(step))
                    return Cancelled;
            }
        }
        FrameBacking* backing = mRenderer->getBacking();
        DenoiseBackend* denoiser = mRenderer->getDesc().denoiseBackend.get();
        DenoiseBackendFrameStorage* storage = mRenderer->getDenoiseFrame();
        if (grid.tiled()) {
            // A denoise back end that keeps the samples' mean draws it into the store with
            // its guides and depth; otherwise the renderer's colour is copied as it is,
            // into a store of its own format.
            const bool fromAccumulation = denoiser && storage && storage->accumulates();
            // Created at the first tile and not earlier, because its colour format can depend on
            // the renderer's buffers. Later tiles find it valid and add to it.
            if (!store.color.valid(false) &&
                !store.resize(W, H, guided && fromAccumulation, applyDepthOfField && options.transparency,
                              fromAccumulation ? uint8_t(rux::PIXEL_FORMAT_RGBA_FLOAT16)
                                               : backing->mainColor.getDesc().format)) {
                Log::error("out of memory when trying to allocate final GPU targets");
                return Failure;
            }
            // The part of the image this tile owns, without the overlaps.
            const uint32_t ownWidth = std::min(edgeX, W - tile.column * edgeX);
            const uint32_t ownHeight = std::min(edgeY, H - tile.row * edgeY);
            const rux::Rect rect{tile.skipX, tile.skipY, ownWidth, ownHeight};
            // Tiles count rows from the bottom, the accumulations from the top as stored.
            const uint32_t ownTop = tile.height - tile.skipY - ownHeight;
            const float window[4] = {float(tile.skipX) / float(tile.width), float(ownTop) / float(tile.height),
                                     float(ownWidth) / float(tile.width), float(ownHeight) / float(tile.height)};
            // The two paths count destination rows from opposite ends. For H = 1080, a cell at the
            // bottom that owns 512 rows goes to 568 in the blit and to 0 in the plain copy.
            const bool copied =
                fromAccumulation
                    ? denoiser->blitAccumBuffers(storage, store, tile.x + tile.skipX,
                                                 H - (tile.y + tile.skipY + ownHeight), window)
                    : copyTileIntoStore(*backing, store, rect, tile.x + tile.skipX, tile.y + tile.skipY,
                                        applyDepthOfField || flareWanted());
            if (!copied) {
                Log::error("final render: a tile could not be copied into the image");
                return Failure;
            }
            assembled = &store.color;
        } else {
            // Points into the renderer's own buffers, so the renderer must be kept until post has
            // read the image.
            assembled = &backing->mainColor;
        }
    }
    if (options.progressPerFrame && !progress.advance(1.0f))
        return Cancelled;

    // Ray tracing denoises the accumulation, whole in the renderer's frame or put together
    // from tiles, and blends the result over it by the strength.
    if (denoising && assembled) {
        // The frames that fill the accumulation have to be finished before the denoiser reads it.
        waitForPending();
        DenoiseBackend* denoiser = mRenderer->getDesc().denoiseBackend.get();
        const int32_t quality = o.denoise.rayTraceDenoiseQuality;
        const float strength = o.denoise.rayTraceDenoiseStrength;
        // A failure here is not fatal: the noisy image goes on through the lens passes and post.
        const bool denoised = denoiser && (grid.tiled() ? denoiser->denoise(store, quality, strength)
                                                        : denoiser->denoise(mRenderer->getDenoiseFrame(), quality,
                                                                            strength));
        if (!denoised)
            Log::warning("final render: denoising failed; the image is not denoised");
    }

    // The lens passes over the whole frame: depth of field only for a tiled image (the
    // renderer blurs a whole one itself), lens flare always.
    o.view.width = W;
    o.view.height = H;
    // The last tile left its crop in the view; scale 1 and offset 0 cover the whole frame again
    // for the lens passes and the overlay.
    o.view.cropScale[0] = o.view.cropScale[1] = 1.0f;
    o.view.cropOffset[0] = o.view.cropOffset[1] = 0.0f;
    const bool flare = flareWanted();
    if (assembled && (applyDepthOfField || flare)) {
        FrameBacking* backing = mRenderer->getBacking();
        // Depth has to match the colour in extent: a tiled image uses the depth gathered in the
        // store, a whole one the renderer's own.
        rux::Texture* depth = grid.tiled() ? &store.depth : backing->getPrepassDepth();
        applyFinalRenderLensPasses(mScene, o, *assembled, depth, applyDepthOfField ? depthOfField : nullptr,
                                   options.transparency ? &store.alpha : nullptr,
                                   flare ? mRenderer->getLensFlareRender() : nullptr,
                                   mRenderer->getLensFlareLights());
    }

    // Post: the camera's effect on the composite only; the passes show raw values.
    PostEffect effect;
    if (o.componentViewMode == 0)
        effect = camera->getPostEffect();
    // Set after the effect is chosen, so it holds in all view modes. The frame number varies the
    // grain over an animation yet repeats it for the same frame: seed 7 on frame 12 gives 19.
    effect.filmGrainSeed = camera->getPostEffect().filmGrainSeed + (timeline ? timeline->currentFrame : 0u);
    PostRenderOptions post;
    post.input = assembled;
    post.output = &result.output;
    post.outputWidth = W;
    post.outputHeight = H;
    post.opaqueOutput = !options.transparency;
    rux::Output* previous = rux::Render::getOutput();
    if (!mPost->present(post, effect, false)) {
        // The previous output is put back on this early exit too, as at the end of the function.
        rux::Render::setOutput(previous);
        Log::error("out of memory when trying to allocate final GPU targets");
        return Failure;
    }

    // The overlay: guides of a final render, the watermark among them.
    rux::Render::setOutput(&result.output);
    const rux::Rect whole{0, 0, W, H};
    const rux::Rect savedView = rux::Render::getViewRect();
    rux::Render::setViewRect(whole);
    VPDrawParams overlay;
    overlay.view = o.view;
    overlay.scene = mScene;
    overlay.finalRender = true;
    overlay.litView = o.componentViewMode < 4;
    // Guides in the overlay follow the watermark option alone; `o.drawGuides` was switched off
    // above.
    overlay.drawGuides = options.drawWatermark;
    mRenderer->renderUIOverlay(overlay);
    rux::Render::setViewRect(savedView);

    // Built from the target's own description, so size and pixel format match the data copied into
    // it.
    SmartReference<Image> out(Image::create(ImageDesc(result.texture.getDesc()), "final render"));
    const bool read = out && rux::Render::copyOutputToMemory(out->getData(), whole, 0);
    // The output is restored and pending frames are finished before `read` is tested, so success
    // and failure leave the same state behind.
    rux::Render::setOutput(previous);
    waitForPending();
    if (!read) {
        Log::error("out of memory when trying to allocate final GPU targets");
        return Failure;
    }
    // The 16-bit target holds linear values; the file wants them sRGB encoded like the
    // 8-bit outputs.
    if (resultFormat == rux::PIXEL_FORMAT_RGBA16)
        ImageEditor::linearTosRGB(out.get());
    // Handed over only now, when the pixels are complete and, for the 16-bit integer format,
    // already encoded.
    image = out;
    return Success;
}

}  // namespace qorv
