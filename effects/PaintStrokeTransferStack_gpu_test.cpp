// The stack kept for "All Layers" clone and smudge strokes, on the device: after each
// change it equals the stack composited afresh, whether it was brought up to date by the
// blend of the painted layer over its kept under-stack or composited whole.

#include "effects/PaintStrokeTransferStack.h"

#include "geometry/ProjectVRAMDetails.h"

#include "effects/EffectPaintStroke.h"
#include "effects/EffectPaintTestSupport.h"
#include "core/Hash.h"
#include "paint/GPUSplot.h"
#include "paint/LayerPainter.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/transfer/TransferMergePass.h"
#include "paint/transfer/TransferPaintTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qorv::testing {
namespace {

using PaintStrokeTransferStackGpu = EffectPaintLayerGpu;

constexpr int kSide = int(kEffectGpuTileSide);

// The fixture's paint texture (8-bit BGRA, tile 1001) holding `rgba(x, y)`.
SmartReference<TextureResource> paintTexture(const std::function<vec4(int, int)>& rgba)
{
    SmartReference<Image> image = Image::create(ImageDesc(kSide, kSide, ImageFormat::BGRA8), "paint layer");
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const vec4 v = rgba(x, y);
            uint8_t* p = image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4;
            const float bgra[4] = {v.z, v.y, v.x, v.w};
            for (int i = 0; i < 4; ++i)
                p[i] = uint8_t(std::lround(std::clamp(bgra[i], 0.0f, 1.0f) * 255.0f));
        }
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kSide, kSide, false, true);
    desc.loadStore = false;
    return TextureResource::create(desc, image, 0, 1001);
}

// The largest difference between two tiles' texels, in 8-bit steps; infinite when either
// cannot be read.
float largestStep(TextureResource* a, TextureResource* b)
{
    const std::vector<float> x = paintStrokeTexturePixels(a, kSide, kSide);
    const std::vector<float> y = paintStrokeTexturePixels(b, kSide, kSide);
    if (x.empty() || x.size() != y.size())
        return INFINITY;
    float worst = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, std::fabs(x[i] - y[i]) * 255.0f);
    return worst;
}

// A mask base: a grey, or with a texture the texture (0 where it is).
class TestMaskContent : public EffectGpuSolidContent {
public:
    using EffectGpuSolidContent::EffectGpuSolidContent;
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override
    {
        return Hash(EffectGpuSolidContent::getHash(channel, tile)).mix(uint64_t(uintptr_t(texture.get()))).value;
    }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, color, texture ? &texture->getTexture() : nullptr, 7);
    }
    SmartReference<TextureResource> texture;
};

// A mask over part of the tile: `level` right of x 24 and below y 8, 0 elsewhere (whole
// chunks of it, off every symmetry of the tile).
SmartReference<TextureResource> partMaskTexture(float level)
{
    return paintTexture([level](int x, int y) {
        const float m = x >= 24 && y >= 8 ? level * (0.5f + 0.5f * float(x) / kSide) : 0.0f;
        return vec4(m, m, m, m > 0.0f ? 1.0f : 0.0f);
    });
}

// The viewport undersampling by 2: the project's tiles and its shown textures of the
// channel at half the layer's size. Returns the tiles at the layer's size (what a stroke
// paints and samples).
std::vector<PaintingTile> undersampleBy2(LayerProject& project, int32_t channel)
{
    std::vector<PaintingTile> full = project.getPaintingTiles();
    project.options.usampP = 2;
    TextureResourceSet::TextureList shown;
    for (PaintingTile& tile : project.paintingTiles) {
        tile.width = tile.height = kEffectGpuTileSide / 2;
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kSide / 2, kSide / 2, false, true);
        desc.loadStore = false;
        shown.push_back(TextureResource::create(desc, nullptr, 0, tile.tile.toUDIMIndex()));
    }
    project.setChannelSet(channel, TextureResourceSet::create(shown));
    return full;
}

