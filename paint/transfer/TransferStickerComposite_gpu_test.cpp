// On the device (lavapipe): a clone dab on a plane copies the stack under the source
// sticker into the destination sticker's disc (the crop at the source equals the crop at
// the brush), and texels beyond the disc keep their value exactly; a lighter opacity
// lays part of it, a source off the surface lays nothing. A smudge dab just past a white
// and black edge drags the white into the black, half as far in at half strength. A dab
// on a seam between two UV islands copies across it without a break: both islands take
// the source's paint by their place on the surface. Two soft dabs of one stroke that
// overlap compose: the second mixes over the first where the first was kept. A clone
// stroke of dabs along the plane copies the stack from the source's place, which moves
// with the brush, and a later hand-over lays only the dabs new since; the project's pixel
// selection holds the stroke to its selected texels; on a mesh whose UVs lie in cell
// (1, 0) of a project not on UDIM tiles the stroke lands in the one tile alike; a
// mirrored copy of the stroke clones from the mirror image of the source (and in
// none when the project paints UDIM tiles, where that cell is another tile); over two
// UDIM tiles each dab's stickers are solved once and each tile takes the dabs that
// reach it. A smudge stroke
// across a white and black edge drags the white in, further at a larger smudge
// distance, and at distance 0 leaves the tile as it was; laid within a tick's budget by
// a fake clock it takes several hand-overs and ends as laid at once. Two symmetric copies
// dragged apart each smear from their own dabs before. A smudge stroke's opacity holds for
// the whole stroke (its overlapping dabs never mix past it) and its stroke alpha is the
// dabs' falloffs accumulated as s + old (1 - s); over two UDIM tiles a smudge crossing
// the seam carries the first tile's paint onto the second. Dabs an eighth of a texel
// apart smear an 8-bit sRGB layer as far as a 16-bit one.
#include "paint/transfer/TransferStickerComposite.h"
#include "paint/transfer/TransferMergePass.h"

#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/CloneStickerStroke.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

constexpr uint32_t kTile = 128;

// The plane z = 0 over x, y in -1..1, u along +x and v along +y.
const GBufferTestFace& kPlane = transfer_test::kPlaneFace;

using TransferStickerCompositeGpu = rux::test::GpuTest;

