/*
 * Pins down what AtrousWaveletFilter derives from a Setting: source path, exact define order,
 * whether the passes run, and the step widths. Define lists are flattened to strings by
 * atrousDefineNames, so that one vector comparison covers names, values and order. The first test
 * goes through the five filter types and then a setting with its flags on; the second changes one
 * Setting step by step, so its later checks depend on the earlier assignments.
 */
#include "render/hybrid/AtrousWaveletFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// A define with a value becomes name=value, such as FILTER_RADIUS=5, and one without stays a bare
// name, such as JITTERING.
std::vector<std::string> atrousDefineNames(const ShaderResourceDesc& d)
{
    std::vector<std::string> names;
    for (const ShaderResourceDesc::Define& define : d.defines)
        names.push_back(define.value.empty() ? define.name : define.name + "=" + define.value);
    return names;
}

TEST(AtrousWaveletFilterTest, ProgramsFollowTheSetting)
{
    using F = AtrousWaveletFilter;
    struct Case {
        int32_t type;
        bool refraction;
        const char* path;
        std::vector<std::string> filter;
        std::vector<std::string> variance;
    };
    // With refraction set, direct and indirect radiance expect HAS_REFRACTION second in both
    // lists, while specular expects it in the variance list alone, after the radius.
    const Case cases[] = {
        {F::Generic, false, "data/shader/post/atrousWaveletFilter.comp",
         {"USE_TEXARRAY", "USE_VARIANCE", "FILTER_RADIUS=5"},
         {"USE_TEXARRAY", "USE_VARIANCE", "VARIANCE_RADIUS=3", "VARIANCE_ESTIMATE_FILTER"}},
        {F::DirectRadiance, true, "data/shader/post/atrousWaveletFilterRadiance.comp",
         {"DIRECT_RADIANCE", "HAS_REFRACTION", "JITTERING", "USE_TEXARRAY", "USE_VARIANCE", "FILTER_RADIUS=5"},
         {"DIRECT_RADIANCE", "HAS_REFRACTION", "JITTERING", "USE_TEXARRAY", "USE_VARIANCE", "VARIANCE_RADIUS=3"}},
        {F::IndirectRadiance, true, "data/shader/post/atrousWaveletFilterRadiance.comp",
         {"INDIRECT_RADIANCE", "HAS_REFRACTION", "JITTERING", "USE_TEXARRAY", "USE_VARIANCE", "FILTER_RADIUS=5"},
         {"INDIRECT_RADIANCE", "HAS_REFRACTION", "JITTERING", "USE_TEXARRAY", "USE_VARIANCE", "VARIANCE_RADIUS=3",
          "VARIANCE_ESTIMATE_FILTER"}},
        {F::SpecularRadiance, true, "data/shader/post/atrousWaveletFilterRadiance.comp",
         {"SPECULAR_RADIANCE", "JITTERING", "USE_TEXARRAY", "USE_VARIANCE", "FILTER_RADIUS=5"},
         {"SPECULAR_RADIANCE", "JITTERING", "USE_TEXARRAY", "USE_VARIANCE", "VARIANCE_RADIUS=3", "HAS_REFRACTION",
          "VARIANCE_ESTIMATE_FILTER"}},
        // Gradients filter with radius 2 whatever the setting says, and never jitter.
        {F::Gradient, false, "data/shader/post/atrousWaveletFilterGradient.comp",
         {"USE_TEXARRAY", "USE_VARIANCE", "FILTER_RADIUS=2"},
         {"USE_TEXARRAY", "USE_VARIANCE", "VARIANCE_RADIUS=3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        F::Setting s;
        s.type = c.type;
        s.hasRefraction = c.refraction;
        s.useTexArray = s.useVariance = s.varianceEstimation = true;
        // Differs from the default of 2, so the gradient case can show that its radius is fixed
        // and not taken from here.
        s.filterRadius = 5;
        const F::Program filter = F::filterProgram(s);
        EXPECT_EQ(filter.path, c.path);
        EXPECT_EQ(atrousDefineNames(filter.desc), c.filter);
        F::Program variance;
        // Asserted, since the checks below read variance, which a false return leaves unfilled.
        ASSERT_TRUE(F::varianceProgram(s, variance));
        EXPECT_EQ(variance.path, "data/shader/post/varianceEstimation.comp");
        EXPECT_EQ(atrousDefineNames(variance.desc), c.variance);
        s.varianceEstimation = false;
        EXPECT_FALSE(F::varianceProgram(s, variance));
    }

    // Every flag, in its fixed order.
    F::Setting all;
    // The type stays Generic and the radius keeps its default, hence no radiance define, no
    // JITTERING and FILTER_RADIUS=2 at the end.
    all.grayscale = all.useTexArray = all.useVariance = all.radiusReduction = true;
    all.hairStrands = all.highResolutionNormals = all.advancedBlending = true;
    EXPECT_EQ(atrousDefineNames(F::filterProgram(all).desc),
              (std::vector<std::string>{"GRAYSCALE", "USE_TEXARRAY", "USE_VARIANCE", "RADIUS_REDUCTION",
                                        "HAIR_STRANDS", "HIGH_RESOLUTION_NORMAL_GBUFFER", "ADVAMCED_FILTER_BLENDING",
                                        "FILTER_RADIUS=2"}));
}

TEST(AtrousWaveletFilterTest, WhatRunsAndTheStepWidths)
{
    using F = AtrousWaveletFilter;
    // channel starts at 0, which counts as on: filterRuns turns a channel away when it is
    // negative.
    F::Setting s;
    s.useTexArray = true;
    s.varianceEstimation = true;
    EXPECT_TRUE(F::filterRuns(s));
    EXPECT_TRUE(F::varianceRuns(s));
    s.channel = -1;  // a channel that is off runs nothing
    EXPECT_FALSE(F::filterRuns(s));
    EXPECT_FALSE(F::varianceRuns(s));
    s.channel = 1;
    s.varianceEstimation = false;
    EXPECT_TRUE(F::filterRuns(s));
    EXPECT_FALSE(F::varianceRuns(s));
    // Even with a valid channel, the filter needs the texture array path.
    s.useTexArray = false;
    EXPECT_FALSE(F::filterRuns(s));
    const uint32_t steps[F::kIterations] = {1, 2, 4, 8, 16};
    for (uint32_t i = 0; i < F::kIterations; ++i)
        EXPECT_EQ(F::stepWidth(i), steps[i]);
}

}  // namespace
}  // namespace qorv
