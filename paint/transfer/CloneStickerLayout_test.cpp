// The stitched layout of a clone sticker stroke, on hand-made stickers: the first sticker
// is copied in at its offset with seam corners welded into one vertex, a vertex two
// stickers saw ends at their inverse-distance mean, a stretched return restarts from the
// current sticker at half fade, a sticker whose hit triangle would turn over is refused,
// and a fold keeps the drawn region to the unfolded part grown from the hit.
#include "paint/transfer/CloneStickerStroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace qorv {
namespace {

// A triangle at world corners `world` (z = 0) whose stroke UVs are `uv` for a sticker
// of scale 1 centred at `offset` (the sticker-square UVs that give them).
UVTri layoutTri(int32_t id, const std::vector<vec2>& world, const std::vector<vec2>& uv, const vec2& offset)
{
    UVTri t;
    t.triangle = id;
    for (int c = 0; c < 3; ++c) {
        t.worldPos[c] = vec4(world[size_t(c)].x, world[size_t(c)].y, 0.0f, 1.0f);
        t.stickerUV[c] = vec4(uv[size_t(c)].x - offset.x + 0.5f, uv[size_t(c)].y - offset.y + 0.5f, 0.0f, 1.0f);
    }
    return t;
}

// Lays one sticker (hit triangle `hit`) into `stroke`.
void laySticker(CloneStickerStroke& stroke, const vec2& offset, int32_t hit, const std::vector<UVTri>& tris)
{
    stroke.setSticker(vec4(offset.x, offset.y, 0, 0), 1.0f, hit, vec4(0, 0, 0, 1));
    stroke.addTris(tris, false);
    stroke.stitchBrushSticker(false);
}

std::set<int32_t> drawn(const CloneStickerStroke& stroke)
{
    std::set<int32_t> ids;
    for (const UVTri& t : stroke.getTris())
        ids.insert(t.triangle);
    return ids;
}

void expectUV(const vec4& got, const vec2& want, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
}

TEST(CloneStickerLayoutTest, TheFirstStickerLandsAtItsOffsetWithSeamCornersWeldedAndLaterOnesStitch)
{
    // A quad split along a UV seam: the two triangles' shared corners are separate mesh
    // vertices at one position.
    CloneStickerStroke stroke;
    const vec2 o1(0.5f, 0.5f);
    const std::vector<UVTri> first = {
        layoutTri(0, {{0, 0}, {1, 0}, {0, 1}}, {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.3f, 0.7f}}, o1),
        layoutTri(1, {{1, 0}, {1, 1}, {0, 1}}, {{0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}}, o1)};
    // Scale 2 at offset (3, 4): stroke UV = 2 p - 1 + (3, 4).
    stroke.setSticker(vec4(3, 4, 0, 0), 2.0f, 0, vec4(0, 0, 0, 1));
    stroke.addTris(first, false);
    stroke.stitchBrushSticker(false);
    EXPECT_EQ(stroke.state(), 3);
    EXPECT_EQ(stroke.sharedVertices().size(), 4u);
    EXPECT_EQ(drawn(stroke), (std::set<int32_t>{0, 1}));
    expectUV(stroke.getUVTriPtr(0)->stickerUV[0], {2.0f * 0.3f - 1.0f + 3.0f, 2.0f * 0.3f - 1.0f + 4.0f}, "offset");
    expectUV(stroke.getUVTriPtr(0)->stickerUV[1], {2.0f * 0.7f - 1.0f + 3.0f, 2.0f * 0.3f - 1.0f + 4.0f}, "offset");
    const vec4 back = stroke.unOffsetScaleUVs(stroke.getUVTriPtr(1)->stickerUV[1]);
    expectUV(back, {0.7f, 0.7f}, "back into the square");

    // A second sticker sees the same triangles a little shifted: each vertex ends at the
    // mean of both proposals, each weighted by 1 over its distance from its centre.
    CloneStickerStroke two;
    laySticker(two, o1, 0, first);
    const vec2 o2(0.6f, 0.5f), shift(0.02f, -0.01f);
    const std::vector<vec2> q0 = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.3f, 0.7f}};
    std::vector<vec2> q1;
    for (const vec2& q : q0)
        q1.push_back(q + shift);
    laySticker(two, o2, 0,
               {layoutTri(0, {{0, 0}, {1, 0}, {0, 1}}, q1, o2),
                layoutTri(1, {{1, 0}, {1, 1}, {0, 1}}, {q1[1], vec2(0.7f, 0.7f) + shift, q1[2]}, o2)});
    EXPECT_EQ(two.state(), 3);
    for (int c = 0; c < 3; ++c) {
        const float w1 = 1.0f / length(q0[size_t(c)] - o1), w2 = 1.0f / length(q1[size_t(c)] - o2);
        const vec2 mean = (q0[size_t(c)] * w1 + q1[size_t(c)] * w2) / (w1 + w2);
        expectUV(two.getUVTriPtr(0)->stickerUV[c], mean, "weighted mean");
    }
    // The seam corner is one vertex: both triangles hold its one stitched UV.
    expectUV(two.getUVTriPtr(1)->stickerUV[0],
             vec2(two.getUVTriPtr(0)->stickerUV[1].x, two.getUVTriPtr(0)->stickerUV[1].y), "seam");
}

