#include "texproject/Layer.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/StasisLocker.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

using Coverage = LayerCacheMask::Coverage;

// A partial coverage of the blocks whose indices are listed.
Coverage maskCacheBlocks(std::initializer_list<uint32_t> blocks)
{
    std::vector<uint32_t> values(256, 0);
    for (uint32_t block : blocks)
        values[block] = 7;
    return Coverage(values.data(), 16, 16);
}

SmartReference<Layer> maskCacheLayer(bool group)
{
    SmartReference<Layer> layer(new Layer());
    if (!group)
        layer->effect = SmartReference<LayerEffect>(new testing::RecordingEffect(kEffectTypeFill));
    return layer;
}

void maskCacheSet(Layer& layer, const UDIMTile& tile, const Coverage& coverage, float pixelCoverage = 1.0f)
{
    layer.initMaskCoverage(tile);
    layer.maskCache.at(tile).coverage = coverage;
    layer.maskCache.at(tile).pixelCoverage = pixelCoverage;
}

// root > group > fill, the group's and the fill's masks cached on tile 1001.
struct MaskCacheTree {
    SmartReference<Layer> root = maskCacheLayer(true);
    SmartReference<Layer> group = maskCacheLayer(true);
    SmartReference<Layer> fill = maskCacheLayer(false);
    UDIMTile tile;
    MaskCacheTree()
    {
        root->addColorChild(group, nullptr);
        group->addColorChild(fill, nullptr);
    }
};

TEST(LayerCacheMask, FreshEntryIsFullUnderTheUnmeasuredKey)
{
    SmartReference<Layer> layer = maskCacheLayer(false);
    const UDIMTile tile{1, 0};
    layer->initMaskCoverage(tile);
    const LayerCacheMask& entry = layer->maskCache.at(tile);
    EXPECT_TRUE(entry.coverage.isFull());
    EXPECT_EQ(entry.coverage.key, LayerCacheMask::kUnmeasuredKey);
    EXPECT_EQ(entry.pixelCoverage, 1.0f);
    EXPECT_EQ(entry.lastCoverage, 1.0f);
    EXPECT_EQ(entry.lastHash, LayerCacheMask::kFnvBasis);
    EXPECT_EQ(entry.sourceHashA, LayerCacheMask::kFnvBasis);
    EXPECT_EQ(entry.lastKey, 0u);
}

TEST(LayerCacheMask, EffectiveCoverageIntersectsTheAncestorsBelowTheRoot)
{
    MaskCacheTree tree;
    maskCacheSet(*tree.group, tree.tile, maskCacheBlocks({1, 2, 3}));
    maskCacheSet(*tree.fill, tree.tile, maskCacheBlocks({2, 3, 4}));
    // The root's own entry never counts.
    maskCacheSet(*tree.root, tree.tile, maskCacheBlocks({200}));

    bool missing = false;
    const Coverage effective = tree.fill->getEffectiveMaskCoverage(tree.tile, nullptr, &missing);
    EXPECT_FALSE(missing);
    ASSERT_TRUE(effective.partial);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(effective.mask[i], (i == 2 || i == 3) ? 1 : 0) << i;
    EXPECT_FLOAT_EQ(effective.coverage, 2.0f / 256.0f);

    // Disjoint masks leave nothing.
    maskCacheSet(*tree.group, tree.tile, maskCacheBlocks({100}));
    EXPECT_TRUE(tree.fill->getEffectiveMaskCoverage(tree.tile, nullptr, nullptr).isEmpty());

    // A tile without entries is full and reported missing.
    missing = false;
    EXPECT_TRUE(tree.fill->getEffectiveMaskCoverage(UDIMTile{3, 0}, nullptr, &missing).isFull());
    EXPECT_TRUE(missing);
}

TEST(LayerCacheMask, MaskOffAndMaskChildrenAreFullWhateverTheAncestorsHold)
{
    MaskCacheTree tree;
    Coverage empty = maskCacheBlocks({});
    ASSERT_TRUE(empty.isEmpty());
    maskCacheSet(*tree.group, tree.tile, empty);
    maskCacheSet(*tree.fill, tree.tile, empty);

    tree.fill->maskDisabled = true;
    bool missing = false;
    EXPECT_TRUE(tree.fill->getEffectiveMaskCoverage(tree.tile, nullptr, &missing).isFull());
    tree.fill->maskDisabled = false;

    SmartReference<Layer> maskChild = maskCacheLayer(false);
    tree.fill->addMaskChild(maskChild, nullptr);
    EXPECT_TRUE(maskChild->getEffectiveMaskCoverage(UDIMTile{5, 0}, nullptr, &missing).isFull());
    EXPECT_FALSE(missing);
}

