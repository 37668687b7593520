// The tiles effect without a device: the values its pass derives, its hash over every
// channel's colours and the stored "EfTILE" block with its counted colour fields.
#include "effects/EffectFactory.h"
#include "effects/EffectTiles.h"
#include "effects/GeneratorPanelTestSupport.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qorv {
namespace {

// Serialises with the scene file hint, the same one tilesTestRead uses, so the two can be paired
// for a round trip.
std::vector<uint8_t> tilesTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(16384, 16384);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

void tilesTestRead(LayerEffect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

// The projected blocks of a fresh effect, then "EfTILE" with "chanmax" and the given
// colour fields of `entries` colours each (entry i of field f is (f + 1, i, 0, 1)).
std::vector<uint8_t> tilesTestBlock(uint32_t count, uint32_t entries, const std::vector<const char*>& fields)
{
    EffectTiles base;
    MemoryWriteStream out(16384, 16384);
    Serializer writer(&out, Serializer::HintSceneFile);
    // The qualified call bypasses the EffectTiles override, which would write an "EfTILE" block of
    // its own. That leaves the block below free to be built by hand.
    base.Effect3D::write(writer);
    WriteBlock block("EfTILE", writer);
    // The count is written independently of the entries, so a caller can store one that disagrees
    // with the field lengths.
    block.write("chanmax", count);
    for (size_t f = 0; f < fields.size(); ++f) {
        std::vector<vec4> colors(entries);
        for (uint32_t i = 0; i < entries; ++i)
            colors[i] = vec4(float(f + 1), float(i), 0.0f, 1.0f);
        block.write(fields[f], colors.data(), entries);
    }
    // The block has to be committed before the stream's bytes are copied out.
    block.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectTiles, DerivedPassValues)
{
    // Created through the factory by its code, so the registration of "TILE" is checked along with
    // the defaults.
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("TILE"), nullptr);
    auto* tiles = dynamic_cast<EffectTiles*>(made.get());
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->getLayerBaseName(), "Tiles");
    EXPECT_FALSE(tiles->relevant(1));
    EXPECT_FALSE(tiles->relevant(16));
    EXPECT_EQ(tiles->projector.mode, Projector::UV);

    EffectTiles::Derived d = tiles->derive();
    // Grout is expressed in fractions of a brick's own width and height, the unit in which the
    // device test compares it.
    EXPECT_FLOAT_EQ(d.groutX, 0.025f);
    EXPECT_FLOAT_EQ(d.groutY, 0.05f);
    EXPECT_FLOAT_EQ(d.bevel, 0.045f);
    EXPECT_FLOAT_EQ(d.corner, 0.045f);
    EXPECT_FLOAT_EQ(d.shadowWidth, 0.0525f);
    EXPECT_EQ(d.tileCount, 8.0f);
    tiles->projector.mode = Projector::TriPlanar;
    // The same stored count gives 8 under UV and 4 under TriPlanar, so derive() depends on the
    // projector mode as well as on the tile settings. UV is put back before the checks that
    // follow.
    EXPECT_EQ(tiles->derive().tileCount, 4.0f);
    tiles->projector.mode = Projector::UV;

    // With no grout the brick fills its cell, so a full bevel could reach 0.5 from each side. The
    // result is held just under that.
    tiles->bevelWidth = 1.0f;
    tiles->groutWidth = 0.0f;
    EXPECT_EQ(tiles->derive().bevel, 0.49999f) << "half a brick would meet the opposite bevel";

    // Stored sizes that would divide by zero render at the panel minima.
    struct Case {
        int32_t count;
        float width, height;
    };
    // The second row mixes negatives with a NaN. Any ordered comparison with NaN is false, so a
    // limit written as "if below the minimum" would let it through; derive() has to return the
    // minimum there as well.
    const Case stored[] = {{0, 0.0f, 0.0f}, {-3, -1.0f, std::numeric_limits<float>::quiet_NaN()}};
    for (const Case& c : stored) {
        tiles->tileCount = c.count;
        tiles->tileWidth = c.width;
        tiles->tileHeight = c.height;
        d = tiles->derive();
        EXPECT_EQ(d.tileCount, 1.0f);
        EXPECT_EQ(d.tileWidth, EffectTiles::kMinTileSide);
        EXPECT_EQ(d.tileHeight, EffectTiles::kMinTileSide);
        // Checked separately because a tiny or zero side could still turn these fractions into
        // infinity.
        EXPECT_TRUE(std::isfinite(d.groutX) && std::isfinite(d.groutY) && std::isfinite(d.bevel));
    }
}

