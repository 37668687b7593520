// The border texels' reduction to the painted size, from the cases that decide it: a map
// of the painted size keeps every texel as it is, a 4,096-texel map painted at 1,024
// texels reduces by 4, and a reduced texel whose texels mix three colours keeps them.
// The second-colour repair: exact blends find their second region colour, a minor
// colour is promoted only for a fit below 30, a group with two first colours stays.
#include "effects/ColorMaskBorderTexels.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

constexpr uint16_t kNone = GradientTexel::kNoColor;

std::vector<uint32_t> borderWords(const std::vector<GradientTexel>& texels)
{
    std::vector<uint32_t> words;
    for (const GradientTexel& t : texels) {
        words.push_back(t.position);
        words.push_back(t.colors);
    }
    return words;
}

GradientTexels borderRecord(uint32_t map, uint32_t target)
{
    GradientTexels record;
    record.mapWidth = record.mapHeight = map;
    record.targetWidth = record.targetHeight = target;
    return record;
}

TEST(ColorMaskBorderTexels, AMapOfThePaintedSizeKeepsEveryTexel)
{
    const std::vector<GradientTexel> texels = {GradientTexel::make(3, 4, 0, 1), GradientTexel::make(5, 6, 2, kNone),
                                               GradientTexel::make(7, 8, kNone, kNone)};
    GradientTexels record = borderRecord(512, 512);
    record.reduce(borderWords(texels), 512, 512);
    EXPECT_EQ(record.scaleX, 1u);
    EXPECT_EQ(record.downscaledWidth, 512u);
    EXPECT_EQ(record.downscaled, texels) << "missing colours included";
    EXPECT_EQ(record.full, texels);
    ASSERT_EQ(record.ambiguous.size(), 3u);
    for (const auto& list : record.ambiguous)
        EXPECT_TRUE(list.empty());

    // A loaded texture smaller than the target caps it.
    GradientTexels capped = borderRecord(512, 512);
    capped.reduce(borderWords(texels), 256, 256);
    EXPECT_EQ(capped.scaleX, 2u);
    EXPECT_EQ(capped.downscaledHeight, 256u);
}

TEST(ColorMaskBorderTexels, ReducedTexelsTakeTheirTwoMostFrequentColours)
{
    const std::vector<GradientTexel> texels = {
        // Downscaled texel (1, 2): colours 0 and 1 only.
        GradientTexel::make(5, 9, 0, 1), GradientTexel::make(6, 10, 1, 0), GradientTexel::make(7, 8, 1, 1),
        // Texels with a missing colour are left out.
        GradientTexel::make(4, 8, 3, kNone),
        // Downscaled texel (0, 0): colours 2 (three times), 3 (twice), 4 (once).
        GradientTexel::make(1, 1, 3, 2), GradientTexel::make(2, 2, 2, 4), GradientTexel::make(3, 3, 2, 3),
        // Downscaled texel (2, 0): one colour.
        GradientTexel::make(9, 0, 5, 5),
    };
    GradientTexels record = borderRecord(4096, 1024);
    record.reduce(borderWords(texels), 4096, 4096);
    EXPECT_EQ(record.scaleX, 4u);
    EXPECT_EQ(record.scaleY, 4u);
    EXPECT_EQ(record.downscaledWidth, 1024u);
    EXPECT_EQ(record.downscaledHeight, 1024u);
    const std::vector<GradientTexel> expected = {GradientTexel::make(1, 2, 1, 0), GradientTexel::make(0, 0, 2, 3),
                                                 GradientTexel::make(2, 0, 5, 5)};
    EXPECT_EQ(record.downscaled, expected);
    ASSERT_EQ(record.ambiguous.size(), 3u);
    EXPECT_TRUE(record.ambiguous[0].empty());
    EXPECT_EQ(record.ambiguous[1], (std::vector<GradientTexel>(texels.begin() + 4, texels.begin() + 7)))
        << "three colours: the map texels stay";
    EXPECT_TRUE(record.ambiguous[2].empty());
    EXPECT_EQ(record.full, texels);
}

