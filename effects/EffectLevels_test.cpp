// The levels layer and its colour look-up base without a device: the levels function
// against a double-precision reference with the edge cases of its points, the gamma
// handle, the tables (identity, NaN entries), the stored blocks with their channel set
// and clamped editor, the hash and the panel's controls.
#include "effects/EffectFactory.h"
#include "effects/EffectLevels.h"
#include "effects/AdjustmentReferenceTestSupport.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/MultiSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qorv {
namespace {

// The published levels formula in double precision.
double levelsReferenceStage(double black, double gamma, double white, double outBlack, double outWhite, double x)
{
    // Sorted first, so black 0.8 with white 0.2 gives the same curve as 0.2 with 0.8.
    const double lo = std::min(black, white);
    const double range = std::max(std::max(black, white) - lo, 0.001);
    // The comparison is strict: 0.01f widened to double is slightly below 0.01, so a gamma of
    // 0.01f takes the fixed exponent 100, as gamma 0 does.
    const double exponent = gamma > 0.01 ? 1.0 / gamma : 100.0;
    const double w = std::pow(std::clamp((x - lo) / range, 0.0, 1.0), exponent);
    // A plain blend by w, with no ordering of the output levels: outBlack 1 and outWhite 0 turn x
    // = 0.2 into 0.8.
    return w * outWhite + (1.0 - w) * outBlack;
}

// The stored form of an effect as bytes. Tests compare two such vectors to find a difference in
// any stored field without naming the fields.
std::vector<uint8_t> levelsBytes(const Effect& effect)
{
    MemoryWriteStream out(8192, 8192);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reads from the start of the bytes with the same scene-file hint levelsBytes writes with. It
// calls read() alone and does not itself run readFinalize().
void levelsRead(Effect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

TEST(EffectLevels, StagesFollowTheReferenceThroughTheEdgeCases)
{
    struct StageCase {
        const char* what;
        EffectLevels::LevelData d;
    };
    // The values are in the order black, gamma, gamma handle, white, output black, output white.
    // The handle plays no part in the reference, so the second case, with gamma 2 beside a handle
    // of 0.5, also shows that evaluation follows gamma and not the handle.
    const StageCase cases[] = {
        {"defaults", {}},
        {"black 0.2, white 0.8, gamma 2, output 0.1 to 0.9", {0.2f, 2.0f, 0.5f, 0.8f, 0.1f, 0.9f}},
        {"equal points: a step 0.001 wide", {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 1.0f}},
        {"gamma 0.01: exponent 100", {0.0f, 0.01f, 1.0f, 1.0f, 0.0f, 1.0f}},
        {"gamma 0: exponent 100", {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}},
        {"swapped input points", {0.8f, 1.0f, 0.5f, 0.2f, 0.0f, 1.0f}},
        {"swapped output levels invert", {0.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f}},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Steps of 0.001 put samples at both ends of the narrowest range: for equal points at 0.5,
        // x = 0.5 gives 0 and x = 0.501 gives 1, up to rounding.
        for (int i = 0; i <= 1000; ++i) {
            const float x = float(i) / 1000.0f;
            const double want =
                levelsReferenceStage(c.d.inputBlack, c.d.gamma, c.d.inputWhite, c.d.outputBlack, c.d.outputWhite, x);
            // The code under test works in single precision and the reference in double, hence the
            // small tolerance.
            ASSERT_NEAR(EffectLevels::evaluateStage(c.d, x), want, 2e-5) << "x " << x;
        }
    }
    // The equal points' step and the swapped pair, spelled out.
    const EffectLevels::LevelData step{0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 1.0f};
    // Exact comparisons hold because both samples end at a clamp limit: 0.49 lies below the point,
    // and (0.51 - 0.5) / 0.001 = 10 is cut to 1.
    EXPECT_EQ(EffectLevels::evaluateStage(step, 0.49f), 0.0f);
    EXPECT_EQ(EffectLevels::evaluateStage(step, 0.51f), 1.0f);
    const EffectLevels::LevelData ordered{0.2f, 1.0f, 0.5f, 0.8f, 0.0f, 1.0f};
    const EffectLevels::LevelData swapped{0.8f, 1.0f, 0.5f, 0.2f, 0.0f, 1.0f};
    // Both records sort to the same two points, so the arithmetic is the same and the results must
    // be equal, not merely near.
    EXPECT_EQ(EffectLevels::evaluateStage(ordered, 0.3f), EffectLevels::evaluateStage(swapped, 0.3f));
}

TEST(EffectLevels, TablesMatchTheNumpyReference)
{
    // Rows are looked up by name, and each holds one number per table entry.
    const auto reference = testing::readAdjustmentReference();
    struct NumpyCase {
        const char* name;
        EffectLevels::LevelData d;
    };
    const NumpyCase cases[] = {
        {"levels_defaults", {}},
        {"levels_mid", {0.2f, 2.0f, 0.5f, 0.8f, 0.1f, 0.9f}},
        {"levels_step", {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 1.0f}},
        {"levels_gamma_floor", {0.0f, 0.01f, 0.5f, 1.0f, 0.0f, 1.0f}},
        {"levels_swapped_in", {0.8f, 1.0f, 0.5f, 0.2f, 0.0f, 1.0f}},
        {"levels_swapped_out", {0.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f}},
    };
    for (const NumpyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked first, since at() on a missing row would throw instead of naming the case.
        ASSERT_EQ(reference.count(c.name), 1u) << "reference row missing";
        const std::vector<double>& want = reference.at(c.name);
        ASSERT_EQ(want.size(), size_t(EffectColorLUT::kTableSize));
        EffectLevels effect;
        // The first index is the channel and the second the editor; editor 0 is the whole-value
        // record, which acts on red, green and blue.
        effect.levels[5][0] = c.d;
        effect.updateColorLUT(5);
        const auto& table = effect.getColorLUTTexels(5);
        // A texel is four floats, so i * 4 is its red component. With the component records at
        // their defaults, red shows the whole-value stage alone.
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(table[i * 4], want[i], 2e-5) << "texel " << i;
    }
}

TEST(EffectLevels, WholeValueThenComponentStages)
{
    EffectLevels effect;
    // Equality is exact here: at the defaults, each of the 256 table inputs must come back
    // unchanged, without rounding drift.
    for (uint32_t i = 0; i < 256; ++i) {
        const float x = float(i) / 255.0f;
        EXPECT_EQ(effect.evaluate(2, x), vec4(x, x, x, x)) << "defaults are the identity at " << x;
    }
    effect.levels[2][EffectColorLUT::EditorRGB] = {0.0f, 1.0f, 0.5f, 0.5f, 0.0f, 1.0f}; // doubles
    effect.levels[2][EffectColorLUT::EditorGreen] = {0.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f}; // inverts
    effect.levels[2][EffectColorLUT::EditorAlpha] = {0.0f, 1.0f, 0.5f, 1.0f, 0.5f, 0.5f}; // flat 0.5
    // The whole-value stage runs first and turns 0.2 into 0.2 / 0.5 = 0.4. Red and blue keep that,
    // green's own stage inverts it to 0.6, and the fourth component gives 0.5 for any input. With
    // the stages the other way round, green would be 1 instead.
    const vec4 v = effect.evaluate(2, 0.2f);
    EXPECT_NEAR(v.x, 0.4f, 1e-6f);
    EXPECT_NEAR(v.y, 0.6f, 1e-6f);
    EXPECT_NEAR(v.z, 0.4f, 1e-6f);
    EXPECT_NEAR(v.w, 0.5f, 1e-6f) << "the fourth component skips the whole-value stage";
    // Channels 1 and 16 are refused while 5 is accepted. EffectMapped.cpp names these two as its
    // normal and anisotropic direction channels.
    EXPECT_FALSE(effect.relevant(1));
    EXPECT_FALSE(effect.relevant(16));
    EXPECT_TRUE(effect.relevant(5));

    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("LEVL"), nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(dynamic_cast<EffectLevels*>(made.get()));
    EXPECT_EQ(made->getLayerBaseName(), "Levels");
    EXPECT_TRUE(made->isAdjustment());
}

TEST(EffectLevels, GammaHandleAndGammaAreTwoViewsOfOneValue)
{
    struct GammaCase {
        float handle;
        float gamma;
    };
    // The handle runs against gamma: 0 is the largest gamma and 1 the smallest, with the neutral
    // gamma 1 in the middle. The half from 0 to 0.5 covers 10 down to 1, so 0.25 lies midway at
    // 5.5.
    const GammaCase cases[] = {{0.0f, 10.0f}, {0.25f, 5.5f}, {0.5f, 1.0f}, {1.0f, 0.01f}};
    for (const GammaCase& c : cases) {
        EXPECT_NEAR(EffectLevels::gammaFromHandle(c.handle), c.gamma, 1e-5f) << "handle " << c.handle;
        EXPECT_NEAR(EffectLevels::handleFromGamma(c.gamma), c.handle, 1e-5f) << "gamma " << c.gamma;
    }
    // In the other half gamma falls from 1 to 0.01, so 0.5 sits at 0.5 + 0.5 * (1 - 0.5) / 0.99 =
    // 0.7525.
    EXPECT_NEAR(EffectLevels::handleFromGamma(0.5f), 0.7525f, 1e-4f);
    EXPECT_NEAR(EffectLevels::handleFromGamma(50.0f), 0.0f, 1e-6f) << "typed values clamp to 10";
}

TEST(EffectLevels, TablesAreIdentityUntilRebuiltAndStayFinite)
{
    EffectLevels effect;
    // Asked for before any updateColorLUT: a new effect must already hand out a usable table.
    const auto& identity = effect.getColorLUTTexels(5);
    for (uint32_t i = 0; i < EffectColorLUT::kTableSize; ++i)
        ASSERT_EQ(identity[i * 4 + 3], float(i) / 255.0f);
    effect.levels[5][0] = {0.2f, 2.0f, 0.5f, 0.8f, 0.1f, 0.9f};
    // Turns the record into texels; the loop below compares them with the double-precision
    // reference.
    effect.updateColorLUT(5);
    const auto& table = effect.getColorLUTTexels(5);
    for (uint32_t i = 0; i < EffectColorLUT::kTableSize; ++i) {
        const double x = double(i) / 255.0;
        ASSERT_NEAR(table[i * 4], levelsReferenceStage(0.2, 2.0, 0.8, 0.1, 0.9, x), 2e-5) << "texel " << i;
        // The fourth component has its own editor, still at its defaults, so the whole-value
        // record must leave it exactly at the input level.
        ASSERT_EQ(table[i * 4 + 3], float(x)) << "alpha keeps its identity";
    }
    // A NaN from stored or script values becomes the input level, never a table entry.
    effect.levels[5][0].inputBlack = std::numeric_limits<float>::quiet_NaN();
    effect.updateColorLUT(5);
    for (uint32_t i = 0; i < EffectColorLUT::kTableSize; ++i)
        ASSERT_TRUE(std::isfinite(effect.getColorLUTTexels(5)[i * 4])) << "texel " << i;
    // Finite alone would also accept zero, so one texel is checked for the input level itself.
    EXPECT_EQ(effect.getColorLUTTexels(5)[100 * 4], 100.0f / 255.0f);
}

TEST(EffectLevels, StoredBlocksRoundTripAndReadOnlyTheListedChannels)
{
    EffectLevels source;
    source.levels[2][0] = {0.2f, 2.0f, 0.3f, 0.8f, 0.1f, 0.9f};
    // Channel 23 is the top one: the "high bits ignored" case below shows that bits 24 and up
    // select nothing. Editor 4 is likewise the last of the five.
    source.levels[23][4].outputWhite = 0.25f;
    source.panels[3].liveHistogram = true;
    source.panels[4].editor = EffectColorLUT::EditorBlue;
    source.panels[5].open = false;
    const std::vector<uint8_t> bytes = levelsBytes(source);
    EffectLevels copy;
    levelsRead(copy, bytes);
    EXPECT_EQ(copy.levels[2][0].gamma, 2.0f);
    EXPECT_EQ(copy.levels[23][4].outputWhite, 0.25f);
    EXPECT_TRUE(copy.panels[3].liveHistogram);
    EXPECT_EQ(copy.panels[4].editor, EffectColorLUT::EditorBlue);
    EXPECT_FALSE(copy.panels[5].open);
    // Comparing the whole output covers stored fields that the checks above do not name.
    EXPECT_EQ(levelsBytes(copy), bytes) << "written again byte for byte";
    // A clone maps through its own tables at once, before any readFinalize.
    source.updateColorLUT(2);
    SmartReference<LayerEffect> clone = source.clone();
    auto* cloned = dynamic_cast<EffectLevels*>(clone.get());
    ASSERT_TRUE(cloned);
    EXPECT_EQ(cloned->getColorLUTTexels(2), source.getColorLUTTexels(2));

    // "channels" picks whose records follow; the editor index is clamped to the five.
    struct SetCase {
        const char* what;
        uint32_t channels;
        uint32_t editorStored;
        bool channel2Read;
        int32_t editorRead;
    };
    // The last case asks for editor 99, which must become 4, the last valid index. Bits 24 to 31
    // must not make the reader expect more records than follow.
    const SetCase cases[] = {
        {"no channels: no records, defaults kept", 0u, 3u, false, 3},
        {"channel 2 alone", 1u << 2, 4u, true, 4},
        {"high bits ignored", 0xFF000000u | (1u << 2), 99u, true, 4},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWriteStream out(8192, 8192);
        Serializer writer(&out, Serializer::HintSceneFile);
        // The qualified call writes the base part alone, so the blocks after it can be made by
        // hand. They have to follow in the order the reader takes them: table block, panels,
        // channel set, then the records.
        EffectLevels().Effect::write(writer);
        {
            WriteBlock block("EfCLUT", writer);
            // One panel is announced and one "LUTPanel" block follows; the older form further down
            // announces none.
            block.write("maxchan", 1u);
            block.commit();
        }
        {
            WriteBlock block("LUTPanel", writer);
            block.write("chan", c.editorStored);
            block.commit();
        }
        {
            WriteBlock block("EfLevels", writer);
            block.write("channels", c.channels);
            block.commit();
        }
        // A listed channel has five records, one per editor. They are written in the first case
        // too, where no channel is listed and they must stay unapplied.
        for (int e = 0; e < 5; ++e) {
            WriteBlock block("EfLevEd", writer);
            // Just one field is stored, to show that the others keep the values the effect was
            // made with.
            block.write("iblack", 0.25f);
            block.commit();
        }
        EffectLevels effect;
        levelsRead(effect, std::vector<uint8_t>(out.data, out.data + out.length()));
        EXPECT_EQ(effect.panels[0].editor, c.editorRead);
        for (int e = 0; e < 5; ++e) {
            EXPECT_EQ(effect.levels[2][size_t(e)].inputBlack, c.channel2Read ? 0.25f : 0.0f) << "editor " << e;
            EXPECT_EQ(effect.levels[2][size_t(e)].gamma, 1.0f) << "a missing field keeps its value";
        }
        // Channel 0 is in none of the sets, so a record landing here would mean the bits were
        // matched to the wrong channel.
        EXPECT_EQ(effect.levels[0][0].inputBlack, 0.0f);
    }

    // An older file keeps one pair of flags in "EfCLUT" itself, for the first panel.
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    EffectLevels().Effect::write(writer);
    {
        WriteBlock block("EfCLUT", writer);
        block.write("maxchan", 0u);
        // Both flags are stored against their defaults, which the checks on panel 1 show to be off
        // for live and on for colour. What panel 0 holds must therefore come from the file.
        block.write("live", true);
        block.write("color", false);
        block.commit();
    }
    EffectLevels old;
    levelsRead(old, std::vector<uint8_t>(out.data, out.data + out.length()));
    EXPECT_TRUE(old.panels[0].liveHistogram);
    EXPECT_FALSE(old.panels[0].colorHistogram);
    EXPECT_FALSE(old.panels[1].liveHistogram);
    EXPECT_TRUE(old.panels[1].colorHistogram);

    // A flag byte other than 0 or 1 reads as on and is written back as 1.
    MemoryWriteStream odd(4096, 4096);
    Serializer oddWriter(&odd, Serializer::HintSceneFile);
    EffectLevels().Effect::write(oddWriter);
    {
        WriteBlock block("EfCLUT", oddWriter);
        block.write("maxchan", 1u);
        block.commit();
    }
    {
        WriteBlock block("LUTPanel", oddWriter);
        // Typed as bytes so that a 5 is really stored; a bool could not carry it.
        const uint8_t five = 5, zero = 0;
        block.write("live", five);
        block.write("open", zero);
        block.commit();
    }
    EffectLevels flags;
    levelsRead(flags, std::vector<uint8_t>(odd.data, odd.data + odd.length()));
    EXPECT_TRUE(flags.panels[0].liveHistogram);
    EXPECT_FALSE(flags.panels[0].open);
    // A second round trip: once read, the odd flag must give the same bytes each time it is
    // written.
    EffectLevels flagsAgain;
    levelsRead(flagsAgain, levelsBytes(flags));
    EXPECT_EQ(levelsBytes(flagsAgain), levelsBytes(flags));
}

TEST(EffectLevels, HashFollowsTheChannelsRecordsAndHistogramFlags)
{
    const EffectLevels a;
    const UDIMTile tile{};
    // Two separate objects with equal settings hash alike, so the hash rests on the settings and
    // not on which object holds them.
    EXPECT_EQ(a.getHash(2, tile), EffectLevels().getHash(2, tile));
    EffectLevels alpha;
    alpha.levels[2][4].outputBlack = 0.5f;
    EXPECT_NE(a.getHash(2, tile), alpha.getHash(2, tile)) << "the fourth editor counts";
    EXPECT_EQ(a.getHash(5, tile), alpha.getHash(5, tile)) << "another channel's records do not";
    EffectLevels live;
    live.panels[2].liveHistogram = true;
    // The flag leaves the colours alone but must still change the hash; otherwise a result kept
    // under the old one could be reused without its histogram being counted.
    EXPECT_NE(a.getHash(2, tile), live.getHash(2, tile));
}

TEST(EffectLevels, PanelControlsBindTheCurrentEditorAndResetsFindTheirChannel)
{
    EffectLevels effect;
    SmartReference<AutoWindow> window(new AutoWindow());
    // The argument is a bit set of channels, so 1u << 5 places the panel of channel 5 alone.
    effect.placeGUI(window.get(), 1u << 5);
    const EffectColorLUT::PanelData& panel = effect.panels[5];
    ASSERT_TRUE(panel.resetButton);
    ASSERT_TRUE(panel.resetAllButton);
    ASSERT_TRUE(panel.channelListBox);
    ASSERT_TRUE(panel.colorHistogramCheckBox);
    // Four choices against five records: the list is one short of the editors, and the alpha
    // record is reached below by index.
    EXPECT_EQ(panel.channelListBox->getItemCount(), 4u);
    ASSERT_TRUE(effect.controls[5].inputRange);
    ASSERT_TRUE(effect.controls[5].outputRange);
    EXPECT_EQ(effect.controls[5].inputRange->getHandleCount(), 3u);
    EXPECT_EQ(effect.controls[5].outputRange->getHandleCount(), 2u);

    // Moving the gamma handle to 0.25 sets gamma 5.5 and rebuilds the table.
    effect.controls[5].inputRange->setValue("gamma", 0.25f);
    EXPECT_FLOAT_EQ(effect.levels[5][0].gammaHandle, 0.25f);
    if (effect.controls[5].inputRange->changeCallback.action)
        effect.controls[5].inputRange->changeCallback.action();
    EXPECT_NEAR(effect.levels[5][0].gamma, 5.5f, 1e-5f);
    // With gamma 5.5 the level 64 / 255 = 0.25 rises to about 0.78, far from the identity.
    EXPECT_NE(effect.getColorLUTTexels(5)[64 * 4], 64.0f / 255.0f);

    // Choosing "Blue" rebinds the controls to the blue record.
    effect.selectEditor(EffectColorLUT::EditorBlue, 5);
    effect.controls[5].inputRange->setValue("black", 0.3f);
    EXPECT_FLOAT_EQ(effect.levels[5][EffectColorLUT::EditorBlue].inputBlack, 0.3f);
    EXPECT_FLOAT_EQ(effect.levels[5][0].inputBlack, 0.0f);

    // "Reset" resets the current editor; "Reset All" all five, the alpha editor too.
    effect.levels[5][EffectColorLUT::EditorAlpha].outputWhite = 0.5f;
    // The button pointer is what identifies the panel, and the return value is the channel it was
    // found in.
    EXPECT_EQ(effect.onResetSingle(panel.resetButton), 5);
    EXPECT_FLOAT_EQ(effect.levels[5][EffectColorLUT::EditorBlue].inputBlack, 0.0f);
    // Gamma 5.5 from the first step survives, since "Blue" was the current editor and the single
    // reset touches just that record.
    EXPECT_FLOAT_EQ(effect.levels[5][0].gamma, 5.5f);
    EXPECT_EQ(effect.onResetAll(panel.resetAllButton), 5);
    EXPECT_FLOAT_EQ(effect.levels[5][0].gamma, 1.0f);
    EXPECT_FLOAT_EQ(effect.levels[5][EffectColorLUT::EditorAlpha].outputWhite, 1.0f);
    // A control of no panel changes nothing.
    effect.levels[5][0].gamma = 3.0f;
    // Each handler looks for its own kind of button, so passing the "Reset" button to onResetAll
    // finds no channel and returns -1.
    EXPECT_EQ(effect.onResetAll(panel.resetButton), -1);
    EXPECT_EQ(effect.onSelectChannel(nullptr), -1);
    EXPECT_FLOAT_EQ(effect.levels[5][0].gamma, 3.0f);
}

} // namespace
} // namespace qorv
