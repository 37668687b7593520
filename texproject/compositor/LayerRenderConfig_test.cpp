// Layer render configurations: the dither seed and its stack, the dither offset the
// shaders receive, tile coordinates, and copies keeping every field.
#include "texproject/compositor/LayerRenderConfig.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// The null argument leaves the tile without a project; the code tested here needs only its
// position and UDIM flag.
PaintingTile makeConfigTestTile(int32_t u, int32_t v, bool isUDIM)
{
    PaintingTileDesc desc;
    desc.width = desc.height = 256;
    desc.tile = UDIMTile{u, v};
    return PaintingTile(desc, isUDIM, nullptr);
}

// Leaves the process-wide seed stack empty for the next test, whatever this one did.
class LayerRenderConfigTest : public ::testing::Test {
protected:
    // Clearing before as well as after keeps out a seed left by a test outside this fixture.
    void SetUp() override { LayerRenderConfig::sSeedStack.clear(); }
    void TearDown() override { LayerRenderConfig::sSeedStack.clear(); }
};

TEST_F(LayerRenderConfigTest, SeedOfTheFirstTileWithAnEmptyStack)
{
    const LayerRenderConfig config(0, ChannelFormat(4, 16, false), makeConfigTestTile(0, 0, true), 0);
    // Channel and id are 0, so the seed is 0xBEEFB015 + 33 * 1001, that is 0xBEEFB015 + 0x8109.
    EXPECT_EQ(config.seed, 0xBEF0311Eu);
    float offset[2];
    LayerRenderConfig::ditherOffset(config.seed, offset);
    // Both components come from one run of ten draws, so the second value also checks that the
    // sequence goes on instead of restarting from the seed.
    EXPECT_NEAR(offset[0], -1467.27f, 0.01f);
    EXPECT_NEAR(offset[1], -119.72f, 0.01f);
}

TEST_F(LayerRenderConfigTest, SeedStack)
{
    struct SeedStackCase {
        const char* name;
        std::vector<uint32_t> pushes;
        int pops;
        uint32_t expectedTop;
    };
    const SeedStackCase cases[] = {
        {"empty", {}, 0, LayerRenderConfig::kBaseDitherSeed},
        {"pop on empty stays empty", {}, 3, LayerRenderConfig::kBaseDitherSeed},
        {"one push", {7}, 0, 7},
        {"two pushes, one pop", {7, 9}, 1, 7},
        {"all popped", {7, 9}, 2, LayerRenderConfig::kBaseDitherSeed},
    };
    for (const SeedStackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case can leave seeds behind, as "one push" leaves its 7, so each starts from an empty
        // stack.
        LayerRenderConfig::sSeedStack.clear();
        for (uint32_t s : c.pushes)
            LayerRenderConfig::pushGlobalDitherSeed(s);
        for (int i = 0; i < c.pops; ++i)
            LayerRenderConfig::popGlobalDitherSeed();
        EXPECT_EQ(LayerRenderConfig::ditherSeed(), c.expectedTop);
        // channel 2, id 5, tile 1012 (u 1, v 1), with wrap-around.
        const LayerRenderConfig config(2, ChannelFormat(4, 8, true), makeConfigTestTile(1, 1, true), 5);
        // The constructor's arithmetic written as one expression: s is 6523, so with 7 on top the
        // seed is 7 + 215259 = 215266.
        const uint32_t s = 1012u + 33u * (2u + 33u * 5u);
        EXPECT_EQ(config.seed, c.expectedTop + 33u * s);
    }
}

TEST_F(LayerRenderConfigTest, SeedUsesTheLow32BitsOfTheIdentifier)
{
    const PaintingTile tile = makeConfigTestTile(0, 0, true);
    // The two ids differ only above bit 31, which the constructor's cast to 32 bits drops.
    const LayerRenderConfig low(3, ChannelFormat(), tile, 0x12345678u);
    const LayerRenderConfig high(3, ChannelFormat(), tile, 0xABCD000012345678ull);
    EXPECT_EQ(low.seed, high.seed);
}

