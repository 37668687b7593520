// On the device: a texture project composited end to end by the graph compositor the
// program installs: layers and groups over one 32 x 32 tile read back from the
// project's channel texture against the blend contract.
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/InputMapStage.h"
#include "texproject/compositor/LayerBlendStage.h"

#include "core/Serializer.h"
#include "geometry/ProjectVRAMDetails.h"
#include "geometry/SparseMesh.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/compositor/CompositorFillTestSupport.h"
#include "texproject/Layer.h"
#include "texproject/LayerCacheMask.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/GBuffer.h"
#include "texproject/InputMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kCompAlbedo = 2;

class GraphCompositorGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->channels = ChannelBitmask(1u << kCompAlbedo);
        project->getRootLayer()->channels = project->channels;
        PaintingTileDesc desc;
        desc.width = desc.height = 32;
        project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
        // The final texture: 8-bit linear, so the expected bytes are plain fractions.
        rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, false, true);
        textureDesc.loadStore = false;
        SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
        ASSERT_TRUE(texture);
        project->setChannelSet(kCompAlbedo, TextureResourceSet::create(texture));
    }
    void TearDown() override
    {
        project.reset();
        // The mask measurements' chunk-map program goes before the device.
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }

    // A grey (0.5) fill as the layer's mask, and with `multiplyChild` a grey Multiply
    // child under it (the mask becomes 0.25), whose fill is returned.
    CompositorTestFillEffect* addGreyMask(Layer* masked, bool multiplyChild)
    {
        const vec4 grey(0.5f, 0.5f, 0.5f, 1.0f);
        auto* base = new CompositorTestFillEffect(grey);
        base->setOwner(masked);
        masked->maskEffect = SmartReference<LayerEffect>(base);
        if (!multiplyChild)
            return nullptr;
        SmartReference<Layer> child(new Layer);
        auto* childFill = new CompositorTestFillEffect(grey);
        childFill->setOwner(child.get());
        child->effect = SmartReference<LayerEffect>(childFill);
        child->channels = ChannelBitmask(0xFFFFFFu);
        child->blend[0] = kBlendMultiply;
        child->parent = masked;
        masked->maskChildren.push_back(child);
        return childFill;
    }

    Layer* addLayer(Layer* parent, const vec4* color, uint32_t blend, float opacity)
    {
        SmartReference<Layer> layer(new Layer);
        if (color) {
            auto* effect = new CompositorTestFillEffect(*color);
            effect->setOwner(layer.get());
            layer->effect = SmartReference<LayerEffect>(effect);
        }
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = blend;
            layer->opacity[c] = opacity;
        }
        layer->parent = parent;
        parent->colorChildren.push_back(layer);
        return layer.get();
    }

    // Passes of the last frame that drew (the cache pass draws nothing).
    size_t drawnPasses()
    {
        size_t count = 0;
        for (const SmartReference<RenderPass>& pass : compositor().getRenderGraph()->getRenderList())
            count += pass->method ? 1 : 0;
        return count;
    }

    GraphCompositor& compositor() { return *dynamic_cast<GraphCompositor*>(project->getFinalCompositor()); }

    ChannelBitmask composite(const Compositor::Config& config, bool full = true)
    {
        project->contentChanged(ChannelBitmask(1u << kCompAlbedo));
        compositor().gather(ChannelBitmask(1u << kCompAlbedo), full, 0);
        return compositor().render(nullptr, config);
    }

    // Texel (5, 7) of the Albedo texture as RGBA bytes.
    std::array<int, 4> albedoTexel(int32_t channel = kCompAlbedo, UDIMTile tile = UDIMTile{})
    {
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(channel)->at(tile), false);
        std::array<int, 4> rgba{};
        if (!back)
            return rgba;
        const uint8_t* p = back->getData() + 7 * back->getRowSize() + 5 * 4;
        // BGRA in memory.
        rgba = {p[2], p[1], p[0], p[3]};
        return rgba;
    }

    std::unique_ptr<LayerProject> project;
};

// Bits of a one- or more-component pixel format's first component (8 or 16 here).
uint32_t graphFirstComponentBits(uint8_t format)
{
    return rux::TextureDesc::getPixelFormatBitSize(format) / rux::TextureDesc::getPixelFormatChannelCount(format);
}

void expectGraphTexel(const std::array<int, 4>& got, const std::array<double, 4>& want, const std::string& what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i] * 255.0, 1.0) << what << " component " << i;
}

// A sync point stand-in: binds one map set for AO into the project's sync slot and
// names the attachment its layer wrote the map through.
class SyncMapsTestPoint : public LayerEffect, public GraphSyncMapSource {
public:
    GraphRender::Handle getSyncAttachment(uint32_t id, const UDIMTile&) const override
    {
        return id == INPUT_AO ? written : GraphRender::Handle();
    }
    GraphRender::Handle written;
    uint32_t getType() const override { return kEffectTypeSyncPoint; }
    void setOwner(Layer*) override {}
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override { return SmartReference<LayerEffect>(new SyncMapsTestPoint); }
    uint64_t getHash(uint32_t, const UDIMTile&) const override { return 1; }
    bool isIsolated() const override { return isolated; }
    void bindSyncMaps(LayerProject& project) const override { project.bindSyncMap(INPUT_AO, map); }
    SmartReference<TextureResourceSet> map;
    bool isolated = false;
};

// A fill that notes the AO map set it would read while it records its passes, and the
// attachment its input-map stage would depend on.
class SyncMapsReadingFill : public CompositorTestFillEffect {
public:
    using CompositorTestFillEffect::CompositorTestFillEffect;
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        InputMap* ao = owner && owner->getProject() ? owner->getProject()->getInputMap(INPUT_AO, true) : nullptr;
        seen.push_back(ao ? ao->textureSet.get() : nullptr);
        InputMapStage stage;
        stage.add(INPUT_AO, ao, UDIMTile{});
        dependsOn = stage.getAttachment(INPUT_AO);
        CompositorTestFillEffect::setupTilesAndChannels(context, work);
    }
    mutable std::vector<const TextureResourceSet*> seen;
    mutable GraphRender::Handle dependsOn;
};

// The sync layer's content: when asked, writes the AO map in this frame (a pass with the
// map's texture as its output), as a syncing sync point does.
class SyncMapsWritingEffect : public CompositorTestFillEffect {
public:
    using CompositorTestFillEffect::CompositorTestFillEffect;
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        if (writes && point && point->map && point->map->at(UDIMTile{})) {
            GraphRender::Handle output = context.requestExternalAttachment(&point->map->at(UDIMTile{})->getTexture());
            output->setOutput(true);
            context.mRenderGraph->declareRenderPass()->addOutput(output);
            point->written = output;
        }
        for (GraphEffectWork& item : work)
            item.result = item.below;
    }
    SyncMapsTestPoint* point = nullptr;
    bool writes = false;
};

// The maps of a sync point stand in for the project's input maps while the layers it
// feeds record their passes: those above it in its group read them; a layer below it,
// and one outside an isolated sync point's group, read the project's own; once the
// frame is set up no slot holds them.
TEST_F(GraphCompositorGpu, LayersFedByASyncPointReadItsMapsWhileTheyAreSetUp)
{
    const vec4 grey(0.5f, 0.5f, 0.5f, 1.0f);
    Layer* root = project->getRootLayer();
    const auto addReader = [&](Layer* parent) {
        SmartReference<Layer> layer(new Layer);
        auto* fill = new SyncMapsReadingFill(grey);
        fill->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(fill);
        layer->uid = Layer::generateUID();
        layer->parent = parent;
        parent->colorChildren.push_back(layer);
        return fill;
    };
    SyncMapsReadingFill* below = addReader(root);
    Layer* group = addLayer(root, nullptr, kBlendStandard, 1.0f);
    group->uid = Layer::generateUID();
    // The sync layer composites nothing of its own (a transparent fill).
    const vec4 clear(0.0f, 0.0f, 0.0f, 0.0f);
    Layer* syncLayer = addLayer(group, nullptr, kBlendStandard, 1.0f);
    syncLayer->uid = Layer::generateUID();
    auto* writer = new SyncMapsWritingEffect(clear, kEffectTypeSyncPoint);
    syncLayer->effect = SmartReference<LayerEffect>(writer);
    syncLayer->effect->setOwner(syncLayer);
    auto* point = new SyncMapsTestPoint;
    rux::TextureDesc mapDesc = ChannelFormat(1, 8, false).getTextureDesc(32, 32, false, true);
    mapDesc.loadStore = false;
    point->map = TextureResourceSet::create(TextureResource::create(mapDesc, nullptr, 0, 1001));
    ASSERT_TRUE(point->map->at(UDIMTile{}));
    syncLayer->syncPoint = SmartReference<LayerEffect>(point);
    writer->point = point;
    SyncMapsReadingFill* inGroup = addReader(group);
    SyncMapsReadingFill* outside = addReader(root);
    ASSERT_TRUE(syncLayer->isSyncPoint());

    for (bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "isolated" : "not isolated");
        point->isolated = isolated;
        for (SyncMapsReadingFill* fill : {below, inGroup, outside})
            fill->seen.clear();
        compositor().clearCaches();
        composite(Compositor::Config());
        ASSERT_FALSE(inGroup->seen.empty());
        EXPECT_EQ(inGroup->seen.back(), point->map.get()) << "above it in its group";
        ASSERT_FALSE(below->seen.empty());
        EXPECT_EQ(below->seen.back(), nullptr) << "below it";
        ASSERT_FALSE(outside->seen.empty());
        EXPECT_EQ(outside->seen.back(), isolated ? nullptr : point->map.get()) << "above it, outside its group";
        EXPECT_FALSE(project->syncMaps[INPUT_AO].textureSet) << "unbound after the set-up";
    }

    // A frame that writes the map: the input-map stage of the layer above takes the
    // attachment written, which makes its passes follow the writing pass. A later frame
    // that does not write it takes nothing of the earlier frame's.
    point->isolated = false;
    writer->writes = true;
    compositor().clearCaches();
    composite(Compositor::Config());
    ASSERT_TRUE(point->written);
    EXPECT_EQ(inGroup->dependsOn.get(), point->written.get());
    EXPECT_FALSE(below->dependsOn) << "below the sync point";
    writer->writes = false;
    compositor().clearCaches();
    composite(Compositor::Config());
    EXPECT_FALSE(inGroup->dependsOn) << "the earlier frame's writer";
}

TEST_F(GraphCompositorGpu, TheProgramsFactoryGivesGraphCompositors)
{
    ASSERT_NE(dynamic_cast<GraphCompositor*>(project->getFinalCompositor()), nullptr);
    ASSERT_NE(dynamic_cast<GraphCompositor*>(project->getLiveCompositor()), nullptr);
    EXPECT_EQ(GraphCompositor::create(project.get(), Compositor::kQuantum).get(), nullptr)
        << "the key-image compositor keeps the base";
}

