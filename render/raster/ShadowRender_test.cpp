/*
 * Checks the arithmetic behind shadow maps and raster frame constants: cascade splits and fits,
 * atlas and cube-face matrices, light gathering, culling boxes, unprojection, random seeds and the
 * occlusion mask. Each test builds small inputs by hand and compares the results with values
 * worked out separately in the test. The cascade tests share one camera helper and follow the data
 * from near and far planes, through splits and frustum corners, to the light-space fit of a single
 * slice. The unprojection test goes through the global rux::Mat stacks and has to pop what it
 * pushed.
 */
#include "render/raster/ShadowRender.h"

#include "material/Material.h"
#include "render/Light.h"
#include "render/RenderableSet.h"
#include "scene/SceneRenderRaster.h"
#include "render/SceneRenderTypes.h"
#include "render/View.h"
#include "geometry/Frustum.h"
#include "rux/src/Mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Makes a 160 x 90 view with a 50 degree field of view. lookAt is given only the target, so the
// eye must already be in translation elements 12 to 14 when it is called.
View camera(const vec3& eye, const vec3& target)
{
    View v;
    v.width = 160;
    v.height = 90;
    v.fieldOfView = 50.0f;
    v.transform[12] = eye.x;
    v.transform[13] = eye.y;
    v.transform[14] = eye.z;
    v.transform.lookAt(target);
    return v;
}

// Growing the bounds to hold the eye stretches z to -5..20, so the far distance runs from the eye
// to a corner such as (5, 5, -5): sqrt(25 + 25 + 625), about 25.98.
TEST(ShadowCascades, SplitTable)
{
    const AxisBounds scene(vec3(-5, -5, -5), vec3(5, 5, 5));
    const View view = camera(vec3(0, 0, 20), vec3(0, 0, 0));
    float n = 0.0f, f = 0.0f;
    ShadowRender::getNearFarPlane(view, scene, n, f);
    ASSERT_EQ(0.001f, n);
    struct Case {
        float blend;
        float splits[4];
    };
    const double r = double(f) / n;
    // Expected split i as a fraction of the near-to-far range, mixing a logarithmic and a linear
    // distance. For i = 0 the logarithmic distance is 0.001 * 25981^0.25, about 0.0127, and the
    // linear one about 6.5. Blend 1 then gives about 0.00045, and blend 0.8 gives 0.8 * 0.00045 +
    // 0.2 * 0.25, about 0.0504.
    auto blended = [&](double blend, int i) {
        const double p = 0.25 * (i + 1);
        const double lg = n * std::pow(r, p), ln = n + (f - n) * p;
        return float(((lg - ln) * blend + ln - n) / (f - n));
    };
    // The last split is 1 whatever the blend, so the final cascade ends exactly on the far plane.
    const Case cases[] = {
        {0.0f, {0.25f, 0.5f, 0.75f, 1.0f}},
        {1.0f, {blended(1, 0), blended(1, 1), blended(1, 2), 1.0f}},
        {0.8f, {blended(0.8, 0), blended(0.8, 1), blended(0.8, 2), 1.0f}},
    };
    for (const Case& c : cases) {
        const ShadowRender::ShadowCascadeInfo info = ShadowRender::buildShadowCascadeInfo(view, c.blend, scene);
        EXPECT_EQ(f, info.far);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.splits[i], info.splits[i], 1e-5f) << "blend " << c.blend << " split " << i;
        // Strict growth means no cascade is left with an empty depth range.
        for (int i = 1; i < 4; ++i)
            EXPECT_LT(info.splits[i - 1], info.splits[i]);
    }
    // Logarithmic splits crowd the near end: the first is tiny next to the linear quarter.
    EXPECT_LT(blended(1, 0), 0.01f);
}

