#include "spline/GeodesicSpline.h"
#include "spline/GeodesicTestObjects.h"

#include "geometry/MeshConnectivityData.h"
#include "geometry/Vec4Math.h"
#include "paint/surface/SurfaceTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace qorv {
namespace {

using test::GeodesicSplineOnMesh;

constexpr float kGeoPi = 3.14159265f;

void expectNear3(const vec4& a, const vec4& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_EQ(a.w, 0.0f) << what;
}

// A triangle's frame is its face normal with a tangent across y; carried across a fold it
// turns with the surface instead of spinning: a flat triangle A (normal +y) and a
// triangle C folded 30 degrees down along their shared edge on the z axis.
TEST(GeodesicFrames, AFrameContinuesTheFrameOfTheTriangleItIsAlignedTo)
{
    const float c = std::cos(kGeoPi / 6.0f), s = std::sin(kGeoPi / 6.0f);
    const std::vector<float> positions = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, -c, s, 0, 0, 0, 1};
    // A third triangle names a vertex the mesh does not have (damaged data).
    const SmartReference<Mesh> mesh =
        test::surfaceMesh(positions, std::vector<float>(12, 0.0f), {0, 1, 2, 3, 4, 5, 0, 1, 9});
    const GeodesicSpline spline;
    struct Case {
        const char* name;
        uint32_t triangle;
        uint32_t alignTo;
        vec4 tangent, bitangent, normal;
    };
    const Case cases[] = {
        {"flat, normal along y: the tangent across z", 0, ~0u, vec4(1, 0, 0, 0), vec4(0, 0, -1, 0), vec4(0, 1, 0, 0)},
        {"folded, alone: turned a quarter against the flat one", 1, ~0u, vec4(0, 0, -1, 0), vec4(-c, s, 0, 0),
         vec4(s, c, 0, 0)},
        {"folded, aligned to the flat one: its tangent bent over the edge", 1, 0, vec4(c, -s, 0, 0),
         vec4(0, 0, -1, 0), vec4(s, c, 0, 0)},
        {"aligned to itself: unchanged", 0, 0, vec4(1, 0, 0, 0), vec4(0, 0, -1, 0), vec4(0, 1, 0, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vec4 t, b, n;
        ASSERT_TRUE(spline.getLocalCoordinates(mesh.get(), vec4(), k.triangle, t, b, n,
                                               k.alignTo == ~0u ? nullptr : mesh.get(), vec4(), k.alignTo));
        expectNear3(t, k.tangent, 1e-5f, "tangent");
        expectNear3(b, k.bitangent, 1e-5f, "bitangent");
        expectNear3(n, k.normal, 1e-5f, "normal");
    }
    vec4 t, b, n;
    EXPECT_FALSE(spline.getLocalCoordinates(nullptr, vec4(), 0, t, b, n)) << "no mesh";
    EXPECT_FALSE(spline.getLocalCoordinates(mesh.get(), vec4(), 3, t, b, n)) << "no such triangle";
    EXPECT_FALSE(spline.getLocalCoordinates(mesh.get(), vec4(), 2, t, b, n)) << "a corner the mesh lacks";
    EXPECT_FALSE(spline.getLocalCoordinates(mesh.get(), vec4(), 0, t, b, n, mesh.get(), vec4(), 7))
        << "no such triangle to align to";
}

// A grid shape of three points (object 3) and the picks of a drag on the grid.
struct GeodesicDrag {
    GeodesicDrag() : spline(test::surfaceGrid(8, 8.0f))
    {
        objects.add(3, spline.tracer->getMesh());
        // The same surface again, ten units along x.
        matrix moved;
        moved.m[12] = 10.0f;
        objects.add(4, spline.tracer->getMesh(), moved);
        SplineShape& s = spline.addShape();
        s.meshID = 3;
        for (float x : {2.0f, 3.0f, 6.0f}) {
            SplinePoint p;
            p.position = vec4(x, 0, 2.0f, 1);
            p.outHandle = vec4(0.5f, 0, 0, 0);
            p.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, x, 2.0f));
            p.normal = vec4(0, 1, 0, 0);
            s.points.push_back(p);
        }
    }
    // A pick on object `id` at world (x, z).
    SplinePointParams pick(uint64_t id, float x, float z)
    {
        SplinePointParams p;
        p.value = vec4(x, 0, z, 1);
        p.submesh = objects.submesh(id);
        const float local = id == 4 ? x - 10.0f : x;
        p.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, local, z));
        return p;
    }
    float x(int32_t point) const { return spline.getShape(0).points[size_t(point)].position.x; }
    float z(int32_t point) const { return spline.getShape(0).points[size_t(point)].position.z; }

    GeodesicSplineOnMesh spline;
    test::GeodesicTestObjects objects;
};

