// On the device (lavapipe): a recolor layer over content, composited and read back. No
// target passes the input through exactly; "Simple" takes a flat input to its target;
// in "Multiple Colors" red, lime and blue patches are found as three main colours by
// polled read-back, and retargeting red to cyan changes the red patch alone (against a
// CPU reference of the patches).
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectRecolor.h"
#include "effects/EffectSeamGpuTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;
using testing::kEffectGpuTileSide;

// Content below the layer: one texture on every channel.
class RecolorGpuPatternContent : public LayerEffect, public GraphCompositeEffect {
public:
    explicit RecolorGpuPatternContent(SmartReference<TextureResource> t) : texture(std::move(t)) {}
    uint32_t getType() const override { return kEffectTypeFill; }
    void setOwner(Layer*) override {}
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override
    {
        return SmartReference<LayerEffect>(new RecolorGpuPatternContent(texture));
    }
    uint64_t getHash(uint32_t channel, const UDIMTile&) const override { return Hash().mix(channel).mix(version).value; }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, vec4(1, 1, 1, 1), &texture->getTexture(), 7);
    }
    SmartReference<TextureResource> texture;
    uint32_t version = 0;  // a new texture: a new version
};

// A 64 x 64 texture of vertical red, lime and blue bands, red up to column `redEnd`,
// lime up to `limeEnd`.
SmartReference<TextureResource> recolorGpuBands(uint32_t redEnd, uint32_t limeEnd)
{
    const uint32_t n = kEffectGpuTileSide;
    const uint8_t bands[3][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}}; // BGRA red, lime, blue
    std::vector<uint8_t> bgra(size_t(n) * n * 4);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
            std::copy_n(bands[x < redEnd ? 0 : x < limeEnd ? 1 : 2], 4, &bgra[(size_t(y) * n + x) * 4]);
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(n, n, false, false);
    desc.renderTarget = desc.loadStore = false;
    rux::TextureData data;
    data.mips[0] = bgra.data();
    data.rowPitch[0] = n * 4u;
    data.slicePitch[0] = n * n * 4u;
    const rux::TextureData levels[1] = {data};
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
}

// Which patch a column belongs to: 0 red, 1 lime, 2 blue.
uint32_t recolorGpuPatch(uint32_t x) { return x < 21 ? 0 : x < 42 ? 1 : 2; }

class EffectRecolorGpu : public testing::EffectProjectGpu {
protected:
    SmartReference<Image> compositeAlbedoImage()
    {
        compositeAlbedoTexel();
        return LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
    }
    // RGBA of texel (x, y) of a BGRA image.
    static std::array<int, 4> texel(const Image& image, uint32_t x, uint32_t y)
    {
        const uint8_t* p = image.getData() + size_t(y) * image.getRowSize() + size_t(x) * 4;
        return {p[2], p[1], p[0], p[3]};
    }
    // Polls the effect's read-back as later frames do; the deadline only bounds a failure.
    static bool pollAnalysis(EffectRecolor& effect, uint32_t channel)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            rux::Render::flush();
            if (effect.updateUIDataFromGPU(channel, true))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the analysis never came back";
        return false;
    }
    static void keepImage(Image* image, const char* name)
    {
        if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
            EXPECT_TRUE(ImageLoader::writeFile(image, (std::string(folder) + "/" + name).c_str()));
        }
    }
    EffectRecolor* addRecolorLayer()
    {
        SmartReference<Effect> made = allocateEffectByType(effectTypeCode("RECO"), nullptr);
        auto* effect = dynamic_cast<EffectRecolor*>(made.get());
        if (effect)
            addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);
        return effect;
    }
};

