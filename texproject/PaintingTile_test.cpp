/*
 * Checks tile addressing, tile options and the tile tests built on them, from UDIM numbers up to
 * volumetric boxes. The cases run from plain values to those at the edges: numbers that name no
 * tile, sizes outside the limits, NaN and infinite coordinates, and tiles the project does not
 * list. Descriptors are written to and read from memory streams, so no files are needed. Two hash
 * tests compare with fixed values, which ties them to the exact inputs and their order.
 */
#include "texproject/PaintingTile.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerWrite.h"
#include "texproject/LayerProject.h"
#include "texproject/TileVolumetricData.h"
#include "texproject/UDIMLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace qorv {
namespace {

// The number is 1001 + u + 10 * v and the index is the same without the 1001. A column past 9 is
// not refused: (12, 0) gives 1013, the number of (2, 1).
TEST(UDIMTile, NumbersTextAndOrder)
{
    struct Case {
        UDIMTile tile;
        uint32_t udim, index;
    } cases[] = {{{0, 0}, 1001, 0}, {{9, 0}, 1010, 9}, {{0, 1}, 1011, 10}, {{1, 1}, 1012, 11}, {{12, 0}, 1013, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.udim);
        EXPECT_EQ(c.tile.toUDIMIndex(), c.udim);
        EXPECT_EQ(c.tile.toTileIndex(), c.index);
        EXPECT_EQ(c.tile.toString(), std::to_string(c.udim));
    }
    EXPECT_EQ(UDIMTile::npos, (UDIMTile{-1, -1}));
    // Equality compares the coordinates while the order goes by number. These two are therefore
    // unequal, yet a set holds only one of them.
    EXPECT_NE((UDIMTile{12, 0}), (UDIMTile{2, 1}));
    // One UDIM number, one key.
    std::set<UDIMTile> keys{{2, 1}, {12, 0}, {0, 0}};
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE((UDIMTile{9, 0}) < (UDIMTile{0, 1}));
}

TEST(UDIMLayout, TilesOfUVs)
{
    // Coordinates are rounded down and not toward zero, so -0.5 belongs to column -1.
    EXPECT_EQ(UDIMLayout::convertUVToUDIM(-0.5f, 1.2f), (UDIMTile{-1, 1}));
    EXPECT_EQ(UDIMLayout::convertUVToUDIM(3.999f, 2.0f), (UDIMTile{3, 2}));

    struct Case {
        const char* name;
        std::vector<float> uv;
        std::set<UDIMTile> before;
        std::vector<UDIMTile> expected;  // in UDIM order
    } cases[] = {
        {"clamped, NaN and far", {-0.5f, 0.2f, NAN, 3.7f, 12.5f, 0.5f}, {}, {{0, 0}, {12, 0}, {0, 3}}},
        // (12, 0) is UDIM 1013 like (2, 1): the set keeps the one it had.
        {"same number", {12.5f, 0.5f}, {{2, 1}}, {{2, 1}}},
        {"repeats count once", {0.1f, 0.1f, 0.9f, 0.9f, 1.5f, 9.5f}, {}, {{0, 0}, {1, 9}}},
        // Past the 32-bit range a coordinate saturates (UDIM 990 after wrapping).
        {"far outside", {1e9f, 0.5f, 1e30f, INFINITY}, {}, {{-1, -1}, {1000000000, 0}}},
    };
    // In the first case (-0.5, 0.2) is clamped to (0, 0), (NaN, 3.7) becomes (0, 3) and (12.5,
    // 0.5) becomes (12, 0). Sorted by number that is 1001, 1013, 1031, which puts (12, 0) before
    // (0, 3).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<UDIMTile> tiles = c.before;
        // The count is in UV pairs, so it is half the number of floats.
        UDIMLayout::analyzeUV(c.uv.data(), c.uv.size() / 2, tiles);
        // Compared as vectors, element by element by coordinates. That tells a kept (2, 1) from a
        // (12, 0) of the same number.
        EXPECT_EQ(std::vector<UDIMTile>(tiles.begin(), tiles.end()), c.expected);
    }
    std::set<UDIMTile> none;
    // A null pointer has to be ignored even with a count of 5.
    UDIMLayout::analyzeUV(nullptr, 5, none);
    EXPECT_TRUE(none.empty());
}