// With y at 1 the tilt is (-x, -z): (1, 1, 0) gives (-1, 0) and (0, 1, -1) gives (0, 1). Length
// alone makes no tilt, as (0, 5, 0) shows. A vector lying flat, (1, 0, 0), has no finite slope and
// is held at 2, while downward, zero and NaN vectors lean nothing.
TEST(EffectTiles, TheBlockRotationVectorLeansEveryTile)
{
    struct Case {
        vec3 vector;
        vec2 tilt;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {vec3(0, 1, 0), vec2(0, 0)},        {vec3(0, 5, 0), vec2(0, 0)},
        {vec3(1, 1, 0), vec2(-1, 0)},       {vec3(0, 1, -1), vec2(0, 1)},
        {vec3(1, 0, 0), vec2(-2, 0)},       {vec3(0, -1, 0), vec2(0, 0)},
        {vec3(0, 0, 0), vec2(0, 0)},        {vec3(nan, 1, 0), vec2(0, 0)},
    };
    for (const Case& c : cases) {
        EffectTiles tiles;
        tiles.blockRotation = c.vector;
        const vec2 t = tiles.blockTilt();
        // The tolerance also accepts negative zero, and a NaN tilt fails because it is never
        // within range.
        EXPECT_NEAR(t.x, c.tilt.x, 1e-5f) << c.vector.x << " " << c.vector.y << " " << c.vector.z;
        EXPECT_NEAR(t.y, c.tilt.y, 1e-5f) << c.vector.x << " " << c.vector.y << " " << c.vector.z;
    }
}

TEST(EffectTiles, EveryChannelsColoursEnterEachHash)
{
    EffectTiles e;
    // All hashes here are asked for channel 2 while the edits touch channels 5, 7 and 3. A
    // baseline is taken again after each edit, so every comparison isolates one change.
    const uint64_t two = e.getHash(2, UDIMTile{});
    e.shadowColors[5].x = 0.9f;
    EXPECT_NE(e.getHash(2, UDIMTile{}), two);
    const uint64_t shadowed = e.getHash(2, UDIMTile{});
    e.bevelColors[7].y = 0.1f;
    EXPECT_NE(e.getHash(2, UDIMTile{}), shadowed);
    const uint64_t beveled = e.getHash(2, UDIMTile{});
    e.tileColors[3].w = 0.5f;
    EXPECT_EQ(e.getHash(2, UDIMTile{}), beveled) << "alpha is not hashed";
}

TEST(EffectTiles, StoredColourFieldsFollowTheirCount)
{
    EffectTiles e;
    e.tileCount = 5;
    // Channels 2 and 23 differ from their defaults; 23 is the last of the 24, so a loop that ends
    // one short would show.
    e.tileColors[2] = vec4(0.1f, 0.2f, 0.3f, 1.0f);
    e.groutColors[23] = vec4(0.4f, 0.5f, 0.6f, 1.0f);
    const std::vector<uint8_t> bytes = tilesTestBytes(e);
    EffectTiles back;
    tilesTestRead(back, bytes);
    // Comparing the bytes of a second write covers every stored field at once, without naming
    // them.
    EXPECT_EQ(tilesTestBytes(back), bytes);

    // "chanmax" 4: channels 0 to 3 only.
    EffectTiles four;
    // Field f holds f + 1 in x and the entry index in y, so tile entry 3 is (1, 3, 0, 1), and the
    // shadow field, fourth in the list, has 4 in x. Channel 4 lies past the count and keeps its
    // default.
    tilesTestRead(four, tilesTestBlock(4, 4, {"tilcolor", "bvlcolor", "grtcolor", "shdcolor"}));
    EXPECT_EQ(four.tileColors[3].y, 3.0f);
    EXPECT_EQ(four.tileColors[4].x, 1.0f) << "default white kept";
    EXPECT_EQ(four.shadowColors[0].x, 4.0f);

    // A missing bevel field repeats the tile colours read before it.
    EffectTiles repeated;
    // Tile entry 9 is (1, 9, 0, 1) and grout entry 9 is (2, 9, 0, 1). An x of 1 could also be
    // default white, so the bevel's y of 9 is what shows the copy came from the stored entry.
    tilesTestRead(repeated, tilesTestBlock(24, 24, {"tilcolor", "grtcolor"}));
    EXPECT_EQ(repeated.bevelColors[9].x, repeated.tileColors[9].x);
    EXPECT_EQ(repeated.bevelColors[9].y, 9.0f);
    EXPECT_EQ(repeated.groutColors[9].x, 2.0f);
    EXPECT_EQ(repeated.shadowColors[9].x, 2.0f) << "and a missing shadow field the grout colours";

    // More entries than channels: the first 24 taken.
    EffectTiles many;
    // The count has to be limited to 256 before it is held against the field. Taken as 300 it
    // would exceed the 256 stored entries, and the field would be refused like the one in the next
    // case.
    tilesTestRead(many, tilesTestBlock(300, 256, {"tilcolor"}));
    EXPECT_EQ(many.tileColors[23].y, 23.0f) << "chanmax above 256 reads as 256";
    // A count the field does not hold, or no colour field at all: nothing was read, so
    // nothing is repeated and the colours keep their values (not transparent black).
    EffectTiles lying;
    tilesTestRead(lying, tilesTestBlock(24, 2, {"tilcolor"}));
    EXPECT_EQ(lying.tileColors[1].x, 1.0f);
    EXPECT_EQ(lying.shadowColors[1].x, 0.25f);
    EffectTiles none;
    // Only "chanmax" is in this block, so the count alone must not cause the colours to be
    // touched.
    tilesTestRead(none, tilesTestBlock(24, 0, {}));
    EXPECT_EQ(none.groutColors[0].w, 1.0f);
}