TEST(CloneStickerLayoutTest, AReturnFarFromTheOldLayoutRestartsFromTheCurrentStickerAtHalfFade)
{
    CloneStickerStroke stroke;
    const std::vector<vec2> world = {{0, 0}, {1, 0}, {0, 1}};
    const std::vector<vec2> q = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.3f, 0.7f}};
    laySticker(stroke, {0.5f, 0.5f}, 0, {layoutTri(0, world, q, {0.5f, 0.5f})});
    // A sticker elsewhere, then back over triangle 0 laid 3 units away (more than a
    // sticker's width, the threshold at full fade).
    laySticker(stroke, {5.5f, 0.5f}, 1, {layoutTri(1, {{5, 0}, {6, 0}, {5, 1}}, q, {0.5f, 0.5f})});
    EXPECT_FALSE(stroke.stretched());
    std::vector<vec2> far;
    for (const vec2& p : q)
        far.push_back(p + vec2(3.0f, 0.0f));
    laySticker(stroke, {3.5f, 0.5f}, 0, {layoutTri(0, world, far, {3.5f, 0.5f})});
    EXPECT_TRUE(stroke.stretched());
    EXPECT_FLOAT_EQ(stroke.fade(), 0.5f);
    EXPECT_EQ(stroke.generation(), 1);
    for (int c = 0; c < 3; ++c)
        expectUV(stroke.getUVTriPtr(0)->stickerUV[c], far[size_t(c)], "restarted from the current sticker");
    // The fade recovers by a tenth a sticker.
    laySticker(stroke, {3.5f, 0.5f}, 0, {layoutTri(0, world, far, {3.5f, 0.5f})});
    EXPECT_FALSE(stroke.stretched());
    EXPECT_NEAR(stroke.fade(), 0.6f, 1e-6f);
}

TEST(CloneStickerLayoutTest, AStickerWhoseHitWouldTurnOverIsRefusedAndLosesItsNewTriangles)
{
    CloneStickerStroke stroke;
    const std::vector<vec2> world = {{0, 0}, {1, 0}, {0, 1}};
    laySticker(stroke, {0.5f, 0.5f}, 0,
               {layoutTri(0, world, {{0.4f, 0.4f}, {0.6f, 0.4f}, {0.4f, 0.6f}}, {0.5f, 0.5f})});
    // The next sticker mirrors the hit triangle with its centre next to the mirrored
    // corner: stitched, that corner would cross to the other side.
    const vec2 o(0.21f, 0.41f);
    laySticker(stroke, o, 0,
               {layoutTri(0, world, {{0.4f, 0.4f}, {0.2f, 0.4f}, {0.4f, 0.6f}}, o),
                layoutTri(7, {{0, 0}, {0, 1}, {-1, 0}}, {{0.4f, 0.4f}, {0.4f, 0.6f}, {0.3f, 0.4f}}, o)});
    EXPECT_EQ(stroke.state(), 2);
    EXPECT_EQ(stroke.getUVTriPtr(7), nullptr);
    ASSERT_NE(stroke.getUVTriPtr(0), nullptr);
    expectUV(stroke.getUVTriPtr(0)->stickerUV[1], {0.6f, 0.4f}, "the old layout stays");
}

TEST(CloneStickerLayoutTest, AFoldKeepsTheDrawnRegionToTheUnfoldedPartAroundTheHit)
{
    // Triangles 0 and 1 share an edge round the hit; 3 touches 1 at one corner only; 2
    // lies apart and its sticker UVs run clockwise (the unwrap folded over there).
    CloneStickerStroke stroke;
    const vec2 o(0.5f, 0.5f);
    laySticker(stroke, o, 0,
               {layoutTri(0, {{0, 0}, {1, 0}, {0, 1}}, {{0.40f, 0.40f}, {0.50f, 0.40f}, {0.40f, 0.50f}}, o),
                layoutTri(1, {{1, 0}, {1, 1}, {0, 1}}, {{0.50f, 0.40f}, {0.50f, 0.50f}, {0.40f, 0.50f}}, o),
                layoutTri(2, {{5, 5}, {6, 5}, {5, 6}}, {{0.80f, 0.80f}, {0.80f, 0.90f}, {0.90f, 0.80f}}, o),
                layoutTri(3, {{1, 1}, {2, 1}, {1, 2}}, {{0.50f, 0.50f}, {0.60f, 0.50f}, {0.50f, 0.60f}}, o)});
    EXPECT_EQ(stroke.state(), 3);
    // 3 shares a corner with the drawn region, so the closed overlap test keeps it out,
    // though it stays in the layout; the folded 2 leaves it.
    EXPECT_EQ(drawn(stroke), (std::set<int32_t>{0, 1}));
    EXPECT_NE(stroke.getUVTriPtr(3), nullptr);
    EXPECT_EQ(stroke.getUVTriPtr(2), nullptr);
}

}  // namespace
}  // namespace qorv
