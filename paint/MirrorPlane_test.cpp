/*
 * Checks the axis frame, the corners and rim of the shape, and when the cut lines are rebuilt. The
 * cache outlives a single test, so the caching test compares the build counter with a reading
 * taken at its start. Its calls depend on their order, since the cache state left by one decides
 * whether the next rebuilds.
 */
#include "paint/MirrorPlane.h"

#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

void expectMirrorVec(const vec3& got, const vec3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST(MirrorPlane, TheFrameLeavesTheUpReferenceForNearlyVerticalAxes)
{
    struct Case {
        const char* what;
        vec3 axis, u, v;
    };
    // Completes (0, 0.95, s) to unit length, so the expected v can be written without normalising:
    // (1, 0, 0) x (0, 0.95, s) = (0, -s, 0.95).
    const float s = std::sqrt(1.0f - 0.95f * 0.95f);
    const Case cases[] = {
        {"axis x", {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"|a.y| exactly 0.95 takes (0, 0, 1)", {0, 0.95f, s}, {1, 0, 0}, {0, -s, 0.95f}},
        {"a.y -0.95 too", {0, -0.95f, s}, {-1, 0, 0}, {0, s, 0.95f}},
        {"axis y", {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {"zero axis: zero frame", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        vec3 u, v;
        mirrorPlaneFrame(c.axis, u, v);
        expectMirrorVec(u, c.u, c.what);
        expectMirrorVec(v, c.v, c.what);
    }
    // Just below 0.95 the up reference still holds: u is horizontal.
    vec3 u, v;
    // The cross product with (0, 1, 0) is (-a.z, 0, a.x), here along -x once normalised, hence the
    // absolute value below.
    mirrorPlaneFrame(vec3(0, 0.94f, std::sqrt(1.0f - 0.94f * 0.94f)), u, v);
    EXPECT_NEAR(u.y, 0.0f, 1e-6f);
    EXPECT_GT(std::fabs(u.x), 0.99f);
}

TEST(MirrorPlane, TheShapeSpansTheProjectBoundsAtTheOpacity)
{
    const SymmetryPlaneColors colors;
    BrushSymmetrySettings mirror;  // plane normal x through the origin
    mirror.enabled = true;
    const MirrorPlaneShape m = mirrorPlaneShape(mirror, vec3(1, 2, 3), vec3(3, 4, 5), 0.125f, colors);
    EXPECT_FALSE(m.radial);
    // The bounds centre (2, 3, 4) projected onto x = 0; half sizes 1 x 0.55 along z and y.
    expectMirrorVec(m.centre, vec3(0, 3, 4), "mirror centre");
    ASSERT_EQ(m.points.size(), 4u);
    expectMirrorVec(m.points[0], vec3(0, 3.55f, 4.55f), "first corner");
    expectMirrorVec(m.points[2], vec3(0, 2.45f, 3.45f), "opposite corner");
    // The default fill alpha 0.5 times 0.125; the outline starts from 1. The colour channels stay
    // unscaled, as fill.y shows.
    EXPECT_FLOAT_EQ(m.fill.w, 0.0625f);
    EXPECT_FLOAT_EQ(m.outline.w, 0.125f);
    EXPECT_FLOAT_EQ(m.fill.y, 1.0f);

    BrushSymmetrySettings radial;
    radial.enabled = true;
    radial.type = BrushSymmetrySettings::Radial;
    const MirrorPlaneShape r = mirrorPlaneShape(radial, vec3(1, 2, 3), vec3(3, 4, 5), 1.0f, colors);
    EXPECT_TRUE(r.radial);
    expectMirrorVec(r.centre, vec3(0, 0, 0), "a disc sits on the origin");
    ASSERT_EQ(r.points.size(), 129u);
    // The angle factor 6.28318 falls just short of a full turn, which leaves a gap of roughly 4e-6
    // at radius 0.7, well inside the tolerance.
    EXPECT_NEAR(length(r.points.front() - r.points.back()), 0.0f, 1e-4f) << "the rim closes";
    EXPECT_NEAR(length(r.points[0] - r.centre), 0.7f, 1e-4f);  // half size 1 at 0.7
    EXPECT_FLOAT_EQ(r.outline.w, 1.0f);
}

TEST(MirrorPlane, CutLinesAreCachedUntilTheSettingsOrMeshesChange)
{
    // A unit floor quad: the plane x = 0.5 cuts both of its triangles.
    const testing::GBufferTestFace floor = {{0, 0}, {1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    testing::GBufferTestScene scene({floor}, 16, 16);
    // Raw pointers into `scene`, which has to outlive the calls below.
    const std::vector<SubMeshSceneObject*> meshes = {scene.sub.get()};
    BrushSymmetrySettings settings;
    settings.enabled = true;
    settings.axisPreset[0] = BrushSymmetrySettings::AxisCustom;
    matrix placed;
    // Element 12 moves the plane along x, here to the middle of the floor's 0..1 span.
    placed.m[12] = 0.5f;
    settings.attachment[0] = placed;

    const uint64_t builds = mirrorPlaneCacheBuilds();
    // `lines` refers to the cache's own vector, so it is read before the rebuilds further down
    // replace its contents.
    const std::vector<MirrorPlaneLine>& lines = mirrorPlaneCutLines(settings, 1, meshes);
    ASSERT_EQ(lines.size(), 2u);
    for (const MirrorPlaneLine& line : lines) {
        EXPECT_NEAR(line.start.x, 0.5f, 1e-5f);
        EXPECT_NEAR(line.end.x, 0.5f, 1e-5f);
    }
    EXPECT_EQ(mirrorPlaneCacheBuilds(), builds + 1);
    mirrorPlaneCutLines(settings, 1, meshes);
    EXPECT_EQ(mirrorPlaneCacheBuilds(), builds + 1) << "unchanged settings and meshes reuse the lines";

    // Radial symmetry draws no cut lines and keeps the cache.
    BrushSymmetrySettings radial = settings;
    radial.type = BrushSymmetrySettings::Radial;
    EXPECT_TRUE(mirrorPlaneCutLines(radial, 1, meshes).empty());
    // Back to the mirror with the first key: both lines are still there because the radial call
    // returned before touching the cache.
    EXPECT_EQ(mirrorPlaneCutLines(settings, 1, meshes).size(), 2u);
    EXPECT_EQ(mirrorPlaneCacheBuilds(), builds + 1);

    // A changed count, angle or mesh rebuilds.
    BrushSymmetrySettings turned = settings;
    matrix away;
    away.m[12] = 5.0f;
    turned.attachment[0] = away;
    // An empty result is cached and counted as a build like any other.
    EXPECT_TRUE(mirrorPlaneCutLines(turned, 1, meshes).empty()) << "the plane misses the floor";
    EXPECT_EQ(mirrorPlaneCacheBuilds(), builds + 2);
    // One entry is held, and it now belongs to the turned plane, so the first settings have to be
    // cut again.
    EXPECT_EQ(mirrorPlaneCutLines(settings, 2, meshes).size(), 2u);
    EXPECT_EQ(mirrorPlaneCacheBuilds(), builds + 3);

    // A hidden sub-mesh gives no lines.
    scene.sub->hidden = true;
    // The hidden flag isn't in the key; with the mesh hash left at 2 the two cached lines would
    // come back.
    EXPECT_TRUE(mirrorPlaneCutLines(settings, 3, meshes).empty());
    // The hashes are fed in sequence, so swapping them gives another key.
    EXPECT_NE(mirrorPlaneCacheKey(1, 2), mirrorPlaneCacheKey(2, 1));
}

}  // namespace
}  // namespace qorv
