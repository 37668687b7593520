#pragma once

// The reservoir resampling of the hybrid renderer's four lighting channels: its
// programs, a temporal and one or two spatial passes a channel and their dispatches,
// which backing reservoir buffers each pass reads, the pass sizes and groups, and the
// sample counts of the spatial passes. All reservoir storage lives in the frame backing;
// the resampler keeps only tables into it. The renderer builds the programs, calls the
// dispatches in frame order and binds, through its binder, what every pass of its frame
// reads (sizes, lights, samplers, the camera, the pattern of the traced pixels).

#include "core/SmartReference.h"
#include "render/RayTracingFeatures.h"
#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <functional>
#include <span>

namespace rux {
class Buffer;
class Output;
}  // namespace rux

namespace qorv {

class FrameBackingHybrid;
class RenderStateHybrid;
class TraceBackend;

// What the renderer's binder receives before a resampling pass binds its own parameters:
// the frame it draws (its state, which holds the scene and the frame's random word) and
// what the renderer chose for this dispatch.
struct ReservoirBinderData {
    const RenderStateHybrid* state = nullptr;
    float clamp = 0.0f;       // the radiance clamp of the pass's light
    bool visibility = false;  // the pass's rays only ask whether anything is hit
    // The pattern of the pixels that traced this frame (0: every pixel).
    int32_t checker = 0, quarter = 0;
    bool cameraJitter = true;    // the pass follows the camera's jitter
    std::function<void()> more;  // the dispatch's own additions, bound last
};

// Whose reservoirs a checkerboard resolve fills from the pixels that traced this frame.
enum class HybridReservoirResolvePass : uint32_t { DiffuseGI = 0, Specular = 1, Subsurface = 2 };

class ReservoirResampler {
public:
    enum ReSTIRPass : uint32_t { Direct = 0, Subsurface = 1, DiffuseGI = 2, Specular = 3 };
    // Trace modes of the spatial passes: quarter-pixel low-resolution GI, checkerboard,
    // full resolution.
    enum Mode : int32_t { QuarterPixel = 0, Checkerboard = 1, FullResolution = 2 };

    // What a pass reads: its reservoirs (a spatial pass: those it resamples around), the
    // last frame's (temporal passes), and for GI and specular this frame's samples (null
    // where a pass has none). The direct light keeps both frames' reservoirs in one
    // buffer; subsurface light has no samples apart and no spatial pass.
    struct Inputs {
        rux::Buffer* reservoir = nullptr;
        rux::Buffer* history = nullptr;
        rux::Buffer* sample = nullptr;
    };

    // The programs, as their sources name them (under data/shader/scene/raytracing/).
    // The direct temporal program is held twice (the same source and description), a
    // handle flag picks one. Subsurface light has one spatial pass.
    enum Program : uint32_t {
        DirectTemporal,
        DirectTemporalSecond,
        DirectSpatial,
        GITemporal,
        SpecularTemporal,
        GISpatial1,
        SpecularSpatial1,
        GISpatial2,
        SpecularSpatial2,
        SpecularSpatial2Checkerboard,
        GISpatial2Checkerboard,
        GISpatial2QuarterPixel,
        SubsurfaceTemporal,
        SubsurfaceSpatial,
        // The bounce light at half resolution below Full Quality: a 2 x 2 block's
        // samples (and light) over all its pixels or over those that traced this frame,
        // and its write into radiance.
        GIDownsample,
        GICheckerboardResolve,
        WriteSplitGI,
        // The bounce light's temporal pass at half resolution over the downsampled
        // reservoirs, and the copy of its result into the next frame's history.
        GITemporalHalf,
        GICopy,
        // Its two spatial iterations at half resolution, after the temporal pass.
        GISpatialHalf,
        GISpatial2Half,
        // The reflections' form of the same chain: their block's reflection samples over
        // all its pixels or over those that traced on the checkerboard, their temporal
        // pass at half resolution, and the write into the full-size pixels that traced
        // no reflection (the copy is the bounce light's program).
        SpecularDownsample,
        SpecularCheckerboardResolve,
        SpecularTemporalHalf,
        WriteSpecular,
        // Below Full Quality the subsurface light of the first hits that probed none
        // this frame (off the checkerboard), from their neighbours' reservoirs.
        SubsurfaceCheckerboardResolve,
        // Their two spatial iterations at half resolution, after their temporal pass.
        SpecularSpatialHalf,
        SpecularSpatial2Half,
        // Below Full Quality the light the first hits that let light through pass on from
        // their transmission samples (those on the checkerboard) or their neighbours'.
        WriteTransmission,
        ProgramCount
    };
    struct ProgramRecipe {
        const char* source;
        // The description: the renderer's common defines, then `defines`, then the trace
        // back end's, then `traceDefines`.
        const char* defines[1];
        const char* traceDefines[4];
        // Its rays only ask whether anything lies in the way (the spatial passes'
        // visibility rays).
        bool visibility;
    };
    static const ProgramRecipe& recipe(Program program);
    // The program a spatial pass runs (ProgramCount for none).
    static Program spatialProgramOf(ReSTIRPass pass, int32_t mode, bool second);

