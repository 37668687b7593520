// The smudge's dab spacing (a texel of its paint buffers, of its destination's island on
// one tile, or of the densest island its sticker holds), the passes that carry a splot's
// result back into the stacks, and the stroke alpha's blend.
#include "paint/transfer/SmudgeTool.h"

#include "paint/TransferToolSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

namespace qorv {
namespace {

using Ratios = std::map<UDIMTile, std::unordered_map<uint32_t, float>>;

// Each row switches one input so that a different branch decides. Rows that expect an early return
// still pass island and ratio data, which would change the answer if the gate were skipped.
TEST(SmudgeSpacingTest, ADabIsATexelOfTheBuffersTheIslandOrTheDensestIslandApart)
{
    const UDIMTile first{0, 0}, second{1, 0};
    TransferPaintTool::TileIslands oneIsland;
    // The last two components are the extents; 0.2 is the longer, so it should set the spacing.
    oneIsland[first].ranges[7] = vec4(0.1f, 0.1f, 0.2f, 0.05f);
    TransferPaintTool::TileIslands twoIslands = oneIsland;
    // A second range on the same tile is enough to rule out the single-island branch.
    twoIslands[first].ranges[8] = vec4(0.5f, 0.5f, 0.1f, 0.1f);
    TransferPaintTool::TileIslands twoTiles = oneIsland;
    // The same island id on another tile also rules that branch out, since the tile count is now
    // two.
    twoTiles[second].ranges[7] = vec4(0.0f, 0.0f, 0.1f, 0.1f);
    TransferPaintTool::TileIslands flat;
    // Zero extents on an active tile: the branch is entered and returns, but has no size to divide
    // by.
    flat[first].ranges[7] = vec4(0.1f, 0.1f, 0.0f, 0.0f);
    // Ratio 2 is the denser island and must win over 0.5.
    const Ratios dense{{first, {{1, 0.5f}, {2, 2.0f}}}};
    const Ratios coarse{{first, {{1, 0.5f}}}};
    const Ratios elsewhere{{second, {{1, 0.5f}}}};
    const Ratios none;
    // Stands in for the project lookup: the second tile reports 0, as an unpainted tile would.
    const auto firstActive = [first](const UDIMTile& tile) { return tile == first ? 1024.0f : 0.0f; };
    const struct {
        const char* what;
        uint32_t side;
        float scale;
        bool painted, target;
        const TransferPaintTool::TileIslands* islands;
        const Ratios* ratios;
        float radius;
        float spacing;
    } cases[] = {
        {"before the first splot: a buffer texel", 1024, 0.25f, false, true, &oneIsland, &dense, 0.1f, 1.0f / 256.0f},
        {"no target: a buffer texel", 1024, 0.25f, true, false, &oneIsland, &dense, 0.1f, 1.0f / 256.0f},
        {"no buffers yet", 0, 0.25f, false, true, &oneIsland, &dense, 0.1f, 1.0f},
        {"one island on one tile: a texel of its range", 1024, 0.25f, true, true, &oneIsland, &none, 0.1f,
         1.0f / (1024.0f * 0.2f)},
        {"a flat range keeps the buffer texel", 1024, 0.25f, true, true, &flat, &none, 0.1f, 1.0f / 256.0f},
        // 1 / (2 r R side): 0.0098 and 0.0024; the buffer texel 0.0039 is the floor.
        {"the densest island under the buffer texel", 1024, 0.25f, true, true, &twoIslands, &dense, 0.1f,
         1.0f / 256.0f},
        {"a small dab on a coarse island", 1024, 0.25f, true, true, &twoTiles, &coarse, 0.01f,
         1.0f / (2.0f * 0.01f * 0.5f * 1024.0f)},
        // No island it holds lies on a tile being painted: a dab as far as its size.
        {"ratios on no active tile", 1024, 0.25f, true, true, &twoIslands, &elsewhere, 0.01f, 1.0f},
        {"no ratios", 1024, 0.25f, true, true, &twoIslands, &none, 0.01f, 1.0f / 256.0f},
    };
    for (const auto& c : cases) {
        // Names the failing row in the test output, since all rows share one expectation.
        SCOPED_TRACE(c.what);
        SmudgeTool::SpacingInputs in;
        in.maxTileSize = c.side;
        in.textureScale = c.scale;
        in.paintedBefore = c.painted;
        in.hasTarget = c.target;
        in.islands = c.islands;
        in.ratios = c.ratios;
        in.radius = c.radius;
        in.tileSide = firstActive;
        // The tolerance absorbs float rounding yet stays far below the gap between the closest
        // distinct results, 1/204.8 and 1/256, about 0.001.
        EXPECT_NEAR(SmudgeTool::computeSpacing(in), c.spacing, 1e-7f);
    }
}

// Islands 3 and 5 lie on the first tile and only 3 on the second, so a restriction to island 5
// must drop the second tile, while the third has no entry at all.
TEST(SmudgeSpacingTest, ASplotsResultGoesBackIntoEveryIslandItReachesOrOnlyItsOwn)
{
    const UDIMTile first{0, 0}, second{1, 0}, third{2, 0};
    TransferPaintTool::TileIslands islands;
    islands[first].ranges[3] = vec4(0.1f, 0.1f, 0.1f, 0.1f);
    islands[first].ranges[5] = vec4(0.3f, 0.1f, 0.1f, 0.1f);
    islands[second].ranges[3] = vec4(0.0f, 0.1f, 0.1f, 0.1f);
    const auto passes = [&islands](const std::vector<UDIMTile>& tiles, int32_t over, int32_t own) {
        std::vector<std::pair<int32_t, int32_t>> out;  // (tile u, island)
        for (const SmudgeTool::StackPass& p : SmudgeTool::stackCompositePasses(islands, tiles, over, own))
            out.emplace_back(p.tile.u, p.island);
        // Sorting removes any dependence on the order in which a tile's ranges are walked; the
        // order of tiles is checked separately at the end.
        std::sort(out.begin(), out.end());
        return out;
    };
    using Passes = std::vector<std::pair<int32_t, int32_t>>;
    // The own island is ignored outside the UV island mode: 3 here and 5 in the next check give
    // the same three passes.
    EXPECT_EQ(passes({first, second}, SmudgeOverAllMeshes, 3), (Passes{{0, 3}, {0, 5}, {1, 3}}));
    EXPECT_EQ(passes({first, second}, SmudgeOverContiguousMesh, 5), (Passes{{0, 3}, {0, 5}, {1, 3}}));
    EXPECT_EQ(passes({first, second}, SmudgeOverUVIsland, 5), (Passes{{0, 5}})) << "only the start's island";
    EXPECT_EQ(passes({second}, SmudgeOverUVIsland, 5), Passes{}) << "a tile without it takes nothing";
    // A tile the ranges do not know (a mesh without island data) takes the splot once.
    EXPECT_EQ(passes({third}, SmudgeOverUVIsland, 5), (Passes{{2, -1}}));
    // No touched tiles means no passes, even though the islands hold ranges.
    EXPECT_EQ(passes({}, SmudgeOverAllMeshes, 3), Passes{});
    // In the tiles' order.
    const std::vector<SmudgeTool::StackPass> ordered =
        SmudgeTool::stackCompositePasses(islands, {second, first}, SmudgeOverUVIsland, 3);
    // Must be an assert, because the indexing that follows would run past the end of a shorter
    // list.
    ASSERT_EQ(ordered.size(), 2u);
    // The second tile was passed first, so it must come out first although it sorts later by tile
    // number.
    EXPECT_EQ(ordered[0].tile.u, second.u);
    EXPECT_EQ(ordered[1].tile.u, first.u);
}

// Pins the blend used while a stroke is in stroke alpha scope. With source 0.5 over an old 0.5,
// color becomes 0.5 + 0.5 * (1 - 0.5) = 0.75, so for values from 0 to 1 repeated dabs approach 1
// without passing it.
TEST(SmudgeSpacingTest, TheStrokeAlphaAccumulatesAsSourcePlusOldTimesOneLessSource)
{
    const rux::BlendStateDesc blend = SmudgeTool::mergeBlend();
    EXPECT_EQ(blend.blendEnable, 1);
    EXPECT_EQ(blend.srcColor, rux::BLEND_ONE);
    EXPECT_EQ(blend.dstColor, rux::BLEND_ONE_MINUS_SRC_COLOR);
    // Alpha does not accumulate: one times the source plus zero times the old value leaves just
    // the latest source alpha.
    EXPECT_EQ(blend.srcAlpha, rux::BLEND_ONE);
    EXPECT_EQ(blend.dstAlpha, rux::BLEND_ZERO);
    EXPECT_EQ(blend.writeMask, 0x0F);
    // The factors above give that sum only with an add operation, so both operations are checked
    // too.
    EXPECT_EQ(blend.blendOpColor, rux::BLEND_OP_ADD);
    EXPECT_EQ(blend.blendOpAlpha, rux::BLEND_OP_ADD);
}

}  // namespace
}  // namespace qorv
