// On the device (lavapipe): the source paint buffers and the composite programs a dab
// draws with are its tool's: the clone's dabs fill the clone stamp's (the smudge's would
// fill the smudge tool's), whichever stroke lays them. Strokes of other map sides share them
// without disturbing one another's copies; the memory report counts them; a stroke's end
// lets the buffers go.
#include "paint/transfer/TransferStickerComposite.h"

#include "geometry/ProjectVRAMDetails.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestScene;

constexpr uint32_t kTile = 64;

using TransferPaintBuffersGpu = rux::test::GpuTest;

// A white stack copied from the plane's left into black: one dab of `composite` into a
// fresh target, read back.
std::vector<uint16_t> cloneDabOnce(TransferStickerComposite& composite, GBufferTestScene& scene)
{
    std::vector<float> unused;
    const SmartReference<TextureResource> stack =
        transfer_test::makeTexture(kTile, transfer_test::whiteThenBlack(kTile), unused);
    const auto black = [](int, int, float* v) { v[0] = v[1] = v[2] = 0.0f, v[3] = 1.0f; };
    const SmartReference<TextureResource> before = transfer_test::makeTexture(kTile, black, unused);
    const SmartReference<TextureResource> target = transfer_test::makeTexture(kTile, black, unused, true);
    const matrix& world = scene.object->getWorldTransform();
    SmartReference<StickerBuffer> source =
        transfer_test::cloneSticker(transfer_test::planeSticker(scene, 0.25f, 0.5f, 0.2f), world);
    SmartReference<StickerBuffer> brush =
        transfer_test::cloneSticker(transfer_test::planeSticker(scene, 0.75f, 0.5f, 0.2f), world);
    if (!stack || !before || !target || !source || !brush ||
        !composite.cloneDab(*source, *brush, stack->getTexture(), before->getTexture(), target->getTexture(), 0, 0,
                            1.0f, 1.0f))
        return {};
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
    if (!back || back->getDataSize() < size_t(kTile) * kTile * 8)
        return {};
    const auto* texels = reinterpret_cast<const uint16_t*>(back->getData());
    return std::vector<uint16_t>(texels, texels + size_t(kTile) * kTile * 4);
}

float countedTextures(const TransferPaintTool& tool)
{
    float count = 0.0f;
    tool.getVRAMUsage(count, [](const rux::Texture&) { return 1.0f; });
    return count;
}

TEST_F(TransferPaintBuffersGpu, EachToolsDabsDrawWithItsOwnBuffersAndProgramsWhichGoWithTheStroke)
{
    CloneStampTool::instance() = CloneStampTool();
    CloneStampTool& clone = CloneStampTool::instance();
    TransferPaintTool& base = clone;
    GBufferTestScene scene({transfer_test::kPlaneFace}, kTile, kTile);

    TransferStickerComposite first;
    const std::vector<uint16_t> alone = cloneDabOnce(first, scene);
    ASSERT_FALSE(alone.empty());
    ASSERT_TRUE(clone.mSrcUVTexture && clone.mSrcIdTexture);
    EXPECT_EQ(first.sourceMap(), clone.mSrcUVTexture.get());
    EXPECT_EQ(clone.mSrcUVTexture->getDesc().width, TransferStickerComposite::kDefaultMapSide);
    ASSERT_EQ(clone.mCompositeShaders.size(), 1u);
    EXPECT_EQ(clone.mCompositeShaders.begin()->first, first.lastCompositeVariant());
    EXPECT_EQ(countedTextures(base), 2.0f) << "the source map and its border data";
    ProjectVRAMDetails details;
    base.collectVRAMDetails(&details);
    EXPECT_GT(details.categoryBytes[TransferPaintTool::kVRAMCategoryCloneOverhead], 0u);

    // Another stroke's map of another side takes the tool's buffers; the first stroke's
    // next dab makes them at its own side again and copies as it did alone.
    TransferStickerComposite second;
    second.setMapSide(kTile);
    ASSERT_FALSE(cloneDabOnce(second, scene).empty());
    EXPECT_EQ(clone.mSrcUVTexture->getDesc().width, kTile);
    EXPECT_EQ(clone.mCompositeShaders.size(), 1u) << "one program for both strokes' variant";
    EXPECT_EQ(cloneDabOnce(first, scene), alone);
    EXPECT_EQ(clone.mSrcUVTexture->getDesc().width, TransferStickerComposite::kDefaultMapSide);

    // The smudge's dabs draw with the smudge tool's.
    TransferStickerComposite smudge;
    smudge.setTool(TransferStickerComposite::Tool::Smudge);
    EXPECT_EQ(&smudge.paintTool(), &SmudgeTool::instance());
    EXPECT_EQ(&first.paintTool(), &clone);

    // The stroke's end lets the clone's buffers go; its programs stay for the next.
    base.finishStrokeInternal(false);
    EXPECT_FALSE(clone.mSrcUVTexture || clone.mSrcIdTexture || clone.mSrcUpTexture);
    EXPECT_EQ(countedTextures(base), 0.0f);
    EXPECT_EQ(clone.mCompositeShaders.size(), 1u);
    EXPECT_EQ(cloneDabOnce(first, scene), alone) << "made again for the next stroke";
    CloneStampTool::instance() = CloneStampTool();
}

}  // namespace
}  // namespace qorv