// Channel i of an opaque kTile x kTile stack at UV (u, v), between the texels round it
// (texel centres at (k + 0.5) / kTile), as the composite reads it.
float stackBetween(const std::vector<float>& stack, float u, float v, int i)
{
    const float x = u * float(kTile) - 0.5f, y = v * float(kTile) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const auto at = [&stack, i](int tx, int ty) {
        tx = std::clamp(tx, 0, int(kTile) - 1), ty = std::clamp(ty, 0, int(kTile) - 1);
        return stack[(size_t(ty) * kTile + size_t(tx)) * 4 + size_t(i)];
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// The sticker of half-size `radius` (world) at UV (u, v) of the plane, u axis along +x
// (`triangles`, when given, gets its triangles).
SmartReference<StickerBuffer> planeSticker(GBufferTestScene& scene, float u, float v, float radius,
                                           std::vector<UVTri>* triangles = nullptr)
{
    StickerSolver solver;
    matrix frame;
    frame.m[12] = -1.0f + 2.0f * u;
    frame.m[13] = -1.0f + 2.0f * v;
    frame.m[14] = 0.0f;
    vec4 axis;
    SubMeshSceneObject* hit = nullptr;
    const std::vector<SubMeshSceneObject*> subs = {scene.sub.get()};
    solver.generateSticker(subs, radius, frame, axis, &hit);
    if (!hit)
        return SmartReference<StickerBuffer>();
    const std::vector<UVTri> laid = solver.getStickerCulledToSubmeshes(subs);
    if (triangles)
        *triangles = laid;
    return transfer_test::cloneSticker(laid, scene.object->getWorldTransform());
}

// A clone dab whose source runs off the plane's left edge: with the source sticker's fold
// fade-out the copy fades in from that edge over a tenth of the sticker square instead of
// starting hard on it, and is whole farther in; a sticker inside the plane fades nowhere.
TEST_F(TransferStickerCompositeGpu, ACopyFadesInFromWhereItsSourceStickerEnds)
{
    GBufferTestScene scene({kPlane}, kTile, kTile);
    std::vector<float> white, black;
    const SmartReference<TextureResource> stack =
        transfer_test::makeTexture(kTile, [](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 1.0f; }, white);
    const auto opaqueBlack = [](int, int, float* v) { v[0] = v[1] = v[2] = 0.0f, v[3] = 1.0f; };
    const SmartReference<TextureResource> before = transfer_test::makeTexture(kTile, opaqueBlack, black);
    const SmartReference<TextureResource> target = transfer_test::makeTexture(kTile, opaqueBlack, black, true);
    ASSERT_TRUE(stack && before && target);
    // World radius 0.2 is 0.1 of UV: the source's square spans u -0.05..0.15, the plane's
    // edge lies a quarter of the way across it.
    std::vector<UVTri> sourceTriangles, brushTriangles;
    SmartReference<StickerBuffer> source = planeSticker(scene, 0.05f, 0.5f, 0.2f, &sourceTriangles);
    SmartReference<StickerBuffer> brush = planeSticker(scene, 0.7f, 0.5f, 0.2f, &brushTriangles);
    ASSERT_TRUE(source && brush);
    TransferStickerComposite clone;
    // The brush's sticker is one of the plane's two triangles: its diagonal border only
    // touches the square's corner.
    EXPECT_FALSE(clone.foldFade(brushTriangles)) << "the brush's sticker lies inside the plane";
    const SmartReference<TextureResource> fold = clone.foldFade(sourceTriangles);
    ASSERT_TRUE(fold);
    ASSERT_TRUE(clone.cloneDab(*source, *brush, stack->getTexture(), before->getTexture(), target->getTexture(), 0,
                               0, 1.0f, 1.0f, false, &fold->getTexture(), nullptr));
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
    ASSERT_TRUE(back);
    ASSERT_GE(back->getDataSize(), size_t(kTile) * kTile * 8);
    const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
    const int y = int(kTile) / 2;
    int checked = 0;
    for (int x = 0; x < int(kTile); ++x) {
        const float u = (float(x) + 0.5f) / float(kTile);
        // The source lies 0.65 to the left; its place in the sticker square.
        const float place = (u - 0.65f + 0.05f) / 0.2f;
        if (place < 0.26f || place > 0.7f)
            continue;
        const float want = std::min(1.0f, (place - 0.25f) / CloneStickerStroke::kFoldFadeWidth);
        EXPECT_NEAR(float(got[(size_t(y) * kTile + size_t(x)) * 4]) / 65535.0f, want, 0.06f) << x << " " << place;
        ++checked;
    }
    EXPECT_GT(checked, 8);
}

// A grey layer holds (value, alpha): a clone dab mixes the stack into it as the grey
// colour, premultiplied, so over bare texels the copy keeps its value (a plain mix of the
// two components once darkened it by the dab's weight).
TEST_F(TransferStickerCompositeGpu, ACloneDabOnAGreyLayerKeepsTheCopysValue)
{
    GBufferTestScene scene({kPlane}, kTile, kTile);
    const auto grey = [](float value, float alpha, bool renderTarget) {
        SmartReference<Image> image(Image::create(ImageDesc(kTile, kTile, rux::PIXEL_FORMAT_RG16), "grey"));
        auto* texels = reinterpret_cast<uint16_t*>(image->getData());
        for (size_t i = 0; i < size_t(kTile) * kTile; ++i) {
            texels[i * 2] = uint16_t(std::lround(value * 65535.0f));
            texels[i * 2 + 1] = uint16_t(std::lround(alpha * 65535.0f));
        }
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kTile);
        desc.format = rux::PIXEL_FORMAT_RG16;
        desc.mipLevels = 1;
        desc.renderTarget = renderTarget;
        return TextureResource::create(desc, image, 0, 1001);
    };
    const SmartReference<TextureResource> stack = grey(0.8f, 1.0f, false);
    const SmartReference<TextureResource> bare = grey(0.0f, 0.0f, false);
    const SmartReference<TextureResource> target = grey(0.0f, 0.0f, true);
    SmartReference<StickerBuffer> dab = planeSticker(scene, 0.5f, 0.5f, 0.2f);
    ASSERT_TRUE(stack && bare && target && dab);
    TransferStickerComposite clone;
    ASSERT_TRUE(clone.cloneDab(*dab, *dab, stack->getTexture(), bare->getTexture(), target->getTexture(), 0, 0, 1.0f,
                               0.5f));
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
    ASSERT_TRUE(back);
    const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
    const size_t centre = (size_t(kTile / 2) * kTile + size_t(kTile / 2)) * 2;
    EXPECT_NEAR(float(got[centre]) / 65535.0f, 0.8f, 0.01f) << "value";
    EXPECT_NEAR(float(got[centre + 1]) / 65535.0f, 0.5f, 0.01f) << "alpha";
    EXPECT_EQ(got[1], 0) << "a corner the dab leaves stays bare";
}

TEST_F(TransferStickerCompositeGpu, CloneAndSmudgeDabsTakeTheStackUnderTheirSourceSticker)
{
    GBufferTestScene scene({kPlane}, kTile, kTile);
    const float side = float(kTile - 1);
    std::vector<float> stack, unused;
    const auto pattern = [side](int x, int y, float* v) {
        v[0] = float(x) / side, v[1] = float(y) / side, v[2] = float((x / 8 + y / 8) % 2), v[3] = 1.0f;
    };
    const SmartReference<TextureResource> stackTexture = transfer_test::makeTexture(kTile, pattern, stack);
    ASSERT_TRUE(stackTexture);
    // World radius 0.2 is 0.1 of UV: the source disc round (0.3, 0.5), the brush's round
    // (0.7, 0.5).
    SmartReference<StickerBuffer> brush = planeSticker(scene, 0.7f, 0.5f, 0.2f);
    ASSERT_TRUE(brush);
    ASSERT_GT(brush->vertexCount(), 0u);

    const struct {
        const char* what;
        float sourceU;
        float opacity;
        float share;  // of the source laid in the disc
    } cases[] = {{"whole", 0.3f, 1.0f, 1.0f},
                 {"at half opacity", 0.3f, 0.5f, 0.5f},
                 // The source's left half lies off the plane: the brush disc's left half
                 // keeps its texels.
                 {"half off the surface", 0.05f, 1.0f, 1.0f}};
    TransferStickerComposite clone;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<StickerBuffer> source = planeSticker(scene, c.sourceU, 0.5f, 0.2f);
        ASSERT_TRUE(source);
        ASSERT_GT(source->vertexCount(), 0u);
        const float shift = 0.7f - c.sourceU;
        const SmartReference<TextureResource> target = transfer_test::makeTexture(kTile, pattern, unused, true);
        ASSERT_TRUE(target);
        ASSERT_TRUE(clone.cloneDab(*source, *brush, stackTexture->getTexture(), stackTexture->getTexture(),
                                   target->getTexture(), 0, 0, 1.0f, c.opacity));
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
        ASSERT_TRUE(back);
        ASSERT_GE(back->getDataSize(), size_t(kTile) * kTile * 8);
        const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
        double error = 0.0;
        int inside = 0, changedOutside = 0;
        for (int y = 0; y < int(kTile); ++y)
            for (int x = 0; x < int(kTile); ++x) {
                const float u = (float(x) + 0.5f) / float(kTile), v = (float(y) + 0.5f) / float(kTile);
                const float r = std::hypot(u - 0.7f, v - 0.5f);
                const size_t at = (size_t(y) * kTile + size_t(x)) * 4;
                // Beyond the disc, and where the source lies off the plane, nothing is taken.
                if (r > 0.11f || u - shift < -0.01f) {
                    for (int i = 0; i < 4; ++i)
                        changedOutside += std::fabs(float(got[at + size_t(i)]) / 65535.0f - stack[at + size_t(i)]) > 0.5f / 65535.0f;
                    continue;
                }
                if (r > 0.09f || u - shift < 0.01f)
                    continue;
                // The source lies `shift` of the tile to the left.
                for (int i = 0; i < 3; ++i) {
                    const float taken = stackBetween(stack, u - shift, v, i);
                    const float want = stack[at + size_t(i)] + c.share * (taken - stack[at + size_t(i)]);
                    const double d = double(got[at + size_t(i)]) / 65535.0 - want;
                    error += d * d;
                }
                ++inside;
            }
        ASSERT_GT(inside, 150);
        // The source map places the copy to a tenth of a tile texel: the checker's edges
        // keep a little of that.
        EXPECT_LT(std::sqrt(error / double(3 * inside)), 0.03);
        EXPECT_EQ(changedOutside, 0);
    }

    // The smudge: white left of u = 0.5, black right of it; the dab before lay at 0.45,
    // this one at 0.55, so the black side within the dab takes the white from 0.1 back.
    std::vector<float> edge;
    const auto whiteThenBlack = [](int x, int, float* v) {
        v[0] = v[1] = v[2] = x < int(kTile) / 2 ? 1.0f : 0.0f;
        v[3] = 1.0f;
    };
    SmartReference<StickerBuffer> previous = planeSticker(scene, 0.45f, 0.5f, 0.2f);
    SmartReference<StickerBuffer> current = planeSticker(scene, 0.55f, 0.5f, 0.2f);
    ASSERT_TRUE(previous && current);
    for (const float strength : {1.0f, 0.5f}) {
        SCOPED_TRACE(::testing::Message() << "smudge strength " << strength);
        const SmartReference<TextureResource> before = transfer_test::makeTexture(kTile, whiteThenBlack, edge);
        const SmartReference<TextureResource> target = transfer_test::makeTexture(kTile, whiteThenBlack, edge, true);
        ASSERT_TRUE(before && target);
        ASSERT_TRUE(clone.smudgeDab(*previous, *current, before->getTexture(), target->getTexture(), 0, 0, 1.0f,
                                    strength));
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
        ASSERT_TRUE(back);
        ASSERT_GE(back->getDataSize(), size_t(kTile) * kTile * 8);
        const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
        double dragged = 0.0;
        int count = 0, changedOutside = 0;
        for (int y = 0; y < int(kTile); ++y)
            for (int x = 0; x < int(kTile); ++x) {
                const float u = (float(x) + 0.5f) / float(kTile), v = (float(y) + 0.5f) / float(kTile);
                const size_t at = (size_t(y) * kTile + size_t(x)) * 4;
                const float r = std::hypot(u - 0.55f, v - 0.5f);
                if (r > 0.11f) {
                    changedOutside += std::fabs(float(got[at]) / 65535.0f - edge[at]) > 0.5f / 65535.0f;
                    continue;
                }
                // The black side the white is dragged into: u 0.51 to 0.59, well inside.
                if (r < 0.08f && u > 0.51f && u < 0.59f) {
                    dragged += double(got[at]) / 65535.0;
                    ++count;
                }
            }
        ASSERT_GT(count, 50);
        EXPECT_NEAR(dragged / count, strength, 0.05);
        EXPECT_EQ(changedOutside, 0);
    }

    // Two halves of the plane: x < 0 at u 0..0.4, x > 0 at u 0.6..1 (v along y, 0..1).
    // The stack's red is the surface's (x + 1) / 2; the brush on the seam (x = 0) copies
    // from x - 0.6, so both islands take (x + 0.4) / 2 at their texels' x.
    GBufferTestScene split({{{0.0f, 0.0f}, {0.4f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f},
                             {0.0f, 0.0f, 1.0f}},
                            {{0.6f, 0.0f}, {1.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f},
                             {0.0f, 0.0f, 1.0f}}},
                           kTile, kTile);
    const auto surfaceX = [](float u) { return u < 0.5f ? u / 0.4f - 1.0f : (u - 0.6f) / 0.4f; };
    const auto byX = [&surfaceX](int x, int, float* v) {
        const float u = (float(x) + 0.5f) / float(kTile);
        v[0] = u > 0.4f && u < 0.6f ? 0.0f : (surfaceX(u) + 1.0f) * 0.5f;
        v[1] = v[2] = 0.0f;
        v[3] = 1.0f;
    };
    std::vector<float> laidOut;
    const SmartReference<TextureResource> islands = transfer_test::makeTexture(kTile, byX, laidOut);
    const SmartReference<TextureResource> seamTarget = transfer_test::makeTexture(kTile, byX, laidOut, true);
    // World (x, y) = (-0.6, 0) and (0, 0): u 0.16 and the seam, v 0.5.
    const auto splitSticker = [&split](float x) {
        StickerSolver solver;
        matrix frame;
        frame.m[12] = x;
        vec4 axis;
        SubMeshSceneObject* hit = nullptr;
        const std::vector<SubMeshSceneObject*> subs = {split.sub.get()};
        solver.generateSticker(subs, 0.2f, frame, axis, &hit);
        return hit ? transfer_test::cloneSticker(solver.getStickerCulledToSubmeshes(subs),
                                                 split.object->getWorldTransform())
                   : SmartReference<StickerBuffer>();
    };
    SmartReference<StickerBuffer> from = splitSticker(-0.6f);
    SmartReference<StickerBuffer> onSeam = splitSticker(0.0f);
    ASSERT_TRUE(islands && seamTarget && from && onSeam);
    ASSERT_TRUE(clone.cloneDab(*from, *onSeam, islands->getTexture(), islands->getTexture(), seamTarget->getTexture(),
                               0, 0, 1.0f, 1.0f));
    rux::Render::finish();
    SmartReference<Image> seamBack = LayerPaintSupport::downloadTexture(seamTarget->getTexture(), false);
    ASSERT_TRUE(seamBack);
    const auto* seamGot = reinterpret_cast<const uint16_t*>(seamBack->getData());
    int left = 0, right = 0, gapChanged = 0;
    double worst = 0.0;
    for (int y = 0; y < int(kTile); ++y)
        for (int x = 0; x < int(kTile); ++x) {
            const float u = (float(x) + 0.5f) / float(kTile), v = (float(y) + 0.5f) / float(kTile);
            const size_t at = (size_t(y) * kTile + size_t(x)) * 4;
            const float red = float(seamGot[at]) / 65535.0f;
            if (u > 0.41f && u < 0.59f) {
                gapChanged += std::fabs(red - laidOut[at]) > 0.5f / 65535.0f;
                continue;
            }
            const float sx = surfaceX(u), sy = -1.0f + 2.0f * v;
            // Well inside the brush's disc, a texel from each island's edge.
            if (std::hypot(sx, sy) > 0.16f || std::fabs(u - 0.5f) > 0.19f || std::fabs(u - 0.5f) < 0.11f)
                continue;
            worst = std::max(worst, double(std::fabs(red - (sx + 0.4f) * 0.5f)));
            ++(u < 0.5f ? left : right);
        }
    EXPECT_GT(left, 20);
    EXPECT_GT(right, 20);
    EXPECT_LT(worst, 0.02);
    EXPECT_EQ(gapChanged, 0);

    // Red cloned onto black by two soft dabs (falloff from the centre to the rim) at u
    // 0.45 and 0.55: halfway between them each lays half, so 0.75 when the second mixes
    // over the first, 0.5 when it mixes over the state before the stroke.
    std::vector<float> scratch;
    const SmartReference<TextureResource> red = transfer_test::makeTexture(
        kTile, [](int, int, float* v) { v[0] = 1.0f, v[1] = v[2] = 0.0f, v[3] = 1.0f; }, scratch);
    const auto black = [](int, int, float* v) { v[0] = v[1] = v[2] = 0.0f, v[3] = 1.0f; };
    const SmartReference<TextureResource> canvas = transfer_test::makeTexture(kTile, black, scratch, true);
    const SmartReference<TextureResource> kept = transfer_test::makeTexture(kTile, black, scratch, true);
    SmartReference<StickerBuffer> firstDab = planeSticker(scene, 0.45f, 0.5f, 0.2f);
    SmartReference<StickerBuffer> secondDab = planeSticker(scene, 0.55f, 0.5f, 0.2f);
    ASSERT_TRUE(red && canvas && kept && firstDab && secondDab);
    ASSERT_TRUE(clone.cloneDab(*firstDab, *firstDab, red->getTexture(), kept->getTexture(), canvas->getTexture(), 0, 0,
                               0.0f, 1.0f));
    ASSERT_TRUE(clone.keepDab(*firstDab, canvas->getTexture(), kept->getTexture(), 0, 0));
    ASSERT_TRUE(clone.cloneDab(*secondDab, *secondDab, red->getTexture(), kept->getTexture(), canvas->getTexture(), 0,
                               0, 0.0f, 1.0f));
    rux::Render::finish();
    SmartReference<Image> both = LayerPaintSupport::downloadTexture(canvas->getTexture(), false);
    ASSERT_TRUE(both);
    const auto* twice = reinterpret_cast<const uint16_t*>(both->getData());
    const size_t middle = (size_t(kTile / 2) * kTile + size_t(kTile / 2)) * 4;
    EXPECT_NEAR(float(twice[middle]) / 65535.0f, 0.75f, 0.05f);
    // Each dab's own centre is red whole.
    const size_t centre = (size_t(kTile / 2) * kTile + size_t(0.55f * float(kTile))) * 4;
    EXPECT_NEAR(float(twice[centre]) / 65535.0f, 1.0f, 0.05f);
}