// Two layers: blue-grey below, red at 0.5 above (Standard): composited, pushed into the
// project's 8-bit texture; then one opacity change composites again; then the caches
// are dropped and everything is composited afresh with the same bytes.
TEST_F(GraphCompositorGpu, TwoLayerProjectEndToEnd)
{
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    // Four layers of one colour: the fourth's result is kept for later frames.
    for (int i = 0; i < 4; ++i)
        addLayer(root, &below, kBlendStandard, 1.0f);
    Layer* top = addLayer(root, &red, kBlendStandard, 0.5f);

    const ChannelBitmask pushed = composite(Compositor::Config());
    EXPECT_TRUE(pushed.has(kCompAlbedo));
    expectGraphTexel(albedoTexel(), {0.6, 0.2, 0.3, 1.0}, "first composite");
    EXPECT_EQ(drawnPasses(), 5u);

    for (int32_t c = 0; c < kChannelCount; ++c)
        top->opacity[c] = 0.25f;
    EXPECT_TRUE(composite(Compositor::Config(), false).has(kCompAlbedo));
    const std::array<int, 4> incremental = albedoTexel();
    expectGraphTexel(incremental, {0.4, 0.3, 0.45, 1.0}, "after the opacity change");
    EXPECT_EQ(drawnPasses(), 1u) << "the layers below come from the cache";

    compositor().clearCaches();
    EXPECT_TRUE(composite(Compositor::Config()).has(kCompAlbedo));
    EXPECT_EQ(albedoTexel(), incremental) << "incremental equals fresh";
    EXPECT_EQ(drawnPasses(), 5u);

    // With the graph cache switched off, or storing turned off (Config 0x200), the same
    // bytes come from a full composite.
    const uint8_t savedCache = LayerProject::perf[16];
    LayerProject::perf[16] = 0;
    composite(Compositor::Config());
    EXPECT_EQ(drawnPasses(), 5u);
    EXPECT_EQ(albedoTexel(), incremental);
    LayerProject::perf[16] = savedCache;
    compositor().clearCaches();
    Compositor::Config noStore;
    noStore.flags = 0x200;
    composite(noStore);
    composite(noStore);
    EXPECT_EQ(drawnPasses(), 5u) << "nothing was stored";
    EXPECT_EQ(albedoTexel(), incremental);
    // Ten identical recomposites keep the graph's memory.
    composite(Compositor::Config());
    const uint64_t bytes = compositor().getRenderGraph()->getMemorySizeInBytes();
    for (int i = 0; i < 10; ++i)
        composite(Compositor::Config());
    EXPECT_EQ(compositor().getRenderGraph()->getMemorySizeInBytes(), bytes);
    EXPECT_EQ(albedoTexel(), incremental);

    // A live composite at half resolution scales into the project's texture.
    project->contentChanged(ChannelBitmask(1u << kCompAlbedo));
    compositor().gather(ChannelBitmask(1u << kCompAlbedo), true, 1);
    Compositor::Config live;
    live.flags = 0x80;
    EXPECT_TRUE(compositor().render(nullptr, live).has(kCompAlbedo));
    EXPECT_EQ(compositor().getRenderGraph()->getRenderList().back()->outputs[0]->width(), 16);
    EXPECT_EQ(albedoTexel(), incremental);

    // Nothing changed: nothing is composited.
    compositor().gather(ChannelBitmask(1u << kCompAlbedo), false, 0);
    EXPECT_EQ(compositor().render(nullptr, Compositor::Config()).word(), 0u);

    // Output copies off: the graph runs, the project's texture stays.
    Compositor::Config noCopy;
    noCopy.skipOutputCopy = 1;
    for (int32_t c = 0; c < kChannelCount; ++c)
        top->opacity[c] = 1.0f;
    EXPECT_EQ(composite(noCopy).word(), 0u);
    EXPECT_EQ(albedoTexel(), incremental);
}

// Custom output sets: an explicit tile list composited into textures of the project's
// final format while the project's own textures stay as they are.
TEST_F(GraphCompositorGpu, CustomResourcesReceiveTheComposite)
{
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(root, &below, kBlendStandard, 1.0f);
    addLayer(root, &red, kBlendStandard, 0.5f);
    composite(Compositor::Config());
    const std::array<int, 4> projectTexel = albedoTexel();

    for (int32_t c = 0; c < kChannelCount; ++c)
        root->colorChildren.back()->opacity[c] = 1.0f;
    compositor().gatherCustom(ChannelBitmask(1u << kCompAlbedo), {UDIMTile{}}, true);
    compositor().allocCustomResources();
    TextureResourceSet* custom = compositor().getChannelSet(kCompAlbedo);
    ASSERT_NE(custom, project->getChannelSet(kCompAlbedo));
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(custom->getEntries().size(), 1u);
    const TextureResource* made = custom->getEntries()[0].get();
    EXPECT_TRUE(compositor().render(nullptr, Compositor::Config()).has(kCompAlbedo));
    EXPECT_EQ(albedoTexel(), projectTexel) << "the project's texture is not the output";
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(custom->at(UDIMTile{}), false);
    ASSERT_TRUE(back);
    // The top layer now covers it: red, in the project's final format.
    const rux::TextureDesc& finalDesc = custom->at(UDIMTile{})->getTexture().getDesc();
    EXPECT_EQ(finalDesc.format, project->getFinalChannelFormat(kCompAlbedo).getPixelFormat());
    ASSERT_EQ(finalDesc.format, rux::PIXEL_FORMAT_BGRA8);
    EXPECT_EQ(back->getData()[2], 255);
    EXPECT_EQ(back->getData()[1], 0);
    EXPECT_EQ(back->getData()[0], 0);

    // Allocating again for the same tiles and channel reuses the texture.
    compositor().gatherCustom(ChannelBitmask(1u << kCompAlbedo), {UDIMTile{}}, false);
    compositor().allocCustomResources();
    EXPECT_EQ(compositor().getChannelSet(kCompAlbedo)->getEntries()[0].get(), made);
    compositor().clearCustomResources();
    EXPECT_EQ(compositor().getChannelSet(kCompAlbedo), project->getChannelSet(kCompAlbedo));
}

// An 8-bit sRGB final texture holds the composited values sRGB-encoded within 1 LSB, the
// bytes its sampler turns back into them, whether the stack is worked in 8-bit sRGB or
// at 16 bits (the wide switches): the layers write the same values into either, so a
// switch for speed does not change the picture (at 16 bits the values came through as
// raw bytes, which the material then decoded: darker).
TEST_F(GraphCompositorGpu, SRGBFinalHoldsTheEncodedComposite)
{
    rux::TextureDesc textureDesc = ChannelFormat(4, 8, true).getTextureDesc(32, 32, false, true);
    SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
    ASSERT_TRUE(texture);
    project->setChannelSet(kCompAlbedo, TextureResourceSet::create(texture));
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(root, &below, kBlendStandard, 1.0f);
    addLayer(root, &red, kBlendStandard, 0.5f);
    const auto encode = [](double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; };
    const std::array<double, 4> encoded = {encode(0.6), encode(0.2), encode(0.3), 1.0};
    const uint8_t saved[2] = {LayerProject::perf[6], LayerProject::perf[13]};
    const struct {
        const char* name;
        uint8_t sw6, sw13;
        uint32_t workingBits;
    } cases[] = {{"worked in 8-bit sRGB", 0, 0, 8}, {"worked at 16 bits (switch 13)", 0, 1, 16},
                 {"worked at 16 bits (switch 6)", 1, 0, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayerProject::perf[6] = c.sw6;
        LayerProject::perf[13] = c.sw13;
        ASSERT_EQ(project->getCompoChannelFormat(kCompAlbedo).bits, c.workingBits);
        compositor().clearCaches();
        ASSERT_TRUE(composite(Compositor::Config()).has(kCompAlbedo));
        expectGraphTexel(albedoTexel(), encoded, c.name);
    }
    LayerProject::perf[6] = saved[0];
    LayerProject::perf[13] = saved[1];
}

// Two tiles and two channels: a layer switched off on tile 1002 leaves it as below; an
// adjustment in Standard fades (mode 13); the Normal channel with nothing below
// composites over the flat normal.
TEST_F(GraphCompositorGpu, TilesAdjustmentsAndTheNormalChannel)
{
    constexpr int32_t kNormal = 1;
    project->channels = ChannelBitmask((1u << kCompAlbedo) | (1u << kNormal));
    project->getRootLayer()->channels = project->channels;
    PaintingTileDesc second;
    second.width = second.height = 32;
    second.tile = UDIMTile{1, 0};
    project->paintingTiles.emplace_back(second, true, project.get());
    for (int32_t channel : {kCompAlbedo, kNormal}) {
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, false, true);
        desc.loadStore = false;
        SmartReference<TextureResourceSet> set = TextureResourceSet::create();
        set->setEntry(TextureResource::create(desc, nullptr, 0, 1001), 1001);
        set->setEntry(TextureResource::create(desc, nullptr, 0, 1002), 1002);
        project->setChannelSet(channel, set);
    }
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 halfRed(1.0f, 0.0f, 0.0f, 0.5f);
    addLayer(root, &below, kBlendStandard, 1.0f);
    Layer* adjustment = addLayer(root, &halfRed, kBlendStandard, 0.5f);
    dynamic_cast<CompositorTestFillEffect*>(adjustment->effect.get())->adjustment = true;
    adjustment->excludedTiles.insert(UDIMTile{1, 0});

    project->contentChanged(project->channels);
    compositor().gather(project->channels, true, 0);
    const ChannelBitmask pushed = compositor().render(nullptr, Compositor::Config());
    EXPECT_TRUE(pushed.has(kCompAlbedo));
    EXPECT_TRUE(pushed.has(kNormal));
    // Fade Replace at 0.5 on all four components.
    expectGraphTexel(albedoTexel(kCompAlbedo, UDIMTile{0, 0}), {0.6, 0.2, 0.3, 0.75}, "adjustment on 1001");
    expectGraphTexel(albedoTexel(kCompAlbedo, UDIMTile{1, 0}), {0.2, 0.4, 0.6, 1.0}, "switched off on 1002");

    // On 1002 the Normal channel holds the lower layer alone.
    expectGraphTexel(albedoTexel(kNormal, UDIMTile{1, 0}), {0.2, 0.4, 0.6, 1.0}, "Normal on 1002");
    adjustment->excludedTiles.clear();
    root->colorChildren.erase(root->colorChildren.begin());
    project->contentChanged(project->channels);
    compositor().gather(project->channels, true, 0);
    compositor().render(nullptr, Compositor::Config());
    // Nothing below: the adjustment fades (weight 0.5) from the flat normal
    // (0.5, 0.5, 1, 0) towards its colour on all four components.
    expectGraphTexel(albedoTexel(kNormal, UDIMTile{1, 0}), {0.75, 0.25, 0.5, 0.25}, "Normal over nothing");
}

// The tree rules: groups, Pass-Thru, hidden layers, the skip layer and the override.
TEST_F(GraphCompositorGpu, TreeRules)
{
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    const vec4 green(0.0f, 1.0f, 0.0f, 1.0f);
    addLayer(root, &below, kBlendStandard, 1.0f);

    // A Standard group at 0.5 holding red at full opacity.
    Layer* group = addLayer(root, nullptr, kBlendStandard, 0.5f);
    Layer* inner = addLayer(group, &red, kBlendStandard, 1.0f);
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.6, 0.2, 0.3, 1.0}, "Standard group at 0.5");
    EXPECT_EQ(drawnPasses(), 3u) << "the group's own composite";

    // Pass-Thru at 1.0 with red at 0.5 inside: no composite pass of its own.
    for (int32_t c = 0; c < kChannelCount; ++c) {
        group->blend[c] = kBlendPassThru;
        group->opacity[c] = 1.0f;
        inner->opacity[c] = 0.5f;
    }
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.6, 0.2, 0.3, 1.0}, "Pass-Thru at 1.0");
    EXPECT_EQ(drawnPasses(), 2u);

    // Pass-Thru at 0.6: the children composite onto a copy of the stack, which is faded
    // over it (mode 13).
    for (int32_t c = 0; c < kChannelCount; ++c)
        group->opacity[c] = 0.6f;
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.2 + 0.6 * 0.4, 0.4 - 0.6 * 0.2, 0.6 - 0.6 * 0.3, 1.0}, "Pass-Thru at 0.6");

    // A hidden group leaves the layer below.
    group->visible = false;
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.2, 0.4, 0.6, 1.0}, "hidden group");
    group->visible = true;

    // Skipping the group: it and everything after it leave the stack unchanged.
    Compositor::Config skip;
    skip.skipLayer = group;
    composite(skip);
    expectGraphTexel(albedoTexel(), {0.2, 0.4, 0.6, 1.0}, "skip layer");

    // The override colour replaces the inner layer's content, with its mode and opacity.
    for (int32_t c = 0; c < kChannelCount; ++c)
        group->opacity[c] = 1.0f;
    Compositor::Config override;
    override.overrideLayer = inner;
    override.overrideColor = green;
    composite(override);
    expectGraphTexel(albedoTexel(), {0.1, 0.7, 0.3, 1.0}, "override colour");
}

