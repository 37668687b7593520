// The checkered effect without a device: defaults, the stored "EfCXRD" block with its
// untrusted colour count, the hash and the values its pass binds.
#include "effects/EffectCheckered.h"
#include "effects/EffectFactory.h"
#include "effects/GeneratorPanelTestSupport.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

std::vector<uint8_t> checkeredTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    // The bytes are copied out because the stream, and its buffer with it, ends with this
    // function.
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

void checkeredTestRead(LayerEffect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

// "EfBase", "Ef3D" of a fresh effect, then an "EfCXRD" block of `count` colour entries
// (entry i of A is (i, 0, 0, 1)), tile count 7 and "propwarp" set.
std::vector<uint8_t> checkeredTestBlock(uint32_t count, uint32_t entries)
{
    EffectCheckered base;
    MemoryWriteStream out(8192, 8192);
    Serializer writer(&out, Serializer::HintSceneFile);
    // The qualified call skips EffectCheckered's override and writes the base blocks alone, so the
    // hand-made block below takes the place of the real one.
    base.Effect3D::write(writer);
    WriteBlock block("EfCXRD", writer);
    // The announced count is separate from the number of entries written, which lets a case claim
    // more than it holds.
    block.write("chanmax", count);
    // Intensity, invert and the warp fields are left out on purpose of the block's content, so
    // read also meets missing fields here.
    block.write("tilecnt", int32_t(7));
    std::vector<vec4> a(entries), b(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        // A carries its index in red and B in green, so a shifted entry or a mix-up of the two
        // arrays shows in the values.
        a[i] = vec4(float(i), 0.0f, 0.0f, 1.0f);
        b[i] = vec4(0.0f, float(i), 0.0f, 1.0f);
    }
    block.write("colorA", a.data(), entries);
    block.write("colorB", b.data(), entries);
    block.write("propwarp", true);
    block.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectCheckered, DefaultsAndTheFactory)
{
    // Made through the factory, so the type code's registration is tested along with the
    // constructor.
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("CXRD"), nullptr);
    auto* checkered = dynamic_cast<EffectCheckered*>(made.get());
    ASSERT_NE(checkered, nullptr);
    EXPECT_EQ(checkered->getLayerBaseName(), "Checkered");
    EXPECT_EQ(checkered->projector.mode, Projector::UV);
    EXPECT_EQ(checkered->tileCount, 128);
    EXPECT_EQ(checkered->intensity, 1.0f);
    EXPECT_EQ(checkered->warpDetail, 0.5f);
    EXPECT_FALSE(checkered->relevant(1)) << "Normal";
    EXPECT_FALSE(checkered->relevant(16)) << "Anisotropic Dir.";
    EXPECT_TRUE(checkered->relevant(2));
    for (uint32_t c = 0; c < Effect::kEffectChannels; ++c) {
        EXPECT_EQ(checkered->colorA[c].x, 0.0f);
        EXPECT_EQ(checkered->colorA[c].w, 1.0f);
        EXPECT_EQ(checkered->colorB[c].y, 1.0f);
    }
    EXPECT_EQ(checkered->pyVars.vars.count("tile count"), 1u);
    // Checks the address, not the value: a script must reach the effect's own colour.
    EXPECT_EQ(checkered->pyVars.vars.at("A").member, &checkered->colorA[0]);
}

TEST(EffectCheckered, TileScaleFollowsThePlacementAndClampsStoredCounts)
{
    EffectCheckered e;
    struct Case {
        Projector::Mode mode;
        int32_t count;
        float scale;
    };
    // The first three cases show the placement factor, 128 giving 128, 64 and 32. The last three
    // show the clamp, with 0 and -5 raised to 1 and 2^30 lowered to 1024.
    const Case cases[] = {
        {Projector::UV, 128, 128.0f},     {Projector::TriPlanar, 128, 64.0f},  {Projector::Positional, 128, 32.0f},
        {Projector::UV, 0, 1.0f},         {Projector::UV, -5, 1.0f},           {Projector::UV, 1 << 30, 1024.0f},
    };
    for (const Case& c : cases) {
        e.projector.mode = c.mode;
        e.tileCount = c.count;
        // Exact equality is fair here, since the factors 0.5 and 0.25 bring no rounding.
        EXPECT_EQ(e.tileScale(), c.scale) << "mode " << uint32_t(c.mode) << " count " << c.count;
    }
}

