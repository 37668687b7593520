// The recolor analysis on the device: the kept records round trip byte for byte, a
// two-colour tile yields its two main colours by polled read-back, the 8K guard, update
// type 0, and an excluded tile's buffers.
#include "effects/HistogramRecolor.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/ImageTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kRecolorTestSide = 64;

// A 64 x 64 RGBA8 (linear) tile: columns below `split` take `left`, the rest `right`.
bool recolorTestTile(rux::Texture& texture, uint32_t split, const uint8_t left[4], const uint8_t right[4])
{
    std::vector<uint8_t> pixels(kRecolorTestSide * kRecolorTestSide * 4);
    for (uint32_t y = 0; y < kRecolorTestSide; ++y)
        for (uint32_t x = 0; x < kRecolorTestSide; ++x)
            std::memcpy(&pixels[(y * kRecolorTestSide + x) * 4], x < split ? left : right, 4);
    rux::TextureDesc desc;
    desc.width = desc.height = kRecolorTestSide;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.global = false;
    return texture.create(desc, pixels.data());
}

// Polls the read-back as the effect does on later frames; the deadline only bounds a
// failure.
bool recolorPoll(HistogramRecolor& analysis, uint32_t mode, bool& changed)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool first = true;
    while (std::chrono::steady_clock::now() < deadline) {
        rux::Render::flush();
        if (analysis.updateUIData(mode, changed, first))
            return true;
        first = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the analysis never came back";
    return false;
}

class HistogramRecolorGpu : public rux::test::GpuTest {};

TEST_F(HistogramRecolorGpu, KeptRecordsRoundTripThroughTheDevice)
{
    HistogramRecolor analysis;
    analysis.meanColor.rgb[1] = 0.25f;
    analysis.meanColor.tc = 0xA5A5A5A5u;
    for (uint32_t i = 0; i < CommonRecolor::kMainColors; ++i) {
        analysis.mainColors[i].rgb[0] = float(i) / 10.0f;
        analysis.mainColors[i].alt = 0x01020300u + i;
        analysis.groups[i].count = int32_t(i) + 1;
        analysis.groups[i].slots[i] = 7;
    }
    analysis.uiData.words[CommonRecolor::UIData::kProposed] = 4;
    ASSERT_TRUE(analysis.initializePermanentBuffers());
    struct Record {
        const char* name;
        uint32_t buffer;
        const void* bytes;
        size_t size;
    };
    const Record records[] = {
        {"MeanColor", HistogramRecolor::kMeanBuffer, &analysis.meanColor, 64},
        {"MainColor x 10", HistogramRecolor::kSortedBuffer, analysis.mainColors.data(), 560},
        {"GroupData x 10", HistogramRecolor::kGroupsBuffer, analysis.groups.data(), 1640},
        {"UIData", HistogramRecolor::kUIBuffer, analysis.uiData.words.data(), 460},
    };
    for (const Record& r : records) {
        auto& buffer = const_cast<rux::Buffer&>(analysis.getPermanentBuffer(r.buffer));
        const void* back = buffer.map(rux::BUFFER_MAP_READ);
        ASSERT_NE(back, nullptr) << r.name;
        EXPECT_EQ(std::memcmp(back, r.bytes, r.size), 0) << r.name;
        buffer.unmap();
    }
}