TEST_F(EffectRecolorGpu, SimpleModeTakesAFlatInputToItsTarget)
{
    auto* content = new testing::EffectGpuSolidContent(vec4(0.5f, 0.5f, 0.5f, 1.0f));
    addEffectLayer(SmartReference<LayerEffect>(content), kEffectGpuBlendStandard, 1.0f);
    SmartReference<Image> below = compositeAlbedoImage();
    ASSERT_TRUE(below);
    EffectRecolor* effect = addRecolorLayer();
    ASSERT_TRUE(effect);
    SmartReference<Image> untouched = compositeAlbedoImage();
    ASSERT_TRUE(untouched);
    EXPECT_EQ(std::memcmp(untouched->getData(), below->getData(), size_t(below->getRowSize()) * kEffectGpuTileSide), 0)
        << "no target passes the input through exactly";

    CommonRecolor::ColorData& global = effect->channelSettings(kEffectGpuAlbedo).global;
    const float target[3] = {0.2f, 0.6f, 0.3f};
    std::copy_n(target, 3, global.target);
    global.hasTarget = 1;
    SmartReference<Image> back = compositeAlbedoImage();
    ASSERT_TRUE(back);
    keepImage(below.get(), "fx_recolor_flat_in.png");
    keepImage(back.get(), "fx_recolor_flat_out.png");
    int worst = 0;
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            const std::array<int, 4> got = texel(*back, x, y);
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(got[size_t(k)] - int(std::lround(target[k] * 255.0f))));
            EXPECT_LE(std::abs(got[3] - texel(*below, x, y)[3]), 1) << "alpha is kept";
        }
    EXPECT_LE(worst, 2);

    // Hidden, the layer shows nothing, but its analysis still follows what lies below
    // (the panel's colours stay current): the repainted input is scanned.
    ASSERT_TRUE(effect->getOwner());
    effect->getOwner()->visible = false;
    content->color = vec4(0.9f, 0.1f, 0.1f, 1.0f);
    const uint32_t scans = effect->getHistogramBuildCount();
    SmartReference<Image> hidden = compositeAlbedoImage();
    ASSERT_TRUE(hidden);
    EXPECT_EQ(effect->getHistogramBuildCount(), scans + 1) << "the hidden layer's analysis scans the new input";
    int off = 0;
    for (uint32_t y = 0; y < kEffectGpuTileSide; y += 5)
        for (uint32_t x = 0; x < kEffectGpuTileSide; x += 3) {
            const std::array<int, 4> got = texel(*hidden, x, y);
            off = std::max({off, std::abs(got[0] - 230), std::abs(got[1] - 26), std::abs(got[2] - 26)});
        }
    EXPECT_LE(off, 1) << "the hidden layer leaves the layer below as it is";
}