// Each drag step starts again from the drag's start; a step that cannot place every
// selected point is refused whole and the last step's result stays.
TEST(GeodesicMoves, EveryStepStartsFromTheDragsStartAndARefusedStepKeepsTheLastOne)
{
    GeodesicDrag drag;
    const SplinePointParams press = drag.pick(3, 2.5f, 2.5f);
    const std::set<SplineIndex> both = {SplineIndex{0, 0}, SplineIndex{0, 1}};
    drag.spline.UIMovePoints(both, press, drag.pick(3, 3.5f, 2.5f));
    drag.spline.UIMovePoints(both, press, drag.pick(3, 4.5f, 3.5f));
    EXPECT_NEAR(drag.x(0), 4.0f, 1e-3f) << "the whole drag from the start, not two moves added";
    EXPECT_NEAR(drag.z(0), 3.0f, 1e-3f);
    EXPECT_NEAR(drag.x(1), 5.0f, 1e-3f);
    EXPECT_NEAR(drag.x(2), 6.0f, 1e-6f) << "not selected";

    struct Case {
        const char* name;
        std::set<SplineIndex> selection;
        SplinePointParams from, to;
    };
    SplinePointParams noSubmesh = drag.pick(3, 5.5f, 2.5f);
    noSubmesh.submesh = nullptr;
    const Case refused[] = {
        {"a selected point that no longer exists", {SplineIndex{0, 0}, SplineIndex{0, 7}}, press,
         drag.pick(3, 5.5f, 2.5f)},
        {"a press off every mesh", both, noSubmesh, drag.pick(3, 5.5f, 2.5f)},
        {"a pointer off every mesh", both, press, noSubmesh},
        {"a part of the shape onto another object", both, press, drag.pick(4, 13.5f, 2.5f)},
        {"a press on another object than the shape's", both, drag.pick(4, 12.5f, 2.5f), drag.pick(3, 5.5f, 2.5f)},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.name);
        drag.spline.UIMovePoints(k.selection, k.from, k.to);
        EXPECT_NEAR(drag.x(0), 4.0f, 1e-3f) << "the last step stays";
        EXPECT_NEAR(drag.x(1), 5.0f, 1e-3f);
        EXPECT_EQ(drag.spline.getShape(0).meshID, 3u);
    }
    drag.spline.UIFinalizeMovePoints();
    EXPECT_TRUE(drag.spline.moveGuides.empty()) << "the drag's paths go with it";
}

// A whole shape dragged onto another object moves there (in that object's frame); a
// point pressed right on itself goes where the pointer is.
TEST(GeodesicMoves, AWholeShapeMovesOntoAnotherObject)
{
    GeodesicDrag drag;
    const std::set<SplineIndex> all = {SplineIndex{0, 0}, SplineIndex{0, 1}, SplineIndex{0, 2}};
    drag.spline.UIMovePoints(all, drag.pick(3, 2.0f, 2.0f), drag.pick(4, 13.0f, 3.0f));
    const SplineShape& s = drag.spline.getShape(0);
    EXPECT_EQ(s.meshID, 4u);
    const float expected[] = {3.0f, 4.0f, 7.0f};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(drag.x(i), expected[i], 1e-3f) << "in the other object's own frame";
        EXPECT_NEAR(drag.z(i), 3.0f, 1e-3f);
        EXPECT_EQ(s.points[size_t(i)].triangle,
                  int32_t(test::surfaceGridTriangle(8, 8.0f, drag.x(i), drag.z(i))));
        EXPECT_NEAR(s.points[size_t(i)].outHandle.x, 0.5f, 1e-3f) << "the handles ride along";
        EXPECT_EQ(s.points[size_t(i)].roundingTag, -1) << "the stored point's own tag";
    }
    drag.spline.UIFinalizeMovePoints();
}

