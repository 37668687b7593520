// The key-image compositor's records and choices on the processor: key-set lifecycle,
// the edited layer and its channels, pass-through exclusion, tile data, the undo
// hand-over, the noise images and the error histogram's reduction.
#include "texproject/compositor/quantum/QuantumCompositor.h"

#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/texture/TextureResource.h"
#include "scene/TransformSceneObject.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

using testing::LogCapture;
using testing::RecordingEffect;
using KeySet = QuantumCompositor::KeySet;

SmartReference<TextureResource> quantumStubTexture() { return SmartReference<TextureResource>(new TextureResource()); }

// A project with one painted tile (0, 0) and a layer tree the cases arrange.
class QuantumModel : public ::testing::Test {
protected:
    QuantumModel()
    {
        project.channels = ChannelBitmask((1u << 1) | (1u << 2) | (1u << 4));
        PaintingTileDesc desc;
        desc.width = 64;
        desc.height = 32;
        project.paintingTiles.assign(1, PaintingTile(desc, false, &project));
    }

    Layer* add(Layer* parent, uint32_t blend, bool mask = false, RecordingEffect** effectOut = nullptr)
    {
        SmartReference<Layer> layer(new Layer);
        auto* effect = new RecordingEffect(0x54455354);  // 'TEST'
        effect->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(effect);
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = blend;
            layer->opacity[c] = 1.0f;
        }
        layer->uid = Layer::generateUID();
        layer->parent = parent;
        (mask ? parent->maskChildren : parent->colorChildren).push_back(layer);
        if (effectOut)
            *effectOut = effect;
        return layer.get();
    }
    Layer* addGroup(Layer* parent, uint32_t blend)
    {
        Layer* group = add(parent, blend);
        group->effect = nullptr;
        return group;
    }

    LayerProject project;
};

TEST(QuantumKeySet, StartsEmptyWithDefaultSamplesAndPacksThem)
{
    KeySet keySet;
    const uint8_t expected[6] = {0, 51, 102, 153, 204, 255};
    EXPECT_EQ(std::memcmp(keySet.sampleValues, expected, 6), 0);
    EXPECT_EQ(keySet.curveMode, uint32_t(QuantumCompositor::Piecewise));
    EXPECT_EQ(keySet.channel, 0xFFFFFFFFu);
    EXPECT_TRUE(keySet.splitBlue);
    EXPECT_FALSE(keySet.complete(nullptr));
    EXPECT_FLOAT_EQ(keySet.initialBadness, -1.0f);
    EXPECT_FLOAT_EQ(keySet.piecewiseBadness, 999999.0f);
    EXPECT_EQ(KeySet::packSampleValues(expected), 0xFFCC99663300ull);
    float asFloats[6];
    keySet.getValsAsFloats(asFloats);
    EXPECT_FLOAT_EQ(asFloats[1], 51.0f / 255.0f);

    // New sample values take their end keys from the level cache and forget the
    // measure; a reset brings the defaults and the badness start values back.
    keySet.levelCache[10] = quantumStubTexture();
    keySet.errorData.rms = 3.0f;
    const uint8_t moved[6] = {10, 60, 100, 150, 200, 250};
    keySet.setSampleValues(moved);
    EXPECT_EQ(keySet.keys[0].image.get(), keySet.levelCache[10].get());
    EXPECT_FALSE(keySet.keys[1].image);
    EXPECT_FALSE(keySet.errorData.measured());
    keySet.bestBadness = 1.0f;
    keySet.triedSampleValues[1] = 2.0f;
    keySet.converged = true;
    keySet.resetSampleValues(nullptr);
    EXPECT_EQ(std::memcmp(keySet.sampleValues, expected, 6), 0);
    EXPECT_FALSE(keySet.levelCache[10]);
    EXPECT_TRUE(keySet.triedSampleValues.empty());
    EXPECT_FALSE(keySet.converged);
    EXPECT_FLOAT_EQ(keySet.bestBadness, 9999999.0f);
}