// With nothing below, a group fades in from transparent by its weight: at 0.5 its red
// shows at half, as a Pass-Thru group at 0.5 does (it once showed at full).
TEST_F(GraphCompositorGpu, AGroupWithNothingBelowKeepsItsOpacity)
{
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    for (uint32_t mode : {uint32_t(kBlendStandard), uint32_t(kBlendPassThru)}) {
        Layer* root = project->getRootLayer();
        root->colorChildren.clear();
        Layer* group = addLayer(root, nullptr, mode, 0.5f);
        addLayer(group, &red, kBlendStandard, 1.0f);
        composite(Compositor::Config());
        expectGraphTexel(albedoTexel(), {0.5, 0.0, 0.0, 0.5}, "group mode " + std::to_string(mode));
    }
}

// A mask stack: a grey base at 0.5 and a Multiply child of 0.5 make the mask 0.25; the
// top-level layers ignore their masks under Config flag 0x1.
TEST_F(GraphCompositorGpu, MaskStackWeighsTheLayer)
{
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(root, &below, kBlendStandard, 1.0f);
    Layer* masked = addLayer(root, &red, kBlendStandard, 1.0f);
    addGreyMask(masked, true);

    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.4, 0.3, 0.45, 1.0}, "mask 0.25");

    // Stopping at the masked layer: it composites without its masks and a layer above
    // it does not composite at all.
    const vec4 green(0.0f, 1.0f, 0.0f, 1.0f);
    Layer* above = addLayer(root, &green, kBlendStandard, 1.0f);
    Compositor::Config stop;
    stop.stopLayer = masked;
    composite(stop);
    expectGraphTexel(albedoTexel(), {1.0, 0.0, 0.0, 1.0}, "stop layer");
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.0, 1.0, 0.0, 1.0}, "no stop layer");
    root->colorChildren.pop_back();
    (void)above;

    Compositor::Config ignore;
    ignore.flags = 0x1;
    composite(ignore);
    expectGraphTexel(albedoTexel(), {1.0, 0.0, 0.0, 1.0}, "top-level masks ignored");

    // A layer without a mask records no mask passes.
    masked->maskEffect = SmartReference<LayerEffect>();
    masked->maskChildren.clear();
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {1.0, 0.0, 0.0, 1.0}, "no mask");
    EXPECT_EQ(drawnPasses(), 2u);
}

// A fill that notes whether the blend stages it was handed count as isolated (no
// mask-stack flag).
class IsolationNotingFill : public CompositorTestFillEffect {
public:
    using CompositorTestFillEffect::CompositorTestFillEffect;
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (const GraphEffectWork& item : work)
            isolated.push_back(item.stage.maskStack == 0);
        CompositorTestFillEffect::setupTilesAndChannels(context, work);
    }
    mutable std::vector<bool> isolated;
};

// Blend stages count as isolated for a layer whose parent is a group (the root, a
// group), not for a layer of a mask stack (its parent is the masked layer), unless the
// render names it as its isolate layer.
TEST_F(GraphCompositorGpu, BlendStagesCarryTheLayersIsolation)
{
    Layer* root = project->getRootLayer();
    const vec4 grey(0.5f, 0.5f, 0.5f, 1.0f);
    const auto noting = [&](Layer* layer) {
        auto* fill = new IsolationNotingFill(grey);
        fill->setOwner(layer);
        layer->effect = SmartReference<LayerEffect>(fill);
        return fill;
    };
    Layer* top = addLayer(root, nullptr, kBlendStandard, 1.0f);
    IsolationNotingFill* topFill = noting(top);
    Layer* group = addLayer(root, nullptr, kBlendStandard, 1.0f);
    Layer* inner = addLayer(group, nullptr, kBlendStandard, 1.0f);
    IsolationNotingFill* innerFill = noting(inner);
    addGreyMask(top, true);
    Layer* maskChild = top->maskChildren[0].get();
    IsolationNotingFill* maskFill = noting(maskChild);
    maskChild->blend[0] = kBlendMultiply;

    for (bool isolate : {false, true}) {
        SCOPED_TRACE(isolate ? "the mask child isolated" : "plain");
        // Without sparse paths nothing is taken from an earlier frame: every fill records again.
        Compositor::Config config;
        config.flags = 0x2;
        config.isolateLayer = isolate ? maskChild : nullptr;
        for (IsolationNotingFill* fill : {topFill, innerFill, maskFill})
            fill->isolated.clear();
        composite(config);
        const struct {
            const char* name;
            IsolationNotingFill* fill;
            bool isolated;
        } rows[] = {{"top-level layer", topFill, true},
                    {"layer in a group", innerFill, true},
                    {"mask-stack layer", maskFill, isolate}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // The second frame may take the colour layers' results from the first.
            if (isolate && row.fill != maskFill)
                continue;
            ASSERT_FALSE(row.fill->isolated.empty());
            for (bool isolated : row.fill->isolated)
                EXPECT_EQ(isolated, row.isolated);
        }
    }
}

TEST_F(GraphCompositorGpu, MasksAreKeptAcrossFramesUntilTheyChange)
{
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(root, &below, kBlendStandard, 1.0f);
    Layer* masked = addLayer(root, &red, kBlendStandard, 1.0f);
    CompositorTestFillEffect* childFill = addGreyMask(masked, true);

    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.4, 0.3, 0.45, 1.0}, "mask 0.25");
    const size_t withMaskPasses = drawnPasses();
    // The frame measured the mask into the layer's cache: every block covered, the
    // mean mask value 0.25, keyed by the layer's mask hash.
    {
        ASSERT_EQ(masked->maskCache.count(UDIMTile{}), 1u);
        const LayerCacheMask& entry = masked->maskCache.at(UDIMTile{});
        EXPECT_TRUE(entry.coverage.isFull());
        EXPECT_NEAR(entry.pixelCoverage, 0.25f, 0.01f);
        Layer::HashOptions options;
        options.withMasks = true;
        EXPECT_EQ(entry.coverage.key, masked->getHash(options));
    }

    // The opacity weighs the kept mask: only the two layer composites run.
    masked->opacity[kCompAlbedo] = 0.5f;
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.3, 0.35, 0.525, 1.0}, "opacity 0.5 over the kept mask");
    EXPECT_EQ(drawnPasses(), 2u);
    EXPECT_LT(drawnPasses(), withMaskPasses);

    // A changed mask child makes the mask anew.
    childFill->color = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.4, 0.3, 0.45, 1.0}, "mask 0.5 at opacity 0.5");
    EXPECT_GT(drawnPasses(), 2u);

    EXPECT_NEAR(masked->maskCache.at(UDIMTile{}).pixelCoverage, 0.5f, 0.01f);

    // The same bytes as a frame without any cached result.
    const std::array<int, 4> incremental = albedoTexel();
    compositor().clearCaches();
    composite(Compositor::Config());
    EXPECT_EQ(albedoTexel(), incremental);

    // A black mask covers nothing: the layer's effective coverage is empty.
    childFill->color = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.2, 0.4, 0.6, 1.0}, "black mask");
    EXPECT_TRUE(masked->getEffectiveMaskCoverage(UDIMTile{}, nullptr, nullptr).isEmpty());
    EXPECT_EQ(masked->maskCache.at(UDIMTile{}).pixelCoverage, 0.0f);

    // A mask changed in a frame that keeps nothing (an override) is not measured: its
    // old coverage must not survive, or the now visible mask would be skipped.
    childFill->color = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    Compositor::Config overriding;
    overriding.overrideLayer = root->colorChildren.front().get();
    overriding.overrideColor = below;
    composite(overriding);
    EXPECT_TRUE(masked->getEffectiveMaskCoverage(UDIMTile{}, nullptr, nullptr).isFull());
    composite(Compositor::Config());
    EXPECT_NEAR(masked->maskCache.at(UDIMTile{}).pixelCoverage, 0.5f, 0.01f);
    EXPECT_NE(masked->maskCache.at(UDIMTile{}).coverage.key, LayerCacheMask::kUnmeasuredKey);

    // Entries of tiles the project no longer paints go before the next frame.
    masked->initMaskCoverage(UDIMTile{4, 0});
    composite(Compositor::Config());
    EXPECT_EQ(masked->maskCache.count(UDIMTile{4, 0}), 0u);
    EXPECT_EQ(masked->maskCache.count(UDIMTile{}), 1u);
}

// A mask override replaces the layer's mask stack (also of a layer without one) for one
// frame and leaves nothing behind in the caches.
TEST_F(GraphCompositorGpu, MaskOverridesStandForTheMaskStack)
{
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(root, &below, kBlendStandard, 1.0f);
    Layer* masked = addLayer(root, &red, kBlendStandard, 1.0f);
    addGreyMask(masked, false);

    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.6, 0.2, 0.3, 1.0}, "mask 0.5");

    Compositor::Config value;
    value.maskOverrideLayer = masked;
    value.maskOverrideValue = 0.25f;
    composite(value);
    expectGraphTexel(albedoTexel(), {0.4, 0.3, 0.45, 1.0}, "override value 0.25");

    // An override texture, converted from its own format into the mask format.
    std::vector<uint8_t> texels(32 * 32 * 4, 191);
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, false, true);
    desc.loadStore = false;
    rux::Texture texture;
    ASSERT_TRUE(texture.create(desc, texels.data()));
    Compositor::Config textured;
    textured.maskOverrideLayer = masked;
    textured.maskOverrideTexture = &texture;
    composite(textured);
    expectGraphTexel(albedoTexel(), {0.8, 0.1, 0.15, 1.0}, "override texture 0.75");

    // A layer without a mask of its own takes the override too.
    Compositor::Config plain;
    plain.maskOverrideLayer = root->colorChildren.front().get();
    plain.maskOverrideValue = 0.0f;
    masked->visible = false;
    composite(plain);
    expectGraphTexel(albedoTexel(), {0.0, 0.0, 0.0, 0.0}, "the only visible layer masked out");
    masked->visible = true;

    // Nothing of the overrides stays: the layer's own mask again.
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.6, 0.2, 0.3, 1.0}, "own mask again");
}