    // Makes every program's description: `common` first (the renderer's), then each
    // program's defines and the trace back end's for `features` (with accept-first-hit
    // for the visibility rays' programs where `visibilityFirstHit`). Programs already made
    // are dropped; each is compiled when first asked for.
    void buildTraceShaders(const ShaderResourceDesc& common, const TraceBackend* backend,
                           const RayTracingFeatures& features, bool visibilityFirstHit);
    const ShaderResourceDesc& programDesc(Program program) const { return mDescs[program]; }
    // Starts compiling a program without waiting for it (nothing before the descriptions
    // are made).
    void requestProgram(Program program) const;
    // Whether a program was asked for since the descriptions were made.
    bool programMade(Program program) const { return program < ProgramCount && mPrograms[program]; }
    // The programs a dispatch uses (compiling them when first asked; null for a pass
    // without one or before buildTraceShaders).
    SmartReference<ShaderResource> directTemporalShader(bool handle) const;
    SmartReference<ShaderResource> directSpatialShader() const;
    SmartReference<ShaderResource> indirectTemporalShader(ReSTIRPass pass) const;
    SmartReference<ShaderResource> indirectSpatialShader(ReSTIRPass pass, int32_t mode, bool second) const;
    // The program `writeReservoir` runs for `pass`.
    SmartReference<ShaderResource> writeShader(ReSTIRPass pass) const
    {
        return program(pass == DiffuseGI ? WriteSplitGI : WriteSpecular);
    }

    // Where a pass runs: its output; the passes run over a queue of the renderer's (the
    // pixels whose camera ray met a surface; for subsurface light those that scatter it),
    // from the dispatch record at `argumentsOffset` of `arguments` (made on the device),
    // else over the backing's size in groups of 8 x 8; the renderer's binder, called with
    // its record after the program is set and before the pass's own parameters.
    struct Dispatch {
        rux::Output* output = nullptr;
        const rux::Buffer* arguments = nullptr;
        uint64_t argumentsOffset = 0;
        std::function<void(const ReservoirBinderData&)> binder;
        ReservoirBinderData binderData;
    };
    // Each returns false (running nothing) when its program is not available. `set` is
    // the frame's parity, which picks this frame's buffers and the last frame's.
    bool dispatchDirectTemporal(const Dispatch& d, bool handle, uint32_t set) const;
    bool dispatchDirectSpatial(const Dispatch& d, int32_t samples, uint32_t set) const;
    // `historyLimit` caps the last frame's counts (0: no temporal reuse).
    bool dispatchIndirectTemporal(ReSTIRPass pass, const Dispatch& d, int32_t historyLimit, uint32_t set) const;
    // `keeps`: a first pass leaves its result for a second.
    bool dispatchIndirectSpatial(ReSTIRPass pass, int32_t mode, bool second, const Dispatch& d, int32_t samples,
                                 bool keeps, uint32_t set) const;
    // How far (pixels) the indirect spatial passes look: a thirty-second of the frame's
    // height, within 2 and 16 (further neighbours sit on other surfaces more often).
    static float spatialRadius(uint32_t height);

