/*
 * Runs the compute passes that resample light reservoirs over time and space for direct light,
 * diffuse GI, specular and subsurface, and those that downsample, resolve, copy and write them.
 * buildInputs() and buildTraceShaders() come first; until both have run, the dispatchers return
 * false. A dispatcher picks a program, opens it with beginPass() or beginLowResPass(), sets its
 * own parameters and closes with the matching end call. Programs are created on first use from the
 * descriptions buildTraceShaders() stored. A false return means nothing was dispatched, so the
 * caller can tell that no result was made.
 */
#include "render/hybrid/ReservoirResampler.h"

#include "render/TraceBackend.h"
#include "render/hybrid/FrameBackingHybrid.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>

namespace qorv {

using namespace rux::literals;

// Fills the tables that tell the passes which buffers they read, for both frame sets. The tables
// hold addresses inside `b`, so the backing must outlive them, and another backing needs another
// call before a pass runs.
void ReservoirResampler::buildInputs(FrameBackingHybrid& b)
{
    mBacking = &b;
    for (uint32_t set = 0; set < 2; ++set) {
        Inputs* const temporal = mTemporal[set];
        Inputs* const spatial1 = mSpatial1[set];
        Inputs* const spatial2 = mSpatial2[set];
        // Cleared first because several entries are not filled below, such as the second iteration
        // of direct light and subsurface.
        for (uint32_t i = 0; i < 4; ++i)
            temporal[i] = spatial1[i] = spatial2[i] = Inputs();
        temporal[Direct] = {&b.missRay, &b.directHistory, nullptr};
        spatial1[Direct] = {&b.missRay, nullptr, nullptr};
        // The two sets swap roles: with set 0 the current reservoirs are [0] and the history is
        // [1], with set 1 the reverse. The caller has to alternate `set` between frames for the
        // history to be the last frame's.
        temporal[DiffuseGI] = {&b.giReservoirs[set], &b.giReservoirs[set ^ 1u], &b.giSample};
        temporal[Specular] = {&b.specularReservoirs[set], &b.specularReservoirs[set ^ 1u], &b.specularSample};
        spatial1[DiffuseGI] = {&b.giReservoirs[set], nullptr, nullptr};
        spatial1[Specular] = {&b.specularReservoirs[set], nullptr, nullptr};
        temporal[Subsurface] = {&b.sssReservoirs, &b.sssHistory, nullptr};
        // A second iteration resamples around the first's result, which both channels keep
        // in the GI's spatial reservoirs (the reflections' before the bounce light's).
        spatial2[DiffuseGI] = spatial2[Specular] = {&b.giSpatial, nullptr, nullptr};
    }
}

// The table is indexed by Program, so its rows must stay in the enumerators' order; a row moved
// alone would give a pass the wrong shader. The first list of defines goes in before the trace
// backend prepares the shader, the second after it, and the last flag picks the visibility ray
// features. An index past the end gets row 0, so callers check for ProgramCount themselves.
const ReservoirResampler::ProgramRecipe& ReservoirResampler::recipe(Program program)
{
#define QORV_RESAMPLING "data/shader/scene/raytracing/"
    static const ProgramRecipe kRecipes[ProgramCount] = {
        {QORV_RESAMPLING "temporalResampling.comp", {"TEMPORAL_RESAMPLE"}, {}, false},
        {QORV_RESAMPLING "temporalResampling.comp", {"TEMPORAL_RESAMPLE"}, {}, false},
        {QORV_RESAMPLING "spatialResampling.comp", {"SPATIAL_RESAMPLE"}, {}, true},
        {QORV_RESAMPLING "giTemporalResampling.comp", {"TEMPORAL_RESAMPLE"}, {}, false},
        {QORV_RESAMPLING "specularTemporalResampling.comp", {"TEMPORAL_RESAMPLE"}, {}, false},
        {QORV_RESAMPLING "giSpatialResampling.comp", {"SPATIAL_RESAMPLE"}, {"DIFFUSE_RAY"}, true},
        {QORV_RESAMPLING "specularSpatialResampling.comp", {"SPATIAL_RESAMPLE"}, {"DIFFUSE_RAY"}, true},
        {QORV_RESAMPLING "giSpatialResampling.comp", {"SPATIAL_RESAMPLE"}, {"DIFFUSE_RAY", "SPATIAL_RESAMPLE_2"}, true},
        {QORV_RESAMPLING "specularSpatialResampling.comp",
         {"SPATIAL_RESAMPLE"},
         {"DIFFUSE_RAY", "SPATIAL_RESAMPLE_2"},
         true},
        {QORV_RESAMPLING "specularSpatialResampling.comp",
         {"SPATIAL_RESAMPLE"},
         {"DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "CHECKERBOARD"},
         true},
        {QORV_RESAMPLING "giSpatialResampling.comp",
         {"SPATIAL_RESAMPLE"},
         {"DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "CHECKERBOARD"},
         true},
        {QORV_RESAMPLING "giSpatialResampling.comp",
         {"SPATIAL_RESAMPLE"},
         {"DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "CHECKERBOARD", "QUARTER_PIXEL"},
         true},
        {QORV_RESAMPLING "sssTemporalResampling.comp", {"TEMPORAL_RESAMPLE"}, {}, false},
        {QORV_RESAMPLING "sssSpatialResampling.comp", {"SPATIAL_RESAMPLE"}, {}, false},
        {QORV_RESAMPLING "reservoirDownsample.comp", {"RESERVOIR_GI"}, {}, false},
        {QORV_RESAMPLING "reservoirResolveCheckerboard.comp", {"RESERVOIR_GI"}, {"SPATIAL_RESAMPLE"}, false},
        {QORV_RESAMPLING "reservoirWrite.comp", {"SPLIT_DIFFUSE_GI"}, {}, false},
        {QORV_RESAMPLING "giTemporalResampling.comp", {"TEMPORAL_RESAMPLE"}, {"HALF_RESOLUTION"}, false},
        {QORV_RESAMPLING "reservoirCopy.comp", {"RESERVOIR_GI"}, {}, false},
        {QORV_RESAMPLING "giSpatialResampling.comp", {"SPATIAL_RESAMPLE"}, {"DIFFUSE_RAY", "HALF_RESOLUTION"}, true},
        {QORV_RESAMPLING "giSpatialResampling.comp",
         {"SPATIAL_RESAMPLE"},
         {"DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "HALF_RESOLUTION"},
         true},
        {QORV_RESAMPLING "reservoirDownsample.comp", {"RESERVOIR_SPECULAR"}, {}, false},
        {QORV_RESAMPLING "reservoirResolveCheckerboard.comp", {"RESERVOIR_SPECULAR"}, {"SPATIAL_RESAMPLE"}, false},
        {QORV_RESAMPLING "specularTemporalResampling.comp", {"TEMPORAL_RESAMPLE"}, {"HALF_RESOLUTION"}, false},
        {QORV_RESAMPLING "reservoirWrite.comp", {"TO_RADIANCE_OUTPUT"}, {}, false},
        {QORV_RESAMPLING "reservoirResolveSSSCheckerboard.comp", {"RESERVOIR"}, {"SPATIAL_RESAMPLE"}, false},
        {QORV_RESAMPLING "specularSpatialResampling.comp",
         {"SPATIAL_RESAMPLE"},
         {"DIFFUSE_RAY", "HALF_RESOLUTION"},
         true},
        {QORV_RESAMPLING "specularSpatialResampling.comp",
         {"SPATIAL_RESAMPLE"},
         {"DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "HALF_RESOLUTION"},
         true},
        {QORV_RESAMPLING "reservoirWriteTransmission.comp", {"RESERVOIR_GI"}, {}, false},
    };
#undef QORV_RESAMPLING
    return kRecipes[program < ProgramCount ? program : 0];
}

// ProgramCount stands for no program: direct light and subsurface have no second iteration. A
// second GI pass in a mode other than Checkerboard or FullResolution gets the quarter-pixel
// program, and a second specular pass in a mode other than FullResolution gets the checkerboard
// one.
ReservoirResampler::Program ReservoirResampler::spatialProgramOf(ReSTIRPass pass, int32_t mode, bool second)
{
    switch (pass) {
    case Direct:
        return second ? ProgramCount : DirectSpatial;
    case DiffuseGI:
        if (!second)
            return GISpatial1;
        return mode == Checkerboard     ? GISpatial2Checkerboard
               : mode == FullResolution ? GISpatial2
                                        : GISpatial2QuarterPixel;
    case Specular:
        if (!second)
            return SpecularSpatial1;
        return mode == FullResolution ? SpecularSpatial2 : SpecularSpatial2Checkerboard;
    case Subsurface:
        return second ? ProgramCount : SubsurfaceSpatial;
    default:
        return ProgramCount;
    }
}

// Prepares a description per program without creating any. Calling it again drops the programs
// made so far, so changed features take effect on the next use. The backend pointer is kept for
// the passes that bind ray tracing, so it must stay valid; null skips both the preparation and the
// binding.
void ReservoirResampler::buildTraceShaders(const ShaderResourceDesc& common, const TraceBackend* backend,
                                           const RayTracingFeatures& features, bool visibilityFirstHit)
{
    mTraceBackend = backend;
    // Two feature sets that can differ in acceptFirstHit alone: the caller decides whether
    // visibility rays stop at their first hit, while the other programs keep the features as
    // given.
    mFeatures = mVisibilityFeatures = features;
    mVisibilityFeatures.acceptFirstHit = visibilityFirstHit;
    for (uint32_t k = 0; k < ProgramCount; ++k) {
        const ProgramRecipe& r = recipe(Program(k));
        ShaderResourceDesc d = common;
        for (const char* define : r.defines)
            if (define)
                d.defines.emplace_back(define);
        if (backend)
            backend->prepareShader(d, r.visibility ? mVisibilityFeatures : mFeatures);
        for (const char* define : r.traceDefines)
            if (define)
                d.defines.emplace_back(define);
        mDescs[k] = d;
        mPrograms[k] = nullptr;
    }
    mDescsMade = true;
}

// Creates a program on first request and keeps it; while the slot is null, a later request tries
// again. Before buildTraceShaders(), or for ProgramCount, it does nothing, which keeps the index
// in range.
void ReservoirResampler::requestProgram(Program p) const
{
    if (mDescsMade && p < ProgramCount && !mPrograms[p])
        mPrograms[p] = ShaderResource::create(recipe(p).source, mDescs[p]);
}

SmartReference<ShaderResource> ReservoirResampler::program(Program p) const
{
    requestProgram(p);
    return mDescsMade && p < ProgramCount ? mPrograms[p] : SmartReference<ShaderResource>();
}

SmartReference<ShaderResource> ReservoirResampler::directTemporalShader(bool handle) const
{
    return program(handle ? DirectTemporalSecond : DirectTemporal);
}

SmartReference<ShaderResource> ReservoirResampler::directSpatialShader() const { return program(DirectSpatial); }

SmartReference<ShaderResource> ReservoirResampler::indirectTemporalShader(ReSTIRPass pass) const
{
    return program(pass == DiffuseGI    ? GITemporal
                   : pass == Specular   ? SpecularTemporal
                   : pass == Subsurface ? SubsurfaceTemporal
                                        : ProgramCount);
}

// Direct light is refused here although spatialProgramOf() knows a program for it:
// directSpatialShader() gives that one.
SmartReference<ShaderResource> ReservoirResampler::indirectSpatialShader(ReSTIRPass pass, int32_t mode,
                                                                         bool second) const
{
    return pass == Direct ? SmartReference<ShaderResource>() : program(spatialProgramOf(pass, mode, second));
}

float ReservoirResampler::spatialRadius(uint32_t height)
{
    return std::clamp(float(height) / 32.0f, 2.0f, 16.0f);
}

// Opens a pass. On true the output, shader and shared parameters are set, and the caller must add
// its own and then call endPass(). On false nothing was bound, so the caller returns without
// ending the pass. True also means mBacking is not null, which the callers rely on.
bool ReservoirResampler::beginPass(Program p, const Dispatch& d, uint32_t set) const
{
    // The raw pointer outlives the temporary reference because mPrograms still holds the program.
    ShaderResource* s = mBacking ? program(p).get() : nullptr;
    if (!s || !s->finalize())
        return false;
    rux::Render::setOutput(d.output);
    rux::Render::setShader(&s->getShader());
    // The binder runs once output and shader are current, and before the parameters below, so a
    // value set in both places ends up as the one given here.
    if (d.binder)
        d.binder(d.binderData);
    if (mTraceBackend)
        mTraceBackend->bindRayTracing(recipe(p).visibility ? mVisibilityFeatures : mFeatures, rux::SHADER_COMPUTE);
    // Only the lowest bit of `set` counts here: set 0 reads pathState0[1] as the last frame's
    // hits, set 1 reads pathState0[0].
    rux::Render::setParam1i("uFrameSet"_sp, int32_t(set & 1u));
    // Where the last frame's hits were, for its reservoirs.
    rux::Render::setParamBuf("bHybridPrevHits"_sp, &mBacking->pathState0[(set & 1u) ^ 1u]);
    return true;
}

// Indirect arguments, when given, supply the group count; otherwise the pass covers the backing's
// full size. The output is released either way.
void ReservoirResampler::endPass(const Dispatch& d) const
{
    if (d.arguments)
        rux::Render::dispatchIndirect(d.arguments, d.argumentsOffset);
    else
        rux::Render::dispatch(groupCount(mBacking->getWidth()), groupCount(mBacking->getHeight()), 1);
    rux::Render::setOutput(nullptr);
}

namespace {

}  // namespace

bool ReservoirResampler::dispatchDirectTemporal(const Dispatch& d, bool handle, uint32_t set) const
{
    rux::ProfileGroupScope g("Temporal");
    if (!beginPass(handle ? DirectTemporalSecond : DirectTemporal, d, set))
        return false;
    rux::Render::setParam1i("uHistoryLimit"_sp, historyLimit);
    endPass(d);
    return true;
}

// A negative `samples` becomes 0, which still dispatches; the half-resolution spatial pass refuses
// it instead.
bool ReservoirResampler::dispatchDirectSpatial(const Dispatch& d, int32_t samples, uint32_t set) const
{
    rux::ProfileGroupScope g("Spatial");
    if (!beginPass(DirectSpatial, d, set))
        return false;
    rux::Render::setParam1i("uHistoryLimit"_sp, historyLimit);
    rux::Render::setParam1i("uSpatialSamples"_sp, std::max(samples, 0));
    rux::Render::setParam1i("uSpatialWrites"_sp, 0);
    // Declared by the visibility rays' body for its other passes, unread here.
    rux::Render::setParamBuf("bHybridGITemporal"_sp, spatialInputs(DiffuseGI, false, set).reservoir);
    rux::Render::setParam1f("uSpatialRadius"_sp, spatialRadius(mBacking->getHeight()));
    endPass(d);
    return true;
}

// `limit` goes to the shader unclamped as the history limit, in place of the historyLimit member
// that the direct and the full-size spatial passes use. Direct light is refused because
// dispatchDirectTemporal() handles it.
bool ReservoirResampler::dispatchIndirectTemporal(ReSTIRPass pass, const Dispatch& d, int32_t limit,
                                                  uint32_t set) const
{
    if (pass == Direct)
        return false;
    static const char* const kNames[4] = {"", "SSS Temporal", "GI Temporal", "Specular Temporal"};
    rux::ProfileGroupScope g(kNames[pass & 3]);
    if (!beginPass(pass == Specular ? SpecularTemporal : pass == Subsurface ? SubsurfaceTemporal : GITemporal, d, set))
        return false;
    const Inputs& in = temporalInputs(pass, set);
    rux::Render::setParam1i("uHistoryLimit"_sp, limit);
    // Subsurface binds its history under its own name and has no sample buffer: buildInputs()
    // leaves that entry null.
    if (pass == Subsurface) {
        rux::Render::setParamBuf("bHybridSSSPrevReservoirs"_sp, in.history);
    } else {
        rux::Render::setParamBuf("bHybridGISample"_sp, in.sample);
        rux::Render::setParamBuf("bHybridGIPrevReservoirs"_sp, in.history);
    }
    endPass(d);
    return true;
}

// A second iteration reads what the first kept, so the first has to run with `keeps` set before
// it. GI and specular share that one buffer, so one channel's two iterations must finish before
// the other channel's first overwrites it.
bool ReservoirResampler::dispatchIndirectSpatial(ReSTIRPass pass, int32_t mode, bool second, const Dispatch& d,
                                                 int32_t samples, bool keeps, uint32_t set) const
{
    // Checked before the profile scope opens, so a combination without a program, such as a second
    // subsurface iteration, leaves no empty group.
    if (pass == Direct || spatialProgramOf(pass, mode, second) == ProgramCount)
        return false;
    static const char* const kNames[4][2] = {
        {"", ""}, {"SSS Spatial", ""}, {"GI Spatial", "GI Spatial 2"}, {"Specular Spatial", "Specular Spatial 2"}};
    rux::ProfileGroupScope g(kNames[pass & 3][second ? 1 : 0]);
    if (!beginPass(spatialProgramOf(pass, mode, second), d, set))
        return false;
    rux::Render::setParam1i("uHistoryLimit"_sp, historyLimit);
    rux::Render::setParam1i("uSpatialSamples"_sp, std::max(samples, 0));
    // A second iteration is told not to keep its result, whatever `keeps` says, since that buffer
    // is its own input.
    rux::Render::setParam1i("uSpatialWrites"_sp, keeps && !second ? 1 : 0);
    rux::Render::setParamBuf("bHybridGITemporal"_sp, spatialInputs(pass, second, set).reservoir);
    rux::Render::setParam1f("uSpatialRadius"_sp, spatialRadius(mBacking->getHeight()));
    endPass(d);
    return true;
}

// The counterpart of beginPass() for a given size. It also demands an output, and it binds neither
// ray tracing nor the frame set nor the last hits, so a caller whose shader needs them binds them
// itself. On true, mBacking is not null.
bool ReservoirResampler::beginLowResPass(Program p, const Dispatch& d, uint32_t width, uint32_t height) const
{
    ShaderResource* s = mBacking ? program(p).get() : nullptr;
    if (!s || !s->finalize() || !d.output)
        return false;
    rux::Render::setOutput(d.output);
    rux::Render::setShader(&s->getShader());
    if (d.binder)
        d.binder(d.binderData);
    const int32_t size[2] = {int32_t(width), int32_t(height)};
    rux::Render::setParam2i("uLowResSize"_sp, size);
    return true;
}

// Expects the size given to beginLowResPass(), which told the shader the exact extent; the
// dispatch itself is in whole groups. Indirect arguments are not used by these passes.
void ReservoirResampler::endLowResPass(uint32_t width, uint32_t height) const
{
    rux::Render::dispatch(groupCount(width), groupCount(height), 1);
    rux::Render::setOutput(nullptr);
}

// `shaderPass` 1 is GI and 2 is specular; other values are refused. A negative `enable` turns the
// pass off, while 0 still runs it. The unnamed extents play no part.
bool ReservoirResampler::downsampleGIReservoir(uint32_t shaderPass, const Dispatch& d, uint32_t, uint32_t,
                                               uint32_t width, uint32_t height, int32_t enable) const
{
    if (enable < 0 || (shaderPass != 1 && shaderPass != 2) ||
        !beginLowResPass(shaderPass == 2 ? SpecularDownsample : GIDownsample, d, width, height))
        return false;
    endLowResPass(width, height);
    return true;
}

// Subsurface resolves through beginPass(), at the backing's size or with indirect arguments, and
// uses `set`; GI and specular run at the dispatch extent and ignore `set`.
bool ReservoirResampler::dispatchCheckerboardReservoirResolve(HybridReservoirResolvePass resolvePass, const Dispatch& d,
                                                              uint32_t, uint32_t, uint32_t dispatchWidth,
                                                              uint32_t dispatchHeight, uint32_t set) const
{
    using RP = HybridReservoirResolvePass;
    if (resolvePass == RP::Subsurface) {
        if (!beginPass(SubsurfaceCheckerboardResolve, d, set))
            return false;
        endPass(d);
        return true;
    }
    if ((resolvePass != RP::DiffuseGI && resolvePass != RP::Specular) ||
        !beginLowResPass(resolvePass == RP::Specular ? SpecularCheckerboardResolve : GICheckerboardResolve, d,
                         dispatchWidth, dispatchHeight))
        return false;
    endLowResPass(dispatchWidth, dispatchHeight);
    return true;
}

bool ReservoirResampler::dispatchHalfResolutionTemporal(ReSTIRPass pass, const Dispatch& d, int32_t limit,
                                                        uint32_t set, uint32_t width, uint32_t height) const
{
    if (pass != DiffuseGI && pass != Specular)
        return false;
    const bool specular = pass == Specular;
    rux::ProfileGroupScope g(specular ? "Specular Temporal" : "GI Temporal");
    if (!beginLowResPass(specular ? SpecularTemporalHalf : GITemporalHalf, d, width, height))
        return false;
    rux::Render::setParam1i("uHistoryLimit"_sp, std::max(limit, 0));
    rux::Render::setParamBuf("bHybridPrevHits"_sp, &mBacking->pathState0[(set & 1u) ^ 1u]);
    // Both channels read the same downsample pair but have separate histories, so the pair must
    // hold this channel's samples when the pass runs.
    rux::Render::setParamTex("tDownsample0"_sp, &mBacking->downsample0);
    rux::Render::setParamTex("tDownsample1"_sp, &mBacking->downsample1);
    rux::Render::setParamTex("tHistory0"_sp, specular ? &mBacking->specularHistory0 : &mBacking->giHistory0);
    rux::Render::setParamTex("tHistory1"_sp, specular ? &mBacking->specularHistory1 : &mBacking->giHistory1);
    endLowResPass(width, height);
    return true;
}

bool ReservoirResampler::dispatchHalfResolutionSpatial(ReSTIRPass pass, bool second, const Dispatch& d,
                                                       int32_t samples, uint32_t fullHeight, uint32_t width,
                                                       uint32_t height) const
{
    if ((pass != DiffuseGI && pass != Specular) || samples <= 0)
        return false;
    const bool specular = pass == Specular;
    static const char* const kNames[2][2] = {{"GI Spatial", "GI Spatial 2"}, {"Specular Spatial", "Specular Spatial 2"}};
    rux::ProfileGroupScope g(kNames[specular ? 1 : 0][second ? 1 : 0]);
    const Program p = specular ? (second ? SpecularSpatial2Half : SpecularSpatialHalf)
                               : (second ? GISpatial2Half : GISpatialHalf);
    if (!beginLowResPass(p, d, width, height))
        return false;
    // The four programs chosen from above are visibility recipes, so their features are bound
    // without asking the recipe.
    if (mTraceBackend)
        mTraceBackend->bindRayTracing(mVisibilityFeatures, rux::SHADER_COMPUTE);
    rux::Render::setParam1i("uSpatialSamples"_sp, samples);
    // The radius follows the full height, not the pass's: a full height of 360 gives 11.25, where
    // the half height 180 would give 5.625.
    rux::Render::setParam1f("uSpatialRadius"_sp, spatialRadius(fullHeight));
    // The first iteration reads the temporal result and the second reads the first's, so the
    // passes must run in that order.
    rux::Render::setParamTex("tResampled0"_sp, second ? &mBacking->spatial0Result : &mBacking->temp0Result);
    rux::Render::setParamTex("tResampled1"_sp, second ? &mBacking->spatial1Result : &mBacking->temp1Result);
    endLowResPass(width, height);
    return true;
}

// Copies the temporal result pair into the output the caller gives. GI and specular share that
// pair, so the copy belongs before the other channel's temporal result replaces it.
bool ReservoirResampler::copyReservoir(ReSTIRPass pass, const Dispatch& d, uint32_t width, uint32_t height) const
{
    // Both keep their history in the same form: one program copies either pair.
    if ((pass != DiffuseGI && pass != Specular) || !beginLowResPass(GICopy, d, width, height))
        return false;
    rux::Render::setParamTex("tCopy0"_sp, &mBacking->temp0Result);
    rux::Render::setParamTex("tCopy1"_sp, &mBacking->temp1Result);
    endLowResPass(width, height);
    return true;
}

// Sends a resampled result to the radiance layer named by channels[0], or returns false when
// writesChannels() declines. Specular and direct light share one path, subsurface takes the same
// path with a reservoir buffer, and GI has its own program, which accepts each kind of result.
bool ReservoirResampler::writeReservoir(ReSTIRPass pass, const Dispatch& d, std::span<const int32_t> channels,
                                        uint32_t width, uint32_t height, HalfResult result) const
{
    if (!writesChannels(channels))
        return false;
    // The downsample holds no reservoir the reflections' pixels could take on their own.
    if (pass == Specular || pass == Direct)
        return result != DownsampleMean && writeRadianceReservoir(d, channels[0], width, height, result, nullptr);
    // The spatial pass keeps its result in the history, which the copy after the write
    // makes the temporal result again.
    if (pass == Subsurface)
        return (result == TemporalResult || result == FirstSpatialResult) &&
               writeRadianceReservoir(d, channels[0], width, height, TemporalResult,
                                      result == TemporalResult ? &mBacking->sssReservoirs : &mBacking->sssHistory);
    if (pass != DiffuseGI)
        return false;
    const int32_t layer = channels[0];
    rux::ProfileGroupScope g("Write Reservoir");
    if (!beginLowResPass(WriteSplitGI, d, width, height))
        return false;
    bindHalfResult(result);
    rux::Render::setParam1i("uGILayer"_sp, layer);
    endLowResPass(width, height);
    return true;
}

bool ReservoirResampler::writeTransmissionReservoir(const Dispatch& d, uint32_t shaderPass,
                                                    const rux::Buffer* sample, uint32_t width, uint32_t height,
                                                    uint32_t seed, int32_t mode) const
{
    if (mode < 0 || !sample)
        return false;
    rux::ProfileGroupScope g("Write Transmission Reservoir");
    // The clear below works on the bound output, so it comes after this call. Its mask is the
    // first load-store bit shifted by kTransmissionSlot, which leaves the other attachments alone.
    if (!beginLowResPass(WriteTransmission, d, width, height))
        return false;
    // What an earlier frame left where no surface lets light through now never counts.
    rux::Render::clear(uint64_t(rux::CLEAR_LOADSTORE0) << FrameBackingHybrid::kTransmissionSlot, 0.0f, 0.0f, 0.0f,
                       0.0f);
    if (mTraceBackend)
        mTraceBackend->bindRayTracing(mFeatures, rux::SHADER_COMPUTE);
    rux::Render::setParam1i("uTransmissionMode"_sp, mode);
    rux::Render::setParam1i("uTransmissionPass"_sp, int32_t(shaderPass));
    // The mask drops the top bit so the signed parameter is never negative: 0xFFFFFFFF becomes
    // 0x7FFFFFFF.
    rux::Render::setParam1i("uTransmissionSeed"_sp, int32_t(seed & 0x7FFFFFFFu));
    rux::Render::setParamBuf("bHybridTransmissionRead"_sp, sample);
    endLowResPass(width, height);
    return true;
}

// A result other than the temporal or the first spatial one falls to the downsample pair, so what
// is read there depends on which pass wrote that pair last.
void ReservoirResampler::bindHalfResult(HalfResult result) const
{
    // The second spatial iteration writes into the downsample pair.
    const bool temporal = result == TemporalResult, first = result == FirstSpatialResult;
    rux::Render::setParamTex("tDownsample0"_sp, temporal ? &mBacking->temp0Result
                                                : first  ? &mBacking->spatial0Result
                                                         : &mBacking->downsample0);
    rux::Render::setParamTex("tDownsample1"_sp, temporal ? &mBacking->temp1Result
                                                : first  ? &mBacking->spatial1Result
                                                         : &mBacking->downsample1);
}

// Writes one radiance layer. A non-null `subsurface` switches the shader to that reservoir buffer;
// the half-size textures of `result` are bound in both cases.
bool ReservoirResampler::writeRadianceReservoir(const Dispatch& d, int32_t layer, uint32_t width, uint32_t height,
                                                HalfResult result, const rux::Buffer* subsurface) const
{
    rux::ProfileGroupScope g("Write Reservoir");
    if (!mBacking || !beginLowResPass(WriteSpecular, d, width, height))
        return false;
    bindHalfResult(result);
    rux::Render::setParam1i("uRadianceLayer"_sp, layer);
    rux::Render::setParam1i("uSubsurfaceWrite"_sp, subsurface ? 1 : 0);
    // Unread by the reflections' write; any reservoirs of the right form keep it bound.
    rux::Render::setParamBuf("bHybridSSSResult"_sp, subsurface ? subsurface : &mBacking->sssReservoirs);
    // Half the pass size, rounded down and at least 1, but no larger than the history: width 1921
    // gives 960, or the history width if that is smaller.
    const int32_t half[2] = {int32_t(std::min(passExtent(width, 2), mBacking->getHistoryWidth())),
                             int32_t(std::min(passExtent(height, 2), mBacking->getHistoryHeight()))};
    rux::Render::setParam2i("uHalfSize"_sp, half);
    endLowResPass(width, height);
    return true;
}

// A divisor of 0 counts as 1, and the result never falls below 1: an extent of 1 with divisor 2
// gives 1, not 0.
uint32_t ReservoirResampler::passExtent(uint32_t fullExtent, uint32_t divisor)
{
    return std::max(fullExtent / std::max(divisor, 1u), 1u);
}

// The first iteration takes the full count. The second gets at most 2, or 1 in quarter-pixel mode,
// so a count of 4 becomes 2 or 1 while a count of 1 stays. Subsurface, or a cleared flag, gives 0
// for the second.
int32_t ReservoirResampler::spatialSamples(ReSTIRPass pass, int32_t mode, bool second, int32_t count,
                                           bool spatialFlag)
{
    if (!second)
        return count;
    if (pass == Subsurface || !spatialFlag)
        return 0;
    return std::min(count, mode == QuarterPixel ? 1 : 2);
}

}  // namespace qorv