PaintingTileDesc bodyTile()
{
    PaintingTileDesc d;
    d.link = true;
    d.width = 1024;
    d.height = 2048;
    d.tile = {1, 1};
    d.matname = "Body";
    d.active = true;
    return d;
}

TEST(PaintingTileDesc, HashFeedsEverythingButWidth)
{
    // Expected values from texproject/tools/hash_oracle.py.
    const PaintingTileDesc d = bodyTile();
    EXPECT_EQ(d.getHash(), 0x475966c1d8a5b6f7ull);
    PaintingTileDesc wider = d;
    wider.width = 8192;
    EXPECT_EQ(wider.getHash(), d.getHash());

    // Five copies that differ from the original in one field each, so a field left out of the hash
    // shows up by its index.
    std::vector<PaintingTileDesc> changed(5, d);
    changed[0].link = false;
    changed[1].height = 1024;
    changed[2].tile = {2, 1};
    changed[3].matname = "Bod";
    changed[4].active = false;
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_NE(changed[i].getHash(), d.getHash()) << i;
}

// A "TileOpt" block with the given u32 fields, as a hostile or older file may hold it.
std::vector<uint8_t> tileBlock(std::initializer_list<std::pair<const char*, uint32_t>> fields)
{
    MemoryWriteStream out(256, 256);
    Serializer s(&out);
    WriteBlock block("TileOpt", s);
    for (const auto& f : fields)
        block.write(f.first, f.second);
    block.commit();
    const auto* bytes = static_cast<const uint8_t*>(out.data);
    return std::vector<uint8_t>(bytes, bytes + out.length());
}

TEST(PaintingTileDesc, BlockRoundTrip)
{
    PaintingTileDesc written = bodyTile();
    // The default is linked, so an unlinked tile shows that the flag was really read. The sizes
    // differ from the default 4096 for the same reason.
    written.link = false;
    MemoryWriteStream out(256, 256);
    Serializer ws(&out);
    written.write(ws);

    MemoryReadStream in(out.data, out.length());
    Serializer rs(&in);
    PaintingTileDesc read;
    ASSERT_TRUE(read.read(rs));
    EXPECT_EQ(read.width, 1024u);
    EXPECT_EQ(read.height, 2048u);
    EXPECT_EQ(read.tile, (UDIMTile{1, 1}));
    EXPECT_FALSE(read.link);
    EXPECT_TRUE(read.active);
    EXPECT_EQ(read.matname, "Body");
    EXPECT_EQ(read.getHash(), written.getHash());
}