TEST_F(PaintStrokeTransferStackGpu, AfterEachChangeTheKeptStackEqualsTheStackCompositedAfresh)
{
    const int32_t channel = kEffectGpuAlbedo;
    Layer* root = project->getRootLayer();
    auto* fill = dynamic_cast<EffectGpuSolidContent*>(root->colorChildren.front()->effect.get());
    ASSERT_TRUE(fill);
    SmartReference<Layer> painted(paintLayer);
    // Over the painted layer, so leaving it out of the stack counts.
    Layer* above = addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                                  kEffectGpuBlendStandard, 0.5f);
    PaintSurfaceData* surface = paint->getSurface(uint32_t(channel), UDIMTile{0, 0});
    auto* mask = new TestMaskContent(vec4(0.3f, 0.3f, 0.3f, 1));
    const SmartReference<LayerEffect> maskEffect(mask);
    enum Masked { NoMask, WholeMask, PartMask };

    struct Layout {
        const char* what;
        Masked masked;
        bool group;
        uint32_t groupBlend;
        float groupOpacity;
        bool merges;
    };
    const Layout layouts[] = {
        {"a layer of the root", NoMask, false, 0, 1.0f, true},
        {"a masked layer of the root", WholeMask, false, 0, 1.0f, true},
        {"a layer of the root masked over part of the tile", PartMask, false, 0, 1.0f, true},
        {"in a Pass-Thru group at full opacity", NoMask, true, kBlendPassThru, 1.0f, true},
        {"in a group blending by Multiply", NoMask, true, kBlendMultiply, 1.0f, false},
        {"in a Pass-Thru group at half opacity", NoMask, true, kBlendPassThru, 0.5f, false},
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        // Where the blend matches: the tiles kept, blended over the kept under-stack,
        // blended over a new one, composited whole.
        PaintStrokeTransferStack::Counts merging;
        // A change of the mask alone: without one nothing changed.
        bool maskOnly = false;
    };
    const auto repaint = [&](float shift, uint32_t blend, float opacity) {
        surface->buffer = paintTexture([shift](int x, int y) {
            return vec4(float(x) / kSide, shift, 1.0f - float(y) / kSide, (x + y) % 3 == 0 ? 0.0f : float(y) / kSide);
        });
        ++surface->bufHash;
        for (int32_t c = 0; c < kChannelCount; ++c) {
            paintLayer->blend[c] = blend;
            paintLayer->opacity[c] = opacity;
        }
    };
    const Step steps[] = {
        {"first made", [&] { repaint(0.2f, kBlendStandard, 1.0f); }, {0, 0, 1, 0}},
        {"the painted layer's paint, blend and opacity changed",
         [&] { repaint(0.7f, kBlendMultiply, 0.7f); },
         {0, 1, 0, 0}},
        {"by Screen", [&] { repaint(0.4f, kBlendScreen, 0.9f); }, {0, 1, 0, 0}},
        {"its mask changed",
         [&] {
             mask->color = vec4(0.8f, 0.8f, 0.8f, 1);
             if (mask->texture)
                 mask->texture = partMaskTexture(0.8f);
         },
         {0, 1, 0, 0},
         true},
        {"the fill below turned green", [&] { fill->color = vec4(0, 1, 0, 1); }, {0, 0, 1, 0}},
        {"nothing changed", [] {}, {1, 0, 0, 0}},
    };
    // At the project's full size the layer hands its result over, where it is the
    // stack, and no under-stack is kept; while the viewport undersamples the layer is
    // blended over a kept under-stack.
    std::vector<PaintingTile> tiles = project->getPaintingTiles();
    for (const uint32_t undersample : {1u, 2u}) {
    if (undersample == 2)
        tiles = undersampleBy2(*project, channel);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        SCOPED_TRACE(undersample);
        // The tree: the fill, the painted layer (in its group, over a grey layer), the red.
        const auto leftOut = [&](const SmartReference<Layer>& l) { return l.get() != above && l->effect.get() != fill; };
        root->colorChildren.erase(std::remove_if(root->colorChildren.begin(), root->colorChildren.end(), leftOut),
                                  root->colorChildren.end());
        fill->color = vec4(0, 0, 1, 1);
        mask->color = vec4(0.3f, 0.3f, 0.3f, 1);
        mask->texture = layout.masked == PartMask ? partMaskTexture(0.4f) : SmartReference<TextureResource>();
        painted->maskEffect = layout.masked != NoMask ? maskEffect : SmartReference<LayerEffect>();
        SmartReference<Layer> group;
        if (layout.group) {
            group = new Layer;
            for (int32_t c = 0; c < kChannelCount; ++c) {
                group->blend[c] = layout.groupBlend;
                group->opacity[c] = layout.groupOpacity;
            }
            group->parent = root;
            root->colorChildren.insert(root->colorChildren.begin() + 1, group);
            SmartReference<Layer> grey(new Layer);
            grey->effect = SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.5f, 0.5f, 0.5f, 1)));
            for (int32_t c = 0; c < kChannelCount; ++c)
                grey->opacity[c] = 0.6f;
            grey->parent = group.get();
            group->colorChildren.push_back(grey);
            group->colorChildren.push_back(painted);
            painted->parent = group.get();
        } else {
            root->colorChildren.insert(root->colorChildren.begin() + 1, painted);
            painted->parent = root;
        }
        EXPECT_EQ(PaintStrokeTransferStack::mergeMatches(*project, *paintLayer, uint32_t(channel), UDIMTile{0, 0}),
                  layout.merges);
        PaintStrokeTransferStack kept;
        // A mask over part of the tile is kept as the chunks it covers.
        uint32_t masksAsChunks = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            ASSERT_TRUE(kept.refresh(*project, *paintLayer, *paint, channel, tiles, above));
            // Elsewhere each change composites the tile whole.
            const bool unchanged = step.merging.kept != 0 || (step.maskOnly && layout.masked == NoMask);
            const bool handsOver = undersample == 1 && layout.merges;
            const PaintStrokeTransferStack::Counts want =
                unchanged    ? PaintStrokeTransferStack::Counts{1, 0, 0, 0}
                : handsOver  ? PaintStrokeTransferStack::Counts{0, 0, 0, 0, 1}
                : layout.merges ? step.merging
                                : PaintStrokeTransferStack::Counts{0, 0, 0, 1};
            EXPECT_EQ(kept.lastCounts().merged, want.merged);
            EXPECT_EQ(kept.lastCounts().underMade, want.underMade);
            EXPECT_EQ(kept.lastCounts().composited, want.composited);
            EXPECT_EQ(kept.lastCounts().kept, want.kept);
            EXPECT_EQ(kept.lastCounts().handedOver, want.handedOver);
            if (undersample == 1)
                EXPECT_EQ(kept.tool().getChannelUnderStackTexture(uint32_t(channel), UDIMTile{0, 0}), nullptr)
                    << "no under-stack at full size";
            EXPECT_TRUE(kept.serves(*project, *paintLayer, channel));
            masksAsChunks += kept.lastCounts().masksAsChunks;

            SmartReference<TextureResourceSet> afresh =
                PaintStrokeTransferStack::compositeFrom(*project, above, channel, tiles);
            ASSERT_TRUE(afresh && kept.stack());
            PaintStrokeTransferStack::pad(*project, *afresh->at(UDIMTile{0, 0}), UDIMTile{0, 0});
            EXPECT_LE(largestStep(kept.stack()->at(UDIMTile{0, 0}), afresh->at(UDIMTile{0, 0})), 1.0f);

            // Where the groups above keep the layer apart, the plain blend would be wrong.
            if (!layout.merges && !unchanged) {
                SmartReference<TextureResourceSet> under =
                    PaintStrokeTransferStack::compositeFrom(*project, paintLayer, channel, tiles);
                ASSERT_TRUE(under);
                rux::TextureDesc desc = under->at(UDIMTile{0, 0})->getTexture().getDesc();
                desc.renderTarget = true;
                SmartReference<TextureResource> naive = TextureResource::create(desc, nullptr, 0, 1001);
                TransferMergePass pass;
                ASSERT_TRUE(pass.merge(naive->getTexture(), under->at(UDIMTile{0, 0})->getTexture(),
                                       surface->buffer->getTexture(), nullptr, paintLayer->blend[channel],
                                       paintLayer->opacity[channel]));
                EXPECT_GT(largestStep(naive.get(), afresh->at(UDIMTile{0, 0})), 8.0f);
            }
        }
        EXPECT_EQ(masksAsChunks, layout.masked == PartMask && undersample != 1 ? 2u : 0u)
            << "first made and after its change";
    }
    }
}

// On two UDIM tiles each keeps what it was made from: a change to the painted layer on
// one tile blends that tile again and keeps the other as it was.
// The project on UDIM tiles 1001 and 1002, the layer's channel painted on both.
void paintTwoUDIMTiles(LayerProject& project, EffectPaint& paint, int32_t channel)
{
    project.options.tmode = LayerProject::kTileModeUDIM;
    PaintingTileDesc desc;
    desc.width = desc.height = kEffectGpuTileSide;
    project.paintingTiles.clear();
    TextureResourceSet::TextureList textures;
    for (const int u : {0, 1}) {
        desc.tile = UDIMTile{u, 0};
        project.paintingTiles.emplace_back(desc, true, &project);
        rux::TextureDesc shown = ChannelFormat(4, 8, false).getTextureDesc(kSide, kSide, false, true);
        shown.loadStore = false;
        textures.push_back(TextureResource::create(shown, nullptr, 0, desc.tile.toUDIMIndex()));
        paint.getSurface(uint32_t(channel), desc.tile)->buffer = paintTexture([u](int x, int y) {
            return vec4(float(u), float(x) / kSide, float(y) / kSide, 0.5f);
        });
    }
    project.setChannelSet(channel, TextureResourceSet::create(textures));
}

