// The scene structure's transparency tables, without a device: one index word and one
// sample entry a traced sub-mesh, then the further layers of the layered ones.

#include "render/SceneAccelerationStructure.h"

#include "render/SceneRenderTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

TEST(SceneTransparencyTables, EntriesFollowTheIndicesThenTheFurtherLayers)
{
    MeshRenderable renderable;
    SmartReference<SceneAccelerationStructure> scene =
        SceneAccelerationStructure::createSoftware(nullptr, {&renderable}, {});
    ASSERT_TRUE(scene);

    // Material 0: one cutout layer. Material 1: three visible layers, its base at 1 and
    // its further layers at 2 (layer step 1 from the base) and 3.
    std::vector<TransparencyDesc> descriptors(4);
    descriptors[0].kind = 1;
    descriptors[0].textureIndex = 5;
    descriptors[0].cutoff = 0.75f;
    descriptors[1].kind = 2;
    descriptors[1].textureIndex = 6;
    descriptors[1].visibleLayerCount = 3;
    descriptors[1].layerStep = 1;
    for (uint32_t i = 2; i < 4; ++i) {
        descriptors[i].layer = i - 1;
        descriptors[i].textureIndex = 5 + i;
        descriptors[i].blendMode = i;
        descriptors[i].layerStep = i == 2 ? 1 : 0;
    }
    const std::vector<int32_t> indices = {1, -1, 0, 7, 1};
    ASSERT_TRUE(scene->updateTransparency(descriptors, indices, -1));

    const TransparencyDesc fallback;
    const std::vector<const TransparencyDesc*> entries = {
        &descriptors[1], &fallback, &descriptors[0], &fallback, &descriptors[1],  // one a sub-mesh
        &descriptors[2], &descriptors[3],                                        // the first layered one's
        &descriptors[2], &descriptors[3]};                                       // the second's
    // A layered base points at its first further entry, counted from itself.
    const uint32_t next[] = {5, 0, 0, 0, 7 - 4, 0, 0, 0, 0};
    const std::vector<uint64_t>& stream = scene->getSampleDescStream();
    ASSERT_EQ(stream.size(), entries.size() * 2);
    for (size_t e = 0; e < entries.size(); ++e) {
        const TransparencyDesc::Encoded want = entries[e]->encodeSampleDesc(next[e]);
        EXPECT_EQ(stream[e * 2], want.low) << "entry " << e;
        EXPECT_EQ(stream[e * 2 + 1], want.high) << "entry " << e;
    }
    const std::vector<uint32_t> words = {descriptors[1].encodeIndexWord(2), fallback.encodeIndexWord(0),
                                         descriptors[0].encodeIndexWord(1), fallback.encodeIndexWord(0),
                                         descriptors[1].encodeIndexWord(2)};
    EXPECT_EQ(scene->getTransparencyWords(), words);

    // An override replaces every kind but "blended" (0).
    descriptors[2].kind = 0;
    ASSERT_TRUE(scene->updateTransparency(descriptors, {0, 2, -1}, 2));
    EXPECT_EQ(scene->getTransparencyWords()[0] >> 16 & 0x3FFF, 2u);
    EXPECT_EQ(scene->getTransparencyWords()[1] >> 16 & 0x3FFF, 0u);

    // Further layers stepping past the descriptors are defaults.
    descriptors[1].layerStep = 9;
    ASSERT_TRUE(scene->updateTransparency(descriptors, {1}, -1));
    ASSERT_EQ(scene->getSampleDescStream().size(), 6u);
    for (size_t e = 1; e < 3; ++e) {
        EXPECT_EQ(scene->getSampleDescStream()[e * 2], fallback.encodeSampleDesc(0).low);
        EXPECT_EQ(scene->getSampleDescStream()[e * 2 + 1], fallback.encodeSampleDesc(0).high);
    }

    scene->clearTransparency();
    EXPECT_TRUE(scene->getTransparencyWords().empty());
    EXPECT_TRUE(scene->getSampleDescStream().empty());
}

}  // namespace
}  // namespace qorv
