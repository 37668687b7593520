// On the device (lavapipe), over a UV seam whose two sides lie apart in the texture (two
// islands of one tile, or of two UDIM tiles, with texels outside the islands between
// them): a smudge dragged over it lays what the same drag lays over the same faces without
// the seam, and a clone dab whose source lies on it copies the islands' paint without a
// line of what lies between them.
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferStickerComposite.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

using TransferSeamsGpu = rux::test::GpuTest;

// 80 texels a tile, 40 a world unit: the islands' edges fall on texel edges.
constexpr uint32_t kSeamTile = 80;

// A face over x0..x0 + 0.5 world, y -0.5..0.5, at u u0..u1 and v 0.25..0.75 (a world
// unit over half a UV unit each way).
GBufferTestFace seamFace(float u0, float u1, float x0)
{
    return GBufferTestFace{{u0, 0.25f}, {u1, 0.75f}, {x0, -0.5f, 0.0f}, {(u1 - u0) * 2.0f, 0.0f, 0.0f},
                           {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
}

// The red of tiles 1001 and 1002, row by row.
struct SeamShown {
    std::vector<float> first, second;
};

std::vector<float> seamRed(TextureResource& tile)
{
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(tile.getTexture(), false);
    std::vector<float> red;
    if (!back)
        return red;
    const auto* texels = reinterpret_cast<const uint16_t*>(back->getData());
    const size_t row = back->getRowSize() / 2;
    for (uint32_t y = 0; y < kSeamTile; ++y)
        for (uint32_t x = 0; x < kSeamTile; ++x)
            red.push_back(float(texels[size_t(y) * row + size_t(x) * 4]) / 65535.0f);
    return red;
}

// Drags from world x -0.3 to 0.3 along y 0 over the faces (red where `isRed` holds of
// the tile's texel, black elsewhere) and gives what both tiles show.
SeamShown seamDrag(const std::vector<GBufferTestFace>& faces, const std::function<bool(int tile, int x)>& isRed,
                   const std::function<float(float x)>& uOf, float distance, bool reuse)
{
    GBufferTestScene scene(faces, kSeamTile, kSeamTile);
    std::vector<StrokePoint> dabs;
    for (int i = 0; i <= 60; ++i) {
        StrokePoint dab;
        dab.subMesh = scene.sub.get();
        const float x = -0.3f + 0.01f * float(i);
        dab.surfacePosition = dab.position = vec4(x, 0.0f, 0.0f, 1.0f);
        dab.uvPosition = vec4(uOf(x), 0.5f, 0, 0);
        dab.radius = 0.05f;  // world 0.1 at the scale of 2
        dab.hardness = 1.0f;
        dabs.push_back(dab);
    }
    const auto fill = [&isRed](int tile) {
        return [tile, &isRed](int x, int, float* v) {
            v[0] = isRed(tile, x) ? 1.0f : 0.0f, v[1] = v[2] = 0.0f, v[3] = 1.0f;
        };
    };
    std::vector<float> unused;
    const auto tile = [&](int which) {
        return transfer_test::makeTexture(kSeamTile, fill(which), unused, true, false, 1001u + uint32_t(which));
    };
    const SmartReference<TextureResource> sourceA = tile(0), sourceB = tile(1), shownA = tile(0), shownB = tile(1);
    if (!sourceA || !sourceB || !shownA || !shownB)
        return {};
    const SmartReference<TextureResourceSet> sources = TextureResourceSet::create({sourceA, sourceB});
    SmudgeTool smudge;
    smudge.setSmudgeDistance(distance);
    smudge.setStickerReuse(reuse);
    smudge.setSmudgeOver(0);
    smudge.setOnUDIMTiles(true);
    smudge.setSources(sources.get());
    // As the paint layer hands them over: 1001 up to the seam, then 1002 with every dab
    // (on one tile, the second hand-over lays the rest on 1001 too).
    const std::vector<StrokePoint> upToSeam(dabs.begin(), dabs.begin() + 31);
    if (!smudge.lay(UDIMTile{0, 0}, upToSeam, 2.0f, 1.0f, shownA->getTexture()) ||
        !smudge.lay(UDIMTile{1, 0}, dabs, 2.0f, 1.0f, shownB->getTexture()))
        return {};
    rux::Render::finish();
    return SeamShown{seamRed(*shownA), seamRed(*shownB)};
}

TEST_F(TransferSeamsGpu, ASmearOverASeamIsTheSmearWithoutTheSeam)
{
    // Two faces, x -0.5..0 and x 0..0.5. Without a seam they join in the texture at u 0.5
    // of 1001 (texel 40), red left of it; with one they are two islands apart in the
    // texture, the texels between and round them black, red left of the seam.
    struct Seam {
        const char* what;
        std::vector<GBufferTestFace> faces;
        int redUpTo;  // 1001 is red left of this texel
        float leftU;  // u of the left island at x 0
        float rightU; // u of the right island at x 0
    };
    const Seam seams[] = {
        {"two islands of one tile", {seamFace(0.1f, 0.35f, -0.5f), seamFace(0.45f, 0.7f, 0.0f)}, 28, 0.35f, 0.45f},
        {"two UDIM tiles", {seamFace(0.55f, 0.8f, -0.5f), seamFace(1.2f, 1.45f, 0.0f)}, 64, 0.8f, 1.2f},
    };
    const auto texelOf = [](float u) { return int(std::lround((u - std::floor(u)) * float(kSeamTile))); };
    // Each dab solving its own pair of stickers, and dabs reusing one wider sticker.
    for (bool reuse : {false, true})
    for (const Seam& seam : seams)
        for (float distance : {1.0f, 0.5f}) {
            SCOPED_TRACE(std::string(seam.what) + ", smudge distance " + std::to_string(distance) +
                         (reuse ? ", reused stickers" : ", sticker pairs"));
            const SeamShown plain =
                seamDrag({seamFace(0.25f, 0.5f, -0.5f), seamFace(0.5f, 0.75f, 0.0f)},
                         [](int tile, int x) { return tile == 0 && x < 40; }, [](float x) { return 0.5f + 0.5f * x; },
                         distance, reuse);
            const SeamShown seamed = seamDrag(
                seam.faces, [&seam](int tile, int x) { return tile == 0 && x < seam.redUpTo; },
                [&seam](float x) { return x < 0.0f ? seam.leftU + 0.5f * x : seam.rightU + 0.5f * x; }, distance,
                reuse);
            ASSERT_EQ(plain.first.size(), size_t(kSeamTile) * kSeamTile);
            ASSERT_EQ(seamed.second.size(), size_t(kSeamTile) * kSeamTile);
            const std::vector<float>& right = seam.rightU >= 1.0f ? seamed.second : seamed.first;
            const int rightAt = texelOf(seam.rightU), leftAt = texelOf(seam.leftU);
            // Along the drag's row and a row either side, x 0 to 0.35 past the seam (read as
            // the surface there, the black texels beside the islands stop the smear dead).
            float worst = 0.0f;
            int worstAt = -1;
            for (uint32_t y : {38u, 40u, 42u})
                for (int k = 0; k < 14; ++k) {
                    const float a = plain.first[size_t(y) * kSeamTile + size_t(40 + k)];
                    const float b = right[size_t(y) * kSeamTile + size_t(rightAt + k)];
                    if (std::fabs(a - b) > worst)
                        worst = std::fabs(a - b), worstAt = k;
                }
            EXPECT_LT(worst, 0.01f) << "past the seam the smear differs by " << worst << " at texel " << worstAt;
            EXPECT_GT(right[size_t(40) * kSeamTile + size_t(rightAt + 2)], 0.3f) << "red carried over the seam";
            // Before the seam, x -0.3 to 0, as without it.
            for (int k = 1; k <= 12; ++k)
                EXPECT_NEAR(plain.first[size_t(40) * kSeamTile + size_t(40 - k)],
                            seamed.first[size_t(40) * kSeamTile + size_t(leftAt - k)], 0.05f)
                    << "texel " << k << " before the seam";
        }
}

// The sticker of half-size `radius` (world) at (x, 0) on the scene's faces.
SmartReference<StickerBuffer> seamSticker(GBufferTestScene& scene, float x, float radius)
{
    StickerSolver solver;
    matrix frame;
    frame.m[12] = x;
    frame.m[13] = frame.m[14] = 0.0f;
    vec4 axis;
    SubMeshSceneObject* hit = nullptr;
    const std::vector<SubMeshSceneObject*> subs = {scene.sub.get()};
    solver.generateSticker(subs, radius, frame, axis, &hit);
    if (!hit)
        return SmartReference<StickerBuffer>();
    return transfer_test::cloneSticker(solver.getStickerCulledToSubmeshes(subs), scene.object->getWorldTransform());
}

TEST_F(TransferSeamsGpu, ACloneFromASeamCopiesTheIslandsWithoutWhatLiesBetween)
{
    // Both islands red (texels 8 to 27 and 36 to 55 of the rows), black between and round
    // them; a dab at x -0.3 (texel 16) copies from the seam at x 0, its source sticker the
    // wider one the strokes solve.
    GBufferTestScene scene({seamFace(0.1f, 0.35f, -0.5f), seamFace(0.45f, 0.7f, 0.0f)}, kSeamTile, kSeamTile);
    const float radius = 0.1f;
    SmartReference<StickerBuffer> source = seamSticker(scene, 0.0f, radius * TransferStickerComposite::kSourceReach);
    SmartReference<StickerBuffer> brush = seamSticker(scene, -0.3f, radius);
    ASSERT_TRUE(source && brush);
    const auto islands = [](int x, int y, float* v) {
        const bool inside = y >= 20 && y < 60 && ((x >= 8 && x < 28) || (x >= 36 && x < 56));
        v[0] = inside ? 1.0f : 0.0f, v[1] = v[2] = 0.0f, v[3] = 1.0f;
    };
    const auto blue = [](int, int, float* v) { v[0] = v[1] = 0.0f, v[2] = v[3] = 1.0f; };
    std::vector<float> unused;
    const SmartReference<TextureResource> stack = transfer_test::makeTexture(kSeamTile, islands, unused);
    const SmartReference<TextureResource> before = transfer_test::makeTexture(kSeamTile, blue, unused);
    const SmartReference<TextureResource> target = transfer_test::makeTexture(kSeamTile, blue, unused, true);
    ASSERT_TRUE(stack && before && target);
    TransferStickerComposite clone;
    clone.setSourceScale(1.0f / TransferStickerComposite::kSourceReach);
    ASSERT_TRUE(clone.cloneDab(*source, *brush, stack->getTexture(), before->getTexture(), target->getTexture(), 0, 0,
                               1.0f, 1.0f));
    rux::Render::finish();
    const std::vector<float> red = seamRed(*target);
    ASSERT_EQ(red.size(), size_t(kSeamTile) * kSeamTile);
    // Within the disc (texel 16 of row 40, 4 texels round; its rim's texels aside) every
    // texel is red, the seam's column (texel 16) too.
    float least = 1.0f;
    int leastAt = -1;
    for (int y = 38; y <= 42; ++y)
        for (int x = 14; x <= 18; ++x)
            if (red[size_t(y) * kSeamTile + size_t(x)] < least)
                least = red[size_t(y) * kSeamTile + size_t(x)], leastAt = x;
    EXPECT_GT(least, 0.99f) << "a dark line at texel " << leastAt;
}

}  // namespace
}  // namespace qorv