TEST_F(LayerRenderConfigTest, DitherOffsetsDifferByChannelAndRepeat)
{
    const PaintingTile tile = makeConfigTestTile(2, 0, true);
    const ChannelFormat format(4, 16, false);
    float first[2], again[2], other[2];
    // Two separately built configurations with equal inputs, so the seed's derivation is checked
    // for repeatability along with the offset. Channel 1 moves the seed by 33 * 33 = 1089.
    LayerRenderConfig::ditherOffset(LayerRenderConfig(0, format, tile, 77).seed, first);
    LayerRenderConfig::ditherOffset(LayerRenderConfig(0, format, tile, 77).seed, again);
    LayerRenderConfig::ditherOffset(LayerRenderConfig(1, format, tile, 77).seed, other);
    EXPECT_EQ(first[0], again[0]);
    EXPECT_EQ(first[1], again[1]);
    // One differing component is enough, since two means can agree by chance.
    EXPECT_TRUE(first[0] != other[0] || first[1] != other[1]);
    for (float v : {first[0], first[1], other[0], other[1]}) {
        EXPECT_GE(v, -4096.0f);
        EXPECT_LT(v, 4096.0f);
    }
}

TEST_F(LayerRenderConfigTest, TileCoords)
{
    struct TileCoordsCase {
        const char* name;
        int32_t u, v;
        bool isUDIM;
        int32_t expected[2];
    };
    // A UDIM number is 1001 + u + 10 * v, so u 2, v 2 is 1023. The last case keeps that tile and
    // changes only the flag.
    const TileCoordsCase cases[] = {
        {"UDIM 1001", 0, 0, true, {0, 0}},
        {"UDIM 1023", 2, 2, true, {2, 2}},
        {"not UDIM, whatever its tile", 2, 2, false, {0, 0}},
    };
    for (const TileCoordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LayerRenderConfig config(0, ChannelFormat(), makeConfigTestTile(c.u, c.v, c.isUDIM), 0);
        // Starting from -1 exposes a component that tileCoords leaves unwritten, as the expected
        // values are 0 or 2.
        int32_t coords[2] = {-1, -1};
        config.tileCoords(coords);
        EXPECT_EQ(coords[0], c.expected[0]);
        EXPECT_EQ(coords[1], c.expected[1]);
    }
}

TEST_F(LayerRenderConfigTest, DefaultsAndCopies)
{
    const ChannelFormat input(1, 8, false);
    const ChannelFormat output(4, 16, false);
    // Input and output formats differ here, which the shorter constructor cannot express, so the
    // format stage has work to do.
    LayerRenderConfig config(24, input, output, makeConfigTestTile(1, 0, true), 9);
    EXPECT_EQ(config.formatStage.inputFormat, input);
    EXPECT_EQ(config.formatStage.outputFormat, output);
    EXPECT_TRUE(config.formatStage.needed());
    EXPECT_EQ(config.blendStage.blendMode, uint32_t(kBlendReplace));
    EXPECT_EQ(config.projectorMode, LayerRenderConfig::kProjectorUV);
    EXPECT_TRUE(config.coverage.isFull());
    EXPECT_FALSE(config.sparse || config.compute || config.rasterInPlace || config.generateGeometry);

    // Moves stage fields, flags and sector counts off their defaults, so that a copy falling back
    // to defaults would be noticed.
    config.blendStage.setBlendMode(kBlendMultiply);
    config.blendStage.opacity = 0.25f;
    config.sparse = true;
    config.sectorsX = config.sectorsY = 16;
    config.compute = true;
    const LayerRenderConfig copy = config;
    EXPECT_EQ(copy.channel, 24u);
    EXPECT_EQ(copy.seed, config.seed);
    EXPECT_EQ(copy.blendStage.blendMode, uint32_t(kBlendMultiply));
    EXPECT_EQ(copy.blendStage.opacity, 0.25f);
    EXPECT_TRUE(copy.sparse && copy.compute);
    EXPECT_EQ(copy.sectorsX, 16);
    EXPECT_EQ(copy.tile.tile.u, 1);
    EXPECT_TRUE(copy.tile.isUDIM);
}

} // namespace
} // namespace qorv