TEST_F(EffectRecolorGpu, RetargetingOneMainColourMovesOnlyItsPatch)
{
    const uint8_t patches[3][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}}; // BGRA red, lime, blue
    std::vector<uint8_t> bgra(size_t(kEffectGpuTileSide) * kEffectGpuTileSide * 4);
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x)
            std::copy_n(patches[recolorGpuPatch(x)], 4, &bgra[(size_t(y) * kEffectGpuTileSide + x) * 4]);
    rux::TextureDesc desc =
        ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, false);
    desc.renderTarget = desc.loadStore = false;
    rux::TextureData data;
    data.mips[0] = bgra.data();
    data.rowPitch[0] = kEffectGpuTileSide * 4u;
    data.slicePitch[0] = kEffectGpuTileSide * kEffectGpuTileSide * 4u;
    const rux::TextureData levels[1] = {data};
    SmartReference<TextureResource> texture =
        TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
    ASSERT_TRUE(texture);
    addEffectLayer(SmartReference<LayerEffect>(new RecolorGpuPatternContent(texture)), kEffectGpuBlendStandard, 1.0f);
    SmartReference<Image> below = compositeAlbedoImage();
    ASSERT_TRUE(below);

    EffectRecolor* effect = addRecolorLayer();
    ASSERT_TRUE(effect);
    EffectRecolor::Channel& ch = effect->channelSettings(kEffectGpuAlbedo);
    ch.mode = EffectRecolor::kMultipleColors;
    SmartReference<Image> untouched = compositeAlbedoImage();
    ASSERT_TRUE(untouched);
    EXPECT_EQ(std::memcmp(untouched->getData(), below->getData(), size_t(below->getRowSize()) * kEffectGpuTileSide), 0)
        << "without a target the input passes through";
    ASSERT_TRUE(pollAnalysis(*effect, kEffectGpuAlbedo));
    const HistogramRecolor& analysis = effect->analysis(kEffectGpuAlbedo);
    EXPECT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], 3u);
    EXPECT_EQ(analysis.autoDetect(), 3u);
    // Keep what the panel would show.
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        std::string json = "{\"detected\": " + std::to_string(analysis.uiData.words[CommonRecolor::UIData::kDetected]) +
                           ", \"proposed\": " + std::to_string(analysis.autoDetect()) + ", \"swatches\": [";
        for (uint32_t s = 0; s < 3; ++s) {
            const vec3 c = analysis.uiData.getSwatch(s);
            json += (s ? ", [" : "[") + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + "]";
        }
        std::FILE* out = std::fopen((std::string(folder) + "/fx_recolor_detect.json").c_str(), "w");
        ASSERT_TRUE(out);
        std::fputs((json + "]}\n").c_str(), out);
        std::fclose(out);
    }
    int redSlot = -1;
    for (uint32_t s = 0; s < 3; ++s) {
        const vec3 c = analysis.uiData.getSwatch(s);
        if (c.x > 0.9f && c.y < 0.1f && c.z < 0.1f)
            redSlot = int(s);
    }
    ASSERT_GE(redSlot, 0) << "red is one of the main colours";

    effect->setUserMainColorCount(kEffectGpuAlbedo, 3, false);
    CommonRecolor::ColorData& red = ch.mainColors[size_t(redSlot)];
    red.target[0] = 0.0f, red.target[1] = 1.0f, red.target[2] = 1.0f;
    red.hasTarget = 1;
    SmartReference<Image> back = compositeAlbedoImage();
    ASSERT_TRUE(back);
    keepImage(below.get(), "fx_recolor_patches_in.png");
    keepImage(back.get(), "fx_recolor_patches_out.png");
    // CPU reference: the red patch becomes cyan (within the analysis's bin of the
    // source colour), the others stay byte for byte.
    int worstOther = 0, worstRed = 0;
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            const std::array<int, 4> got = texel(*back, x, y);
            const std::array<int, 4> was = texel(*below, x, y);
            if (recolorGpuPatch(x) == 0) {
                const int cyan[3] = {0, 255, 255};
                for (int k = 0; k < 3; ++k)
                    worstRed = std::max(worstRed, std::abs(got[size_t(k)] - cyan[k]));
            } else {
                for (int k = 0; k < 4; ++k)
                    worstOther = std::max(worstOther, std::abs(got[size_t(k)] - was[size_t(k)]));
            }
        }
    EXPECT_LE(worstRed, 255 / HistogramRecolor::kBinsPerAxis);
    EXPECT_LE(worstOther, 1);
}

