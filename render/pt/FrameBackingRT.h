#pragma once

// Every frame-sized GPU resource of the path tracer: the raster prepass targets, the
// radiance target, the denoiser's features, the wavefront queues (rays, hits, path
// states) with their counters and indirect-dispatch arguments, and one output per pass
// that groups what that pass reads and writes. Main thread only.
//
// Queues: the counters buffer holds sixteen 32-bit words; the queue counters sit at
// words 0 (light rays), 4 (scattering rays), 8 (indirect rays) and 12 (hits), and the
// arguments buffer holds the indirect-dispatch record of counter i at byte 4 * i.

#include "render/FrameBacking.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Buffer.h"

#include <cstdint>

namespace qorv {

struct SceneRenderOptions;

class FrameBackingRT : public FrameBacking {
public:
    struct Options {
        bool packedRadiance = false;      // main colour R11G11B10F instead of RGBA16F
        bool prepass = false;             // the prepass output and a depth buffer
        bool prepassDepth = false;        // with prepass: the prepass depth
        bool prepassObjectIndex = false;  // with prepass: object index and geometry
        bool motionVectors = false;       // with prepass: motion vectors
        bool features = false;            // full-size features (else 1 x 1)
        bool backendFlag = false;         // the texture descriptions' user flag
        uint32_t radianceChannels = 1;    // 1 or 2
        uint32_t objectIndexBits = 8;     // 8, 16 or 32
    };

    // Counter words of the queues, and the byte offsets of their dispatch records.
    static constexpr uint32_t kLightRayCounter = 0;
    static constexpr uint32_t kScatteringRayCounter = 4;
    static constexpr uint32_t kIndirectRayCounter = 8;
    static constexpr uint32_t kHitCounter = 12;

    // What the path tracer asks of its backing: packed colour when the image keeps no
    // alpha and the denoise back end takes it, the prepass always (object indices and
    // geometry unless depth of field is traced), motion vectors for temporal GPU
    // denoising, features when denoising at a quality above 0, two radiance channels
    // in the indirect-only views, and object indices as narrow as the traceable objects
    // allow.
    static Options optionsFor(const SceneRenderOptions& o, uint64_t traceableCount, bool backendPacked,
                              bool backendFlag);
    // 8 below 256 objects, 16 up to 65535, else 32.
    static uint32_t objectIndexBitsFor(uint64_t traceableCount);

    rux::Texture* getPrepassDepth() override { return prepassDepth.valid(false) ? &prepassDepth : nullptr; }

    // Creates what the size and options need. False when nothing had to change, and
    // false, with an error logged and every frame resource released, when a target,
    // buffer or output cannot be made or a queue would exceed what one binding reaches
    // (the device clips such bindings silently); ready() tells the two apart.
    bool resize(uint32_t width, uint32_t height, const Options& options);
    // True after a successful resize, until a failed one.
    bool ready() const { return mReady; }

    // "RT_RADIANCE_TEXTURE" when the device writes radiance to textures.
    static void prepareShader(ShaderResourceDesc& desc);
    // Sets "uRadianceStride" = (width * height, width) when radiance is a buffer.
    void bindRadianceOutput() const;
    // bindRadianceOutput, then "tRadiance" (texture) or "bRadiance" (buffer).
    void bindRadianceBuffer() const;
    // Puts the radiance into load/store slot `slot`: true for the texture form, false
    // for the buffer form (or none, or a slot out of range).
    bool attachRadianceBuffer(rux::OutputDesc& desc, uint32_t slot) const;

    rux::Output prepassOutput;
    rux::Texture prepassDepth;
    rux::Texture prepassObjectIndex;
    rux::Texture prepassGeometry;
    rux::Texture prepassMotionVectors;
    mutable rux::Texture radianceTexture;  // attached to outputs, which take it writable
    mutable rux::Buffer radianceBuffer;
    rux::Output featuresOutput;
    rux::Output overlayFeaturesOutput;
    rux::Texture featureTexture;
    rux::Output* overlayOutput = &mainOutput;
    rux::Buffer counters;
    rux::Buffer dispatchArguments;
    rux::Output dispatchOutput;
    rux::Buffer objectIndices[2];
    rux::Buffer hitIndices[2];
    rux::Buffer pathStates[2];
    rux::Buffer lightRays;
    rux::Buffer scatteringRays;
    rux::Buffer indirectRays;
    rux::Buffer indirectHits;
    rux::Output cameraOutput;
    rux::Output volumetricCameraOutput;
    rux::Output directOutput;
    rux::Output indirectOutput;
    rux::Output primaryShadingOutput;
    rux::Output secondaryShadingOutputs[2];
    uint32_t lastOptions[2] = {0, 0};  // radiance channels, object index bits

private:
    bool rebuild(uint32_t width, uint32_t height, const Options& options);
    void release();

    bool mReady = false;
};

}  // namespace qorv