    // The bounce light and the reflections at reduced resolution (divisor 2), below Full
    // Quality. Each runs over its size (width x height) in groups of 8 x 8 with the
    // output given (the backing's downsample pair for the first two, a radiance set or
    // the lighting records for the write), after the binder; false (running nothing)
    // without the program or for a pass that has no reduced-resolution form.
    // `shaderPass` 1 diffuse GI, 2 specular; nothing runs for a negative `enable`.
    bool downsampleGIReservoir(uint32_t shaderPass, const Dispatch& d, uint32_t fullWidth, uint32_t fullHeight,
                               uint32_t width, uint32_t height, int32_t enable) const;
    // Diffuse GI and specular: the block's pixels that traced this frame (the pattern the
    // binder binds). Subsurface: at full size over the pass's queue (the dispatch's
    // record; `set` the frame's parity), the first hits off the pattern take their traced
    // neighbours' reservoirs.
    bool dispatchCheckerboardReservoirResolve(HybridReservoirResolvePass resolvePass, const Dispatch& d, uint32_t width,
                                              uint32_t height, uint32_t dispatchWidth, uint32_t dispatchHeight,
                                              uint32_t set = 0) const;
    // The temporal pass at half resolution over width x height texels (the bounce
    // light's and the reflections'): the downsampled reservoirs merged with the pass's
    // history (none with a `historyLimit` of 0) into the temporal result pair (the
    // output's). `set` picks the last frame's hits.
    bool dispatchHalfResolutionTemporal(ReSTIRPass pass, const Dispatch& d, int32_t historyLimit, uint32_t set,
                                        uint32_t width, uint32_t height) const;
    // A spatial iteration at half resolution over width x height texels (the bounce
    // light's or the reflections'), with `samples` neighbours a texel (none runs for 0) within half the
    // spatial radius of the full frame's `fullHeight`: the first over the temporal result
    // into the spatial result pair (the output's), the second over that into the
    // downsample pair (the output's; read by then).
    bool dispatchHalfResolutionSpatial(ReSTIRPass pass, bool second, const Dispatch& d, int32_t samples,
                                       uint32_t fullHeight, uint32_t width, uint32_t height) const;
    // Copies the half-resolution temporal result into the pass's history pair (the
    // output's): the bounce light's or the reflections'.
    bool copyReservoir(ReSTIRPass pass, const Dispatch& d, uint32_t width, uint32_t height) const;
    // The half-resolution result the write reads: the downsample's mean (nothing
    // resampled), the temporal pass's, or the last spatial iteration's.
    enum HalfResult : int32_t { DownsampleMean, TemporalResult, FirstSpatialResult, SecondSpatialResult };
    // Writes the half-resolution light of `result` for the radiance channels `channels`
    // (one or two; nothing for an empty list or a negative first one). The bounce light's
    // (DiffuseGI) into the first channel's layer of the output's radiance at width x
    // height (the radiance divisor's size). The reflections' (pass Specular where every
    // pixel traced its reflection, the list starting at their own channel; Direct on a
    // checkerboarded frame, the list starting at channel 0, whose light they join below
    // Full Quality) at full size (width x height) into the first channel's layer of the
    // output's radiance, from a resampled result only (the temporal pass's or a spatial
    // iteration's): (light, 1) where a pixel took its block's reservoir, (0, 0, 0, 0)
    // where it keeps its own sample (the passes after it read the layer there in place of
    // the pixel's lighting record; with Direct the resolve then completes the pixels off
    // the checkerboard in the layer). The subsurface light's (Subsurface) at full size
    // into the first channel's layer from the temporal pass's reservoirs
    // (TemporalResult, "FBH ReSTIR SSS") or the spatial pass's (FirstSpatialResult, kept
    // in "FBH ReSTIR SSS History"): (direct light with the scattered light, 1) where a
    // first hit scatters light beneath its surface, (0, 0, 0, 0) elsewhere (the passes
    // after it read the layer there in place of the direct light record); the binder
    // binds the diffuse parts the hits kept apart (bHybridSubsurfaceRead).
    bool writeReservoir(ReSTIRPass pass, const Dispatch& d, std::span<const int32_t> channels, uint32_t width,
                        uint32_t height, HalfResult result) const;
    // Whether a write is given channels it can lay light in: one or two, the first not
    // negative (the radiance layer the light goes into).
    static bool writesChannels(std::span<const int32_t> channels)
    {
        return !channels.empty() && channels.size() <= 2 && channels[0] >= 0;
    }