// A live composite scans an input that changed (the layers below are what is being
// painted), and refreshes only the pixel shader's records when only the settings moved
// over an input the graph kept; either way the flat input takes the target.
TEST_F(EffectRecolorGpu, LiveCompositesScanAChangedInputAndNotASettingsChange)
{
    // The fourth layer's result is one the graph keeps, so the recolor's input can be
    // known unchanged.
    testing::EffectGpuSolidContent* content = nullptr;
    for (int i = 0; i < 4; ++i) {
        content = new testing::EffectGpuSolidContent(vec4(0.5f, 0.5f, 0.5f, 1.0f));
        addEffectLayer(SmartReference<LayerEffect>(content), kEffectGpuBlendStandard, 1.0f);
    }
    EffectRecolor* effect = addRecolorLayer();
    ASSERT_TRUE(effect);
    CommonRecolor::ColorData& global = effect->channelSettings(kEffectGpuAlbedo).global;
    global.hasTarget = 1;
    const ChannelBitmask albedo(1u << kEffectGpuAlbedo);
    Compositor::Config live;
    live.flags = GraphRender::kFlagLive;
    auto composite = [&](const Compositor::Config& config) {
        project->contentChanged(albedo);
        compositor().gather(albedo, false, 0);
        compositor().render(nullptr, config);
        return LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
    };
    auto worstAgainst = [&](const Image& image, const float target[3]) {
        int worst = 0;
        for (uint32_t y = 0; y < kEffectGpuTileSide; y += 9)
            for (uint32_t x = 0; x < kEffectGpuTileSide; x += 7)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(texel(image, x, y)[size_t(k)] -
                                                     int(std::lround(target[k] * 255.0f))));
        return worst;
    };

    const float first[3] = {0.2f, 0.6f, 0.3f};
    std::copy_n(first, 3, global.target);
    SmartReference<Image> back = composite(Compositor::Config());
    ASSERT_TRUE(back);
    EXPECT_LE(worstAgainst(*back, first), 2);
    const uint32_t scans = effect->getHistogramBuildCount();
    const uint32_t builds = effect->getAnalysisBuildCount();

    // Only the target moves: the records are refreshed, the input is not scanned.
    const float second[3] = {0.7f, 0.2f, 0.2f};
    std::copy_n(second, 3, global.target);
    back = composite(live);
    ASSERT_TRUE(back);
    EXPECT_LE(worstAgainst(*back, second), 2);
    EXPECT_GT(effect->getAnalysisBuildCount(), builds) << "the settings change was built";
    EXPECT_EQ(effect->getHistogramBuildCount(), scans) << "an unchanged input is not scanned again";

    // The layer below is painted: the live composite measures it again, so the new flat
    // colour too takes the target (a stale mean would shift red by grey's offset).
    content->color = vec4(0.9f, 0.1f, 0.1f, 1.0f);
    back = composite(live);
    ASSERT_TRUE(back);
    EXPECT_EQ(effect->getHistogramBuildCount(), scans + 1) << "the changed input is scanned";
    EXPECT_LE(worstAgainst(*back, second), 2);
}

