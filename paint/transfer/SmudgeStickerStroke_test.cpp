// A smudge's reused sticker: a dab's footprint is the stretch of the sticker round its
// place taken back to a unit square, the places of points come from their triangles,
// and a sticker is complete only when every ray reached the brush's footprint.
#include "paint/transfer/SmudgeStickerStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace qorv {
namespace {

// The square x, y in -1..1 (z = 0) as two triangles laid out over a sticker of half-size
// 1 centred at the origin: place = 0.5 + 0.5 p.
std::vector<UVTri> smudgeSquareSticker()
{
    const vec4 corners[4] = {vec4(-1, -1, 0, 1), vec4(1, -1, 0, 1), vec4(1, 1, 0, 1), vec4(-1, 1, 0, 1)};
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    std::vector<UVTri> out;
    for (int t = 0; t < 2; ++t) {
        UVTri tri;
        tri.triangle = 10 + t;
        for (int c = 0; c < 3; ++c) {
            const vec4& p = corners[tris[t][c]];
            tri.worldPos[c] = p;
            tri.stickerUV[c] = vec4(0.5f + 0.5f * p.x, 0.5f + 0.5f * p.y, 0.0f, 1.0f);
        }
        out.push_back(tri);
    }
    return out;
}

TEST(SmudgeStickerStrokeTest, PlacesFootprintsAndRestarts)
{
    SmudgeStickerStroke stroke;
    EXPECT_FALSE(stroke.hasSticker());
    // Half-size 1 of which 0.75 is margin: the brush's half-size is 0.25.
    stroke.setSticker(smudgeSquareSticker(), 1.0f, 0.75f);
    ASSERT_TRUE(stroke.hasSticker());
    EXPECT_FLOAT_EQ(stroke.brushHalf(), 0.25f);
    ASSERT_TRUE(stroke.getUVTriPtr(11));
    EXPECT_EQ(stroke.getUVTriPtr(11)->triangle, 11);
    EXPECT_FALSE(stroke.getUVTriPtr(12));

    const struct {
        vec4 world;
        bool found;
        vec2 place;
    } points[] = {
        {vec4(0, 0, 0, 1), true, vec2(0.5f, 0.5f)},
        {vec4(0.5f, -0.25f, 0, 1), true, vec2(0.75f, 0.375f)},
        {vec4(-1, 1, 0, 1), true, vec2(0.0f, 1.0f)},   // a corner
        {vec4(1.5f, 0, 0, 1), false, vec2()},          // beside the sticker
        {vec4(0, 0, 0.5f, 1), false, vec2()},          // far off its plane
    };
    for (const auto& p : points) {
        vec2 place;
        ASSERT_EQ(stroke.placeOfPosition(p.world, place), p.found) << p.world.x << " " << p.world.y;
        if (p.found) {
            EXPECT_NEAR(place.x, p.place.x, 1e-5f);
            EXPECT_NEAR(place.y, p.place.y, 1e-5f);
        }
    }
    vec2 place;
    ASSERT_TRUE(stroke.placeOf(10, vec3(0.5f, 0.25f, 0.25f), place));
    EXPECT_NEAR(place.x, 0.5f * 0.0f + 0.25f * 1.0f + 0.25f * 1.0f, 1e-6f);
    EXPECT_NEAR(place.y, 0.5f * 0.0f + 0.25f * 0.0f + 0.25f * 1.0f, 1e-6f);
    EXPECT_FALSE(stroke.placeOf(12, vec3(1, 0, 0), place));

    // The footprint round world (0.5, 0): sticker place 0.75, 0.5, scale 4: the world
    // square 0.25..0.75, -0.25..0.25 is its unit square; the triangle below the diagonal
    // covers it, the one above only touches its corner (0.25, 0.25) and is left out.
    const std::vector<UVTri> footprint = stroke.unitRangeTriangles(vec2(0.75f, 0.5f));
    ASSERT_EQ(footprint.size(), 1u);
    EXPECT_EQ(footprint[0].triangle, 10);
    // Round world (0.4, 0.2) the diagonal runs through it: both.
    EXPECT_EQ(stroke.unitRangeTriangles(vec2(0.7f, 0.6f)).size(), 2u);
    UVTri check;
    SmudgeStickerStroke::getUnitRangeUVTri(smudgeSquareSticker()[0], vec2(0.25f, 0.0f), 4.0f, check);
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(footprint[0].stickerUV[c].x, check.stickerUV[c].x);
        EXPECT_FLOAT_EQ(footprint[0].stickerUV[c].y, check.stickerUV[c].y);
    }
    // World (1, -1), corner 1 of the first triangle: 0.5 + (1 - 0.5) / 0.25 x 0.5.
    EXPECT_FLOAT_EQ(check.stickerUV[1].x, 1.5f);
    EXPECT_FLOAT_EQ(check.stickerUV[1].y, -1.5f);
    // A footprint in the corner of the sticker, a tenth of its size, leaves out the
    // triangle beside it.
    const std::vector<UVTri> corner = stroke.unitRangeTriangles(vec2(0.95f, 0.1f), 0.4f);
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_EQ(corner[0].triangle, 10);