TEST_F(TransferStickerCompositeGpu, CloneAndSmudgeStrokesLayTheirDabsInTurn)
{
    GBufferTestScene scene({kPlane}, kTile, kTile);
    const float side = float(kTile - 1);
    std::vector<float> stack, unused;
    const auto pattern = [side](int x, int y, float* v) {
        v[0] = float(x) / side, v[1] = float(y) / side, v[2] = float((x / 8 + y / 8) % 2), v[3] = 1.0f;
    };
    const SmartReference<TextureResource> stackTexture = transfer_test::makeTexture(kTile, pattern, stack);
    const SmartReference<TextureResource> target = transfer_test::makeTexture(kTile, pattern, unused, true);
    ASSERT_TRUE(stackTexture && target);
    // World x = -1 + 2u on the plane: the source at u 0.3, the stroke from u 0.6 on.
    const auto worldAt = [](float u, float v) { return vec4(-1.0f + 2.0f * u, -1.0f + 2.0f * v, 0.0f, 1.0f); };
    SurfaceContact source, start;
    source.subMesh = start.subMesh = scene.sub.get();
    source.uv = vec4(0.3f, 0.5f, 0, 0);
    source.hitPos = worldAt(0.3f, 0.5f);
    start.uv = vec4(0.6f, 0.5f, 0, 0);
    start.hitPos = worldAt(0.6f, 0.5f);
    std::vector<StrokePoint> dabs;
    for (const float u : {0.6f, 0.625f, 0.65f, 0.675f, 0.7f}) {
        StrokePoint dab;
        dab.subMesh = scene.sub.get();
        dab.uvPosition = vec4(u, 0.5f, 0, 0);
        dab.surfacePosition = dab.position = worldAt(u, 0.5f);
        dab.radius = 0.05f;  // of UV: 0.1 of the world with the scale of 2
        dab.hardness = 1.0f;
        dabs.push_back(dab);
    }
    CloneDeviceStroke stroke;
    const std::vector<StrokePoint> firstThree(dabs.begin(), dabs.begin() + 3);
    ASSERT_TRUE(stroke.lay(UDIMTile{0, 0}, firstThree, source, start, 2.0f, 1.0f, stackTexture->getTexture(),
                           target->getTexture()));
    EXPECT_EQ(stroke.laid(UDIMTile{0, 0}), 3u);
    ASSERT_TRUE(stroke.lay(UDIMTile{0, 0}, dabs, source, start, 2.0f, 1.0f, stackTexture->getTexture(),
                           target->getTexture()));
    EXPECT_EQ(stroke.laid(UDIMTile{0, 0}), 5u);
    // The clone stamp's solvers of the two sides hold the last dab's stickers: the one at
    // the brush and the one at the source, each round its own centre.
    TransferPaintTool& tool = CloneStampTool::instance();
    const std::vector<UVTri>& atBrush = tool.getStickerSolver(TransferPaintTool::Destination)->mSticker;
    const std::vector<UVTri>& atSource = tool.getStickerSolver(TransferPaintTool::Source)->mSticker;
    ASSERT_FALSE(atBrush.empty() || atSource.empty());
    EXPECT_NE(atBrush.front().stickerUV[0].x, atSource.front().stickerUV[0].x);
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
    ASSERT_TRUE(back);
    const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
    double error = 0.0;
    int inside = 0, changedOutside = 0;
    for (int y = 0; y < int(kTile); ++y)
        for (int x = 0; x < int(kTile); ++x) {
            const float u = (float(x) + 0.5f) / float(kTile), v = (float(y) + 0.5f) / float(kTile);
            // Distance from the stroke's path, u 0.6 to 0.7 at v 0.5.
            const float d = std::hypot(u - std::clamp(u, 0.6f, 0.7f), v - 0.5f);
            const size_t at = (size_t(y) * kTile + size_t(x)) * 4;
            if (d > 0.056f) {
                for (int i = 0; i < 4; ++i)
                    changedOutside += std::fabs(float(got[at + size_t(i)]) / 65535.0f - stack[at + size_t(i)]) >
                                      0.5f / 65535.0f;
                continue;
            }
            if (d > 0.044f)
                continue;
            // The source lies 0.3 of the tile to the left of every dab.
            for (int i = 0; i < 3; ++i) {
                const double e = double(got[at + size_t(i)]) / 65535.0 - stackBetween(stack, u - 0.3f, v, i);
                error += e * e;
            }
            ++inside;
        }
    ASSERT_GT(inside, 200);
    EXPECT_LT(std::sqrt(error / double(3 * inside)), 0.03);
    EXPECT_EQ(changedOutside, 0);

    // The same plane with its UVs in cell (1, 0).
    {
        const GBufferTestFace shiftedPlane = {{1.0f, 0.0f}, {2.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                              {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        GBufferTestScene shifted({shiftedPlane}, kTile, kTile);
        SurfaceContact shiftedSource = source, shiftedStart = start;
        shiftedSource.subMesh = shiftedStart.subMesh = shifted.sub.get();
        shiftedSource.uv.x += 1.0f;
        shiftedStart.uv.x += 1.0f;
        std::vector<StrokePoint> shiftedDabs = dabs;
        for (StrokePoint& d : shiftedDabs) {
            d.subMesh = shifted.sub.get();
            d.uvPosition.x += 1.0f;
        }
        for (const bool udim : {false, true}) {
            SCOPED_TRACE(udim ? "on UDIM tiles" : "one texture set");
            const SmartReference<TextureResource> cell = transfer_test::makeTexture(kTile, pattern, unused, true);
            ASSERT_TRUE(cell);
            CloneDeviceStroke inCell;
            inCell.setOnUDIMTiles(udim);
            ASSERT_TRUE(inCell.lay(UDIMTile{0, 0}, shiftedDabs, shiftedSource, shiftedStart, 2.0f, 1.0f,
                                   stackTexture->getTexture(), cell->getTexture()));
            rux::Render::finish();
            SmartReference<Image> cellBack = LayerPaintSupport::downloadTexture(cell->getTexture(), false);
            ASSERT_TRUE(cellBack);
            const auto* c = reinterpret_cast<const uint16_t*>(cellBack->getData());
            int worst = 0, changed = 0;
            for (size_t i = 0; i < size_t(kTile) * kTile * 4; ++i) {
                worst = std::max(worst, std::abs(int(c[i]) - int(got[i])));
                changed += std::fabs(float(c[i]) / 65535.0f - stack[i]) > 0.5f / 65535.0f;
            }
            if (udim) {
                EXPECT_EQ(changed, 0);
            } else {
                // UVs past 1 hold a bit less: the copy may read a hair apart.
                EXPECT_GT(changed, 300);
                EXPECT_LE(worst, 64);
            }
        }
    }

    // The source on its triangle: its place is walked over the mesh, and lands where the
    // straight offset does on the plane.
    {
        StickerSolver finder;
        matrix at;
        at.m[12] = source.hitPos.x;
        at.m[13] = source.hitPos.y;
        const StickerSolver::StickerData found = finder.prepareGenerateSticker({scene.sub.get()}, 0.1f, at);
        ASSERT_NE(found.triangle, 0xFFFFFFFFu);
        SurfaceContact onTriangle = source;
        onTriangle.triIndex = int64_t(found.triangle);
        const SmartReference<TextureResource> walked = transfer_test::makeTexture(kTile, pattern, unused, true);
        ASSERT_TRUE(walked);
        CloneDeviceStroke walking;
        ASSERT_TRUE(walking.lay(UDIMTile{0, 0}, dabs, onTriangle, start, 2.0f, 1.0f, stackTexture->getTexture(),
                                walked->getTexture()));
        rux::Render::finish();
        SmartReference<Image> walkedBack = LayerPaintSupport::downloadTexture(walked->getTexture(), false);
        ASSERT_TRUE(walkedBack);
        const auto* w = reinterpret_cast<const uint16_t*>(walkedBack->getData());
        int worst = 0;
        for (size_t i = 0; i < size_t(kTile) * kTile * 4; ++i)
            worst = std::max(worst, std::abs(int(w[i]) - int(got[i])));
        EXPECT_LE(worst, 64);
    }

    // Mirrored across x = 0: the copy's dabs at u 0.4 down to 0.3 take from the source's
    // mirror image, 0.3 of the tile to their right.
    {
        BrushSymmetrySettings mirror;
        mirror.enabled = true;
        mirror.type = BrushSymmetrySettings::Mirror;
        std::vector<StrokePoint> both = dabs;
        for (const StrokePoint& d : dabs) {
            StrokePoint image = d;
            const float u = 1.0f - d.uvPosition.x;
            image.uvPosition.x = u;
            image.surfacePosition = image.position = worldAt(u, 0.5f);
            image.symmetryCopy = 1;
            both.push_back(image);
        }
        const SmartReference<TextureResource> pair = transfer_test::makeTexture(kTile, pattern, unused, true);
        ASSERT_TRUE(pair);
        CloneDeviceStroke symmetric;
        symmetric.setSymmetry(mirror);
        ASSERT_TRUE(symmetric.lay(UDIMTile{0, 0}, both, source, start, 2.0f, 1.0f, stackTexture->getTexture(),
                                  pair->getTexture()));
        rux::Render::finish();
        SmartReference<Image> pairBack = LayerPaintSupport::downloadTexture(pair->getTexture(), false);
        ASSERT_TRUE(pairBack);
        const auto* m = reinterpret_cast<const uint16_t*>(pairBack->getData());
        double mirrorError = 0.0;
        int mirrorInside = 0;
        for (int y = 0; y < int(kTile); ++y)
            for (int x = 0; x < int(kTile); ++x) {
                const float u = (float(x) + 0.5f) / float(kTile), v = (float(y) + 0.5f) / float(kTile);
                if (std::hypot(u - std::clamp(u, 0.3f, 0.4f), v - 0.5f) > 0.044f)
                    continue;
                const size_t at = (size_t(y) * kTile + size_t(x)) * 4;
                for (int i = 0; i < 3; ++i) {
                    const double e = double(m[at + size_t(i)]) / 65535.0 - stackBetween(stack, u + 0.3f, v, i);
                    mirrorError += e * e;
                }
                ++mirrorInside;
            }
        ASSERT_GT(mirrorInside, 200);
        EXPECT_LT(std::sqrt(mirrorError / double(3 * mirrorInside)), 0.03);
    }

    // Two UDIM tiles side by side: x < 0 in cell (0, 0), x > 0 in cell (1, 0), one surface.
    {
        GBufferTestScene twoTiles({{{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                    {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                                   {{1.0f, 0.0f}, {2.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                    {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
                                  kTile, kTile);
        SurfaceContact from = source, begin = start;
        from.subMesh = begin.subMesh = twoTiles.sub.get();
        from.hitPos = vec4(-0.7f, 0.0f, 0.0f, 1.0f);
        begin.hitPos = vec4(-0.25f, 0.0f, 0.0f, 1.0f);
        // Dabs at x -0.25, 0 (the seam between the tiles) and 0.25, radius 0.1.
        std::vector<StrokePoint> across;
        for (const float x : {-0.25f, 0.0f, 0.25f}) {
            StrokePoint dab = dabs.front();
            dab.subMesh = twoTiles.sub.get();
            dab.surfacePosition = dab.position = vec4(x, 0.0f, 0.0f, 1.0f);
            dab.uvPosition = vec4(x < 0.0f ? x + 1.0f : x, 0.5f, 0, 0);
            across.push_back(dab);
        }
        CloneDeviceStroke tiled;
        tiled.setOnUDIMTiles(true);
        int drawnBefore = 0;
        for (const UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
            SCOPED_TRACE(::testing::Message() << "tile " << tile.u);
            const SmartReference<TextureResource> layer = transfer_test::makeTexture(kTile, pattern, unused, true);
            ASSERT_TRUE(layer);
            ASSERT_TRUE(tiled.lay(tile, across, from, begin, 2.0f, 1.0f, stackTexture->getTexture(),
                                  layer->getTexture()));
            // The dab on the seam reaches both tiles; the others only their own.
            EXPECT_EQ(tiled.dabsDrawn() - drawnBefore, 2);
            drawnBefore = tiled.dabsDrawn();
        }
        EXPECT_EQ(tiled.stickerSolves(), 6);

        // The stack as the project's tile textures (red on tile 1001, green on 1002): a
        // dab on tile 1001 whose source lies on 1002 copies green.
        std::vector<float> scratchStack;
        const auto flat = [](float r, float g) {
            return [r, g](int, int, float* v) { v[0] = r, v[1] = g, v[2] = 0.0f, v[3] = 1.0f; };
        };
        const SmartReference<TextureResource> redTile =
            transfer_test::makeTexture(kTile, flat(1.0f, 0.0f), scratchStack, false, true, 1001);
        const SmartReference<TextureResource> greenTile =
            transfer_test::makeTexture(kTile, flat(0.0f, 1.0f), scratchStack, false, true, 1002);
        ASSERT_TRUE(redTile && greenTile);
        const SmartReference<TextureResourceSet> tiles = TextureResourceSet::create({redTile, greenTile});
        SurfaceContact onSecond = from, here = begin;
        onSecond.hitPos = vec4(0.5f, 0.0f, 0.0f, 1.0f);
        onSecond.uv = vec4(1.5f, 0.5f, 0, 0);
        here.hitPos = vec4(-0.5f, 0.0f, 0.0f, 1.0f);
        StrokePoint dab = across.front();
        dab.surfacePosition = dab.position = here.hitPos;
        dab.uvPosition = vec4(0.5f, 0.5f, 0, 0);
        for (const bool bySet : {false, true}) {
            SCOPED_TRACE(bySet ? "the stack by its tiles" : "the dab's tile alone");
            const SmartReference<TextureResource> layer =
                transfer_test::makeTexture(kTile, flat(0.0f, 0.0f), scratchStack, true);
            ASSERT_TRUE(layer);
            CloneDeviceStroke crossing;
            crossing.setOnUDIMTiles(true);
            if (bySet)
                crossing.setStackSet(tiles.get());
            ASSERT_TRUE(crossing.lay(UDIMTile{0, 0}, {dab}, onSecond, here, 2.0f, 1.0f, redTile->getTexture(),
                                     layer->getTexture()));
            rux::Render::finish();
            SmartReference<Image> laid = LayerPaintSupport::downloadTexture(layer->getTexture(), false);
            ASSERT_TRUE(laid);
            const auto* t = reinterpret_cast<const uint16_t*>(laid->getData());
            const size_t centre = (size_t(kTile / 2) * kTile + size_t(kTile / 2)) * 4;
            EXPECT_NEAR(float(t[centre]) / 65535.0f, bySet ? 0.0f : 1.0f, 0.02f);
            EXPECT_NEAR(float(t[centre + 1]) / 65535.0f, bySet ? 1.0f : 0.0f, 0.02f);
        }
    }

    // A selection of u below 0.65 (a quarter the tile's size): the stroke's part beyond it
    // keeps its texels; a selection on another tile only: nothing is laid.
    constexpr uint32_t kSelectionSide = kTile / 4;
    SmartReference<Image> left(Image::create(ImageDesc(kSelectionSide, kSelectionSide, ImageFormat::R8), "selection"));
    ASSERT_TRUE(left);
    for (uint32_t y = 0; y < kSelectionSide; ++y)
        for (uint32_t x = 0; x < kSelectionSide; ++x)
            left->getData()[y * kSelectionSide + x] = float(x) + 0.5f < 0.65f * float(kSelectionSide) ? 255 : 0;
    rux::TextureDesc selectionDesc;
    selectionDesc.width = selectionDesc.height = uint16_t(kSelectionSide);
    selectionDesc.format = rux::PIXEL_FORMAT_R8;
    selectionDesc.mipLevels = 1;
    scene.project.setPixelSelection(UDIMTile{0, 0}, TextureResource::create(selectionDesc, left, 0, 1001));
    // The project is this test's: it is let go however the test ends.
    struct Selected {
        explicit Selected(LayerProject* project) { LayerProject::selected = project; }
        ~Selected() { LayerProject::selected = nullptr; }
    } selectedProject(&scene.project);
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "selected elsewhere" : "selected left of 0.65");
        if (elsewhere) {
            scene.project.setPixelSelection(UDIMTile{0, 0}, SmartReference<TextureResource>());
            scene.project.setPixelSelection(UDIMTile{1, 0}, TextureResource::create(selectionDesc, left, 0, 1002));
        }
        const SmartReference<TextureResource> held = transfer_test::makeTexture(kTile, pattern, unused, true);
        ASSERT_TRUE(held);
        CloneDeviceStroke selected;
        ASSERT_TRUE(selected.lay(UDIMTile{0, 0}, dabs, source, start, 2.0f, 1.0f, stackTexture->getTexture(),
                                 held->getTexture()));
        rux::Render::finish();
        SmartReference<Image> heldBack = LayerPaintSupport::downloadTexture(held->getTexture(), false);
        ASSERT_TRUE(heldBack);
        const auto* h = reinterpret_cast<const uint16_t*>(heldBack->getData());
        int changedInside = 0, changedBeyond = 0;
        for (int y = 0; y < int(kTile); ++y)
            for (int x = 0; x < int(kTile); ++x) {
                const size_t at = (size_t(y) * kTile + size_t(x)) * 4;
                const bool moved = std::fabs(float(h[at]) / 65535.0f - stack[at]) > 0.5f / 65535.0f;
                // The selection's texels end at 21 / 32 of the tile.
                const float u = (float(x) + 0.5f) / float(kTile);
                if (u < 0.65f)
                    changedInside += moved;
                else if (u > 0.66f)
                    changedBeyond += moved;
            }
        EXPECT_EQ(changedBeyond, 0);
        if (elsewhere) {
            EXPECT_EQ(changedInside, 0);
        } else {
            EXPECT_GT(changedInside, 100);
        }
    }
    LayerProject::selected = nullptr;
    scene.project.setPixelSelection(UDIMTile{1, 0}, SmartReference<TextureResource>());

    // The smudge: white left of u = 0.5, black right of it, dabs from u 0.4 to 0.7.
    std::vector<float> edge;
    const auto whiteThenBlack = [](int x, int, float* v) {
        v[0] = v[1] = v[2] = x < int(kTile) / 2 ? 1.0f : 0.0f;
        v[3] = 1.0f;
    };
    std::vector<StrokePoint> drag;
    for (int i = 0; i <= 12; ++i) {
        StrokePoint dab = dabs.front();
        const float u = 0.4f + 0.025f * float(i);
        dab.uvPosition = vec4(u, 0.5f, 0, 0);
        dab.surfacePosition = dab.position = worldAt(u, 0.5f);
        drag.push_back(dab);
    }
    // The last texel of the middle row still lighter than half: how far the white came.
    const auto front = [](const uint16_t* texels) {
        int last = -1;
        for (int x = 0; x < int(kTile); ++x)
            if (texels[(size_t(kTile / 2) * kTile + size_t(x)) * 4] > 32767)
                last = x;
        return last;
    };
    std::vector<uint16_t> atOnce;
    int reached[3] = {0, 0, 0};
    const float distances[3] = {0.0f, 0.5f, 1.0f};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(::testing::Message() << "smudge distance " << distances[k]);
        const SmartReference<TextureResource> tile = transfer_test::makeTexture(kTile, whiteThenBlack, edge, true);
        ASSERT_TRUE(tile);
        SmudgeTool smudge;
        smudge.setSmudgeDistance(distances[k]);
        smudge.setSmudgeOver(0);
        ASSERT_TRUE(smudge.lay(UDIMTile{0, 0}, drag, 2.0f, 1.0f, tile->getTexture()));
        rux::Render::finish();
        SmartReference<Image> smeared = LayerPaintSupport::downloadTexture(tile->getTexture(), false);
        ASSERT_TRUE(smeared);
        const auto* texels = reinterpret_cast<const uint16_t*>(smeared->getData());
        reached[k] = front(texels);
        if (k == 2)
            atOnce.assign(texels, texels + size_t(kTile) * kTile * 4);
        int changed = 0, changedAway = 0;
        for (int y = 0; y < int(kTile); ++y)
            for (int x = 0; x < int(kTile); ++x) {
                const size_t at = (size_t(y) * kTile + size_t(x)) * 4;
                const bool moved = std::fabs(float(texels[at]) / 65535.0f - edge[at]) > 0.5f / 65535.0f;
                changed += moved;
                changedAway += moved && std::fabs((float(y) + 0.5f) / float(kTile) - 0.5f) > 0.06f;
            }
        EXPECT_EQ(changedAway, 0);
        if (k == 0) {
            EXPECT_EQ(changed, 0);
        }
    }
    EXPECT_EQ(reached[0], int(kTile) / 2 - 1);
    EXPECT_GT(reached[1], reached[0] + 2);
    EXPECT_GT(reached[2], reached[1] + 2);

    // Every reading of the fake clock is 4 ms on: a share of 20 ms lays a few batches.
    double clock = 0.0;
    const auto now = [&clock] { return clock += 4.0; };
    const SmartReference<TextureResource> budgeted = transfer_test::makeTexture(kTile, whiteThenBlack, edge, true);
    ASSERT_TRUE(budgeted);
    SmudgeTool smudge;
    smudge.setSmudgeDistance(1.0f);
    smudge.setSmudgeOver(0);
    std::vector<size_t> handedOver;
    for (int tick = 0; tick < 2; ++tick) {
        ASSERT_TRUE(smudge.layWithin(UDIMTile{0, 0}, drag, 2.0f, 1.0f, budgeted->getTexture(), false, now));
        handedOver.push_back(smudge.laid(UDIMTile{0, 0}));
    }
    ASSERT_TRUE(smudge.layWithin(UDIMTile{0, 0}, drag, 2.0f, 1.0f, budgeted->getTexture(), true, now));
    EXPECT_GT(handedOver[0], 0u);
    EXPECT_GT(handedOver[1], handedOver[0]);
    EXPECT_LT(handedOver[1], drag.size());
    EXPECT_EQ(smudge.laid(UDIMTile{0, 0}), drag.size());
    rux::Render::finish();
    SmartReference<Image> inTurns = LayerPaintSupport::downloadTexture(budgeted->getTexture(), false);
    ASSERT_TRUE(inTurns);
    const auto* turned = reinterpret_cast<const uint16_t*>(inTurns->getData());
    EXPECT_TRUE(std::equal(atOnce.begin(), atOnce.end(), turned));

    // Copy 0 drags right along v 0.3, copy 1 (its mirror about u = 0.5) left along v 0.7,
    // their dabs taking turns; the tile is white on the left half of the row at v 0.3
    // and green on the right half of the row at v 0.7, black elsewhere: each copy drags
    // its own colour into its black, and neither brings the other's.
    const auto twoRows = [](int x, int y, float* v) {
        const bool upper = y >= int(kTile) / 2;
        const bool lit = upper ? x >= int(kTile) / 2 : x < int(kTile) / 2;
        v[0] = v[2] = lit && !upper ? 1.0f : 0.0f;
        v[1] = lit ? 1.0f : 0.0f;
        v[3] = 1.0f;
    };
    std::vector<StrokePoint> mirrored;
    for (int i = 0; i <= 8; ++i)
        for (int copy = 0; copy < 2; ++copy) {
            StrokePoint dab = dabs.front();
            const float u = copy == 0 ? 0.4f + 0.025f * float(i) : 0.6f - 0.025f * float(i);
            const float v = copy == 0 ? 0.3f : 0.7f;
            dab.uvPosition = vec4(u, v, 0, 0);
            dab.surfacePosition = dab.position = worldAt(u, v);
            dab.symmetryCopy = copy;
            mirrored.push_back(dab);
        }
    const SmartReference<TextureResource> pair = transfer_test::makeTexture(kTile, twoRows, edge, true);
    ASSERT_TRUE(pair);
    SmudgeTool both;
    both.setSmudgeDistance(1.0f);
    both.setSmudgeOver(0);
    ASSERT_TRUE(both.lay(UDIMTile{0, 0}, mirrored, 2.0f, 1.0f, pair->getTexture()));
    rux::Render::finish();
    SmartReference<Image> smearedPair = LayerPaintSupport::downloadTexture(pair->getTexture(), false);
    ASSERT_TRUE(smearedPair);
    const auto* rows = reinterpret_cast<const uint16_t*>(smearedPair->getData());
    const auto channel = [rows](float u, float v, int i) {
        return float(rows[(size_t(v * float(kTile)) * kTile + size_t(u * float(kTile))) * 4 + size_t(i)]) / 65535.0f;
    };
    // Past the edge in each copy's direction its own colour has come in.
    EXPECT_GT(channel(0.56f, 0.3f, 0), 0.9f);
    EXPECT_GT(channel(0.44f, 0.7f, 1), 0.9f);
    EXPECT_LT(channel(0.44f, 0.7f, 0), 0.05f);
    EXPECT_GT(channel(0.42f, 0.3f, 0), 0.99f);
}

TEST_F(TransferStickerCompositeGpu, ASmudgeStrokeHoldsItsOpacityBuildsItsAlphaAndCarriesPaintOverATilesEdge)
{
    constexpr uint32_t kSide = 64;
    GBufferTestScene scene({kPlane}, kSide, kSide);
    // Dabs from u 0.4 to 0.7 along v 0.5, a tenth of a dab apart: they overlap many times.
    const std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 13, 0.4f, 0.025f, 0.05f, 0.5f);
    std::vector<float> edge;
    const SmartReference<TextureResource> tile =
        transfer_test::makeTexture(kSide, transfer_test::whiteThenBlack(kSide), edge, true);
    ASSERT_TRUE(tile);
    SmudgeTool smudge;
    smudge.setSmudgeDistance(1.0f);
    smudge.setSmudgeOver(0);
    ASSERT_TRUE(smudge.lay(UDIMTile{0, 0}, drag, 2.0f, 0.5f, tile->getTexture()));
    rux::Render::finish();
    SmartReference<Image> smeared = LayerPaintSupport::downloadTexture(tile->getTexture(), false);
    ASSERT_TRUE(smeared);
    const auto* texels = reinterpret_cast<const uint16_t*>(smeared->getData());
    // In the black half the white comes in, never past half at an opacity of 0.5 (dab by
    // dab at 0.5 each, the overlaps went on to 0.75, 0.875 and more).
    float most = 0.0f;
    for (int y = 0; y < int(kSide); ++y)
        for (int x = int(kSide) / 2; x < int(kSide); ++x)
            most = std::max(most, float(texels[(size_t(y) * kSide + size_t(x)) * 4]) / 65535.0f);
    EXPECT_GT(most, 0.3f) << "white carried into the black";
    EXPECT_LE(most, 0.5f + 1.0f / 4096.0f) << "the stroke's opacity holds";

    // The stroke alpha at a few texels: 1 - (1 - s1)(1 - s2)... over the dabs' falloffs
    // (full within half the radius at hardness 0.5, none at the rim).
    const rux::Texture* alpha = smudge.strokeAlpha(UDIMTile{0, 0});
    ASSERT_TRUE(alpha);
    const std::vector<float> a = transfer_test::readR16(*alpha);
    ASSERT_EQ(a.size(), size_t(kSide) * kSide);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{24, 32}, {30, 33}, {44, 34}, {46, 29}, {40, 36}}) {
        const float u = (float(x) + 0.5f) / float(kSide), v = (float(y) + 0.5f) / float(kSide);
        double left = 1.0;
        for (const StrokePoint& dab : drag) {
            const float r = std::hypot(u - dab.uvPosition.x, v - dab.uvPosition.y) / dab.radius;
            left *= 1.0 - std::clamp((1.0f - r) / 0.5f, 0.0f, 1.0f);
        }
        EXPECT_NEAR(a[size_t(y) * kSide + size_t(x)], 1.0 - left, 0.004)
            << "texel " << x << ", " << y;
    }

    // Two UDIM tiles side by side: x < 0 in cell (0, 0) (all red), x > 0 in cell (1, 0)
    // (all black). A drag from x -0.3 to 0.3 takes the red over the seam.
    GBufferTestScene twoTiles({{{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                               {{1.0f, 0.0f}, {2.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
                              kSide, kSide);
    std::vector<StrokePoint> across;
    for (int i = 0; i <= 12; ++i) {
        StrokePoint dab = drag.front();
        dab.subMesh = twoTiles.sub.get();
        const float x = -0.3f + 0.05f * float(i);
        dab.surfacePosition = dab.position = vec4(x, 0.0f, 0.0f, 1.0f);
        dab.uvPosition = vec4(x < 0.0f ? x + 1.0f : 1.0f + x, 0.5f, 0, 0);
        dab.hardness = 1.0f;
        across.push_back(dab);
    }
    std::vector<float> unused;
    const auto flat = [](float r) {
        return [r](int, int, float* v) { v[0] = r, v[1] = v[2] = 0.0f, v[3] = 1.0f; };
    };
    const SmartReference<TextureResource> red = transfer_test::makeTexture(kSide, flat(1.0f), unused, true, false, 1001);
    const SmartReference<TextureResource> black =
        transfer_test::makeTexture(kSide, flat(0.0f), unused, true, false, 1002);
    ASSERT_TRUE(red && black);
    const SmartReference<TextureResourceSet> sources = TextureResourceSet::create({red, black});
    SmudgeTool seam;
    seam.setSmudgeDistance(1.0f);
    seam.setSmudgeOver(0);
    seam.setOnUDIMTiles(true);
    seam.setSources(sources.get());
    // The layer's tiles are painted through copies, as the paint layer lays them.
    std::vector<float> shown;
    const SmartReference<TextureResource> first = transfer_test::makeTexture(kSide, flat(1.0f), shown, true, false, 1001);
    const SmartReference<TextureResource> second =
        transfer_test::makeTexture(kSide, flat(0.0f), shown, true, false, 1002);
    ASSERT_TRUE(first && second);
    // Tile 1001 is handed over for the dabs up to the seam only; the hand-overs of 1002
    // lay the later dabs that still reach 1001 there too.
    const std::vector<StrokePoint> upToSeam(across.begin(), across.begin() + 7);
    ASSERT_TRUE(seam.lay(UDIMTile{0, 0}, upToSeam, 2.0f, 1.0f, first->getTexture()));
    ASSERT_TRUE(seam.lay(UDIMTile{1, 0}, across, 2.0f, 1.0f, second->getTexture()));
    EXPECT_EQ(seam.laid(UDIMTile{0, 0}), across.size());
    EXPECT_EQ(seam.carriedTiles(), (std::vector<UDIMTile>{UDIMTile{0, 0}}));
    rux::Render::finish();
    SmartReference<Image> secondBack = LayerPaintSupport::downloadTexture(second->getTexture(), false);
    ASSERT_TRUE(secondBack);
    const auto* s2 = reinterpret_cast<const uint16_t*>(secondBack->getData());
    // Tile 1002's u 0.05 (x 0.05) on the drag's row: the red came over.
    const size_t onPath = (size_t(kSide / 2) * kSide + size_t(0.05f * float(kSide))) * 4;
    EXPECT_GT(float(s2[onPath]) / 65535.0f, 0.5f) << "the red carried over the seam";
    const size_t aside = (size_t(kSide / 8) * kSide + size_t(0.05f * float(kSide))) * 4;
    EXPECT_EQ(s2[aside], 0) << "away from the drag";

    // Red only left of u 0.85 of 1001, smudged at distance 0.5 from x -0.2 to 0.12 with
    // dabs a third of a texel apart: each small step reads across the tiles' edge, and the
    // smear runs on over it without a step, as within one tile (laid tile after tile
    // instead of dab by dab on both, 1001's edge texel kept 0.4 and 1002's first 0.1;
    // clamped at the edge, nothing crossed).
    const auto redUpTo = [](int x, int, float* v) {
        v[0] = (float(x) + 0.5f) / float(kSide) < 0.85f ? 1.0f : 0.0f, v[1] = v[2] = 0.0f, v[3] = 1.0f;
    };
    std::vector<StrokePoint> fromInside(65, across.front());
    for (size_t i = 0; i < fromInside.size(); ++i) {
        const float x = -0.2f + 0.005f * float(i);
        fromInside[i].surfacePosition = fromInside[i].position = vec4(x, 0.0f, 0.0f, 1.0f);
        fromInside[i].uvPosition = vec4(x < 0.0f ? x + 1.0f : 1.0f + x, 0.5f, 0, 0);
    }
    const SmartReference<TextureResource> partRed = transfer_test::makeTexture(kSide, redUpTo, unused, true, false, 1001);
    const SmartReference<TextureResource> partFirst = transfer_test::makeTexture(kSide, redUpTo, shown, true, false, 1001);
    const SmartReference<TextureResource> blackAgain =
        transfer_test::makeTexture(kSide, flat(0.0f), shown, true, false, 1002);
    ASSERT_TRUE(partRed && partFirst && blackAgain);
    const SmartReference<TextureResourceSet> partSources = TextureResourceSet::create({partRed, black});
    SmudgeTool stepless;
    stepless.setSmudgeDistance(0.5f);
    stepless.setSmudgeOver(0);
    stepless.setOnUDIMTiles(true);
    stepless.setSources(partSources.get());
    const std::vector<StrokePoint> toSeam(fromInside.begin(), fromInside.begin() + 41);
    ASSERT_TRUE(stepless.lay(UDIMTile{0, 0}, toSeam, 2.0f, 1.0f, partFirst->getTexture()));
    ASSERT_TRUE(stepless.lay(UDIMTile{1, 0}, fromInside, 2.0f, 1.0f, blackAgain->getTexture()));
    rux::Render::finish();
    SmartReference<Image> leftBack = LayerPaintSupport::downloadTexture(partFirst->getTexture(), false);
    SmartReference<Image> rightBack = LayerPaintSupport::downloadTexture(blackAgain->getTexture(), false);
    ASSERT_TRUE(leftBack && rightBack);
    const size_t row = size_t(kSide / 2) * kSide;
    const float lastLeft = float(reinterpret_cast<const uint16_t*>(leftBack->getData())[(row + kSide - 1) * 4]) / 65535.0f;
    const float firstRight = float(reinterpret_cast<const uint16_t*>(rightBack->getData())[row * 4]) / 65535.0f;
    EXPECT_GT(firstRight, 0.25f) << "the smear crossed";
    EXPECT_LT(std::fabs(lastLeft - firstRight), 0.15f) << "no step at the edge: " << lastLeft << " | " << firstRight;
}


// The program lays a smudge's dabs a fraction of a texel apart (an eighth on the paint
// scenes' tiles), and a layer holds 8 bits a channel: each dab then moves a texel by less
// than an 8-bit step. Smudged from a red edge into black with dabs an eighth of a texel
// apart, an 8-bit layer takes the smear a 16-bit one takes, to its tail, within 2.5
// steps (with the stack at the layer's 8 bits the smear came out lower, by more than
// that at eleven texels, the edge's and the tail's).
TEST_F(TransferStickerCompositeGpu, CloseSmudgeDabsCarryPaintOnAnEightBitLayerAsOnASixteenBitOne)
{
    constexpr uint32_t kSide = 64;
    GBufferTestScene scene({kPlane}, kSide, kSide);
    std::vector<float> unused;
    const auto redUpTo = [](int x, int, float* v) {
        v[0] = (float(x) + 0.5f) / float(kSide) < 0.3f ? 1.0f : 0.0f, v[1] = v[2] = 0.0f, v[3] = 1.0f;
    };
    std::vector<StrokePoint> drag;
    for (int i = 0; i <= 100; ++i) {
        StrokePoint dab;
        dab.subMesh = scene.sub.get();
        const float u = 0.25f + 0.002f * float(i);
        dab.uvPosition = vec4(u, 0.5f, 0, 0);
        dab.surfacePosition = dab.position = vec4(-1.0f + 2.0f * u, 0.0f, 0.0f, 1.0f);
        dab.radius = 0.12f;
        dab.hardness = 1.0f;
        drag.push_back(dab);
    }
    const SmartReference<TextureResource> wide = transfer_test::makeTexture(kSide, redUpTo, unused, true);
    ASSERT_TRUE(wide);
    rux::TextureDesc desc = wide->getDesc();
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    // sRGB, as the program's layers are: the smudge mixes decoded values either way.
    desc.sRGB = true;
    const SmartReference<TextureResource> narrow = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    TransferMergePass copy;
    ASSERT_TRUE(narrow && copy.copy(narrow->getTexture(), wide->getTexture()));
    // The 16-bit smear encoded as the 8-bit layer stores it.
    const auto toSRGB = [](float c) {
        return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    };
    std::vector<std::vector<float>> rows;
    for (const SmartReference<TextureResource>& layer : {wide, narrow}) {
        SmudgeTool smudge;
        smudge.setSmudgeDistance(0.5f);
        smudge.setSmudgeOver(0);
        ASSERT_TRUE(smudge.lay(UDIMTile{0, 0}, drag, 2.0f, 1.0f, layer->getTexture()));
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(layer->getTexture(), false);
        ASSERT_TRUE(back);
        const uint8_t* line = back->getData() + size_t(kSide / 2) * back->getRowSize();
        std::vector<float>& row = rows.emplace_back();
        for (uint32_t x = 0; x < kSide; ++x)
            row.push_back(layer == wide ? toSRGB(float(reinterpret_cast<const uint16_t*>(line)[x * 4]) / 65535.0f)
                                        : float(line[x * 4]) / 255.0f);
    }
    // Past the edge (texel 19) wherever the 16-bit smear holds some red.
    int compared = 0;
    for (uint32_t x = 19; x < kSide; ++x) {
        if (rows[0][x] < 0.01f)
            continue;
        ++compared;
        EXPECT_NEAR(rows[1][x], rows[0][x], 2.5f / 255.0f) << "texel " << x;
    }
    EXPECT_GE(compared, 8);
}

}  // namespace
}  // namespace qorv