TEST(EffectCheckered, InvertSwapsTheColoursAndAlphaStaysOutOfTheHash)
{
    EffectCheckered e;
    e.colorA[2] = vec4(0.1f, 0.2f, 0.3f, 1.0f);
    e.colorB[2] = vec4(0.7f, 0.8f, 0.9f, 1.0f);
    // The reference for the comparisons below, taken with invert off.
    const uint64_t plain = e.getHash(2, UDIMTile{});
    EXPECT_EQ(e.boundColors(2).first.x, 0.1f);
    e.invert = true;
    EXPECT_EQ(e.boundColors(2).first.x, 0.7f);
    EXPECT_EQ(e.boundColors(2).second.x, 0.1f);
    EXPECT_NE(e.getHash(2, UDIMTile{}), plain);
    // Invert goes back off first, so the alpha edit is the only difference from the reference
    // hash.
    e.invert = false;
    e.colorA[5].w = 0.5f;
    EXPECT_EQ(e.getHash(2, UDIMTile{}), plain) << "alpha is not hashed";
    // An edit in channel 5 while the hash is asked for channel 2, which shows that other channels
    // count as well.
    e.colorA[5].x = 0.5f;
    EXPECT_NE(e.getHash(2, UDIMTile{}), plain) << "every channel's colours are hashed";
}

TEST(EffectCheckered, ResetKeepsInvertAndTheMode)
{
    EffectCheckered e;
    // Each field set here differs from its default, so a field that is kept can be told from one
    // that is reset.
    e.invert = true;
    e.projector.mode = Projector::TriPlanar;
    e.tileCount = 3;
    e.intensity = 0.2f;
    e.colorB[4] = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    e.resetDefaults();
    EXPECT_TRUE(e.invert);
    EXPECT_EQ(e.projector.mode, Projector::TriPlanar);
    EXPECT_EQ(e.tileCount, 128);
    EXPECT_EQ(e.intensity, 1.0f);
    EXPECT_EQ(e.colorB[4].x, 1.0f);
}

TEST(EffectCheckered, StoredFormRoundTripsByteForByte)
{
    // The values differ from the defaults, so a field lost on the way shows up. Proportional warp
    // stays off because read forces it off, and a set flag would not survive the round trip.
    EffectCheckered e;
    e.intensity = 0.25f;
    e.tileCount = 9;
    e.invert = true;
    e.warpAmount = 0.5f;
    e.warpDetail = 0.75f;
    e.colorA[3] = vec4(0.1f, 0.2f, 0.3f, 0.4f);
    // Index 23 is the last channel, which catches an array written or read one entry short.
    e.colorB[23] = vec4(0.5f, 0.6f, 0.7f, 0.8f);
    const std::vector<uint8_t> bytes = checkeredTestBytes(e);
    EffectCheckered back;
    checkeredTestRead(back, bytes);
    // Comparing a second write covers the fields that have no check of their own, those of the
    // base blocks included.
    EXPECT_EQ(checkeredTestBytes(back), bytes);
    EXPECT_EQ(back.tileCount, 9);
    EXPECT_EQ(back.colorB[23].w, 0.8f);
    EXPECT_EQ(back.getUID(), e.getUID());
}

