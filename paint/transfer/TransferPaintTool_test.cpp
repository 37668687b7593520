/*
 * Checks the transfer tool in two ways: its static calculations against tables of inputs and
 * worked results, and its stroke steps on tools whose state is filled in by hand. Paint layers are
 * mostly represented by plain addresses, which the code under test may compare or test for null
 * but must not follow. The order of painting is checked through a subclass that writes each step
 * into a string. The tool in hand and the engine's target outlive a single call, so the tests that
 * set them also put them back.
 */
#include "paint/GPUSplot.h"
#include "paint/LayerPainter.h"
#include "paint/PaintStroke.h"
#include "paint/transfer/PaintStickerStroke.h"
#include "paint/transfer/TransferPaintTool.h"
#include "paint/transfer/TransferStickerBuffer.h"
#include "paint/transfer/TransferUVTri.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace qorv {
namespace {

// A sticker stroke with no triangles behind it: the lookup gives null for every index. It suits
// checks of sizes, resets and tile islands, which are set directly on the stroke.
class TransferTestStroke : public PaintStickerStroke {
public:
    TransferUVTri* getUVTriPtr(uint32_t) override { return nullptr; }
};

// Builds a triangle from three model UV corners. The sticker corners are fixed at (0,0), (1,0) and
// (0,1), and the triangle's tile is left as constructed, so addTriTiles() is given its tile
// separately.
TransferUVTri transferTri(vec2 a, vec2 b, vec2 c)
{
    TransferUVTri t;
    t.modelUV[0] = vec4(a.x, a.y, 0, 1);
    t.modelUV[1] = vec4(b.x, b.y, 0, 1);
    t.modelUV[2] = vec4(c.x, c.y, 0, 1);
    t.stickerUV[0] = vec4(0, 0, 0, 1);
    t.stickerUV[1] = vec4(1, 0, 0, 1);
    t.stickerUV[2] = vec4(0, 1, 0, 1);
    return t;
}

// The factor k runs linearly from 0.707 at hardness 0 to 1 at hardness 1, so 0.5 gives 0.8535. The
// texture scale is the brush's diameter times the scene scale, divided by k and capped at 1. For
// radius 0.1, scene scale 2 and hardness 0.5 that is 0.4 / 0.8535, about 0.469.
TEST(TransferPaintToolTest, BrushScaleFollowsHardnessAndNeverExceedsOne)
{
    const struct {
        float radius, sceneScale, hardness, k, textureScale;
    } cases[] = {
        {0.1f, 1.0f, 0.0f, 0.707f, 0.2f / 0.707f},
        {0.1f, 1.0f, 1.0f, 1.0f, 0.2f},
        {0.1f, 2.0f, 0.5f, 0.8535f, 0.4f / 0.8535f},
        {5.0f, 1.0f, 1.0f, 1.0f, 1.0f},  // a brush wider than the tile: the whole tile
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hardness " << c.hardness << " radius " << c.radius);
        EXPECT_NEAR(TransferPaintTool::hardnessFactor(c.hardness), c.k, 1e-5f);
        EXPECT_NEAR(TransferPaintTool::computeUVScale(c.radius, c.sceneScale, c.hardness), c.textureScale, 1e-5f);
        // The stroke must grow by the same 1 / k as the texture scale, or stickers and paint
        // buffers would disagree on the brush's size. The third argument of initialize()
        // multiplies the half size only: at hardness 1 and radius 0.1, the radius stays 0.1 and
        // the half size is 0.2.
        TransferTestStroke stroke;
        stroke.initialize(c.radius, c.hardness, 2.0f);
        EXPECT_NEAR(stroke.mScaleFactor, 1.0f / c.k, 1e-4f);
        EXPECT_NEAR(stroke.mRadius, c.radius / c.k, 1e-4f);
        EXPECT_NEAR(stroke.mHalfSize, 2.0f * c.radius / c.k, 1e-4f);
        EXPECT_NEAR(stroke.getSplotRadius(3.0f), 3.0f / c.k, 1e-4f);
    }
    // The side is the largest tile's side times both factors: 4096 * 0.25 * 1.5 = 1536. A NaN
    // scale has to give 0, since converting NaN to an integer is undefined in C++.
    EXPECT_EQ(TransferPaintTool::texturesSide(4096, 0.25f, 1.0f), 1024u);
    EXPECT_EQ(TransferPaintTool::texturesSide(4096, 0.25f, 1.5f), 1536u);
    EXPECT_EQ(TransferPaintTool::texturesSide(4096, std::numeric_limits<float>::quiet_NaN(), 1.0f), 0u);

    // Values are put in first so that the reset has something to undo. The scale factor goes back
    // to 1, not 0, and the start triangle to -1, because 0 is a valid index.
    TransferTestStroke stroke;
    stroke.initialize(0.1f, 0.0f, 1.0f);
    stroke.mStartTriangle = 7;
    stroke.resetAll();
    EXPECT_EQ(stroke.mScaleFactor, 1.0f);
    EXPECT_EQ(stroke.mRadius, 0.0f);
    EXPECT_EQ(stroke.mStartTriangle, -1);
    vec4 out;
    // Each component is divided by the scale and moved by half: 0.125 / 0.25 + 0.5 = 1, and -0.125
    // / 0.25 + 0.5 = 0. Results outside 0 to 1 are kept, as 0.75 giving 3.5 shows.
    stroke.unOffsetScaleUVs(0.25f, vec4(0, 0.125f, -0.125f, 0.75f), out);
    EXPECT_NEAR(out.x, 0.5f, 1e-6f);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
    EXPECT_NEAR(out.w, 3.5f, 1e-6f);
}

// Each row changes one input of the base call and must change the hash. A row that matched would
// mean that such a change goes unnoticed and stacks made for the old input stay in use.
TEST(TransferPaintToolTest, ChangeHashTracksEverythingThatDecidesTheStacks)
{
    const uint64_t target = 42;
    const std::vector<UDIMTile> tiles{{0, 0}, {1, 0}};
    const uint64_t base =
        TransferPaintTool::projectTargetHash(&target, 0x3u, tiles, 1, TransferPaintTool::kCloneStampType);
    const uint64_t other = 43;
    const struct {
        const char* what;
        uint64_t hash;
    } changed[] = {
        {"Select From flipped", TransferPaintTool::projectTargetHash(&target, 0x3u, tiles, 0,
                                                                     TransferPaintTool::kCloneStampType)},
        {"another tool", TransferPaintTool::projectTargetHash(&target, 0x3u, tiles, 1, TransferPaintTool::kSmudgeType)},
        {"another target", TransferPaintTool::projectTargetHash(&other, 0x3u, tiles, 1,
                                                                TransferPaintTool::kCloneStampType)},
        {"no target", TransferPaintTool::projectTargetHash(nullptr, 0x3u, tiles, 1, TransferPaintTool::kCloneStampType)},
        {"a channel less", TransferPaintTool::projectTargetHash(&target, 0x1u, tiles, 1,
                                                                TransferPaintTool::kCloneStampType)},
        {"a tile less", TransferPaintTool::projectTargetHash(&target, 0x3u, {{0, 0}}, 1,
                                                             TransferPaintTool::kCloneStampType)},
        {"tiles swapped", TransferPaintTool::projectTargetHash(&target, 0x3u, {{1, 0}, {0, 0}}, 1,
                                                               TransferPaintTool::kCloneStampType)},
    };
    for (const auto& c : changed)
        EXPECT_NE(c.hash, base) << c.what;
    // The same input must give the same hash again, so nothing from the calls in between may leak
    // into it.
    EXPECT_EQ(TransferPaintTool::projectTargetHash(&target, 0x3u, tiles, 1, TransferPaintTool::kCloneStampType), base);
    // Channels past the 24 the project has do not count.
    EXPECT_EQ(TransferPaintTool::projectTargetHash(&target, 0x1000003u, tiles, 1, TransferPaintTool::kCloneStampType),
              base);
}

// Ranges go in as least u, greatest u, least v, greatest v, and come out as start u, start v,
// width, height. The same vec4 is rewritten in place, so a range must be finished only once.
TEST(TransferPaintToolTest, DestinationRangesKeepAMarginAndTheHitCell)
{
    const int32_t hitCell[2] = {0, 0};
    // The margin for a texture scale of 0.25, about 0.00017. It is added on both sides, so the
    // start moves back by m and the size grows by 2m.
    const float m = 0.25f * 0.5f * 0.0013704896f;
    {
        // UDIM tiles: ranges keep their cell; an empty range and then its tile go.
        TransferPaintTool::TileIslands tiles;
        tiles[{0, 0}].ranges[3] = vec4(0.2f, 0.4f, 0.1f, 0.3f);
        tiles[{0, 0}].ranges[4] = TransferPaintTool::emptyRange();
        tiles[{1, 0}].ranges[5] = vec4(1.0f, 1.9999f, 0.5f, 0.6f);  // at the cell's edge: clamped into it
        tiles[{2, 0}].ranges[6] = TransferPaintTool::emptyRange();
        float copyFactor = 1.0f;
        // Island 4 is empty and goes, but its tile stays because island 3 is left. Tile (2,0)
        // holds nothing but an empty range, so the tile itself goes, which leaves two of the
        // three.
        TransferPaintTool::finishDestRanges(tiles, 0.25f, false, hitCell, copyFactor);
        ASSERT_EQ(tiles.size(), 2u);
        ASSERT_EQ(tiles[(UDIMTile{0, 0})].ranges.size(), 1u);
        const vec4 a = tiles[(UDIMTile{0, 0})].ranges[3];
        EXPECT_NEAR(a.x, 0.2f - m, 1e-6f);
        EXPECT_NEAR(a.y, 0.1f - m, 1e-6f);
        EXPECT_NEAR(a.z, 0.2f + 2 * m, 1e-6f);
        EXPECT_NEAR(a.w, 0.2f + 2 * m, 1e-6f);
        const vec4 b = tiles[(UDIMTile{1, 0})].ranges[5];
        EXPECT_NEAR(b.x, 1.0f, 1e-6f) << "the margin stops at the cell";
        EXPECT_NEAR(b.z, 1.0f, 1e-4f) << "the size stops at the cell's far edge";
        // The copy factor follows the widest range over the texture scale: about 1 / 0.25 = 4
        // here. The range in tile (0,0) gives only about 0.2 / 0.25 = 0.8 and does not decide it.
        EXPECT_NEAR(copyFactor, b.z / 0.25f, 1e-3f);
        EXPECT_FALSE(tiles[(UDIMTile{0, 0})].offHitTile);
    }
    {
        // One set without UDIM tiles: a range in another cell flags the tile and goes;
        // the rest keep their fractional start.
        TransferPaintTool::TileIslands tiles;
        tiles[{0, 0}].ranges[1] = vec4(0.5f, 0.6f, 0.5f, 0.6f);
        tiles[{0, 0}].ranges[2] = vec4(1.5f, 1.6f, 0.5f, 0.6f);
        float copyFactor = 1.0f;
        const int32_t cell[2] = {0, 0};
        // The flag is now true and the hit cell is (0,0). Island 2 starts at u = 1.5, in cell 1,
        // so it is dropped and leaves only the tile's flag as a trace. Island 1 lies in the hit
        // cell and stays.
        TransferPaintTool::finishDestRanges(tiles, 0.25f, true, cell, copyFactor);
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_TRUE(tiles[(UDIMTile{0, 0})].offHitTile);
        ASSERT_EQ(tiles[(UDIMTile{0, 0})].ranges.count(1), 1u);
        EXPECT_EQ(tiles[(UDIMTile{0, 0})].ranges.count(2), 0u);
        TransferTestStroke stroke;
        stroke.mTileIslands = tiles;
        int32_t data[2];
        // The second value is set only for the destination side with the flag argument false, and
        // only because the tile was marked above. The first value is 1 for tile mode 0 and 0 for
        // mode -1.
        stroke.getSingleModeShaderData(TransferPaintTool::Destination, false, 0, data);
        EXPECT_EQ(data[0], 1);
        EXPECT_EQ(data[1], 1);
        stroke.getSingleModeShaderData(TransferPaintTool::Source, false, 0, data);
        EXPECT_EQ(data[1], 0);
        stroke.getSingleModeShaderData(TransferPaintTool::Destination, true, 0, data);
        EXPECT_EQ(data[1], 0);
        stroke.getSingleModeShaderData(TransferPaintTool::Destination, false, -1, data);
        EXPECT_EQ(data[0], 0) << "without a project";
        // One tile with one remaining island would need no border handling by count alone; the
        // mark left by the dropped island decides it.
        EXPECT_TRUE(TransferPaintTool::mustHandleBorders(tiles)) << "off the hit tile";
    }
    // An empty range has to give way to the first point on both ends of both axes. After (0.3,
    // 0.7) and (0.1, 0.9), u spans 0.1 to 0.3 and v spans 0.7 to 0.9. Exact comparison works
    // because the values are only picked, not calculated.
    vec4 r = TransferPaintTool::emptyRange();
    TransferPaintTool::extendRange(r, 0.3f, 0.7f);
    TransferPaintTool::extendRange(r, 0.1f, 0.9f);
    EXPECT_EQ(r.x, 0.1f);
    EXPECT_EQ(r.y, 0.3f);
    EXPECT_EQ(r.z, 0.7f);
    EXPECT_EQ(r.w, 0.9f);
}

// The start is rounded down to a whole texel: 0.30 * 1024 = 307.2 gives 307, and 0.61 * 1024 =
// 624.64 gives 624. The size does not come from the range but from texture scale times copy
// factor, also in whole texels: 0.123 * 100 = 12.3 gives 12, so 0.12.
TEST(TransferPaintToolTest, DestinationRangesSnapToTexels)
{
    const struct {
        vec4 range;
        uint32_t texels;
        float textureScale, copyFactor;
        vec4 snapped;
    } cases[] = {
        {{0.30f, 0.61f, 0.2f, 0.2f}, 1024, 0.25f, 1.0f, {307.0f / 1024, 624.0f / 1024, 256.0f / 1024, 256.0f / 1024}},
        {{0.30f, 0.61f, 0.2f, 0.2f}, 1024, 0.1f, 2.5f, {307.0f / 1024, 624.0f / 1024, 256.0f / 1024, 256.0f / 1024}},
        {{0.5f, 0.5f, 0.1f, 0.1f}, 100, 0.123f, 1.0f, {0.5f, 0.5f, 0.12f, 0.12f}},
        {{0.5f, 0.5f, 0.1f, 0.1f}, 0, 0.25f, 1.0f, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const vec4 s = TransferPaintTool::snapDestRange(c.range, c.texels, c.textureScale, c.copyFactor);
        EXPECT_NEAR(s.x, c.snapped.x, 1e-6f) << c.texels;
        EXPECT_NEAR(s.y, c.snapped.y, 1e-6f) << c.texels;
        EXPECT_NEAR(s.z, c.snapped.z, 1e-6f) << c.texels;
        EXPECT_NEAR(s.w, c.snapped.w, 1e-6f) << c.texels;
    }
}

// Borders matter as soon as there is a second tile, a second island in one tile, or a tile marked
// off the hit tile. The unique tile depends on the tile count alone, so two islands in one tile
// still have one.
TEST(TransferPaintToolTest, BordersAndUniqueTileFollowTheTileIslands)
{
    auto make = [](std::initializer_list<std::pair<UDIMTile, int>> entries, bool offHit) {
        TransferPaintTool::TileIslands tiles;
        for (const auto& [tile, islands] : entries) {
            tiles[tile].offHitTile = offHit;
            // Only the number of ranges counts in these checks, so their contents stay at the
            // default.
            for (int i = 0; i < islands; ++i)
                tiles[tile].ranges[i] = vec4();
        }
        return tiles;
    };
    const struct {
        const char* what;
        TransferPaintTool::TileIslands tiles;
        bool borders;
        UDIMTile unique;
    } cases[] = {
        {"nothing", make({}, false), false, UDIMTile::npos},
        {"one tile, one island", make({{{0, 0}, 1}}, false), false, UDIMTile{0, 0}},
        {"one tile, off the hit tile", make({{{0, 0}, 1}}, true), true, UDIMTile{0, 0}},
        {"one tile, two islands", make({{{1, 0}, 2}}, false), true, UDIMTile{1, 0}},
        {"two tiles", make({{{0, 0}, 1}, {{1, 0}, 1}}, false), true, UDIMTile::npos},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransferPaintTool::mustHandleBorders(c.tiles), c.borders) << c.what;
        EXPECT_EQ(TransferPaintTool::getUniqueTile(c.tiles), c.unique) << c.what;
    }
}

// The whole list is compared, not just its length: a set with as many entries can still hold
// another tile or have the wrong size. A missing set is passed as null and must be replaced.
TEST(TransferPaintToolTest, StackSetsAreReplacedWhenAnyTileOrSizeDiffers)
{
    using E = TransferPaintTool::SetEntry;
    const std::vector<E> wanted{{{0, 0}, 512, 512}, {{1, 0}, 1024, 1024}};
    const std::vector<E> same = wanted;
    const std::vector<E> otherTile{{{0, 0}, 512, 512}, {{2, 0}, 1024, 1024}};
    const std::vector<E> otherSize{{{0, 0}, 512, 512}, {{1, 0}, 512, 1024}};
    const std::vector<E> fewer{{{0, 0}, 512, 512}};
    const struct {
        const char* what;
        const std::vector<E>* existing;
        bool replace;
    } cases[] = {
        {"no set", nullptr, true},
        {"the same entries", &same, false},
        {"same count, another tile", &otherTile, true},
        {"same count, another size", &otherSize, true},
        {"another count", &fewer, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferPaintTool::channelSetNeedsReplacing(c.existing, wanted), c.replace) << c.what;
}

// The slot is v * columns + u and must lie within 0 to 255. Tile (5,25) with 10 columns gives 255,
// the last slot, while (6,25) gives 256 and so -1. A tile left of the grid or a negative column
// count also gives -1, so callers must test the result before using it as an index.
TEST(TransferPaintToolTest, BindlessSlotsStayInsideTheTable)
{
    const struct {
        UDIMTile tile;
        int32_t columns;
        int32_t slot;
    } cases[] = {
        {{0, 0}, 10, 0},   {{9, 0}, 10, 9},    {{0, 1}, 10, 10}, {{3, 2}, 4, 11},
        {{5, 25}, 10, 255}, {{6, 25}, 10, -1}, {{0, 0}, 300, 0}, {{0, 1}, 300, -1},
        {{-1, 0}, 10, -1}, {{0, 1}, -1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferPaintTool::bindlessSlot(c.tile, c.columns), c.slot)
            << "tile " << c.tile.u << ", " << c.tile.v << " columns " << c.columns;
}

TEST(TransferPaintToolTest, StickerTrianglesRegisterThePaintableTilesOfTheirCorners)
{
    // The corners lie in cells (0,0), (1,0) and (0,1). Cell (1,0) is missing from the paintable
    // set below, so it must never show up as touched.
    const TransferUVTri across = transferTri({0.9f, 0.5f}, {1.1f, 0.5f}, {0.9f, 1.2f});
    const std::set<UDIMTile> paint{{0, 0}, {0, 1}};
    const struct {
        const char* what;
        int32_t tileMode;
        UDIMTile setTile;
        std::set<UDIMTile> touched;
    } cases[] = {
        {"one set without UDIM tiles", 0, UDIMTile::npos, {{0, 0}}},
        {"UDIM tiles: only paintable corner tiles", 2, UDIMTile::npos, {{0, 0}, {0, 1}}},
        {"texture sets: the material's tile", 1, UDIMTile{0, 1}, {{0, 1}}},
        {"texture sets: a tile the stroke may not paint", 1, UDIMTile{3, 0}, {}},
    };
    for (const auto& c : cases) {
        std::set<UDIMTile> touched;
        TransferPaintTool::addTriTiles(across, c.tileMode, c.setTile, paint, touched);
        EXPECT_EQ(touched, c.touched) << c.what;
    }
    int32_t range[2];
    // Negative UVs round down, not toward zero: a least u of -0.5 gives -1, where a plain integer
    // cast would give 0.
    transferTri({-0.5f, 2.5f}, {0.2f, 1.5f}, {0.1f, 3.0f}).getModelUVRange(range);
    EXPECT_EQ(range[0], -1);
    EXPECT_EQ(range[1], 1);
}

// For this triangle the weights of a point are 1 - u - v, u and v. Points on a corner or an edge
// count as inside: (0.5, 0.5) has a first weight of 0. At (0.6, 0.6) that weight is -0.2, far
// beyond the tolerance of 1e-4.
TEST(TransferPaintToolTest, UVOffsetsOnStickerTriangles)
{
    const TransferUVTri t = transferTri({0, 0}, {1, 0}, {0, 1});
    const struct {
        vec4 uv;
        bool on;
    } cases[] = {
        {{0.25f, 0.25f, 0, 1}, true}, {{0.0f, 0.0f, 0, 1}, true},  {{0.5f, 0.5f, 0, 1}, true},
        {{0.6f, 0.6f, 0, 1}, false},  {{-0.1f, 0.5f, 0, 1}, false},
    };
    for (const auto& c : cases) {
        vec4 bary;
        EXPECT_EQ(TransferPaintTool::isUVOffsetOnUVTri(t, c.uv, bary, 1e-4f), c.on) << c.uv.x << ", " << c.uv.y;
    }
    EXPECT_TRUE(TransferPaintTool::checkBarycentric(vec4(5, -3, 2, 0))) << "weights are not checked";
}

// Each coordinate has its offset subtracted and is scaled by 32768, with u in the low 16 bits and
// v in the high 16. So 0.5 becomes 16384, and 1.5 with an offset of 1 gives the same.
TEST(TransferStickerBufferTest, ModelUVsPackAgainstTheOffsets)
{
    // The offsets are set by hand because a default-constructed pair is not zero, as the unpacked
    // case below relies on.
    MeshBuffer::TexCoordOffsets zero;
    zero.u = 0.0f;
    zero.v = 0.0f;
    MeshBuffer::TexCoordOffsets shifted;
    shifted.u = 1.0f;
    shifted.v = 0.0f;
    const MeshBuffer::TexCoordOffsets unpacked;  // NaN offsets
    const struct {
        float u, v;
        const MeshBuffer::TexCoordOffsets* offsets;
        uint32_t packed;
    } cases[] = {
        {0.5f, 0.25f, &zero, 16384u | (8192u << 16)},
        {0.0f, 1.0f, &zero, 0u | (32768u << 16)},
        {1.5f, 0.0f, &shifted, 16384u},
        {0.5f, 0.5f, &unpacked, 0u},
        {-0.5f, 3.0f, &zero, 0xFFFFu << 16},  // outside the packed range: clamped, not wrapped
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferStickerBuffer::PackableModelUV::pack(c.u, c.v, *c.offsets), c.packed) << c.u << ", " << c.v;
    UVTri tri;
    // Only corner 2 is given a UV, so reading another corner would not give the value expected,
    // which is that of the first row above.
    tri.meshUV[2] = vec4(0.5f, 0.25f, 0, 1);
    TransferStickerBuffer::PackableModelUV p;
    p.storePackedModelUVs(tri, zero, 2);
    EXPECT_EQ(p.packed, 16384u | (8192u << 16));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The tool in hand for one case, let go when the case ends.
struct ActiveToolScope {
    // The destructor sets null rather than the tool that was active before, so these scopes must
    // not be nested. Declare the scope after its tool: it then ends first, and the active pointer
    // is cleared before the tool is gone.
    explicit ActiveToolScope(TransferPaintTool* tool) { TransferPaintTool::setActiveTransferTool(tool); }
    ~ActiveToolScope() { TransferPaintTool::setActiveTransferTool(nullptr); }
};

TEST(TransferPaintToolTest, ThePaintLayerHandsItsChannelOverOnlyWhileEveryConditionHolds)
{
    LayerProject project;
    PaintingTileDesc desc;
    desc.width = desc.height = 64;
    desc.tile = UDIMTile{1, 0};
    const PaintingTile active(desc, true, &project);
    desc.tile = UDIMTile{2, 0};
    const PaintingTile otherTile(desc, true, &project);
    // Only compared: any two distinct addresses stand for two paint layers.
    const auto* target = reinterpret_cast<const EffectRasterized*>(&project);
    const auto* otherLayer = reinterpret_cast<const EffectRasterized*>(&active);
    constexpr uint32_t kAlbedo = 3;

    struct Case {
        const char* what;
        std::function<void(TransferPaintTool&, LayerProject&)> change;
        uint32_t flags;
        uint32_t channel;
        bool withTool;
        bool want;
        // Null here means the usual tile and layer, so a row names one only when that is the
        // condition it breaks.
        const PaintingTile* tile = nullptr;
        const EffectRasterized* effect = nullptr;
    };
    const auto none = [](TransferPaintTool&, LayerProject&) {};
    const Case cases[] = {
        {"every condition holds", none, 0, kAlbedo, true, true},
        {"the mask channel in its own render (no sparse paths)", none, 0x02, 0, true, true},
        {"another channel in a render without sparse paths", none, 0x02, kAlbedo, true, false},
        {"a thumbnail render", none, 0x04, kAlbedo, true, false},
        {"a thumbnail render of the mask channel", none, 0x04, 0, true, false},
        {"a live pass", none, 0x80, kAlbedo, true, false},
        {"no tool in hand", none, 0, kAlbedo, false, false},
        {"no tool composite runs", [](TransferPaintTool& t, LayerProject&) { t.mCompositing = false; }, 0, kAlbedo,
         true, false},
        {"\"Current Layer\"",
         [](TransferPaintTool& t, LayerProject&) { t.mSelectFrom = TransferPaintTool::kSelectFromCurrentLayer; }, 0,
         kAlbedo, true, false},
        {"the viewport undersamples", [](TransferPaintTool&, LayerProject& p) { p.setViewportUndersample(2); }, 0,
         kAlbedo, true, false},
        {"a channel the tool does not paint", none, 0, 4, true, false},
        {"a channel past the 24", none, 0, 30, true, false},
        {"a tile the tool does not paint", none, 0, kAlbedo, true, false, &otherTile},
        {"another layer", none, 0, kAlbedo, true, false, nullptr, otherLayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransferPaintTool tool;
        tool.mSelectFrom = TransferPaintTool::kSelectFromAllLayers;
        // Bits 3 and 0 are set, a mask of 9. Channel 4 is thus refused for its missing bit, while
        // the mask channel 0 is there for the rows that render it.
        tool.mStrokeChannels = (1u << kAlbedo) | 1u;
        tool.mStrokeTiles = {UDIMTile{1, 0}};
        tool.mStrokeTarget = target;
        tool.mCompositing = true;
        // The project is shared by all rows, so the value one row changes is set back before the
        // next. The tool needs no such step, being new each time.
        project.setViewportUndersample(1);
        c.change(tool, project);
        ActiveToolScope scope(c.withTool ? &tool : nullptr);
        EXPECT_EQ(TransferPaintTool::needCopyTarget(c.flags, &project, c.tile ? *c.tile : active, c.channel,
                                                    c.effect ? c.effect : target),
                  c.want);
        // The rows that succeed are run again with a null project, which alone must turn the
        // answer around.
        if (c.want)
            EXPECT_FALSE(TransferPaintTool::needCopyTarget(c.flags, nullptr, active, c.channel, target))
                << "without a project";
    }
    // The capture's scope: the project's full-size G-buffers, or the tool's full-size
    // recomposite while it runs.
    TransferPaintTool tool;
    ActiveToolScope scope(&tool);
    EXPECT_FALSE(TransferPaintTool::inFullSizeScope(&project));
    // Either flag is enough by itself, so each is tried with the other off. A null project gives
    // false even while the tool's own flag is on.
    tool.mFullSizeRecomposite = true;
    EXPECT_TRUE(TransferPaintTool::inFullSizeScope(&project));
    EXPECT_FALSE(TransferPaintTool::inFullSizeScope(nullptr));
    tool.mFullSizeRecomposite = false;
    project.linkedMeshes.fullSizeScope = true;
    EXPECT_TRUE(TransferPaintTool::inFullSizeScope(&project));
    project.linkedMeshes.fullSizeScope = false;
}

// BC4 stores blocks of 4 by 4 texels, hence the need for both sides to be multiples of 4. When it
// cannot be used, formats wider than 8 bits per component become R8, and 8-bit ones keep their
// format, RG8 included.
TEST(TransferPaintToolTest, TargetMasksAreBC4OnlyAtMultiplesOfFourAndR8WhenWider)
{
    const auto mask = [](uint16_t side, uint8_t format) {
        rux::TextureDesc desc;
        desc.width = desc.height = side;
        desc.format = format;
        return desc;
    };
    const struct {
        const char* what;
        rux::TextureDesc mask;
        bool compress;
        uint8_t want;
    } cases[] = {
        {"16-bit at 64", mask(64, rux::PIXEL_FORMAT_R16), true, rux::PIXEL_FORMAT_BC4},
        {"8-bit at 64", mask(64, rux::PIXEL_FORMAT_R8), true, rux::PIXEL_FORMAT_BC4},
        {"two 16-bit components at 4", mask(4, rux::PIXEL_FORMAT_RG16), true, rux::PIXEL_FORMAT_BC4},
        {"16-bit at 62", mask(62, rux::PIXEL_FORMAT_R16), true, rux::PIXEL_FORMAT_R8},
        {"16-bit at 2", mask(2, rux::PIXEL_FORMAT_R16), true, rux::PIXEL_FORMAT_R8},
        {"32-bit float at 64, compression off", mask(64, rux::PIXEL_FORMAT_R_FLOAT32), false, rux::PIXEL_FORMAT_R8},
        {"16-bit float at 30", mask(30, rux::PIXEL_FORMAT_RG_FLOAT16), true, rux::PIXEL_FORMAT_R8},
        {"16-bit at 64, compression off", mask(64, rux::PIXEL_FORMAT_R16), false, rux::PIXEL_FORMAT_R8},
        {"8-bit at 62 keeps its format", mask(62, rux::PIXEL_FORMAT_R8), true, rux::PIXEL_FORMAT_R8},
        {"8-bit pairs at 64, compression off", mask(64, rux::PIXEL_FORMAT_RG8), false, rux::PIXEL_FORMAT_RG8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(TransferPaintTool::targetMaskFormat(c.mask, c.compress)), int(c.want)) << c.what;
    // One side a multiple of 4, the other not.
    rux::TextureDesc wide = mask(64, rux::PIXEL_FORMAT_R16);
    // 64 divides by 4 but 30 does not, so a check of the width alone would wrongly choose BC4.
    wide.height = 30;
    EXPECT_EQ(int(TransferPaintTool::targetMaskFormat(wide, true)), int(rux::PIXEL_FORMAT_R8));
}

// A tool that notes the steps the base asks of it, splot by splot.
class StepsTestTool : public TransferPaintTool {
public:
    std::string steps;
    // The highest size_t is an index no splot here has, so by default nothing fails and nothing is
    // skipped.
    size_t failAt = ~size_t(0), skipAt = ~size_t(0);
    void startPaintSplotSticker(std::vector<GPUSplot>&, size_t i) override { note('s', i); }
    bool generateSplotStickers(const SubMeshes&, std::vector<GPUSplot>&, size_t i, bool& skip) override
    {
        note('g', i);
        // Writes skip on every call, so the flag from one splot cannot carry over to the next.
        skip = i == skipAt;
        return i != failAt;
    }
    void paintSrcSplotSticker(const SubMeshes&, std::vector<GPUSplot>&, size_t i, const Tiles&) override
    {
        note('p', i);
    }
    void paintDestSplotStickerTile(GPUSplot&, const PaintingTile& tile) override
    {
        // Notes the tile's u instead of the splot's index, so tiles in a test need different u
        // values to be told apart.
        steps += 'd' + std::to_string(tile.tile.u) + ' ';
    }
    void endPaintSplotSticker(std::vector<GPUSplot>&, size_t i, const Tiles&, bool) override { note('e', i); }
    bool paintRangeSplots(PaintStroke&, const SubMeshes&, const Tiles&, bool) override
    {
        steps += "range ";
        return true;
    }
    // Notes the call in place of freeing anything, which lets the update() check see which branch
    // was taken.
    void deallocatePaintBuffers() override { steps += "free "; }
    void note(char step, size_t i) { steps += step + std::to_string(i) + ' '; }
};

TEST(TransferPaintToolTest, SplotsAreMadeAndDrawnInOrderAndAFailureStopsTheBatch)
{
    PaintingTileDesc one, two;
    two.tile = UDIMTile{1, 0};
    const std::vector<PaintingTile> tiles{PaintingTile(one, true, nullptr), PaintingTile(two, true, nullptr)};
    const struct {
        const char* what;
        size_t failAt, skipAt;
        bool multiTile, strokeOnFirstTile, painted;
        const char* steps;
    } cases[] = {
        {"every splot", ~size_t(0), ~size_t(0), false, false, true,
         "s0 g0 p0 d0 d1 e0 s1 g1 p1 d0 d1 e1 s2 g2 p2 d0 d1 e2 "},
        {"a skipped splot draws nothing", ~size_t(0), 1, false, false, true,
         "s0 g0 p0 d0 d1 e0 s1 g1 s2 g2 p2 d0 d1 e2 "},
        {"a failed splot stops the batch", 1, ~size_t(0), false, false, false, "s0 g0 p0 d0 d1 e0 s1 g1 "},
        {"several tiles: the stroke's own", ~size_t(0), ~size_t(0), true, true, true,
         "s0 g0 p0 d0 e0 s1 g1 p1 d0 e1 s2 g2 p2 d0 e2 "},
    };
    // Any non-null address will do, since the steps under test only ask whether a target is set.
    const EffectRasterized* target = reinterpret_cast<const EffectRasterized*>(&cases);
    for (const auto& c : cases) {
        StepsTestTool tool;
        tool.failAt = c.failAt;
        tool.skipAt = c.skipAt;
        if (c.strokeOnFirstTile) {
            tool.mStrokeTarget = target;
            tool.mStrokeTiles = {UDIMTile{0, 0}};
        }
        std::vector<GPUSplot> splots(3);
        PaintStroke stroke;
        EXPECT_EQ(tool.paintSplots(stroke, splots, {}, tiles, c.multiTile), c.painted) << c.what;
        EXPECT_EQ(tool.steps, c.steps) << c.what;
    }

    // A tick paints only with a project, an editor, a stroke target and the tool in
    // hand; here there is none of them, so the paint buffers go.
    StepsTestTool tool;
    // The stroke target is set, so it is not what sends update() to its freeing branch.
    tool.mStrokeTarget = target;
    PaintStroke stroke;
    tool.update(stroke, {}, tiles, true);
    EXPECT_EQ(tool.steps, "free ");
}

// A stroke's end sets the target hashes of the stroke's tiles it never reached back to
// the offset basis, in every channel that holds them, and leaves those of the tiles it
// reached; the low-resolution data's end lets them all go.
TEST(TransferPaintToolTest, AStrokesEndResetsTheTargetHashesOfTheTilesItDidNotReach)
{
    // Three different fates: a touched tile keeps its hash, an untouched one is reset, and a tile
    // of the stroke that has no hash must not gain one.
    const UDIMTile reached{0, 0}, missed{1, 0}, unseen{2, 0};
    TransferPaintTool tool;
    int dummy = 0;
    // With a target set, getActiveChannelsAndTiles() returns the stroke's own tiles. With none it
    // would list the project's instead, which is why finishStrokeInternal() may drop the target
    // only after the reset.
    tool.mStrokeTarget = reinterpret_cast<const EffectRasterized*>(&dummy);
    tool.mStrokeTiles = {reached, missed, unseen};
    tool.mStrokeTouchedTiles = {reached};
    tool.mTileTargetHashes[3] = {{reached, 5u}, {missed, 6u}};
    tool.mTileTargetHashes[7] = {{missed, 7u}};
    // Called directly because finishStroke() asks requestFinishStroke() first and may stop there.
    EXPECT_TRUE(tool.finishStrokeInternal(false));
    const std::map<UDIMTile, uint64_t> albedo{{reached, 5u}, {missed, TransferPaintTool::kFnvOffset}};
    const std::map<UDIMTile, uint64_t> other{{missed, TransferPaintTool::kFnvOffset}};
    EXPECT_EQ(tool.mTileTargetHashes[3], albedo);
    EXPECT_EQ(tool.mTileTargetHashes[7], other) << "no entry is made for a tile without one";
    EXPECT_FALSE(tool.mStrokeTarget) << "the stroke's target goes after the hashes are reset";
    tool.deleteLowResViewportData();
    EXPECT_TRUE(tool.mTileTargetHashes[3].empty() && tool.mTileTargetHashes[7].empty());
}

// A stroke's pending points become the engine's device splots only while the engine
// paints a project and the stroke has tiles and channels; otherwise nothing is made, the
// list stays as it was and that counts as done. A fresh one-dab stroke gives one splot.
TEST(TransferPaintToolTest, SplotsComeFromTheEngineOnlyWithAProjectTilesAndChannels)
{
    // Declared before the layer that points to it, so it is destroyed after that layer.
    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    LayerPainter& engine = LayerPainter::engine();
    const auto sink = [](const UDIMTile&, const StrokeBuffer&, bool) { return true; };
    const std::vector<PaintingTile> tiles{PaintingTile(PaintingTileDesc(), false, nullptr)};
    const struct {
        const char* what;
        bool target, withTiles;
        uint32_t channels;
        bool made;
    } cases[] = {
        {"no project", false, true, 4u, false},
        {"no tiles", true, false, 4u, false},
        {"no channel", true, true, 0u, false},
        {"a project, tiles and a channel", true, true, 4u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target) {
            engine.setTarget(64, 64, sink);
            // The engine's project is reached through the owning layer, so the row without a
            // project simply sets neither target nor owner.
            engine.setTargetOwner(layer);
        }
        TransferPaintTool tool;
        tool.mStrokeChannels = c.channels;
        PaintStroke stroke;
        stroke.newPoints.resize(2);
        // One splot with an unlikely radius goes in, which tells a list left alone from one that
        // was emptied or filled anew.
        std::vector<GPUSplot> out(1);
        out[0].radius = -7.0f;  // what was there before
        // True is expected in every row, so only the contents of out tell the rows apart.
        EXPECT_TRUE(tool.generateSplots(stroke, c.withTiles ? tiles : std::vector<PaintingTile>(), out));
        if (c.made) {
            EXPECT_EQ(out.size(), 2u) << "one for each pending point";
        } else {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].radius, -7.0f);
        }
        if (c.made) {
            std::vector<GPUSplot> one;
            // Gives one splot while the stroke above holds two points, which shows that it works
            // from its own stroke.
            EXPECT_TRUE(tool.initializeSplot(false, one));
            EXPECT_EQ(one.size(), 1u);
        }
        // engine() hands out a shared object, so a project left set would still be there for
        // whatever uses the engine next.
        engine.clearTarget();
        engine.setTargetOwner(SmartReference<Layer>());
    }
}

}  // namespace
}  // namespace qorv