TEST(ColorMaskBorderTexels, ResetAndDegenerateSizes)
{
    GradientTexels record = borderRecord(64, 0);
    record.reduce(borderWords({GradientTexel::make(1, 1, 0, 1)}), 0, 64);
    EXPECT_EQ(record.scaleX, 64u) << "a zero target counts as 1";
    EXPECT_EQ(record.downscaledWidth, 1u);
    EXPECT_EQ(record.downscaled.size(), 1u);
    record.reduce({1u, 2u, 3u}, 64, 64); // an odd last word is ignored
    EXPECT_EQ(record.full.size(), 1u);
    record.reset(false);
    EXPECT_EQ(record.full.size(), 1u);
    EXPECT_EQ(record.mapWidth, 1u);
    record.reset(true);
    EXPECT_TRUE(record.full.empty() && record.downscaled.empty() && record.ambiguous.empty());
}

TEST(ColorMaskBorderTexels, RepairFindsTheSecondColourOfBlendedGroups)
{
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f);
    struct Case {
        const char* what;
        std::vector<GradientTexel> texels;
        vec4 sampled; // every texel of the map
        std::vector<uint16_t> expectedSeconds;
        size_t primaries, minors; // after the repair
    };
    const Case cases[] = {
        {"halfway between red and blue",
         {GradientTexel::make(10, 10, 0, kNone), GradientTexel::make(11, 11, 0, 0), GradientTexel::make(12, 11, 0, kNone)},
         vec4(0.5f, 0.0f, 0.5f, 1.0f), {1, 1, 1}, 2, 1},
        {"halfway between red and the minor green: promoted",
         {GradientTexel::make(10, 10, 0, kNone), GradientTexel::make(11, 10, 0, kNone)},
         vec4(0.5f, 0.5f, 0.0f, 1.0f), {2, 2}, 3, 0},
        {"no blend explains it below 30",
         {GradientTexel::make(10, 10, 0, kNone)}, vec4(0.5f, 0.5f, 0.5f, 1.0f), {kNone}, 2, 1},
        {"two first colours in one group",
         {GradientTexel::make(10, 10, 0, kNone), GradientTexel::make(11, 11, 1, kNone)},
         vec4(0.5f, 0.0f, 0.5f, 1.0f), {kNone, kNone}, 2, 1},
        {"apart, each group on its own",
         {GradientTexel::make(10, 10, 0, kNone), GradientTexel::make(20, 20, 1, kNone)},
         vec4(0.5f, 0.0f, 0.5f, 1.0f), {1, 0}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BorderPaletteColor> primary = {{red, false}, {blue, false}};
        std::vector<BorderPaletteColor> minor = {{green, true}};
        std::vector<uint32_t> words = borderWords(c.texels);
        const vec4 sampled = c.sampled;
        repairGradientTexelColors(words, 64, 64, [sampled](uint32_t, uint32_t) { return sampled; }, false, primary,
                                  minor);
        ASSERT_EQ(words.size(), c.texels.size() * 2);
        for (size_t i = 0; i < c.texels.size(); ++i) {
            const GradientTexel t{words[2 * i], words[2 * i + 1]};
            EXPECT_EQ(t.position, c.texels[i].position);
            EXPECT_EQ(t.first(), c.texels[i].first());
            EXPECT_EQ(t.second(), c.expectedSeconds[i] == kNone ? c.texels[i].second() : c.expectedSeconds[i]) << i;
        }
        EXPECT_EQ(primary.size(), c.primaries);
        EXPECT_EQ(minor.size(), c.minors);
        if (c.primaries == 3) {
            EXPECT_EQ(primary[2].color, green);
            EXPECT_TRUE(primary[2].minor) << "a promoted colour keeps its flag";
        }
    }
}

} // namespace
} // namespace qorv