// Masks of tiles of 512 texels and more are restricted to the UV islands on an alias of
// the mask; the restricted mask is the one kept across frames.
TEST_F(GraphCompositorGpu, LargeMasksAreRestrictedAndStillKept)
{
    PaintingTileDesc desc;
    desc.width = desc.height = 512;
    project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
    rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(512, 512, false, true);
    textureDesc.loadStore = false;
    SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
    ASSERT_TRUE(texture);
    project->setChannelSet(kCompAlbedo, TextureResourceSet::create(texture));

    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(root, &below, kBlendStandard, 1.0f);
    Layer* masked = addLayer(root, &red, kBlendStandard, 1.0f);
    addGreyMask(masked, false);

    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.6, 0.2, 0.3, 1.0}, "mask 0.5");
    size_t restrictions = 0;
    for (const SmartReference<RenderPass>& pass : compositor().getRenderGraph()->getRenderList())
        restrictions += dynamic_cast<const MaskAttachmentPayload*>(pass->payload.get()) ? 1 : 0;
    EXPECT_EQ(restrictions, 1u);

    masked->opacity[kCompAlbedo] = 0.5f;
    composite(Compositor::Config());
    expectGraphTexel(albedoTexel(), {0.4, 0.3, 0.45, 1.0}, "opacity 0.5 over the kept mask");
    EXPECT_EQ(drawnPasses(), 3u) << "the restricted mask comes from its layer's kept copy";
}

// A large mask is kept by its layer (the sparse-mask pass: its covered blocks, or a
// plain copy, at 8 bits) instead of the graph's cache, and a later frame takes it from
// there: an opacity change runs no mask pass, and its bytes equal a fresh composite's
// over the whole tile. The mask is a 16-bit gradient over the first `columns` texels
// (zero beyond); both a quarter and three quarters are kept as plain 8-bit copies.
TEST_F(GraphCompositorGpu, LargeMasksAreKeptByTheirLayerInTheBytesTheFrameUsed)
{
    constexpr uint32_t kSide = 512;
    PaintingTileDesc desc;
    desc.width = desc.height = kSide;
    project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
    rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(kSide, kSide, false, true);
    textureDesc.loadStore = false;
    SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
    ASSERT_TRUE(texture);
    project->setChannelSet(kCompAlbedo, TextureResourceSet::create(texture));
    auto wholeAlbedo = [&]() {
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kCompAlbedo)->at(UDIMTile{}), false);
        return back ? std::vector<uint8_t>(back->getData(), back->getData() + back->getDataSize())
                    : std::vector<uint8_t>();
    };
    auto passesOf = [&](auto* kind) {
        size_t n = 0;
        for (const SmartReference<RenderPass>& pass : compositor().getRenderGraph()->getRenderList())
            n += dynamic_cast<decltype(kind)>(pass->payload.get()) ? 1 : 0;
        return n;
    };

    struct Case {
        const char* name;
        uint32_t columns;
        bool sparse;
    };
    for (const Case& c : {Case{"a quarter covered", kSide / 4, false}, Case{"three quarters", 3 * kSide / 4, false}}) {
        SCOPED_TRACE(c.name);
        project->getRootLayer()->colorChildren.clear();
        compositor().clearCaches();
        Layer* root = project->getRootLayer();
        const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
        const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
        const vec4 black(0.0f, 0.0f, 0.0f, 1.0f);
        addLayer(root, &below, kBlendStandard, 1.0f);
        Layer* masked = addLayer(root, &red, kBlendStandard, 1.0f);
        auto* base = new CompositorTestFillEffect(black);
        base->setOwner(masked);
        masked->maskEffect = SmartReference<LayerEffect>(base);
        std::vector<uint16_t> texels(size_t(kSide) * kSide * 4, 0);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < c.columns; ++x) {
                uint16_t* p = &texels[(size_t(y) * kSide + x) * 4];
                p[0] = p[1] = p[2] = uint16_t(977u * (x + 3u * y) % 65536u);
                p[3] = 65535;
            }
        rux::TextureDesc maskDesc = ChannelFormat(4, 16, false).getTextureDesc(kSide, kSide, false, false);
        maskDesc.loadStore = false;
        SmartReference<Layer> child(new Layer);
        auto* childFill = new CompositorTestFillEffect(red);
        rux::TextureData maskData;
        maskData.mips[0] = texels.data();
        maskDesc.determinePitches(maskData);
        childFill->texture = TextureResource::createFromData(maskDesc, {&maskData, 1}, 0, 1001);
        ASSERT_TRUE(childFill->texture);
        childFill->setOwner(child.get());
        child->effect = SmartReference<LayerEffect>(childFill);
        child->channels = ChannelBitmask(0xFFFFFFu);
        child->parent = masked;
        masked->maskChildren.push_back(child);

        composite(Compositor::Config());
        EXPECT_EQ(passesOf(static_cast<const SparseMaskPayload*>(nullptr)), 1u) << "the mask is kept by its layer";
        ASSERT_EQ(masked->maskCache.count(UDIMTile{}), 1u);
        const LayerCacheMask& kept = masked->maskCache.at(UDIMTile{});
        EXPECT_EQ(kept.sparseArray.getArrayTexture() != nullptr, c.sparse);
        EXPECT_EQ(bool(kept.cachedMask), !c.sparse);
        const std::vector<uint8_t> first = wholeAlbedo();

        for (int32_t ch = 0; ch < kChannelCount; ++ch)
            masked->opacity[ch] = 0.5f;
        composite(Compositor::Config(), false);
        EXPECT_EQ(passesOf(static_cast<const CachedMaskPayload*>(nullptr)), 1u) << "the kept mask is served";
        EXPECT_EQ(passesOf(static_cast<const SparseMaskPayload*>(nullptr)), 0u) << "and not made again";
        EXPECT_EQ(drawnPasses(), 3u) << "the kept mask, the masked layer and the copy out";
        const std::vector<uint8_t> incremental = wholeAlbedo();
        EXPECT_NE(incremental, first);

        root->clearMaskCache();
        compositor().clearCaches();
        composite(Compositor::Config());
        EXPECT_EQ(passesOf(static_cast<const CachedMaskPayload*>(nullptr)), 0u);
        const std::vector<uint8_t> fresh = wholeAlbedo();
        EXPECT_TRUE(fresh == incremental) << "incremental equals fresh";
        for (size_t i = 0, shown = 0; i < fresh.size() && i < incremental.size() && shown < 6; ++i)
            if (fresh[i] != incremental[i]) {
                ADD_FAILURE() << "byte " << i << " (x " << (i / 4) % kSide << ", y " << (i / 4) / kSide << "): fresh "
                              << int(fresh[i]) << ", incremental " << int(incremental[i]);
                ++shown;
            }

        // A change of the mask itself makes it again.
        childFill->textureVersion = 1;
        composite(Compositor::Config(), false);
        EXPECT_EQ(passesOf(static_cast<const SparseMaskPayload*>(nullptr)), 1u);
        EXPECT_EQ(passesOf(static_cast<const CachedMaskPayload*>(nullptr)), 0u);
        EXPECT_TRUE(wholeAlbedo() == incremental);
    }
}

// Single-item renders into result sets: a layer tree, an effect, a layer over a
// backing set, a mask.
TEST_F(GraphCompositorGpu, SingleItemRendersFillResultSets)
{
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    const vec4 grey(0.5f, 0.5f, 0.5f, 1.0f);
    Layer* group = addLayer(root, nullptr, kBlendStandard, 1.0f);
    addLayer(group, &below, kBlendStandard, 1.0f);
    Layer* top = addLayer(group, &red, kBlendStandard, 0.5f);
    const std::vector<PaintingTile>& tiles = project->getPaintingTiles();
    Compositor::Config config;
    config.usePaintFormat = 0;

    auto texel16 = [](const SmartReference<TextureResourceSet>& set) {
        std::array<int, 4> rgba{};
        if (!set || set->getEntries().empty())
            return rgba;
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(set->getEntries()[0].get(), false);
        if (!back)
            return rgba;
        const auto* p = reinterpret_cast<const uint16_t*>(back->getData() + 3 * back->getRowSize());
        for (int i = 0; i < 4; ++i)
            rgba[i] = int(std::lround(p[i] / 257.0));
        return rgba;
    };

    // The group as a tree of its own.
    SmartReference<TextureResourceSet> tree;
    ASSERT_TRUE(compositor().render(tiles, tree, *group, kCompAlbedo, config));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->getEntries().size(), 1u);
    EXPECT_EQ(tree->getEntries()[0]->getTile(), 1001u);
    expectGraphTexel(texel16(tree), {0.6, 0.2, 0.3, 1.0}, "tree");
    const TextureResource* reused = tree->getEntries()[0].get();
    ASSERT_TRUE(compositor().render(tiles, tree, *group, kCompAlbedo, config));
    EXPECT_EQ(tree->getEntries()[0].get(), reused) << "a texture of the description is reused";

    // The top layer over the tree's result as backing.
    SmartReference<TextureResourceSet> over;
    ASSERT_TRUE(compositor().renderLayer(tiles, tree.get(), over, *top, kCompAlbedo, config));
    expectGraphTexel(texel16(over), {0.8, 0.1, 0.15, 1.0}, "layer over a backing");
    std::vector<PaintingTile> two = tiles;
    two.push_back(tiles[0]);
    two.back().tile = UDIMTile{1, 0};
    EXPECT_FALSE(compositor().renderLayer(two, tree.get(), over, *top, kCompAlbedo, config))
        << "a backing set of another tile count";

    // The top layer's effect alone with a Replace stage.
    SmartReference<TextureResourceSet> effect;
    ASSERT_TRUE(compositor().renderEffect(tiles, effect, *top, *dynamic_cast<CompositorTestFillEffect*>(top->effect.get()),
                                          kCompAlbedo, config, LayerBlendStage()));
    expectGraphTexel(texel16(effect), {1.0, 0.0, 0.0, 1.0}, "effect");

    // A mask of 0.5 in the Mask channel.
    auto* maskFill = new CompositorTestFillEffect(grey);
    maskFill->setOwner(top);
    top->maskEffect = SmartReference<LayerEffect>(maskFill);
    SmartReference<TextureResourceSet> mask;
    ASSERT_TRUE(compositor().renderMask(tiles, mask, *top, config));
    ASSERT_TRUE(mask && !mask->getEntries().empty());
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(mask->getEntries()[0].get(), false);
    ASSERT_TRUE(back);
    const uint32_t bits = graphFirstComponentBits(mask->getEntries()[0]->getTexture().getDesc().format);
    const double value = bits == 16 ? *reinterpret_cast<const uint16_t*>(back->getData()) / 65535.0
                                    : back->getData()[0] / 255.0;
    EXPECT_NEAR(value, 0.5, 1.0 / 255.0);

    EXPECT_FALSE(compositor().render({}, tree, *group, kCompAlbedo, config)) << "no tiles";
}

