/*
 * Checks the define list of each reprojection type, the output set each one writes and the history
 * cap. The expected lists adapt to the render context, because the backing's radiance define
 * depends on it.
 */
#include "render/hybrid/TemporalReprojection.h"

#include "render/hybrid/FrameBackingHybrid.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

std::vector<std::string> reprojectionDefineNames(const ShaderResourceDesc& d)
{
    std::vector<std::string> names;
    for (const auto& define : d.defines)
        names.push_back(define.name);
    return names;
}

TEST(TemporalReprojectionTest, ProgramOutputAndHistoryCap)
{
    using T = TemporalReprojection;
    // Read once from the live context, so the test holds whether or not radiance is kept in
    // textures.
    const bool textures = rux::Render::getContext().radianceTextures;
    // Joins the defines expected before and after the backing's own, with RT_RADIANCE_TEXTURE
    // between them when textures are in use.
    auto withRadiance = [textures](std::vector<std::string> before, std::vector<std::string> after) {
        if (textures)
            before.push_back("RT_RADIANCE_TEXTURE");
        before.insert(before.end(), after.begin(), after.end());
        return before;
    };
    struct Case {
        int32_t type;
        bool antiLag, refraction, blending;
        std::vector<std::string> defines;
    };
    // Type 7 is no known type: programDesc then adds no type define, and only the backing's part
    // is left.
    const Case cases[] = {
        {T::Direct, true, false, false, withRadiance({"ANTI_LAG"}, {"DIRECT_REPROJECTION"})},
        {T::DiffuseGI, false, true, false,
         withRadiance({"HAS_REFRACTION"}, {"DIFFUSE_GI_REPROJECTION", "NEIGHBORHOOD_CLAMPING"})},
        {T::Specular, true, true, true,
         withRadiance({"ANTI_LAG", "HAS_REFRACTION", "ADVAMCED_FILTER_BLENDING"},
                      {"SPECULAR_REPROJECTION", "NEIGHBORHOOD_CLAMPING", "BILINEAR_FILTER"})},
        {7, false, false, false, withRadiance({}, {})},
    };
    for (const Case& c : cases) {
        T::Setting s;
        s.type = c.type;
        s.antiLag = c.antiLag;
        s.hasRefraction = c.refraction;
        s.advancedBlending = c.blending;
        EXPECT_EQ(reprojectionDefineNames(T::programDesc(s)), c.defines) << c.type;
    }

    FrameBackingHybrid b;
    T::Setting s;
    // An untouched setting is Direct on channel 0, which runs and writes set 0.
    EXPECT_EQ(T::output(b, s), &b.temporalReprojectionOutput[0]);
    s.type = T::DiffuseGI;
    EXPECT_EQ(T::output(b, s), &b.temporalReprojectionOutput[0]);
    s.type = T::Specular;
    EXPECT_EQ(T::output(b, s), &b.temporalReprojectionOutput[1]);
    // A type beyond Specular does not run, so there is no output even with a valid channel.
    s.type = 5;
    EXPECT_EQ(T::output(b, s), nullptr);
    s.type = T::Direct;
    s.channel = -1;  // a channel that is off does nothing
    EXPECT_FALSE(T::runs(s));
    EXPECT_EQ(T::output(b, s), nullptr);

    struct CapCase {
        int32_t frames;
        float cap;
    };
    // Covers odd counts, which round down, a count of 1 that leaves no history, the upper limit of
    // 24 and a negative count.
    for (const CapCase& c : {CapCase{49, 24.0f}, CapCase{30, 15.0f}, CapCase{1, 0.0f}, CapCase{256, 24.0f},
                             CapCase{-4, 0.0f}})
        EXPECT_EQ(T::historyCap(c.frames), c.cap) << c.frames;
}

}  // namespace
}  // namespace qorv