TEST(LayerCacheMask, CarveGroupLeavesItsFirstVisibleContentWhole)
{
    MaskCacheTree tree;
    tree.group->maskEffect = SmartReference<LayerEffect>(new testing::RecordingEffect(kEffectTypeCarveGroupMask));
    SmartReference<Layer> second = maskCacheLayer(false);
    tree.group->addColorChild(second, nullptr);
    const Coverage carve = maskCacheBlocks({9, 10});
    maskCacheSet(*tree.group, tree.tile, carve);
    const Layer* first = tree.group->colorChildren.front().get();
    const Layer* other = tree.group->colorChildren.back().get();
    ASSERT_NE(first, other);

    EXPECT_TRUE(tree.group->getEffectiveMaskCoverage(tree.tile, first, nullptr).isFull());
    EXPECT_EQ(tree.group->getEffectiveMaskCoverage(tree.tile, other, nullptr).hash, carve.hash);
    EXPECT_EQ(tree.group->getEffectiveMaskCoverage(tree.tile, nullptr, nullptr).hash, carve.hash);
}

TEST(LayerCacheMask, SparseComputeChoice)
{
    MaskCacheTree tree;
    const LayerProject::PerfOptions saved = LayerProject::perf;
    std::vector<uint32_t> quarter, threeQuarters;
    for (uint32_t i = 0; i < 256; ++i)
        (i < 64 ? quarter : threeQuarters).push_back(i);
    auto blocks = [](const std::vector<uint32_t>& list) {
        std::vector<uint32_t> values(256, 0);
        for (uint32_t block : list)
            values[block] = 1;
        return Coverage(values.data(), 16, 16);
    };
    struct Case {
        const char* name;
        bool entry;
        uint8_t switch8;
        Coverage coverage;
        float pixelCoverage;
        bool expected;
    };
    Coverage full;
    full.setFull();
    const Case cases[] = {
        {"no entry", false, 1, full, 1.0f, false},
        {"switch 8 off", true, 0, full, 1.0f, true},
        {"faint mask", true, 1, full, 0.2f, true},
        {"full", true, 1, full, 1.0f, false},
        {"empty", true, 1, blocks({}), 0.5f, false},
        {"quarter", true, 1, blocks(quarter), 0.5f, true},
        {"three quarters", true, 1, blocks(threeQuarters), 0.5f, false},
    };
    for (const Case& c : cases) {
        tree.fill->maskCache.clear();
        if (c.entry)
            maskCacheSet(*tree.fill, tree.tile, c.coverage, c.pixelCoverage);
        LayerProject::perf[8] = c.switch8;
        EXPECT_EQ(tree.fill->shouldUseSparseCompute(tree.tile), c.expected) << c.name;
    }
    LayerProject::perf = saved;
}

TEST(LayerCacheMask, ClearingWalksTheSubtree)
{
    MaskCacheTree tree;
    SmartReference<Layer> maskChild = maskCacheLayer(false);
    tree.fill->addMaskChild(maskChild, nullptr);
    for (Layer* layer : {tree.group.get(), tree.fill.get(), maskChild.get()})
        maskCacheSet(*layer, tree.tile, maskCacheBlocks({4}), 0.25f);

    tree.group->clearMaskCoverage();
    for (Layer* layer : {tree.group.get(), tree.fill.get(), maskChild.get()}) {
        const LayerCacheMask& entry = layer->maskCache.at(tree.tile);
        EXPECT_TRUE(entry.coverage.isFull());
        EXPECT_EQ(entry.coverage.key, 0u);
        EXPECT_EQ(entry.pixelCoverage, 1.0f);
    }
    tree.group->clearMaskCache();
    for (Layer* layer : {tree.group.get(), tree.fill.get(), maskChild.get()})
        EXPECT_TRUE(layer->maskCache.empty());
    maskCacheSet(*maskChild, tree.tile, maskCacheBlocks({4}));
    tree.root->cleanUpCaches();
    EXPECT_TRUE(maskChild->maskCache.empty());
}

TEST(LayerCacheMask, RetryWithoutACachedMaskOnlyTakesTheNewKeys)
{
    MaskCacheTree tree;
    maskCacheSet(*tree.group, tree.tile, maskCacheBlocks({1, 2}));
    maskCacheSet(*tree.fill, tree.tile, maskCacheBlocks({2, 3}));
    LayerCacheMask& entry = tree.fill->maskCache.at(tree.tile);
    const Coverage effective = tree.fill->getEffectiveMaskCoverage(tree.tile, nullptr, nullptr);
    EXPECT_FALSE(entry.retrySparsifyMasks(*tree.fill, tree.tile));
    EXPECT_EQ(entry.lastKey, effective.key);
    EXPECT_EQ(entry.lastHash, effective.hash);
    EXPECT_FLOAT_EQ(entry.lastCoverage, effective.coverage);
    // Unchanged keys: nothing to do.
    EXPECT_FALSE(entry.retrySparsifyMasks(*tree.fill, tree.tile));
}