TEST_F(PaintStrokeTransferStackGpu, EachTileIsBroughtUpToDateByItself)
{
    const int32_t channel = kEffectGpuAlbedo;
    paintTwoUDIMTiles(*project, *paint, channel);
    // Under-stacks are kept while the viewport undersamples.
    const std::vector<PaintingTile> tiles = undersampleBy2(*project, channel);
    PaintStrokeTransferStack kept;
    ASSERT_TRUE(kept.refresh(*project, *paintLayer, *paint, channel, tiles, nullptr));
    EXPECT_EQ(kept.lastCounts().underMade, 2u);

    PaintSurfaceData* second = paint->getSurface(uint32_t(channel), UDIMTile{1, 0});
    second->buffer = paintTexture([](int x, int) { return vec4(0.2f, 1.0f, float(x) / kSide, 0.8f); });
    ++second->bufHash;
    ASSERT_TRUE(kept.refresh(*project, *paintLayer, *paint, channel, tiles, nullptr));
    EXPECT_EQ(kept.lastCounts().kept, 1u);
    EXPECT_EQ(kept.lastCounts().merged, 1u);
    SmartReference<TextureResourceSet> afresh = PaintStrokeTransferStack::compositeFrom(*project, nullptr, channel, tiles);
    ASSERT_TRUE(afresh && kept.stack());
    for (const PaintingTile& tile : tiles) {
        SCOPED_TRACE(tile.tile.toString());
        PaintStrokeTransferStack::pad(*project, *afresh->at(tile.tile), tile.tile);
        EXPECT_LE(largestStep(kept.stack()->at(tile.tile), afresh->at(tile.tile)), 1.0f);
    }
}


