/*
 * Checks the parts of the resampler that need no graphics device: its size and count arithmetic,
 * its choice of programs, the descriptions it makes for them and its tables of buffer pointers.
 * The tests are tables of cases walked by a loop, with the failing case named in the message.
 * Arithmetic and program choice are static calls, so those tests build no resampler. The last two
 * need an instance and a filling call first, `buildTraceShaders` before descriptions are read and
 * `buildInputs` before tables are. No dispatch runs, and the one program asked for is requested
 * before descriptions exist.
 */
#include "render/hybrid/ReservoirResampler.h"

#include "render/hybrid/FrameBackingHybrid.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace qorv {
namespace {

using RR = ReservoirResampler;

// The extent divides rounding down and the group count rounds up, so a pass never gets zero groups
// and a partly filled last group still runs.
TEST(ReservoirResamplerTest, PassExtentsAndGroups)
{
    struct Case {
        uint32_t full, divisor, extent, groups;
    };
    // 17 pixels at divisor 1 need (17 + 7) / 8 = 3 groups, the third covering a single pixel,
    // while 16 fit exactly in 2. At divisor 2, 17 becomes 8 and the odd pixel is dropped, leaving
    // 1 group.
    const Case cases[] = {
        {17, 1, 17, 3}, {16, 1, 16, 2}, {17, 2, 8, 1}, {9, 2, 4, 1},
        {5, 8, 1, 1},   // a divisor beyond the width: one column
        {64, 0, 64, 8},  // no divisor counts as 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RR::passExtent(c.full, c.divisor), c.extent) << c.full << "/" << c.divisor;
        // The group count is fed from the computed extent, as a dispatch would chain them, so a
        // wrong extent can fail both checks of a row.
        EXPECT_EQ(RR::groupCount(RR::passExtent(c.full, c.divisor)), c.groups) << c.full << "/" << c.divisor;
    }
}

// The write's channel list: the light goes into the first channel's layer, so a list
// without one, or one naming no layer, lays nothing; more than two is not a list the
// frame passes.
TEST(ReservoirResamplerTest, TheWriteTakesOneOrTwoChannelsFromALayer)
{
    struct Case {
        std::vector<int32_t> channels;
        bool writes;
    };
    // Only the first entry's sign matters: {0, -1} writes, while {-1, 1} does not although its
    // second channel is valid. {0, 1, 2} is turned down for its length alone.
    const Case cases[] = {
        {{}, false},       {{0}, true},        {{2}, true},         {{0, 1}, true},
        {{-1}, false},     {{-1, 1}, false},   {{0, -1}, true},     {{0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        // The channels are spelled out for the failure message; an empty list leaves nothing after
        // the word "channels".
        std::string list;
        for (const int32_t i : c.channels)
            list += std::to_string(i) + " ";
        EXPECT_EQ(RR::writesChannels(c.channels), c.writes) << "channels " << list;
    }
}

// Sample counts and program choice take the same pass, mode and iteration, so a change to how a
// mode is treated usually has to be made in both tables.
TEST(ReservoirResamplerTest, SpatialSampleCountsAndPrograms)
{
    struct SampleCase {
        RR::ReSTIRPass pass;
        int32_t mode;
        bool second;
        int32_t count;
        // The channel's spatial flag, which gates the second iteration only.
        bool flag;
        int32_t samples;
    };
    // On a second pass the count is capped, not replaced: 4 asked for becomes 2 at full resolution
    // and 1 in quarter-pixel mode, but 1 asked for stays 1. Without the flag it falls to 0. A
    // first pass keeps its 4 even with the flag off, and subsurface gives 0 on a second pass even
    // with it on.
    const SampleCase samples[] = {
        {RR::DiffuseGI, RR::QuarterPixel, true, 4, true, 1},
        {RR::DiffuseGI, RR::FullResolution, true, 4, true, 2},
        {RR::DiffuseGI, RR::Checkerboard, true, 4, true, 2},
        {RR::DiffuseGI, RR::FullResolution, true, 4, false, 0},
        {RR::DiffuseGI, RR::FullResolution, true, 1, true, 1},
        {RR::DiffuseGI, RR::QuarterPixel, false, 4, false, 4},
        {RR::Specular, RR::FullResolution, true, 3, true, 2},
        {RR::Subsurface, RR::FullResolution, true, 4, true, 0},
        {RR::Subsurface, RR::FullResolution, false, 4, true, 4},
    };
    for (const SampleCase& c : samples)
        EXPECT_EQ(RR::spatialSamples(c.pass, c.mode, c.second, c.count, c.flag), c.samples)
            << c.pass << " mode " << c.mode << " second " << c.second;

    // Second subsurface and direct passes have no program (ProgramCount).
    struct ProgramCase {
        RR::ReSTIRPass pass;
        int32_t mode;
        bool second;
        RR::Program program;
    };
    // The mode matters only to the second iteration: diffuse GI has a program for each of the
    // three modes, whereas specular has no quarter-pixel one and takes its checkerboard program
    // there. The first-pass rows pair different modes with the channel's one first program.
    const ProgramCase programs[] = {
        {RR::DiffuseGI, RR::QuarterPixel, false, RR::GISpatial1},
        {RR::DiffuseGI, RR::Checkerboard, true, RR::GISpatial2Checkerboard},
        {RR::DiffuseGI, RR::FullResolution, true, RR::GISpatial2},
        {RR::DiffuseGI, RR::QuarterPixel, true, RR::GISpatial2QuarterPixel},
        {RR::Specular, RR::Checkerboard, false, RR::SpecularSpatial1},
        {RR::Specular, RR::FullResolution, true, RR::SpecularSpatial2},
        {RR::Specular, RR::QuarterPixel, true, RR::SpecularSpatial2Checkerboard},
        {RR::Specular, RR::Checkerboard, true, RR::SpecularSpatial2Checkerboard},
        {RR::Subsurface, RR::FullResolution, false, RR::SubsurfaceSpatial},
        {RR::Subsurface, RR::FullResolution, true, RR::ProgramCount},
        {RR::Direct, RR::FullResolution, false, RR::DirectSpatial},
        {RR::Direct, RR::FullResolution, true, RR::ProgramCount},
    };
    // The pass is an unscoped enum, so a failure prints it as its number, for example 3 for
    // specular.
    for (const ProgramCase& c : programs)
        EXPECT_EQ(RR::spatialProgramOf(c.pass, c.mode, c.second), c.program)
            << c.pass << " mode " << c.mode << " second " << c.second;
    EXPECT_EQ(RR::spatialPassCount(RR::Subsurface), 1u);
    EXPECT_EQ(RR::spatialPassCount(RR::DiffuseGI), 2u);
    EXPECT_EQ(RR::spatialPassCount(RR::Specular), 2u);
}

// Each program's source and description: the renderer's common defines, the pass's
// define, the trace back end's, then the defines that choose the spatial pass's
// iteration and trace mode; the visibility rays' programs accept any hit in the way.
TEST(ReservoirResamplerTest, ProgramsAreMadeFromTheirOwnSourcesAndDefines)
{
    // The common define stands in for the renderer's block. Each expected list begins with it,
    // which pins that it is put ahead of the program's own defines.
    ShaderResourceDesc common;
    common.defines.emplace_back("TraceMissSky");
    RayTracingFeatures features;
    // A feature is switched on although no back end is given, so the lists below also show that
    // features alone add no define.
    features.cullBackFaces = true;
    RR r;
    // Asked for before `buildTraceShaders`, a program comes back null, which callers can test, and
    // nothing is compiled.
    EXPECT_FALSE(r.directTemporalShader(false)) << "no program before the descriptions are made";
    // Without a trace back end no trace defines join in (the previewers' case).
    r.buildTraceShaders(common, nullptr, features, true);
    // The rows give bare file names; the recipes hold the whole path, so a shader moved out of
    // this directory fails here.
    const std::string dir = "data/shader/scene/raytracing/";
    struct Case {
        RR::Program program;
        const char* source;
        std::vector<std::string> defines;
        // Whether the recipe marks the program's rays as visibility rays. Of the spatial passes
        // only subsurface's expects false.
        bool visibility;
    };
    const Case cases[] = {
        {RR::DirectTemporal, "temporalResampling.comp", {"TraceMissSky", "TEMPORAL_RESAMPLE"}, false},
        {RR::DirectTemporalSecond, "temporalResampling.comp", {"TraceMissSky", "TEMPORAL_RESAMPLE"}, false},
        {RR::DirectSpatial, "spatialResampling.comp", {"TraceMissSky", "SPATIAL_RESAMPLE"}, true},
        {RR::GITemporal, "giTemporalResampling.comp", {"TraceMissSky", "TEMPORAL_RESAMPLE"}, false},
        {RR::SpecularTemporal, "specularTemporalResampling.comp", {"TraceMissSky", "TEMPORAL_RESAMPLE"}, false},
        {RR::GISpatial1, "giSpatialResampling.comp", {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY"}, true},
        {RR::SpecularSpatial1,
         "specularSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY"},
         true},
        {RR::GISpatial2,
         "giSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY", "SPATIAL_RESAMPLE_2"},
         true},
        {RR::SpecularSpatial2,
         "specularSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY", "SPATIAL_RESAMPLE_2"},
         true},
        {RR::SpecularSpatial2Checkerboard,
         "specularSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "CHECKERBOARD"},
         true},
        {RR::GISpatial2Checkerboard,
         "giSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "CHECKERBOARD"},
         true},
        {RR::GISpatial2QuarterPixel,
         "giSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "CHECKERBOARD", "QUARTER_PIXEL"},
         true},
        {RR::SubsurfaceTemporal, "sssTemporalResampling.comp", {"TraceMissSky", "TEMPORAL_RESAMPLE"}, false},
        {RR::SubsurfaceSpatial, "sssSpatialResampling.comp", {"TraceMissSky", "SPATIAL_RESAMPLE"}, false},
        {RR::GIDownsample, "reservoirDownsample.comp", {"TraceMissSky", "RESERVOIR_GI"}, false},
        {RR::GICheckerboardResolve,
         "reservoirResolveCheckerboard.comp",
         {"TraceMissSky", "RESERVOIR_GI", "SPATIAL_RESAMPLE"},
         false},
        {RR::WriteSplitGI, "reservoirWrite.comp", {"TraceMissSky", "SPLIT_DIFFUSE_GI"}, false},
        {RR::GITemporalHalf, "giTemporalResampling.comp", {"TraceMissSky", "TEMPORAL_RESAMPLE", "HALF_RESOLUTION"}, false},
        {RR::GICopy, "reservoirCopy.comp", {"TraceMissSky", "RESERVOIR_GI"}, false},
        {RR::GISpatialHalf,
         "giSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY", "HALF_RESOLUTION"},
         true},
        {RR::GISpatial2Half,
         "giSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "HALF_RESOLUTION"},
         true},
        {RR::SpecularDownsample, "reservoirDownsample.comp", {"TraceMissSky", "RESERVOIR_SPECULAR"}, false},
        {RR::SpecularCheckerboardResolve,
         "reservoirResolveCheckerboard.comp",
         {"TraceMissSky", "RESERVOIR_SPECULAR", "SPATIAL_RESAMPLE"},
         false},
        {RR::SpecularTemporalHalf,
         "specularTemporalResampling.comp",
         {"TraceMissSky", "TEMPORAL_RESAMPLE", "HALF_RESOLUTION"},
         false},
        {RR::WriteSpecular, "reservoirWrite.comp", {"TraceMissSky", "TO_RADIANCE_OUTPUT"}, false},
        {RR::SubsurfaceCheckerboardResolve,
         "reservoirResolveSSSCheckerboard.comp",
         {"TraceMissSky", "RESERVOIR", "SPATIAL_RESAMPLE"},
         false},
        {RR::SpecularSpatialHalf,
         "specularSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY", "HALF_RESOLUTION"},
         true},
        {RR::SpecularSpatial2Half,
         "specularSpatialResampling.comp",
         {"TraceMissSky", "SPATIAL_RESAMPLE", "DIFFUSE_RAY", "SPATIAL_RESAMPLE_2", "HALF_RESOLUTION"},
         true},
        {RR::WriteTransmission, "reservoirWriteTransmission.comp", {"TraceMissSky", "RESERVOIR_GI"}, false},
    };
    // A program added to the enum without a row here stops the build. It compares counts only, so
    // a row repeated in place of another would still get through.
    static_assert(std::size(cases) == RR::ProgramCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(std::string(RR::recipe(c.program).source), dir + c.source);
        // Checked on the recipe itself, because without a back end accept-first-hit leaves no
        // trace in the defines.
        EXPECT_EQ(RR::recipe(c.program).visibility, c.visibility);
        // Names are gathered in order and compared as whole lists, so a missing, extra or moved
        // define fails. Values given to defines are not compared.
        std::vector<std::string> defines;
        for (const ShaderResourceDesc::Define& d : r.programDesc(c.program).defines)
            defines.push_back(d.name);
        EXPECT_EQ(defines, c.defines);
    }
}

