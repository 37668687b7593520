// On the device (lavapipe): a smudge stroke whose dabs reuse one wider sticker solves a
// few stickers where a pair per dab solves two a dab, and drags the paint as the pairs
// do, mirror-symmetric about its path; a dab wider than the sticker was made for solves
// anew.
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/SmudgeTool.h"

#include "paint/TransferToolSettings.h"

#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestScene;
using SmudgeStickerReuseGpu = rux::test::GpuTest;

constexpr uint32_t kReuseSide = 64;

struct Smeared {
    std::vector<float> red;
    int solves = 0;
};

Smeared reuseSmear(const std::vector<StrokePoint>& drag, bool reuse)
{
    std::vector<float> edge;
    const SmartReference<TextureResource> tile =
        transfer_test::makeTexture(kReuseSide, transfer_test::whiteThenBlack(kReuseSide), edge, true);
    if (!tile)
        return {};
    SmudgeTool smudge;
    smudge.setSmudgeDistance(1.0f);
    smudge.setSmudgeOver(0);
    smudge.setStickerReuse(reuse);
    if (!smudge.lay(UDIMTile{0, 0}, drag, 2.0f, 1.0f, tile->getTexture()))
        return {};
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(tile->getTexture(), false);
    Smeared out;
    out.solves = smudge.stickerSolves();
    const auto* texels = reinterpret_cast<const uint16_t*>(back->getData());
    for (size_t i = 0; i < size_t(kReuseSide) * kReuseSide; ++i)
        out.red.push_back(float(texels[i * 4]) / 65535.0f);
    return out;
}

TEST_F(SmudgeStickerReuseGpu, DabsReuseOneStickerAndSmearAsPairsDo)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kReuseSide, kReuseSide);
    const struct {
        const char* what;
        std::vector<StrokePoint> drag;
        int mostSolves;
    } cases[] = {
        // A tenth of a dab apart: each sticker serves several dabs.
        {"a dense drag", transfer_test::planeDrag(scene.sub.get(), 40, 0.35f, 0.005f, 0.05f, 0.5f), 8},
        {"a sparse drag", transfer_test::planeDrag(scene.sub.get(), 8, 0.35f, 0.03f, 0.05f, 0.5f), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Smeared pairs = reuseSmear(c.drag, false);
        const Smeared reused = reuseSmear(c.drag, true);
        ASSERT_EQ(pairs.red.size(), size_t(kReuseSide) * kReuseSide);
        ASSERT_EQ(reused.red.size(), pairs.red.size());
        EXPECT_EQ(pairs.solves, 2 * int(c.drag.size()) - 1);
        EXPECT_LE(reused.solves, c.mostSolves);
        float worst = 0.0f, carried = 0.0f;
        for (size_t i = 0; i < pairs.red.size(); ++i) {
            worst = std::max(worst, std::fabs(pairs.red[i] - reused.red[i]));
            if (i % kReuseSide >= kReuseSide / 2)
                carried = std::max(carried, reused.red[i]);
        }
        EXPECT_LT(worst, 0.01f) << "the reused sticker smears as the pairs";
        // Along v 0.5 (between rows 31 and 32) the smear is its own mirror image: the
        // reused sticker's even layout puts the source reads on its map's texel
        // boundaries, which must not all round one way.
        float lopsided = 0.0f;
        for (int y = 24; y < 32; ++y)
            for (int x = 0; x < int(kReuseSide); ++x)
                lopsided = std::max(lopsided, std::fabs(reused.red[size_t(y) * kReuseSide + size_t(x)] -
                                                        reused.red[size_t(63 - y) * kReuseSide + size_t(x)]));
        EXPECT_LT(lopsided, 0.02f);
        EXPECT_GT(carried, 0.3f) << "white dragged into the black";
    }

    // A dab twice as wide as the ones before does not fit the sticker made for them.
    std::vector<StrokePoint> growing = transfer_test::planeDrag(scene.sub.get(), 3, 0.4f, 0.005f, 0.05f, 0.5f);
    const int steady = reuseSmear(growing, true).solves;
    EXPECT_EQ(steady, 1);
    growing.back().radius = 0.1f;
    EXPECT_EQ(reuseSmear(growing, true).solves, steady + 1);
}

// Two faces side by side on the surface (x -0.5..0 and 0..0.5) that are two UV islands
// apart in the texture: with "UV Island" a sticker whose rays run over the seam before
// they reach the brush's footprint is no whole sticker of its island, and the dabs beside
// the seam solve theirs anew; "All Meshes" reuses one across.
TEST_F(SmudgeStickerReuseGpu, WithUVIslandASeamWithinTheFootprintSolvesStickersAnew)
{
    const auto face = [](float u0, float x0) {
        return testing::GBufferTestFace{{u0, 0.25f}, {u0 + 0.25f, 0.75f}, {x0, -0.5f, 0.0f},
                                        {0.5f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    };
    GBufferTestScene scene({face(0.1f, -0.5f), face(0.45f, 0.0f)}, kReuseSide, kReuseSide);
    std::vector<StrokePoint> drag;
    for (int i = 0; i <= 60; ++i) {
        StrokePoint dab;
        dab.subMesh = scene.sub.get();
        const float x = -0.3f + 0.01f * float(i);
        dab.surfacePosition = dab.position = vec4(x, 0.0f, 0.0f, 1.0f);
        dab.uvPosition = vec4(x < 0.0f ? 0.35f + 0.5f * x : 0.45f + 0.5f * x, 0.5f, 0, 0);
        dab.radius = 0.05f;
        dab.hardness = 0.5f;
        drag.push_back(dab);
    }
    int solves[3] = {0, 0, 0};
    for (const int32_t over : {SmudgeOverAllMeshes, SmudgeOverUVIsland}) {
        std::vector<float> edge;
        const SmartReference<TextureResource> tile =
            transfer_test::makeTexture(kReuseSide, transfer_test::whiteThenBlack(kReuseSide), edge, true);
        ASSERT_TRUE(tile);
        SmudgeTool smudge;
        smudge.setSmudgeDistance(1.0f);
        smudge.setSmudgeOver(over);
        ASSERT_TRUE(smudge.lay(UDIMTile{0, 0}, drag, 2.0f, 1.0f, tile->getTexture()));
        solves[over] = smudge.stickerSolves();
    }
    EXPECT_LE(solves[SmudgeOverAllMeshes], 12);
    EXPECT_GE(solves[SmudgeOverUVIsland], solves[SmudgeOverAllMeshes] + 10);
}

}  // namespace
}  // namespace qorv
