// The recolor layer without a device: a new effect's settings, the colour count's
// clamps and the carrying of slot settings along the group tables, and the stored form
// (a file of 30 channels reads the first 24 in place; out-of-range values clamp).
#include "effects/EffectFactory.h"
#include "effects/EffectRecolor.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qorv {
namespace {

// Group tables as the analysis writes them when `found` colours were detected.
void recolorTestGroups(HistogramRecolor& analysis, uint32_t found)
{
    analysis.uiData.words[CommonRecolor::UIData::kDetected] = found;
    for (uint32_t m = 1; m <= 10; ++m) {
        CommonRecolor::GroupData& g = analysis.groups[m - 1];
        for (uint32_t i = 0; i < 10; ++i) {
            g.sorted[i] = int32_t(i);
            g.slots[i] = g.previous[i] = i < std::min(m, found) ? int32_t(i) : -1;
        }
        g.count = int32_t(std::min(m, found));
    }
}

TEST(EffectRecolor, NewEffectChangesNothingAndCountsClamp)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("RECO"), nullptr);
    ASSERT_TRUE(made);
    auto* effect = dynamic_cast<EffectRecolor*>(made.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->getLayerBaseName(), "Recolor");
    EXPECT_TRUE(effect->isAdjustment());
    for (uint32_t c = 0; c < Effect::kEffectChannels; ++c) {
        const EffectRecolor::Channel& ch = effect->channelSettings(c);
        EXPECT_EQ(ch.mode, EffectRecolor::kSimple);
        EXPECT_EQ(ch.askedCount, 3u);
        EXPECT_EQ(ch.customCount, 0u);
        EXPECT_TRUE(ch.drawerOpen);
        EXPECT_TRUE(effect->isNoTargetColor(c)) << "channel " << c;
    }
    effect->channelSettings(2).global.contrast = 1.5f;
    EXPECT_FALSE(effect->isNoTargetColor(2));
    effect->channelSettings(2).mode = EffectRecolor::kCustomColors;
    EXPECT_TRUE(effect->isNoTargetColor(2)) << "the custom list changes nothing";
    effect->channelSettings(2).customColors[9].invert = 1;
    EXPECT_FALSE(effect->isNoTargetColor(2)) << "every setting counts, not only the first count";

    struct CountCase {
        const char* what;
        uint32_t detected;
        uint32_t asked;
        bool autoDetect;
        uint32_t expected;
    };
    const CountCase counts[] = {
        {"12 of 5 detected", 5, 12, false, 5},
        {"0 with colours detected", 5, 0, false, 1},
        {"auto-detect may propose 0", 0, 0, true, 0},
        {"nothing detected still asks 0", 0, 4, false, 0},
        {"within range", 7, 4, false, 4},
    };
    for (const CountCase& t : counts) {
        recolorTestGroups(effect->analysis(5), t.detected);
        effect->setUserMainColorCount(5, t.asked, t.autoDetect);
        EXPECT_EQ(effect->channelSettings(5).askedCount, t.expected) << t.what;
        EXPECT_EQ(effect->channelSettings(5).shownCount, t.expected) << t.what;
    }
}

TEST(EffectRecolor, CountChangeCarriesSlotSettingsAlongTheGroupTables)
{
    EffectRecolor effect;
    recolorTestGroups(effect.analysis(2), 5);
    effect.setUserMainColorCount(2, 3, false);
    EffectRecolor::Channel& ch = effect.channelSettings(2);
    for (uint32_t s = 0; s < 3; ++s)
        ch.mainColors[s].tolerance = 0.1f * float(s + 1);
    effect.setUserMainColorCount(2, 4, false);
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_FLOAT_EQ(ch.mainColors[s].tolerance, 0.1f * float(s + 1)) << "slot " << s;
    EXPECT_EQ(ch.mainColors[3].tolerance, 0.0f) << "a new slot starts from the defaults";
    effect.setUserMainColorCount(2, 2, false);
    EXPECT_FLOAT_EQ(ch.mainColors[1].tolerance, 0.2f);
    EXPECT_EQ(ch.mainColors[2].tolerance, 0.0f) << "a slot past the count is dropped";

    // A table word from the device past the ten slots is not followed: that slot starts
    // from the defaults, the others still carry.
    effect.analysis(2).groups[1].previous[0] = 77;
    ch.mainColors[0].tolerance = 0.5f;
    effect.setUserMainColorCount(2, 3, false);
    EXPECT_EQ(ch.mainColors[0].tolerance, 0.0f);
    EXPECT_FLOAT_EQ(ch.mainColors[1].tolerance, 0.2f);
}