// An override render stands for the layer's content with the colour: it equals the
// render of the layer holding that colour, wherever the layer sits and in every
// compositing format. One-component channels composite as (value, alpha), and the
// fill and the override colour carry them in (x, y).
TEST_F(GraphCompositorGpu, OverrideRendersEqualTheLayerHoldingTheColour)
{
    struct OverrideCase {
        const char* name;
        uint32_t finalFormat;
        enum { kRootBottom, kFirstInGroup, kOverALayerInGroup } place;
        vec4 color;
        uint32_t blend = kBlendStandard;
    };
    const OverrideCase cases[] = {
        {"colour, first in a group", LayerProject::kColor8Linear, OverrideCase::kFirstInGroup, vec4(0.9f, 0.3f, 0.1f, 1.0f)},
        {"colour, part-covered, first in a group", LayerProject::kColor8Linear, OverrideCase::kFirstInGroup,
         vec4(0.9f, 0.3f, 0.1f, 0.4f)},
        {"colour, Multiply, first in a group", LayerProject::kColor8Linear, OverrideCase::kFirstInGroup,
         vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendMultiply},
        {"grey 8-bit, first in a group", LayerProject::kGray8Linear, OverrideCase::kFirstInGroup,
         vec4(0.7f, 1.0f, 0.0f, 0.0f)},
        {"grey 16-bit, first in a group", LayerProject::kGray16Linear, OverrideCase::kFirstInGroup,
         vec4(0.7f, 1.0f, 0.0f, 0.0f)},
        {"grey 8-bit, part-covered, first in a group", LayerProject::kGray8Linear, OverrideCase::kFirstInGroup,
         vec4(0.7f, 0.25f, 0.0f, 0.0f)},
        {"grey 8-bit, bottom of the root", LayerProject::kGray8Linear, OverrideCase::kRootBottom,
         vec4(0.7f, 1.0f, 0.0f, 0.0f)},
        {"grey 8-bit, over a layer in a group", LayerProject::kGray8Linear, OverrideCase::kOverALayerInGroup,
         vec4(0.7f, 1.0f, 0.0f, 0.0f)},
    };
    const std::vector<PaintingTile>& tiles = project->getPaintingTiles();
    uint64_t uid = 100;
    for (const OverrideCase& c : cases) {
        SCOPED_TRACE(c.name);
        Layer* root = project->getRootLayer();
        root->colorChildren.clear();
        project->options.finalFormats[kCompAlbedo] = c.finalFormat;
        const vec4 below(0.2f, 1.0f, 0.6f, 1.0f);
        const vec4 other(0.1f, 0.5f, 0.4f, 0.5f);
        Layer* parent = root;
        if (c.place != OverrideCase::kRootBottom) {
            addLayer(root, &below, kBlendStandard, 1.0f);
            parent = addLayer(root, nullptr, kBlendStandard, 1.0f);
        }
        if (c.place == OverrideCase::kOverALayerInGroup)
            addLayer(parent, &below, kBlendStandard, 1.0f);
        Layer* layer = addLayer(parent, &c.color, c.blend, 1.0f);
        addLayer(root, &below, kBlendMultiply, 0.5f);
        // Results are told apart by their layer's id.
        for (Layer* l : {root, parent})
            for (const SmartReference<Layer>& child : l->colorChildren)
                child->uid = ++uid;

        Compositor::Config config;
        config.usePaintFormat = 0;
        config.flags = 0x200;
        SmartReference<TextureResourceSet> plain;
        ASSERT_TRUE(compositor().render(tiles, plain, *root, kCompAlbedo, config));
        // The layer's own content is another colour now: only the override shows c.
        dynamic_cast<CompositorTestFillEffect*>(layer->effect.get())->color = other;
        // Without a backing the override replaces what lies below it in its parent: the
        // same only where nothing does.
        for (const bool noBacking : {false, true}) {
            if (noBacking && c.place == OverrideCase::kOverALayerInGroup)
                continue;
            SCOPED_TRACE(noBacking ? "without a backing" : "with its backing");
            Compositor::Config overriding = config;
            overriding.overrideLayer = layer;
            overriding.overrideColor = c.color;
            overriding.overrideNoBacking = noBacking;
            SmartReference<TextureResourceSet> overridden;
            ASSERT_TRUE(compositor().render(tiles, overridden, *root, kCompAlbedo, overriding));
            ASSERT_TRUE(plain && overridden && !plain->getEntries().empty() && !overridden->getEntries().empty());
            SmartReference<Image> want = LayerPaintSupport::downloadTexture(plain->getEntries()[0].get(), false);
            SmartReference<Image> got = LayerPaintSupport::downloadTexture(overridden->getEntries()[0].get(), false);
            ASSERT_TRUE(want && got);
            ASSERT_EQ(want->getRowSize() * want->getHeight(), got->getRowSize() * got->getHeight());
            const uint32_t bits = graphFirstComponentBits(plain->getEntries()[0]->getTexture().getDesc().format);
            const size_t bytes = want->getRowSize() * want->getHeight();
            int largest = 0;
            int brightest = 0;
            for (size_t i = 0; i < bytes; i += bits / 8) {
                const int a = bits == 16 ? *reinterpret_cast<const uint16_t*>(want->getData() + i) : want->getData()[i];
                const int b = bits == 16 ? *reinterpret_cast<const uint16_t*>(got->getData() + i) : got->getData()[i];
                largest = std::max(largest, std::abs(a - b));
                brightest = std::max(brightest, a);
            }
            EXPECT_GT(brightest, 0) << "the plain render holds the stack";
            EXPECT_LE(largest, bits == 16 ? 257 : 1);
        }
        dynamic_cast<CompositorTestFillEffect*>(layer->effect.get())->color = c.color;
    }
}


// A layer that covers part of the tile weighs the stack below by its coverage, in grey
// channels (stored as value and alpha) as in colour ones: directly under the root, in a
// group (whose uncovered texels leave the stack below as it is) and in a group at half
// opacity. The content is a paint-like texture or a fill colour, each carrying the
// coverage as its alpha (a grey texture and fill colour hold it in their second
// component).
TEST_F(GraphCompositorGpu, PartCoveredLayersWeighTheStackByTheirCoverage)
{
    struct CoverageCase {
        const char* name;
        uint32_t finalFormat;
        bool texture;
    };
    const CoverageCase cases[] = {
        {"grey 8-bit texture", LayerProject::kGray8Linear, true},
        {"grey 16-bit texture", LayerProject::kGray16Linear, true},
        {"grey 8-bit fill", LayerProject::kGray8Linear, false},
        {"colour texture", LayerProject::kColor8Linear, true},
        {"colour fill", LayerProject::kColor8Linear, false},
    };
    enum Place { kRoot, kGroup, kHalfGroup };
    const double below = 0.2, top = 0.8;
    const std::vector<PaintingTile>& tiles = project->getPaintingTiles();
    for (const CoverageCase& c : cases)
        for (const double coverage : {1.0, 0.5, 0.0})
            for (const Place place : {kRoot, kGroup, kHalfGroup}) {
                SCOPED_TRACE(std::string(c.name) + ", coverage " + std::to_string(coverage) + ", place " +
                             std::to_string(int(place)));
                project->options.finalFormats[kCompAlbedo] = c.finalFormat;
                const ChannelFormat format = project->getCompoChannelFormat(kCompAlbedo);
                const bool grey = format.components == 2;
                const float cov = float(coverage);
                const vec4 belowColor = grey ? vec4(0.2f, 1.0f, 0.0f, 0.0f) : vec4(0.2f, 0.2f, 0.2f, 1.0f);
                const vec4 topColor = grey ? vec4(0.8f, cov, 0.0f, 0.0f) : vec4(0.8f, 0.8f, 0.8f, cov);
                Layer* root = project->getRootLayer();
                root->colorChildren.clear();
                addLayer(root, &belowColor, kBlendStandard, 1.0f);
                Layer* parent = place == kRoot ? root : addLayer(root, nullptr, kBlendStandard, place == kGroup ? 1.0f : 0.5f);
                Layer* layer = addLayer(parent, &topColor, kBlendStandard, 1.0f);
                if (c.texture) {
                    // The texels in the compositing format, as a paint layer keeps them.
                    const uint32_t bytes = format.bits / 8;
                    std::vector<uint8_t> texels(32 * 32 * format.components * bytes);
                    const double values[4] = {top, grey ? coverage : top, top, coverage};
                    for (size_t i = 0; i < texels.size() / bytes; ++i) {
                        const double v = values[i % format.components];
                        if (bytes == 2)
                            reinterpret_cast<uint16_t*>(texels.data())[i] = uint16_t(std::lround(v * 65535.0));
                        else
                            texels[i] = uint8_t(std::lround(v * 255.0));
                    }
                    rux::TextureDesc desc = format.getTextureDesc(32, 32, false, false);
                    desc.loadStore = false;
                    rux::TextureData data;
                    data.mips[0] = texels.data();
                    desc.determinePitches(data);
                    auto* fill = dynamic_cast<CompositorTestFillEffect*>(layer->effect.get());
                    fill->texture = TextureResource::createFromData(desc, {&data, 1}, 0, 1001);
                    ASSERT_TRUE(fill->texture);
                    // A colour of no weight: only the texture shows.
                    fill->color = vec4(0.0f, 0.0f, 0.0f, 0.0f);
                }
                Compositor::Config config;
                config.usePaintFormat = 0;
                config.flags = 0x200;
                SmartReference<TextureResourceSet> set;
                ASSERT_TRUE(compositor().render(tiles, set, *root, kCompAlbedo, config));
                ASSERT_TRUE(set && !set->getEntries().empty());
                SmartReference<Image> back = LayerPaintSupport::downloadTexture(set->getEntries()[0].get(), false);
                ASSERT_TRUE(back);
                const double weight = coverage * (place == kHalfGroup ? 0.5 : 1.0);
                const double want = below + weight * (top - below);
                const double scale = format.bits == 16 ? 65535.0 : 255.0;
                auto component = [&](uint32_t i) {
                    return format.bits == 16 ? reinterpret_cast<const uint16_t*>(back->getData())[i] / scale
                                             : back->getData()[i] / scale;
                };
                EXPECT_NEAR(component(0), want, 1.0 / scale) << "value";
                EXPECT_NEAR(component(grey ? 1 : 3), 1.0, 1.0 / scale) << "alpha: the stack below is opaque";
            }
}

// Seeded random layer trees (colour layers in the separable modes and Replace, Standard
// and Pass-Thru groups, hidden layers) composited on the device against a reference of
// the blend contract that rounds to the compositing format after every pass, as the
// device stores. The final texture has the compositing format, so no conversion adds
// its own rounding.
struct RandomTreeNode {
    bool group = false;
    bool visible = true;
    uint32_t mode = kBlendStandard;
    float opacity = 1.0f;
    std::array<double, 4> color{};
    std::vector<RandomTreeNode> children;
};

struct RandomTreeReference {
    double step = 1.0 / 255.0;
    int passes = 0;

    std::array<double, 4> round(std::array<double, 4> v) const
    {
        for (double& x : v)
            x = std::round(std::clamp(x, 0.0, 1.0) / step) * step;
        return v;
    }
    static double separable(uint32_t mode, double b, double c)
    {
        switch (mode) {
        case kBlendAdd:
            return std::min(b + c, 1.0);
        case kBlendMultiply:
            return b * c;
        case kBlendScreen:
            return b + c - b * c;
        case kBlendLighten:
            return std::max(b, c);
        case kBlendDarken:
            return std::min(b, c);
        case kBlendLinearBurn:
            return std::max(b + c - 1.0, 0.0);
        default:
            return c;
        }
    }
    std::array<double, 4> blend(const std::array<double, 4>& b, const std::array<double, 4>& c, uint32_t mode,
                                double w)
    {
        ++passes;
        std::array<double, 4> out = b;
        if (mode == kBlendReplace)
            return round(c);
        if (mode == kBlendFadeReplace) {
            for (int i = 0; i < 4; ++i)
                out[i] = b[i] + w * (c[i] - b[i]);
            return round(out);
        }
        const double k = w * c[3];
        for (int i = 0; i < 3; ++i)
            out[i] = b[i] + k * (separable(mode, b[i], c[i]) - b[i]);
        out[3] = b[3] + k * (1.0 - b[3]);
        return round(out);
    }
    // `drawn` false: nothing lies below yet, and a layer fades in from transparent
    // black whatever its mode (Replace stays Replace).
    std::array<double, 4> composite(const std::vector<RandomTreeNode>& list, std::array<double, 4> stack,
                                    bool& drawn)
    {
        for (const RandomTreeNode& node : list) {
            if (!node.visible || node.opacity == 0.0f)
                continue;
            std::array<double, 4> content = node.color;
            uint32_t mode = node.mode;
            if (node.group && node.mode == kBlendPassThru) {
                bool inside = drawn;
                content = composite(node.children, stack, inside);
                if (!inside)
                    continue;
                if (node.opacity == 1.0f) {
                    stack = content;
                    drawn = true;
                    continue;
                }
                mode = kBlendFadeReplace;
            } else if (node.group) {
                bool own = false;
                content = composite(node.children, {0.0, 0.0, 0.0, 0.0}, own);
                if (!own)
                    continue;
            }
            if (!drawn && mode != kBlendReplace)
                mode = kBlendFadeReplace;
            stack = blend(stack, content, mode, node.opacity);
            drawn = true;
        }
        return stack;
    }
};

