/*
 * Fixes the tile-number and set-key rules by calling the static helpers on literal names and
 * comparing results, so neither textures nor a device are needed.
 */
#include "image/texture/TextureTileUtils.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(TextureTileUtils, FindsExactlyOneTileNumber)
{
    // The run must be four digits exactly, so 10011 gives none although it contains 1001. With two
    // runs the first position, 1, is reported but the tile is 0. The accented letter takes two
    // bytes, so position 2 counts bytes; its literal is split because a hex escape would otherwise
    // take in the digits after it.
    struct Case {
        const char* name;
        int result;
        int position;
        uint32_t tile;
    } cases[] = {
        {"wood.1001.png", 0, 5, 1001}, {"wood.1000.png", 1, -1, 0}, {"wood.0999.png", 1, -1, 0},
        {"wood.10011.png", 1, -1, 0},  {"a1001_b1002.png", 2, 1, 0}, {"1099", 0, 0, 1099},
        {"wood.999.png", 1, -1, 0},    {"\xc3\xa9" "1001.png", 0, 2, 1001},
    };
    for (const Case& c : cases) {
        // Starting from 77 shows that -1 was written and not left over.
        int position = 77;
        EXPECT_EQ(TextureTileUtils::findTileIdPosition(c.name, position), c.result) << c.name;
        EXPECT_EQ(position, c.position) << c.name;
        EXPECT_EQ(TextureTileUtils::getTileFromFilename(c.name), c.tile) << c.name;
    }
    int untouched = 77;
    EXPECT_EQ(TextureTileUtils::findTileIdPosition(nullptr, untouched), 1);
    EXPECT_EQ(untouched, 77);
    int position = 0;
    EXPECT_EQ(TextureTileUtils::findTileIdPositionInKey("C:/tex/wood.****.png", position), 0);
    EXPECT_EQ(position, 12);
    EXPECT_EQ(TextureTileUtils::findTileIdPositionInKey("a.*****.png", position), 1);
    EXPECT_EQ(TextureTileUtils::findTileIdPositionInKey("****.****", position), 2);
}

TEST(TextureTileUtils, PatternsAndKeys)
{
    // Only the shape is compared: 0999 passes here though it is below 1001.
    EXPECT_TRUE(TextureTileUtils::fileMatchesPattern("wood.0999.png", "wood.****.png", 5));
    EXPECT_TRUE(TextureTileUtils::fileMatchesPattern("wood.1002.png", "wood.1001.png", 5));
    EXPECT_FALSE(TextureTileUtils::fileMatchesPattern("woods.1001.png", "wood.****.png", 5));
    EXPECT_FALSE(TextureTileUtils::fileMatchesPattern("wood.10a1.png", "wood.****.png", 5));
    EXPECT_FALSE(TextureTileUtils::fileMatchesPattern("wood.1001.jpg", "wood.****.png", 5));
    EXPECT_FALSE(TextureTileUtils::fileMatchesPattern("ab", "ab", 1));
    EXPECT_EQ(TextureTileUtils::buildSetKey("C:\\tex", "wood.1012.png", 5), "C:/tex/wood.****.png");
    EXPECT_EQ(TextureTileUtils::buildSetKey("", "wood.1012.png", 5), "wood.****.png");
    EXPECT_EQ(TextureTileUtils::buildSetKey("/a/", "wood.1012.png", 5), "/a/wood.****.png");
    EXPECT_EQ(TextureTileUtils::getTileFromString("1234xyz"), 1234u);
}

}  // namespace
}  // namespace qorv
