#pragma once

// Every per-frame GPU resource of the hybrid renderer: the double-buffered prepass
// G-buffer, the ray, hit and path-state buffers of the traced passes, the reservoir
// buffers the frame resamples in, the radiance targets, the temporal filter's and the
// temporal gradient's targets, the spatial-hash radiance cache and the load/store
// outputs through which the compute passes write them. The base backing's main colour,
// main depth and scratch targets are reused. Every resource's debug name begins "FBH ".
// Main thread only.

#include "render/FrameBacking.h"
#include "rux/src/Buffer.h"
#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class FrameBackingHybrid : public FrameBacking {
public:
    struct Options {
        uint8_t packedColor = 1;          // main colour R11G11B10F (else RGBA16F)
        uint8_t rayTracedRefraction = 0;  // more secondary-hit, albedo and object-ID layers; no scratch
        uint8_t hairStrands = 0;          // the hair strand-id target
        uint32_t radianceLayers = 1;      // 1 plus one per extra lighting channel
        uint32_t objectIndexBits = 32;    // 8, 16 or 32
        uint32_t radianceCacheEntries = 100000;
        uint8_t checkerboard = 0;   // rays for half the pixels
        uint8_t shadowCatcher = 0;  // shadow rays for every pixel and the shadow-catcher target
        uint8_t keepScratch = 0;    // scratch targets even with traced refraction
        uint8_t lowResGI = 0;       // two mips on depth, normal, albedo and specular ray distance
        // The reduced-resolution histories' extents (width, height); their textures take,
        // per axis, the larger of the two, at least 1.
        uint32_t historyExtentA[2] = {0, 0};
        uint32_t historyExtentB[2] = {0, 0};

        bool operator==(const Options& o) const;
        bool operator!=(const Options& o) const { return !(*this == o); }
    };

    // One resource of the memory report.
    struct BytesUsedEntry {
        std::string name;
        uint64_t bytes = 0;
    };

    rux::Texture* getPrepassDepth() override { return &prepassDepth[mPrepassIdx]; }

    // Reallocates everything when the size or the options changed. True when it did;
    // false when nothing changed, and false with an error logged and every frame resource
    // released when a resource cannot be made or a buffer would exceed what one binding
    // reaches (the device clips such bindings silently); ready() tells the two apart.
    bool resize(uint32_t width, uint32_t height, const Options& options);
    // True after a successful reallocation, until a failed one.
    bool ready() const { return mReady; }

    // Adds "RT_RADIANCE_TEXTURE" when the radiance targets are textures.
    static void prepareShader(ShaderResourceDesc& desc);

    void incrementPrepassIdx() const { mPrepassIdx = (mPrepassIdx + 1) % 2; }
    uint32_t currentPrepassIdx() const { return mPrepassIdx; }
    uint32_t prevPrepassIdx() const { return (mPrepassIdx + 1) % 2; }

    rux::Texture* getPreviousPrepassDepth() { return &prepassDepth[prevPrepassIdx()]; }
    rux::Texture* getPrepassNormal() { return &prepassNormal[mPrepassIdx]; }
    rux::Texture* getPreviousPrepassNormal() { return &prepassNormal[prevPrepassIdx()]; }
    rux::Texture* getPrepassObjectID() { return &prepassObjectID[mPrepassIdx]; }
    rux::Texture* getPreviousPrepassObjectID() { return &prepassObjectID[prevPrepassIdx()]; }
    uint32_t getGradientWidth() const { return mGradientWidth; }
    uint32_t getGradientHeight() const { return mGradientHeight; }

    // "tDepth", "tNormal", "tObjectID", "tAlbedo", "tMotionVector" of the current set.
    void bindGBuffer() const;
    // "tPrevDepth", "tPrevNormal", "tPrevObjectID" of the previous set.
    void bindPrevGBuffer() const;
    // Radiance i to "tRadiance"/"bRadiance" (previous: "tPrevRadiance"/"bPrevRadiance");
    // the buffer form first sets "uRadianceStride" = (width * height, width).
    void bindRadianceBuffer(uint32_t i) const;
    void bindPrevRadianceBuffer(uint32_t i) const;
    // Puts radiance i into load/store slot `slot` (texture when valid, else buffer).
    void attachRadianceBuffer(rux::OutputDesc& desc, uint32_t slot, uint32_t i) const;
    // The records every traced pass of set i sees (hybridFrame.h) in load/store slots 0
    // to 4: hits (kept a frame longer for reuse), path states, the hits' attributes and
    // surfaces.
    void attachHitRecords(rux::OutputDesc& desc, uint32_t i);

    const Options& getOptions() const { return mOptions; }

    // Memory report, each list largest first; for inspection only.
    std::vector<BytesUsedEntry> bufferBytesUsed;
    std::vector<BytesUsedEntry> textureBytesUsed;
    std::vector<BytesUsedEntry> allBytesUsed;
    uint64_t bufferBytes = 0;
    uint64_t textureBytes = 0;

    // Prepass G-buffer: two sets, the current one written this frame.
    rux::Texture prepassDepth[2];
    rux::Texture prepassNormal[2];
    rux::Texture prepassObjectID[2];
    rux::Texture prepassGeometry[2];
    rux::Texture prepassMotionVector;
    rux::Texture prepassShadowCatcher;
    rux::Texture albedo;
    rux::Texture hairStrandID;
    rux::Texture svgfGBuffer;
    rux::Texture svgfSpecularGBuffer;
    rux::Output prepassOutput[2];

    // Ray tracing buffers and textures.
    rux::Buffer counters;
    rux::Buffer arguments;
    rux::Buffer objectIndices[2];
    rux::Buffer hitIndices[2];
    rux::Buffer diffuseIntersection;
    rux::Buffer shadowRayIndex;
    rux::Buffer indirectRayIndex;
    rux::Buffer missRay;
    // The direct light's reservoirs of the last frame (two records a pixel, as this
    // frame's in missRay), which the frame's copy fills once its own are made.
    rux::Buffer directHistory;
    rux::Buffer sssProbeRays;
    rux::Buffer pathState0[2];  // the first and second "path state 0" buffer
    rux::Buffer pathState1[2];
    rux::Buffer tempBuffer;
    rux::Buffer* tempBuffer1 = &tempBuffer;  // the same buffer under a second role
    rux::Texture specularDifferential;
    rux::Texture pathRandomHistory;
    rux::Texture refractionTemp;
    // Below Full Quality with traced refraction: the light the surfaces that let light
    // through pass on from their transmission samples, to which the frame's copy then
    // adds the refraction rays' resolved light (the channel the filter and the
    // composite read on such frames); labelled as the kept texture.
    rux::Texture transmission;
    rux::Texture specularRayDistance;
    rux::Texture secondaryHit[2];

    // The reservoirs the frame resamples in: the diffuse paths' first bounces and the
    // reflection rays as samples (32 bytes a pixel); per set (the frame's parity) the
    // bounce light's and the reflections' reservoirs (48 bytes a pixel), the other set
    // the last frame's; the first spatial iteration's reservoirs (48 bytes a pixel),
    // which a second iteration resamples; the subsurface light's reservoirs (one a colour
    // channel, 48 bytes a pixel) and their history, which the frame's copy fills from them.
    rux::Buffer giSample, specularSample;
    rux::Buffer giReservoirs[2], specularReservoirs[2];
    rux::Buffer giSpatial;
    rux::Buffer sssReservoirs, sssHistory;

    // The bounce light at reduced resolution, below Full Quality: per history texel (a
    // 2 x 2 block of pixels) the block's representative, the reservoir of its pixels'
    // samples on the representative's surface and the mean of their light (the write's
    // in the lighting views); the upsampled light at full size (with checkerboarding
    // only).
    rux::Texture downsample0, downsample1;
    // The half-resolution bounce light's reservoirs: the last frame's temporal result
    // (the history) and this frame's (Temp 0 at full size, of which the history's corner
    // is used, with Temp 1), in the downsample pair's form.
    rux::Texture giHistory0, giHistory1;
    rux::Texture temp0Result, temp1Result;
    // The first spatial iteration's result at half resolution (the second's goes to the
    // downsample pair, which the temporal pass has read by then), in the same form.
    rux::Texture spatial0Result, spatial1Result;
    // The reflections' half-resolution reservoirs of the last frame (their temporal
    // result, in the same form), below Full Quality.
    rux::Texture specularHistory0, specularHistory1;
    rux::Texture giUpsample;
    // Per set, the hit records (attachHitRecords) and from slot 5: downsample0 with
    // downsample1; the temporal result pair; the spatial result pair; the history pair;
    // radiance (i); the upsampled light.
    rux::Output giDownsampleOutput[2];
    rux::Output giTemporalOutput[2];
    rux::Output giSpatialOutput[2];
    rux::Output giHistoryOutput[2];
    // Per set, the hit records and from slot 5 the reflections' history pair. Their
    // downsample and temporal passes write the bounce light's sets (the same targets),
    // before the bounce light's own.
    rux::Output specularHistoryOutput[2];
    rux::Output giWriteOutput[2];
    rux::Output giUpsampleOutput[2];
    uint32_t getHistoryWidth() const { return mHistoryWidth; }
    uint32_t getHistoryHeight() const { return mHistoryHeight; }

    // Temporal gradient.
    rux::Buffer gradientPosition;
    rux::Texture gradientPing, gradientPong, gradientSpecularPing, gradientSpecularPong;

    // Radiance: textures when the device writes RGBA16F from shaders, else buffers.
    mutable rux::Texture radianceTexture[2];
    mutable rux::Buffer radianceBuffer[2];

    // Temporal filter targets.
    rux::Texture svgf[3];
    rux::Texture moments[2];

    // Spatial-hash radiance cache.
    rux::Buffer hashIndirectSubmission;
    rux::Buffer hashChecksum;
    rux::Buffer hashAge;
    rux::Buffer hashRadianceCache;

    // Load/store outputs (index: prepass set).
    rux::Output directLightingOutput[2];
    rux::Output indirectShadingOutput[2];
    rux::Output secondaryShadingOutput[2];
    rux::Output intersectionMissOutput[2];
    rux::Output intersectionOutput[2];
    rux::Output indirectResolveOutput[2];
    rux::Output refractionCompositeOutput[2];
    rux::Output objectIDOutput[2];
    rux::Output radianceOutput[3][2];  // three families of radiance-only sets
    rux::Output compositeOutput[2];
    rux::Output specularRayDistanceOutput;
    rux::Output svgfGBufferOutput;
    rux::Output argumentsOutput;
    rux::Output historyResetOutput;
    rux::Output refractionTempOutput[2];
    // Per set, the hit records and the transmission texture at slot 10 (only where it
    // exists).
    rux::Output transmissionOutput[2];
    static constexpr uint32_t kTransmissionSlot = 10;
    rux::Output specularDifferentialOutput;  // the specular differential as colour target
    // Temporal gradient: per set, positions, object ID, geometry, random history and
    // radiance; then one set per ping or pong texture (ping, pong, ... three times), the
    // diffuse ones first, then the specular ones.
    rux::Output gradientOutput[2];
    rux::Output gradientPingPongOutput[2][6];
    // Temporal filter per channel (direct, diffuse GI, specular): five levels, each the
    // SVGF and moments texture that wavelet iteration writes (ASVGFFilter::level).
    rux::Output filterLevelOutput[3][5];
    rux::Output temporalReprojectionOutput[2];  // SVGF texture 2 with moments 0
    rux::Output varianceOutput;                 // SVGF texture 1 with moments 1
    rux::Output svgfFinalOutput;                // SVGF texture 2 alone
    // Radiance cache: checksum and cache; checksum, age and cache; cache and indirect
    // submission; per set, main colour, checksum, age and radiance.
    rux::Output cacheUpdateOutput, cacheDecayOutput, cacheSubmitOutput;
    rux::Output cacheDebugOutput[2];