// The tile and the sizes are refused in different ways: a number from 1 to 1000 turns the tile
// into npos, while a bad size keeps the old value. Reading still returns true in both cases,
// because the block itself was found. The largest index is accepted: 4294967295 - 1001 =
// 4294966294, which gives column 4 and a row of 429496629 that still fits 32 signed bits.
TEST(PaintingTileDesc, ReadingRefusesWhatItCannotAddressOrSize)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t width, height;
        UDIMTile tile;
    } cases[] = {
        {"1012", tileBlock({{"tileIdx", 1012}}), 4096, 4096, {1, 1}},
        {"index 0", tileBlock({{"tileIdx", 0}}), 4096, 4096, {0, 0}},
        {"index 1000", tileBlock({{"tileIdx", 1000}}), 4096, 4096, UDIMTile::npos},
        {"index 1", tileBlock({{"tileIdx", 1}}), 4096, 4096, UDIMTile::npos},
        {"index max", tileBlock({{"tileIdx", 0xFFFFFFFFu}}), 4096, 4096, {4, 429496629}},
        {"sizes 0", tileBlock({{"width", 0}, {"height", 0}}), 4096, 4096, {3, 3}},
        {"sizes 70000", tileBlock({{"width", 70000}, {"height", 70000}}), 4096, 4096, {3, 3}},
        {"sizes max", tileBlock({{"width", 0xFFFFFFFFu}, {"height", 0xFFFFFFFFu}}), 4096, 4096, {3, 3}},
        {"sizes at the limits", tileBlock({{"width", 1}, {"height", 8192}}), 1, 8192, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintingTileDesc d;
        // An address that none of the index cases produce, so the size cases also show that a
        // block without tileIdx leaves the tile alone.
        d.tile = {3, 3};
        MemoryReadStream in(c.bytes.data(), int64_t(c.bytes.size()));
        Serializer s(&in);
        ASSERT_TRUE(d.read(s));
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.tile, c.tile);
        // Absent fields stay.
        EXPECT_TRUE(d.link);
        EXPECT_TRUE(d.active);
    }
    // An empty stream has no block, so reading returns false and must not touch a descriptor that
    // already holds values.
    PaintingTileDesc untouched = bodyTile();
    const std::vector<uint8_t> other = {};
    MemoryReadStream in(other.data(), 0);
    Serializer s(&in);
    EXPECT_FALSE(untouched.read(s));
    EXPECT_EQ(untouched.getHash(), bodyTile().getHash());
}

TEST(PaintingTile, ConstructionHashAndUVWindow)
{
    const PaintingTile tile(bodyTile(), true, nullptr);
    EXPECT_EQ(tile.matname, "Body");
    EXPECT_EQ(tile.width, 1024u);
    EXPECT_EQ(tile.getHash(), 0xf375b2205087c0e1ull);
    EXPECT_EQ(PaintingTile(tile).getHash(), tile.getHash());
    // The same descriptor with the other UDIM flag must hash differently, as the flag is added on
    // top of the descriptor's hash.
    EXPECT_NE(PaintingTile(bodyTile(), false, nullptr).getHash(), tile.getHash());
    EXPECT_EQ(tile.getVolumetricData(), nullptr);

    // In the last case a bias of 1 on x gives (1 - 2) * 2 = -2, and a bias of 0.5 on y gives 0
    // through the formula, not through the zero-bias branch.
    struct Case {
        float scaleBias[4];
        vec2 scale, offset;
    } cases[] = {
        {{1, 1, 0, 0}, {1, 1}, {0, 0}},
        {{0.5f, 2, 0.25f, 0}, {0.5f, 2}, {0.25f, 0}},
        {{2, 2, 1, 0.5f}, {2, 2}, {-2, 0}},
    };
    for (const Case& c : cases) {
        PaintingTile t = tile;
        // The constructor does not take the UV window, so it is set on a copy afterwards.
        std::copy(c.scaleBias, c.scaleBias + 4, t.uvScaleBias);
        const auto [scale, offset] = t.getUVScaleBias();
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(offset, c.offset);
    }
}

