#pragma once

// Denoising back ends by type: 0 the CPU denoiser, 1 a GPU denoiser this machine does
// not offer, 2 the temporal (A-SVGF) filter. Renderers share one per type through the
// editor and hand it every sample they render.
//
// Type 0 is the CPU back end (render/DenoiseBackendCPU.h), which denoises the path
// tracer's accumulated colour; type 2 the temporal filter (render/DenoiseBackendASVGF.h),
// which filters the path tracer's single samples as they come. This base counts the
// samples; its frame storage wraps the renderer's main colour (which the renderer
// composites into) and can keep a running mean of samples handed to it on the CPU. It
// never holds a frame back, so a frame is always done.

#include "core/Log.h"
#include "core/SmartReference.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

struct DenoiseBackendFinalFrame;
struct SceneRenderOptions;
class RenderState;

class DenoiseBackendFrameStorage : public SmartReferenceObject {
public:
    // What a renderer gives when it asks for a storage: the colour texture it composites
    // into, then depth, feature and motion-vector textures, and albedo and normal guides
    // (RGBA half or float, the colour's size) for the CPU denoiser (each may be null).
    // The feature texture holds one sample's guides for the CPU denoiser in two 8-bit
    // layers the colour's size: albedo, then the normal as n * 0.5 + 0.5 (a texture of
    // another size carries none).
    struct Input {
        rux::Texture* color = nullptr;
        rux::Texture* depth = nullptr;
        rux::Texture* features = nullptr;
        rux::Texture* motion = nullptr;
        rux::Texture* albedo = nullptr;
        rux::Texture* normal = nullptr;
    };

    explicit DenoiseBackendFrameStorage(const Input& input) : mInput(input) {}
    virtual ~DenoiseBackendFrameStorage() = default;

    // Whether the storage still serves a renderer with these options.
    virtual bool isCompatible(const SceneRenderOptions&, bool keepsDepth) const { return !keepsDepth || mInput.depth; }
    virtual rux::Texture* getColorImage() const { return mInput.color; }
    virtual rux::Texture* getDepthImage() const { return mInput.depth; }
    // Whether the back end keeps the samples' mean itself (else the renderer's colour
    // holds the picture).
    virtual bool accumulates() const { return false; }
    // The textures the renderer gave.
    const Input& getInput() const { return mInput; }
    // Whether the input's feature texture carries guides (see Input).
    bool hasFeatureLayers() const;

    // Samples taken since the last restart.
    uint64_t getSampleCount() const { return mSamples; }
    // Counts one sample; with pixels (`count` floats) also folds them into the running
    // mean. A sample of another size than the mean so far restarts the mean with it.
    void addSample(const float* pixels = nullptr, size_t count = 0);
    void restart() { mSamples = 0; mMean.clear(); }
    // The running mean of the pixel samples (empty before the first).
    const std::vector<float>& getMean() const { return mMean; }

private:
    Input mInput;
    uint64_t mSamples = 0;
    uint64_t mMeanSamples = 0;
    std::vector<float> mMean;
};

class DenoiseBackend {
public:
    enum Type : int32_t { CPU = 0, GPU = 1, ASVGF = 2, TypeCount = 3 };

    explicit DenoiseBackend(int32_t type) : mType(type) {}
    virtual ~DenoiseBackend() = default;

    static bool checkSupport(int32_t type) { return type == CPU || type == ASVGF; }
    // The type a request for `type` is served with: unsupported types fall back to the
    // CPU back end.
    static int32_t resolveType(int32_t type) { return checkSupport(type) ? type : CPU; }
    // Null (logged) for a type this machine cannot run (defined with the CPU back end).
    static std::shared_ptr<DenoiseBackend> create(int32_t type);
    // False for a null storage, else the storage's answer.
    static bool isFrameStorageCompatible(const SmartReference<DenoiseBackendFrameStorage>& storage,
        const SceneRenderOptions& options, bool keepsDepth)
    {
        return storage && storage->isCompatible(options, keepsDepth);
    }

    virtual SmartReference<DenoiseBackendFrameStorage> createFrameStorage(const SceneRenderOptions&,
        const DenoiseBackendFrameStorage::Input& input);
    // Takes one rendered sample.
    virtual void processFrame(DenoiseBackendFrameStorage* storage, const SceneRenderOptions&, const RenderState&) const
    {
        if (storage)
            storage->addSample();
    }
    // Restarts the accumulation; the accumulating back end keeps no history, so hard
    // and soft restarts are alike.
    virtual void restartFrame(DenoiseBackendFrameStorage* storage, bool /*hard*/) const
    {
        if (storage)
            storage->restart();
    }
    virtual bool isFrameDone(const DenoiseBackendFrameStorage*) const { return true; }
    // Draws a storage's accumulations into a final frame at pixel (x, y); `source` is
    // the window of them read (offset and size in 0..1, (0, 0, 1, 1) the whole), drawn
    // at its own pixel size. False when the storage holds no accumulation: the caller
    // then takes the renderer's colour.
    virtual bool blitAccumBuffers(DenoiseBackendFrameStorage*, DenoiseBackendFinalFrame&, uint32_t /*x*/,
                                  uint32_t /*y*/, const float /*source*/[4]) const
    {
        return false;
    }
    // Denoises a storage's picture, or a final frame's colour, on the calling thread and
    // blends the result by `strength` into the colour. False when this back end does not
    // denoise that way or the denoiser failed; the colour is then left as it was.
    virtual bool denoise(DenoiseBackendFrameStorage*, int32_t /*quality*/, float /*strength*/) const { return false; }
    virtual bool denoise(DenoiseBackendFinalFrame&, int32_t /*quality*/, float /*strength*/) const { return false; }

    int32_t getType() const { return mType; }
    // Whether radiance may come packed as R11G11B10.
    virtual bool acceptsPackedRadiance() const { return true; }

private:
    int32_t mType;
};

inline void DenoiseBackendFrameStorage::addSample(const float* pixels, size_t count)
{
    ++mSamples;
    if (!pixels || count == 0)
        return;
    if (mMean.size() != count) {
        mMean.assign(pixels, pixels + count);
        mMeanSamples = 1;
        return;
    }
    ++mMeanSamples;
    const float w = 1.0f / float(mMeanSamples);
    for (size_t i = 0; i < count; ++i)
        mMean[i] += (pixels[i] - mMean[i]) * w;
}

inline SmartReference<DenoiseBackendFrameStorage> DenoiseBackend::createFrameStorage(const SceneRenderOptions&,
    const DenoiseBackendFrameStorage::Input& input)
{
    if (!input.color)
        return nullptr;
    return SmartReference<DenoiseBackendFrameStorage>(new DenoiseBackendFrameStorage(input));
}

}  // namespace qorv