private:
    bool allocateAll(uint32_t width, uint32_t height, const Options& options);
    bool allocateTexture(const char* name, rux::Texture& texture, const rux::TextureDesc& desc);
    bool allocateBuffer(const char* name, rux::Buffer& buffer, uint64_t bytes, uint8_t type, uint16_t stride,
                        uint8_t format);
    bool resizePrepasses(uint32_t width, uint32_t height, const Options& options);
    bool initRadianceBuffer(uint32_t width, uint32_t height, const Options& options);
    bool initSVGFPasses(uint32_t width, uint32_t height, uint32_t layers);
    bool initRadianceCache(uint64_t pixels, const Options& options);
    bool initOutput(const Options& options);
    bool makeSpecularDifferentialOutput();
    bool makeFilterAndGradientSets();
    bool allocateLowResolutionGI(uint32_t width, uint32_t height, const Options& options);
    bool makeLowResolutionGISets();
    void releaseLowResolutionGI();
    void releaseFrame();  // everything but the base targets
    void release();

    Options mOptions;
    mutable uint32_t mPrepassIdx = 0;
    uint32_t mGradientWidth = 0;
    uint32_t mGradientHeight = 0;
    uint32_t mRadianceWidth = 0;
    uint32_t mRadianceHeight = 0;
    uint32_t mHistoryWidth = 0;
    uint32_t mHistoryHeight = 0;
    bool mReady = false;
};

}  // namespace qorv