TEST_F(HistogramRecolorGpu, TwoColourTileGivesItsTwoMainColoursByPolling)
{
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    rux::Texture tile;
    ASSERT_TRUE(recolorTestTile(tile, 48, red, blue)); // three quarters red
    HistogramRecolor analysis;
    const UDIMTile first{0, 0};
    bool changed = false;
    EXPECT_FALSE(analysis.updateUIData(0, changed, false)) << "nothing to collect before a build";
    ASSERT_TRUE(analysis.build({{first, &tile}}, {first}, 0, false));
    EXPECT_EQ(analysis.getBinScale(), 255);
    ASSERT_TRUE(recolorPoll(analysis, 0, changed));
    EXPECT_TRUE(changed) << "the histogram became fresh";

    const CommonRecolor::UIData& ui = analysis.uiData;
    EXPECT_EQ(ui.words[CommonRecolor::UIData::kDetected], 2u);
    EXPECT_EQ(analysis.autoDetect(), 2u);
    const float bin = 1.0f / HistogramRecolor::kBinsPerAxis;
    const vec3 expected[2] = {vec3(1, 0, 0), vec3(0, 0, 1)};
    for (uint32_t s = 0; s < 2; ++s) {
        const vec3 swatch = ui.getSwatch(s);
        EXPECT_NEAR(swatch.x, expected[s].x, bin) << "slot " << s;
        EXPECT_NEAR(swatch.y, expected[s].y, bin) << "slot " << s;
        EXPECT_NEAR(swatch.z, expected[s].z, bin) << "slot " << s;
        EXPECT_NEAR(analysis.mainColors[s].rgb[0], expected[s].x, bin);
        EXPECT_NEAR(analysis.mainColors[s].rgb[2], expected[s].z, bin);
    }
    EXPECT_GT(analysis.mainColors[0].p, analysis.mainColors[1].p) << "largest share first";
    EXPECT_NEAR(ui.getFloat(CommonRecolor::UIData::kMean), 0.75f, 1.0f / 255.0f);
    EXPECT_NEAR(ui.getFloat(CommonRecolor::UIData::kMean + 2), 0.25f, 1.0f / 255.0f);
    EXPECT_NEAR(ui.getFloat(CommonRecolor::UIData::kPrimary), 1.0f, bin);
    EXPECT_NEAR(analysis.meanColor.rgb[0], 0.75f, 1.0f / 255.0f);
    // One slot shows red alone; two slots show both; more slots than colours stay empty.
    EXPECT_EQ(analysis.groups[0].slots[0], 0);
    EXPECT_EQ(analysis.groups[0].slots[1], -1);
    EXPECT_EQ(analysis.groups[0].previous[1], -1) << "blue holds no slot of one";
    EXPECT_EQ(analysis.groups[1].slots[1], 1);
    EXPECT_EQ(analysis.groups[1].previous[1], 1);
    EXPECT_EQ(analysis.groups[1].slots[2], -1);
    EXPECT_EQ(analysis.groups[2].count, 2);

    // A stored analysis read afterwards replaces the one on the device.
    HistogramRecolor stored;
    stored.meanColor.rgb[1] = 0.375f;
    stored.mainColors[4].alt = 9;
    MemoryWriteStream out(65536, 65536);
    {
        Serializer writer(&out, Serializer::HintSceneFile);
        stored.write(writer);
    }
    MemoryReadStream in(out.data, int64_t(out.length()));
    Serializer reader(&in, Serializer::HintSceneFile);
    ASSERT_TRUE(analysis.read(reader));
    for (const auto& [buffer, bytes, size] :
         {std::tuple<uint32_t, const void*, size_t>{HistogramRecolor::kMeanBuffer, &stored.meanColor, 64},
          std::tuple<uint32_t, const void*, size_t>{HistogramRecolor::kSortedBuffer, stored.mainColors.data(), 560}}) {
        auto& device = const_cast<rux::Buffer&>(analysis.getPermanentBuffer(buffer));
        const void* back = device.map(rux::BUFFER_MAP_READ);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::memcmp(back, bytes, size), 0) << "buffer " << buffer;
        device.unmap();
    }

    // A second build over the same input changes no fresh word.
    ASSERT_TRUE(analysis.build({{first, &tile}}, {first}, 0, false));
    changed = false;
    ASSERT_TRUE(recolorPoll(analysis, 0, changed));
    EXPECT_FALSE(changed);
}

TEST_F(HistogramRecolorGpu, OnlyActiveTilesCountAndKeepTheirBuffers)
{
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    rux::Texture a, b;
    ASSERT_TRUE(recolorTestTile(a, kRecolorTestSide, red, red));
    ASSERT_TRUE(recolorTestTile(b, kRecolorTestSide, green, green));
    const UDIMTile t1001{0, 0}, t1002{1, 0};
    HistogramRecolor analysis;
    bool changed = false;

    analysis.updateType = 0;
    EXPECT_TRUE(analysis.build({{t1001, &a}}, {t1001}, 0, false)) << "update type 0 is a no-op";
    EXPECT_EQ(analysis.getTileBufferCount(), 0u);
    analysis.updateType = 6;

    ASSERT_TRUE(analysis.build({{t1001, &a}, {t1002, &b}}, {t1001, t1002}, 0, false));
    ASSERT_TRUE(recolorPoll(analysis, 0, changed));
    EXPECT_EQ(analysis.getTileBufferCount(), 2u);
    EXPECT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], 2u);
    EXPECT_NEAR(analysis.meanColor.rgb[1], 0.5f, 1.0f / 255.0f);

    // Only the changed tile is rescanned; the other still counts from its kept buffers.
    ASSERT_TRUE(analysis.build({{t1002, &b}}, {t1001, t1002}, 0, false));
    ASSERT_TRUE(recolorPoll(analysis, 0, changed));
    EXPECT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], 2u);
    EXPECT_NEAR(analysis.meanColor.rgb[0], 0.5f, 1.0f / 255.0f);

    // Tile 1002 excluded: its buffers go and it no longer counts.
    ASSERT_TRUE(analysis.build({{t1001, &a}}, {t1001}, 0, false));
    ASSERT_TRUE(recolorPoll(analysis, 0, changed));
    EXPECT_EQ(analysis.getTileBufferCount(), 1u);
    EXPECT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], 1u);
    EXPECT_NEAR(analysis.meanColor.rgb[0], 1.0f, 1.0f / 255.0f);
}