    stroke.mComplete = true;
    stroke.restartStroke();
    EXPECT_FALSE(stroke.hasSticker());
    EXPECT_FALSE(stroke.mComplete);
    EXPECT_FALSE(stroke.getUVTriPtr(10));
    EXPECT_FALSE(stroke.placeOfPosition(vec4(0, 0, 0, 1), place));
}

SurfacePath smudgeRay(std::vector<std::pair<uint64_t, float>> points)
{
    SurfacePath path;
    for (const auto& [tri, dist] : points) {
        SurfaceTracePoint p;
        p.tri = tri;
        p.dist = dist;
        path.points.push_back(p);
    }
    return path;
}

TEST(SmudgeStickerStrokeTest, AStickerIsCompleteWhenEveryRayReachesTheFootprint)
{
    const std::function<bool(uint64_t)> island = [](uint64_t tri) { return tri < 5; };
    const struct {
        const char* what;
        std::vector<SurfacePath> rays;
        bool complete;
        bool onIsland;
    } cases[] = {
        {"every ray reaches", {smudgeRay({{0, 0}, {1, 0.6f}, {2, 1.2f}}), smudgeRay({{0, 0}, {3, 1.0f}})}, true, true},
        {"one ray stops short", {smudgeRay({{0, 0}, {1, 1.2f}}), smudgeRay({{0, 0}, {3, 0.9f}})}, false, false},
        {"an empty ray", {smudgeRay({{0, 0}, {1, 1.2f}}), SurfacePath()}, false, false},
        {"no ray", {}, false, false},
        // Past triangle 4 the ray leaves the island after 0.6.
        {"a ray leaving the island", {smudgeRay({{0, 0}, {1, 0.6f}, {7, 1.2f}}), smudgeRay({{0, 0}, {2, 1.0f}})}, true, false},
        {"a ray starting off the island", {smudgeRay({{9, 0}, {1, 1.2f}})}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SmudgeStickerStroke::checkFullSplot(c.rays, 1.0f), c.complete);
        EXPECT_EQ(SmudgeStickerStroke::checkFullSplot(c.rays, 1.0f, &island), c.onIsland);
    }
}


// The square sticker's two triangles unwrapped anew round world `centre` with the +u axis
// along world `u` (v a quarter turn from it), half-size 1: place = 0.5 + 0.5 (d.u, d.v).
std::vector<UVTri> smudgeTurnedSticker(const vec2& centre, const vec2& u)
{
    std::vector<UVTri> out = smudgeSquareSticker();
    const vec2 v(-u.y, u.x);
    for (UVTri& t : out)
        for (int c = 0; c < 3; ++c) {
            const vec2 d(t.worldPos[c].x - centre.x, t.worldPos[c].y - centre.y);
            t.stickerUV[c] = vec4(0.5f + 0.5f * dot(d, u), 0.5f + 0.5f * dot(d, v), 0.0f, 1.0f);
        }
    return out;
}

TEST(SmudgeStickerStrokeTest, ANewStickerFindsTheSplotAndItsUAxisInThePreviousOne)
{
    const float pi = 3.14159265f;
    const struct {
        const char* what;
        vec2 centre, u;
        int32_t start;
        vec4 offset, axis;
        float angle;
    } cases[] = {
        {"a quarter turn", vec2(0.2f, 0.1f), vec2(0, 1), 10, vec4(0.6f, 0.55f, 0, 0), vec4(0, 1, 0, 0), 0.5f * pi},
        {"turned back", vec2(0, 0), vec2(-1, 0), 10, vec4(0.5f, 0.5f, 0, 0), vec4(-1, 0, 0, 0), pi},
        {"turned down", vec2(0.3f, -0.2f), vec2(0, -1), 10, vec4(0.65f, 0.4f, 0, 0), vec4(0, -1, 0, 0), -0.5f * pi},
        // Beside the border the probes at L 0.9 and 0.8 lie off the mesh: 0.7 finds it.
        {"by the border", vec2(0.5f, 0), vec2(1, 0), 10, vec4(0.75f, 0.5f, 0, 0), vec4(1, 0, 0, 0), 0.0f},
        {"a start the previous does not hold", vec2(0.2f, 0.1f), vec2(0, 1), 12, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0),
         0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmudgeStickerStroke previous, next;
        previous.setSticker(smudgeSquareSticker(), 1.0f, 0.75f);
        next.setSticker(smudgeTurnedSticker(c.centre, c.u), 1.0f, 0.75f);
        // The centre's weights on triangle 10, corners (-1, -1), (1, -1), (1, 1).
        const float a = (1.0f - c.centre.x) / 2.0f, w2 = (c.centre.y + 1.0f) / 2.0f;
        next.placeInPrevious(previous, c.start, vec3(a, 1.0f - a - w2, w2));
        EXPECT_NEAR(next.mUVOffset.x, c.offset.x, 1e-5f);
        EXPECT_NEAR(next.mUVOffset.y, c.offset.y, 1e-5f);
        EXPECT_EQ(next.mUVOffset.z, 0.0f);
        EXPECT_NEAR(next.mUAxisInPrevious.x, c.axis.x, 1e-5f);
        EXPECT_NEAR(next.mUAxisInPrevious.y, c.axis.y, 1e-5f);
        EXPECT_NEAR(SmudgeStickerStroke::uAxisAngle(next.mUAxisInPrevious), c.angle, 1e-5f);
    }
}