std::vector<RandomTreeNode> randomTreeLayers(std::mt19937& rng, int depth)
{
    static const uint32_t kModes[] = {kBlendStandard, kBlendAdd,     kBlendMultiply,   kBlendScreen,
                                      kBlendLighten,  kBlendDarken, kBlendLinearBurn, kBlendReplace};
    static const float kOpacities[] = {0.0f, 0.3f, 0.6f, 1.0f};
    std::vector<RandomTreeNode> list((depth == 0 ? 4u : 1u) + rng() % 3);
    for (RandomTreeNode& node : list) {
        node.visible = rng() % 6 != 0;
        node.opacity = kOpacities[rng() % 4];
        node.group = depth < 2 && rng() % 3 == 0;
        if (node.group) {
            node.mode = rng() % 2 ? kBlendPassThru : kBlendStandard;
            node.children = randomTreeLayers(rng, depth + 1);
        } else {
            node.mode = kModes[rng() % 8];
            for (int i = 0; i < 3; ++i)
                node.color[size_t(i)] = double(rng() % 256) / 255.0;
            node.color[3] = rng() % 2 ? 1.0 : 0.5;
        }
    }
    return list;
}

TEST_F(GraphCompositorGpu, RandomLayerTreesMatchTheReference)
{
    const ChannelFormat compo = project->getCompoChannelFormat(kCompAlbedo);
    ASSERT_FALSE(compo.isFloat);
    rux::TextureDesc textureDesc = compo.getTextureDesc(32, 32, false, true);
    textureDesc.loadStore = false;
    SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
    ASSERT_TRUE(texture);
    project->setChannelSet(kCompAlbedo, TextureResourceSet::create(texture));

    std::function<void(Layer*, const std::vector<RandomTreeNode>&)> build = [&](Layer* parent,
                                                                                  const std::vector<RandomTreeNode>& list) {
        for (const RandomTreeNode& node : list) {
            const vec4 color(float(node.color[0]), float(node.color[1]), float(node.color[2]), float(node.color[3]));
            Layer* layer = addLayer(parent, node.group ? nullptr : &color, node.mode, node.opacity);
            layer->visible = node.visible;
            build(layer, node.children);
        }
    };
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        RandomTreeNode base;
        base.color = {0.25, 0.5, 0.75, 1.0};
        std::vector<RandomTreeNode> layers = randomTreeLayers(rng, 0);
        layers.insert(layers.begin(), base);

        Layer* root = project->getRootLayer();
        root->colorChildren.clear();
        build(root, layers);
        composite(Compositor::Config());

        RandomTreeReference reference;
        reference.step = 1.0 / double((1u << compo.bits) - 1u);
        bool drawn = false;
        const std::array<double, 4> want = reference.composite(layers, {0.0, 0.0, 0.0, 0.0}, drawn);
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture.get(), false);
        SmartReference<Image> floats =
            back ? ImageEditor::convertPixelFormat(back.get(), ImageFormat::RGBA_FLOAT32) : SmartReference<Image>();
        ASSERT_TRUE(floats) << "seed " << seed;
        const float* p = reinterpret_cast<const float*>(floats->getData()) + (7 * 32 + 5) * 4;
        // Each pass may round the other way where its value lies near a boundary.
        const double tolerance = reference.step * (0.5 * reference.passes + 1.0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(p[i], want[size_t(i)], tolerance)
                << "seed " << seed << " component " << i << " after " << reference.passes << " passes";
    }
}

} // namespace
} // namespace qorv

namespace qorv {
namespace {

// Which composites take a layer's mask from an earlier frame: plain ones do; with the
// sparse paths off (Config 0x2), in a rebuild (0x200) or with the mask-cache switch off
// the mask is made again, and what the layer measured before is dropped or reset (a
// mask made again in a frame that keeps nothing is not measured, so its old coverage
// must not stay). Each frame's bytes equal a fresh one's.
TEST_F(GraphCompositorGpu, MaskCachesAreUsedOnlyInPlainComposites)
{
    struct Case {
        const char* name;
        uint32_t flags;
        bool switchOff;
        bool cached;    // the mask comes from the earlier frame
        bool measured;  // the layer keeps a measured coverage of the tile afterwards
    };
    const Case cases[] = {
        {"plain", 0x0, false, true, true},
        {"sparse paths off", 0x2, false, false, false},
        {"rebuild", 0x200, false, false, false},
        {"mask-cache switch off", 0x0, true, false, false},
    };
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(root, &below, kBlendStandard, 1.0f);
    Layer* masked = addLayer(root, &red, kBlendStandard, 1.0f);
    addGreyMask(masked, true);
    const uint8_t savedSwitch = LayerProject::perf[17];
    float opacity = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerProject::perf[17] = 1;
        composite(Compositor::Config());
        ASSERT_EQ(masked->maskCache.count(UDIMTile{}), 1u);
        ASSERT_NE(masked->maskCache.at(UDIMTile{}).coverage.key, LayerCacheMask::kUnmeasuredKey);

        LayerProject::perf[17] = c.switchOff ? 0 : 1;
        opacity -= 0.125f;
        masked->opacity[kCompAlbedo] = opacity;
        Compositor::Config config;
        config.flags = c.flags;
        composite(config);
        if (c.cached)
            EXPECT_EQ(drawnPasses(), 2u) << "only the two layer composites";
        else
            EXPECT_GT(drawnPasses(), 2u) << "the mask is made again";
        const auto entry = masked->maskCache.find(UDIMTile{});
        const bool measured =
            entry != masked->maskCache.end() && entry->second.coverage.key != LayerCacheMask::kUnmeasuredKey;
        EXPECT_EQ(measured, c.measured);

        const std::array<int, 4> got = albedoTexel();
        LayerProject::perf[17] = 1;
        compositor().clearCaches();
        composite(Compositor::Config());
        EXPECT_EQ(got, albedoTexel()) << "the same bytes as a fresh frame";
    }
    LayerProject::perf[17] = savedSwitch;
}

// A G-buffer that carries seam data: one level's flags, skirt texture and a skirt buffer.
class SkirtedMemoryGBuffer : public GBuffer {
public:
    State getState() const override { return state; }
    bool seamlessAvailable(uint32_t level) const override { return level == 0; }
    bool inflate() override { return false; }
    void deflate(State s) override { state = s; }
    void refreshGBufferSamples(uint32_t, uint32_t, bool) override {}
    void unloadSkirtsSDFBuffer() override {}
    rux::Texture* getTexture(uint32_t level) const override { return level == 0 ? &flags : nullptr; }
    rux::Texture* getSkirtTexture(uint32_t level) const override { return level == 0 ? &skirt : nullptr; }
    rux::Buffer* getSkirtBuffer(uint32_t level, uint32_t index) const override
    {
        return level == 0 && index == 1 ? &skirtBuffer : nullptr;
    }