// A stored effect of `channels` channels: channel i's global tolerance is i / 100, its
// main-colour slot s has tolerance 1 + 10 i + s, its custom colour 1000 + 10 i + s, its
// stored mean red i.
std::vector<uint8_t> recolorTestFile(uint32_t channels, uint32_t mode, uint32_t colcount, uint32_t cuscount,
                                     uint32_t trigger)
{
    EffectRecolor base;
    MemoryWriteStream out(1 << 20, 1 << 20);
    Serializer writer(&out, Serializer::HintSceneFile);
    base.Effect::write(writer);
    {
        WriteBlock block("EfRecol", writer);
        block.write("chanmax", channels);
        const std::unique_ptr<bool[]> open(new bool[channels]());
        block.write("openui", open.get(), channels);
        const std::vector<uint32_t> modes(channels, mode), counts(channels, colcount), custom(channels, cuscount),
            triggers(channels, trigger);
        block.write("mode", modes.data(), channels);
        block.write("colcount", counts.data(), channels);
        block.write("cuscount", custom.data(), channels);
        block.write("trigger", triggers.data(), channels);
        block.commit();
    }
    CommonRecolor::ColorData d;
    for (uint32_t i = 0; i < channels; ++i) {
        d.tolerance = float(i) / 100.0f;
        d.write(writer);
    }
    for (float list : {1.0f, 1000.0f})
        for (uint32_t i = 0; i < channels; ++i)
            for (uint32_t s = 0; s < 10; ++s) {
                d.tolerance = list + float(10 * i + s);
                d.write(writer);
            }
    for (uint32_t i = 0; i < channels; ++i) {
        CommonRecolor::MeanColor mean;
        mean.rgb[0] = float(i);
        std::array<CommonRecolor::MainColor, 10> main{};
        CommonRecolor::writeAnalysis(writer, mean, main);
    }
    WriteBlock after("Next", writer);
    after.write("x", 42u);
    after.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectRecolor, StoredChannelsBeyond24AreReadAndDroppedInPlace)
{
    struct FileCase {
        const char* what;
        uint32_t channels, mode, colcount, cuscount, trigger;
        uint32_t wantMode, wantCount, wantCustom, wantTrigger;
    };
    const FileCase cases[] = {
        {"24 channels as written", 24, 0, 4, 2, 17, 0, 4, 2, 17},
        {"30 channels, values past their ranges", 30, 7, 50, 99, 2500, 3, 10, 10, 500},
        {"count 0 reads as 1", 24, 1, 0, 0, 999, 1, 1, 0, 999},
    };
    for (const FileCase& t : cases) {
        SCOPED_TRACE(t.what);
        const std::vector<uint8_t> bytes = recolorTestFile(t.channels, t.mode, t.colcount, t.cuscount, t.trigger);
        EffectRecolor effect;
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        effect.read(reader);
        for (uint32_t c : {0u, 5u, 23u}) {
            const EffectRecolor::Channel& ch = effect.channelSettings(c);
            EXPECT_EQ(ch.mode, t.wantMode);
            EXPECT_EQ(ch.askedCount, t.wantCount);
            EXPECT_EQ(ch.customCount, t.wantCustom);
            EXPECT_EQ(ch.trigger, t.wantTrigger);
            EXPECT_FALSE(ch.drawerOpen);
            EXPECT_FLOAT_EQ(ch.global.tolerance, float(c) / 100.0f) << "channel " << c;
            EXPECT_FLOAT_EQ(ch.mainColors[9].tolerance, 1.0f + float(10 * c + 9)) << "channel " << c;
            EXPECT_FLOAT_EQ(ch.customColors[0].tolerance, 1000.0f + float(10 * c)) << "channel " << c;
            EXPECT_EQ(effect.analysis(c).meanColor.rgb[0], float(c));
            EXPECT_EQ(effect.analysis(c).updateType, 3u);
        }
        // What follows the effect is still there to read.
        ASSERT_TRUE(reader.nextBlockIs("Next"));
        ReadBlock next("Next", reader);
        uint32_t x = 0;
        EXPECT_TRUE(next.read("x", &x));
        EXPECT_EQ(x, 42u);
    }
    // Without "EfRecol" the defaults stay.
    EffectRecolor plain;
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    plain.Effect::write(writer);
    EffectRecolor effect;
    effect.channelSettings(3).mode = EffectRecolor::kPrimaryColor;
    MemoryReadStream in(out.data, int64_t(out.length()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
    EXPECT_EQ(effect.channelSettings(3).mode, EffectRecolor::kPrimaryColor);
}

TEST(EffectRecolor, HashFollowsSettingsAndTrigger)
{
    EffectRecolor a;
    const UDIMTile tile{0, 0};
    const uint64_t first = a.getHash(2, tile);
    EXPECT_TRUE(a.channelSettings(2).dirty) << "first computation";
    EXPECT_EQ(a.getHash(2, tile), first);
    EXPECT_FALSE(a.channelSettings(2).dirty);
    a.channelSettings(2).mode = EffectRecolor::kMultipleColors;
    const uint64_t multiple = a.getHash(2, tile);
    EXPECT_NE(multiple, first);
    a.requestUpdateColors(2);
    EXPECT_EQ(a.channelSettings(2).trigger, 1u);
    EXPECT_NE(a.getHash(2, tile), multiple) << "a manual update recomposites";
    a.channelSettings(2).trigger = 999;
    a.requestUpdateColors(2);
    EXPECT_EQ(a.channelSettings(2).trigger, 0u);
    EXPECT_EQ(a.getHash(5, tile), EffectRecolor().getHash(5, tile)) << "the id is not hashed";
}

} // namespace
} // namespace qorv