TEST(SmudgeStickerStrokeTest, TheUAxisAngleRunsFromMinusPiToPi)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        vec4 axis;
        float angle;
    } cases[] = {
        {vec4(0, 0, 0, 0), 0.0f},           {vec4(1, 0, 0, 0), 0.0f},         {vec4(3, 4, 0, 0), std::acos(0.6f)},
        {vec4(3, -4, 0, 0), -std::acos(0.6f)}, {vec4(-1, 0, 0, 0), 3.14159265f},
        // Off the sticker's plane alone: no direction in it, the angle of (0, 0).
        {vec4(0, 0, 1, 0), 0.5f * 3.14159265f}, {vec4(nan, 0, 0, 0), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SmudgeStickerStroke::uAxisAngle(c.axis), c.angle, 1e-6f) << c.axis.x << " " << c.axis.y;
}

TEST(SmudgeStickerStrokeTest, TheDensestEdgeOfEachIslandIsKeptUntilARestart)
{
    const auto triangle = [](const vec4 (&world)[3], const vec4 (&uv)[3]) {
        UVTri t;
        for (int c = 0; c < 3; ++c) {
            t.worldPos[c] = world[c];
            t.meshUV[c] = uv[c];
        }
        return t;
    };
    // Edges 0.5 / 2, 0.707 / 2.236 and 0.5 / 1: 0.5 per world unit.
    const UVTri wide = triangle({vec4(0, 0, 0, 1), vec4(2, 0, 0, 1), vec4(0, 1, 0, 1)},
                                {vec4(0, 0, 0, 1), vec4(0.5f, 0, 0, 1), vec4(0, 0.5f, 0, 1)});
    const UVTri sparse = triangle({vec4(0, 0, 0, 1), vec4(4, 0, 0, 1), vec4(0, 4, 0, 1)},
                                  {vec4(0, 0, 0, 1), vec4(0.1f, 0, 0, 1), vec4(0, 0.1f, 0, 1)});
    const UVTri dense = triangle({vec4(0, 0, 0, 1), vec4(0.1f, 0, 0, 1), vec4(0, 0.1f, 0, 1)},
                                 {vec4(0, 0, 0, 1), vec4(0.2f, 0, 0, 1), vec4(0, 0.1f, 0, 1)});
    // Two corners at one place: that edge counts nothing, the other two do.
    const UVTri pinched = triangle({vec4(0, 0, 0, 1), vec4(0, 0, 0, 1), vec4(1, 0, 0, 1)},
                                   {vec4(0, 0, 0, 1), vec4(0.3f, 0, 0, 1), vec4(0.5f, 0, 0, 1)});
    SmudgeStickerStroke stroke;
    const UDIMTile first{0, 0}, second{1, 0};
    stroke.recordTexelRatio(wide, first, 3);
    stroke.recordTexelRatio(sparse, first, 3);
    EXPECT_FLOAT_EQ(stroke.mIslandTexelRatios[first][3], 0.5f) << "a sparser triangle keeps the ratio";
    stroke.recordTexelRatio(dense, first, 3);
    EXPECT_FLOAT_EQ(stroke.mIslandTexelRatios[first][3], 2.0f);
    stroke.recordTexelRatio(pinched, first, 4);
    EXPECT_FLOAT_EQ(stroke.mIslandTexelRatios[first][4], 0.5f);
    stroke.recordTexelRatio(sparse, second, 3);
    EXPECT_FLOAT_EQ(stroke.mIslandTexelRatios[second][3], 0.025f) << "each tile keeps its own";
    EXPECT_FLOAT_EQ(stroke.mIslandTexelRatios[first][3], 2.0f);
    stroke.restartStroke();
    EXPECT_TRUE(stroke.mIslandTexelRatios.empty());
}

}  // namespace
}  // namespace qorv
