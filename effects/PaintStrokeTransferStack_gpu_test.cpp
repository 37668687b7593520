// The stack kept for "All Layers" clone and smudge strokes, on the device: after each
// change it equals the stack composited afresh, whether it was brought up to date by the
// blend of the painted layer over its kept under-stack or composited whole.

#include "effects/PaintStrokeTransferStack.h"

#include "effects/EffectPaintStroke.h"
#include "effects/EffectPaintTestSupport.h"
#include "core/Hash.h"
#include "paint/transfer/TransferMergePass.h"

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
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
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
            ASSERT_TRUE(kept.refresh(*project, *paintLayer, *paint, channel, project->getPaintingTiles(), above));
            // Elsewhere each change composites the tile whole.
            const bool unchanged = step.merging.kept != 0 || (step.maskOnly && layout.masked == NoMask);
            const PaintStrokeTransferStack::Counts want =
                unchanged ? PaintStrokeTransferStack::Counts{1, 0, 0, 0}
                          : layout.merges ? step.merging : PaintStrokeTransferStack::Counts{0, 0, 0, 1};
            EXPECT_EQ(kept.lastCounts().merged, want.merged);
            EXPECT_EQ(kept.lastCounts().underMade, want.underMade);
            EXPECT_EQ(kept.lastCounts().composited, want.composited);
            EXPECT_EQ(kept.lastCounts().kept, want.kept);
            EXPECT_TRUE(kept.serves(*project, *paintLayer, channel));
            masksAsChunks += kept.lastCounts().masksAsChunks;

            SmartReference<TextureResourceSet> afresh =
                PaintStrokeTransferStack::compositeFrom(*project, above, channel, project->getPaintingTiles());
            ASSERT_TRUE(afresh && kept.stack());
            PaintStrokeTransferStack::pad(*project, *afresh->at(UDIMTile{0, 0}), UDIMTile{0, 0});
            EXPECT_LE(largestStep(kept.stack()->at(UDIMTile{0, 0}), afresh->at(UDIMTile{0, 0})), 1.0f);

            // Where the groups above keep the layer apart, the plain blend would be wrong.
            if (!layout.merges && !unchanged) {
                SmartReference<TextureResourceSet> under =
                    PaintStrokeTransferStack::compositeFrom(*project, paintLayer, channel, project->getPaintingTiles());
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
        EXPECT_EQ(masksAsChunks, layout.masked == PartMask ? 2u : 0u) << "first made and after its change";
    }
}

// On two UDIM tiles each keeps what it was made from: a change to the painted layer on
// one tile blends that tile again and keeps the other as it was.
TEST_F(PaintStrokeTransferStackGpu, EachTileIsBroughtUpToDateByItself)
{
    const int32_t channel = kEffectGpuAlbedo;
    project->options.tmode = LayerProject::kTileModeUDIM;
    PaintingTileDesc desc;
    desc.width = desc.height = kEffectGpuTileSide;
    project->paintingTiles.clear();
    TextureResourceSet::TextureList textures;
    for (const int u : {0, 1}) {
        desc.tile = UDIMTile{u, 0};
        project->paintingTiles.emplace_back(desc, true, project.get());
        rux::TextureDesc shown = ChannelFormat(4, 8, false).getTextureDesc(kSide, kSide, false, true);
        shown.loadStore = false;
        textures.push_back(TextureResource::create(shown, nullptr, 0, desc.tile.toUDIMIndex()));
        paint->getSurface(uint32_t(channel), desc.tile)->buffer = paintTexture([u](int x, int y) {
            return vec4(float(u), float(x) / kSide, float(y) / kSide, 0.5f);
        });
    }
    project->setChannelSet(channel, TextureResourceSet::create(textures));
    const std::vector<PaintingTile>& tiles = project->getPaintingTiles();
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

}  // namespace
}  // namespace qorv::testing