// Under-stack sets are made for the active channels and tiles only while the viewport
// undersamples; otherwise, or without a project or target, the tool lets them go with its
// target hashes and masks. A layer with a mask stack keeps the masks of its active
// tiles; any other layer keeps none.
TEST_F(PaintStrokeTransferStackGpu, UnderStackSetsExistOnlyWhileTheViewportUndersamples)
{
    const int32_t channel = kEffectGpuAlbedo;
    paintTwoUDIMTiles(*project, *paint, channel);
    const std::vector<PaintingTile> both = project->getPaintingTiles();
    const std::vector<PaintingTile> first(both.begin(), both.begin() + 1);
    const UDIMTile second = both[1].tile;
    SmartReference<Layer> maskChild(new Layer);
    const SmartReference<LayerEffect> maskBase(new TestMaskContent(vec4(1, 1, 1, 1)));
    enum Outcome { None, MasksCleared, MasksOfActiveTiles };
    const struct {
        const char* what;
        bool project, target;
        uint32_t undersample;
        bool maskStack;
        Outcome outcome;
    } cases[] = {
        {"undersampling, no mask stack", true, true, 2, false, MasksCleared},
        {"undersampling, a mask stack", true, true, 2, true, MasksOfActiveTiles},
        {"at full size", true, true, 1, true, None},
        {"no project", false, true, 2, true, None},
        {"no target", true, false, 2, true, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project->options.usampP = c.undersample;
        paintLayer->maskEffect = c.maskStack ? maskBase : SmartReference<LayerEffect>();
        paintLayer->maskChildren.clear();
        if (c.maskStack)
            paintLayer->maskChildren.push_back(maskChild);
        TransferPaintTool tool;
        // What an earlier look left: under-stacks of both tiles, their masks and hashes.
        tool.initializeChannelSets(*project, both, 1u << channel, tool.mUnderStackSets, tool.mUnderStackShape);
        const SmartReference<TextureResource> someMask = paintTexture([](int, int) { return vec4(1, 1, 1, 1); });
        for (const PaintingTile& tile : both)
            tool.mTargetMasks[tile.tile].mask = someMask;
        tool.mTileTargetHashes[size_t(channel)][second] = 7;

        tool.initializeChannelUnderStackSets(c.project ? project.get() : nullptr, c.target, paintLayer, first,
                                             1u << channel);
        TextureResource* under = tool.getChannelUnderStackTexture(uint32_t(channel), first[0].tile);
        if (c.outcome == None) {
            EXPECT_EQ(under, nullptr);
            EXPECT_EQ(tool.mUnderStackShape, (std::array<int32_t, 2>{-1, -1}));
            EXPECT_TRUE(tool.mTargetMasks.empty());
            EXPECT_TRUE(tool.mTileTargetHashes[size_t(channel)].empty());
            continue;
        }
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(under->getTexture().getDesc().width, project->getChannelTextureDesc(channel, first[0].tile, 2).width)
            << "at the project's full size";
        EXPECT_EQ(tool.getChannelUnderStackTexture(uint32_t(channel), second), nullptr) << "active tiles only";
        EXPECT_EQ(tool.mUnderStackShape[0] > 0, true);
        EXPECT_EQ(tool.mTileTargetHashes[size_t(channel)].size(), 1u) << "hashes stay while undersampling";
        if (c.outcome == MasksCleared) {
            EXPECT_TRUE(tool.mTargetMasks.empty());
        } else {
            EXPECT_EQ(tool.mTargetMasks.size(), 1u);
            EXPECT_EQ(tool.mTargetMasks.count(first[0].tile), 1u);
        }
    }
    paintLayer->maskEffect = SmartReference<LayerEffect>();
    paintLayer->maskChildren.clear();
}

// What the kept stack holds shows in the project's memory report as "Clone Overhead":
// each tile's stack and the under-stack it was merged over, counted once however often
// the report asks, and nothing of the tiles once it is let go.
TEST_F(PaintStrokeTransferStackGpu, TheKeptStackShowsInTheMemoryReportAsCloneOverhead)
{
    const int32_t channel = kEffectGpuAlbedo;
    paintTwoUDIMTiles(*project, *paint, channel);
    // Under-stacks are kept while the viewport undersamples.
    const std::vector<PaintingTile> tiles = undersampleBy2(*project, channel);
    PaintStrokeTransferStack kept;
    ASSERT_TRUE(kept.refresh(*project, *paintLayer, *paint, channel, tiles, nullptr));
    ASSERT_EQ(kept.lastCounts().underMade, 2u);
    ASSERT_TRUE(kept.stack());
    uint64_t stacks = 0;
    for (const SmartReference<TextureResource>& texture : kept.stack()->getEntries())
        stacks += texture->getTexture().getDesc().getMemorySize();
    ASSERT_GT(stacks, 0u);
    EXPECT_STREQ(ProjectVRAMDetails::getUsageName(TransferPaintTool::kVRAMCategoryCloneOverhead), "Clone Overhead");

    ProjectVRAMDetails details;
    kept.collectVRAMDetails(details);
    const uint64_t overhead = details.categoryBytes[TransferPaintTool::kVRAMCategoryCloneOverhead];
    EXPECT_GE(overhead, 2 * stacks) << "the stacks and the under-stacks they were merged over";
    EXPECT_EQ(details.totalBytes, overhead) << "under no other category";
    kept.collectVRAMDetails(details);
    EXPECT_EQ(details.categoryBytes[TransferPaintTool::kVRAMCategoryCloneOverhead], overhead) << "counted once";

    // The tool's own part: its sum through a size function and its report agree.
    ProjectVRAMDetails toolOnly;
    kept.tool().collectVRAMDetails(&toolOnly);
    float megabytes = 0.0f;
    kept.tool().getVRAMUsage(megabytes, [](const rux::Texture& t) { return float(t.getDesc().getMemorySize()) / 1048576.0f; });
    EXPECT_NEAR(megabytes, float(toolOnly.categoryBytes[TransferPaintTool::kVRAMCategoryCloneOverhead]) / 1048576.0f,
                1e-4f);
    EXPECT_GT(toolOnly.totalBytes, 0u) << "the under-stacks came over through the tool's sets";
    EXPECT_LE(toolOnly.totalBytes, overhead);

    kept.clear();
    ProjectVRAMDetails after;
    kept.collectVRAMDetails(after);
    ProjectVRAMDetails toolAfter;
    kept.tool().collectVRAMDetails(&toolAfter);
    EXPECT_EQ(after.totalBytes, toolAfter.totalBytes) << "only the tool's stack sets stay";
    EXPECT_LT(after.totalBytes, overhead);
}

// The transfer tool in hand for one render, let go when it ends.
struct TransferToolInHand {
    explicit TransferToolInHand(TransferPaintTool& tool) { TransferPaintTool::setActiveTransferTool(&tool); }
    ~TransferToolInHand() { TransferPaintTool::setActiveTransferTool(nullptr); }
};

// A transfer tool taking "All Layers" that paints the fixture's layer on its tile.
void paintTheLayerWith(TransferPaintTool& tool, const EffectPaint& paint, int32_t channel)
{
    tool.mSelectFrom = TransferPaintTool::kSelectFromAllLayers;
    tool.mStrokeChannels = 1u << uint32_t(channel);
    tool.mStrokeTiles = {UDIMTile{0, 0}};
    tool.mStrokeTarget = &paint;
}

// The channel rendered by the project's compositor with `flags` (nothing cached or
// copied out), leaving out everything from `skipFrom` on.
void renderForTheTool(LayerProject& project, int32_t channel, uint32_t flags, const Layer* skipFrom)
{
    auto* compositor = dynamic_cast<GraphCompositor*>(project.getLiveCompositor());
    ASSERT_TRUE(compositor);
    Compositor::Config config;
    config.flags = flags;
    config.usePaintFormat = 0;
    config.skipOutputCopy = 1;
    config.skipLayer = skipFrom;
    SmartReference<TextureResourceSet> unused;
    compositor->render(project.getPaintingTiles(), unused, *project.getRootLayer(), uint32_t(channel), config);
}

// A texture's texels through a 16-bit copy (block-compressed ones cannot be read back).
SmartReference<TextureResource> readableCopy(const rux::Texture& texture)
{
    rux::TextureDesc desc = ChannelFormat(4, 16, false).getTextureDesc(kSide, kSide, false, false);
    desc.renderTarget = true;
    desc.loadStore = false;
    SmartReference<TextureResource> copy = TextureResource::create(desc, nullptr, 0, 1001);
    TransferMergePass pass;
    return copy && pass.copy(copy->getTexture(), texture) ? copy : SmartReference<TextureResource>();
}

TEST_F(PaintStrokeTransferStackGpu, ThePaintLayerHandsOverWhatLiesUnderItAtFullSizeAndItsResultOtherwise)
{
    const int32_t channel = kEffectGpuAlbedo;
    const UDIMTile tile{0, 0};
    Layer* above = addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                                  kEffectGpuBlendStandard, 0.5f);
    PaintSurfaceData* surface = paint->getSurface(uint32_t(channel), tile);
    const SmartReference<TextureResource> painted =
        paintTexture([](int x, int y) { return vec4(float(x) / kSide, 0.6f, float(y) / kSide, 0.7f); });
    // Not among the tool's tiles: its sets hold no texture of the painted tile.
    PaintingTileDesc elsewhereDesc;
    elsewhereDesc.width = elsewhereDesc.height = kEffectGpuTileSide;
    elsewhereDesc.tile = UDIMTile{1, 0};
    const std::vector<PaintingTile> elsewhere{PaintingTile(elsewhereDesc, true, project.get())};

    enum Want { Nothing, Under, Stack };
    const struct {
        const char* what;
        bool fullSize;
        uint32_t flags;
        bool compositing;
        bool setHasTile;
        bool emptySurface;
        Want want;
    } cases[] = {
        {"at full size: what lies under the layer", true, 0x200, true, true, false, Under},
        {"otherwise: the layer's result", false, 0x200, true, true, false, Stack},
        {"an empty surface at full size", true, 0x200, true, true, true, Under},
        {"an empty surface's result: what lies under it", false, 0x200, true, true, true, Stack},
        {"a thumbnail render", true, 0x204, true, true, false, Nothing},
        {"a render without sparse paths", true, 0x202, true, true, false, Nothing},
        {"no tool composite runs", true, 0x200, false, true, false, Nothing},
        {"no texture of the set for the tile", true, 0x200, true, false, false, Nothing},
        {"no texture of the set for the tile, result", false, 0x200, true, false, false, Nothing},
    };
    {
        // No channel: no set, no shape; the sets let go leave none.
        TransferPaintTool none;
        none.initializeChannelSets(*project, project->getPaintingTiles(), 0u, none.mStackSets, none.mStackShape);
        EXPECT_EQ(none.mStackShape, (std::array<int32_t, 2>{-1, -1}));
        none.initializeChannelSets(*project, project->getPaintingTiles(), 1u << channel, none.mStackSets,
                                   none.mStackShape);
        EXPECT_EQ(none.mStackShape, (std::array<int32_t, 2>{1, 1}));
        none.deleteChannelStackSets();
        EXPECT_EQ(none.mStackShape, (std::array<int32_t, 2>{-1, -1}));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        surface->buffer = c.emptySurface ? SmartReference<TextureResource>() : painted;
        ++surface->bufHash;
        TransferPaintTool tool;
        paintTheLayerWith(tool, *paint, channel);
        const std::vector<PaintingTile>& setTiles = c.setHasTile ? project->getPaintingTiles() : elsewhere;
        tool.initializeChannelSets(*project, setTiles, tool.mStrokeChannels, tool.mUnderStackSets,
                                   tool.mUnderStackShape);
        tool.initializeChannelSets(*project, setTiles, tool.mStrokeChannels, tool.mStackSets, tool.mStackShape);
        ASSERT_TRUE(tool.mUnderStackSets[channel] && tool.mStackSets[channel]);
        // The sets' UDIM shape, which the slots of their tiles are counted by.
        const std::array<int32_t, 2> shape{tool.mStackSets[channel]->getRows(),
                                           tool.mStackSets[channel]->getColumns()};
        EXPECT_EQ(tool.mStackShape, shape);
        EXPECT_EQ(tool.mUnderStackShape, shape);
        EXPECT_EQ(shape[1], c.setHasTile ? 1 : 2) << "tile (1, 0) lies in a second column";
        tool.mFullSizeRecomposite = c.fullSize;
        tool.mCompositing = c.compositing;
        {
            TransferToolInHand inHand(tool);
            renderForTheTool(*project, channel, c.flags, above);
        }
        EXPECT_EQ(tool.copied(uint32_t(channel), tile, true), c.want == Under);
        EXPECT_EQ(tool.copied(uint32_t(channel), tile, false), c.want == Stack);
        if (c.want == Nothing)
            continue;
        // What lies under the layer, and the stack up to it, composited by themselves.
        SmartReference<TextureResourceSet> expected = PaintStrokeTransferStack::compositeFrom(
            *project, c.want == Under ? paintLayer : above, channel, project->getPaintingTiles());
        ASSERT_TRUE(expected);
        TextureResource* got = c.want == Under ? tool.getChannelUnderStackTexture(uint32_t(channel), tile)
                                               : tool.getChannelStackTexture(uint32_t(channel), tile);
        ASSERT_TRUE(got);
        EXPECT_EQ(ChannelFormat(got->getDesc()).bits, 16);
        EXPECT_LE(largestStep(got, expected->at(tile)), 1.0f);
    }
    // The layer's channel buffer is what the tools composite into; a tile it has none of
    // gets a cleared one of the project's paint size; without a layer there is none.
    surface->buffer = painted;
    const auto hook = TransferPaintTool::TargetChannelBufferHook;
    TransferPaintTool::TargetChannelBufferHook = &PaintStrokeTransferStack::targetChannelBuffer;
    TransferPaintTool tool;
    paintTheLayerWith(tool, *paint, channel);
    EXPECT_EQ(tool.getFullCompositeChannelBuffer(tile, uint32_t(channel)), painted.get());
    surface->buffer = SmartReference<TextureResource>();
    TextureResource* made = tool.getTargetChannelBuffer(tile, uint32_t(channel));
    ASSERT_TRUE(made);
    EXPECT_NE(made, painted.get());
    EXPECT_EQ(made, paint->getChannelBuffer(uint32_t(channel), tile).get());
    const rux::TextureDesc wanted = project->getChannelTextureDesc(channel, tile, LayerProject::kUsePaint);
    EXPECT_EQ(made->getDesc().width, wanted.width);
    EXPECT_EQ(made->getDesc().format, wanted.format);
    tool.mStrokeTarget = nullptr;
    EXPECT_EQ(tool.getTargetChannelBuffer(tile, uint32_t(channel)), nullptr) << "the engine paints no layer here";
    TransferPaintTool::TargetChannelBufferHook = hook;
}