TEST_F(QuantumModel, KeySetCompleteByCurveModeAndMaskMode)
{
    QuantumCompositor compositor(&project);
    struct Case {
        const char* what;
        uint32_t mode;
        bool key2, curves, allAlphaKeys, maskMode, complete;
    };
    const Case cases[] = {
        {"linear, keys 0 and 1, mask mode", QuantumCompositor::Linear, false, false, false, true, true},
        {"linear, keys 0 and 1", QuantumCompositor::Linear, false, false, false, false, false},
        {"linear, keys 0 to 2", QuantumCompositor::Linear, true, false, false, false, true},
        {"piecewise without curves", QuantumCompositor::Piecewise, true, false, false, false, false},
        {"piecewise with curves", QuantumCompositor::Piecewise, true, true, false, false, true},
        {"piecewise-alpha missing an alpha key", QuantumCompositor::PiecewiseAlpha, true, true, false, false, false},
        {"piecewise-alpha missing an alpha key, mask mode", QuantumCompositor::PiecewiseAlpha, true, true, false, true,
         true},
        {"piecewise-alpha with all keys", QuantumCompositor::PiecewiseAlpha, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeySet keySet;
        keySet.curveMode = c.mode;
        keySet.keys[0].image = quantumStubTexture();
        keySet.keys[1].image = quantumStubTexture();
        if (c.key2)
            keySet.keys[2].image = quantumStubTexture();
        if (c.curves) {
            for (auto& curve : keySet.curves)
                curve = quantumStubTexture();
        }
        for (uint32_t i = 0; i < (c.allAlphaKeys ? 3u : 2u); ++i)
            keySet.alphaKeys[i].image = quantumStubTexture();
        compositor.maskMode = c.maskMode;
        EXPECT_EQ(keySet.complete(&compositor), c.complete);
        keySet.clear(true, &compositor);
        EXPECT_FALSE(keySet.complete(&compositor));
        EXPECT_FALSE(keySet.keys[0].image);
        EXPECT_FALSE(keySet.alphaKeys[0].image);
    }
}

TEST(QuantumCompositorNames, CurveModesAndErrorBadness)
{
    const char* names[] = {"Linear", "Piecewise", "Piecewise-alpha", "Intersection", "Invalid Curve Mode"};
    for (uint32_t mode = 0; mode < 5; ++mode)
        EXPECT_STREQ(QuantumCompositor::nameForCurveMode(mode), names[mode]);
    EXPECT_STREQ(QuantumCompositor::nameForCurveMode(0xFFFFFFFFu), "Invalid Curve Mode");
    QCErrorData data;
    EXPECT_FALSE(data.measured());
    data.rms = 2.0f;
    data.max = 4.0f;
    EXPECT_FLOAT_EQ(data.badness(), 5.0f);

    // The progress window names a tile by the project's tile mode.
    const UDIMTile tile{2, 1};
    EXPECT_EQ(QuantumCompositor::progressTextForTile(LayerProject::kTileModeSingle, tile), "Processing layer");
    EXPECT_EQ(QuantumCompositor::progressTextForTile(LayerProject::kTileModeMultipleSets, tile),
              "Processing material 12");
    EXPECT_EQ(QuantumCompositor::progressTextForTile(LayerProject::kTileModeUDIM, tile), "Processing tile 1013");
}

// Against an independent reduction in double precision of the same two images.
TEST(QuantumErrorHistogram, ReductionMatchesAReferenceOfTwoImages)
{
    std::vector<uint8_t> reference(64 * 64), test(64 * 64), level(64 * 64);
    uint32_t seed = 7;
    for (size_t i = 0; i < reference.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        reference[i] = uint8_t(seed >> 24);
        test[i] = uint8_t(reference[i] + int((seed >> 8) % 7) - 3);
        level[i] = uint8_t((seed >> 16) % 200);  // bins 200 to 255 stay empty
    }
    uint32_t words[512] = {};
    double sums[256] = {};
    double counts[256] = {};
    for (size_t i = 0; i < reference.size(); ++i) {
        const int d = int(reference[i]) - int(test[i]);
        words[2 * level[i]] += uint32_t(d * d);
        words[2 * level[i] + 1] += 1;
        sums[level[i]] += double(d * d);
        counts[level[i]] += 1.0;
    }
    const QCErrorData data = QCErrorData::fromHistogram(words);
    double total = 0.0;
    double count = 0.0;
    double largest = -1.0;
    for (uint32_t b = 0; b < 256; ++b) {
        const double bin = counts[b] > 0.0 ? std::sqrt(sums[b] / counts[b]) : 0.0;
        EXPECT_NEAR(data.bins[b], bin, 1e-5) << "bin " << b;
        largest = counts[b] > 0.0 ? std::max(largest, bin) : largest;
        total += sums[b];
        count += counts[b];
    }
    EXPECT_NEAR(data.rms, std::sqrt(total / count), 1e-5);
    EXPECT_NEAR(data.max, largest, 1e-5);

    // Nothing counted: no measure, and max stays -1.
    const uint32_t empty[512] = {};
    const QCErrorData none = QCErrorData::fromHistogram(empty);
    EXPECT_FALSE(none.measured());
    EXPECT_FLOAT_EQ(none.max, -1.0f);
    EXPECT_FLOAT_EQ(none.bins[0], 0.0f);
}

TEST_F(QuantumModel, QuantumLayerResolvesMasksAdjustmentsAndRefusals)
{
    QuantumCompositor compositor(&project);
    Layer* root = project.getRootLayer();
    EXPECT_EQ(compositor.getQuantumLayer(), nullptr) << "nothing selected";

    Layer* paint = add(root, 0);
    Layer* inMask = add(paint, 0, true);
    project.select(inMask);
    EXPECT_EQ(compositor.getQuantumLayer(), paint) << "a layer in a mask stack gives its owner";

    Layer* group = addGroup(root, 0);
    RecordingEffect* adjustmentEffect = nullptr;
    Layer* adjustment = add(group, 0, false, &adjustmentEffect);
    adjustmentEffect->adjustment = true;
    project.clearSelection();
    project.select(adjustment);
    EXPECT_EQ(compositor.getQuantumLayer(), group) << "an adjustment in a group gives the group";

    RecordingEffect* blurEffect = nullptr;
    Layer* blur = add(root, 0, false, &blurEffect);
    blurEffect->adjustment = true;
    blurEffect->neighbours = true;
    project.clearSelection();
    project.select(blur);
    EXPECT_EQ(compositor.getQuantumLayer(), nullptr) << "a blur under the root";

    Layer* sync = add(root, 0);
    sync->effect = SmartReference<LayerEffect>(new RecordingEffect(kEffectTypeSyncPoint));
    project.clearSelection();
    project.select(sync);
    EXPECT_EQ(compositor.getQuantumLayer(), nullptr) << "a sync point";
}

TEST_F(QuantumModel, QuantumChannelsNeverHoldTheMaskChannel)
{
    QuantumCompositor compositor(&project);
    project.channels = ChannelBitmask(0xFFFFFFu);
    EXPECT_EQ(compositor.getQuantumChannels().word(), 0xFFFFFEu);
    Layer* paint = add(project.getRootLayer(), 0);
    paint->channels = ChannelBitmask(0x7u);
    project.select(paint);
    compositor.excludedChannels = ChannelBitmask(1u << 2);
    EXPECT_EQ(compositor.getQuantumChannels().word(), 0x2u);
}

TEST_F(QuantumModel, PassThroughGroupsAndExcludedChannels)
{
    Layer* root = project.getRootLayer();
    QuantumCompositor compositor(&project);
    EXPECT_EQ(compositor.populateExcludedChannels(), 0u) << "no quantum layer";

    Layer* group = addGroup(root, Layer::kBlendPassThru);
    EXPECT_TRUE(groupCanBeTreatedAsNonPassThrough(group, 2)) << "no children";
    add(group, 0);
    Layer* inner = addGroup(group, Layer::kBlendPassThru);
    add(inner, 0);
    EXPECT_TRUE(groupCanBeTreatedAsNonPassThrough(group, 2)) << "Standard children and a Pass-Thru group of them";
    project.select(group);
    EXPECT_EQ(compositor.populateExcludedChannels(), 0u);

    Layer* normal = add(inner, 1);
    EXPECT_FALSE(groupCanBeTreatedAsNonPassThrough(inner, 2)) << "a Normal (mode 1) child";
    EXPECT_FALSE(groupCanBeTreatedAsNonPassThrough(group, 2));
    EXPECT_EQ(compositor.populateExcludedChannels(), 0xFFFFFFu);
    // Only the channels the group blends as pass-through count.
    normal->blend[5] = 0;
    group->blend[3] = 0;
    EXPECT_EQ(compositor.populateExcludedChannels(), 0xFFFFFFu & ~((1u << 3) | (1u << 5)));
}

TEST_F(QuantumModel, TileDataOnlyForPaintedTiles)
{
    QuantumCompositor compositor(&project);
    QuantumCompositor::QuantumTileData* data = compositor.getTileData(UDIMTile{});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->width, 64u);
    EXPECT_EQ(data->height, 32u);
    EXPECT_EQ(data->compositor, &compositor);
    EXPECT_EQ(compositor.getTileData(UDIMTile{}), data) << "made once";

    const UDIMTile foreign{3, 1};
    EXPECT_EQ(compositor.getTileData(foreign), nullptr);
    EXPECT_EQ(compositor.getTileData(foreign), nullptr);
    const QuantumCompositor& constView = compositor;
    EXPECT_EQ(constView.getTileData(foreign), nullptr);
    int visited = 0;
    compositor.forEachTile([&visited](QuantumCompositor::QuantumTileData*) { ++visited; });
    EXPECT_EQ(visited, 1) << "the empty entry of the foreign tile is skipped";

    EXPECT_FALSE(data->checkResize(64, 32));
    EXPECT_TRUE(data->checkResize(128, 32));
    EXPECT_EQ(data->width, 128u);

    // The painting tile the key renders use: the project's, at the stored size or at the
    // fitting's 256 x 256, and active even when the project's tile is not.
    project.paintingTiles[0].active = false;
    project.paintingTiles[0].matname = "Rock";
    for (bool small : {false, true}) {
        SCOPED_TRACE(small ? "small" : "full");
        const PaintingTile tile = data->getPaintingTile(small);
        EXPECT_EQ(tile.width, small ? 256u : 128u);
        EXPECT_EQ(tile.height, small ? 256u : 32u);
        EXPECT_TRUE(tile.active);
        EXPECT_EQ(tile.tile, UDIMTile{});
        EXPECT_EQ(tile.matname, "Rock");
    }
}

