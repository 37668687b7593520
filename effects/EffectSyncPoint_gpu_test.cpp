// On the device: a sync-point layer hands every channel on unchanged, and its maps
// follow the project's tiles.
#include "effects/EffectSyncPoint.h"
#include "effects/SyncPoint.h"

#include "effects/EffectGpuTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qorv::testing {
namespace {

class EffectSyncPointGpu : public EffectProjectGpu {};

TEST_F(EffectSyncPointGpu, PassesEveryTexelThroughExactly)
{
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.2f, 0.4f, 0.6f, 0.5f))),
                   kEffectGpuBlendStandard, 1.0f);
    // The expected value is a texel this same project rendered without the sync point, not a
    // computed colour, so blending and rounding to the channel's format cancel out and the
    // comparison can be exact.
    const std::array<int, 4> before = compositeAlbedoTexel();
    Layer* layer = addEffectLayer(SmartReference<LayerEffect>(new EffectSyncPoint()), kEffectGpuBlendStandard, 1.0f);
    // The layer carries two effects: the EffectSyncPoint it was created with and a SyncPoint in
    // its syncPoint slot, which is built with the layer it serves, so the layer has to exist
    // first.
    layer->syncPoint = SmartReference<LayerEffect>(new SyncPoint(layer));
    EXPECT_EQ(compositeAlbedoTexel(), before);
}

// Every texel of Normal, Albedo and a 16-bit Roughness passes the sync point unchanged,
// over a pattern with a different value in each texel and component.
TEST_F(EffectSyncPointGpu, PassesEveryChannelsPatternThroughExactly)
{
    const struct {
        const char* name;
        int32_t channel;
        ChannelFormat format;
    } cases[] = {
        {"normal", 1, ChannelFormat(4, 8, false)},
        {"albedo", kEffectGpuAlbedo, ChannelFormat(4, 8, false)},
        {"rough", 5, ChannelFormat(1, 16, false)},
    };
    uint32_t all = 0;
    for (const auto& c : cases) {
        // Collects one bit per case, so the project and its root layer cover exactly the channels
        // compared below; a channel added to the table is then composited without another edit.
        all |= 1u << c.channel;
        rux::TextureDesc desc = c.format.getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
        desc.loadStore = false;
        project->setChannelSet(c.channel, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    }
    project->channels = ChannelBitmask(all);
    project->getRootLayer()->channels = project->channels;

    std::vector<uint8_t> bgra(size_t(kEffectGpuTileSide) * kEffectGpuTileSide * 4);
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            // Texels lie row by row, four bytes each. Texel x = 3, y = 2 gets 12, 8, (21 + 26) &
            // 255 = 47 and 255; full alpha keeps the values from being mixed with what lies
            // beneath.
            uint8_t* p = &bgra[(size_t(y) * kEffectGpuTileSide + x) * 4];
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t((x * 7 + y * 13) & 255), p[3] = 255;
        }
    SmartReference<TextureResource> pattern = testing::effectGpuPatternTexture(bgra);
    ASSERT_TRUE(pattern);
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuTextureContent(pattern)), kEffectGpuBlendStandard, 1.0f);

    // Both runs go through this one sequence: mark the channels changed, gather, render, then
    // download. The images come back in the order of the cases table, which lets the loop below
    // pair them by index.
    auto composite = [&]() {
        project->contentChanged(project->channels);
        compositor().gather(project->channels, true, 0);
        compositor().render(nullptr, Compositor::Config());
        std::vector<SmartReference<Image>> images;
        for (const auto& c : cases)
            images.push_back(LayerPaintSupport::downloadTexture(project->getChannelSet(c.channel)->at(UDIMTile{}), false));
        return images;
    };
    // Downloaded before the sync layer is added, because the second run renders into the same
    // channel sets.
    const std::vector<SmartReference<Image>> before = composite();
    Layer* layer = addEffectLayer(SmartReference<LayerEffect>(new EffectSyncPoint()), kEffectGpuBlendStandard, 1.0f);
    layer->syncPoint = SmartReference<LayerEffect>(new SyncPoint(layer));
    const std::vector<SmartReference<Image>> after = composite();
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(before[i] && after[i]) << cases[i].name;
        const size_t bytes = size_t(before[i]->getRowSize()) * kEffectGpuTileSide;
        // The length of the comparison is taken from the first image, so equal row sizes must be
        // established before memcmp reads the second.
        ASSERT_EQ(after[i]->getRowSize(), before[i]->getRowSize()) << cases[i].name;
        EXPECT_EQ(std::memcmp(after[i]->getData(), before[i]->getData(), bytes), 0) << cases[i].name;
        // Unset, the variable yields null and no files are written; the comparison does not depend
        // on it.
        if (folder) {
            const std::string base = std::string(folder) + "/fx_sync_" + cases[i].name;
            EXPECT_TRUE(ImageLoader::writeFile(before[i].get(), (base + "_in.png").c_str())) << cases[i].name;
            EXPECT_TRUE(ImageLoader::writeFile(after[i].get(), (base + "_out.png").c_str())) << cases[i].name;
        }
    }
}