// The spline names the scene's objects of its shapes through the services.
TEST(GeodesicMeshObjects, TheShapesObjectsAreTheOnesTheirMeshIDsName)
{
    GeodesicDrag drag;
    GeodesicSpline& spline = drag.spline;
    spline.addShape().meshID = 4;
    spline.addShape().meshID = 3;
    spline.addShape();
    spline.addShape().meshID = 9;
    MeshSceneObject* three = spline.getMeshObjectFromSceneObjectID(3);
    MeshSceneObject* four = spline.getMeshObjectFromSceneObjectID(4);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(four, nullptr);
    EXPECT_NE(three, four);
    EXPECT_EQ(spline.getMeshObject(0), three);
    EXPECT_EQ(spline.getMeshObject(1), four);
    EXPECT_EQ(spline.getMeshObject(3), nullptr) << "an unbound shape";
    EXPECT_EQ(spline.getMeshObject(4), nullptr) << "an id no object has";
    EXPECT_EQ(spline.getMeshObject(5), nullptr) << "no such shape";
    EXPECT_EQ(spline.getMeshObject(-1), nullptr);
    EXPECT_EQ(spline.getUsedMeshObects(), (std::set<MeshSceneObject*>{three, four}));
}

// The first build with shapes finds the meshes' average texel density, each mesh once and
// corrected for its object's scale, and keeps it; a build with no shapes or no mesh to
// measure leaves it to a later one.
TEST(GeodesicMeshObjects, TheTexelDensityIsTheMeshesAverageForTheirScale)
{
    const SmartReference<Mesh> small = test::surfaceGrid(4, 1.0f), large = test::surfaceGrid(8, 8.0f);
    const SmartReference<Mesh> flat = test::surfaceMesh({0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 2});
    matrix doubled;
    doubled.m[0] = doubled.m[5] = doubled.m[10] = 2.0f;
    const float dSmall = MeshConnectivityData(small).getTexelDensity();
    const float dLarge = MeshConnectivityData(large).getTexelDensity();
    ASSERT_GT(dSmall, 0.0f);
    ASSERT_GT(dLarge, 0.0f);
    struct Case {
        const char* name;
        std::vector<GeodesicSpline::MeshObjectInfo> subMeshes;
        float found; // -1: not known yet
    };
    const Case cases[] = {
        {"one mesh", {{small, matrix()}}, dSmall},
        {"two sub-meshes of one mesh and a doubled mesh", {{small, matrix()}, {small, matrix()}, {large, doubled}},
         0.5f * (dSmall + dLarge / std::pow(8.0f, 0.667f))},
        {"a mesh without texture area left out", {{flat, matrix()}, {small, matrix()}}, dSmall},
        {"no mesh with texture area", {{flat, matrix()}}, -1.0f},
        {"no meshes", {}, -1.0f},
    };
    GeodesicSpline::MeshServices& services = GeodesicSpline::meshServices();
    const GeodesicSpline::MeshServices saved = services;
    int projectStandIn = 0;
    auto* project = reinterpret_cast<LayerProject*>(&projectStandIn);
    services.connectivity = [](LayerProject*, const SmartReference<Mesh>& mesh) {
        return SmartReference<MeshConnectivityData>(new MeshConnectivityData(mesh));
    };
    DiscretizedSpline::BuildParams params;
    params.project = project;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        services.projectSubMeshes = [&k](LayerProject*) { return k.subMeshes; };
        GeodesicSpline spline;
        spline.preprocess(params);
        EXPECT_EQ(spline.texelDensityScale, -1.0f) << "no shapes yet";
        spline.addShape();
        spline.preprocess(params);
        EXPECT_NEAR(spline.texelDensityScale, k.found, 1e-6f * std::fabs(k.found));
        // A later build with other meshes finds it only when it was not known.
        services.projectSubMeshes = [large](LayerProject*) {
            return std::vector<GeodesicSpline::MeshObjectInfo>{{large, matrix()}};
        };
        spline.addShape();
        spline.preprocess(params);
        const float kept = k.found > 0.0f ? k.found : dLarge;
        EXPECT_NEAR(spline.texelDensityScale, kept, 1e-6f * kept);
    }
    services = saved;
}

} // namespace
} // namespace qorv