// The frame binds what the tables name: per set, its own reservoirs, the other set's as
// the last frame's, and the buffer a second spatial iteration reads.
TEST(ReservoirResamplerTest, InputTablesNameTheReservoirBuffersTheFrameBinds)
{
    // The backing is declared before the resampler, so it is destroyed after it; the resampler
    // keeps a pointer to it and its tables point at the backing's own members.
    FrameBackingHybrid b;
    RR r;
    // The default history cap, read before anything is built; a frame whose scene changed sets it
    // to 0 to drop temporal reuse.
    EXPECT_EQ(r.historyLimit, 20);
    r.buildInputs(b);
    for (uint32_t set = 0; set < 2; ++set) {
        SCOPED_TRACE(set);
        // The other parity: set 0 reads set 1's reservoirs as history, and set 1 reads set 0's.
        const uint32_t last = set ^ 1u;
        struct Case {
            // Refers to the entry inside the resampler's table and copies nothing, so it is valid
            // only while `r` lives.
            const RR::Inputs& inputs;
            rux::Buffer *reservoir, *history, *sample;
        };
        // Only diffuse GI and specular swap buffers with the parity: for set 1 the GI history is
        // `giReservoirs[0]`. The direct and subsurface rows name the same buffers in both sets.
        // The second iterations of GI and specular both read `giSpatial`, so that buffer is shared
        // between the two channels. Subsurface's spatial entry stays null throughout, although the
        // pass has a program.
        const Case cases[] = {
            {r.temporalInputs(RR::Direct, set), &b.missRay, &b.directHistory, nullptr},
            {r.spatialInputs(RR::Direct, false, set), &b.missRay, nullptr, nullptr},
            {r.temporalInputs(RR::DiffuseGI, set), &b.giReservoirs[set], &b.giReservoirs[last], &b.giSample},
            {r.temporalInputs(RR::Specular, set), &b.specularReservoirs[set], &b.specularReservoirs[last],
             &b.specularSample},
            {r.spatialInputs(RR::DiffuseGI, false, set), &b.giReservoirs[set], nullptr, nullptr},
            {r.spatialInputs(RR::Specular, false, set), &b.specularReservoirs[set], nullptr, nullptr},
            {r.spatialInputs(RR::DiffuseGI, true, set), &b.giSpatial, nullptr, nullptr},
            {r.spatialInputs(RR::Specular, true, set), &b.giSpatial, nullptr, nullptr},
            {r.temporalInputs(RR::Subsurface, set), &b.sssReservoirs, &b.sssHistory, nullptr},
            {r.spatialInputs(RR::Subsurface, false, set), nullptr, nullptr, nullptr},
        };
        for (size_t k = 0; k < std::size(cases); ++k) {
            // Addresses are compared, never contents, so the buffers need hold no data. The row
            // index in the message, with the traced set, tells which entry failed.
            EXPECT_EQ(cases[k].inputs.reservoir, cases[k].reservoir) << k;
            EXPECT_EQ(cases[k].inputs.history, cases[k].history) << k;
            EXPECT_EQ(cases[k].inputs.sample, cases[k].sample) << k;
        }
    }
}

}  // namespace
}  // namespace qorv