// Painting below changes which main colour is largest: the red band's retarget to cyan
// follows red to its new slot (the next composite after the analysis comes back), so the
// red band alone turns cyan, before and after.
TEST_F(EffectRecolorGpu, ARetargetFollowsItsColourWhenTheOrderChanges)
{
    SmartReference<TextureResource> first = recolorGpuBands(16, 40);  // blue largest, red smallest
    ASSERT_TRUE(first);
    auto* content = new RecolorGpuPatternContent(first);
    addEffectLayer(SmartReference<LayerEffect>(content), kEffectGpuBlendStandard, 1.0f);
    EffectRecolor* effect = addRecolorLayer();
    ASSERT_TRUE(effect);
    EffectRecolor::Channel& ch = effect->channelSettings(kEffectGpuAlbedo);
    ch.mode = EffectRecolor::kMultipleColors;
    ASSERT_TRUE(compositeAlbedoImage());
    ASSERT_TRUE(pollAnalysis(*effect, kEffectGpuAlbedo));
    effect->setUserMainColorCount(kEffectGpuAlbedo, 3, false);
    const HistogramRecolor& analysis = effect->analysis(kEffectGpuAlbedo);
    auto redSlot = [&]() {
        for (uint32_t s = 0; s < 3; ++s) {
            const vec3 c = analysis.uiData.getSwatch(s);
            if (c.x > 0.9f && c.y < 0.1f && c.z < 0.1f)
                return int(s);
        }
        return -1;
    };
    const int before = redSlot();
    ASSERT_GE(before, 0);
    CommonRecolor::ColorData& red = ch.mainColors[size_t(before)];
    red.target[0] = 0.0f, red.target[1] = 1.0f, red.target[2] = 1.0f;
    red.hasTarget = 1;
    // Only red's band is cyan; the others are as they were.
    auto check = [&](const Image& image, uint32_t redEnd, const char* when) {
        int worstRed = 0, worstOther = 0;
        for (uint32_t y = 0; y < kEffectGpuTileSide; y += 5)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
                const std::array<int, 4> got = texel(image, x, y);
                if (x < redEnd) {
                    worstRed = std::max({worstRed, got[0], 255 - got[1], 255 - got[2]});
                } else {
                    const bool cyanish = got[1] > 200 && got[2] > 200;
                    worstOther = std::max(worstOther, cyanish ? 255 : 0);
                }
            }
        EXPECT_LE(worstRed, int(255 / HistogramRecolor::kBinsPerAxis)) << when << ": the red band is cyan";
        EXPECT_EQ(worstOther, 0) << when << ": no other band is";
    };
    SmartReference<Image> back = compositeAlbedoImage();
    ASSERT_TRUE(back);
    check(*back, 16, "first order");
    ASSERT_TRUE(pollAnalysis(*effect, kEffectGpuAlbedo));

    // Red becomes the largest band: it moves to another slot.
    content->texture = recolorGpuBands(40, 52);
    ASSERT_TRUE(content->texture);
    content->version = 1;
    ASSERT_TRUE(compositeAlbedoImage());
    ASSERT_TRUE(pollAnalysis(*effect, kEffectGpuAlbedo));
    const int after = redSlot();
    ASSERT_GE(after, 0);
    EXPECT_NE(after, before) << "the order changed";
    EXPECT_EQ(ch.mainColors[size_t(after)].hasTarget, 1u) << "the retarget followed red";
    back = compositeAlbedoImage();
    ASSERT_TRUE(back);
    check(*back, 40, "new order");

    // Compositing waits for the device once a histogram and never for the link: the
    // input changes back, the analysis and its link come back by the compositor's polls.
    const uint64_t waits = HistogramRecolor::deviceWaits();
    const uint32_t scans = effect->getHistogramBuildCount();
    content->texture = recolorGpuBands(16, 40);
    ASSERT_TRUE(content->texture);
    content->version = 2;
    ASSERT_TRUE(compositeAlbedoImage());
    EXPECT_EQ(effect->getHistogramBuildCount(), scans + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (redSlot() != before && std::chrono::steady_clock::now() < deadline) {
        rux::Render::flush();
        effect->getHash(kEffectGpuAlbedo, UDIMTile{});  // the compositor's recomposite check
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(redSlot(), before) << "the analysis came back by polling";
    EXPECT_EQ(ch.mainColors[size_t(before)].hasTarget, 1u) << "the retarget followed red back";
    EXPECT_EQ(HistogramRecolor::deviceWaits(), waits + 1) << "one wait: the histogram's";
}

// Four main colours shown in three slots: the fourth (dark red, the smallest) joins the
// slot of the nearest shown colour, red, so retargeting red moves the dark-red band by
// the same offset, while lime and blue stay byte for byte.
TEST_F(EffectRecolorGpu, AColourPastTheShownSlotsFollowsTheNearestSlot)
{
    const uint32_t n = kEffectGpuTileSide;
    const uint8_t bands[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 128, 255}};
    auto band = [](uint32_t x) { return x < 24 ? 0u : x < 40 ? 1u : x < 56 ? 2u : 3u; };
    std::vector<uint8_t> bgra(size_t(n) * n * 4);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
            std::copy_n(bands[band(x)], 4, &bgra[(size_t(y) * n + x) * 4]);
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(n, n, false, false);
    desc.renderTarget = desc.loadStore = false;
    rux::TextureData data;
    data.mips[0] = bgra.data();
    data.rowPitch[0] = n * 4u;
    data.slicePitch[0] = n * n * 4u;
    const rux::TextureData levels[1] = {data};
    SmartReference<TextureResource> texture =
        TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
    ASSERT_TRUE(texture);
    addEffectLayer(SmartReference<LayerEffect>(new RecolorGpuPatternContent(texture)), kEffectGpuBlendStandard, 1.0f);
    SmartReference<Image> below = compositeAlbedoImage();
    ASSERT_TRUE(below);
    EffectRecolor* effect = addRecolorLayer();
    ASSERT_TRUE(effect);
    EffectRecolor::Channel& ch = effect->channelSettings(kEffectGpuAlbedo);
    ch.mode = EffectRecolor::kMultipleColors;
    ASSERT_TRUE(compositeAlbedoImage());
    ASSERT_TRUE(pollAnalysis(*effect, kEffectGpuAlbedo));
    const HistogramRecolor& analysis = effect->analysis(kEffectGpuAlbedo);
    ASSERT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], 4u);
    effect->setUserMainColorCount(kEffectGpuAlbedo, 3, false);
    ASSERT_EQ(ch.askedCount, 3u);
    const vec3 red = analysis.uiData.getSwatch(0);
    ASSERT_GT(red.x, 0.9f) << "red is the largest";
    EXPECT_EQ(analysis.mainColors[3].alt, 1u) << "dark red follows slot 0";
    EXPECT_EQ(analysis.mainColors[1].alt, 2u) << "a shown colour follows its own slot";

    CommonRecolor::ColorData& target = ch.mainColors[0];
    target.target[0] = 0.5f, target.target[1] = 0.5f, target.target[2] = 1.0f;
    target.hasTarget = 1;
    SmartReference<Image> back = compositeAlbedoImage();
    ASSERT_TRUE(back);
    int worstOther = 0;
    for (uint32_t y = 0; y < n; y += 3)
        for (uint32_t x = 0; x < n; ++x) {
            const std::array<int, 4> got = texel(*back, x, y);
            if (band(x) == 3) {
                // (0.5, 0.5, 1) moved by dark red's offset from red: about (0, 0.5, 1).
                EXPECT_LE(got[0], 24) << "x " << x;
                EXPECT_NEAR(got[1], 128, 8) << "x " << x;
                EXPECT_GE(got[2], 247) << "x " << x;
            } else if (band(x) != 0) {
                const std::array<int, 4> was = texel(*below, x, y);
                for (int k = 0; k < 4; ++k)
                    worstOther = std::max(worstOther, std::abs(got[size_t(k)] - was[size_t(k)]));
            }
        }
    EXPECT_LE(worstOther, 1) << "lime and blue stay";
}

