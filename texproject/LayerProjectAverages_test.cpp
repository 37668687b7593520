/*
 * Checks the per-tile average colours of a project through their whole life: filled with defaults,
 * overwritten by a constant, kept or rebuilt as the tile layout changes. Each step needs
 * buildPaintingTiles before initializeAverageBuffers, since the averages follow the built tiles
 * and not the options. A second test covers the move constructor of a single average buffer.
 */
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

constexpr int32_t kAveragesNormal = 1, kAveragesAlbedo = 2, kAveragesRoughness = 5, kAveragesBump = 12;

TEST(ProjectAverages, EveryChannelOnEveryTileStartsAtItsDefault)
{
    LayerProject project;
    project.options.tmode = LayerProject::kTileModeUDIM;
    PaintingTileDesc a, b;
    a.tile = {0, 0};
    b.tile = {1, 0};
    a.width = a.height = b.width = b.height = 64;
    project.options.tiles = {a, b};
    project.buildPaintingTiles();
    project.initializeAverageBuffers();
    // Channels the project lacks have them too.
    for (int32_t c = 0; c < kChannelCount; ++c)
        for (const UDIMTile& t : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
            const Averager::AverageBuffer* average = project.getAverageBuffer(c, t);
            ASSERT_NE(average, nullptr) << c;
            EXPECT_EQ(average->state, 1u);
        }
    // Two ways to get null: a tile outside the layout here, then a channel out of range on a tile
    // that does exist.
    EXPECT_EQ(project.getAverageBuffer(kAveragesAlbedo, {2, 0}), nullptr);
    EXPECT_EQ(project.getAverageBuffer(24, {0, 0}), nullptr);
    EXPECT_EQ(project.getAverageBuffer(-1, {0, 0}), nullptr);

    // A constant colour is taken as it is; the normal-like channels keep their default.
    project.computeAverageColor(kAveragesRoughness, {1, 0}, nullptr, vec4(0.5f, 0.25f, 1.0f, 1.0f));
    const uint8_t* rgba = project.getAverageBuffer(kAveragesRoughness, {1, 0})->rgba;
    // Values are rounded to the nearest byte: 0.5 * 255 = 127.5 gives 128, and 0.25 * 255 = 63.75
    // gives 64.
    EXPECT_EQ(rgba[0], 128);
    EXPECT_EQ(rgba[1], 64);
    EXPECT_EQ(rgba[2], 255);
    for (int32_t channel : {kAveragesNormal, kAveragesBump}) {
        const Averager::AverageBuffer* average = project.getAverageBuffer(channel, {0, 0});
        const uint8_t before[3] = {average->rgba[0], average->rgba[1], average->rgba[2]};
        // Black is passed on purpose: had it been taken, the bytes would drop to 0. The pointer
        // fetched above stays good, as the average is rewritten in place.
        project.computeAverageColor(channel, {0, 0}, nullptr, vec4(0, 0, 0, 1));
        EXPECT_EQ(average->rgba[0], before[0]) << channel;
        EXPECT_EQ(average->rgba[2], before[2]) << channel;
    }

    // The same layout keeps what was computed; another layout starts over.
    project.initializeAverageBuffers();
    EXPECT_EQ(project.getAverageBuffer(kAveragesRoughness, {1, 0})->rgba[1], 64);
    // With one tile left the layout hash differs, so every channel is cleared and the entry of
    // tile {1, 0} goes.
    project.options.tiles.pop_back();
    project.buildPaintingTiles();
    project.initializeAverageBuffers();
    EXPECT_EQ(project.getAverageBuffer(kAveragesRoughness, {1, 0}), nullptr);
    EXPECT_NE(project.getAverageBuffer(kAveragesRoughness, {0, 0}), nullptr);
}

TEST(ProjectAverages, MovingAnAverageLeavesTheSourceNew)
{
    Averager::AverageBuffer source;
    Averager::setAverageColor(source, 10, 20, 30, 1);
    source.pending = true;
    // The source is read after the move, so the constructor has to reset its state and pending
    // flag rather than merely copy them.
    Averager::AverageBuffer moved(std::move(source));
    EXPECT_EQ(moved.state, 1u);
    EXPECT_TRUE(moved.pending);
    EXPECT_EQ(moved.rgba[1], 20);
    EXPECT_EQ(source.state, 0u);
    EXPECT_FALSE(source.pending);
}

}  // namespace
}  // namespace qorv