TEST_F(QuantumModel, ClearPairsEmptiesWorkingSetsAndQueuesEveryChannel)
{
    QuantumCompositor compositor(&project);
    QuantumCompositor::QuantumTileData* data = compositor.getTileData(UDIMTile{});
    ASSERT_NE(data, nullptr);
    data->workingKeySets[2].keys[0].image = quantumStubTexture();
    data->keySets[2].keys[0].image = quantumStubTexture();
    compositor.excludedChannels = ChannelBitmask(0x10u);
    compositor.calls.clear();
    data->clearPairs(&compositor);
    EXPECT_TRUE(data->workingKeySets.empty());
    EXPECT_FALSE(data->keySets[2].keys[0].image);
    EXPECT_EQ(compositor.excludedChannels.word(), 0u);
    ASSERT_FALSE(compositor.calls.empty());
    EXPECT_NE(compositor.calls.back().find("queueChannels"), std::string::npos) << compositor.calls.back();
}

TEST_F(QuantumModel, CurrentCompositorFollowsConstructionAndDestruction)
{
    {
        QuantumCompositor compositor(&project);
        EXPECT_EQ(QuantumCompositor::current(), &compositor);
    }
    LogCapture warnings(false);
    EXPECT_EQ(QuantumCompositor::current(), nullptr);
    EXPECT_TRUE(warnings.contains("Quantum Compositor is not currently allocated (set Live Compositor to \"Quantum\")."));
}