// The stack upkeep before and after the stroke first reaches `tile`: no stack texture
// before, a 16-bit one after (null, failing, when there is none).
TextureResource* reachTile(TransferPaintTool& tool, int32_t channel, const UDIMTile& tile)
{
    tool.updateChannelSets();
    EXPECT_EQ(tool.getChannelStackTexture(uint32_t(channel), tile), nullptr) << "the stroke reached no tile";
    tool.mStrokeTouchedTiles.insert(tile);
    tool.updateChannelSets();
    TextureResource* stack = tool.getChannelStackTexture(uint32_t(channel), tile);
    EXPECT_TRUE(stack && ChannelFormat(stack->getDesc()).bits == 16);
    return stack;
}

// With the layer source "Current Layer" a stroke's stack is the painted layer itself: a
// tile the stroke reaches gets its stack texture once, a copy of the layer's channel
// there (a later change of the layer leaves it: the stroke samples the paint as it
// started); a tile it has not reached gets none; without a target project nothing is
// made.
TEST_F(PaintStrokeTransferStackGpu, ACurrentLayerStrokesStackIsThePaintedLayerCopiedOnceATile)
{
    const int32_t channel = kEffectGpuAlbedo;
    const UDIMTile tile{0, 0};
    PaintSurfaceData* surface = paint->getSurface(uint32_t(channel), tile);
    const SmartReference<TextureResource> first =
        paintTexture([](int x, int y) { return vec4(float(x) / kSide, 0.25f, float(y) / kSide, 1.0f); });
    const SmartReference<TextureResource> later = paintTexture([](int, int) { return vec4(1, 0, 0, 1); });
    surface->buffer = first;
    const auto hook = TransferPaintTool::TargetChannelBufferHook;
    TransferPaintTool::TargetChannelBufferHook = &PaintStrokeTransferStack::targetChannelBuffer;
    TransferPaintTool tool;
    paintTheLayerWith(tool, *paint, channel);
    tool.mSelectFrom = TransferPaintTool::kSelectFromCurrentLayer;
    tool.updateChannelSets();
    EXPECT_FALSE(tool.mStackSets[size_t(channel)]) << "no target project";

    LayerPainter& engine = LayerPainter::engine();
    engine.setTarget(kSide, kSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    engine.setTargetOwner(SmartReference<Layer>(paintLayer));
    TextureResource* stack = reachTile(tool, channel, tile);
    ASSERT_TRUE(stack);
    EXPECT_LE(largestStep(stack, first.get()), 1.0f);
    EXPECT_EQ(tool.mStackShape, (std::array<int32_t, 2>{1, 1}));
    surface->buffer = later;
    tool.updateChannelSets();
    EXPECT_EQ(tool.getChannelStackTexture(uint32_t(channel), tile), stack) << "kept";
    EXPECT_LE(largestStep(stack, first.get()), 1.0f) << "not copied again";

    // A splot's source sticker brings the stacks up first: a new stroke's tile takes the
    // layer as it is then; a splot whose sticker is solved already leaves them be.
    tool.deleteChannelStackSets();
    std::vector<GPUSplot> splots(1);
    splots[0].stickers[UDIMTile{0, 0}] = SmartReference<StickerBuffer>(new StickerBuffer);
    tool.paintSrcSplotSticker({}, splots, 0, project->getPaintingTiles());
    EXPECT_EQ(tool.getChannelStackTexture(uint32_t(channel), tile), nullptr) << "its source is drawn";
    splots[0].stickers.clear();
    tool.paintSrcSplotSticker({}, splots, 0, project->getPaintingTiles());
    TextureResource* again = tool.getChannelStackTexture(uint32_t(channel), tile);
    ASSERT_TRUE(again);
    EXPECT_LE(largestStep(again, later.get()), 1.0f);
    engine.clearTarget();
    engine.setTargetOwner(SmartReference<Layer>());
    TransferPaintTool::TargetChannelBufferHook = hook;
}

// The root's children arranged for a case: the first (the fill), the painted layer (alone
// in a group blending by `groupBlend` with `group`), then `above`; the rest go.
void arrangePainted(Layer& root, const Layer* above, const SmartReference<Layer>& painted, bool group,
                    uint32_t groupBlend)
{
    auto& children = root.colorChildren;
    children.erase(std::remove_if(children.begin() + 1, children.end(),
                                  [&](const SmartReference<Layer>& l) { return l.get() != above; }),
                   children.end());
    if (!group) {
        children.insert(children.begin() + 1, painted);
        painted->parent = &root;
        return;
    }
    SmartReference<Layer> holder(new Layer);
    for (int32_t k = 0; k < kChannelCount; ++k)
        holder->blend[k] = groupBlend;
    holder->parent = &root;
    children.insert(children.begin() + 1, holder);
    holder->colorChildren.push_back(painted);
    painted->parent = holder.get();
}

// With the layer source "All Layers" at the project's full size a stroke's stack is the
// layers up to and including the painted one, composited as the stroke first reaches
// each tile (the stack upkeep before a dab's source): the painted layer hands its result
// over where it is the stack, and the tile is composited whole where a group keeps the
// layer apart; a layer above is left out. The stroke keeps what it took (a later change
// leaves it); a tile it has not reached gets none. While the viewport undersamples the
// upkeep composites nothing (the kept stack serves).
TEST_F(PaintStrokeTransferStackGpu, AnAllLayersStrokesStackIsCompositedAsTheStrokeFirstReachesEachTile)
{
    const int32_t channel = kEffectGpuAlbedo;
    const UDIMTile tile{0, 0};
    registerPaintLayerStroke();
    ASSERT_TRUE(TransferPaintTool::CompositeHook);
    Layer* root = project->getRootLayer();
    SmartReference<Layer> painted(paintLayer);
    Layer* above = addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                                  kEffectGpuBlendStandard, 0.5f);
    PaintSurfaceData* surface = paint->getSurface(uint32_t(channel), tile);
    surface->buffer = paintTexture([](int x, int y) { return vec4(float(x) / kSide, 0.3f, 0.8f, float(y) / kSide); });
    ++surface->bufHash;
    LayerPainter& engine = LayerPainter::engine();
    engine.setTarget(kSide, kSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    engine.setTargetOwner(SmartReference<Layer>(paintLayer));
    const struct {
        const char* what;
        bool group;
        bool handedOver;
    } cases[] = {
        {"a layer of the root", false, true},
        {"in a group blending by Multiply", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        arrangePainted(*root, above, painted, c.group, kBlendMultiply);
        TransferPaintTool tool;
        paintTheLayerWith(tool, *paint, channel);
        TextureResource* stack = reachTile(tool, channel, tile);
        ASSERT_TRUE(stack);
        EXPECT_EQ(tool.copied(uint32_t(channel), tile, false), c.handedOver);
        EXPECT_FALSE(tool.mCompositing);
        SmartReference<TextureResourceSet> afresh =
            PaintStrokeTransferStack::compositeFrom(*project, above, channel, project->getPaintingTiles());
        ASSERT_TRUE(afresh);
        PaintStrokeTransferStack::pad(*project, *afresh->at(tile), tile);
        EXPECT_LE(largestStep(stack, afresh->at(tile)), 1.0f) << "the stack up to the painted layer";

        // The fill below changes: the stroke goes on sampling what it took.
        auto* fill = dynamic_cast<EffectGpuSolidContent*>(root->colorChildren.front()->effect.get());
        ASSERT_TRUE(fill);
        const vec4 colour = fill->color;
        fill->color = vec4(0, 1, 0, 1);
        const SmartReference<TextureResourceSet> changed =
            PaintStrokeTransferStack::compositeFrom(*project, above, channel, project->getPaintingTiles());
        ASSERT_TRUE(changed);
        EXPECT_GT(largestStep(changed->at(tile), afresh->at(tile)), 1.0f) << "the change shows in a composite";
        tool.clearCopied();
        tool.updateChannelSets();
        EXPECT_EQ(tool.getChannelStackTexture(uint32_t(channel), tile), stack) << "kept";
        EXPECT_FALSE(tool.copied(uint32_t(channel), tile, false)) << "not composited again";
        EXPECT_LE(largestStep(stack, afresh->at(tile)), 1.0f);
        fill->color = colour;
    }
    arrangePainted(*root, above, painted, false, 0);

    // While the viewport undersamples the upkeep makes the stack texture and composites
    // nothing into it.
    undersampleBy2(*project, channel);
    TransferPaintTool undersampled;
    paintTheLayerWith(undersampled, *paint, channel);
    undersampled.mStrokeTouchedTiles = {tile};
    undersampled.updateChannelSets();
    EXPECT_FALSE(undersampled.copied(uint32_t(channel), tile, false));
    engine.clearTarget();
    engine.setTargetOwner(SmartReference<Layer>());
}

// A direction channel's layer is never blended over a kept under-stack (the compositor
// fades it in from a flat direction): where its result is the stack (a layer of the root,
// or in a Pass-Thru group at full opacity) the layer hands its result over as the
// compositor renders the channel, and where a group composites apart the tile is
// composited whole. An Albedo layer does the same at the project's full size and keeps
// its under-stack while the viewport undersamples. Each equals the stack composited
// afresh.
TEST_F(PaintStrokeTransferStackGpu, OnADirectionChannelTheLayerHandsItsResultOverWhereItIsTheStack)
{
    constexpr int32_t kNormal = 1;
    const UDIMTile tile{0, 0};
    Layer* root = project->getRootLayer();
    // The project paints Normal beside Albedo.
    project->channels = ChannelBitmask((1u << kEffectGpuAlbedo) | (1u << kNormal));
    root->channels = project->channels;
    rux::TextureDesc shown = ChannelFormat(4, 8, false).getTextureDesc(kSide, kSide, false, true);
    shown.loadStore = false;
    project->setChannelSet(kNormal, TextureResourceSet::create(TextureResource::create(shown, nullptr, 0, 1001)));
    SmartReference<Layer> painted(paintLayer);
    Layer* above = addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                                  kEffectGpuBlendStandard, 0.5f);
    const struct {
        const char* what;
        int32_t channel;
        bool group;
        uint32_t groupBlend;
        uint32_t handedOver, composited, underMade;
        uint32_t undersample = 1;
    } cases[] = {
        {"Normal, a layer of the root", kNormal, false, 0, 1, 0, 0},
        {"Normal, in a Pass-Thru group at full opacity", kNormal, true, kBlendPassThru, 1, 0, 0},
        {"Normal, in a group blending by Multiply", kNormal, true, kBlendMultiply, 0, 1, 0},
        {"Albedo, a layer of the root", kEffectGpuAlbedo, false, 0, 1, 0, 0},
        // Last: the project keeps undersampling.
        {"Albedo, a layer of the root, the viewport undersampling", kEffectGpuAlbedo, false, 0, 0, 0, 1, 2},
    };
    std::vector<PaintingTile> tiles = project->getPaintingTiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.undersample == 2)
            tiles = undersampleBy2(*project, c.channel);
        PaintSurfaceData* surface = paint->getSurface(uint32_t(c.channel), tile);
        surface->buffer = paintTexture([](int x, int y) { return vec4(float(x) / kSide, 0.3f, 0.8f, float(y) / kSide); });
        ++surface->bufHash;
        // The tree: the fill, the painted layer (alone in its group), the red.
        arrangePainted(*root, above, painted, c.group, c.groupBlend);
        PaintStrokeTransferStack kept;
        ASSERT_TRUE(kept.refresh(*project, *paintLayer, *paint, c.channel, tiles, above));
        EXPECT_EQ(kept.lastCounts().handedOver, c.handedOver);
        EXPECT_EQ(kept.lastCounts().composited, c.composited);
        EXPECT_EQ(kept.lastCounts().underMade, c.underMade);
        SmartReference<TextureResourceSet> afresh =
            PaintStrokeTransferStack::compositeFrom(*project, above, c.channel, tiles);
        ASSERT_TRUE(afresh && kept.stack());
        PaintStrokeTransferStack::pad(*project, *afresh->at(tile), tile);
        EXPECT_LE(largestStep(kept.stack()->at(tile), afresh->at(tile)), 1.0f);
        // A second refresh keeps what the first made.
        ASSERT_TRUE(kept.refresh(*project, *paintLayer, *paint, c.channel, tiles, above));
        EXPECT_EQ(kept.lastCounts().kept, 1u);
        EXPECT_LE(largestStep(kept.stack()->at(tile), afresh->at(tile)), 1.0f);
    }
    arrangePainted(*root, above, painted, false, 0);
}