// Single-component tiles: a grey channel is measured as a grey colour, close levels
// apart; a tile above 8K
// texels per side squared is refused before anything is dispatched.
TEST_F(HistogramRecolorGpu, GreyTilesAreMeasuredAndTilesAbove8KRefused)
{
    std::vector<uint8_t> pixels(kRecolorTestSide * kRecolorTestSide, 128);
    rux::TextureDesc desc;
    desc.width = desc.height = kRecolorTestSide;
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.global = false;
    rux::Texture tile;
    ASSERT_TRUE(tile.create(desc, pixels.data()));
    HistogramRecolor analysis;
    const UDIMTile first{0, 0};
    bool changed = false;
    ASSERT_TRUE(analysis.build({{first, &tile}}, {first}, 0, true));
    ASSERT_TRUE(recolorPoll(analysis, 0, changed));
    EXPECT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], 1u);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_NEAR(analysis.meanColor.rgb[k], 128.0f / 255.0f, 1.0f / 255.0f) << "component " << k;

    // Its levels count in 256 bins: two greys 16 levels apart are two main colours (in
    // 32 bins a colour axis they fall within one peak's block), each at its level.
    std::vector<uint8_t> close(kRecolorTestSide * kRecolorTestSide);
    for (uint32_t y = 0; y < kRecolorTestSide; ++y)
        for (uint32_t x = 0; x < kRecolorTestSide; ++x)
            close[y * kRecolorTestSide + x] = x < 40 ? 100 : 116;
    rux::Texture levelsTile;
    ASSERT_TRUE(levelsTile.create(desc, close.data()));
    ASSERT_TRUE(analysis.build({{first, &levelsTile}}, {first}, 0, true));
    ASSERT_TRUE(recolorPoll(analysis, 0, changed));
    ASSERT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], 2u);
    const float levels[2] = {100.0f / 255.0f, 116.0f / 255.0f};  // the larger share first
    for (uint32_t s = 0; s < 2; ++s) {
        const vec3 swatch = analysis.uiData.getSwatch(s);
        EXPECT_NEAR(swatch.x, levels[s], 1.0f / 256.0f) << "slot " << s;
        EXPECT_FLOAT_EQ(swatch.y, swatch.x);
        EXPECT_FLOAT_EQ(swatch.z, swatch.x);
    }

    rux::Texture huge;
    desc.width = 8192;
    desc.height = 8193;
    ASSERT_TRUE(huge.create(desc));
    ::qorv::testing::LogCapture errors(true);
    EXPECT_FALSE(analysis.build({{first, &huge}}, {first}, 0, true));
    EXPECT_TRUE(errors.contains("HistogramRecolor - textures higher than 8K are note supported")) << errors.text();
    EXPECT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], 0u);
    EXPECT_EQ(analysis.uiData.words[3], 0u);
}