TEST_F(QuantumModel, StasisHandsTheTileDataToTheNextCompositor)
{
    StasisLocker::enable();
    SmartReference<TextureResource> key = quantumStubTexture();
    {
        QuantumCompositor before(&project);
        before.getTileData(UDIMTile{})->keySets[2].keys[0].image = key;
        before.quantumLayerId = 77;
        before.maskMode = true;
        before.excludedChannels = ChannelBitmask(0x8u);
        before.stasisGather();
        before.quantumLayerId = 78;
        before.stasisGather();  // the first payload stays
    }
    // Another project's compositor does not take it.
    LayerProject other;
    SmartReference<GroupSceneObject> otherOwner(new GroupSceneObject(nullptr));
    otherOwner->id = 4242;
    other.owner = otherOwner.get();
    QuantumCompositor foreign(&other);
    foreign.checkStasis();
    EXPECT_EQ(foreign.quantumLayerId, 0u);

    QuantumCompositor after(&project);
    after.checkStasis();
    StasisLocker::disable();
    EXPECT_EQ(after.quantumLayerId, 77u);
    EXPECT_TRUE(after.maskMode);
    EXPECT_EQ(after.excludedChannels.word(), 0x8u);
    const QuantumCompositor::QuantumTileData* data = after.getTileData(UDIMTile{});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->keySets[2].keys[0].image.get(), key.get()) << "shared, not regenerated";
    EXPECT_EQ(data->compositor, &after);
}