// On a tile with a G-buffer the analysis reads the UV islands alone: a grey island on a
// black background has one main colour, grey, and a grey mean (the background would be
// the larger colour).
class EffectRecolorSeamGpu : public testing::EffectSeamGpu {
protected:
    void SetUp() override { setUpSeamScene(128, 0); }
};

TEST_F(EffectRecolorSeamGpu, OnlyTheIslandsAreAnalysed)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("RECO"), nullptr);
    auto* effect = dynamic_cast<EffectRecolor*>(made.get());
    ASSERT_TRUE(effect);
    addLayer(SmartReference<LayerEffect>(made.get()));
    effect->channelSettings(kEffectGpuAlbedo).mode = EffectRecolor::kMultipleColors;
    ASSERT_EQ(compositeSeamRow(128).size(), size_t(kSeamSide));
    bool back = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!back && std::chrono::steady_clock::now() < deadline) {
        rux::Render::flush();
        back = effect->updateUIDataFromGPU(kEffectGpuAlbedo, true);
        if (!back)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(back) << "the analysis never came back";
    const HistogramRecolor& analysis = effect->analysis(kEffectGpuAlbedo);
    EXPECT_EQ(analysis.uiData.words[CommonRecolor::UIData::kDetected], 1u);
    EXPECT_NEAR(analysis.meanColor.rgb[0], 128.0f / 255.0f, 2.0f / 255.0f);
}

} // namespace
} // namespace qorv