TEST(EffectCheckered, StoredColourCountsAreBoundedByTheBytesPresent)
{
    struct Case {
        uint32_t count;
        uint32_t entries;
        bool taken;
        const char* what;
    };
    const Case cases[] = {
        {24, 24, true, "as written"},
        {30, 30, true, "more than 24 entries: the first 24 used"},
        {4, 4, true, "fewer: the first 4 replaced"},
        {1000000, 2, false, "a count the field does not hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectCheckered e;
        checkeredTestRead(e, checkeredTestBlock(c.count, c.entries));
        // The tile count is taken even when the colours are refused, so a bad count costs the
        // colours only.
        EXPECT_EQ(e.tileCount, 7);
        EXPECT_FALSE(e.proportionalWarp) << "a stored proportional warp is never taken";
        // The last channel the block could fill: a count of 4 gives 3, while 24, 30 and 1000000
        // all give 23.
        const uint32_t last = std::min(c.count, 24u) - 1;
        // Entry 1 of A holds red 1 in the block, while an untouched A is black with red 0, so this
        // tells the two outcomes apart.
        EXPECT_EQ(e.colorA[1].x, c.taken ? 1.0f : 0.0f);
        // When taken, B's green is the entry's index, 23 or 3; when refused, it is still the 1 of
        // the default white.
        EXPECT_EQ(e.colorB[last].y, c.taken ? float(last) : 1.0f);
        // Only the case with 4 entries gets here, since the others reach the last channel or are
        // refused.
        if (c.taken && last + 1 < 24) {
            EXPECT_EQ(e.colorA[last + 1].x, 0.0f) << "entries past the count keep their values";
        }
    }
}

TEST(EffectCheckered, PanelEditsNameAnUndoStepAndRecomposite)
{
    EffectCheckered effect;
    GeneratorPanelProject home(effect);
    SmartReference<AutoWindow> panel(new AutoWindow());
    // Bit 1, Normal, is included although the panel gives it no row.
    effect.placeGUI(panel.get(), (1u << 0) | (1u << 1) | (1u << 5));
    GeneratorPanelView view(*panel);
    EXPECT_TRUE(view.allEnabled);
    for (const char* label : {"Intensity", "Tile Count", "Warp Amount", "Warp Detail"})
        EXPECT_TRUE(view.sliders.count(label)) << label;

    const UDIMTile tile{};
    const uint64_t before = effect.getHash(0, tile);
    // Setting the slider runs the panel's callback, so the field, the undo name and the
    // recomposite are tested as a user's edit would cause them.
    view.sliders["Tile Count"]->setValue(16.0f);
    EXPECT_EQ(effect.tileCount, 16);
    EXPECT_EQ(home.takeEdit(), "Edit Checkered");
    view.sliders["Tile Count"]->setValue(5000.0f);
    EXPECT_EQ(effect.tileCount, EffectCheckered::kMaxTileCount) << "the slider keeps the panel's range";
    // Takes the step left by the edit above, so the next check sees only the one from the click.
    home.takeEdit();

    ASSERT_TRUE(view.buttons.count("(icon)"));
    // The invert button, which shows an icon and no text, so the view lists it under this name.
    view.buttons["(icon)"]->click();
    EXPECT_TRUE(effect.invert);
    EXPECT_EQ(home.takeEdit(), "Edit Checkered");
    EXPECT_NE(effect.getHash(0, tile), before);

    // Moves intensity off its default, so the reset has something to restore.
    view.sliders["Intensity"]->setValue(0.25f);
    home.takeEdit();
    ASSERT_TRUE(view.buttons.count("Reset Defaults"));
    view.buttons["Reset Defaults"]->click();
    EXPECT_EQ(effect.intensity, 1.0f);
    EXPECT_EQ(effect.tileCount, 128);
    EXPECT_TRUE(effect.invert) << "reset leaves invert as it is";
    EXPECT_EQ(home.takeEdit(), "Reset Checkered Defaults");

    SmartReference<AutoWindow> none(new AutoWindow());
    effect.placeGUI(none.get(), 0);
    // Checked first, because the loop below would pass on an empty list without testing a slider.
    EXPECT_FALSE(GeneratorPanelView(*none).sliders.empty());
    // The range is bound to a data member of the temporary view, which keeps the whole view alive
    // for the length of the loop.
    for (const auto& [label, slider] : GeneratorPanelView(*none).sliders)
        EXPECT_FALSE(slider->getEnabled()) << label << ": an empty channel set shows the panel disabled";
}

} // namespace
} // namespace qorv