// The target link on the device: a new analysis may list the main colours in another
// order; each edited setting follows the colour it was made for (the nearest claim
// first), an unedited one stays, a slot left behind is reset; the result comes back by
// polled read-back.
TEST_F(HistogramRecolorGpu, TheTargetLinkMovesEditedSettingsWithTheirColours)
{
    const vec3 red(1, 0, 0), lime(0, 1, 0), blue(0, 0, 1), grey(0.5f, 0.5f, 0.5f);
    auto analysisOf = [](std::vector<vec3> swatches) {
        CommonRecolor::UIData ui;
        ui.words[CommonRecolor::UIData::kDetected] = uint32_t(swatches.size());
        for (uint32_t s = 0; s < swatches.size(); ++s) {
            ui.setFloat(CommonRecolor::UIData::kSwatches + 3 * s, swatches[s].x);
            ui.setFloat(CommonRecolor::UIData::kSwatches + 3 * s + 1, swatches[s].y);
            ui.setFloat(CommonRecolor::UIData::kSwatches + 3 * s + 2, swatches[s].z);
        }
        return ui;
    };
    struct Case {
        const char* name;
        std::vector<vec3> seen, now;
        std::vector<uint32_t> edited;  // slots given a target before the new analysis
        std::vector<int32_t> expected;  // per new slot: the old slot whose setting it holds, -1 default
        bool moved;
    };
    const Case cases[] = {
        {"same order", {red, lime, blue}, {red, lime, blue}, {0}, {0, -1, -1}, false},
        {"red moves last", {red, lime, blue}, {lime, blue, red}, {0}, {-1, -1, 0}, true},
        {"two edits swap", {red, lime, blue}, {blue, lime, red}, {0, 2}, {2, -1, 0}, true},
        {"a drifted colour", {red, lime, blue}, {vec3(0.1f, 0.9f, 0.1f), vec3(0.9f, 0.1f, 0.1f), blue}, {0}, {-1, 0, -1},
         true},
        {"its colour is gone: the nearest", {red, lime, blue}, {grey, blue}, {2}, {-1, 2}, true},
        {"nothing edited", {red, lime}, {lime, red}, {}, {-1, -1}, false},
    };
    for (const Case& c : cases) {
        HistogramRecolor analysis;
        std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors> settings{};
        for (uint32_t s : c.edited) {
            settings[s].hasTarget = 1;
            settings[s].target[0] = float(s) / 10.0f;  // tells the settings apart
        }
        analysis.uiData = analysisOf(c.now);
        ASSERT_TRUE(analysis.initializePermanentBuffers()) << c.name;
        ASSERT_TRUE(analysis.targetColorsLink(settings, analysisOf(c.seen))) << c.name;
        EXPECT_TRUE(analysis.linkPending());
        std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors> linked{}, from{};
        bool moved = false, back = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!back && std::chrono::steady_clock::now() < deadline) {
            rux::Render::flush();
            back = analysis.takeLinked(linked, from, moved);
            if (!back)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(back) << c.name << ": the link never came back";
        EXPECT_FALSE(analysis.linkPending());
        EXPECT_EQ(std::memcmp(from.data(), settings.data(), sizeof(settings)), 0) << c.name;
        EXPECT_EQ(moved, c.moved) << c.name;
        for (uint32_t t = 0; t < c.expected.size(); ++t) {
            const CommonRecolor::ColorData& d = linked[t];
            if (c.expected[t] < 0) {
                EXPECT_EQ(d.hasTarget, 0u) << c.name << ": slot " << t;
                EXPECT_EQ(d.visible, 1u) << c.name << ": slot " << t;
            } else {
                EXPECT_EQ(d.hasTarget, 1u) << c.name << ": slot " << t;
                EXPECT_FLOAT_EQ(d.target[0], float(c.expected[t]) / 10.0f) << c.name << ": slot " << t;
                const vec3 swatch = c.now[t];
                EXPECT_FLOAT_EQ(d.reference[0], swatch.x) << c.name << ": the reference follows";
                EXPECT_FLOAT_EQ(d.reference[1], swatch.y) << c.name << ": the reference follows";
            }
        }
    }
}

// A tile's UV-island mask keeps the texels off the mesh out of the analysis: a red and
// blue tile whose islands cover the red columns alone has one main colour, red, and a
// red mean; a mask of another size than the tile is not its mask (both colours count).
TEST_F(HistogramRecolorGpu, TexelsOffTheIslandsAreNotAnalysed)
{
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    rux::Texture tile;
    ASSERT_TRUE(recolorTestTile(tile, 32, red, blue));
    auto maskOf = [](rux::Texture& mask, uint32_t side) {
        std::vector<uint8_t> texels(size_t(side) * side);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                texels[y * side + x] = x < side / 2 ? 255 : 0;
        rux::TextureDesc desc;
        desc.width = desc.height = side;
        desc.format = rux::PIXEL_FORMAT_R8;
        desc.global = false;
        return mask.create(desc, texels.data());
    };
    rux::Texture islands, otherSize;
    ASSERT_TRUE(maskOf(islands, kRecolorTestSide));
    ASSERT_TRUE(maskOf(otherSize, kRecolorTestSide / 2));
    const UDIMTile first{0, 0};
    struct Case {
        const char* name;
        rux::Texture* mask;
        uint32_t detected;
        float meanRed, meanBlue;
    };
    const Case cases[] = {{"the islands", &islands, 1, 1.0f, 0.0f}, {"another size", &otherSize, 2, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        HistogramRecolor analysis;
        const HistogramRecolor::Tiles masks{{first, c.mask}};
        ASSERT_TRUE(analysis.build({{first, &tile}}, {first}, 0, false, &masks)) << c.name;
        bool changed = false;
        ASSERT_TRUE(recolorPoll(analysis, 0, changed)) << c.name;
        EXPECT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], c.detected) << c.name;
        EXPECT_NEAR(analysis.meanColor.rgb[0], c.meanRed, 1.0f / 255.0f) << c.name;
        EXPECT_NEAR(analysis.meanColor.rgb[2], c.meanBlue, 1.0f / 255.0f) << c.name;
    }
}

} // namespace
} // namespace qorv