TEST(EffectTiles, PanelRowsEditsAndTheDrawersKeptOpenOrClosed)
{
    EffectTiles effect;
    // The project is set up around the effect before the panel is built; takeEdit() then reports
    // the name of the edit each control makes.
    GeneratorPanelProject home(effect);
    SmartReference<AutoWindow> panel(new AutoWindow());
    // Albedo gets colour wells; Displacement is shaped by its ramp and gets none.
    effect.placeGUI(panel.get(), (1u << 0) | (1u << 10));
    GeneratorPanelView view(*panel);
    EXPECT_TRUE(view.allEnabled);
    EXPECT_EQ(view.colorWells, 5u) << "tile, grout and shadow of Albedo; shadow and highlight of Displacement's ramp";
    for (const char* label : {"Intensity", "Tile Count", "Tile Width", "Tile Height", "Tile Offset", "Tile Depth",
                              "Random Depth", "Bevel Width", "Bevel Depth", "Bevel Roundness", "Corner Roundness",
                              "Random Rotation", "Random Seed", "Grout Width", "X", "Y", "Grout Depth",
                              "Shadow Depth", "Shadow Width"})
        EXPECT_TRUE(view.sliders.count(label)) << label;

    const UDIMTile tile{};
    // Hash taken before the edit, to show that moving a slider also changes the composite's key.
    const uint64_t hash = effect.getHash(0, tile);
    view.sliders["Tile Width"]->setValue(0.0f);
    EXPECT_EQ(effect.tileWidth, 0.001f) << "the slider keeps the width above zero";
    EXPECT_EQ(home.takeEdit(), "Edit Tiles");
    EXPECT_NE(effect.getHash(0, tile), hash);
    view.sliders["X"]->setValue(0.5f);
    EXPECT_EQ(effect.groutX, 0.5f);
    EXPECT_EQ(home.takeEdit(), "Edit Tiles");

    ASSERT_TRUE(view.drawers.count("Tiles"));
    // A second view over the drawer's own window, so that its spinners are counted apart from the
    // rest of the panel.
    const GeneratorPanelView tilesRows(*view.drawers["Tiles"]->getContainedWindow());
    EXPECT_EQ(tilesRows.spinnerCount, 3u) << "the X, Y and Z of the maximum rotation";
    ASSERT_TRUE(tilesRows.spinners.count(""));
    tilesRows.spinners.at("")->setValue(30.0f);
    EXPECT_EQ(effect.maxRotation.z, 30.0f) << "the last spinner of the row is Z";
    EXPECT_EQ(home.takeEdit(), "Edit Tiles");
    view.buttons["(icon)"]->click();
    EXPECT_TRUE(effect.invert);
    // Drops the edit made by the invert button; otherwise the name read after the reset could be
    // that of the wrong edit.
    home.takeEdit();
    view.buttons["Reset Defaults"]->click();
    EXPECT_EQ(effect.tileWidth, 2.0f);
    EXPECT_EQ(effect.groutX, 1.0f);
    EXPECT_EQ(home.takeEdit(), "Reset Tiles Defaults");

    ASSERT_TRUE(view.drawers.count("Grout"));
    Drawer* grout = view.drawers["Grout"];
    grout->setOpen(false);
    // The callback is run by hand after setOpen, so that the new state is recorded as it would be
    // for a user closing the drawer.
    grout->callback(grout);
    SmartReference<AutoWindow> next(new AutoWindow());
    // A different effect and window: the remembered state belongs to the class and not to one
    // panel. The mask of 0 serves the disabled check further down.
    EffectTiles other;
    other.placeGUI(next.get(), 0);
    GeneratorPanelView again(*next);
    ASSERT_TRUE(again.drawers.count("Grout"));
    EXPECT_FALSE(again.drawers["Grout"]->getOpen()) << "the next tiles panel remembers the closed drawer";
    EXPECT_TRUE(again.drawers["Tiles"]->getOpen());
    EXPECT_FALSE(again.sliders["Grout Width"]->getEnabled()) << "no channels: disabled, closed drawers too";
    // The flag is static and outlives this test, so it is put back to open for whatever runs next
    // in the process.
    EffectTiles::groutDrawerOpen = true;
}

} // namespace
} // namespace qorv
