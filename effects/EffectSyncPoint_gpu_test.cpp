// On the device: a sync-point layer hands every channel on unchanged, and its maps
// follow the project's tiles.
#include "effects/EffectSyncPoint.h"
#include "effects/SyncPoint.h"

#include "effects/EffectGpuTestSupport.h"

namespace qorv::testing {
namespace {

class EffectSyncPointGpu : public EffectProjectGpu {};

TEST_F(EffectSyncPointGpu, PassesEveryTexelThroughExactly)
{
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.2f, 0.4f, 0.6f, 0.5f))),
                   kEffectGpuBlendStandard, 1.0f);
    const std::array<int, 4> before = compositeAlbedoTexel();
    Layer* layer = addEffectLayer(SmartReference<LayerEffect>(new EffectSyncPoint()), kEffectGpuBlendStandard, 1.0f);
    layer->syncPoint = SmartReference<LayerEffect>(new SyncPoint(layer));
    EXPECT_EQ(compositeAlbedoTexel(), before);
}

TEST_F(EffectSyncPointGpu, MapsFollowTheProjectsTiles)
{
    Layer* layer = addEffectLayer(SmartReference<LayerEffect>(new EffectSyncPoint()), kEffectGpuBlendStandard, 1.0f);
    SmartReference<SyncPoint> sync(new SyncPoint(layer));
    layer->syncPoint = sync;
    const PaintingTile& tile = project->paintingTiles.at(0);
    sync->validateSyncResource(tile, INPUT_CURVATURE);
    ASSERT_TRUE(sync->syncMaps[INPUT_CURVATURE]);
    TextureResource* first = sync->syncMaps[INPUT_CURVATURE]->at(tile.tile);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTexture().getDesc().width, kEffectGpuTileSide);
    EXPECT_TRUE(first->getFlags() & SyncPoint::kSyncTextureFlag);
    ASSERT_TRUE(sync->intermediateMaps[INPUT_CURVATURE]);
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
    second.width = second.height = 32;
    second.tile = UDIMTile{1, 0};
    project->paintingTiles.push_back(PaintingTile(second, true, project.get()));
    sync->validateSyncResource(project->paintingTiles[1], INPUT_CURVATURE);
    EXPECT_NE(sync->syncMaps[INPUT_CURVATURE].get(), set.get());
    EXPECT_NE(sync->syncMaps[INPUT_CURVATURE]->at(UDIMTile{1, 0}), nullptr);
    EXPECT_NE(sync->intermediateMaps[INPUT_CURVATURE]->at(UDIMTile{1, 0}), nullptr);
}

}  // namespace
}  // namespace qorv::testing
