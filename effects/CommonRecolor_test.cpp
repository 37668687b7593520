// The recolor records without a device: their fixed sizes and starting values, the
// colour setting's target test and hash, and the stored "ColData" and "HistRec" /
// "MainCol" forms.
#include "effects/CommonRecolor.h"
#include "effects/HistogramRecolor.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/Theme.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

using namespace CommonRecolor;

// Each plain record's reset() assigns a default-constructed object, so checking a fresh GroupData
// or MainColorCS also checks what reset() restores. UIData works the other way round: its
// constructor calls reset().
TEST(CommonRecolor, RecordsStartAtTheirResetValues)
{
    const GroupData group;
    for (uint32_t i = 0; i < kMainColors; ++i) {
        EXPECT_EQ(group.sorted[i], int32_t(i));
        EXPECT_EQ(group.slots[i], -1);
        EXPECT_EQ(group.previous[i], -1);
        EXPECT_EQ(group.weights[i], 0);
    }
    const MainColorCS work;
    EXPECT_EQ(work.words[0], 0u);
    EXPECT_EQ(work.words[1], 0x80000000u);
    EXPECT_EQ(work.words[4], 0u);

    UIData ui;
    EXPECT_EQ(ui.words[UIData::kDetected], 3u);
    EXPECT_EQ(ui.words[UIData::kProposed], 0u);
    // The freshness flags take one word per slot, so the last of the ten is word 7 + 9 = 16.
    EXPECT_EQ(ui.words[UIData::kSlotFresh + 9], 1u);
    // Words are unsigned, so a stored -1 is 0xFFFFFFFF and has to be cast before it compares
    // equal.
    EXPECT_EQ(int32_t(ui.words[UIData::kHistogramFresh]), -1);
    EXPECT_EQ(ui.getSwatch(9), vec3(Theme::windowBgColor.x, Theme::windowBgColor.y, Theme::windowBgColor.z));
    EXPECT_EQ(ui.words[UIData::kPrimary], 0u);
    // Slot 10 would start at word 19 + 3 * 10 = 49, still inside the 115 words, so the limit must
    // come from the slot count and not from the array size.
    EXPECT_EQ(ui.getSwatch(10), vec3(0.0f, 0.0f, 0.0f)) << "a slot past the ten";
    // The word is changed first, so that the next check proves reset() wrote it.
    ui.words[UIData::kDetected] = 7;
    ui.reset();
    EXPECT_EQ(ui.words[UIData::kDetected], 3u);
}

TEST(CommonRecolor, ColourSettingTargetsHashAndReset)
{
    ColorData d;
    EXPECT_FALSE(d.hasTargetColor());
    EXPECT_FALSE(d.averageDataInitialized());
    struct TargetCase {
        const char* what;
        uint32_t hasTarget;
        uint32_t invert;
        float contrast;
        bool target;
    };
    // The third and fourth members set the contrast apart from the flags. Adding 5e-8 is less than
    // half the float step above 1 (about 1.19e-7), so that contrast rounds to 1.0f; 1.001f lies
    // far beyond epsilon.
    const TargetCase cases[] = {
        {"nothing", 0, 0, 1.0f, false},
        {"a target", 1, 0, 1.0f, true},
        {"inverted", 0, 1, 1.0f, true},
        {"contrast within epsilon", 0, 0, 1.0f + 5e-8f, false},
        {"contrast beyond epsilon", 0, 0, 1.001f, true},
    };
    for (const TargetCase& c : cases) {
        ColorData e;
        e.hasTarget = c.hasTarget;
        e.invert = c.invert;
        e.contrast = c.contrast;
        EXPECT_EQ(e.hasTargetColor(), c.target) << c.what;
    }

    // The target colour enters the hash only while it is set.
    Hash plain, moved, set, setMoved;
    // One setting is changed step by step and hashed into a new Hash each time, because updateHash
    // continues from whatever value it is handed.
    ColorData a;
    a.updateHash(plain);
    a.target[0] = 0.5f;
    a.updateHash(moved);
    EXPECT_EQ(plain.value, moved.value);
    a.hasTarget = 1;
    a.updateHash(set);
    a.target[0] = 0.25f;
    a.updateHash(setMoved);
    EXPECT_NE(plain.value, set.value);
    EXPECT_NE(set.value, setMoved.value);

    // The reference starts at -1 in all three components, which reads as not initialized; 0.1 in
    // each turns the answer to true.
    a.reference[0] = a.reference[1] = a.reference[2] = 0.1f;
    EXPECT_TRUE(a.averageDataInitialized());
    // The target colour still holds 0.25 from the hash steps, which makes it visible that reset()
    // leaves it alone while clearing the flag that enables it.
    a.reset(true);
    EXPECT_EQ(a.tolerance, 0.2f);
    EXPECT_EQ(a.hasTarget, 0u);
    EXPECT_EQ(a.target[0], 0.25f) << "the colours are kept";
    EXPECT_FALSE(a.averageDataInitialized());
    a.reset(false);
    EXPECT_EQ(a.tolerance, 0.0f);
}

