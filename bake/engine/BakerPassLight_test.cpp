#include "bake/engine/BakerPassLight.h"

#include "bake/engine/BakerDesc.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

TEST(BakerPassLight, EachMapConfiguresItsModeAsColourWithoutDither) {
    BakerPassLightFull full;
    BakerPassLightDiffuse diffuse;
    BakerPassLightSpecular specular;
    BakerPassLightIndirect indirect;
    const struct {
        const BakerPassLight* pass;
        const char* name;
        uint32_t mode;
    } cases[] = {{&full, "Complete Lighting", 0},
                 {&diffuse, "Diffuse Lighting", 1},
                 {&specular, "Specular Lighting", 2},
                 {&indirect, "Indirect Lighting", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pass->map.name, c.name);
        EXPECT_EQ(c.pass->lightMode, c.mode);
        EXPECT_EQ(c.pass->map.sRGB, 1);
        EXPECT_EQ(c.pass->dither, 0);
        EXPECT_EQ(c.pass->minSamples(), 16u);
    }
}

TEST(BakerPassLight, SettingsSurviveWriteAndReadButUseMaterialsDoesNot) {
    BakerPassLightIndirect source;
    source.lightSamples = 64;
    source.ignoreGroups = false;
    source.exposure = 2.5f;
    source.bounces = 12;  // typed values are stored unclamped
    source.denoiseStrength = 0.5f;
    source.indirectMode = 2;
    source.useMaterials = false;
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out);
    {
        WriteBlock block("bakemaps", writer);
        source.write(block);
        ASSERT_TRUE(block.commit());
    }
    BakerPassLightIndirect target;
    BakerPassLightFull other;  // another key: none of its fields are in the block
    for (BakerPassLight* into : {(BakerPassLight*)&target, (BakerPassLight*)&other}) {
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in);
        ReadBlock block("bakemaps", reader);
        ASSERT_TRUE(block.found());
        into->read(block);
    }
    EXPECT_EQ(target.lightSamples, 64u);
    EXPECT_FALSE(target.ignoreGroups);
    EXPECT_EQ(target.exposure, 2.5f);
    EXPECT_EQ(target.bounces, 12);
    EXPECT_EQ(target.denoiseStrength, 0.5f);
    EXPECT_EQ(target.indirectMode, 2);
    EXPECT_TRUE(target.useMaterials);
    EXPECT_EQ(other.lightSamples, 256u);
    EXPECT_EQ(other.bounces, 4);
    EXPECT_TRUE(other.ignoreGroups);
}

TEST(BakerPassLight, MapsSplitIntoTilesOfAtMost1024) {
    const struct {
        uint32_t width, height, tiles;
    } cases[] = {{1, 1, 1}, {1024, 1024, 1}, {1025, 512, 2}, {512, 3000, 3}, {4096, 4096, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(BakerPassLight::tilesPerAxis(c.width, c.height), c.tiles) << c.width << "x" << c.height;
}

TEST(BakerPassLight, TileCostAndPathTracingCalls) {
    // 4 x 256 x 4 / (2 x 16) = 128 units, over 4 tiles 32; never below 1.
    EXPECT_EQ(BakerPassLight::tileCost(4, 256, 4, 1, 2), 32);
    EXPECT_EQ(BakerPassLight::tileCost(4, 256, 4, 64, 1), 32);
    EXPECT_EQ(BakerPassLight::tileCost(1, 1, 0, 16, 4), 1);
    const struct {
        uint32_t lightSamples, samples, calls;
    } cases[] = {{16, 16, 4}, {16, 1, 4}, {64, 16, 4}, {80, 16, 5}, {256, 16, 16}, {2048, 1, 128}, {1, 64, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(BakerPassLight::renderIterations(c.lightSamples, c.samples, 16), c.calls)
            << c.lightSamples << " samples over " << c.samples;
}

TEST(BakerPassLight, GroupRunsSkipGroupsWithoutDestinationsAndStopAtExcludedOnes) {
    // d: has destinations, e: also excluded when groups are ignored, -: no destinations.
    std::vector<BakerGroup> groups(6);
    const char* kinds = "dd-ede";
    SubMeshSceneObject* anyDestination = nullptr;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (kinds[g] != '-')
            groups[g].destinations.push_back(anyDestination);
        groups[g].excludeWhenIgnoringGroups = kinds[g] == 'e';
    }
    using Runs = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(BakerPassLight::groupRuns(groups, false), (Runs{{0, 1}, {1, 2}, {3, 4}, {4, 5}, {5, 6}}));
    // The run from 0 takes in the group without destinations; an excluded group is its own run.
    EXPECT_EQ(BakerPassLight::groupRuns(groups, true), (Runs{{0, 3}, {3, 4}, {4, 5}, {5, 6}}));
}

TEST(BakerPassLight, SpinnersClampBouncesAndStepSamplesByPowersOfTwo) {
    EXPECT_EQ(BakerPassLight::clampSpinnerBounces(-1), 0);
    EXPECT_EQ(BakerPassLight::clampSpinnerBounces(5), 5);
    EXPECT_EQ(BakerPassLight::clampSpinnerBounces(9), 8);
    EXPECT_EQ(BakerPassLight::stepSamples(256, true), 512u);
    EXPECT_EQ(BakerPassLight::stepSamples(2048, true), 2048u);
    EXPECT_EQ(BakerPassLight::stepSamples(1, false), 1u);
    EXPECT_EQ(BakerPassLight::stepSamples(3, false), 1u);
}

}  // namespace
}  // namespace qorv