    State state = kInflated;
    mutable rux::Texture flags;
    mutable rux::Texture skirt;
    mutable rux::Buffer skirtBuffer;
};

// The project's memory report: the graph's cached results under "Cache" and its other
// allocations beside the channel textures under "Output Buffers"; a G-buffer's flags
// under "G-Buffers" and its seam data under "Seamless Data" (nothing once deflated); the
// paint engine's share only while the project is selected.
TEST_F(GraphCompositorGpu, TheMemoryReportHoldsTheGraphGBuffersAndPainter)
{
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        addLayer(root, &below, kBlendStandard, 1.0f);
    addLayer(root, &red, kBlendStandard, 0.5f);
    const uint64_t channelBytes = project->getChannelSet(kCompAlbedo)->at(UDIMTile{})->getDesc().getMemorySize();
    const ProjectVRAMDetails empty = project->getMemoryDetails();
    EXPECT_EQ(empty.categoryBytes[4], channelBytes);
    EXPECT_EQ(empty.categoryBytes[8], 0u);

    composite(Compositor::Config());
    const RenderGraph& graph = *compositor().getRenderGraph();
    ASSERT_GT(graph.getCacheSizeInBytes(), 0u) << "the fourth layer's result is kept";
    const ProjectVRAMDetails composited = project->getMemoryDetails();
    EXPECT_EQ(composited.categoryBytes[8], graph.getCacheSizeInBytes());
    EXPECT_EQ(composited.categoryBytes[4] - channelBytes + composited.categoryBytes[8],
              graph.getMemorySizeInBytes())
        << "every allocation once";

    auto gbuffer = SmartReference<SkirtedMemoryGBuffer>(new SkirtedMemoryGBuffer);
    rux::TextureDesc desc;
    desc.width = desc.height = 32;
    desc.format = rux::PIXEL_FORMAT_R8;
    ASSERT_TRUE(gbuffer->flags.create(desc));
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    ASSERT_TRUE(gbuffer->skirt.create(desc));
    rux::BufferDesc bufferDesc;
    bufferDesc.size = 4096;
    ASSERT_TRUE(gbuffer->skirtBuffer.create(bufferDesc));
    project->linkedMeshes.gbuffers.assign(1, SmartReference<GBuffer>(gbuffer.get()));
    const ProjectVRAMDetails withGBuffer = project->getMemoryDetails();
    EXPECT_EQ(withGBuffer.categoryBytes[12], gbuffer->flags.getDesc().getMemorySize());
    EXPECT_EQ(withGBuffer.categoryBytes[13], gbuffer->skirt.getDesc().getMemorySize() + 4096u);
    gbuffer->state = GBuffer::kDeflated;
    const ProjectVRAMDetails deflated = project->getMemoryDetails();
    EXPECT_EQ(deflated.categoryBytes[12] + deflated.categoryBytes[13], 0u);
    project->linkedMeshes.gbuffers.clear();

    int painterCalls = 0;
    LayerProject::painterVRAMDetails = [&](ProjectVRAMDetails& details) {
        ++painterCalls;
        details.countTexture(&gbuffer->skirt, 6, false);
    };
    EXPECT_EQ(project->getMemoryDetails().categoryBytes[6], 0u) << "not selected";
    LayerProject::selected = project.get();
    EXPECT_EQ(project->getMemoryDetails().categoryBytes[6], gbuffer->skirt.getDesc().getMemorySize());
    LayerProject::selected = nullptr;
    LayerProject::painterVRAMDetails = nullptr;
    EXPECT_EQ(painterCalls, 1);

    compositor().clearCaches();
    const ProjectVRAMDetails cleared = project->getMemoryDetails();
    EXPECT_EQ(cleared.categoryBytes[8], 0u);
    EXPECT_EQ(cleared.categoryBytes[4], channelBytes);
    EXPECT_GE(cleared.maxBytes, withGBuffer.totalBytes) << "the peak stays";
}

// The bump merged into the normals: a flat Normal layer and a horizontal Bump ramp of 8
// steps a texel; with the option on the pushed Normal texture is tilted by the ramp's
// slope (and reported), a change of the bump alone recomposites the Normal it tilts
// (tilted once, the same bytes); with the option off Normal stays flat and pushing the
// bump alone leaves it out.
TEST_F(GraphCompositorGpu, TheBumpTiltsTheNormalChannelOnce)
{
    constexpr int32_t kNormal = 1, kBump = 12;
    project->channels = ChannelBitmask((1u << kNormal) | (1u << kBump));
    project->getRootLayer()->channels = project->channels;
    for (int32_t channel : {kNormal, kBump}) {
        // The Normal texture with a mip chain, as the project makes its channel textures.
        rux::TextureDesc desc = (channel == kBump ? ChannelFormat(1, 16, false) : ChannelFormat(4, 8, false))
                                    .getTextureDesc(32, 32, channel == kNormal, true);
        desc.loadStore = false;
        desc.renderTarget = true;
        project->setChannelSet(channel, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    }
    Layer* root = project->getRootLayer();
    const vec4 flat(0.5f, 0.5f, 1.0f, 1.0f);
    addLayer(root, &flat, kBlendStandard, 1.0f)->channels = ChannelBitmask(1u << kNormal);
    const vec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    Layer* bumpLayer = addLayer(root, &white, kBlendStandard, 1.0f);
    bumpLayer->channels = ChannelBitmask(1u << kBump);
    std::vector<uint8_t> ramp(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int i = 0; i < 4; ++i)
                ramp[(y * 32 + x) * 4 + i] = uint8_t(i == 3 ? 255 : x * 8);
    rux::TextureDesc rampDesc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, false, true);
    rampDesc.loadStore = false;
    auto* bumpFill = dynamic_cast<CompositorTestFillEffect*>(bumpLayer->effect.get());
    rux::TextureData rampData;
    rampData.mips[0] = ramp.data();
    rampData.rowPitch[0] = 32 * 4;
    rampData.slicePitch[0] = uint32_t(ramp.size());
    bumpFill->texture = TextureResource::createFromData(rampDesc, Slice<const rux::TextureData>(&rampData, 1), 0, 1001);
    ASSERT_TRUE(bumpFill->texture);

    // The shader's arithmetic on the stored flat normal (128, 128, 255): the slope over
    // one texel is 8 / 255 against a weight of 1 / 20 ("b2nwt" 20, equal sizes).
    const double weight = 1.0 / double(project->options.b2nwt);
    const double tilt = 128.0 / 255.0 * 2.0 - 1.0;
    double n[3] = {tilt * weight - 8.0 / 255.0, tilt * weight, weight};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const std::array<double, 4> tilted = {0.5 * n[0] / length + 0.5, 0.5 * n[1] / length + 0.5,
                                          0.5 * n[2] / length + 0.5, 1.0};

    struct Case {
        bool option;
        std::array<double, 4> normal;
    };
    const Case cases[] = {{true, tilted}, {false, {128.0 / 255.0, 128.0 / 255.0, 1.0, 1.0}}};
    for (const Case& c : cases) {
        const std::string name = c.option ? "merge on" : "merge off";
        project->options.useb2n = c.option;
        project->contentChanged(project->channels);
        compositor().gather(project->channels, true, 0);
        const ChannelBitmask pushed = compositor().render(nullptr, Compositor::Config());
        EXPECT_TRUE(pushed.has(kNormal) && pushed.has(kBump)) << name;
        const std::array<int, 4> normal = albedoTexel(kNormal);
        expectGraphTexel(normal, c.normal, name);

        // The bump changes alone (same texels).
        bumpFill->textureVersion += 1;
        project->contentChanged(ChannelBitmask(1u << kBump));
        const ChannelBitmask queued = compositor().gather(project->channels, false, 0);
        EXPECT_EQ(queued.has(kNormal), c.option) << name;
        const ChannelBitmask again = compositor().render(nullptr, Compositor::Config());
        EXPECT_TRUE(again.has(kBump)) << name;
        EXPECT_EQ(again.has(kNormal), c.option) << name;
        EXPECT_EQ(albedoTexel(kNormal), normal) << name << ": tilted once";
    }
}

// Input maps in the stack: Albedo starts from its enabled input map (a layer at 0.5 over
// it), Ambient Occlusion (value and alpha; the value read back in red, green and blue)
// multiplies its detail map over the finished stack; a changed map
// recomposites the layers above it (nothing stale from the cache); a disabled map or
// Config flag 0x40 leaves the layers alone.
TEST_F(GraphCompositorGpu, InputMapsStartChannelsAndBlendDetailsOverThem)
{
    constexpr int32_t kAO = 7;
    project->channels = ChannelBitmask((1u << kCompAlbedo) | (1u << kAO));
    project->getRootLayer()->channels = project->channels;
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, false, true);
    desc.loadStore = false;
    project->setChannelSet(kAO, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    auto solid = [&](uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> texels(32 * 32 * 4);
        for (size_t i = 0; i < texels.size(); i += 4) {
            // BGRA in memory.
            texels[i] = b, texels[i + 1] = g, texels[i + 2] = r, texels[i + 3] = 255;
        }
        rux::TextureData data;
        data.mips[0] = texels.data();
        data.rowPitch[0] = 32 * 4;
        data.slicePitch[0] = uint32_t(texels.size());
        return TextureResource::createFromData(desc, Slice<const rux::TextureData>(&data, 1), 0, 1001);
    };
    Layer* root = project->getRootLayer();
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    const vec4 light(0.8f, 0.8f, 0.8f, 1.0f);
    addLayer(root, &light, kBlendStandard, 1.0f)->channels = ChannelBitmask(1u << kAO);
    // Last, so its result over the map is kept for the next frame.
    addLayer(root, &red, kBlendStandard, 0.5f)->channels = ChannelBitmask(1u << kCompAlbedo);
    project->setInputMap(6, solid(0, 204, 102), UDIMTile{});   // Albedo (0, 0.8, 0.4)
    project->setInputMap(INPUT_AO, solid(128, 128, 128), UDIMTile{});

    auto compositeAll = [&](uint32_t flags) {
        Compositor::Config config;
        config.flags = flags;
        project->contentChanged(project->channels);
        compositor().gather(project->channels, true, 0);
        return compositor().render(nullptr, config);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        uint32_t flags;
        std::array<double, 4> albedo;
        std::array<double, 4> ao;
    };
    const double half = 128.0 / 255.0;
    const Step steps[] = {
        {"both maps", [] {}, 0, {0.5, 0.4, 0.2, 1.0}, {0.8 * half, 0.8 * half, 0.8 * half, 0.0}},
        {"a new Albedo map", [&] { project->setInputMap(6, solid(255, 255, 255), UDIMTile{}); }, 0,
         {1.0, 0.5, 0.5, 1.0}, {0.8 * half, 0.8 * half, 0.8 * half, 0.0}},
        {"flag 0x40", [] {}, 0x40, {0.5, 0.0, 0.0, 0.5}, {0.8, 0.8, 0.8, 0.0}},
        {"maps disabled", [&] {
             project->setInputMapEnabled(6, false);
             project->setInputMapEnabled(INPUT_AO, false);
         }, 0, {0.5, 0.0, 0.0, 0.5}, {0.8, 0.8, 0.8, 0.0}},
    };
    for (const Step& step : steps) {
        step.change();
        const ChannelBitmask pushed = compositeAll(step.flags);
        EXPECT_TRUE(pushed.has(kCompAlbedo) && pushed.has(kAO)) << step.name;
        expectGraphTexel(albedoTexel(kCompAlbedo), step.albedo, std::string(step.name) + ", Albedo");
        const std::array<int, 4> ao = albedoTexel(kAO);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(ao[i], step.ao[i] * 255.0, 1.0) << step.name << ", AO component " << i;
    }
}

// A mask base that needs every tile at once: when the mask changes on one of two tiles
// and the other is composited again, a seamless base is rendered on both (one mask pass
// more than a plain base, which takes the unchanged tile's mask from the cache), with
// the same bytes on both tiles.
TEST_F(GraphCompositorGpu, ASeamlessMaskIsRenderedOnEveryTileOnceOneChanges)
{
    PaintingTileDesc second;
    second.width = second.height = 32;
    second.tile = UDIMTile{1, 0};
    project->paintingTiles.emplace_back(second, true, project.get());
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, false, true);
    desc.loadStore = false;
    SmartReference<TextureResourceSet> set = TextureResourceSet::create();
    set->setEntry(TextureResource::create(desc, nullptr, 0, 1001), 1001);
    set->setEntry(TextureResource::create(desc, nullptr, 0, 1002), 1002);
    project->setChannelSet(kCompAlbedo, set);
    Layer* root = project->getRootLayer();
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(root, &below, kBlendStandard, 1.0f);
    Layer* masked = addLayer(root, &red, kBlendStandard, 1.0f);
    addGreyMask(masked, false);
    auto* base = dynamic_cast<CompositorTestFillEffect*>(masked->maskEffect.get());
    auto* content = dynamic_cast<CompositorTestFillEffect*>(masked->effect.get());
    ASSERT_TRUE(base && content);

    size_t plainPasses = 0;
    for (bool seamless : {false, true}) {
        const char* name = seamless ? "seamless" : "plain";
        compositor().clearCaches();
        base->seamless = seamless;
        base->tileSalt.clear();
        content->tileSalt.clear();
        composite(Compositor::Config());
        // The mask changes on 1002 alone, the layer's content on 1001 alone: 1001 is
        // composited again over its unchanged mask.
        base->tileSalt[UDIMTile{1, 0}] = 1;
        content->tileSalt[UDIMTile{0, 0}] = 1;
        composite(Compositor::Config());
        for (const UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}})
            expectGraphTexel(albedoTexel(kCompAlbedo, tile), {0.6, 0.2, 0.3, 1.0}, name);
        if (!seamless)
            plainPasses = drawnPasses();
        else
            EXPECT_EQ(drawnPasses(), plainPasses + 1) << "the unchanged tile's mask made again";
    }
}

// A carve group weighs its children by their bands of its mask, not itself: the bottom
// child (no band) everywhere, the top one (band 0.5 to 1) from nothing at mask 0.5 to
// all of it at 1, rising in between.
TEST_F(GraphCompositorGpu, ACarveGroupShowsEachChildThroughItsBand)
{
    Layer* root = project->getRootLayer();
    const vec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
    addLayer(root, &blue, kBlendStandard, 1.0f);
    Layer* group = addLayer(root, nullptr, kBlendStandard, 1.0f);
    auto* carve = new CarveTestMask(0.75f);
    carve->setOwner(group);
    group->maskEffect = SmartReference<LayerEffect>(carve);
    ASSERT_TRUE(group->isCarveGroup());
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    const vec4 green(0.0f, 1.0f, 0.0f, 1.0f);
    addLayer(group, &red, kBlendStandard, 1.0f);
    Layer* top = addLayer(group, &green, kBlendStandard, 1.0f);
    carve->bands[top] = {0.5f, 1.0f};

    struct Case {
        float mask;
        std::array<double, 4> want;
    };
    const Case cases[] = {
        {0.25f, {1.0, 0.0, 0.0, 1.0}},
        {0.75f, {0.5, 0.5, 0.0, 1.0}},
        {1.0f, {0.0, 1.0, 0.0, 1.0}},
    };
    for (const Case& c : cases) {
        carve->color = vec4(c.mask, c.mask, c.mask, 1.0f);
        composite(Compositor::Config());
        expectGraphTexel(albedoTexel(), c.want, "mask " + std::to_string(c.mask));
    }
}