TEST(QuantumTestImages, NoiseAndAlphaRampFollowTheGenerator)
{
    SmartReference<Image> colour = QuantumCompositor::makeTestImage(0);
    SmartReference<Image> colourAlpha = QuantumCompositor::makeTestImage(1);
    SmartReference<Image> mono = QuantumCompositor::makeTestImage(2);
    SmartReference<Image> monoAlpha = QuantumCompositor::makeTestImage(3);
    ASSERT_TRUE(colour && colourAlpha && mono && monoAlpha);
    EXPECT_EQ(colour->getWidth(), 256u);
    EXPECT_EQ(mono->getDesc().format, ImageFormat::RG8);
    // The generator by hand for the first texels of rows 0 and 1.
    uint32_t x = 0;
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 258; ++i) {
        x = x * 0xA9FC6809u + 0x1E278E7Au;
        expected.push_back(uint8_t(x >> 16));
        if (i >= 256)
            for (uint32_t extra = 0; extra < i / 256; ++extra)
                x = x * 0xA9FC6809u + 0x1E278E7Au;
    }
    for (uint32_t i : {0u, 1u, 255u, 256u, 257u}) {
        SCOPED_TRACE(i);
        const uint8_t* c = colour->getData() + 4 * i;
        EXPECT_EQ(c[0], expected[i]);
        EXPECT_EQ(c[2], expected[i]);
        EXPECT_EQ(c[3], 255);
        EXPECT_EQ(colourAlpha->getData()[4 * i + 3], i % 256);
        EXPECT_EQ(mono->getData()[2 * i], expected[i]);
        EXPECT_EQ(mono->getData()[2 * i + 1], 255);
        EXPECT_EQ(monoAlpha->getData()[2 * i + 1], i % 256);
    }
    // The same on every call (made once per process in the compositor's use).
    SmartReference<Image> again = QuantumCompositor::makeTestImage(0);
    EXPECT_EQ(std::memcmp(again->getData(), colour->getData(), 256 * 256 * 4), 0);
}

} // namespace
} // namespace qorv
