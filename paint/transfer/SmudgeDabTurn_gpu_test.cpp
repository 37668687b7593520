// On the device (lavapipe): a smudge dab whose sticker is laid out about another u axis
// than the sticker it takes paint from reads that sticker turned by the angle between the
// two axes, so paint under a dab that does not move stays where it lay on the surface
// instead of being spun with the stroke's turn.
#include "paint/transfer/SmudgeStickerBuffer.h"
#include "paint/transfer/SmudgeStickerStroke.h"
#include "paint/transfer/TransferStickerComposite.h"

#include "image/texture/LayerPaintSupport.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestScene;
using SmudgeDabTurnGpu = rux::test::GpuTest;

constexpr uint32_t kTurnSide = 128;

// The smudge sticker of half-size 0.2 (world) at the plane's centre (UV (0.5, 0.5)),
// its u axis along (ux, uy) in the plane.
SmartReference<StickerBuffer> turnedCentreSticker(GBufferTestScene& scene, float ux, float uy)
{
    StickerSolver solver;
    matrix frame;
    frame.m[0] = ux, frame.m[1] = uy, frame.m[2] = 0.0f;
    frame.m[4] = -uy, frame.m[5] = ux, frame.m[6] = 0.0f;
    frame.m[12] = 0.0f, frame.m[13] = 0.0f, frame.m[14] = 0.0f;
    vec4 axis;
    SubMeshSceneObject* hit = nullptr;
    const std::vector<SubMeshSceneObject*> subs = {scene.sub.get()};
    solver.generateSticker(subs, 0.2f, frame, axis, &hit);
    if (!hit)
        return SmartReference<StickerBuffer>();
    return SmartReference<StickerBuffer>(
        new SmudgeStickerBuffer(solver.getStickerCulledToSubmeshes(subs), scene.object->getWorldTransform(), nullptr));
}

// Both stickers lie round the same place; the dab takes all of what it reads (strength
// and hardness 1). Read at the same place on the surface, the tile keeps its paint; read
// at the same place of a sticker turned against it, the paint turns about the centre.
TEST_F(SmudgeDabTurnGpu, ADabReadsTheTakenStickerTurnedByItsUAxisAngle)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kTurnSide, kTurnSide);
    const float side = float(kTurnSide - 1);
    std::vector<float> stack, unused;
    const auto gradient = [side](int x, int y, float* v) {
        v[0] = float(x) / side, v[1] = float(y) / side, v[2] = 0.5f, v[3] = 1.0f;
    };
    const SmartReference<TextureResource> before = transfer_test::makeTexture(kTurnSide, gradient, stack);
    ASSERT_TRUE(before);
    const SmartReference<StickerBuffer> alongU = turnedCentreSticker(scene, 1.0f, 0.0f);
    const SmartReference<StickerBuffer> alongV = turnedCentreSticker(scene, 0.0f, 1.0f);
    ASSERT_TRUE(alongU && alongV);
    const float quarter = SmudgeStickerStroke::uAxisAngle(vec4(0.0f, 1.0f, 0.0f, 0.0f));
    const struct {
        const char* what;
        const StickerBuffer* taken;
        const StickerBuffer* laid;
        float angle;
        bool keeps;
    } cases[] = {
        {"one axis, no turn", alongU.get(), alongU.get(), 0.0f, true},
        {"the laid axis a quarter turn on, read turned by it", alongU.get(), alongV.get(), quarter, true},
        {"the laid axis a quarter turn on, read unturned", alongU.get(), alongV.get(), 0.0f, false},
        {"one axis, read turned", alongU.get(), alongU.get(), quarter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SmartReference<TextureResource> target = transfer_test::makeTexture(kTurnSide, gradient, unused, true);
        ASSERT_TRUE(target);
        TransferStickerComposite composite;
        composite.setTool(TransferStickerComposite::Tool::Smudge);
        composite.setUAxisAngle(c.angle);
        ASSERT_TRUE(composite.smudgeDab(const_cast<StickerBuffer&>(*c.taken), const_cast<StickerBuffer&>(*c.laid),
                                        before->getTexture(), target->getTexture(), 0, 0, 1.0f, 1.0f));
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
        ASSERT_TRUE(back);
        const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
        // The largest change within the disc's inner part (UV radius 0.08 of its 0.1).
        float change = 0.0f;
        int inside = 0;
        for (int y = 0; y < int(kTurnSide); ++y)
            for (int x = 0; x < int(kTurnSide); ++x) {
                const float u = (float(x) + 0.5f) / float(kTurnSide), v = (float(y) + 0.5f) / float(kTurnSide);
                if (std::hypot(u - 0.5f, v - 0.5f) > 0.08f)
                    continue;
                ++inside;
                const size_t at = (size_t(y) * kTurnSide + size_t(x)) * 4;
                for (size_t i = 0; i < 2; ++i)
                    change = std::max(change, std::fabs(float(got[at + i]) / 65535.0f - stack[at + i]));
            }
        ASSERT_GT(inside, 100);
        if (c.keeps)
            EXPECT_LT(change, 0.01f);
        else
            EXPECT_GT(change, 0.1f);
    }
}

}  // namespace
}  // namespace qorv