// A mask base over the whole tile that varies inside every 4 x 4 block by up to `span`
// (none of it 0, so it is never kept as chunks).
SmartReference<TextureResource> blockyMaskTexture(float span)
{
    return paintTexture([span](int x, int y) {
        const float m = 0.1f + span * float((x * 7 + y * 3) % 16) / 15.0f;
        return vec4(m, m, m, 1.0f);
    });
}

TEST_F(PaintStrokeTransferStackGpu, TheMaskComesOverOnceATileAsBC4R8OrItsChunks)
{
    const int32_t channel = kEffectGpuAlbedo;
    const UDIMTile tile{0, 0};
    auto* mask = new TestMaskContent(vec4(1, 1, 1, 1));
    paintLayer->maskEffect = SmartReference<LayerEffect>(mask);
    // The mask as the compositor renders it for the layer.
    const auto renderedMask = [&]() {
        SmartReference<TextureResourceSet> masks;
        Compositor::Config config;
        config.flags = 0x2 | 0x200;
        config.usePaintFormat = 0;
        EXPECT_TRUE(compositor().renderMask(project->getPaintingTiles(), masks, *paintLayer, config));
        return masks ? SmartReference<TextureResource>(masks->at(tile)) : SmartReference<TextureResource>();
    };
    const uint8_t compressSwitch = LayerProject::perf[3];
    const struct {
        const char* what;
        SmartReference<TextureResource> base;
        bool compress;
        bool chunks;
        // How far a captured texel may lie from the mask, in 8-bit steps: half a step
        // for 8 bits, and for BC4 each block's span over its 7 steps on top.
        float bound;
    } cases[] = {
        {"a mask over the whole tile, compression on", blockyMaskTexture(0.8f), true, false,
         0.5f + 0.8f * 255.0f / 14.0f},
        {"compression off", blockyMaskTexture(0.8f), false, false, 0.5f},
        {"a mask 0 over whole chunks", partMaskTexture(0.6f), true, true, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerProject::perf[3] = c.compress ? 1 : 0;
        mask->texture = c.base;
        const SmartReference<TextureResource> rendered = renderedMask();
        ASSERT_TRUE(rendered);
        TransferPaintTool tool;
        paintTheLayerWith(tool, *paint, channel);
        tool.initializeChannelSets(*project, project->getPaintingTiles(), tool.mStrokeChannels,
                                   tool.mUnderStackSets, tool.mUnderStackShape);
        tool.mFullSizeRecomposite = true;
        tool.mCompositing = true;
        {
            TransferToolInHand inHand(tool);
            renderForTheTool(*project, channel, 0x200, nullptr);
        }
        const auto captured = tool.mTargetMasks.find(tile);
        ASSERT_NE(captured, tool.mTargetMasks.end());
        const TransferPaintTool::TargetMaskData& kept = captured->second;
        EXPECT_FALSE(kept.sparse) << "no sparse page texture in the render";
        EXPECT_EQ(bool(kept.chunks), c.chunks);
        EXPECT_EQ(bool(kept.mask), !c.chunks);
        if (kept.mask) {
            const uint8_t want = TransferPaintTool::targetMaskFormat(rendered->getDesc(), c.compress);
            EXPECT_EQ(int(kept.mask->getDesc().format), int(want));
            EXPECT_EQ(want == rux::PIXEL_FORMAT_BC4, c.compress);
            const SmartReference<TextureResource> texels = readableCopy(kept.mask->getTexture());
            const SmartReference<TextureResource> reference = readableCopy(rendered->getTexture());
            ASSERT_TRUE(texels && reference);
            const std::vector<float> a = paintStrokeTexturePixels(texels.get(), kSide, kSide);
            const std::vector<float> b = paintStrokeTexturePixels(reference.get(), kSide, kSide);
            ASSERT_EQ(a.size(), b.size());
            float worst = 0.0f;
            for (size_t i = 0; i < a.size(); i += 4)
                worst = std::max(worst, std::fabs(a[i] - b[i]) * 255.0f);
            EXPECT_LE(worst, c.bound + 0.01f);
        }
        // Once a tile: a second render keeps the captured mask.
        const TextureResource* first = kept.mask.get();
        const SparseTextureArray* firstChunks = kept.chunks.get();
        mask->color = vec4(0.5f, 0.5f, 0.5f, 1);
        {
            TransferToolInHand inHand(tool);
            renderForTheTool(*project, channel, 0x200, nullptr);
        }
        EXPECT_EQ(tool.mTargetMasks[tile].mask.get(), first);
        EXPECT_EQ(tool.mTargetMasks[tile].chunks.get(), firstChunks);
        mask->color = vec4(1, 1, 1, 1);
    }
    LayerProject::perf[3] = compressSwitch;

    // With a sparse page texture (a mask the layer's mask cache keeps sparse) both come
    // over, the page texture as it is.
    mask->texture = blockyMaskTexture(0.8f);
    const SmartReference<TextureResource> rendered = renderedMask();
    const SmartReference<TextureResource> pages = paintTexture([](int x, int) { return vec4(float(x % 2), 0, 0, 1); });
    ASSERT_TRUE(rendered && pages);
    TransferPaintTool tool;
    const TransferPaintTool::TargetMaskData both = tool.captureTargetMask(rendered->getTexture(), &pages->getTexture());
    ASSERT_TRUE(both.mask && both.sparse);
    EXPECT_EQ(int(both.sparse->getDesc().format), int(pages->getDesc().format));
    EXPECT_LE(largestStep(both.sparse.get(), pages.get()), 0.0f);
}

// The kept stack weighs the layer by its mask as captured: a BC4 mask differs from the
// mask by its compression's error, which bounds how far the merge may lie from the stack
// composited afresh; an R8 one by half a step of the mask.
TEST_F(PaintStrokeTransferStackGpu, AMaskKeptAsBC4WeighsTheLayerWithinItsCompressionError)
{
    const int32_t channel = kEffectGpuAlbedo;
    const UDIMTile tile{0, 0};
    auto* mask = new TestMaskContent(vec4(1, 1, 1, 1));
    paintLayer->maskEffect = SmartReference<LayerEffect>(mask);
    mask->texture = blockyMaskTexture(0.8f);
    // White over the blue fill: every texel's layer and under-stack differ by a whole step
    // in two components, so a mask's error shows in full.
    paint->getSurface(uint32_t(channel), tile)->buffer =
        paintTexture([](int, int) { return vec4(1.0f, 1.0f, 1.0f, 1.0f); });
    const uint8_t compressSwitch = LayerProject::perf[3];
    const struct {
        const char* what;
        bool compress;
        bool undersampled;
        uint8_t format;
        float bound;
    } cases[] = {
        // At the project's full size the layer hands its result over: no mask is kept.
        {"BC4 at the project's full size", true, false, rux::PIXEL_FORMAT_INVALID, 1.0f},
        // Then the fixture keeps undersampling. One step of rounding, and the mask's error
        // over the whole range.
        {"BC4 while the viewport undersamples", true, true, rux::PIXEL_FORMAT_BC4, 1.0f + 0.5f + 0.8f * 255.0f / 14.0f},
        {"compression off", false, true, rux::PIXEL_FORMAT_INVALID, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerProject::perf[3] = c.compress ? 1 : 0;
        if (c.undersampled)
            undersampleViewport();
        std::vector<PaintingTile> tiles = project->getPaintingTiles();
        for (PaintingTile& t : tiles)
            t.width = t.height = kEffectGpuTileSide;
        PaintStrokeTransferStack kept;
        ASSERT_TRUE(kept.refresh(*project, *paintLayer, *paint, channel, tiles, nullptr));
        EXPECT_EQ(kept.lastCounts().underMade, c.undersampled ? 1u : 0u);
        EXPECT_EQ(kept.lastCounts().handedOver, c.undersampled ? 0u : 1u);
        EXPECT_EQ(project->options.usampP, c.undersampled ? 2u : 1u) << "the undersample comes back";
        const auto captured = kept.tool().mTargetMasks.find(tile);
        if (c.undersampled) {
            ASSERT_NE(captured, kept.tool().mTargetMasks.end());
            ASSERT_TRUE(captured->second.mask);
            if (c.format != rux::PIXEL_FORMAT_INVALID)
                EXPECT_EQ(int(captured->second.mask->getDesc().format), int(c.format));
        } else {
            EXPECT_EQ(captured, kept.tool().mTargetMasks.end());
        }
        SmartReference<TextureResourceSet> afresh = PaintStrokeTransferStack::compositeFrom(*project, nullptr, channel, tiles);
        ASSERT_TRUE(afresh && kept.stack());
        PaintStrokeTransferStack::pad(*project, *afresh->at(tile), tile);
        const float step = largestStep(kept.stack()->at(tile), afresh->at(tile));
        EXPECT_LE(step, c.bound);
        kept.release();
    }
    LayerProject::perf[3] = compressSwitch;
}

// A paint layer inside a layer's mask paints the mask channel: an "All Layers" stroke
// there samples the mask it lies in, up to it (the mask base, a grey of 0.3, with the
// painted layer's 0.8 at half coverage laid over it: 0.55, and 0.65 once the base is
// 0.5), never what a mask layer
// above it lays (an opaque 0.1) nor the tree's mask-channel composite. Whether the
// painted layer is the top of the mask or not, and whether the stack is kept or made at
// the stroke. Painting the layer's own mask base, the stack is the base alone.
TEST_F(PaintStrokeTransferStackGpu, AStrokeInAMaskSamplesTheMaskUpToThePaintedLayer)
{
    constexpr int32_t kMask = 0;
    auto* base = new TestMaskContent(vec4(0.3f, 0.3f, 0.3f, 1));
    paintLayer->maskEffect = SmartReference<LayerEffect>(base);
    SmartReference<EffectPaint> maskPaint(new EffectPaint());
    SmartReference<Layer> painted(new Layer);
    maskPaint->setOwner(painted.get());
    painted->effect = maskPaint;
    painted->parent = paintLayer;
    // A layer of a mask stack composites the mask channel alone.
    painted->channels = ChannelBitmask(1u);
    SmartReference<Image> grey = Image::create(ImageDesc(kSide, kSide, ImageFormat::RG16), "mask paint");
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            auto* p = reinterpret_cast<uint16_t*>(grey->getData() + size_t(y) * grey->getRowSize()) + x * 2;
            p[0] = uint16_t(std::lround(0.8 * 65535.0));
            p[1] = uint16_t(std::lround(0.5 * 65535.0));
        }
    rux::TextureDesc desc = ChannelFormat(2, 16, false).getTextureDesc(kSide, kSide, false, true);
    desc.loadStore = false;
    PaintSurfaceData* surface = maskPaint->getSurface(uint32_t(kMask), UDIMTile{0, 0});
    surface->buffer = TextureResource::create(desc, grey, 0, 1001);
    ++surface->bufHash;
    SmartReference<Layer> top(new Layer);
    top->effect = SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.1f, 0.1f, 0.1f, 1)));
    top->parent = paintLayer;
    top->channels = ChannelBitmask(1u);
    const struct {
        const char* what;
        bool topAbove;  // the opaque 0.1 lies above the painted layer in the mask
    } cases[] = {{"the painted layer on top of the mask", false}, {"under another mask layer", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        paintLayer->maskChildren = {painted};
        if (c.topAbove)
            paintLayer->maskChildren.push_back(top);
        EXPECT_EQ(PaintStrokeTransferStack::maskStackOwner(*painted), paintLayer);
        bool inStack = false;
        const Layer* above = PaintStrokeTransferStack::layerAbove(*painted, inStack);
        EXPECT_TRUE(inStack);
        EXPECT_EQ(above, c.topAbove ? top.get() : nullptr);
        PaintStrokeTransferStack kept;
        // The base 0.3, then 0.5 (0.65 with the painted layer over it): the kept stack
        // follows the mask under the painted layer.
        for (const float under : {0.3f, 0.5f}) {
            SCOPED_TRACE(under);
            base->color = vec4(under, under, under, 1);
            const float want = under + 0.5f * (0.8f - under);
            ASSERT_TRUE(kept.refresh(*project, *painted, *maskPaint, kMask, project->getPaintingTiles(), above));
            const SmartReference<TextureResourceSet> made = PaintStrokeTransferStack::compositeFrom(
                *project, above, kMask, project->getPaintingTiles(), painted.get());
            ASSERT_TRUE(kept.stack() && made);
            for (TextureResource* stack : {kept.stack()->at(UDIMTile{0, 0}), made->at(UDIMTile{0, 0})}) {
                const std::vector<float> texels = paintStrokeTexturePixels(stack, kSide, kSide);
                ASSERT_FALSE(texels.empty());
                for (int x : {5, kSide / 2, kSide - 3})
                    EXPECT_NEAR(texels[(size_t(kSide / 2) * kSide + size_t(x)) * 4], want, 1.5f / 255.0f)
                        << "texel " << x;
            }
        }
    }
    EXPECT_EQ(PaintStrokeTransferStack::maskStackOwner(*paintLayer), nullptr);

    // The layer's own mask base painted: the bottom of its mask, which the mask layers
    // composite over after it. Its stack is the base alone (the 0.8), not the top's 0.1.
    SmartReference<EffectPaint> basePaint(new EffectPaint());
    basePaint->setOwner(paintLayer);
    PaintSurfaceData* baseSurface = basePaint->getSurface(uint32_t(kMask), UDIMTile{0, 0});
    baseSurface->buffer = surface->buffer;
    ++baseSurface->bufHash;
    paintLayer->maskEffect = basePaint;
    paintLayer->maskChildren = {top};
    EXPECT_EQ(PaintStrokeTransferStack::maskStackOwner(*paintLayer, basePaint.get()), paintLayer);
    bool inStack = false;
    const Layer* above = PaintStrokeTransferStack::layerAbove(*paintLayer, inStack);
    PaintStrokeTransferStack kept;
    ASSERT_TRUE(kept.refresh(*project, *paintLayer, *basePaint, kMask, project->getPaintingTiles(), above));
    ASSERT_TRUE(kept.stack());
    const std::vector<float> texels = paintStrokeTexturePixels(kept.stack()->at(UDIMTile{0, 0}), kSide, kSide);
    ASSERT_FALSE(texels.empty());
    for (int x : {5, kSide / 2, kSide - 3})
        EXPECT_NEAR(texels[(size_t(kSide / 2) * kSide + size_t(x)) * 4], 0.8f, 1.5f / 255.0f) << "texel " << x;
}

}  // namespace
}  // namespace qorv::testing