// With the eye at x = 100 the grown box spans x from -1 to 100, and the farthest corner is
// sqrt(101^2 + 2^2 + 3^2), about 101.06, away. With the eye at x = 0.5 the box does not grow and
// the answer is sqrt(1.5^2 + 2^2 + 3^2), about 3.91.
TEST(ShadowCascades, FarReachesTheFarthestCornerOfTheGrownBounds)
{
    const AxisBounds scene(vec3(-1, -2, -3), vec3(1, 2, 3));
    // A camera inside the bounds, and one far outside them.
    for (const vec3& eye : {vec3(0.5f, 0, 0), vec3(100, 0, 0)}) {
        AxisBounds grown = scene;
        grown.grow(eye);
        float expected = 0.0f;
        // Each bit of k picks max or min on one axis, so 0 to 7 visits every corner once.
        for (int k = 0; k < 8; ++k) {
            const vec3 p((k & 1) ? grown.max.x : grown.min.x, (k & 2) ? grown.max.y : grown.min.y,
                         (k & 4) ? grown.max.z : grown.min.z);
            const vec3 d = p - eye;
            expected = std::max(expected, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        }
        float n = 0.0f, f = 0.0f;
        ShadowRender::getNearFarPlane(camera(eye, vec3(0, 0, 0)), scene, n, f);
        EXPECT_FLOAT_EQ(expected, f);
    }
}

TEST(ShadowCascades, CornersLieOnTheViewFrustum)
{
    const View view = camera(vec3(3, 4, 10), vec3(0, 0, 0));
    const ShadowRender::ShadowCascadeInfo info =
        ShadowRender::buildShadowCascadeInfo(view, 0.8f, AxisBounds(vec3(-2, -2, -2), vec3(2, 2, 2)));
    // The view's transform takes camera space to world space; its inverse brings the world-space
    // corners back to the camera, where the frustum test is simple.
    matrix toView = view.transform;
    ASSERT_TRUE(toView.invertAffine());
    // The field of view is the full vertical angle in degrees, so dividing by 360 instead of 180
    // also halves it: 50 degrees gives a tangent of about 0.466. The horizontal half-width is that
    // times the aspect ratio.
    const float t = std::tan(view.fieldOfView * 3.14159265f / 360.0f), a = view.getAspectRatio();
    for (int i = 0; i < 8; ++i) {
        // The camera looks down -z, so depth is the negated z. Corners 0 to 3 lie on the near
        // plane and 4 to 7 on the far plane; the tolerance grows with depth once depth exceeds 1.
        const vec4 p = toView.mulPoint(info.corners[i]);
        const float depth = -p.z;
        EXPECT_NEAR(i < 4 ? 0.001f : info.far, depth, 1e-3f * std::max(depth, 1.0f));
        EXPECT_NEAR(std::fabs(p.y), depth * t, 1e-3f * std::max(depth, 1.0f));
        EXPECT_NEAR(std::fabs(p.x), depth * t * a, 1e-3f * std::max(depth, 1.0f));
    }
    // Corners 0 and 6 are opposite: bottom-left near, top-right far.
    const vec4 c0 = toView.mulPoint(info.corners[0]), c6 = toView.mulPoint(info.corners[6]);
    EXPECT_LT(c0.x, 0.0f);
    EXPECT_LT(c0.y, 0.0f);
    EXPECT_GT(c6.x, 0.0f);
    EXPECT_GT(c6.y, 0.0f);
}

// Moving the camera by less than one texel of a cascade leaves every cascade's snapped
// extent as it was: the map does not change size or resolution under small moves. Each
// cascade's slice is moved by a fraction of its own texel in three directions.
TEST(ShadowCascades, SubTexelMovesKeepTheSnappedExtent)
{
    const View view = camera(vec3(3, 4, 10), vec3(0, 0, 0));
    const ShadowRender::ShadowCascadeInfo info =
        ShadowRender::buildShadowCascadeInfo(view, 0.8f, AxisBounds(vec3(-4, -1, -4), vec3(4, 3, 4)));
    // Normalises the direction (0.6, 1, 0.3), whose squared length is 0.36 + 1 + 0.09.
    const float s = 1.0f / std::sqrt(1.0f + 0.36f + 0.09f);
    const vec3 lightZ(0.6f * s, 1.0f * s, 0.3f * s);
    const uint32_t mapSize = 1536;
    for (uint32_t j = 0; j < 4; ++j) {
        SCOPED_TRACE("cascade " + std::to_string(j));
        // A cascade starts where the previous one ends, and the first starts at the near plane.
        const float from = j == 0 ? 0.0f : info.splits[j - 1], to = info.splits[j];
        vec4 slice[8];
        for (int i = 0; i < 4; ++i) {
            // Corner i and corner i + 4 are the two ends of one frustum edge. Depth changes
            // linearly along an edge, so a split fraction can be used directly as the
            // interpolation weight.
            const vec4 a = info.corners[i], b = info.corners[i + 4];
            slice[i] = vec4(a.x + (b.x - a.x) * from, a.y + (b.y - a.y) * from, a.z + (b.z - a.z) * from, 1.0f);
            slice[i + 4] = vec4(a.x + (b.x - a.x) * to, a.y + (b.y - a.y) * to, a.z + (b.z - a.z) * to, 1.0f);
        }
        // The texel is the slice's diagonal, from corner 0 to the opposite corner 6, divided by
        // the map size. Moving the slice leaves that length unchanged, which is what lets the
        // snapped extent stay put.
        const vec3 d(slice[6].x - slice[0].x, slice[6].y - slice[0].y, slice[6].z - slice[0].z);
        const float texel = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / float(mapSize);
        matrix view0;
        float extent0[4];
        ShadowRender::fitCascade(slice, lightZ, 20.0f, mapSize, view0, extent0);
        // std::remainder measures to the nearest multiple and may be negative, so an extent a
        // rounding error below a whole texel still gives a value near 0; fmod would give nearly
        // one texel.
        for (int i = 0; i < 4; ++i) {
            // Whole texels, and wide enough for the slice less at most one texel.
            EXPECT_NEAR(0.0f, std::remainder(extent0[i], texel), 1e-3f * texel);
        }
        EXPECT_GT(extent0[1] - extent0[0], 0.0f);
        EXPECT_GT(extent0[3] - extent0[2], 0.0f);
        // The steps are scaled by the texel below; their lengths are 0.3, about 0.49 and about
        // 0.42 texels.
        for (const vec3& step : {vec3(0.3f, 0, 0), vec3(0, -0.45f, 0.2f), vec3(0.1f, 0.1f, -0.4f)}) {
            vec4 moved[8];
            for (int i = 0; i < 8; ++i)
                moved[i] = vec4(slice[i].x + step.x * texel, slice[i].y + step.y * texel, slice[i].z + step.z * texel,
                                1.0f);
            matrix view1;
            float extent1[4];
            ShadowRender::fitCascade(moved, lightZ, 20.0f, mapSize, view1, extent1);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(extent0[i], extent1[i], 1e-3f * texel) << i;
        }
    }
}

TEST(ShadowCascades, AtlasQuarters)
{
    // Clip-space corners of each cascade land in its own quarter, mirrored in y when the
    // texture origin is the top row.
    struct Case {
        uint32_t cascade;
        bool flip;
        float u0, v0;  // low corner of the quarter
    };
    // Odd cascades take the right half in u, and cascades 0 and 1 take the half from v = 0.5 up.
    // Flipping does not move a cascade to another quarter.
    const Case cases[] = {{0, false, 0.0f, 0.5f}, {1, false, 0.5f, 0.5f}, {2, false, 0.0f, 0.0f},
                          {3, false, 0.5f, 0.0f}, {0, true, 0.0f, 0.5f}, {3, true, 0.5f, 0.0f}};
    for (const Case& c : cases) {
        const matrix m = ShadowRender::cascadeAtlasMatrix(c.cascade, c.flip);
        for (float x : {-1.0f, 1.0f})
            for (float y : {-1.0f, 1.0f}) {
                // Depth 0.5 must come out as 0.5. A matrix that also remapped depth from -1..1 to
                // 0..1 would return 0.75.
                const vec4 uv = m * vec4(x, y, 0.5f, 1.0f);
                EXPECT_GE(uv.x, c.u0 - 1e-6f);
                EXPECT_LE(uv.x, c.u0 + 0.5f + 1e-6f);
                EXPECT_GE(uv.y, c.v0 - 1e-6f);
                EXPECT_LE(uv.y, c.v0 + 0.5f + 1e-6f);
                EXPECT_EQ(0.5f, uv.z);
            }
        // Clip-space top and bottom centres show the mirroring: unflipped, the top has the larger
        // v; flipped, the smaller.
        const vec4 top = m * vec4(0, 1, 0, 1), bottom = m * vec4(0, -1, 0, 1);
        EXPECT_EQ(c.flip, top.y < bottom.y) << c.cascade;
    }
}

// The cube faces look along +x, -x, +y, -y, +z, -z of the light, with the right and up
// axes the device's cube sampling expects for a face whose first row is its top.
TEST(ShadowRenderGeometry, CubeFacesMatchCubeSampling)
{
    struct Face {
        vec3 look, right, up;
    };
    // On each row right x up equals look, whereas in the local frame x cross y is +z, the opposite
    // of the look axis -z. The matrices therefore mirror as well as rotate, and triangle winding
    // reverses through them.
    const Face faces[6] = {
        {vec3(1, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0)},  {vec3(-1, 0, 0), vec3(0, 0, 1), vec3(0, 1, 0)},
        {vec3(0, 1, 0), vec3(1, 0, 0), vec3(0, 0, -1)},  {vec3(0, -1, 0), vec3(1, 0, 0), vec3(0, 0, 1)},
        {vec3(0, 0, 1), vec3(1, 0, 0), vec3(0, 1, 0)},   {vec3(0, 0, -1), vec3(-1, 0, 0), vec3(0, 1, 0)},
    };
    for (uint32_t f = 0; f < 6; ++f) {
        const matrix m = ShadowRender::cubeFaceRotation(f);
        // A w of 0 marks directions. The axes come out as exact 0, 1 or -1, so plain equality
        // works, and a negative zero still compares equal to 0.
        const vec4 right = m.mulVector(vec4(1, 0, 0, 0)), up = m.mulVector(vec4(0, 1, 0, 0));
        const vec4 look = m.mulVector(vec4(0, 0, -1, 0));
        EXPECT_EQ(faces[f].look.x, look.x) << f;
        EXPECT_EQ(faces[f].look.y, look.y) << f;
        EXPECT_EQ(faces[f].look.z, look.z) << f;
        EXPECT_EQ(faces[f].right.x, right.x) << f;
        EXPECT_EQ(faces[f].right.y, right.y) << f;
        EXPECT_EQ(faces[f].right.z, right.z) << f;
        EXPECT_EQ(faces[f].up.x, up.x) << f;
        EXPECT_EQ(faces[f].up.y, up.y) << f;
        EXPECT_EQ(faces[f].up.z, up.z) << f;
    }
}

// Of 36 lights, number 1 is dropped, leaving 35. Numbers 2 to 35 are 34 candidates for a map; the
// first 32 of them, 2 to 33, fill the front in input order, and the remaining two join light 0
// behind them.
TEST(ShadowRenderGeometry, GatherPutsShadowLightsFirstAndStopsAt32)
{
    std::vector<Light> lights(36);
    for (size_t i = 0; i < lights.size(); ++i) {
        lights[i].type = Light::Omni;
        lights[i].castShadows = true;
        // The field serves here as a tag holding the input index, so the output order can be read
        // back.
        lights[i].reserved = uint32_t(i);
    }
    lights[0].castShadows = false;  // lights without a map keep lighting
    lights[1].brightness = 0.0f;    // not emitting: dropped
    lights[2].castShadows = false;
    lights[2].type = Light::Spot;  // a spot always gets a map
    std::vector<const Light*> pointers;
    // The vector already has its final size; adding lights after this would leave the pointers
    // dangling.
    for (const Light& l : lights)
        pointers.push_back(&l);
    uint32_t count = 0;
    const std::vector<const Light*> out =
        ShadowRender::gatherAndSortLights(Slice<const Light* const>(pointers.data(), pointers.size()), count);
    EXPECT_EQ(35u, out.size());
    EXPECT_EQ(32u, count);
    EXPECT_EQ(2u, out[0]->reserved);
    for (uint32_t i = 1; i < 32; ++i)
        EXPECT_EQ(i + 2, out[i]->reserved) << i;
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_NE(0u, out[i]->reserved);
    for (const Light* l : out)
        EXPECT_NE(1u, l->reserved);

    // Starts at a non-zero value so the test can tell that empty input writes the count.
    uint32_t none = 7;
    EXPECT_TRUE(ShadowRender::gatherAndSortLights(Slice<const Light* const>(nullptr, 0), none).empty());
    EXPECT_EQ(0u, none);
}

TEST(ShadowRenderGeometry, MapSizes)
{
    const struct {
        int32_t quality;
        uint32_t limit, size;
    } cases[] = {{0, 16384, 1536}, {1, 16384, 4096}, {2, 16384, 8192}, {2, 4096, 4096}, {3, 16384, 0}, {-1, 16384, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.size, ShadowRender::mapSizeFor(c.quality, c.limit)) << c.quality;
}

// The union of both boxes is x -1..3, y -1..5 and z -4..1, with sizes 4, 6 and 5. Each side is
// then padded by 1/1024 of the size on its axis. An empty set has no box and is reported as not
// valid.
TEST(ShadowRenderGeometry, OrthoBoxAroundRenderables)
{
    MeshRenderable a, b;
    a.worldBounds = AxisBounds(vec3(-1, -1, -1), vec3(1, 1, 1));
    b.worldBounds = AxisBounds(vec3(2, 0, -4), vec3(3, 5, 0));
    SubMeshRenderable sa, sb;
    sa.meshRenderable = &a;
    sb.meshRenderable = &b;
    std::vector<RenderableInfo> set(2);
    set[0].renderable = &sa;
    set[1].renderable = &sb;
    const ShadowRender::OrthoBox box = ShadowRender::calculateOrthoProjection(matrix(), set);
    ASSERT_TRUE(box.valid);
    const float px = 4.0f / 1024.0f, py = 6.0f / 1024.0f, pz = 5.0f / 1024.0f;
    EXPECT_FLOAT_EQ(-1.0f - px, box.low.x);
    EXPECT_FLOAT_EQ(3.0f + px, box.high.x);
    EXPECT_FLOAT_EQ(-1.0f - py, box.low.y);
    EXPECT_FLOAT_EQ(5.0f + py, box.high.y);
    // Depth: the largest projection in the low corner, the smallest in the high one.
    EXPECT_FLOAT_EQ(1.0f + pz, box.low.z);
    EXPECT_FLOAT_EQ(-4.0f - pz, box.high.z);
    EXPECT_FLOAT_EQ(10.0f, box.extent);
    EXPECT_FALSE(ShadowRender::calculateOrthoProjection(matrix(), {}).valid);
}

// "Inside" here means touching the volume at all: a box that only overlaps one corner passes.
// Boxes beyond a side plane or past the far plane at z = -10 fail, as does the invalid box.
TEST(ShadowRenderGeometry, BoxFrustumTest)
{
    // An orthographic volume looking down -z from the origin, 2 x 2 wide and 10 deep.
    const matrix vp = Light::orthographicProjection(-1, 1, -1, 1, 0, 10);
    vec4 corners[8];
    ASSERT_TRUE(ShadowRender::frustumCorners(vp, corners));
    EXPECT_NEAR(-10.0f, corners[4].z, 1e-4f);
    const Frustum frustum(vp.m);
    struct Case {
        AxisBounds box;
        bool inside;
    };
    const Case cases[] = {
        {AxisBounds(vec3(-0.5f, -0.5f, -5), vec3(0.5f, 0.5f, -4)), true},
        {AxisBounds(vec3(0.9f, 0.9f, -1), vec3(3, 3, 1)), true},  // overlaps a corner
        {AxisBounds(vec3(2, -0.5f, -5), vec3(3, 0.5f, -4)), false},
        {AxisBounds(vec3(-0.5f, -0.5f, -20), vec3(0.5f, 0.5f, -11)), false},
        {AxisBounds::INVALID, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, ShadowRender::boxInsideFrustum(frustum.planes, c.box));
}

// The result holds a scale in u[0], u[1] and an offset in u[2], u[3] that turn a pixel into a view
// position. Under perspective that position is at unit depth and must be multiplied by the depth;
// under an orthographic projection it is final.
TEST(ShadowRenderGeometry, UnprojectInvertsTheProjection)
{
    for (uint32_t projection : {View::kPerspective, View::kOrthographic}) {
        View v = camera(vec3(0, 0, 0), vec3(0, 0, -1));
        v.projection = projection;
        v.orthoHeight = 6.0f;
        rux::Mat::setMode(rux::Mat::MODEL);
        v.pushProjectionMatrix(0.0f, 0.3f, -0.2f);
        const float* p = rux::Mat::getProjection();
        float u[4];
        const bool perspective = projection == View::kPerspective;
        ShadowRender::computeUnproject(p, float(v.width), float(v.height), perspective, u);
        for (const vec4& q : {vec4(0.3f, -0.2f, -4.0f, 1.0f), vec4(-1.5f, 0.7f, -9.0f, 1.0f)}) {
            // Project to a pixel (rows from the top), then back.
            vec4 c(0, 0, 0, 0);
            c.x = p[0] * q.x + p[4] * q.y + p[8] * q.z + p[12];
            c.y = p[1] * q.x + p[5] * q.y + p[9] * q.z + p[13];
            c.w = p[3] * q.x + p[7] * q.y + p[11] * q.z + p[15];
            // Dividing by w gives -1..1. Pixel rows count from the top, so y is subtracted: a
            // point in the centre lands on pixel (80, 45).
            const float px = (c.x / c.w * 0.5f + 0.5f) * v.width, py = (0.5f - c.y / c.w * 0.5f) * v.height;
            const float depth = -q.z;
            const float x = px * u[0] + u[2], y = py * u[1] + u[3];
            EXPECT_NEAR(q.x, perspective ? x * depth : x, 1e-4f) << projection;
            EXPECT_NEAR(q.y, perspective ? y * depth : y, 1e-4f) << projection;
        }
        // Pop acts on the current mode's stack, so the projection stack is selected first. Without
        // the pop the matrix would stay pushed for the next projection and for later tests.
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::pop();
        rux::Mat::setMode(rux::Mat::MODEL);
    }
}

TEST(RasterFrame, SeedAndSamplerConstants)
{
    // One call steps the generator twice, wrapping modulo 2^32, and joins the upper 16 bits of
    // both states. The low bits of such a generator repeat with short periods, so they are left
    // out.
    uint32_t seed = 7877, random = 0;
    SceneRenderRaster::advanceSeed(seed, random);
    const uint32_t first = 7877u * 214013u + 2531011u, second = first * 214013u + 2531011u;
    EXPECT_EQ(second, seed);
    EXPECT_EQ((first & 0xFFFF0000u) | (second >> 16), random);

    struct Case {
        uint32_t frameIndex, frameCounter, random;
        int32_t first;
        float sample;
    };
    // Frame index 256 is the turning point: below it the first constant is 0 and the sample is -1;
    // from it on they are 256 and the low 13 bits of the random number, so 0xABCDE123 gives 0x123,
    // or 291.
    const Case cases[] = {{0, 0, 0x12345678u, 0, -1.0f},
                          {255, 300, 0xFFFFFFFFu, 0, -1.0f},
                          {256, 3, 0xABCDE123u, 256, float(0xABCDE123u & 0x1FFFu)},
                          {1000, 511, 0x00001FFFu, 256, 8191.0f}};
    for (const Case& c : cases) {
        int32_t k[3];
        SceneRenderRaster::samplerConstants(c.frameIndex, c.frameCounter, k);
        EXPECT_EQ(c.first, k[0]);
        EXPECT_EQ(int32_t(c.frameIndex), k[1]);
        float golden;
        // The third constant carries a float's bits in an int, so it is copied out rather than
        // converted. Its counter wraps at 256: 300 becomes 44, giving about 27.19.
        std::memcpy(&golden, &k[2], 4);
        EXPECT_EQ(float(c.frameCounter % 256) * 0.618034f, golden);
        EXPECT_EQ(c.sample, SceneRenderRaster::sampleFloat(c.frameIndex, c.random));
    }
    // Zero maps to a tiny positive distance, not to zero.
    EXPECT_EQ(1e-8f, SceneRenderRaster::diffuseDistance(0.0f));
    EXPECT_FLOAT_EQ(10.0f, SceneRenderRaster::diffuseDistance(2.0f));
}

TEST(RasterFrame, OcclusionCompositeMask)
{
    struct Case {
        int32_t mode;
        float screen, traced;
        bool ambient, diffuse, specular;
        uint32_t mask;
        float strength;
    };
    // Bits 1, 2 and 4 stand for ambient, diffuse and specular. Diffuse displaces ambient, so all
    // three switches give 6, not 7. Mode 1 takes the screen strength and mode 2 the traced one;
    // mode 0 or a zero strength clears both mask and strength.
    const Case cases[] = {
        {0, 1.5f, 1.0f, true, false, false, 0, 0.0f},   {1, 1.5f, 1.0f, true, false, false, 1, 1.5f},
        {2, 1.5f, 0.5f, true, true, false, 2, 0.5f},    {2, 1.5f, 0.5f, false, false, true, 4, 0.5f},
        {1, 1.5f, 1.0f, true, true, true, 6, 1.5f},     {1, 0.0f, 1.0f, true, false, true, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.occlusionMode = c.mode;
        o.occlusion.occlusionStrength = c.screen;
        o.occlusion.occRTStr = c.traced;
        o.occlusion.occludeAmbient = c.ambient;
        o.occlusion.occludeDiffuse = c.diffuse;
        o.occlusion.occludeSpecular = c.specular;
        const OcclusionComposite r = occlusionCompositeMask(o);
        EXPECT_EQ(c.mask, r.mask) << c.mode;
        EXPECT_EQ(c.strength, r.strength) << c.mode;
    }
}

}  // namespace
}  // namespace qorv