// Runs the callback on a memory stream and copies out just the written length, so the result
// outlives the stream and two results can be compared byte for byte.
std::vector<uint8_t> recolorTestBytes(const std::function<void(Serializer&)>& write)
{
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(CommonRecolor, StoredSettingAndAnalysisRoundTrip)
{
    // The changed fields are spread over the record and the rest stay at their defaults, so a
    // field stored under the wrong name would show up in the comparison.
    ColorData d;
    d.target[1] = 0.6f;
    d.hasTarget = 1;
    d.tolerance = 0.3f;
    d.custom[2] = 0.1f;
    d.referenceShare = 0.4f;
    const std::vector<uint8_t> bytes = recolorTestBytes([&](Serializer& s) { d.write(s); });
    ColorData back;
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    ASSERT_TRUE(back.read(reader));
    // memcmp is a fair test of the fields here: 17 words of 4 bytes make the fixed 68, so there is
    // no padding to differ.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof(ColorData)), 0);
    EXPECT_EQ(recolorTestBytes([&](Serializer& s) { back.write(s); }), bytes);
    ColorData none;
    // A length of zero gives a stream with no block at all; read() must fail and leave the
    // defaults.
    MemoryReadStream empty(bytes.data(), 0);
    Serializer emptyReader(&empty, Serializer::HintSceneFile);
    EXPECT_FALSE(none.read(emptyReader));
    EXPECT_EQ(none.target[1], 1.0f);

    MeanColor mean;
    mean.rgb[0] = 0.5f;
    mean.tc = 42;
    // Slots 3 and 9 differ from the rest, so both the order of the blocks and the reading of the
    // last one are checked.
    std::array<MainColor, kMainColors> main{};
    main[3].rgb[2] = 0.75f;
    main[9].alt = 7;
    const std::vector<uint8_t> analysis = recolorTestBytes([&](Serializer& s) { writeAnalysis(s, mean, main); });
    MeanColor meanBack;
    std::array<MainColor, kMainColors> mainBack{};
    MemoryReadStream ain(analysis.data(), int64_t(analysis.size()));
    Serializer areader(&ain, Serializer::HintSceneFile);
    ASSERT_TRUE(readAnalysis(areader, meanBack, mainBack));
    EXPECT_EQ(std::memcmp(&meanBack, &mean, sizeof(MeanColor)), 0);
    EXPECT_EQ(std::memcmp(mainBack.data(), main.data(), sizeof(MainColor) * kMainColors), 0);
    EXPECT_EQ(recolorTestBytes([&](Serializer& s) { writeAnalysis(s, meanBack, mainBack); }), analysis);

    // Without "HistRec" the "MainCol" blocks that follow are not taken.
    const std::vector<uint8_t> orphan = recolorTestBytes([&](Serializer& s) {
        WriteBlock block("MainCol", s);
        const float red[3] = {1.0f, 0.0f, 0.0f};
        block.write("mrgb", red, 3);
        block.commit();
    });
    std::array<MainColor, kMainColors> untouched{};
    MeanColor meanUntouched;
    MemoryReadStream oin(orphan.data(), int64_t(orphan.size()));
    Serializer oreader(&oin, Serializer::HintSceneFile);
    EXPECT_FALSE(readAnalysis(oreader, meanUntouched, untouched));
    EXPECT_EQ(untouched[0].rgb[0], 0.0f);
}

// The analysis's sizing rules: the sum scale per tile size, the scan grid of non-square
// tiles, and the steps each update type runs.
TEST(CommonRecolor, AnalysisScaleGridAndUpdateSteps)
{
    struct ScaleCase {
        uint32_t width, height;
        bool accepted;
        int32_t scale;
    };
    // 4096 x 4096 is 2^24 pixels and 8192 x 8192 is 2^26, and each is followed by a case one row
    // or column larger. Scale times pixels stays below 2^32 at both limits: 255 * 2^24 and 63 *
    // 2^26.
    const ScaleCase scales[] = {
        {64, 64, true, 255}, {4096, 4096, true, 255}, {4097, 4096, true, 63}, {8192, 8192, true, 63}, {8192, 8193, false, 0},
    };
    for (const ScaleCase& c : scales) {
        int32_t scale = 0;
        EXPECT_EQ(HistogramRecolor::binScaleFor(c.width, c.height, scale), c.accepted) << c.width << " x " << c.height;
        if (c.accepted) {
            EXPECT_EQ(scale, c.scale) << c.width << " x " << c.height;
        }
    }
    // Both dimensions come from their own side, so a wide tile is scanned whole.
    EXPECT_EQ(HistogramRecolor::scanGrid(64, 64), (std::array<uint32_t, 3>{2, 2, 1}));
    // The expected counts are each side divided by 32 and rounded up: 128 gives 4, 33 gives 2, 31
    // gives 1 and 200 gives 7 (from 6.25).
    EXPECT_EQ(HistogramRecolor::scanGrid(128, 33), (std::array<uint32_t, 3>{4, 2, 1}));
    EXPECT_EQ(HistogramRecolor::scanGrid(31, 200), (std::array<uint32_t, 3>{1, 7, 1}));

    // The index is the update type. Type 0 has an empty mask, and types 5 and 6 share one.
    const uint32_t masks[7] = {0x00, 0x6E, 0x40, 0x48, 0x5E, 0x7E, 0x7E};
    for (uint32_t t = 0; t < 7; ++t)
        EXPECT_EQ(HistogramRecolor::sUpdateTypeMask[t], masks[t]) << "update type " << t;
    // The accepted modes, 0 and 3, are not neighbours, so all four values are checked.
    EXPECT_TRUE(HistogramRecolor::analysesMode(0));
    EXPECT_TRUE(HistogramRecolor::analysesMode(3));
    EXPECT_FALSE(HistogramRecolor::analysesMode(1));
    EXPECT_FALSE(HistogramRecolor::analysesMode(2));
}

} // namespace
} // namespace qorv
