// On the device (lavapipe): the sphere cast's reduction over small meshes. A flat plane
// gives its face normal, a right-angled crease the bisector of its two faces, the far
// side of a thin plate is left out, a sphere that reaches no surface leaves the frame as
// it was, and the radius follows the brush (0.1 without one).
#include "paint/SphereCast.h"

#include "paint/Brush.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

// A dab frame at `position` with arbitrary, recognisable axes.
matrix sphereCastTestFrame(const vec3& position)
{
    matrix m;
    m.m[0] = 0.0f, m.m[1] = 1.0f, m.m[2] = 0.0f;
    m.m[4] = 0.0f, m.m[5] = 0.0f, m.m[6] = 1.0f;
    m.m[8] = 1.0f, m.m[9] = 0.0f, m.m[10] = 0.0f;
    m.m[12] = position.x, m.m[13] = position.y, m.m[14] = position.z;
    return m;
}

vec3 sphereCastTestAxis(const matrix& m, int i) { return vec3(m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]); }

// The floor z = 0 over x, y in 0..1 facing up.
const GBufferTestFace kSphereCastFloor = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                          {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

class SphereCastGpu : public rux::test::GpuTest {};

TEST_F(SphereCastGpu, TheFrameFollowsTheAverageNormalOfTheSurfacesInTheSphere)
{
    struct Case {
        const char* what;
        std::vector<GBufferTestFace> faces;
        vec3 centre;
        vec3 direction;
        vec3 normal;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"flat floor", {kSphereCastFloor}, {0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}},
        {"crease of the floor (x < 0.5) and a wall facing -x",
         {{{0.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
          {{0.5f, 0.5f}, {1.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}}},
         {0.5f, 0.5f, 0.0f},
         {h, 0.0f, -h},
         {-h, 0.0f, h}},
        {"thin plate: its underside faces along the direction and is left out",
         {kSphereCastFloor,
          {{0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f, -0.02f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}},
         {0.5f, 0.5f, 0.0f},
         {0.0f, 0.0f, -1.0f},
         {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        GBufferTestScene scene(c.faces, 64, 64);
        matrix frame = sphereCastTestFrame(c.centre);
        doSpherecast(frame, vec4(c.direction.x, c.direction.y, c.direction.z, 0.0f), nullptr, scene.sub.get(),
                     vec4(0, 1, 0, 0));
        const vec3 n = sphereCastTestAxis(frame, 2);
        EXPECT_GT(dot(n, c.normal), std::cos(3.0f * 3.14159265f / 180.0f)) << c.what << ": n " << n.x << " " << n.y
                                                                          << " " << n.z;
        // The first axis is built from the reference (0, 1, 0).
        const vec3 u = sphereCastTestAxis(frame, 0);
        const vec3 expected = cross(vec3(0, 1, 0), c.normal) / length(cross(vec3(0, 1, 0), c.normal));
        EXPECT_GT(dot(u, expected), 0.99f) << c.what;
        EXPECT_NEAR(dot(u, sphereCastTestAxis(frame, 1)), 0.0f, 1e-5f) << c.what;
        EXPECT_EQ(frame.m[12], c.centre.x) << c.what << ": the position stays";
        EXPECT_EQ(frame.m[13], c.centre.y) << c.what;
        EXPECT_EQ(frame.m[14], c.centre.z) << c.what;
    }
}

TEST_F(SphereCastGpu, ASphereThatReachesNoSurfaceLeavesTheFrame)
{
    GBufferTestScene scene({kSphereCastFloor}, 64, 64);
    Brush brush;
    brush.setValue(BrushSlot::Size, 100.0f);  // radius 0.05 at the stroke's scale
    struct Case {
        const char* what;
        const Brush* brush;
        float height;  // of the centre above the floor
        bool turns;
    };
    const Case cases[] = {
        {"no brush, 0.07 above: inside 0.1", nullptr, 0.07f, true},
        {"no brush, 0.15 above", nullptr, 0.15f, false},
        {"brush, 0.03 above: inside 0.05", &brush, 0.03f, true},
        {"brush, 0.07 above", &brush, 0.07f, false},
        {"far from every mesh", nullptr, 50.0f, false},
    };
    for (const Case& c : cases) {
        const matrix before = sphereCastTestFrame(vec3(0.5f, 0.5f, c.height));
        matrix frame = before;
        doSpherecast(frame, vec4(0, 0, -1, 0), c.brush, scene.sub.get(), vec4(0, 1, 0, 0));
        if (c.turns)
            EXPECT_GT(sphereCastTestAxis(frame, 2).z, 0.99f) << c.what;
        else
            EXPECT_EQ(frame, before) << c.what;
    }

    // Without a sub-mesh the selected project's paintable meshes are cast against.
    LayerProject::selected = &scene.project;
    matrix frame = sphereCastTestFrame(vec3(0.5f, 0.5f, 0.0f));
    doSpherecast(frame, vec4(0, 0, -1, 0), nullptr, nullptr, vec4(0, 1, 0, 0));
    EXPECT_GT(sphereCastTestAxis(frame, 2).z, 0.99f);
    LayerProject::selected = nullptr;
    const matrix before = sphereCastTestFrame(vec3(0.5f, 0.5f, 0.0f));
    frame = before;
    doSpherecast(frame, vec4(0, 0, -1, 0), nullptr, nullptr, vec4(0, 1, 0, 0));
    EXPECT_EQ(frame, before) << "no project, nothing to cast against";
}

}  // namespace
}  // namespace qorv
