#include "render/hybrid/ReservoirResampler.h"

#include "render/hybrid/FrameBackingHybrid.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using RR = ReservoirResampler;

TEST(ReservoirResamplerTest, PassExtentsAndGroups)
{
    struct Case {
        uint32_t full, divisor, extent, groups;
    };
    const Case cases[] = {
        {17, 1, 17, 3}, {16, 1, 16, 2}, {17, 2, 8, 1}, {9, 2, 4, 1},
        {5, 8, 1, 1},   // a divisor beyond the width: one column
        {64, 0, 64, 8},  // no divisor counts as 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RR::passExtent(c.full, c.divisor), c.extent) << c.full << "/" << c.divisor;
        EXPECT_EQ(RR::groupCount(RR::passExtent(c.full, c.divisor)), c.groups) << c.full << "/" << c.divisor;
    }
}

TEST(ReservoirResamplerTest, SpatialSampleCountsAndPrograms)
{
    struct SampleCase {
        RR::ReSTIRPass pass;
        int32_t mode;
        bool second;
        int32_t count;
        bool flag;
        int32_t samples;
    };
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

    struct ProgramCase {
        RR::ReSTIRPass pass;
        int32_t mode;
        bool second;
        RR::SpatialProgram program;
    };
    const ProgramCase programs[] = {
        {RR::DiffuseGI, RR::QuarterPixel, false, RR::SpatialProgram::GI1},
        {RR::DiffuseGI, RR::Checkerboard, true, RR::SpatialProgram::GI2Checkerboard},
        {RR::DiffuseGI, RR::FullResolution, true, RR::SpatialProgram::GI2},
        {RR::DiffuseGI, RR::QuarterPixel, true, RR::SpatialProgram::GI2QuarterPixel},
        {RR::Specular, RR::Checkerboard, false, RR::SpatialProgram::Specular1},
        {RR::Specular, RR::FullResolution, true, RR::SpatialProgram::Specular2},
        {RR::Specular, RR::QuarterPixel, true, RR::SpatialProgram::Specular2Checkerboard},
        {RR::Subsurface, RR::FullResolution, false, RR::SpatialProgram::Subsurface},
        {RR::Subsurface, RR::FullResolution, true, RR::SpatialProgram::None},
        {RR::Direct, RR::FullResolution, false, RR::SpatialProgram::None},
    };
    for (const ProgramCase& c : programs)
        EXPECT_EQ(RR::spatialProgram(c.pass, c.mode, c.second), c.program)
            << c.pass << " mode " << c.mode << " second " << c.second;
    EXPECT_EQ(RR::spatialPassCount(RR::Subsurface), 1u);
    EXPECT_EQ(RR::spatialPassCount(RR::DiffuseGI), 2u);
    EXPECT_EQ(RR::spatialPassCount(RR::Specular), 2u);
}

TEST(ReservoirResamplerTest, InputAndOutputTablesNameTheBackingsReservoirs)
{
    FrameBackingHybrid b;
    RR r;
    EXPECT_EQ(r.historyLimit, 20);
    r.buildInputs(b);

    const RR::Inputs& giTemporal = r.temporalInputs(RR::DiffuseGI);
    EXPECT_EQ(giTemporal.reservoir, &b.restirDownsample0);
    EXPECT_EQ(giTemporal.history, &b.restirGIHistory);
    EXPECT_EQ(giTemporal.sample, &b.restirDownsample1);
    EXPECT_EQ(giTemporal.historySample, &b.restirGISampleHistory);
    EXPECT_EQ(r.temporalInputs(RR::Specular).historySample, &b.restirSpecularSampleHistory);
    EXPECT_EQ(r.spatialInputs(RR::Specular, false).history, &b.restirTemp0);
    EXPECT_EQ(r.spatialInputs(RR::DiffuseGI, false).historySample, &b.restirTemp1);
    EXPECT_EQ(r.spatialInputs(RR::Specular, true).reservoir, &b.restirSpecularHistory);
    EXPECT_EQ(r.spatialInputs(RR::DiffuseGI, true).sample, &b.restirGISampleHistory);
    const RR::Inputs& sss = r.temporalInputs(RR::Subsurface);
    EXPECT_EQ(sss.reservoir, &b.restirSSS);
    EXPECT_EQ(sss.history, &b.restirSSSHistory);
    EXPECT_EQ(sss.sample, nullptr);
    EXPECT_EQ(r.spatialInputs(RR::Subsurface, false).history, &b.restirSSSTemporary);
    EXPECT_EQ(r.spatialInputs(RR::Subsurface, true).reservoir, nullptr);
    EXPECT_EQ(r.temporalInputs(RR::Direct).reservoir, nullptr);

    // Direct lighting ends in the history set; GI and specular in their current sets.
    EXPECT_EQ(RR::temporalOutput(b, RR::Direct), &b.directTemporalOutput);
    EXPECT_EQ(RR::spatialOutput(b, RR::Direct, false), &b.directHistoryOutput);
    EXPECT_EQ(RR::temporalOutput(b, RR::Subsurface), &b.sssTemporaryOutput);
    EXPECT_EQ(RR::spatialOutput(b, RR::Subsurface, false), &b.sssHistoryOutput);
    EXPECT_EQ(RR::spatialOutput(b, RR::Subsurface, true), nullptr);
    EXPECT_EQ(RR::temporalOutput(b, RR::DiffuseGI), &b.giTemporalOutput);
    EXPECT_EQ(RR::spatialOutput(b, RR::DiffuseGI, false), &b.giHistoryOutput);
    EXPECT_EQ(RR::spatialOutput(b, RR::DiffuseGI, true), &b.giOutput);
    EXPECT_EQ(RR::temporalOutput(b, RR::Specular), &b.specularTemporalOutput);
    EXPECT_EQ(RR::spatialOutput(b, RR::Specular, false), &b.specularHistoryOutput);
    EXPECT_EQ(RR::spatialOutput(b, RR::Specular, true), &b.specularOutput);
}

}  // namespace
}  // namespace qorv
