// The stitched layout of a clone sticker stroke, on hand-made stickers: the first sticker
// is copied in at its offset with seam corners welded into one vertex, a vertex two
// stickers saw ends at their inverse-distance mean, a stretched return restarts from the
// current sticker at half fade, a sticker whose hit triangle would turn over is refused,
// a fold keeps the drawn region to the unfolded part grown from the hit, and a stroke
// coming back over its own triangles keeps them over a flat way and restarts them from
// the new sticker over a twisting one; a restarted sticker goes on, in both sides, from
// the older stickers it overlaps. A sticker's average normal takes a bend of 30 degrees
// in and stops at one of 90.
#include "paint/transfer/CloneStickerStroke.h"

#include "paint/surface/SurfaceTestShapes.h"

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

// Stroke UVs of world corners `w` laid at half scale, moved by `shift`.
std::vector<vec2> half(const std::vector<vec2>& w, const vec2& shift)
{
    std::vector<vec2> q;
    for (const vec2& p : w)
        q.push_back(p * 0.5f + shift);
    return q;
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
    // Three triangles apart laid by overlapping stickers over a flat way: 0 over triangles
    // 0 and 1, 1 over 1 and 2, then 2 over 2 and back over 0, which it lays next
    // to its own centre, 1.4 units from where 0 laid it: weighted towards the nearer
    // centre, the corner would move by more than a sticker's width (the threshold at full
    // fade).
    CloneStickerStroke stroke;
    const std::vector<vec2> w0 = {{0, 0}, {1, 0}, {0, 1}}, w1 = {{3, 0}, {4, 0}, {3, 1}}, w2 = {{5, 5}, {6, 5}, {5, 6}};
    const vec2 o0(0.5f, 0.5f), o1(1.0f, 0.5f), o2(1.4f, 0.5f);
    laySticker(stroke, o0, 0, {layoutTri(0, w0, half(w0, {}), o0), layoutTri(1, w1, half(w1, {}), o0)});
    laySticker(stroke, o1, 1, {layoutTri(1, w1, half(w1, {}), o1), layoutTri(2, w2, half(w2, {}), o1)});
    EXPECT_FALSE(stroke.stretched());
    const std::vector<UVTri> back = {layoutTri(0, w0, half(w0, {1.35f, 0.45f}), o2),
                                     layoutTri(2, w2, half(w2, {}), o2)};
    laySticker(stroke, o2, 2, back);
    ASSERT_NE(stroke.getUVTriPtr(0), nullptr);
    EXPECT_FLOAT_EQ(stroke.pathFactor(), 1.0f);
    EXPECT_TRUE(stroke.stretched());
    EXPECT_FLOAT_EQ(stroke.fade(), 0.5f);
    EXPECT_EQ(stroke.generation(), 1);
    expectUV(stroke.getUVTriPtr(0)->stickerUV[0], {1.35f, 0.45f}, "restarted from the current sticker");
    // The fade recovers by a tenth a sticker.
    laySticker(stroke, o2, 2, back);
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

TEST(CloneStickerLayoutTest, ComingBackOverATwistingWayRestartsTheOlderTrianglesFromTheNewSticker)
{
    // Three stickers, each overlapping the next: 0 over triangles 0 and 1, 1 over 1 and 2,
    // 2 over 2 and back over 0, which it lays 0.1 off the layout. The way back from 0 runs
    // over the stickers' normals.
    const std::vector<vec2> w0 = {{0, 0}, {1, 0}, {0, 1}}, w1 = {{1, 0}, {1, 1}, {0, 1}}, w2 = {{1, 1}, {2, 1}, {1, 2}};
    const vec2 o[3] = {{0.5f, 0.5f}, {1.3f, 0.5f}, {1.3f, 1.3f}};
    const std::vector<std::vector<UVTri>> stickers = {
        {layoutTri(0, w0, half(w0, {}), o[0]), layoutTri(1, w1, half(w1, {}), o[0])},
        {layoutTri(1, w1, half(w1, {}), o[1]), layoutTri(2, w2, half(w2, {}), o[1])},
        {layoutTri(0, w0, half(w0, {0.1f, 0.1f}), o[2]), layoutTri(2, w2, half(w2, {}), o[2])}};
    const int32_t hits[3] = {0, 1, 2};
    struct Case {
        const char* name;
        vec4 normals[3];
        float pathFactor;
        vec2 corner;  // triangle 0's corner at the world origin
    };
    // Flat, the corner is the inverse-distance mean of stickers 0 and 2.
    const float near = 1.0f / std::sqrt(0.5f), far = 1.0f / length(vec2(0.1f, 0.1f) - o[2]);
    const float mean = 0.1f * far / (near + far);
    const Case cases[] = {
        {"flat", {vec4(0, 0, 1, 0), vec4(0, 0, 1, 0), vec4(0, 0, 1, 0)}, 1.0f, {mean, mean}},
        {"twisting", {vec4(0, 0, 1, 0), vec4(1, 0, 0, 0), vec4(0, 1, 0, 0)}, 0.0f, {0.1f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pair's two sides, laid with the same stickers.
        CloneStickerStroke source, destination;
        // Each sticker faces its own way; every triangle lies round each centre.
        const vec4 ups[3] = {vec4(1, 0, 0, 0), vec4(0.6f, 0.8f, 0, 0), vec4(0, 1, 0, 0)};
        for (size_t k = 0; k < 3; ++k) {
            for (CloneStickerStroke* side : {&source, &destination}) {
                side->setUp(ups[k]);
                side->setNeighbourhood({0, 1, 2});
                side->setSticker(vec4(o[k].x, o[k].y, 0, 0), 1.0f, hits[k], vec4(0, 0, 0, 1), c.normals[k]);
                side->addTris(stickers[k], false);
            }
            source.stitchBrushSticker(false, &destination);
            destination.stitchBrushSticker(false, &source);
        }
        for (const CloneStickerStroke* side : {&source, &destination}) {
            EXPECT_EQ(side->state(), 3);
            EXPECT_FLOAT_EQ(side->pathFactor(), c.pathFactor);
            EXPECT_FALSE(side->stretched());
            ASSERT_NE(side->getUVTriPtr(0), nullptr);
            expectUV(side->getUVTriPtr(0)->stickerUV[0], c.corner, "triangle 0's first corner");
            EXPECT_EQ(drawn(*side), (std::set<int32_t>{0, 2}));
            // A restarted corner faces as the new sticker only; a kept one as the mean.
            const std::vector<UVTri> tris = side->getTris();
            const auto first = std::find_if(tris.begin(), tris.end(), [](const UVTri& t) { return t.triangle == 0; });
            ASSERT_NE(first, tris.end());
            const vec4 up = side->cornerUps(tris)[size_t(first - tris.begin()) * 3];
            if (c.pathFactor < 1.0f)
                EXPECT_NEAR(up.x, 0.0f, 1e-5f) << "the restarted corner's up";
            else
                EXPECT_GT(up.x, 0.5f) << "the kept corner's up, nearer the first sticker's centre";
        }
    }
}

TEST(CloneStickerLayoutTest, ARestartedStickerGoesOnFromTheOlderStickersItOverlapsInBothSides)
{
    // Four triangles in a row, 0 | 1 | 2 | 3; stickers 0, 1, 2 each over two neighbours,
    // then a restarted sticker back over triangle 0 (which only sticker 0 laid alone) and
    // on over 3, or over 3 alone.
    const std::vector<vec2> w[4] = {
        {{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 1}}, {{1, 0}, {2, 0}, {1, 1}}, {{2, 0}, {2, 1}, {1, 1}}};
    const vec2 o[4] = {{0.25f, 0.25f}, {0.4f, 0.25f}, {0.6f, 0.25f}, {0.45f, 0.3f}};
    const auto sticker = [&](size_t k, std::initializer_list<int32_t> ids) {
        std::vector<UVTri> tris;
        for (int32_t id : ids)
            tris.push_back(layoutTri(id, w[id], half(w[id], {}), o[k]));
        return tris;
    };
    struct Case {
        const char* name;
        std::vector<UVTri> restarted;
        // The stickers' centres after it, from the fourth on: the chain back to the older
        // sticker replayed from its far end, then the restarted one.
        std::vector<vec2> then;
    };
    const Case cases[] = {
        {"back over an older sticker", sticker(3, {0, 3}), {o[1], o[0], o[3]}},
        {"over the last sticker only", sticker(3, {3}), {o[3]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloneStickerStroke source, destination;
        source.setSource(true);
        const std::vector<UVTri> laid[4] = {sticker(0, {0, 1}), sticker(1, {1, 2}), sticker(2, {2, 3}), c.restarted};
        const int32_t hits[4] = {0, 1, 2, 3};
        for (size_t k = 0; k < 4; ++k) {
            const bool restart = k == 3;
            for (CloneStickerStroke* side : {&source, &destination}) {
                side->setSticker(vec4(o[k].x, o[k].y, 0, 0), 1.0f, hits[k], vec4(0, 0, 0, 1));
                side->addTris(laid[k], restart);
            }
            source.stitchBrushSticker(restart, &destination);
            destination.stitchBrushSticker(restart, &source);
        }
        for (const CloneStickerStroke* side : {&source, &destination}) {
            EXPECT_EQ(side->state(), 3);
            ASSERT_EQ(side->brushStickerCount(), 3 + c.then.size());
            for (size_t k = 0; k < c.then.size(); ++k) {
                EXPECT_FLOAT_EQ(side->brushSticker(3 + k).uvOffset.x, c.then[k].x) << k;
                EXPECT_FLOAT_EQ(side->brushSticker(3 + k).uvOffset.y, c.then[k].y) << k;
            }
            // The restarted sticker is the newest everywhere it lies.
            const int32_t newest = int32_t(side->brushStickerCount()) - 1;
            EXPECT_EQ(side->getUVTriPtr(3)->brushSticker, newest);
            const CloneStickerStroke::SharedVertices& origin = side->sharedVertices()[0];
            if (c.then.size() > 1) {
                EXPECT_EQ(side->getUVTriPtr(0)->brushSticker, newest);
                EXPECT_EQ(origin.lastBrushSticker, newest);
            } else {
                EXPECT_EQ(origin.lastBrushSticker, 0);
            }
            // The layout keeps its place: triangle 0's corner at the origin stays at 0.
            expectUV(side->getUVTriPtr(0)->stickerUV[0], {0.0f, 0.0f}, "triangle 0's first corner");
        }
    }
}

TEST(CloneStickerLayoutTest, AStickerNotesTheOneTileItLiesInOrThatItSpansTilesOrIslands)
{
    // Two triangles side by side; each row gives their first mesh UVs and UV islands.
    struct Case {
        const char* name;
        vec2 meshUV[2];
        std::vector<int32_t> islands;
        bool spans;
        UDIMTile unique;
    };
    const Case cases[] = {
        {"one tile, one island", {{0.2f, 0.3f}, {0.7f, 0.3f}}, {4, 4}, false, UDIMTile{0, 0}},
        {"the second tile of the row up", {{1.2f, 1.3f}, {1.7f, 1.9f}}, {}, false, UDIMTile{1, 1}},
        {"across two tiles", {{0.9f, 0.3f}, {1.1f, 0.3f}}, {4, 4}, true, UDIMTile::npos},
        {"one tile, two islands", {{0.2f, 0.3f}, {0.7f, 0.3f}}, {4, 5}, true, UDIMTile{0, 0}},
        // A triangle the list does not name lies in no island, so off the first one.
        {"an island list short of the second triangle", {{0.2f, 0.3f}, {0.7f, 0.3f}}, {4}, true, UDIMTile{0, 0}},
        // Only the ten columns of tiles name one: a triangle outside them lies in none.
        {"one triangle left of the tiles", {{-0.5f, 0.3f}, {0.7f, 0.3f}}, {}, false, UDIMTile::npos},
    };
    const vec2 o(0.5f, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UVTri> tris = {
            layoutTri(0, {{0, 0}, {1, 0}, {0, 1}}, {{0.40f, 0.40f}, {0.50f, 0.40f}, {0.40f, 0.50f}}, o),
            layoutTri(1, {{1, 0}, {1, 1}, {0, 1}}, {{0.50f, 0.40f}, {0.50f, 0.50f}, {0.40f, 0.50f}}, o)};
        for (size_t t = 0; t < 2; ++t)
            for (vec4& uv : tris[t].meshUV)
                uv = vec4(c.meshUV[t].x, c.meshUV[t].y, 0, 0);
        CloneStickerStroke stroke;
        stroke.setUVIslands(&c.islands);
        laySticker(stroke, o, 0, tris);
        EXPECT_EQ(stroke.spansTiles(), c.spans);
        EXPECT_EQ(stroke.uniqueTile(), c.unique);
    }
}

TEST(CloneStickerLayoutTest, TheAverageNormalStopsAtABendOfMoreThan45Degrees)
{
    // Two flat triangles (the hit and its neighbour) and a third bent up about the
    // neighbour's far edge.
    const auto corner = [](float x, float y, float z) { return vec4(x, y, z, 1.0f); };
    struct Case {
        float degrees;
        vec4 normal;
    };
    const float c30 = std::cos(float(M_PI) / 6.0f), s30 = std::sin(float(M_PI) / 6.0f);
    const float nx = -0.5f * s30, nz = 1.0f + 0.5f * c30, l = std::sqrt(nx * nx + nz * nz);
    const Case cases[] = {{30.0f, vec4(nx / l, 0, nz / l, 1)}, {90.0f, vec4(0, 0, 1, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const float a = c.degrees * float(M_PI) / 180.0f;
        std::vector<UVTri> tris(3);
        const vec4 corners[3][3] = {{corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)},
                                    {corner(1, 0, 0), corner(1, 1, 0), corner(0, 1, 0)},
                                    {corner(1, 0, 0), corner(1 + std::cos(a), 0, std::sin(a)), corner(1, 1, 0)}};
        for (int t = 0; t < 3; ++t) {
            tris[size_t(t)].triangle = t;
            for (int k = 0; k < 3; ++k)
                tris[size_t(t)].worldPos[k] = corners[t][k];
        }
        std::set<uint32_t> around;
        const vec4 n = CloneStickerStroke::computeAverageNormal(tris, 0, corner(0.3f, 0.3f, 0), 10.0f, &around);
        // The same triangles as a mesh (the next sticker's up is carried by the normal
        // before that sticker is solved), its corners shared by index.
        const float far = 1.0f + std::cos(a), up = std::sin(a);
        SmartReference<Mesh> mesh = test::surfaceMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, far, 0, up},
                                                      std::vector<float>(10, 0.0f), {0, 1, 2, 1, 3, 2, 1, 4, 3});
        SurfaceTracer tracer;
        tracer.setMesh(mesh);
        CloneStickerStroke stroke;
        vec4 onMesh;
        ASSERT_TRUE(stroke.computeAverageNormal(tracer, 0, corner(0.3f, 0.3f, 0), 10.0f, onMesh));
        EXPECT_FALSE(stroke.computeAverageNormal(tracer, 3, corner(0.3f, 0.3f, 0), 10.0f, onMesh)) << "no triangle";
        for (const vec4& got : {n, onMesh}) {
            EXPECT_NEAR(got.x, c.normal.x, 1e-5f);
            EXPECT_NEAR(got.y, c.normal.y, 1e-5f);
            EXPECT_NEAR(got.z, c.normal.z, 1e-5f);
            EXPECT_FLOAT_EQ(got.w, 1.0f);
        }
        // The hit's own neighbour counts only when reached again from a triangle beyond.
        const std::set<uint32_t> want = c.degrees < 45.0f ? std::set<uint32_t>{0, 1, 2} : std::set<uint32_t>{0};
        EXPECT_EQ(around, want);
        EXPECT_EQ(stroke.neighbourhood(), want);
    }
    // Bent 30 degrees, but every corner of the bent triangle farther from the centre than
    // the half-size: nothing beyond the hit is taken.
    const float far = 1.0f + c30, up = s30;
    SurfaceTracer tracer;
    tracer.setMesh(test::surfaceMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, far, 0, up}, std::vector<float>(10, 0.0f),
                                     {0, 1, 2, 1, 3, 2, 1, 4, 3}));
    CloneStickerStroke stroke;
    vec4 n;
    ASSERT_TRUE(stroke.computeAverageNormal(tracer, 0, corner(0.1f, 0.5f, 0), 0.9f, n));
    EXPECT_EQ(stroke.neighbourhood(), (std::set<uint32_t>{0}));
    EXPECT_NEAR(n.z, 1.0f, 1e-6f);
}

TEST(CloneStickerLayoutTest, APositionIsFoundOnTheLastStickersTriangleItLiesOnWithItsStrokeUV)
{
    // Stroke UV = 0.3 + 0.4 x the world position over the quad.
    CloneStickerStroke stroke;
    const vec2 o(0.5f, 0.5f);
    laySticker(stroke, o, 0,
               {layoutTri(0, {{0, 0}, {1, 0}, {0, 1}}, {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.3f, 0.7f}}, o),
                layoutTri(1, {{1, 0}, {1, 1}, {0, 1}}, {{0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}}, o)});
    struct Case {
        const char* what;
        vec4 position;
        int32_t triangle;  // -1: on none
        vec2 uv;
    };
    const Case cases[] = {
        {"inside the first triangle", vec4(0.25f, 0.25f, 0, 1), 0, {0.4f, 0.4f}},
        {"inside the second", vec4(0.75f, 0.75f, 0, 1), 1, {0.6f, 0.6f}},
        {"on a corner", vec4(1, 1, 0, 1), 1, {0.7f, 0.7f}},
        {"beyond the sticker", vec4(1.5f, 0.25f, 0, 1), -1, {}},
        {"no number", vec4(std::nanf(""), 0, 0, 1), -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vec4 uv(-7, -7, 0, 0);
        const CloneStickerStroke::CloneUVTri* found = stroke.findUVTriInLastBrushSticker(c.position, uv);
        ASSERT_EQ(found ? found->triangle : -1, c.triangle);
        if (found)
            expectUV(uv, c.uv, "the stroke UV there");
    }
    UVTri flat = layoutTri(2, {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {0, 1}}, o);
    CloneStickerStroke::CloneUVTri degenerate;
    static_cast<UVTri&>(degenerate) = flat;
    vec4 uv;
    EXPECT_FALSE(CloneStickerStroke::isPosOnUVTri(degenerate, vec4(0.5f, 0, 0, 1), uv)) << "a triangle with no area";
}

}  // namespace
}  // namespace qorv