// The input-map stage takes a map's texture on a tile with the scale and bias that
// decode it (normals to -1..1, green flipped for a left-handed project), its layout
// and its bit in the mask; a map missing on the tile, or an id out of range, clears or
// refuses the id.
TEST_F(GraphCompositorGpu, TheInputMapStageTakesMapsWithTheirDecoding)
{
    auto texture = [](uint8_t format) {
        rux::TextureDesc desc;
        desc.width = desc.height = 4;
        desc.format = format;
        return TextureResource::create(desc, nullptr, 0, 1001);
    };
    project->setInputMap(INPUT_NORMAL, texture(rux::PIXEL_FORMAT_RGBA8), UDIMTile{});
    project->setInputMap(INPUT_AO, texture(rux::PIXEL_FORMAT_R8), UDIMTile{});
    struct Case {
        uint32_t thands;
        vec4 scale;
        vec4 bias;
    };
    const Case cases[] = {{0, vec4(2.0f, 2.0f, 2.0f, 2.0f), vec4(-1.0f, -1.0f, -1.0f, -1.0f)},
                          {1, vec4(2.0f, -2.0f, 2.0f, 2.0f), vec4(-1.0f, 1.0f, -1.0f, -1.0f)}};
    for (const Case& c : cases) {
        project->options.thands = c.thands;
        InputMapStage stage;
        EXPECT_FALSE(stage.needed());
        ASSERT_TRUE(stage.add(INPUT_NORMAL, project->getInputMap(INPUT_NORMAL, true), UDIMTile{}));
        EXPECT_TRUE(stage.add(INPUT_AO, project->getInputMap(INPUT_AO, true), UDIMTile{}));
        EXPECT_EQ(stage.getInputMask(), (1u << INPUT_NORMAL) | (1u << INPUT_AO));
        const vec4 scale = stage.getScale(INPUT_NORMAL), bias = stage.getBias(INPUT_NORMAL);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ((&scale.x)[i], (&c.scale.x)[i]) << "thands " << c.thands;
            EXPECT_EQ((&bias.x)[i], (&c.bias.x)[i]) << "thands " << c.thands;
        }
        EXPECT_EQ(stage.getLayout(INPUT_NORMAL), 2);
        EXPECT_EQ(stage.getLayout(INPUT_AO), 0);
        EXPECT_EQ(stage.getScale(INPUT_AO).y, 1.0f) << "other maps read as stored";
        // Not on tile 1002: the id is cleared.
        EXPECT_FALSE(stage.add(INPUT_AO, project->getInputMap(INPUT_AO, true), UDIMTile{1, 0}));
        EXPECT_EQ(stage.getInputMask(), 1u << INPUT_NORMAL);
        EXPECT_EQ(stage.getTexture(INPUT_AO), nullptr);
        EXPECT_FALSE(stage.add(InputMapStage::kMaps, project->getInputMap(INPUT_AO, true), UDIMTile{}));
        stage.remove(INPUT_NORMAL);
        EXPECT_FALSE(stage.needed());
        EXPECT_EQ(stage.getScale(INPUT_NORMAL).x, 1.0f);
    }
}

// A channel texture with a mip chain: the recomposite makes its smaller levels again
// from the composite (they kept what they held before), and the peak memory follows.
TEST_F(GraphCompositorGpu, ARecompositeRemakesTheChannelTexturesMipLevels)
{
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, true, true);
    desc.loadStore = false;
    desc.renderTarget = true;
    ASSERT_GT(desc.mipLevels, 1u);
    SmartReference<TextureResource> texture = TextureResource::create(desc, nullptr, 0, 1001);
    ASSERT_TRUE(texture);
    project->setChannelSet(kCompAlbedo, TextureResourceSet::create(texture));
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(project->getRootLayer(), &red, kBlendStandard, 1.0f);
    project->recompositeImmediate(true, false, true, false, false);
    expectGraphTexel(albedoTexel(), {1.0, 0.0, 0.0, 1.0}, "level 0");
    rux::Texture& device = texture->getTexture();
    rux::MappedTexture mapped = device.map(rux::BUFFER_MAP_READ, 1, 0);
    ASSERT_NE(mapped.data, nullptr);
    const uint8_t* p = static_cast<const uint8_t*>(mapped.data) + 3 * mapped.rowPitch + 2 * 4;
    // BGRA in memory.
    const std::array<int, 4> level1 = {p[2], p[1], p[0], p[3]};
    device.unmap(1, 0);
    expectGraphTexel(level1, {1.0, 0.0, 0.0, 1.0}, "level 1");
    EXPECT_GE(project->peakVRAM, texture->getDesc().getMemorySize());
}

// Sparse-mesh requests queued while layers set up are run (dropped) after each layer:
// a composite leaves the queue empty, so it never grows from frame to frame.
TEST_F(GraphCompositorGpu, ACompositeRunsTheSparseMeshQueue)
{
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    addLayer(project->getRootLayer(), &red, kBlendStandard, 1.0f);
    SparseMesh::Mask partial;
    partial.mask[0] = 1;
    partial.partial = true;
    partial.calcBounds();
    SparseMesh::Source source;
    source.uid = 7;
    SparseMesh::clearQueue();
    EXPECT_FALSE(SparseMesh::getOrQueueSparseBuffer(99, &source, partial, 0, 0, 0.0f));
    ASSERT_EQ(SparseMesh::queue().size(), 1u);
    composite(Compositor::Config());
    EXPECT_TRUE(SparseMesh::queue().empty());
}

// A composite that brings sync points up to date (Config 0x20) with a visible sync-point
// layer under the root composites the normals too (at the reconstruction's precision,
// pushed into the project's format); without the flag, or with the sync point hidden,
// only the queued channels are drawn.
TEST_F(GraphCompositorGpu, ASyncRecompositeAlsoDrawsTheNormals)
{
    constexpr int32_t kNormal = 1;
    project->channels = ChannelBitmask((1u << kCompAlbedo) | (1u << kNormal));
    project->getRootLayer()->channels = project->channels;
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, false, true);
    desc.loadStore = false;
    project->setChannelSet(kNormal, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    Layer* sync = addLayer(project->getRootLayer(), &red, kBlendStandard, 1.0f);
    sync->effect = SmartReference<LayerEffect>(new CompositorTestFillEffect(red, kEffectTypeSyncPoint));
    sync->channels = ChannelBitmask(0u);
    ASSERT_TRUE(sync->isSyncPoint());
    addLayer(project->getRootLayer(), &red, kBlendStandard, 1.0f);

    struct Case {
        const char* name;
        uint32_t flags;
        bool visible;
        bool normals;
    };
    const Case cases[] = {
        {"sync recomposite", 0x20, true, true},
        {"plain composite", 0, true, false},
        {"hidden sync point", 0x20, false, false},
    };
    for (const Case& c : cases) {
        sync->visible = c.visible;
        EXPECT_EQ(project->hasActiveSyncPoint(), c.visible) << c.name;
        project->contentChanged(ChannelBitmask(1u << kCompAlbedo));
        compositor().gather(ChannelBitmask(1u << kCompAlbedo), true, 0);
        Compositor::Config config;
        config.flags = c.flags;
        const ChannelBitmask pushed = compositor().render(nullptr, config);
        EXPECT_TRUE(pushed.has(kCompAlbedo)) << c.name;
        EXPECT_EQ(pushed.has(kNormal), c.normals) << c.name;
        if (c.normals)
            expectGraphTexel(albedoTexel(kNormal), {1.0, 0.0, 0.0, 1.0}, "the red layer on the normals");
    }
}

// A Normal detail map over a flat stack keeps its green whatever the project's tangent
// handedness ("thands" 1 makes both the map and the channel left-handed: no flip).
TEST_F(GraphCompositorGpu, ANormalDetailMapKeepsItsGreenInEitherHandedness)
{
    constexpr int32_t kNormal = 1;
    project->channels = ChannelBitmask(1u << kNormal);
    project->getRootLayer()->channels = project->channels;
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, false, true);
    desc.loadStore = false;
    project->setChannelSet(kNormal, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    std::vector<uint8_t> texels(32 * 32 * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
        // BGRA in memory: the normal (0.5, 0.75, 1).
        texels[i] = 255, texels[i + 1] = 191, texels[i + 2] = 128, texels[i + 3] = 255;
    }
    rux::TextureData data;
    data.mips[0] = texels.data();
    data.rowPitch[0] = 32 * 4;
    data.slicePitch[0] = uint32_t(texels.size());
    project->setInputMap(INPUT_NORMAL,
                         TextureResource::createFromData(desc, Slice<const rux::TextureData>(&data, 1), 0, 1001),
                         UDIMTile{});
    for (uint32_t thands : {0u, 1u}) {
        project->options.thands = thands;
        project->contentChanged(project->channels);
        compositor().gather(project->channels, true, 0);
        EXPECT_TRUE(compositor().render(nullptr, Compositor::Config()).has(kNormal)) << "thands " << thands;
        EXPECT_NEAR(albedoTexel(kNormal)[1], 191, 1) << "thands " << thands;
    }
}

} // namespace
} // namespace qorv

namespace qorv {
namespace {

// A Normal stack where no visible layer lays anything (the only fill hidden, or a
// layer that covers nothing) composites the flat normal with no coverage, as the
// stack's base is.
TEST_F(GraphCompositorGpu, AnEmptyNormalStackIsTheFlatNormal)
{
    constexpr int32_t kNormal = 1;
    project->channels = ChannelBitmask(1u << kNormal);
    project->getRootLayer()->channels = project->channels;
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(32, 32, true, true);
    desc.loadStore = false;
    desc.renderTarget = true;
    project->setChannelSet(kNormal, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    Layer* root = project->getRootLayer();
    const vec4 tilted(0.2f, 0.7f, 0.6f, 1.0f);
    Layer* fill = addLayer(root, &tilted, kBlendStandard, 1.0f);
    // A paint layer where nothing is painted: content with no coverage.
    const vec4 unpainted(0.9f, 0.1f, 0.1f, 0.0f);
    Layer* empty = addLayer(root, &unpainted, kBlendStandard, 1.0f);
    struct Case {
        const char* what;
        bool fillVisible;
        bool emptyVisible;
        std::array<double, 4> normal;
    };
    const Case cases[] = {
        {"the fill shows", true, true, {0.2, 0.7, 0.6, 1.0}},
        {"the fill hidden, the empty layer too", false, false, {128.0 / 255.0, 128.0 / 255.0, 1.0, 0.0}},
        {"the fill shows again", true, true, {0.2, 0.7, 0.6, 1.0}},
        {"the fill hidden", false, true, {128.0 / 255.0, 128.0 / 255.0, 1.0, 0.0}},
    };
    for (const Case& c : cases) {
        fill->visible = c.fillVisible;
        empty->visible = c.emptyVisible;
        project->contentChanged(project->channels);
        compositor().gather(project->channels, true, 0);
        compositor().render(nullptr, Compositor::Config());
        expectGraphTexel(albedoTexel(kNormal), c.normal, c.what);
    }
}

}  // namespace
}  // namespace qorv
