/*
 * Checks two sides of ASVGFFilter: the static table of textures each wavelet level reads and
 * writes, and the settings that configure and updateMinTemporalAlpha leave in the reprojection and
 * filter arrays. The first test walks the table as the data flows, carrying one level's outputs
 * into the next level's expected inputs. The second configures a fresh filter for each of three
 * trace modes, then changes the temporal alpha twice on one more instance.
 */
#include "render/hybrid/ASVGFFilter.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(ASVGFFilterTest, WaveletLevelsChainFromTheVarianceToTheResult)
{
    // Every channel starts from the variance estimation's S1/M1, each level reads what
    // the one before wrote, and the first level's S0/M0 stays as next frame's history.
    const uint32_t finalSvgf[3] = {2, 1, 1};
    for (uint32_t channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        // Index 1 for both, since the variance output of the hybrid frame backing writes svgf[1]
        // and moments[1]; level 0 has to pick up exactly those.
        uint32_t svgf = 1, moments = 1;
        for (uint32_t i = 0; i < AtrousWaveletFilter::kIterations; ++i) {
            const ASVGFFilter::Level& l = ASVGFFilter::level(channel, i);
            EXPECT_EQ(l.readSvgf, svgf) << i;
            EXPECT_EQ(l.readMoments, moments) << i;
            // Reading and writing one texture in the same level would let a pixel pick up
            // neighbours already filtered. With level 0 writing 0 and later levels barred from 0,
            // three textures leave one order: channel 0 writes 0, 1, 2, 1, 2 and the other two
            // write 0, 2, 1, 2, 1.
            EXPECT_NE(l.writeSvgf, l.readSvgf) << i;
            svgf = l.writeSvgf;
            moments = l.writeMoments;
            if (i > 0) {
                EXPECT_NE(l.writeSvgf, 0u) << "level " << i << " overwrites the history";
            }
        }
        EXPECT_EQ(ASVGFFilter::level(channel, 0).writeSvgf, 0u);
        EXPECT_EQ(ASVGFFilter::level(channel, 0).writeMoments, 0u);
        EXPECT_EQ(svgf, finalSvgf[channel]);
    }
}

TEST(ASVGFFilterTest, SettingsFollowTheFrameChoices)
{
    struct Case {
        int32_t mode;
        bool combine;
        bool directRadiusReduction, directHighResNormals, directBlending, giLowRes;
    };
    // Columns as in Case. advancedBlending is requested for each mode below, yet mode 2 expects no
    // direct blending; it is also the one mode that expects high-resolution normals.
    const Case cases[] = {
        {0, true, true, false, true, true},
        {1, true, false, false, true, false},
        {2, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASVGFFilter f;
        ASVGFFilter::Choices choices;
        choices.traceMode = c.mode;
        choices.combineDirectSpecular = c.combine;
        choices.refraction = true;
        choices.hairStrands = true;
        choices.advancedBlending = true;
        f.configure(choices);

        EXPECT_EQ(f.reprojection[0].type, TemporalReprojection::Direct);
        EXPECT_EQ(f.reprojection[1].type, TemporalReprojection::DiffuseGI);
        EXPECT_EQ(f.reprojection[2].type, TemporalReprojection::Specular);
        EXPECT_TRUE(f.reprojection[0].antiLag);
        EXPECT_FALSE(f.reprojection[1].antiLag);
        EXPECT_TRUE(f.reprojection[2].antiLag);
        // Refraction is switched on above, so these two lines show that it reaches diffuse GI and
        // is held back from specular.
        EXPECT_TRUE(f.reprojection[1].hasRefraction);
        EXPECT_FALSE(f.reprojection[2].hasRefraction);
        EXPECT_EQ(f.reprojection[2].historyDivisor, -1);

        const AtrousWaveletFilter::Setting& direct = f.filter[0];
        EXPECT_EQ(direct.type, AtrousWaveletFilter::DirectRadiance);
        EXPECT_EQ(direct.combineDirectSpecular, c.combine);
        EXPECT_EQ(direct.radiusReduction, c.directRadiusReduction);
        EXPECT_EQ(direct.highResolutionNormals, c.directHighResNormals);
        EXPECT_EQ(direct.advancedBlending, c.directBlending);
        EXPECT_FALSE(direct.hairStrands);
        EXPECT_EQ(f.filter[1].type, AtrousWaveletFilter::IndirectRadiance);
        EXPECT_TRUE(f.filter[1].radiusReduction);
        EXPECT_EQ(f.filter[1].lowResolution, c.giLowRes);
        EXPECT_FALSE(f.filter[1].advancedBlending);
        EXPECT_EQ(f.filter[2].type, AtrousWaveletFilter::SpecularRadiance);
        EXPECT_FALSE(f.filter[2].hasRefraction);
        EXPECT_TRUE(f.filter[2].hairStrands);
        for (const AtrousWaveletFilter::Setting& s : f.filter) {
            EXPECT_TRUE(s.useVariance && s.useTexArray && s.varianceEstimation);
            EXPECT_EQ(s.filterRadius, 2);
            EXPECT_EQ(s.varianceRadius, 3);
        }
    }

    // A frame whose scene changed: every reprojection binds 0.9, the next frame 0 again.
    ASVGFFilter f;
    f.configure(ASVGFFilter::Choices());
    f.updateMinTemporalAlpha(0.9f);
    for (const TemporalReprojection::Setting& r : f.reprojection)
        EXPECT_FLOAT_EQ(r.minTemporalAlpha, 0.9f);
    f.updateMinTemporalAlpha(0.0f);
    for (const TemporalReprojection::Setting& r : f.reprojection)
        EXPECT_FLOAT_EQ(r.minTemporalAlpha, 0.0f);
}

}  // namespace
}  // namespace qorv