TEST(LayerCacheMask, PrintedCoverageShowsTheBlocks)
{
    MaskCacheTree tree;
    tree.fill->name = "Dots";
    std::string before;
    Log::getBuffer(before, false);
    // No entry for tile 1001: nothing is printed.
    maskCacheSet(*tree.fill, UDIMTile{1, 0}, maskCacheBlocks({0}));
    tree.fill->printMaskCoverage(false);
    std::string after;
    Log::getBuffer(after, false);
    EXPECT_EQ(after.size(), before.size());

    maskCacheSet(*tree.fill, tree.tile, maskCacheBlocks({0, 17}), 0.5f);
    tree.fill->printMaskCoverage(true);
    Log::getBuffer(after, false);
    const std::string printed = after.substr(before.size());
    EXPECT_NE(printed.find("Layer Dots effective, tile 1001,  coverage (0.50 pixel coverage):"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("* . . . . . . . . . . . . . . . "), std::string::npos) << printed;
    EXPECT_NE(printed.find(". * . . . . . . . . . . . . . . "), std::string::npos) << printed;
    EXPECT_NE(printed.find("Layer Dots effective, tile 1002,  coverage"), std::string::npos) << printed;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Reads a layer written by `source` as a new child of `parent` (so it reaches the
// project), the way a project's tree is read back after an undo step.
SmartReference<Layer> maskCacheReadBack(const Layer& source, Layer* parent)
{
    MemoryWriteStream out(1024, 1024);
    {
        Serializer s(&out, Serializer::HintUndoHistory);
        source.write(s);
    }
    const std::vector<uint8_t> bytes(out.data, out.data + out.length());
    MemoryReadStream in(bytes.data(), bytes.size());
    Serializer s(&in, Serializer::HintUndoHistory);
    SmartReference<Layer> layer(new Layer());
    layer->parent = parent;
    layer->read(s);
    return layer;
}

struct MaskCacheStasisScope {
    MaskCacheStasisScope() { StasisLocker::enable(); }
    ~MaskCacheStasisScope() { StasisLocker::disable(); }
};

TEST(LayerCacheMask, MeasuredCachesCrossAnUndoStepThroughTheStasisStore)
{
    testing::ScopedRecordingEffects effects;
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> owner(new MeshSceneObject(scene.get()));
    scene->addObject(owner);
    LayerProject project;
    project.owner = owner.get();
    Layer* masked = project.addChild(project.getRootLayer(), kEffectTypeFill, false);
    ASSERT_NE(masked, nullptr);
    SmartReference<Layer> maskChild(new Layer());
    masked->addMaskChild(maskChild, nullptr);
    Layer::HashOptions options;
    options.channel = 0;
    options.withMasks = true;
    // Tile 1001 measured from the mask as it is; tile 1002 from another mask.
    const UDIMTile same{0, 0}, other{1, 0};
    maskCacheSet(*masked, same, maskCacheBlocks({3, 4}), 0.4f);
    options.tile = same;
    masked->maskCache.at(same).coverage.key = masked->getHash(options);
    maskCacheSet(*masked, other, maskCacheBlocks({9}), 0.2f);
    masked->maskCache.at(other).coverage.key = 42;
    ASSERT_NE(masked->stasisPayloadToken(), 0u);

    {
        // Without the store nothing moves.
        masked->stasisGather();
        EXPECT_EQ(masked->maskCache.size(), 2u);
    }
    MaskCacheStasisScope stasis;
    masked->stasisGather();
    EXPECT_TRUE(masked->maskCache.empty()) << "the caches went into the store";

    SmartReference<Layer> back = maskCacheReadBack(*masked, project.getRootLayer());
    ASSERT_EQ(back->uid, masked->uid);
    ASSERT_EQ(back->maskCache.size(), 2u);
    EXPECT_TRUE(back->maskCache.at(same).coverage.partial);
    EXPECT_EQ(back->maskCache.at(same).coverage.mask[3], 1);
    EXPECT_FLOAT_EQ(back->maskCache.at(same).pixelCoverage, 0.4f);
    // Measured from another mask: whole until measured again.
    EXPECT_TRUE(back->maskCache.at(other).coverage.isFull());
    EXPECT_EQ(back->maskCache.at(other).coverage.key, LayerCacheMask::kUnmeasuredKey);
    EXPECT_FALSE(StasisLocker::retrieveUntyped(masked->stasisPayloadToken(), false)) << "taken out of the store";

    // Something else under the token is logged and dropped; the layer keeps what it read.
    ASSERT_TRUE(StasisLocker::store(int(7), masked->stasisPayloadToken()));
    size_t mark = 0;
    {
        std::string log;
        Log::getBuffer(log, false);
        mark = log.size();
    }
    SmartReference<Layer> wrong = maskCacheReadBack(*masked, project.getRootLayer());
    EXPECT_TRUE(wrong->maskCache.empty());
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.substr(mark).find("cannot cast to"), std::string::npos) << log.substr(mark);
}

} // namespace
} // namespace qorv