TEST_F(EffectSyncPointGpu, MapsFollowTheProjectsTiles)
{
    Layer* layer = addEffectLayer(SmartReference<LayerEffect>(new EffectSyncPoint()), kEffectGpuBlendStandard, 1.0f);
    SmartReference<SyncPoint> sync(new SyncPoint(layer));
    layer->syncPoint = sync;
    // A reference into the project's vector, so it sees the resize below, but push_back may move
    // the elements; after that the test indexes paintingTiles again.
    const PaintingTile& tile = project->paintingTiles.at(0);
    sync->validateSyncResource(tile, INPUT_CURVATURE);
    ASSERT_TRUE(sync->syncMaps[INPUT_CURVATURE]);
    // A raw pointer that the set owns. It is compared only while the size is unchanged; after the
    // resize the test looks at widths, as a new texture could reuse the address.
    TextureResource* first = sync->syncMaps[INPUT_CURVATURE]->at(tile.tile);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTexture().getDesc().width, kEffectGpuTileSide);
    EXPECT_TRUE(first->getFlags() & SyncPoint::kSyncTextureFlag);
    ASSERT_TRUE(sync->intermediateMaps[INPUT_CURVATURE]);
    // This reference keeps the first set alive to the end, so its address cannot be reused and the
    // last pointer comparison truly tells a new set from the old one.
    const SmartReference<TextureResourceSet> set = sync->syncMaps[INPUT_CURVATURE];

    sync->validateSyncResource(tile, INPUT_CURVATURE);
    EXPECT_EQ(sync->syncMaps[INPUT_CURVATURE]->at(tile.tile), first) << "the same size keeps the texture";

    // A resized tile gets new textures in both sets; the set stays.
    project->paintingTiles[0].width = project->paintingTiles[0].height = 32;
    sync->validateSyncResource(project->paintingTiles[0], INPUT_CURVATURE);
    EXPECT_EQ(sync->syncMaps[INPUT_CURVATURE].get(), set.get());
    TextureResource* resized = sync->syncMaps[INPUT_CURVATURE]->at(tile.tile);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->getTexture().getDesc().width, 32u);
    EXPECT_EQ(sync->intermediateMaps[INPUT_CURVATURE]->at(tile.tile)->getTexture().getDesc().width, 32u);

    // Another tile count rebuilds both sets.
    PaintingTileDesc second;
    // The same 32 as the resized first tile, so size alone gives no reason for the rebuild.
    second.width = second.height = 32;
    second.tile = UDIMTile{1, 0};
    project->paintingTiles.push_back(PaintingTile(second, true, project.get()));
    sync->validateSyncResource(project->paintingTiles[1], INPUT_CURVATURE);
    EXPECT_NE(sync->syncMaps[INPUT_CURVATURE].get(), set.get());
    EXPECT_NE(sync->syncMaps[INPUT_CURVATURE]->at(UDIMTile{1, 0}), nullptr);
    EXPECT_NE(sync->intermediateMaps[INPUT_CURVATURE]->at(UDIMTile{1, 0}), nullptr);
}

// Composited with the sync flag, the sync point captures the Normal channel (over a
// flat baked normal map: the same normals) and derives its maps, which are then current.
TEST_F(EffectSyncPointGpu, CapturesTheNormalsBeneathWhenAskedToSync)
{
    const uint32_t channels = (1u << kEffectGpuAlbedo) | (1u << 1);
    project->channels = ChannelBitmask(channels);
    project->getRootLayer()->channels = project->channels;
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
    desc.loadStore = false;
    project->setChannelSet(1, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    // Decodes to (0.4, 0, 0.7) with a length of about 0.806. Not being a unit vector, it shows
    // whether the capture renormalises: the expected texel is about (0.748, 0.5, 0.934).
    const vec4 tilted(0.7f, 0.5f, 0.85f, 1.0f);
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(tilted)), kEffectGpuBlendStandard, 1.0f);
    Layer* layer = addEffectLayer(SmartReference<LayerEffect>(new EffectSyncPoint()), kEffectGpuBlendStandard, 1.0f);
    SmartReference<SyncPoint> sync(new SyncPoint(layer));
    layer->syncPoint = sync;

    // An ordinary composite records nothing for the sync point.
    project->contentChanged(ChannelBitmask(channels));
    compositor().gather(ChannelBitmask(channels), true, 0);
    compositor().render(nullptr, Compositor::Config());
    EXPECT_FALSE(sync->syncMaps[INPUT_NORMAL]);
    EXPECT_FALSE(sync->isUpToDate());

    // The project is marked changed and gathered again; the one difference from the composite
    // above is the flag in the config.
    project->contentChanged(ChannelBitmask(channels));
    compositor().gather(ChannelBitmask(channels), true, 0);
    Compositor::Config withSync;
    withSync.flags = EffectSyncPoint::kSyncUpdateFlag;
    compositor().render(nullptr, withSync);
    ASSERT_TRUE(sync->syncMaps[INPUT_NORMAL]);
    TextureResource* normal = sync->syncMaps[INPUT_NORMAL]->at(UDIMTile{0, 0});
    ASSERT_NE(normal, nullptr);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(normal, false);
    ASSERT_TRUE(back);
    // The captured normal is the composited one, renormalised, in 16 bits.
    const double dx = 2.0 * tilted.x - 1.0, dy = 2.0 * tilted.y - 1.0, dz = 2.0 * tilted.z - 1.0;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Row 7, texel 5, at 8 bytes per texel for four 16-bit components. The content is one solid
    // colour, so the position itself does not matter.
    const uint16_t* texel = reinterpret_cast<const uint16_t*>(back->getData() + 7 * back->getRowSize() + 5 * 8);
    const double expected[3] = {dx / length * 0.5 + 0.5, dy / length * 0.5 + 0.5, dz / length * 0.5 + 0.5};
    // The channel below holds 8 bits, in steps of about 0.004, so a tolerance near the 16-bit step
    // would fail; 0.01 leaves room for that rounding.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(texel[c] / 65535.0, expected[c], 0.01) << c;
    EXPECT_TRUE(sync->isUpToDate()) << "the derived maps were brought up to date";
    EXPECT_TRUE(sync->syncMaps[INPUT_CURVATURE] && sync->syncMaps[INPUT_HEIGHT] && sync->syncMaps[INPUT_AO]);
}

}  // namespace
}  // namespace qorv::testing