TEST(PaintingTile, PlaceOnTheCanvas)
{
    LayerProject project;
    for (int32_t i = 0; i < 5; ++i) {
        PaintingTileDesc d;
        d.tile = {i, 0};
        project.paintingTiles.emplace_back(d, false, &project);
    }
    // A copy made before the list entry is moved, so it keeps the address (2, 0) that the
    // volumetric data is filed under further down.
    const PaintingTile third = project.paintingTiles[2];
    PaintingTileDesc strayDesc;
    strayDesc.tile = {7, 7};
    const PaintingTile stray(strayDesc, false, &project);
    struct Case {
        int32_t mode;
        UDIMTile third, stray;
    } cases[] = {
        {LayerProject::kTileModeMultipleSets, {2, 0}, {7, 7}},
        {LayerProject::kTileModeUDIM, {2, 0}, {7, 7}},
        {LayerProject::kTileModeSingle, {2, 0}, {7, 7}},
    };
    // Moves the entry away from (2, 0). Otherwise its grid cell and its own address would be equal
    // and the modes could not be told apart.
    project.paintingTiles[2].tile = {4, 2};
    const PaintingTile moved = project.paintingTiles[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        project.options.tmode = c.mode;
        // No painting tile has the address (7, 7), so in each mode the tile falls back to its own
        // address.
        EXPECT_EQ(stray.getUITile(), c.stray);
        // Three columns for five tiles: the third tile is cell (2, 0) in
        // "Multiple Texture Sets", its own address otherwise.
        EXPECT_EQ(moved.getUITile(),
                  c.mode == LayerProject::kTileModeMultipleSets ? (UDIMTile{2, 0}) : (UDIMTile{4, 2}));
    }
    EXPECT_EQ(third.getVolumetricData(), nullptr);
    const UDIMTile key{2, 0};
    project.volumetricData[key] = SmartReference<TileVolumetricData>(new TileVolumetricData);
    // The lookup goes through the project on each call, so a tile copied before the data was added
    // still finds it.
    EXPECT_EQ(third.getVolumetricData(), project.volumetricData[key].get());
    EXPECT_EQ(gridCell(3, 0), (UDIMTile{0, 0}));
    // Nine tiles make three columns, so index 4 is the middle cell.
    EXPECT_EQ(gridCell(4, 9), (UDIMTile{1, 1}));
}

TEST(TileVolumetricData, BoxPointAndScreenTests)
{
    TileVolumetricData data;
    const AxisBounds query(vec3(2, 0, 0), vec3(3, 1, 1));
    // Without boxes each of the three tests has to answer false.
    EXPECT_FALSE(data.intersectsBoundingBox(query, 0));
    EXPECT_FALSE(data.containsPoint(vec4(0.5f, 0.5f, 0.5f, 1), 0));
    EXPECT_FALSE(data.intersectsScreenspaceBoundingBox(vec2(0, 0), vec2(1, 1), matrix(), 0));

    data.boxes[7] = AxisBounds(vec3(0, 0, 0), vec3(1, 1, 1));
    struct Case {
        const char* name;
        AxisBounds box;
        float margin;
        bool expected;
    } boxes[] = {
        {"apart", query, 0.0f, false},
        {"within margin", query, 1.0f, true},
        {"overlapping", AxisBounds(vec3(0.5f, 0.5f, 0.5f), vec3(2, 2, 2)), 0.0f, true},
    };
    // The box ends at x = 1 and the query starts at x = 2. A margin of 1 just closes the gap, and
    // touching counts as a hit.
    for (const Case& c : boxes)
        EXPECT_EQ(data.intersectsBoundingBox(c.box, c.margin), c.expected) << c.name;
    EXPECT_TRUE(data.containsPoint(vec4(0.5f, 0.5f, 0.5f, 1), 0));
    EXPECT_FALSE(data.containsPoint(vec4(1.5f, 0.5f, 0.5f, 1), 0));
    // The point lies 0.5 outside the box in x, so a margin of 0.5 brings it exactly to the edge,
    // which counts as inside.
    EXPECT_TRUE(data.containsPoint(vec4(1.5f, 0.5f, 0.5f, 1), 0.5f));

    // With the identity as view-projection the box covers x and y from 0 to 1.
    struct Screen {
        vec2 center, half;
        float margin;
        bool expected;
    } screens[] = {
        {{0.5f, 0.5f}, {0.1f, 0.1f}, 0, true},
        {{3, 0.5f}, {0.5f, 0.5f}, 0, false},
        {{3, 0.5f}, {0.5f, 0.5f}, 1.5f, true},
        {{0.5f, -2}, {0.5f, 0.5f}, 0, false},
    };
    // A center of 3 with a half size of 0.5 starts at x = 2.5, which is 1.5 beyond the box, so the
    // third case hits only through its margin of 1.5. The last case ends at y = -1.5, below the
    // box.
    for (const Screen& c : screens)
        EXPECT_EQ(data.intersectsScreenspaceBoundingBox(c.center, c.half, matrix(), c.margin), c.expected)
            << c.center.x << "," << c.center.y;
}

}  // namespace
}  // namespace qorv