    // The transmission samples (`sample`: one a pixel beside its direct-light reservoir,
    // its path's end and light, in the GI samples' form) written as light into the output's transmission texture (slot
    // `FrameBackingHybrid::kTransmissionSlot`, cleared first) at width x height, for the
    // first hits that let light through: a pixel that traced this frame its own sample's,
    // one off the frame's pattern (the binder binds it) one drawn among its traced
    // neighbours' on the same sub-mesh. `seed` varies the draw; `shaderPass` names the
    // light's kind (3, the transmitted light); nothing runs for a negative `mode` (the
    // channel the light joins) and false without the program.
    bool writeTransmissionReservoir(const Dispatch& d, uint32_t shaderPass, const rux::Buffer* sample,
                                    uint32_t width, uint32_t height, uint32_t seed, int32_t mode) const;

    static constexpr int32_t kHistoryLimit = 20;
    // Passed to every temporal and spatial pass; 0 on a frame whose scene changed.
    int32_t historyLimit = kHistoryLimit;

    // Fills the input tables from the backing, per set (the frame's parity), and keeps
    // the backing for the dispatches.
    void buildInputs(FrameBackingHybrid& backing);
    const Inputs& temporalInputs(ReSTIRPass pass, uint32_t set) const { return mTemporal[set & 1][pass & 3]; }
    const Inputs& spatialInputs(ReSTIRPass pass, bool second, uint32_t set) const
    {
        return second ? mSpatial2[set & 1][pass & 3] : mSpatial1[set & 1][pass & 3];
    }

    // A pass's extent at a resolution divisor, at least 1; compute groups of 8 across it.
    static uint32_t passExtent(uint32_t fullExtent, uint32_t divisor);
    static uint32_t groupCount(uint32_t extent) { return (extent + 7) / 8; }
    // Samples of a spatial pass: the given count on the first pass; on the second, with
    // the channel's spatial flag, at most 1 in quarter-pixel mode and 2 otherwise, else 0
    // (always 0 for subsurface, which has no second pass).
    static int32_t spatialSamples(ReSTIRPass pass, int32_t mode, bool second, int32_t count, bool spatialFlag);
    // Subsurface runs one spatial pass, the others two.
    static uint32_t spatialPassCount(ReSTIRPass pass) { return pass == Subsurface ? 1u : 2u; }

private:
    SmartReference<ShaderResource> program(Program program) const;
    // Sets the output and the program, binds the renderer's block, the traced structure
    // for the program's rays and what every pass reads; false without the program.
    bool beginPass(Program program, const Dispatch& d, uint32_t set) const;
    void endPass(const Dispatch& d) const;
    // Sets the output and program, binds the renderer's block and the reduced size.
    bool beginLowResPass(Program program, const Dispatch& d, uint32_t width, uint32_t height) const;
    void endLowResPass(uint32_t width, uint32_t height) const;
    // The reflections' write (`subsurface` null) or the subsurface light's from the
    // reservoirs `subsurface`, into `layer` of the output's radiance.
    bool writeRadianceReservoir(const Dispatch& d, int32_t layer, uint32_t width, uint32_t height, HalfResult result,
                                const rux::Buffer* subsurface) const;
    // Binds the half-resolution pair that holds `result` as the write's input.
    void bindHalfResult(HalfResult result) const;

    FrameBackingHybrid* mBacking = nullptr;
    const TraceBackend* mTraceBackend = nullptr;
    RayTracingFeatures mFeatures, mVisibilityFeatures;
    ShaderResourceDesc mDescs[ProgramCount];
    bool mDescsMade = false;
    mutable SmartReference<ShaderResource> mPrograms[ProgramCount];
    Inputs mTemporal[2][4];
    Inputs mSpatial1[2][4];
    Inputs mSpatial2[2][4];
};

}  // namespace qorv
