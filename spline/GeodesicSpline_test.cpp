#include "spline/GeodesicSpline.h"
#include "spline/GeodesicTestObjects.h"
#include "spline/GeodesicTestPoints.h"
#include "spline/MeshUVGrid.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "geometry/Vec4Math.h"
#include "paint/surface/SurfaceTestShapes.h"
#include "paint/surface/SurfaceTracer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Older files named one mesh for the whole spline in "GeoSpl"; it binds only the shapes
// stored without a mesh of their own.
TEST(GeodesicSplineFile, TheSplinesOldMeshBindsOnlyShapesWithoutOne)
{
    for (bool legacy : {false, true}) {
        GeodesicSpline source;
        source.addShape().meshID = 0;
        source.addShape().meshID = 7;
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, Serializer::HintSceneFile);
        if (legacy) {
            source.SplineBase::write(writer);
            WriteBlock block("GeoSpl", writer);
            block.write("meshID", uint64_t(42));
            block.commit();
        } else {
            ASSERT_TRUE(source.write(writer));
        }
        // Whatever follows the spline is still there for the next reader.
        {
            WriteBlock after("Next", writer);
            after.write("value", 5);
            after.commit();
        }
        const std::vector<uint8_t> bytes(out.data, out.data + out.length());
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        GeodesicSpline read;
        ASSERT_TRUE(read.read(reader));
        ASSERT_EQ(read.getShapeCount(), 2);
        EXPECT_EQ(read.getShape(0).meshID, legacy ? 42u : 0u);
        EXPECT_EQ(read.getShape(1).meshID, 7u);
        EXPECT_EQ(read.getSplineType(), SplineType::Geodesic);
        EXPECT_TRUE(reader.nextBlockIs("Next"));
    }
}

using test::GeodesicSplineOnMesh;

SplinePoint geodesicTestPoint(vec4 position, vec4 in, vec4 out, float gridSize = 8.0f, uint32_t n = 8)
{
    SplinePoint p;
    p.position = position;
    p.inHandle = in;
    p.outHandle = out;
    p.triangle = int32_t(test::surfaceGridTriangle(n, gridSize, position.x, position.z));
    return p;
}

// On test::surfaceSphere (rings, segments): the point at the centre of the first triangle
// of band r, segment s, on that triangle.
SplinePoint geodesicSphereTrianglePoint(uint32_t rings, uint32_t segments, uint32_t r, uint32_t s)
{
    const auto vertex = [&](uint32_t ring, uint32_t segment) {
        const float theta = 3.14159265f * float(ring) / float(rings);
        const float phi = 2.0f * 3.14159265f * float(segment % segments) / float(segments);
        return vec4(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi), 1.0f);
    };
    SplinePoint p;
    const vec4 sum = vertex(r, s) + vertex(r, s + 1) + vertex(r + 1, s);
    p.position = vec4(sum.x / 3, sum.y / 3, sum.z / 3, 1.0f);
    p.triangle = int32_t(segments + ((r - 1) * segments + s) * 2);
    return p;
}

vec4 geodesicPlanarBezier(const vec4& p0, const vec4& p1, const vec4& p2, const vec4& p3, float t)
{
    const float u = 1.0f - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// On a plane the geodesic Bezier is the planar one, at every traced point's parameter.
TEST(GeodesicSections, OnAPlaneTheCurveIsThePlanarBezier)
{
    GeodesicSplineOnMesh spline(test::surfaceGrid(8, 8.0f));
    GeodesicSpline::CurveSection section;
    const vec4 a(1.0f, 0, 1.5f, 1), b(6.5f, 0, 5.0f, 1);
    const vec4 outA(2.0f, 0, 2.5f, 0), inB(0.5f, 0, -3.0f, 0);
    const SplinePoint pa = geodesicTestPoint(a, vec4(), outA), pb = geodesicTestPoint(b, inB, vec4());
    section.startPos = a;
    section.endPos = b;
    section.startHandle = outA;
    section.endHandle = inB;
    section.startTri = uint32_t(pa.triangle);
    section.endTri = uint32_t(pb.triangle);
    ASSERT_TRUE(GeodesicSpline::subdivideSection(section, 0.0048f, spline.tracer.get()));
    ASSERT_GE(section.path.points.size(), 8u);
    EXPECT_FLOAT_EQ(section.path.points.front().aux, 0.0f);
    EXPECT_FLOAT_EQ(section.path.points.back().aux, 1.0f);
    for (const SurfaceTracePoint& p : section.path.points) {
        if (p.aux < 0.0f)
            continue;  // a point filling a triangle gap has no parameter of its own
        const vec4 expected = geodesicPlanarBezier(a, a + outA, b + inB, b, p.aux);
        EXPECT_NEAR(p.pos.x, expected.x, 1e-4f) << p.aux;
        EXPECT_NEAR(p.pos.y, 0.0f, 1e-4f) << p.aux;
        EXPECT_NEAR(p.pos.z, expected.z, 1e-4f) << p.aux;
    }
    EXPECT_FALSE(section.culledPath.points.empty());
    EXPECT_FALSE(section.dirty);
}

// A piece stops splitting only when its chord is at most 1/50 of the whole: a straight
// segment on one triangle is split six times.
TEST(GeodesicSections, AStraightSegmentOnOneTriangleSplitsSixTimes)
{
    GeodesicSplineOnMesh spline(test::surfaceGrid(1, 8.0f));
    GeodesicSpline::CurveSection section;
    section.startPos = vec4(1, 0, 1, 1);
    section.endPos = vec4(4, 0, 1, 1);
    section.startHandle = vec4(1, 0, 0, 0);
    section.endHandle = vec4(-1, 0, 0, 0);
    section.startTri = section.endTri = 0;
    ASSERT_TRUE(GeodesicSpline::subdivideSection(section, 0.0048f, spline.tracer.get()));
    ASSERT_EQ(section.path.points.size(), 65u);
    for (size_t k = 0; k < 65; ++k)
        EXPECT_FLOAT_EQ(section.path.points[k].aux, float(k) / 64.0f) << k;
}

TEST(GeodesicSections, PointsOnUnconnectedPiecesAreNeverTraced)
{
    // Two triangles that share no vertex.
    const std::vector<float> positions = {0, 0, 0, 0, 0, 1, 1, 0, 0, 5, 0, 0, 5, 0, 1, 6, 0, 0};
    const std::vector<float> uvs(12, 0.0f);
    SmartReference<Mesh> mesh = test::surfaceMesh(positions, uvs, {0, 1, 2, 3, 4, 5});
    test::surfaceAddFrame(*mesh);
    GeodesicSplineOnMesh spline(mesh);
    GeodesicSpline::CurveSection section;
    section.startPos = vec4(0.2f, 0, 0.2f, 1);
    section.endPos = vec4(5.2f, 0, 0.2f, 1);
    section.startTri = 0;
    section.endTri = 1;
    EXPECT_FALSE(GeodesicSpline::subdivideSection(section, 0.0048f, spline.tracer.get()));
    EXPECT_TRUE(section.failed);
    EXPECT_TRUE(section.path.points.empty());
    EXPECT_FALSE(GeodesicSpline::subdivideSection(section, 0.0048f, nullptr)) << "no tracer";
}

vec4 geodesicUnit(const vec4& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return vec4(v.x / l, v.y / l, v.z / l, 0.0f);
}

vec4 geodesicSlerp(const vec4& a, const vec4& b, float t)
{
    const float c = std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0f, 1.0f);
    const float angle = std::acos(c);
    if (angle < 1e-6f)
        return a;
    const float wa = std::sin((1 - t) * angle) / std::sin(angle), wb = std::sin(t * angle) / std::sin(angle);
    return vec4(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, 0.0f);
}

// The point reached from `p` on the unit sphere along the tangent `handle` for its length.
vec4 geodesicAlong(const vec4& p, const vec4& handle)
{
    const float l = std::sqrt(handle.x * handle.x + handle.y * handle.y + handle.z * handle.z);
    const vec4 d = handle * (1.0f / l);
    return vec4(p.x * std::cos(l) + d.x * std::sin(l), p.y * std::cos(l) + d.y * std::sin(l),
                p.z * std::cos(l) + d.z * std::sin(l), 0.0f);
}

// On a sphere the curve is the de Casteljau construction made of great-circle steps.
TEST(GeodesicSections, OnASphereTheCurveFollowsTheSlerpConstruction)
{
    constexpr uint32_t rings = 32, segments = 64;
    GeodesicSplineOnMesh spline(test::surfaceSphere(rings, segments));
    auto vertex = [&](uint32_t r, uint32_t s) {
        const float theta = 3.14159265f * float(r) / float(rings);
        const float phi = 2.0f * 3.14159265f * float(s % segments) / float(segments);
        return vec4(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi), 1.0f);
    };
    // The centre of the first triangle of band r, segment s, and that triangle.
    auto centre = [&](uint32_t r, uint32_t s, uint32_t& tri) {
        tri = segments + ((r - 1) * segments + s) * 2;
        const vec4 sum = vertex(r, s) + vertex(r, s + 1) + vertex(r + 1, s);
        return vec4(sum.x / 3, sum.y / 3, sum.z / 3, 1.0f);
    };
    GeodesicSpline::CurveSection section;
    section.startPos = centre(12, 5, section.startTri);
    section.endPos = centre(20, 14, section.endTri);
    const vec4 a = geodesicUnit(section.startPos), b = geodesicUnit(section.endPos);
    // Tangent handles: towards the other end, turned off the great circle.
    auto tangent = [](const vec4& at, const vec4& towards, float length) {
        const float d = at.x * towards.x + at.y * towards.y + at.z * towards.z;
        return geodesicUnit(towards - at * d) * length;
    };
    section.startHandle = tangent(a, vec4(0, 1, 0, 0), 0.3f);
    section.endHandle = tangent(b, a, 0.25f);
    ASSERT_TRUE(GeodesicSpline::subdivideSection(section, 0.0048f, spline.tracer.get()));

    const vec4 p1 = geodesicAlong(a, section.startHandle), p2 = geodesicAlong(b, section.endHandle);
    const float chord = test::surfaceDistance(a, b);
    size_t checked = 0;
    for (const SurfaceTracePoint& p : section.path.points) {
        if (p.aux < 0.0f)
            continue;
        const float t = p.aux;
        const vec4 q01 = geodesicSlerp(a, p1, t), q12 = geodesicSlerp(p1, p2, t), q23 = geodesicSlerp(p2, b, t);
        const vec4 expected = geodesicSlerp(geodesicSlerp(q01, q12, t), geodesicSlerp(q12, q23, t), t);
        EXPECT_LT(test::surfaceDistance(geodesicUnit(p.pos), expected), 0.02f * chord) << "t " << t;
        ++checked;
    }
    EXPECT_GE(checked, 16u);
}

// The stroke drawn from a surface spline follows the surface: its samples lie on the
// sphere, where the straight Bezier between the same points would cut a chord through it.
TEST(GeodesicPaths, TheStrokeOnASphereLiesOnTheSurfaceInWorldSpace)
{
    constexpr uint32_t rings = 32, segments = 64;
    struct Placed : GeodesicSplineOnMesh {
        using GeodesicSplineOnMesh::GeodesicSplineOnMesh;
        matrix getMeshMatrix(int32_t) const override
        {
            matrix m;
            m.m[12] = 2.0f; // the sphere's object stands at x = 2
            return m;
        }
    };
    Placed spline(test::surfaceSphere(rings, segments));
    auto vertex = [&](uint32_t r, uint32_t s) {
        const float theta = 3.14159265f * float(r) / float(rings);
        const float phi = 2.0f * 3.14159265f * float(s % segments) / float(segments);
        return vec4(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi), 1.0f);
    };
    SplineShape& shape = spline.addShape();
    shape.meshID = 1;
    for (uint32_t s : {4u, 12u, 20u}) {
        SplinePoint p;
        const vec4 sum = vertex(16, s) + vertex(16, s + 1) + vertex(17, s);
        p.position = vec4(sum.x / 3, sum.y / 3, sum.z / 3, 1.0f);
        p.triangle = int32_t(segments + ((16 - 1) * segments + s) * 2);
        shape.points.push_back(p);
    }
    DiscretizedSpline::BuildParams params;
    params.width = 0.05f;
    spline.preprocess(params);
    const std::vector<DSpline::Path>& paths = spline.discretized.getPaths();
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_GE(paths[0].points.size(), 8u);
    float lowest = 2.0f, highest = 0.0f;
    for (const DSpline::Point& p : paths[0].points) {
        const float r = std::sqrt((p.position.x - 2.0f) * (p.position.x - 2.0f) + p.position.y * p.position.y +
                                  p.position.z * p.position.z);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    // A chord between points 45 degrees apart dips to cos(22.5) = 0.92 of the radius.
    EXPECT_GT(lowest, 0.99f);
    EXPECT_LT(highest, 1.01f);

    // The same spline and build again: nothing is rebuilt.
    const uint64_t key = spline.preprocessedHash;
    spline.preprocess(params);
    EXPECT_EQ(spline.preprocessedHash, key);
    // A shape on no mesh draws nothing.
    spline.shapes[0].meshID = ~uint64_t(0);
    spline.preprocess(params);
    EXPECT_TRUE(spline.discretized.getPaths().empty());
}

// A filled shape's outline cuts the triangles it crosses into border hulls, which the
// preprocess builds from the shape's mesh: on the flat grid of unit cells, a square from
// (1.5, 1.25) to (5.5, 5.25) crosses the ring of cells around the nine wholly inside, and
// their hulls hold 16 - 9 = 7 of its area, each hull on a triangle the outline crosses.
// (Its corners lie off the cells' diagonals, and it winds as the stroke's build takes it.)
TEST(GeodesicPaths, AFilledShapesBorderHullsComeFromItsMesh)
{
    // One 4 x 4 square, its crossed triangles holding 7 of its area: wound either way,
    // and started on a triangle's edge (the middle of a side on a grid line).
    const vec4 a(1.5f, 0, 1.25f, 1), b(1.5f, 0, 5.25f, 1), c(5.5f, 0, 5.25f, 1), d(5.5f, 0, 1.25f, 1);
    const vec4 onEdge(1.5f, 0, 3.0f, 1);
    const struct {
        const char* name;
        std::vector<vec4> points;
    } cases[] = {
        {"one way", {a, b, c, d}},
        {"the other way", {d, c, b, a}},
        {"started on an edge", {onEdge, b, c, d, a}},
        {"the other way, started on an edge", {onEdge, a, d, c, b}},
        // The same square a quarter along: its first corner lies on a triangle's diagonal.
        {"a corner on an edge", {vec4(1.75f, 0, 1.25f, 1), vec4(1.75f, 0, 5.25f, 1), vec4(5.75f, 0, 5.25f, 1),
                                 vec4(5.75f, 0, 1.25f, 1)}},
        {"a corner on an edge, the other way", {vec4(1.75f, 0, 1.25f, 1), vec4(5.75f, 0, 1.25f, 1),
                                                vec4(5.75f, 0, 5.25f, 1), vec4(1.75f, 0, 5.25f, 1)}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const SmartReference<Mesh> grid = test::surfaceGrid(8, 8.0f);
        GeodesicSplineOnMesh spline(grid);
        spline.setRenderMode(SplineRenderMode::Solid);
        SplineShape& shape = spline.addShape();
        shape.meshID = 1;
        shape.looped = true;
        for (const vec4& at : k.points) {
            shape.points.push_back(geodesicTestPoint(at, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0)));
            shape.points.back().normal = vec4(0, 1, 0, 0);
        }
        ASSERT_TRUE(spline.shapeIsFilled(0));
        DiscretizedSpline::BuildParams params;
        params.width = 0.05f;
        spline.preprocess(params);
        const std::vector<DSpline::Path>& paths = spline.discretized.getPaths();
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_FALSE(paths[0].hullInput.empty()) << "no border segments: the build had no mesh";
        const DiscretizedSpline::TriHullList* hulls =
            spline.discretized.getHullListForShape(0, grid.get(), matrix());
        ASSERT_NE(hulls, nullptr);
        float area = 0.0f;
        for (const auto& [triangle, refs] : hulls->triangles) {
            EXPECT_TRUE(paths[0].hullInput.count(triangle)) << "a hull on triangle " << triangle;
            for (const DiscretizedSpline::HullRefData& ref : refs) {
                float twice = 0.0f;
                for (int32_t j = 0; j < ref.count; ++j) {
                    const vec4& p = hulls->records[size_t(ref.first + j)];
                    const vec4& q = hulls->records[size_t(ref.first + (j + 1) % ref.count)];
                    twice += p.x * q.z - q.x * p.z;
                }
                area += std::fabs(twice) * 0.5f;
            }
        }
        EXPECT_NEAR(area, 7.0f, 0.07f);
    }
}

// A surface shape turned or stretched by the transform widget stays on its mesh: a
// rectangle on a flat grid turned a quarter turn and stretched along one axis, and a
// square on a sphere turned (its points stay on the sphere, as far from its centre).
TEST(GeodesicTransform, ATurnedOrStretchedShapeStaysOnTheSurface)
{
    const auto extents = [](const SplineShape& s) {
        float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        for (const SplinePoint& p : s.points) {
            x0 = std::min(x0, p.position.x), x1 = std::max(x1, p.position.x);
            z0 = std::min(z0, p.position.z), z1 = std::max(z1, p.position.z);
        }
        return vec4(x1 - x0, 0, z1 - z0, 0);
    };
    const struct {
        const char* name;
        float angle;
        vec4 xAxis;
        vec4 extent;
        vec4 handleX, handleZ; // where the handles (-1, 0, 0) and (0, 0, 1) end up
    } flat[] = {
        {"a quarter turn", 90.0f, vec4(1, 0, 0, 1), vec4(2, 0, 4, 0), vec4(0, 0, 1, 0), vec4(1, 0, 0, 0)},
        {"twice as wide", 0.0f, vec4(2, 0, 0, 1), vec4(8, 0, 2, 0), vec4(-2, 0, 0, 0), vec4(0, 0, 1, 0)},
        {"mirrored", 0.0f, vec4(1, 0, 0, -1), vec4(4, 0, 2, 0), vec4(1, 0, 0, 0), vec4(0, 0, 1, 0)},
    };
    for (const auto& k : flat) {
        SCOPED_TRACE(k.name);
        GeodesicSplineOnMesh spline(test::surfaceGrid(16, 16.0f));
        test::GeodesicTestObjects objects;
        objects.add(1, spline.tracer->getMesh());
        SplineShape& shape = spline.addShape();
        shape.meshID = 1;
        shape.looped = true;
        for (const vec4& at : {vec4(6.1f, 0, 7.1f, 1), vec4(10.1f, 0, 7.1f, 1), vec4(10.1f, 0, 9.1f, 1),
                               vec4(6.1f, 0, 9.1f, 1)})
            shape.points.push_back(geodesicTestPoint(at, vec4(-1, 0, 0, 0), vec4(0, 0, 1, 0), 16.0f, 16));
        spline.UITransformShape(0, k.angle, k.xAxis, vec4(0, 0, 1, 1), vec2(0, 0));
        const SplineShape& moved = spline.getShape(0);
        ASSERT_EQ(moved.points.size(), 4u);
        const vec4 e = extents(moved);
        EXPECT_NEAR(e.x, k.extent.x, 0.05f);
        EXPECT_NEAR(e.z, k.extent.z, 0.05f);
        for (const SplinePoint& p : moved.points) {
            EXPECT_NEAR(p.position.y, 0.0f, 1e-5f);
            EXPECT_EQ(p.triangle, int32_t(test::surfaceGridTriangle(16, 16.0f, p.position.x, p.position.z)));
        }
        if (k.xAxis.w < 0) // mirrored: the first point now lies right of the second
            EXPECT_GT(moved.points[0].position.x, moved.points[1].position.x + 3.9f);
        // The handles turn and stretch with the shape: one along x, one along z.
        const vec4 in = moved.points[2].inHandle, out = moved.points[2].outHandle;
        EXPECT_NEAR(in.x, k.handleX.x, 0.05f);
        EXPECT_NEAR(in.z, k.handleX.z, 0.05f);
        EXPECT_NEAR(out.x, k.handleZ.x, 0.05f);
        EXPECT_NEAR(out.z, k.handleZ.z, 0.05f);
        spline.UIFinalizeMovePoints();
    }

    const uint32_t rings = 32, segments = 64;
    GeodesicSplineOnMesh spline(test::surfaceSphere(rings, segments));
    test::GeodesicTestObjects objects;
    objects.add(1, spline.tracer->getMesh());
    SplineShape& shape = spline.addShape();
    shape.meshID = 1;
    shape.looped = true;
    for (const auto& [lat, lon] : {std::pair{0.1f, 0.2f}, {0.1f, 0.7f}, {0.6f, 0.7f}, {0.6f, 0.2f}})
        shape.points.push_back(test::geodesicSpherePoint(spline.tracer->getMesh().get(), lat, lon));
    const SplineShape start = spline.getShape(0);
    const float diagonal = geom::length3(start.points[0].position - start.points[2].position);
    spline.UITransformShape(0, 40.0f, vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec2(0, 0));
    const SplineShape& moved = spline.getShape(0);
    ASSERT_EQ(moved.points.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const float r = geom::length3(moved.points[i].position);
        EXPECT_GT(r, 0.995f) << "point " << i << " left the sphere";
        EXPECT_LT(r, 1.0001f) << "point " << i << " left the sphere";
        EXPECT_GT(geom::length3(moved.points[i].position - start.points[i].position), 0.1f) << "point " << i;
    }
    EXPECT_NEAR(geom::length3(moved.points[0].position - moved.points[2].position), diagonal, 0.02f);
    // A further step of the drag starts again from the shape as the drag found it.
    const SplineShape once = moved;
    spline.UITransformShape(0, 40.0f, vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec2(0, 0));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LT(geom::length3(spline.getShape(0).points[i].position - once.points[i].position), 1e-5f);
    spline.UIFinalizeMovePoints();
}

// The drawn records cover both curves up to the corner where they meet: a right angle,
// and the shallow turns of a zigzag as wide as the stroke's width.
TEST(GeodesicPaths, TheRecordsCoverBothCurvesUpToTheirCorner)
{
    struct Case {
        vec4 a, corner, b;
        float width;
    };
    const Case cases[] = {
        {vec4(1, 0, 1, 1), vec4(5, 0, 1, 1), vec4(5, 0, 5, 1), 0.2f},
        {vec4(0.8f, 0, 3.36f, 1), vec4(2.4f, 0, 4.64f, 1), vec4(4.0f, 0, 3.36f, 1), 0.8f},
    };
    for (const Case& c : cases) {
        GeodesicSplineOnMesh spline(test::surfaceGrid(8, 8.0f));
        SplineShape& shape = spline.addShape();
        shape.meshID = 1;
        for (const vec4& at : {c.a, c.corner, c.b})
            shape.points.push_back(geodesicTestPoint(at, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0)));
        DiscretizedSpline::BuildParams params;
        params.width = c.width;
        spline.preprocess(params);
        const std::vector<DSpline::Path>& paths = spline.discretized.getPaths();
        ASSERT_EQ(paths.size(), 1u);
        const std::vector<SplineSDFSegment>* records = spline.discretized.getFinalSegments(0);
        ASSERT_TRUE(records && !records->empty());
        // Every point along both curves lies within half the width of a drawn record.
        for (int k = 0; k <= 40; ++k) {
            const float t = float(k % 21) / 20.0f;
            const vec4 q = k <= 20 ? c.a + (c.corner - c.a) * t : c.corner + (c.b - c.corner) * t;
            float nearest = 1e9f;
            for (const SplineSDFSegment& r : *records) {
                const vec4 s0(r.start.x, r.start.y, r.start.z, 1), s1(r.end.x, r.end.y, r.end.z, 1);
                const vec4 d = s1 - s0;
                const float dd = geom::dot3(d, d);
                const float u = dd > 0 ? std::clamp(geom::dot3(q - s0, d) / dd, 0.0f, 1.0f) : 0.0f;
                nearest = std::min(nearest, geom::length3(q - (s0 + d * u)));
            }
            EXPECT_LT(nearest, 0.5f * c.width) << "width " << c.width << ", sample " << k;
        }
    }
}

// Sections are found again by their hash: an update re-creates only what changed.
TEST(GeodesicSections, UpdatesReuseUnchangedSectionsAndSkipEmptyOnes)
{
    GeodesicSplineOnMesh spline(test::surfaceGrid(8, 8.0f));
    SplineShape& shape = spline.addShape();
    shape.points = {geodesicTestPoint(vec4(1, 0, 1, 1), vec4(), vec4()),
                    geodesicTestPoint(vec4(3, 0, 1, 1), vec4(), vec4()),
                    geodesicTestPoint(vec4(3, 0, 1, 1), vec4(), vec4()),
                    geodesicTestPoint(vec4(5, 0, 2, 1), vec4(), vec4())};
    spline.updateSections();
    ASSERT_EQ(spline.sections.size(), 2u) << "two points at one place without handles make no section";
    for (const GeodesicSpline::SectionRef& s : spline.sections) {
        EXPECT_TRUE(s->inUse);
        EXPECT_TRUE(s->dirty);
    }
    spline.subdivideSections();
    std::vector<GeodesicSpline::CurveSection*> before;
    for (const GeodesicSpline::SectionRef& s : spline.sections) {
        EXPECT_FALSE(s->dirty);
        before.push_back(s.get());
    }

    spline.getShape(0).points[1].outHandle = vec4(0.5f, 0, 0, 0);
    spline.updateSections();
    ASSERT_EQ(spline.sections.size(), 3u) << "a handle gives the coincident pair a section";
    int reused = 0;
    for (const GeodesicSpline::SectionRef& s : spline.sections)
        reused += std::count(before.begin(), before.end(), s.get()) ? 1 : 0;
    EXPECT_EQ(reused, 2) << "the segments the handle does not touch keep their traced curves";

    const std::vector<GeodesicSpline::CurveSection*> first = spline.getSectionsForShape(0, false, false);
    const std::vector<GeodesicSpline::CurveSection*> second = spline.getSectionsForShape(0, false, false);
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1]->startIndex, 1);

    // The mesh object's placement is part of a shape's hash.
    EXPECT_NE(spline.getLocalHashForShape(0), spline.getShape(0).getHash());
    EXPECT_EQ(spline.getLocalHashForShape(0), spline.getLocalHashForShape(0));
}

// A pick may add to a shape only on the shape's own mesh object, and to a new shape on
// any mesh object; a pick on nothing, or on a sub-mesh of no object, is refused.
TEST(GeodesicPoints, APickMayAddToAShapeOnlyOnItsMeshObject)
{
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    // Stand-ins: the parent lookup below reads only the address.
    int onSeven = 0, onNine = 0, onNone = 0;
    const auto* seven = reinterpret_cast<const SubMeshSceneObject*>(&onSeven);
    const auto* nine = reinterpret_cast<const SubMeshSceneObject*>(&onNine);
    const auto* none = reinterpret_cast<const SubMeshSceneObject*>(&onNone);
    GeodesicSpline::meshServices().parentMeshID = [&](const SubMeshSceneObject* s) -> uint64_t {
        return s == seven ? 7 : s == nine ? 9 : 0;
    };
    GeodesicSpline spline;
    spline.addShape().meshID = 7;
    spline.addShape().meshID = 0;  // not bound yet
    const struct {
        const SubMeshSceneObject* submesh;
        int32_t shape;
        bool valid;
        const char* what;
    } cases[] = {
        {seven, 0, true, "the shape's own object"},
        {nine, 0, false, "another object"},
        {none, 0, false, "a sub-mesh of no object"},
        {nullptr, 0, false, "no sub-mesh"},
        {nine, -1, true, "a new shape, any object"},
        {none, -1, false, "a new shape, no object"},
        {nullptr, -1, false, "a new shape, no sub-mesh"},
        {seven, 1, false, "an unbound shape"},
        {seven, 5, false, "no such shape"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spline.UICheckSubmeshIsValid(c.submesh, c.shape), c.valid) << c.what;
    GeodesicSpline::meshServices() = saved;
    EXPECT_TRUE(SplineBase().UICheckSubmeshIsValid(nullptr, 0)) << "a plain spline takes every pick";
}

// Clicks on a mesh object add points in its own space; a shape stays on its object.
TEST(GeodesicPoints, ClicksAddPointsInTheMeshObjectsSpace)
{
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    SmartReference<Mesh> grid = test::surfaceGrid(8, 8.0f);
    matrix world;
    world.translate(10.0f, 0.0f, 0.0f);
    uint64_t hitObject = 7;
    GeodesicSpline::meshServices().findMeshObject = [&](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        if (id != 7)
            return false;
        out.mesh = grid;
        out.world = world;
        return true;
    };
    GeodesicSpline::meshServices().parentMeshID = [&](const SubMeshSceneObject*) { return hitObject; };
    GeodesicSpline::meshServices().connectivity = [](LayerProject*, const SmartReference<Mesh>&) {
        return SmartReference<MeshConnectivityData>();
    };

    GeodesicSpline spline;
    int submeshStandIn = 0;
    SplinePointParams click;
    click.submesh = reinterpret_cast<SubMeshSceneObject*>(&submeshStandIn);
    click.value = vec4(11.0f, 0.0f, 1.0f, 1.0f);
    click.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, 1.0f, 1.0f));

    SplinePointParams nothing = click;
    nothing.submesh = nullptr;
    EXPECT_EQ(spline.UIAddPoint(nothing).shape, -1) << "a click beside every mesh adds nothing";

    const SplineSubPoint first = spline.UIAddPoint(click);
    ASSERT_EQ(first.shape, 0);
    EXPECT_EQ(spline.getShape(0).meshID, 7u);
    const SplinePoint& p = spline.getShape(0).points[0];
    EXPECT_NEAR(p.position.x, 1.0f, 1e-5f) << "stored in the mesh's own space";
    EXPECT_NEAR(p.normal.y, 1.0f, 1e-5f);
    EXPECT_EQ(spline.getTracer(0), nullptr) << "no tracer outside a project";

    int projectStandIn = 0;
    spline.project = reinterpret_cast<LayerProject*>(&projectStandIn);
    ASSERT_NE(spline.getTracer(0), nullptr);
    EXPECT_EQ(spline.getTracer(0), spline.getTracer(0)) << "one tracer per mesh";

    SplinePointParams next = click;
    next.shape = 0;
    next.point = 0;
    next.value = vec4(15.0f, 0.0f, 3.0f, 1.0f);
    next.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, 5.0f, 3.0f));
    const SplineSubPoint second = spline.UIAddPoint(next);
    EXPECT_EQ(second.shape, 0);
    EXPECT_EQ(second.point, 1);
    EXPECT_EQ(spline.getShape(0).size(), 2);
    EXPECT_EQ(spline.sections.size(), 1u) << "the new segment has its section";

    // A drag moves the point to the picked world position, stored in the mesh's frame too,
    // onto the picked triangle; a handle tip is a world position alike.
    SplinePointParams drag = next;
    drag.point = 1;
    drag.value = vec4(13.0f, 0.0f, 4.0f, 1.0f);
    drag.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, 3.0f, 4.0f));
    ASSERT_TRUE(spline.UISetPoint(drag));
    EXPECT_NEAR(spline.getShape(0).points[1].position.x, 3.0f, 1e-5f);
    EXPECT_NEAR(spline.getShape(0).points[1].position.z, 4.0f, 1e-5f);
    EXPECT_EQ(spline.getShape(0).points[1].triangle, drag.triangle);
    spline.UIFinalizeMovePoints();
    SplinePointParams handle = drag;
    handle.element = SplinePointElement::OutHandle;
    handle.value = vec4(14.0f, 0.0f, 4.0f, 1.0f);
    ASSERT_TRUE(spline.UISetPoint(handle));
    EXPECT_NEAR(spline.getShape(0).points[1].outHandle.x, 1.0f, 1e-5f);
    EXPECT_NEAR(spline.getShape(0).points[1].outHandle.z, 0.0f, 1e-5f);
    spline.UIFinalizeMovePoints();

    hitObject = 8;
    EXPECT_EQ(spline.UIAddPoint(next).shape, -1) << "a shape never takes points of another object";
    EXPECT_EQ(spline.getShapeCount(), 1);

    EXPECT_NEAR(spline.getMeshMatrix(0)[12], 10.0f, 1e-6f);
    world = matrix();
    EXPECT_NEAR(spline.getMeshMatrix(0)[12], 10.0f, 1e-6f) << "cached until the meshes change";
    spline.clearMeshCaches();
    EXPECT_NEAR(spline.getMeshMatrix(0)[12], 0.0f, 1e-6f);
    GeodesicSpline::meshServices() = saved;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A shape a tool laid onto the mesh (world positions, handles and normals) is stored in the
// mesh object's frame with its handles in the tangent planes of their points; an empty
// preset, a mesh without a tracer and points on two unconnected pieces add nothing.
TEST(GeodesicPoints, AShapeLaidOntoTheMeshIsStoredInItsFrameWithTangentHandles)
{
    struct Moved : GeodesicSplineOnMesh {
        using GeodesicSplineOnMesh::GeodesicSplineOnMesh;
        matrix getMeshMatrix(int32_t) const override
        {
            matrix m;
            m.m[12] = 10.0f;  // the mesh object stands at x = 10
            return m;
        }
        SurfaceTracer* getTracer(int32_t shape) const override
        {
            return noTracer ? nullptr : GeodesicSplineOnMesh::getTracer(shape);
        }
        bool noTracer = false;
    };
    Moved spline(test::surfaceGrid(8, 8.0f));
    PackedShape preset;
    preset.points.resize(2);
    SplineShape laid;
    laid.meshID = 3;
    laid.looped = true;
    for (float x : {1.0f, 3.0f}) {
        SplinePoint p = geodesicTestPoint(vec4(x, 0, 1, 1), vec4(0, 0, 0, 0), vec4(0, 0, 0, 0));
        p.position.x += 10.0f;             // where the world shows it
        p.outHandle = vec4(0.5f, 0.3f, 0, 0);  // partly off the surface
        p.inHandle = vec4(0, -0.2f, -0.4f, 0);
        p.normal = vec4(0, 1, 0, 0);
        laid.points.push_back(p);
    }
    const int32_t made = spline.UIProjectPackedShape(preset, laid);
    ASSERT_EQ(made, 0);
    const SplineShape& s = spline.getShape(made);
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.meshID, 3u);
    EXPECT_TRUE(s.looped);
    EXPECT_NEAR(s.points[0].position.x, 1.0f, 1e-5f) << "stored in the mesh object's frame";
    EXPECT_NEAR(s.points[1].position.x, 3.0f, 1e-5f);
    EXPECT_EQ(s.points[1].triangle, laid.points[1].triangle);
    for (const SplinePoint& p : s.points) {
        EXPECT_NEAR(p.outHandle.x, 0.5f, 1e-5f);
        EXPECT_NEAR(p.outHandle.y, 0.0f, 1e-5f) << "the handle lies in the tangent plane";
        EXPECT_NEAR(p.inHandle.y, 0.0f, 1e-5f);
        EXPECT_NEAR(p.inHandle.z, -0.4f, 1e-5f);
    }

    EXPECT_EQ(spline.UIProjectPackedShape(PackedShape{}, laid), -1) << "an empty preset";
    spline.noTracer = true;
    EXPECT_EQ(spline.UIProjectPackedShape(preset, laid), -1) << "no tracer";
    EXPECT_EQ(spline.getShapeCount(), 1);

    // Two triangles that share no vertex: a shape across both is refused.
    const std::vector<float> positions = {0, 0, 0, 0, 0, 1, 1, 0, 0, 5, 0, 0, 5, 0, 1, 6, 0, 0};
    SmartReference<Mesh> pieces = test::surfaceMesh(positions, std::vector<float>(12, 0.0f), {0, 1, 2, 3, 4, 5});
    test::surfaceAddFrame(*pieces);
    GeodesicSplineOnMesh apart(pieces);
    SplineShape across;
    across.points.resize(2);
    across.points[0].position = vec4(0.2f, 0, 0.2f, 1);
    across.points[0].triangle = 0;
    across.points[1].position = vec4(5.2f, 0, 0.2f, 1);
    across.points[1].triangle = 1;
    EXPECT_EQ(apart.UIProjectPackedShape(preset, across), -1) << "two unconnected pieces";
    EXPECT_EQ(apart.getShapeCount(), 0);
    across.points[1].triangle = 0;
    EXPECT_EQ(apart.UIProjectPackedShape(preset, across), 0) << "one piece";
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Dragging a surface point or handle: a handle's tip is where the camera ray meets the
// point's tangent plane (a ray along the plane moves nothing), a point never leaves its
// connected piece of surface, and a pick on another mesh object moves no point of a shape
// of two or more points.
TEST(GeodesicPoints, DragsKeepPointsOnTheirPieceAndHandlesInTheTangentPlane)
{
    const std::vector<float> positions = {0, 0, 0, 0, 0, 1, 1, 0, 0, 5, 0, 0, 5, 0, 1, 6, 0, 0};
    SmartReference<Mesh> pieces = test::surfaceMesh(positions, std::vector<float>(12, 0.0f), {0, 1, 2, 3, 4, 5});
    test::surfaceAddFrame(*pieces);
    GeodesicSplineOnMesh spline(pieces);
    SplineShape& s = spline.addShape();
    s.meshID = 3;
    for (float x : {0.2f, 0.4f}) {
        SplinePoint p;
        p.position = vec4(x, 0, 0.2f, 1);
        p.triangle = 0;
        p.normal = vec4(0, 1, 0, 0);
        s.points.push_back(p);
    }
    const auto params = [](SplinePointElement element, vec4 value, int32_t triangle, vec4 origin, vec4 direction) {
        SplinePointParams p;
        p.shape = 0;
        p.point = 0;
        p.element = element;
        p.value = value;
        p.triangle = triangle;
        p.rayOrigin = origin;
        p.rayDirection = direction;
        return p;
    };
    // The ray from above meets the plane y = 0 at (3, 0, 1): not the picked value.
    ASSERT_TRUE(spline.UISetPoint(params(SplinePointElement::OutHandle, vec4(9, 9, 9, 1), 0, vec4(3, 2, 1, 1),
                                         vec4(0, -2, 0, 0))));
    const vec4 handle = spline.getShape(0).points[0].outHandle;
    EXPECT_NEAR(handle.x, 2.8f, 1e-5f);
    EXPECT_NEAR(handle.y, 0.0f, 1e-5f);
    EXPECT_NEAR(handle.z, 0.8f, 1e-5f);
    EXPECT_FALSE(spline.UISetPoint(params(SplinePointElement::OutHandle, vec4(9, 9, 9, 1), 0, vec4(3, 2, 1, 1),
                                          vec4(1, 0, 0, 0))))
        << "a ray along the tangent plane";
    spline.UIFinalizeMovePoints();

    EXPECT_FALSE(spline.UISetPoint(params(SplinePointElement::Point, vec4(5.2f, 0, 0.2f, 1), 1, vec4(), vec4())))
        << "onto the other piece";
    EXPECT_NEAR(spline.getShape(0).points[0].position.x, 0.2f, 1e-6f);
    EXPECT_TRUE(spline.UISetPoint(params(SplinePointElement::Point, vec4(0.3f, 0, 0.3f, 1), 0, vec4(), vec4())));
    EXPECT_NEAR(spline.getShape(0).points[0].position.x, 0.3f, 1e-6f);
    spline.UIFinalizeMovePoints();

    auto& parent = GeodesicSpline::meshServices().parentMeshID;
    const auto kept = parent;
    parent = [](const SubMeshSceneObject*) { return uint64_t(5); };
    // Only its address is passed on (to the parent lookup above).
    int submeshStandIn = 0;
    SplinePointParams elsewhere = params(SplinePointElement::Point, vec4(0.25f, 0, 0.25f, 1), 0, vec4(), vec4());
    elsewhere.submesh = reinterpret_cast<SubMeshSceneObject*>(&submeshStandIn);
    EXPECT_FALSE(spline.UISetPoint(elsewhere)) << "a pick on another mesh object";
    parent = kept;
    EXPECT_NEAR(spline.getShape(0).points[0].position.x, 0.3f, 1e-6f);
}

// Moving selected points (a drag in the viewport) walks each over its surface by the
// move: on a flat grid in the xz plane a move in x and z lands x and z away, on the grid,
// on the triangle under the new place; a move along the normal alone moves nothing.
TEST(GeodesicPoints, MovedPointsStayOnTheirSurface)
{
    GeodesicSplineOnMesh spline(test::surfaceGrid(8, 8.0f));
    test::GeodesicTestObjects objects;
    objects.add(3, spline.tracer->getMesh());
    SplineShape& s = spline.addShape();
    s.meshID = 3;
    for (float x : {2.0f, 3.0f, 6.0f}) {
        SplinePoint p = geodesicTestPoint(vec4(x, 0, 2.0f, 1), vec4(), vec4(0.5f, 0, 0, 0));
        p.normal = vec4(0, 1, 0, 0);
        s.points.push_back(p);
    }
    SplinePointParams from, to;
    from.value = vec4(2.5f, 0, 2.5f, 1);
    to.value = vec4(3.5f, 0.0f, 3.0f, 1);
    from.submesh = to.submesh = objects.submesh(3);
    from.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, 2.5f, 2.5f));
    to.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, 3.5f, 3.0f));
    spline.UIMovePoints({SplineIndex{0, 0}, SplineIndex{0, 1}}, from, to);
    const struct {
        int32_t point;
        float x, z;
    } rows[] = {{0, 3.0f, 2.5f}, {1, 4.0f, 2.5f}, {2, 6.0f, 2.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.point);
        const SplinePoint& p = spline.getShape(0).points[size_t(row.point)];
        // Laid out along its path from the press (a traced path, within a millimetre).
        EXPECT_NEAR(p.position.x, row.x, 1e-3f);
        EXPECT_NEAR(p.position.y, 0.0f, 1e-4f) << "on the grid";
        EXPECT_NEAR(p.position.z, row.z, 1e-3f);
        EXPECT_EQ(p.triangle, int32_t(test::surfaceGridTriangle(8, 8.0f, p.position.x, p.position.z)));
    }
    to.value = vec4(2.5f, 3.0f, 2.5f, 1);
    to.triangle = from.triangle;
    spline.UIMovePoints({SplineIndex{0, 0}}, from, to);
    EXPECT_NEAR(spline.getShape(0).points[0].position.x, 2.0f, 1e-6f) << "a move along the normal";
    spline.UIFinalizeMovePoints();
}

// Several points moved as one step of a drag: each step starts again from the drag's
// copy, an edit onto the other piece is left out while the others are applied, and the
// moved points take their picked triangles.
TEST(GeodesicPoints, SeveralPointsMoveAsOneStepOfADrag)
{
    const std::vector<float> positions = {0, 0, 0, 0, 0, 1, 1, 0, 0, 5, 0, 0, 5, 0, 1, 6, 0, 0};
    SmartReference<Mesh> pieces = test::surfaceMesh(positions, std::vector<float>(12, 0.0f), {0, 1, 2, 3, 4, 5});
    test::surfaceAddFrame(*pieces);
    GeodesicSplineOnMesh spline(pieces);
    SplineShape& s = spline.addShape();
    s.meshID = 3;
    for (float x : {0.2f, 0.4f, 0.6f}) {
        SplinePoint p;
        p.position = vec4(x, 0, 0.2f, 1);
        p.triangle = 0;
        p.normal = vec4(0, 1, 0, 0);
        s.points.push_back(p);
    }
    const auto move = [](int32_t point, vec4 value, int32_t triangle) {
        SplinePointParams p;
        p.shape = 0;
        p.point = point;
        p.value = value;
        p.triangle = triangle;
        return p;
    };
    spline.UIBeginMovePoints();
    ASSERT_TRUE(spline.UISetPoints({move(0, vec4(0.1f, 0, 0.1f, 1), 0), move(1, vec4(0.3f, 0, 0.1f, 1), 0)}));
    // The next step replaces the first: point 0 goes back to where the drag began.
    ASSERT_TRUE(spline.UISetPoints({move(1, vec4(0.5f, 0, 0.3f, 1), 0), move(2, vec4(5.5f, 0, 0.2f, 1), 1)}));
    const struct {
        int32_t point;
        float x, z;
    } rows[] = {{0, 0.2f, 0.2f}, {1, 0.5f, 0.3f}, {2, 0.6f, 0.2f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.point);
        EXPECT_NEAR(spline.getShape(0).points[size_t(row.point)].position.x, row.x, 1e-6f);
        EXPECT_NEAR(spline.getShape(0).points[size_t(row.point)].position.z, row.z, 1e-6f);
        EXPECT_EQ(spline.getShape(0).points[size_t(row.point)].triangle, 0) << "on its own piece";
    }
    EXPECT_FALSE(spline.UISetPoints({move(2, vec4(5.5f, 0, 0.2f, 1), 1)})) << "every edit refused";
    EXPECT_FALSE(spline.UISetPoints({move(7, vec4(0.1f, 0, 0.1f, 1), 0)})) << "no such point";
    spline.UIFinalizeMovePoints();
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// On a sphere the nearest curve point is on the traced great circle, not on the stored
// Bezier's chord under the surface: a position on the arc is found on it.
TEST(GeodesicQueries, TheNearestPointLiesOnTheTracedSectionsOnACurvedSurface)
{
    constexpr uint32_t rings = 32, segments = 64;
    GeodesicSplineOnMesh spline(test::surfaceSphere(rings, segments));
    SplineShape& s = spline.addShape();
    for (const auto& [r, seg] : {std::pair<uint32_t, uint32_t>{12, 5}, {20, 14}})
        s.points.push_back(geodesicSphereTrianglePoint(rings, segments, r, seg));
    spline.updateSections();
    spline.subdivideSections();
    const vec4 a = geodesicUnit(s.points[0].position), b = geodesicUnit(s.points[1].position);
    const vec4 middle = geodesicSlerp(a, b, 0.5f);
    const vec4 query(middle.x, middle.y, middle.z, 1.0f);
    // The chord's middle lies this far under the arc's.
    const float sagitta = 1.0f - std::cos(0.5f * std::acos(a.x * b.x + a.y * b.y + a.z * b.z));
    ASSERT_GT(sagitta, 0.02f);

    SplineSubPoint sub;
    sub.shape = 0;
    const vec4 n = spline.getNearestPoint(query, sub, true, false, nullptr, false);
    ASSERT_EQ(sub.shape, 0);
    EXPECT_EQ(sub.point, 0);
    EXPECT_GT(sub.t, 0.3f);
    EXPECT_LT(sub.t, 0.7f);
    EXPECT_LT(test::surfaceDistance(n, query), 0.2f * sagitta) << "on the traced arc";
}

// Mirror copies of a surface shape are made in world space, through the mesh object's
// placement, and laid back onto the mesh; a copy that falls off the mesh is hidden.
TEST(GeodesicSymmetry, MirrorCopiesAreLaidOntoTheMeshThroughItsPlacement)
{
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    SmartReference<Mesh> grid = test::surfaceGrid(8, 8.0f);
    matrix world;
    world.translate(10.0f, 0.0f, 0.0f);
    GeodesicSpline::meshServices().findMeshObject = [&](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        if (id != 7)
            return false;
        out.mesh = grid;
        out.world = world;
        return true;
    };
    GeodesicSplineOnMesh spline(grid);
    SplineShape& s = spline.addShape();
    s.meshID = 7;
    for (const vec4& v : {vec4(1.3f, 0, 1.6f, 1), vec4(2.2f, 0, 3.4f, 1), vec4(4, 0, 5.5f, 1)}) {
        SplinePoint p = geodesicTestPoint(v, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0));
        p.normal = vec4(0, 1, 0, 0);
        s.points.push_back(p);
    }
    // The plane x = 14 in the world is x = 4 in the mesh's frame.
    SplineSymmetry mirror;
    mirror.enabled = true;
    mirror.origin = vec4(14.0f, 0.0f, 0.0f, 1.0f);
    mirror.axis = vec3(1.0f, 0.0f, 0.0f);
    mirror.copies = {matrix(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 28, 0, 0, 1)};
    mirror.hash = 1;
    spline.setSymmetrySettings(mirror);
    ASSERT_EQ(spline.getShapeCount(), 2);
    const SplineShape& copy = spline.getShape(1);
    ASSERT_TRUE(copy.renderable);
    ASSERT_EQ(copy.size(), 3);
    EXPECT_NEAR(copy.points[0].position.x, 6.7f, 1e-4f) << "mirrored in the world, stored in the mesh's frame";
    EXPECT_NEAR(copy.points[1].position.z, 3.4f, 1e-4f);
    EXPECT_EQ(copy.points[0].triangle, int32_t(test::surfaceGridTriangle(8, 8.0f, 6.7f, 1.6f)));
    EXPECT_TRUE(spline.pointIsSnappedToSymmetryAxis({0, 2})) << "the end at x = 4 lies on the world plane";
    EXPECT_FALSE(spline.pointIsSnappedToSymmetryAxis({0, 1}));
    EXPECT_EQ(spline.getShapeAsRendered(0, false).size(), 5) << "drawn joined through the plane";

    // A plane far beside the mesh: the copy finds no surface and is hidden.
    mirror.origin = vec4(40.0f, 0.0f, 0.0f, 1.0f);
    mirror.copies = {matrix(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 80, 0, 0, 1)};
    mirror.hash = 2;
    spline.setSymmetrySettings(mirror);
    ASSERT_EQ(spline.getShapeCount(), 2);
    EXPECT_FALSE(spline.getShape(1).renderable);
    EXPECT_EQ(spline.getShape(1).size(), 0);
    GeodesicSpline::meshServices() = saved;
}

// The square of the flat grid (corners at 1.1 and 5.2) with its first corner rounded.
GeodesicSplineOnMesh& geodesicRoundedSquare(GeodesicSplineOnMesh& spline, float radius)
{
    SplineShape& shape = spline.addShape();
    shape.meshID = 7;
    shape.looped = true;
    for (const vec4& v : {vec4(1.1f, 0, 1.1f, 1), vec4(1.1f, 0, 4.3f, 1), vec4(5.2f, 0, 4.3f, 1), vec4(5.2f, 0, 1.1f, 1)}) {
        SplinePoint p = geodesicTestPoint(v, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0));
        p.normal = vec4(0, 1, 0, 0);
        shape.points.push_back(p);
    }
    shape.points[0].radius = radius;
    return spline;
}

// A rounded corner of a surface shape keeps the stroke on the surface: the points the
// rounding moves or adds lie on the mesh with their triangles, so every section of the
// rounded outline traces (before, the arc's far end had no triangle and the corner's
// sections were never traced, leaving a gap in the stroke).
TEST(GeodesicRounding, ARoundedCornersPointsLieOnTheMeshAndTrace)
{
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    SmartReference<Mesh> grid = test::surfaceGrid(8, 8.0f);
    GeodesicSpline::meshServices().findMeshObject = [&](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        if (id != 7)
            return false;
        out.mesh = grid;
        out.world = matrix();
        return true;
    };
    GeodesicSplineOnMesh spline(grid);
    spline.width = 0.1f;
    geodesicRoundedSquare(spline, 1.0f);
    const SplineShape rounded = spline.getShapeAsRendered(0, true);
    ASSERT_EQ(rounded.size(), 5);
    for (const SplinePoint& p : rounded.points) {
        EXPECT_GE(p.triangle, 0);
        EXPECT_EQ(p.triangle, int32_t(test::surfaceGridTriangle(8, 8.0f, p.position.x, p.position.z)))
            << p.position.x << ", " << p.position.z;
        EXPECT_NEAR(p.position.y, 0.0f, 1e-5f);
    }
    spline.updateSections();
    spline.subdivideSections();
    const std::vector<GeodesicSpline::CurveSection*> traced = spline.getSectionsForShape(0, false, true);
    ASSERT_EQ(traced.size(), 5u) << "one section for each segment of the rounded outline";
    for (const GeodesicSpline::CurveSection* section : traced) {
        EXPECT_FALSE(section->failed);
        EXPECT_FALSE(section->path.points.empty());
    }
    GeodesicSpline::meshServices() = saved;
}

void geodesicExpectSameShape(const SplineShape& a, const SplineShape& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int32_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.points[size_t(i)].position, b.points[size_t(i)].position);
        EXPECT_EQ(a.points[size_t(i)].inHandle, b.points[size_t(i)].inHandle);
        EXPECT_EQ(a.points[size_t(i)].outHandle, b.points[size_t(i)].outHandle);
        EXPECT_EQ(a.points[size_t(i)].triangle, b.points[size_t(i)].triangle);
        EXPECT_EQ(a.points[size_t(i)].sourceIndex, b.points[size_t(i)].sourceIndex);
    }
}

// A right-angled corner on the flat mesh is cut back along both sides to where a circle
// of its radius touches them, and the arc between the cuts has the legs of a circular
// quarter arc (4/3 tan(pi/8) r); the points around it are tagged with the shape. A corner
// in a straight run gets legs of length 0. With onlyIndex only that corner is rounded.
TEST(GeodesicRounding, ACornerIsCutWhereTheCircleTouchesBothTracedCurves)
{
    SmartReference<Mesh> grid = test::surfaceGrid(8, 8.0f);
    for (const float radius : {0.5f, 1.0f}) {
        SCOPED_TRACE(radius);
        GeodesicSplineOnMesh spline(grid);
        geodesicRoundedSquare(spline, radius);
        int32_t failed = 5;
        const SplineShape rounded = spline.getModifiedShape(spline.getShape(0), -1, &failed);
        EXPECT_EQ(failed, -1);
        ASSERT_EQ(rounded.size(), 5);
        const SplinePoint& first = rounded.points[0];
        const SplinePoint& second = rounded.points[1];
        // The arc runs from the cut on the closing side (from the last corner) to the cut
        // on the first side.
        EXPECT_NEAR(first.position.x, 1.1f + radius, 0.02f);
        EXPECT_NEAR(first.position.z, 1.1f, 1e-4f);
        EXPECT_NEAR(second.position.x, 1.1f, 1e-4f);
        EXPECT_NEAR(second.position.z, 1.1f + radius, 0.02f);
        EXPECT_EQ(first.triangle, int32_t(test::surfaceGridTriangle(8, 8.0f, first.position.x, first.position.z)));
        EXPECT_EQ(second.triangle, int32_t(test::surfaceGridTriangle(8, 8.0f, second.position.x, second.position.z)));
        const float leg = 1.3333334f * std::tan(3.14159265f / 8.0f) * radius;
        EXPECT_NEAR(geom::length3(first.outHandle), leg, 0.02f * leg);
        EXPECT_NEAR(geom::length3(second.inHandle), leg, 0.02f * leg);
        // The legs point along the cut sides toward the old corner.
        EXPECT_LT(first.outHandle.x, -0.99f * leg);
        EXPECT_LT(second.inHandle.z, -0.99f * leg);
        EXPECT_EQ(first.radius, 0.0f);
        EXPECT_EQ(first.sourceIndex, 0);
        EXPECT_EQ(second.sourceIndex, -1);
        for (int32_t i : {2, 3, 4})
            EXPECT_EQ(rounded.points[size_t(i)].sourceIndex, i - 1);
        EXPECT_EQ(rounded.points[2].roundingTag, 0) << "the corner's next point";
        EXPECT_EQ(rounded.points[4].roundingTag, 0) << "the corner's previous point";
        EXPECT_EQ(rounded.points[3].roundingTag, -1);
    }

    // A shallow turn (atan(1/4), about 14 degrees) gets short legs, and a straight run
    // none: no circle touches a straight line on both sides of a point, so it stays as it is.
    for (const float rise : {0.5f, 0.0f}) {
        SCOPED_TRACE(rise);
        GeodesicSplineOnMesh shallow(grid);
        SplineShape& line = shallow.addShape();
        line.meshID = 7;
        for (const vec4& v : {vec4(1.1f, 0, 2.1f, 1), vec4(3.1f, 0, 2.1f, 1), vec4(5.1f, 0, 2.1f + rise, 1)})
            line.points.push_back(geodesicTestPoint(v, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0)));
        line.points[1].radius = 0.5f;
        const SplineShape turned = shallow.getModifiedShape(shallow.getShape(0), -1, nullptr);
        if (rise == 0.0f) {
            EXPECT_EQ(turned.size(), 3);
            continue;
        }
        ASSERT_EQ(turned.size(), 4);
        const float leg = 1.3333334f * std::tan(0.25f * std::atan(0.25f)) * 0.5f;
        EXPECT_NEAR(geom::length3(turned.points[1].outHandle), leg, 0.05f * leg);
        EXPECT_NEAR(geom::length3(turned.points[2].inHandle), leg, 0.05f * leg);
    }

    // Two rounded corners, only the third point asked for.
    GeodesicSplineOnMesh two(grid);
    geodesicRoundedSquare(two, 0.5f).shapes[0].points[2].radius = 0.5f;
    const SplineShape one = two.getModifiedShape(two.getShape(0), 2, nullptr);
    ASSERT_EQ(one.size(), 5);
    EXPECT_EQ(one.points[0].radius, 0.5f) << "the first corner stays sharp";
    EXPECT_EQ(one.points[2].sourceIndex, 2);
    EXPECT_EQ(one.points[3].sourceIndex, -1);
    EXPECT_EQ(one.points[4].sourceIndex, 3);
}

// A looped triangle of three points on the sphere's triangles (object 7), its middle
// corner rounded with radius 0.2.
void addGeodesicSphereCorner(GeodesicSpline& spline, uint32_t rings, uint32_t segments)
{
    SplineShape& shape = spline.addShape();
    shape.meshID = 7;
    shape.looped = true;
    for (const auto& [r, s] : {std::pair{16u, 0u}, {16u, 12u}, {8u, 6u}})
        shape.points.push_back(geodesicSphereTrianglePoint(rings, segments, r, s));
    shape.points[1].radius = 0.2f;
}

// On a sphere the corner is cut along its two traced great-circle curves: both cuts lie on
// the surface, on the curves, and equally far from the corner along them (the two
// tangents from a point to a circle are equally long).
TEST(GeodesicRounding, OnASphereTheCutsLieOnTheTracedCurvesEquallyFarFromTheCorner)
{
    constexpr uint32_t rings = 32, segments = 64;
    GeodesicSplineOnMesh spline(test::surfaceSphere(rings, segments));
    addGeodesicSphereCorner(spline, rings, segments);
    const SplineShape rounded = spline.getModifiedShape(spline.getShape(0), -1, nullptr);
    ASSERT_EQ(rounded.size(), 4);
    const SplinePoint& first = rounded.points[1];
    const SplinePoint& second = rounded.points[2];
    EXPECT_EQ(first.sourceIndex, 1);
    EXPECT_EQ(second.sourceIndex, -1);
    const vec4 corner = geodesicUnit(spline.getShape(0).points[1].position);
    const std::vector<GeodesicSpline::CurveSection*> stored = spline.getSectionsForShape(0, false, false);
    ASSERT_EQ(stored.size(), 3u);
    float along[2];
    int k = 0;
    for (const auto& [cut, section] : {std::pair{&first, stored[0]}, {&second, stored[1]}}) {
        // (The facets of 32 bands lie up to 0.3 % inside the unit sphere.)
        EXPECT_NEAR(geom::length3(cut->position), 1.0f, 4e-3f) << "on the sphere";
        ASSERT_FALSE(section->path.points.empty());
        float nearest = 1e9f;
        for (const SurfaceTracePoint& q : section->path.points)
            nearest = std::min(nearest, test::surfaceDistance(q.pos, cut->position));
        EXPECT_LT(nearest, 0.02f) << "on its traced curve";
        const vec4 at = geodesicUnit(cut->position);
        along[k++] = std::acos(std::clamp(at.x * corner.x + at.y * corner.y + at.z * corner.z, -1.0f, 1.0f));
    }
    EXPECT_GT(along[0], 0.05f);
    EXPECT_LT(along[0], 0.6f);
    EXPECT_NEAR(along[0], along[1], 0.05f * along[0]) << "equal tangents from the corner";
}

// The rounding widget's circle runs along the corner's traced arc where the mesh object
// stands: 33 points from the first arc point to the second, all as far from the centre
// that comes last; in texture space it joins the arc points' texture coordinates. A
// sharp corner shows none.
TEST(GeodesicRounding, ARoundedCornersCircleRunsAlongItsTracedArcWhereItsObjectStands)
{
    constexpr uint32_t rings = 32, segments = 64;
    GeodesicSplineOnMesh spline(test::surfaceSphere(rings, segments));
    const SmartReference<Mesh> mesh = spline.tracer->getMesh();
    test::GeodesicTestObjects objects;
    matrix world;
    world.m[12] = 3.0f;
    objects.add(7, mesh, world);
    addGeodesicSphereCorner(spline, rings, segments);
    spline.updateSections();
    spline.subdivideSections();
    const SplineShape rounded = spline.getModifiedShape(0);
    ASSERT_EQ(rounded.size(), 4);
    const vec4 centre(3.0f, 0.0f, 0.0f, 0.0f);
    for (SplineSpace space : {SplineSpace::Stored, SplineSpace::World}) {
        SCOPED_TRACE(int(space));
        const std::vector<vec4> circle = spline.getRoundingCircle(SplineIndex{0, 1}, space);
        ASSERT_EQ(circle.size(), 34u);
        EXPECT_LT(geom::length3(circle[0] - (world * rounded.points[1].position)), 2e-3f) << "from the first arc point";
        EXPECT_LT(geom::length3(circle[32] - (world * rounded.points[2].position)), 2e-3f) << "to the second";
        const float rho = geom::length3(circle[0] - circle[33]);
        EXPECT_GT(rho, 0.0f);
        EXPECT_LT(rho, 0.4f) << "within twice the corner's radius";
        for (size_t i = 0; i < 33; ++i) {
            EXPECT_NEAR(geom::length3(circle[i] - circle[33]), rho, 1e-4f) << i;
            EXPECT_NEAR(geom::length3(circle[i] - centre), 1.0f, 0.01f) << i << " by the sphere where it stands";
        }
    }
    const std::vector<vec4> uv = spline.getRoundingCircle(SplineIndex{0, 1}, SplineSpace::UV);
    ASSERT_EQ(uv.size(), 34u);
    const vec4 uvFirst = spline.posToUV(rounded.points[1].position, uint32_t(rounded.points[1].triangle), mesh.get());
    const vec4 uvSecond = spline.posToUV(rounded.points[2].position, uint32_t(rounded.points[2].triangle), mesh.get());
    EXPECT_LT(std::hypot(uv[0].x - uvFirst.x, uv[0].y - uvFirst.y), 0.01f);
    EXPECT_LT(std::hypot(uv[32].x - uvSecond.x, uv[32].y - uvSecond.y), 0.01f);
    EXPECT_TRUE(spline.getRoundingCircle(SplineIndex{0, 0}, SplineSpace::Stored).empty()) << "a sharp corner";
    EXPECT_TRUE(spline.getRoundingCircle(SplineIndex{0, 5}, SplineSpace::Stored).empty()) << "no such point";
}

// Corner fits and their cuts are kept: a redraw of the unchanged shape fits and splits
// nothing and gives the same corner (a fit planted in the memo is what it reads); moving a neighbour fits the corner
// again where the neighbour now is, and moving it back finds the first fit. A corner that
// cannot be fitted (a radius past its sides) is remembered as failed: it stays sharp, and
// with a failure output the copy is empty and names the corner. Fits made on a mesh no
// shape lies on any more go when the meshes are settled.
TEST(GeodesicRounding, ARedrawReadsTheKeptCornerFitAndAnEditFitsAgain)
{
    SmartReference<Mesh> grid = test::surfaceGrid(8, 8.0f);
    GeodesicSplineOnMesh spline(grid);
    geodesicRoundedSquare(spline, 1.0f);
    const SplineShape firstDraw = spline.getModifiedShape(spline.getShape(0), -1, nullptr);
    ASSERT_EQ(firstDraw.size(), 5);
    ASSERT_EQ(spline.cornerSolutions.size(), 1u);
    const GeodesicSpline::CornerRoundingSolution kept = spline.cornerSolutions.begin()->second;
    EXPECT_EQ(kept.radius, 1.0f);
    EXPECT_EQ(kept.meshToken, grid->token);
    EXPECT_GT(kept.tFirst, 0.0f);
    EXPECT_GT(kept.tSecond, 0.0f);
    ASSERT_EQ(spline.cornerCuts.size(), 1u);
    EXPECT_TRUE(spline.cornerCuts.begin()->second.made);
    geodesicExpectSameShape(spline.getModifiedShape(spline.getShape(0), -1, nullptr), firstDraw);
    EXPECT_EQ(spline.cornerSolutions.size(), 1u) << "the redraw fitted nothing";
    EXPECT_EQ(spline.cornerCuts.size(), 1u) << "and split nothing";

    // The redraw reads the kept fit: a planted one moves the cuts.
    spline.cornerSolutions.begin()->second.tFirst = 0.5f * kept.tFirst;
    const SplineShape planted = spline.getModifiedShape(spline.getShape(0), -1, nullptr);
    ASSERT_EQ(planted.size(), 5);
    EXPECT_GT(planted.points[0].position.x, firstDraw.points[0].position.x + 0.5f);
    EXPECT_EQ(spline.cornerCuts.size(), 2u) << "cut where the planted fit touches";
    spline.cornerSolutions.begin()->second = kept;

    // An edit of the closing side's far corner: new curves, a new fit, the cut still one
    // radius from the corner along the moved side.
    SplinePoint& last = spline.shapes[0].points[3];
    const SplinePoint before = last;
    last.position = vec4(4.2f, 0, 1.1f, 1);
    last.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, 4.2f, 1.1f));
    const SplineShape edited = spline.getModifiedShape(spline.getShape(0), -1, nullptr);
    ASSERT_EQ(edited.size(), 5);
    EXPECT_EQ(spline.cornerSolutions.size(), 2u);
    EXPECT_NEAR(edited.points[0].position.x, 2.1f, 0.02f);
    EXPECT_NEAR(edited.points[4].position.x, 4.2f, 1e-5f) << "the moved point kept";
    last = before;
    geodesicExpectSameShape(spline.getModifiedShape(spline.getShape(0), -1, nullptr), firstDraw);
    EXPECT_EQ(spline.cornerSolutions.size(), 2u) << "the first fit was found again";
    EXPECT_EQ(spline.cornerCuts.size(), 3u) << "and its cuts";

    // A radius the sides cannot hold: the fit fails once and is not tried again.
    GeodesicSplineOnMesh wide(grid);
    geodesicRoundedSquare(wide, 30.0f);
    const SplineShape sharp = wide.getModifiedShape(wide.getShape(0), -1, nullptr);
    ASSERT_EQ(sharp.size(), 4);
    EXPECT_EQ(sharp.points[0].radius, 30.0f);
    ASSERT_EQ(wide.cornerSolutions.size(), 1u);
    EXPECT_EQ(wide.cornerSolutions.begin()->second.tFirst, -1.0f);
    EXPECT_EQ(wide.cornerSolutions.begin()->second.radius, 30.0f);
    int32_t failed = -1;
    EXPECT_EQ(wide.getModifiedShape(wide.getShape(0), -1, &failed).size(), 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wide.cornerSolutions.size(), 1u);

    // Without sections, tracer or traced paths no fit is made or kept.
    GeodesicSpline::CurveSection untraced;
    EXPECT_EQ(wide.getCornerRoundingSolution(&untraced, &untraced, wide.tracer.get(), 1.0f, false).radius, -1.0f);
    EXPECT_EQ(wide.getCornerRoundingSolution(nullptr, &untraced, wide.tracer.get(), 1.0f, false).tFirst, -1.0f);
    EXPECT_EQ(wide.cornerSolutions.size(), 1u);

    // Once the meshes are settled, the fits of meshes no shape lies on go; the others stay.
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    GeodesicSpline::meshServices().findMeshObject = [&](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        out.mesh = grid;
        out.world = matrix();
        return id == 7;
    };
    GeodesicSpline::CornerRoundingSolution gone;
    gone.meshToken = grid->token + 1000;
    gone.radius = 1.0f;
    spline.cornerSolutions[42] = gone;
    GeodesicSpline::CornerCuts goneCuts;
    goneCuts.meshToken = gone.meshToken;
    spline.cornerCuts[42] = goneCuts;
    spline.meshesFinalized(nullptr, false, false);
    EXPECT_EQ(spline.cornerSolutions.size(), 2u);
    EXPECT_EQ(spline.cornerSolutions.count(42), 0u);
    EXPECT_EQ(spline.cornerCuts.size(), 3u);
    EXPECT_EQ(spline.cornerCuts.count(42), 0u);
    GeodesicSpline::meshServices() = saved;
}

// A small rectangle whose sides are shorter than a mitre's reach, with one corner rounded
// (the rectangle tool's shape in the program, on the 3D layer): the stroke keeps the other
// three corners and runs only along the outline. Before, the far end of the arc and the
// next corner came as two corners in a row; the second was made plain and the next
// corner's mitre reached back over it to the arc, cutting that corner off the stroke.
TEST(GeodesicPaths, ARoundedCornerBesideShortSidesLeavesTheOtherCornersInTheStroke)
{
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    SmartReference<Mesh> grid = test::surfaceGrid(8, 8.0f);
    GeodesicSpline::meshServices().findMeshObject = [&](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        if (id != 7)
            return false;
        out.mesh = grid;
        out.world = matrix();
        return true;
    };
    const float x0 = 5.394f, x1 = 7.226f, z0 = 1.763f, z1 = 2.863f, width = 0.8f;
    for (const float radius : {0.0f, 0.873f}) {
        SCOPED_TRACE(radius);
        GeodesicSplineOnMesh spline(grid);
        spline.width = width;
        SplineShape& shape = spline.addShape();
        shape.meshID = 7;
        shape.looped = true;
        for (const vec4& v : {vec4(x0, 0, z0, 1), vec4(x0, 0, z1, 1), vec4(x1, 0, z1, 1), vec4(x1, 0, z0, 1)}) {
            SplinePoint p = geodesicTestPoint(v, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0));
            p.normal = vec4(0, 1, 0, 0);
            shape.points.push_back(p);
        }
        shape.points[1].radius = radius;
        DiscretizedSpline::BuildParams params;
        params.width = width;
        spline.preprocess(params);
        const std::vector<SplineSDFSegment>* records = spline.discretized.getFinalSegments(0);
        ASSERT_TRUE(records && !records->empty());
        // The rounded corner's square, where the arc runs.
        const auto inCorner = [&](float x, float z) { return x < x0 + radius + 1e-3f && z > z1 - radius - 1e-3f; };
        const auto onSide = [&](float x, float z) {
            return std::fabs(x - x0) < 1e-3f || std::fabs(x - x1) < 1e-3f || std::fabs(z - z0) < 1e-3f ||
                   std::fabs(z - z1) < 1e-3f;
        };
        for (const SplineSDFSegment& r : *records)
            for (const vec3& end : {r.start, r.end})
                EXPECT_TRUE(onSide(end.x, end.z) || inCorner(end.x, end.z)) << end.x << ", " << end.z;
        // Every point of the sides outside the rounded corner lies within half the width
        // of a drawn record, the three sharp corners among them.
        const vec4 corners[5] = {vec4(x0, 0, z0, 1), vec4(x0, 0, z1, 1), vec4(x1, 0, z1, 1), vec4(x1, 0, z0, 1),
                                 vec4(x0, 0, z0, 1)};
        for (int side = 0; side < 4; ++side)
            for (int k = 0; k <= 20; ++k) {
                const vec4 q = corners[side] + (corners[side + 1] - corners[side]) * (float(k) / 20.0f);
                if (radius > 0.0f && inCorner(q.x, q.z))
                    continue;
                float nearest = 1e9f;
                for (const SplineSDFSegment& r : *records) {
                    const vec4 s0(r.start.x, r.start.y, r.start.z, 1), s1(r.end.x, r.end.y, r.end.z, 1);
                    const vec4 d = s1 - s0;
                    const float dd = geom::dot3(d, d);
                    const float u = dd > 0 ? std::clamp(geom::dot3(q - s0, d) / dd, 0.0f, 1.0f) : 0.0f;
                    nearest = std::min(nearest, geom::length3(q - (s0 + d * u)));
                }
                EXPECT_LT(nearest, 0.5f * width) << "side " << side << ", sample " << k;
            }
    }
    GeodesicSpline::meshServices() = saved;
}

// Runs of surface points on the flat grid fitted with traced Bezier sections: a straight
// run in one section through its points, a quarter circle in a chain that stays within
// the bound (more sections for a tighter bound), two points in one section whatever the
// bound; a run with a point off the mesh, or an empty path, gives nothing.
TEST(GeodesicFitting, RunsOfSurfacePointsBecomeChainsOfTracedSections)
{
    SmartReference<SurfaceTracer> tracer(new SurfaceTracer());
    tracer->setMesh(test::surfaceGrid(8, 8.0f));
    const auto pathOf = [](const std::vector<vec4>& points) {
        SurfacePath path;
        for (const vec4& p : points) {
            SurfaceTracePoint q;
            q.pos = p;
            q.normal = vec4(0, 1, 0, 0);
            q.tri = test::surfaceGridTriangle(8, 8.0f, p.x, p.z);
            path.points.push_back(q);
        }
        return path;
    };
    // The distance of a point from the nearest traced point of the chain.
    const auto offChain = [](const std::vector<GeodesicSpline::SectionRef>& chain, const vec4& p) {
        float nearest = 1e9f;
        for (const GeodesicSpline::SectionRef& s : chain)
            for (size_t i = 1; i < s->path.points.size(); ++i) {
                const vec4 a = s->path.points[i - 1].pos, b = s->path.points[i].pos, d = b - a;
                const float dd = geom::dot3(d, d);
                const float t = dd > 0 ? std::clamp(geom::dot3(p - a, d) / dd, 0.0f, 1.0f) : 0.0f;
                nearest = std::min(nearest, geom::length3(p - (a + d * t)));
            }
        return nearest;
    };
    std::vector<vec4> line, arc;
    for (int i = 0; i <= 10; ++i)
        line.push_back(vec4(1.3f + 0.5f * float(i), 0, 2.2f, 1));
    for (int i = 0; i <= 24; ++i) {
        const float a = 1.5707963f * float(i) / 24.0f;
        arc.push_back(vec4(1.0f + 5.0f * std::cos(a), 0, 1.0f + 5.0f * std::sin(a), 1));
    }
    struct Case {
        const char* name;
        const std::vector<vec4>& points;
        vec4 startTangent, endTangent;
        float error;
        size_t fewest, most;
    };
    const Case cases[] = {
        {"straight", line, vec4(1, 0, 0, 0), vec4(-1, 0, 0, 0), 0.01f, 1, 1},
        {"quarter circle, loose", arc, vec4(0, 0, 1, 0), vec4(1, 0, 0, 0), 0.2f, 1, 2},
        {"quarter circle, tight", arc, vec4(0, 0, 1, 0), vec4(1, 0, 0, 0), 0.005f, 2, 24},
    };
    size_t loose = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfacePath path = pathOf(c.points);
        const int32_t last = int32_t(c.points.size()) - 1;
        const std::vector<GeodesicSpline::SectionRef> chain =
            GeodesicSpline::fitGeodesicBezier(path, 0, last, c.startTangent, c.endTangent, c.error, tracer.get());
        ASSERT_GE(chain.size(), c.fewest);
        ASSERT_LE(chain.size(), c.most);
        EXPECT_LT(geom::length3(chain.front()->startPos - c.points.front()), 1e-5f);
        EXPECT_LT(geom::length3(chain.back()->endPos - c.points.back()), 1e-5f);
        for (size_t k = 0; k < chain.size(); ++k) {
            EXPECT_FALSE(chain[k]->path.points.empty()) << "section " << k << " is traced";
            EXPECT_EQ(chain[k]->shapeUID, ~uint64_t(0));
            if (k > 0) {
                EXPECT_LT(geom::length3(chain[k]->startPos - chain[k - 1]->endPos), 1e-5f) << "the chain is joined";
            }
        }
        // The points lie on the traced curves, within the bound (and a little for the
        // tracing's own steps).
        for (const vec4& p : c.points)
            EXPECT_LT(offChain(chain, p), c.error + 0.02f);
        if (c.error == 0.2f) {
            loose = chain.size();
        } else if (c.error == 0.005f) {
            EXPECT_GT(chain.size(), loose) << "a tighter bound takes more sections";
        }
    }

    // Two points make one section, however far the bound.
    const SurfacePath two = pathOf({vec4(1, 0, 1, 1), vec4(6, 0, 5, 1)});
    EXPECT_EQ(GeodesicSpline::fitGeodesicBezier(two, 0, 1, vec4(0, 0, 1, 0), vec4(0, 0, -1, 0), 1e-6f, tracer.get())
                  .size(),
              1u);
    // Nothing to fit, or a point the tracer cannot start from: no sections, rather than a
    // curve at the origin.
    EXPECT_TRUE(GeodesicSpline::fitGeodesicBezier(SurfacePath(), 0, 0, vec4(1, 0, 0, 0), vec4(-1, 0, 0, 0), 0.01f,
                                                  tracer.get())
                    .empty());
    SurfacePath off = pathOf(line);
    off.points.back().tri = SurfaceTracePoint::kNoTriangle;
    EXPECT_TRUE(
        GeodesicSpline::fitGeodesicBezier(off, 0, 10, vec4(1, 0, 0, 0), vec4(-1, 0, 0, 0), 0.01f, tracer.get()).empty());
}

// Splitting a segment along its traced curve: a straight segment with handles a third of
// its length splits at its middle into handles a sixth long; the new point of a curved
// segment lies on the curve and the two new curves follow the old one. Parameters
// outside 0.001 .. 0.999 and a segment of coinciding points without handles are refused.
TEST(GeodesicSubdivide, ASegmentSplitsAlongItsTracedCurve)
{
    GeodesicSplineOnMesh spline(test::surfaceGrid(8, 8.0f));
    const auto point = [](vec4 at, vec4 in, vec4 out) {
        SplinePoint p = geodesicTestPoint(at, in, out);
        p.normal = vec4(0, 1, 0, 0);
        return p;
    };
    const SplinePoint a = point(vec4(1.3f, 0, 2.2f, 1), vec4(), vec4(2, 0, 0, 0));
    const SplinePoint b = point(vec4(7.3f, 0, 2.2f, 1), vec4(-2, 0, 0, 0), vec4());
    SplinePoint p, made, q;
    ASSERT_TRUE(spline.subdivide(a, b, 0.5f, p, made, q, 0));
    EXPECT_NEAR(made.position.x, 4.3f, 0.02f);
    EXPECT_NEAR(made.position.z, 2.2f, 0.02f);
    EXPECT_EQ(made.triangle, int32_t(test::surfaceGridTriangle(8, 8.0f, made.position.x, made.position.z)));
    for (const vec4& h : {made.inHandle, made.outHandle, p.outHandle, q.inHandle})
        EXPECT_NEAR(geom::length3(h), 1.0f, 0.03f) << "a sixth of the segment";
    EXPECT_LT(made.inHandle.x, 0.0f);
    EXPECT_GT(made.outHandle.x, 0.0f);
    EXPECT_EQ(p.position, a.position);
    EXPECT_EQ(q.position, b.position);

    struct Refused {
        float t;
        bool splits;
    };
    for (const Refused& r : {Refused{0.0005f, false}, Refused{0.9995f, false}, Refused{0.001f, true},
                             Refused{0.999f, true}}) {
        SplinePoint p2, made2, q2;
        EXPECT_EQ(spline.subdivide(a, b, r.t, p2, made2, q2, 0), r.splits) << "t " << r.t;
    }
    SplinePoint p3, made3, q3;
    const SplinePoint still = point(vec4(3.3f, 0, 3.2f, 1), vec4(), vec4());
    EXPECT_FALSE(spline.subdivide(still, still, 0.5f, p3, made3, q3, 0)) << "nothing to split";
    // With the diagnostics on, the log says why each split was refused; off, it says nothing.
    const auto logged = [&](const SplinePoint& from, const SplinePoint& to, float t) {
        std::string before, after;
        Log::getBuffer(before, false);
        SplinePoint p4, made4, q4;
        EXPECT_FALSE(spline.subdivide(from, to, t, p4, made4, q4, 0));
        Log::getBuffer(after, false);
        return after.size() >= before.size() ? after.substr(before.size()) : after;
    };
    SplineBase::verbose = true;
    EXPECT_NE(logged(a, b, 0.0005f).find("Geo spline subdivided failed due to bad t-value:  0.000500"), std::string::npos);
    EXPECT_NE(logged(still, still, 0.5f).find("Geo spline subdivided failed due to being too short."), std::string::npos);
    SplineBase::verbose = false;
    EXPECT_EQ(logged(a, b, 0.9995f).find("subdivided failed"), std::string::npos);

    // A curved segment of a shape: the new point lies on the traced curve and the two new
    // curves follow it.
    SplineShape& shape = spline.addShape();
    shape.meshID = 1;
    shape.points = {point(vec4(1.3f, 0, 1.2f, 1), vec4(), vec4(0, 0, 3, 0)),
                    point(vec4(6.3f, 0, 6.2f, 1), vec4(-3, 0, 0, 0), vec4())};
    spline.updateSections();
    spline.subdivideSections();
    const std::vector<GeodesicSpline::CurveSection*> before = spline.getSectionsForShape(0, false, false);
    ASSERT_EQ(before.size(), 1u);
    const SurfacePath curve = before[0]->path;
    const vec4 target = curve.getPosAtT(0.3f);
    SplineSubPoint at;
    at.shape = 0;
    at.point = 0;
    at.t = 0.3f;
    ASSERT_EQ(spline.subdivide(at), 1);
    ASSERT_EQ(spline.getShape(0).size(), 3);
    EXPECT_LT(geom::length3(spline.getShape(0).points[1].position - target), 0.05f);
    const SplinePoint& inserted = spline.getShape(0).points[1];
    EXPECT_EQ(inserted.triangle,
              int32_t(test::surfaceGridTriangle(8, 8.0f, inserted.position.x, inserted.position.z)))
        << "the new point lies on its triangle of the mesh";
    spline.subdivideSections();
    const std::vector<GeodesicSpline::CurveSection*> after = spline.getSectionsForShape(0, false, false);
    ASSERT_EQ(after.size(), 2u);
    float worst = 0.0f;
    for (const GeodesicSpline::CurveSection* section : after)
        for (const SurfaceTracePoint& t : section->path.points) {
            float nearest = 1e9f;
            for (const SurfaceTracePoint& c : curve.points)
                nearest = std::min(nearest, geom::length3(t.pos - c.pos));
            worst = std::max(worst, nearest);
        }
    EXPECT_LT(worst, 0.15f) << "the two new curves follow the old one";

    // The closing segment of a looped shape: the new point goes to the end of the list.
    SplineShape& loop = spline.addShape();
    loop.meshID = 1;
    loop.looped = true;
    loop.points = {point(vec4(1.3f, 0, 5.2f, 1), vec4(), vec4()), point(vec4(4.3f, 0, 7.2f, 1), vec4(), vec4()),
                   point(vec4(7.3f, 0, 5.2f, 1), vec4(), vec4())};
    const int32_t looped = spline.findShapeFromUID(loop.uid);
    SplineSubPoint closing;
    closing.shape = looped;
    closing.point = 2;
    closing.t = 0.5f;
    ASSERT_EQ(spline.subdivide(closing), 3);
    const SplineShape& grown = spline.getShape(looped);
    ASSERT_EQ(grown.size(), 4);
    EXPECT_NEAR(grown.points[3].position.x, 4.3f, 0.05f);
    EXPECT_NEAR(grown.points[3].position.z, 5.2f, 0.05f);
    EXPECT_EQ(grown.points[0].position, vec4(1.3f, 0, 5.2f, 1));
}

// Molding a segment of a shape on a grid whose mesh object stands 10 to the right in the
// world: the cursor (a world point) becomes a point of the traced curve. Each call starts
// from the drag's backup, so a repeated call gives the same handles; the last point of an
// open shape and a cursor off the mesh are refused with the shape as it was.
TEST(GeodesicMold, AMoldedSegmentPassesThroughTheCursorOnTheSurface)
{
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    SmartReference<Mesh> grid = test::surfaceGrid(8, 8.0f);
    GeodesicSpline::meshServices().findMeshObject = [&](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        if (id != 7)
            return false;
        out.mesh = grid;
        out.world = matrix();
        out.world[12] = 10.0f;
        return true;
    };
    for (const bool looped : {false, true}) {
        SCOPED_TRACE(looped ? "closing segment of a loop" : "open shape");
        GeodesicSplineOnMesh spline(grid);
        SplineShape& shape = spline.addShape();
        shape.meshID = 7;
        shape.looped = looped;
        const auto point = [](vec4 at, vec4 in, vec4 out) {
            SplinePoint p = geodesicTestPoint(at, in, out);
            p.normal = vec4(0, 1, 0, 0);
            return p;
        };
        if (looped)
            shape.points = {point(vec4(7.3f, 0, 2.2f, 1), vec4(), vec4()), point(vec4(4.3f, 0, 6.2f, 1), vec4(), vec4()),
                            point(vec4(1.3f, 0, 2.2f, 1), vec4(), vec4(2, 0, 0, 0))};
        else
            shape.points = {point(vec4(1.3f, 0, 2.2f, 1), vec4(), vec4(2, 0, 0, 0)),
                            point(vec4(7.3f, 0, 2.2f, 1), vec4(-2, 0, 0, 0), vec4())};
        if (looped)
            shape.points[0].inHandle = vec4(-2, 0, 0, 0);
        const int32_t from = looped ? 2 : 0;
        const vec4 cursor(4.3f, 0.0f, 3.2f, 1.0f);
        SplinePointParams mold;
        mold.shape = 0;
        mold.point = from;
        mold.t = 0.5f;
        mold.value = vec4(cursor.x + 10.0f, cursor.y, cursor.z, 1.0f);
        mold.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, cursor.x, cursor.z));
        ASSERT_TRUE(spline.UIMoldSpline(mold));
        const vec4 handle = spline.getShape(0).points[size_t(from)].outHandle;
        ASSERT_TRUE(spline.UIMoldSpline(mold)) << "again from the backup";
        EXPECT_LT(geom::length3(spline.getShape(0).points[size_t(from)].outHandle - handle), 1e-5f);
        spline.UIFinalizeMovePoints();
        spline.updateSections();
        spline.subdivideSections();
        float nearest = 1e9f;
        for (const GeodesicSpline::CurveSection* section : spline.getSectionsForShape(0, false, false))
            if (section->startIndex == from)
                for (const SurfaceTracePoint& p : section->path.points)
                    nearest = std::min(nearest, geom::length3(p.pos - cursor));
        EXPECT_LT(nearest, 0.1f) << "the traced curve passes through the cursor";

        // A cursor on no triangle: refused, the shape as the drag began.
        const SplineShape before = spline.getShape(0);
        mold.triangle = -1;
        EXPECT_FALSE(spline.UIMoldSpline(mold));
        EXPECT_EQ(spline.getShape(0).points[size_t(from)].outHandle, before.points[size_t(from)].outHandle);
        spline.UIFinalizeMovePoints();
        if (!looped) {
            mold.point = 1;
            mold.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, cursor.x, cursor.z));
            EXPECT_FALSE(spline.UIMoldSpline(mold)) << "no segment after the last point";
            spline.UIFinalizeMovePoints();
        }
    }
    GeodesicSpline::meshServices() = saved;
}

// A filled surface shape on a mesh lying in x and z (every point at y 0): the inside test
// takes the side of the nearest traced curve, whichever way the shape runs (the plane's
// crossing count saw a shape of no area there and found nothing inside).
TEST(GeodesicQueries, TheInsideOfAFilledShapeOnAFlatMeshIsFoundOnTheSurface)
{
    for (bool reversed : {false, true}) {
        GeodesicSplineOnMesh spline(test::surfaceGrid(8, 8.0f));
        spline.renderMode = SplineRenderMode::Solid;
        SplineShape& shape = spline.addShape();
        shape.looped = true;
        for (const vec4& v : {vec4(1.1f, 0, 1.1f, 1), vec4(1.1f, 0, 4.3f, 1), vec4(5.2f, 0, 4.3f, 1), vec4(5.2f, 0, 1.1f, 1)}) {
            SplinePoint p = geodesicTestPoint(v, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0));
            p.normal = vec4(0, 1, 0, 0);
            shape.points.push_back(p);
        }
        if (reversed)
            spline.reverseShape(0);
        EXPECT_TRUE(spline.pointInsideShape(vec4(3.0f, 0, 2.5f, 1), 0, 0)) << reversed;
        EXPECT_TRUE(spline.pointInsideShape(vec4(1.3f, 0, 4.1f, 1), 0, 0)) << "near a corner, " << reversed;
        EXPECT_FALSE(spline.pointInsideShape(vec4(6.0f, 0, 2.5f, 1), 0, 0)) << reversed;
        EXPECT_FALSE(spline.pointInsideShape(vec4(3.0f, 0, 0.5f, 1), 0, 0)) << reversed;
        EXPECT_EQ(spline.getShapeContainingPoint(vec4(3.0f, 0, 2.5f, 1), 0), 0) << reversed;
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Every point placed, split off or dragged on a surface remembers its texture
// coordinate on its triangle (the grid's UV is its position / 8): a remap after the
// mesh changed finds the point again by it. The UV form of a point takes its handles
// along as UV offsets.
TEST(GeodesicPoints, PlacedSplitAndDraggedPointsRecordTheirTextureCoordinates)
{
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    SmartReference<Mesh> grid = test::surfaceGrid(8, 8.0f);
    matrix world;
    world.translate(10.0f, 0.0f, 0.0f);
    GeodesicSpline::meshServices().findMeshObject = [&](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        if (id != 7)
            return false;
        out.mesh = grid;
        out.world = world;
        return true;
    };
    GeodesicSpline::meshServices().parentMeshID = [](const SubMeshSceneObject*) { return uint64_t(7); };
    GeodesicSpline::meshServices().connectivity = [](LayerProject*, const SmartReference<Mesh>&) {
        return SmartReference<MeshConnectivityData>();
    };
    GeodesicSpline spline;
    int projectStandIn = 0, submeshStandIn = 0;
    spline.project = reinterpret_cast<LayerProject*>(&projectStandIn);
    const auto click = [&](float x, float z, int32_t after) {
        SplinePointParams p;
        p.submesh = reinterpret_cast<SubMeshSceneObject*>(&submeshStandIn);
        p.value = vec4(10.0f + x, 0.0f, z, 1.0f);
        p.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, x, z));
        p.shape = after < 0 ? -1 : 0;
        p.point = after;
        return p;
    };
    const auto expectUV = [&](int32_t point, float x, float z, const char* what) {
        const SplinePoint& p = spline.getShape(0).points[size_t(point)];
        EXPECT_NEAR(p.uv.x, x / 8.0f, 1e-5f) << what;
        EXPECT_NEAR(p.uv.y, z / 8.0f, 1e-5f) << what;
        EXPECT_EQ(p.uv.z, 0.0f) << what;
        EXPECT_EQ(p.uv.w, 0.0f) << what << ": a known coordinate";
    };
    ASSERT_EQ(spline.UIAddPoint(click(1.3f, 1.1f, -1)).shape, 0);
    ASSERT_EQ(spline.UIAddPoint(click(6.7f, 2.9f, 0)).point, 1);
    expectUV(0, 1.3f, 1.1f, "a clicked point");
    expectUV(1, 6.7f, 2.9f, "a clicked point");

    SplineSubPoint at;
    at.shape = 0;
    at.point = 0;
    at.t = 0.5f;
    ASSERT_EQ(spline.subdivide(at), 1);
    const SplinePoint made = spline.getShape(0).points[1];
    expectUV(1, made.position.x, made.position.z, "the point a split inserts");

    SplinePointParams drag = click(2.5f, 6.5f, 2);
    drag.shape = 0;
    drag.point = 2;
    ASSERT_TRUE(spline.UISetPoint(drag));
    spline.UIFinalizeMovePoints();
    expectUV(2, 2.5f, 6.5f, "a dragged point");

    SplinePoint handled = spline.getShape(0).points[0];
    handled.outHandle = vec4(2.0f, 0.0f, -0.8f, 0.0f);
    SplinePoint inUV;
    ASSERT_TRUE(spline.getPointUV(handled, inUV, grid.get()));
    EXPECT_NEAR(inUV.position.x, 1.3f / 8.0f, 1e-5f);
    EXPECT_NEAR(inUV.position.y, 1.1f / 8.0f, 1e-5f);
    EXPECT_EQ(inUV.position.w, 1.0f);
    EXPECT_NEAR(inUV.outHandle.x, 0.25f, 1e-5f) << "a handle reaching off its triangle keeps the plane's map";
    EXPECT_NEAR(inUV.outHandle.y, -0.1f, 1e-5f);

    SplinePoint off = handled;
    off.triangle = int32_t(grid->triangleCount());
    SplinePoint untouched;
    untouched.uv = vec4(9, 9, 9, 9);
    EXPECT_FALSE(spline.getPointUV(off, untouched, grid.get())) << "a triangle the mesh lacks";
    EXPECT_EQ(untouched.uv, vec4(9, 9, 9, 9));
    EXPECT_FALSE(spline.getPointUV(handled, untouched, nullptr));
    EXPECT_EQ(spline.posToUV(handled.position, grid->triangleCount(), grid.get()), vec4(-1, -1, 0, 0));
    GeodesicSpline::meshServices() = saved;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Mesh objects by id for the remap cases: grids of 8 x 8 cells of the given size, at
// the given offset; the project holds the ids in `inProject`.
struct RemapScene {
    RemapScene()
    {
        saved = GeodesicSpline::meshServices();
        GeodesicSpline::meshServices().findMeshObject = [this](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
            auto found = meshes.find(id);
            if (found == meshes.end())
                return false;
            out.mesh = found->second;
            out.world = matrix();
            return true;
        };
        GeodesicSpline::meshServices().projectMeshObjects = [this](LayerProject*) { return inProject; };
        GeodesicSpline::meshServices().connectivity = [](LayerProject*, const SmartReference<Mesh>&) {
            return SmartReference<MeshConnectivityData>();
        };
    }
    ~RemapScene() { GeodesicSpline::meshServices() = saved; }
    void grid(uint64_t id, float size, float offsetX = 0.0f)
    {
        SmartReference<Mesh> mesh = test::surfaceGrid(8, size);
        float* p = mesh->attrib(Mesh::AttribPosition);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v)
            p[3 * v] += offsetX;
        mesh->genToken();
        meshes[id] = mesh;
    }
    GeodesicSpline::MeshServices saved;
    std::map<uint64_t, SmartReference<Mesh>> meshes;
    std::vector<uint64_t> inProject;
};

SplinePoint remapPoint(float x, float z, float size = 8.0f)
{
    SplinePoint p;
    p.position = vec4(x, 0.0f, z, 1.0f);
    p.normal = vec4(0.0f, 1.0f, 0.0f, 0.0f);
    p.triangle = int32_t(test::surfaceGridTriangle(8, size, x, z));
    return p;
}

// A shape whose object is still in the project and whose points lie on their triangles
// stays as it is. An object gone from the project: the shape goes to the first object
// that can carry it, its points found again by texture coordinate (a grid twice the
// size puts them twice as far out); a point without one goes to the nearest triangle
// and learns its coordinate there; one whose nearest surface lies beyond a quarter of
// the mesh's radius fails the remap, which leaves the shape unbound when its old object
// is gone and on it when that can still carry it. With reference bounds the object
// nearest their size wins, the earlier on a tie.
TEST(GeodesicRemap, ShapesFindTheirMeshObjectAndPlaceAgain)
{
    RemapScene scene;
    scene.grid(7, 8.0f);
    scene.inProject = {7};
    GeodesicSpline spline;
    int projectStandIn = 0;
    spline.project = reinterpret_cast<LayerProject*>(&projectStandIn);
    SplineShape& made = spline.addShape();
    made.meshID = 7;
    made.points = {remapPoint(1.3f, 1.1f), remapPoint(6.7f, 2.9f), remapPoint(3.3f, 6.1f)};
    spline.updatePointUVs(-1);
    const SplineShape before = spline.getShape(0);

    bool changed = true;
    EXPECT_TRUE(spline.mapShapeToAnyMesh(0, changed, false, 0, AxisBounds::INVALID));
    EXPECT_FALSE(changed) << "in place";
    EXPECT_EQ(spline.getShape(0).points[1].position, before.points[1].position);

    // The model is replaced by one twice the size under a new object.
    scene.meshes.erase(7);
    scene.grid(8, 16.0f);
    scene.inProject = {8};
    spline.shapes[0].points[2].uv = vec4(1, -1, -1, -1);  // no known coordinate
    spline.shapes[0].points[1].triangle = 500;            // past the end of any grid here
    EXPECT_TRUE(spline.mapShapeToAnyMesh(0, changed, false, 0, AxisBounds::INVALID));
    EXPECT_TRUE(changed);
    const SplineShape& moved = spline.getShape(0);
    EXPECT_EQ(moved.meshID, 8u);
    EXPECT_NEAR(moved.points[0].position.x, 2.6f, 1e-4f) << "found by its texture coordinate";
    EXPECT_NEAR(moved.points[0].position.z, 2.2f, 1e-4f);
    EXPECT_EQ(moved.points[0].triangle, int32_t(test::surfaceGridTriangle(8, 16.0f, 2.6f, 2.2f)));
    EXPECT_NEAR(moved.points[1].position.x, 13.4f, 1e-4f) << "a triangle past the end: by coordinate";
    EXPECT_NEAR(moved.points[2].position.x, 3.3f, 1e-4f) << "no coordinate: the nearest triangle";
    EXPECT_NEAR(moved.points[2].uv.x, 3.3f / 16.0f, 1e-5f) << "and learns its coordinate there";
    EXPECT_EQ(moved.points[2].uv.w, 0.0f);

    // A point 30 units off a grid of radius 5.7 finds no place: no object can carry it.
    SplineShape& far = spline.addShape();
    far.meshID = 8;
    far.points = {remapPoint(3.0f, 3.0f, 16.0f)};
    far.points[0].position.y = 30.0f;
    far.points[0].triangle = -1;
    scene.meshes[8] = test::surfaceGrid(8, 8.0f);
    EXPECT_FALSE(spline.mapShapeToAnyMesh(1, changed, true, 0, AxisBounds::INVALID));
    EXPECT_EQ(spline.getShape(1).meshID, ~uint64_t(0)) << "unbound";
    EXPECT_EQ(spline.getShape(1).points[0].position.y, 30.0f) << "points kept";

    // Reference bounds: the grid nearest in size wins, the first of equals.
    scene.grid(10, 8.0f, 40.0f);
    scene.grid(11, 16.0f);
    scene.grid(12, 8.0f);
    scene.inProject = {11, 10, 12};
    SplineShape& sized = spline.addShape();
    sized.points = {remapPoint(2.0f, 2.0f)};
    sized.points[0].uv = vec4(1, -1, -1, -1);
    const int32_t s = spline.findShapeFromUID(sized.uid);
    AxisBounds reference(vec3(0, 0, 0), vec3(8, 0, 8));
    reference.max.y = 0.001f;
    EXPECT_TRUE(spline.mapShapeToAnyMesh(s, changed, true, 0, reference));
    EXPECT_EQ(spline.getShape(s).meshID, 12u) << "object 10 is as big but lies 40 away: it cannot carry the point";
    EXPECT_NEAR(spline.getShape(s).points[0].position.x, 2.0f, 1e-4f);
    EXPECT_FALSE(spline.mapShapeToAnyMesh(99, changed, false, 0, AxisBounds::INVALID));
}

// The first call brings everything up to date even without a remap; later calls with
// nothing to do change nothing and say so.
TEST(GeodesicRemap, MeshesFinalizedWorksOnceUntilSomethingChanges)
{
    RemapScene scene;
    scene.grid(7, 8.0f);
    scene.inProject = {7};
    GeodesicSpline spline;
    int projectStandIn = 0;
    spline.project = reinterpret_cast<LayerProject*>(&projectStandIn);
    SplineShape& made = spline.addShape();
    made.meshID = 7;
    made.points = {remapPoint(1.3f, 1.1f), remapPoint(6.7f, 2.9f)};
    EXPECT_FALSE(spline.meshesReady);
    EXPECT_FALSE(spline.meshesFinalized(nullptr, false, false));
    EXPECT_TRUE(spline.meshesReady);
    EXPECT_NEAR(spline.getShape(0).points[1].uv.x, 6.7f / 8.0f, 1e-5f) << "the full update ran";
    spline.shapes[0].points[1].uv = vec4(9, 9, 9, 9);
    EXPECT_FALSE(spline.meshesFinalized(nullptr, false, false));
    EXPECT_FALSE(spline.meshesFinalized(nullptr, true, false));
    EXPECT_EQ(spline.getShape(0).points[1].uv, vec4(9, 9, 9, 9)) << "nothing to do";
    // The model replaced: the shape moves and the update runs.
    scene.meshes.erase(7);
    scene.grid(8, 8.0f);
    scene.inProject = {8};
    spline.shapes[0].points[1].uv = vec4(6.7f / 8.0f, 2.9f / 8.0f, 0, 0);
    EXPECT_TRUE(spline.meshesFinalized(nullptr, true, false));
    EXPECT_EQ(spline.getShape(0).meshID, 8u);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A spline read back for an undo step takes over the kept spline's traced curves: only
// the segments the step changed are traced again.
TEST(GeodesicStasis, ASplineReadBackReusesTheKeptSplinesTracedCurves)
{
    const auto point = [](float x, float z) {
        SplinePoint p = geodesicTestPoint(vec4(x, 0, z, 1), vec4(), vec4());
        p.normal = vec4(0, 1, 0, 0);
        return p;
    };
    GeodesicSplineOnMesh kept(test::surfaceGrid(8, 8.0f));
    SplineShape& s = kept.addShape();
    s.meshID = 1;
    s.points = {point(1.3f, 1.2f), point(4.3f, 2.2f), point(6.3f, 5.2f), point(2.3f, 6.2f)};
    kept.updateSections();
    kept.subdivideSections();
    ASSERT_EQ(kept.sections.size(), 3u);

    for (bool pulled : {false, true}) {
        GeodesicSplineOnMesh read(test::surfaceGrid(8, 8.0f));
        read.shapes = kept.shapes;
        read.shapes[0].points[3] = point(2.8f, 6.6f);  // the step moved the last point
        if (pulled)
            read.pullStasisData(&kept);
        read.pullStasisData(&read);  // itself: nothing
        read.updateSections();
        int shared = 0, dirty = 0;
        for (const auto& section : read.sections) {
            shared += std::any_of(kept.sections.begin(), kept.sections.end(),
                                  [&](const auto& k) { return k.get() == section.get(); });
            dirty += section->dirty ? 1 : 0;
        }
        EXPECT_EQ(shared, pulled ? 2 : 0) << pulled;
        EXPECT_EQ(dirty, pulled ? 1 : 3) << pulled;
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The triangles whose texture triangle holds (u, v), as a scan of every triangle finds
// them (barycentric slack as the re-binding allows).
std::vector<uint32_t> uvHitsByScan(const Mesh& mesh, float u, float v)
{
    std::vector<uint32_t> hits;
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    for (uint32_t t = 0; t < mesh.indexCount / 3; ++t) {
        float tu[3], tv[3];
        for (int k = 0; k < 3; ++k) {
            tu[k] = uv[size_t(mesh.indices[3 * t + k]) * 2];
            tv[k] = uv[size_t(mesh.indices[3 * t + k]) * 2 + 1];
        }
        const float d = (tu[1] - tu[0]) * (tv[2] - tv[0]) - (tu[2] - tu[0]) * (tv[1] - tv[0]);
        if (!(std::fabs(d) > 0.0f))
            continue;
        const float w1 = ((u - tu[0]) * (tv[2] - tv[0]) - (tu[2] - tu[0]) * (v - tv[0])) / d;
        const float w2 = ((tu[1] - tu[0]) * (v - tv[0]) - (u - tu[0]) * (tv[1] - tv[0])) / d;
        if (w1 >= -1e-5f && w2 >= -1e-5f && 1.0f - w1 - w2 >= -1e-5f)
            hits.push_back(t);
    }
    return hits;
}

// The texture-space grid offers every triangle a scan would find for a coordinate, in
// the scan's order, from a handful of candidates: on a sphere (a seam, fans at the
// poles), with triangles whose texture box spans the whole map, and with broken
// coordinates (left out).
TEST(MeshUVGrid, OffersEveryTriangleAScanFindsFromAFewCandidates)
{
    SmartReference<Mesh> sphere = test::surfaceSphere(24, 48);
    // Three more triangles: two across the whole map, one with a non-finite coordinate.
    std::vector<float> positions, uvs;
    std::vector<uint32_t> indices;
    const float* p = sphere->attrib(Mesh::AttribPosition);
    const float* uv = sphere->attrib(Mesh::AttribTexCoord);
    positions.assign(p, p + sphere->vertexCount * 3);
    uvs.assign(uv, uv + sphere->vertexCount * 2);
    indices.assign(sphere->indices, sphere->indices + sphere->indexCount);
    const uint32_t base = sphere->vertexCount;
    for (float c : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, NAN})
        uvs.push_back(c);
    for (int k = 0; k < 5; ++k)
        positions.insert(positions.end(), {float(k), 2.0f, 0.0f});
    indices.insert(indices.end(), {base, base + 1, base + 2, base + 3, base + 2, base + 1, base, base + 4, base + 1});
    SmartReference<Mesh> mesh = test::surfaceMesh(positions, uvs, indices);
    const MeshUVGrid grid(*mesh);
    EXPECT_EQ(grid.triangleCount(), mesh->indexCount / 3 - 1) << "the broken triangle is left out";
    ASSERT_GT(grid.gridSize(), 1u);
    size_t candidates = 0, queries = 0;
    uint32_t seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int q = 0; q < 400; ++q) {
        const float u = next() * 1.2f - 0.1f, v = next() * 1.2f - 0.1f;
        std::vector<uint32_t> offered;
        grid.forEachCandidate(u, v, [&offered](uint32_t t) {
            offered.push_back(t);
            return true;
        });
        EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
        for (uint32_t hit : uvHitsByScan(*mesh, u, v))
            EXPECT_TRUE(std::binary_search(offered.begin(), offered.end(), hit)) << u << ", " << v << " tri " << hit;
        candidates += offered.size();
        ++queries;
    }
    EXPECT_LT(double(candidates) / double(queries), 16.0) << "of " << mesh->indexCount / 3 << " triangles";
    // Outside every texture box only the map-wide triangles are offered.
    std::vector<uint32_t> outside;
    grid.forEachCandidate(5.0f, 5.0f, [&outside](uint32_t t) {
        outside.push_back(t);
        return true;
    });
    EXPECT_EQ(outside.size(), 2u);
    grid.forEachCandidate(NAN, 0.5f, [&outside](uint32_t t) {
        outside.push_back(t);
        return false;
    });
    EXPECT_EQ(outside.size(), 3u) << "the walk stops when told";
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A surface spline on grid 1 of a remap scene, traced on the same mesh.
class MetaSpline : public GeodesicSpline {
public:
    explicit MetaSpline(RemapScene& scene)
    {
        scene.grid(1, 8.0f);
        scene.inProject = {1};
        tracer->setMesh(scene.meshes[1]);
    }
    SurfaceTracer* getTracer(int32_t) const override { return tracer.get(); }
    SmartReference<SurfaceTracer> tracer{new SurfaceTracer()};
    int32_t add(std::initializer_list<vec2> at, bool looped)
    {
        SplineShape& s = addShape();
        s.meshID = 1;
        s.looped = looped;
        for (const vec2& p : at)
            s.points.push_back(remapPoint(p.x, p.y));
        updateSections();
        subdivideSections();
        return getShapeCount() - 1;
    }
    const GeoShapeMeta& meta(int32_t shape) const { return shapeMeta.at(getShape(shape).uid); }
};

// A tube's record: one open run through its traced curve with the junctions at its hard
// corners (not its end), the triangles it crosses, its bounds and tile; built once until
// something the hash covers changes (the render mode, the draw options).
TEST(GeodesicMetadata, ATubeShapeMakesOneOpenRunWithItsCornersAndTriangles)
{
    RemapScene scene;
    MetaSpline spline(scene);
    spline.renderMode = SplineRenderMode::Tube;
    const int32_t shape = spline.add({vec2(1.3f, 1.2f), vec2(4.3f, 2.2f), vec2(6.3f, 5.2f), vec2(2.3f, 6.2f)}, false);
    spline.updateMetadata();
    const GeodesicSpline::GeoShapeMeta& meta = spline.meta(shape);
    EXPECT_EQ(meta.shapeUID, spline.getShape(shape).uid);
    EXPECT_EQ(meta.hash, spline.getShapeMetaHash(shape));
    ASSERT_EQ(meta.loops.size(), 1u);
    const GeodesicSpline::ShapeLoop& run = meta.loops[0];
    EXPECT_FALSE(run.closed);
    ASSERT_GE(run.path.points.size(), 4u);
    // The two middle points are hard corners: their junctions in the run.
    ASSERT_EQ(run.cornerPoints.size(), 2u);
    for (int32_t c : run.cornerPoints) {
        const vec4 at = run.path.points[size_t(c)].pos;
        const bool onCorner = std::fabs(at.x - 4.3f) + std::fabs(at.z - 2.2f) < 1e-3f ||
                              std::fabs(at.x - 6.3f) + std::fabs(at.z - 5.2f) < 1e-3f;
        EXPECT_TRUE(onCorner) << at.x << ", " << at.z;
    }
    std::set<uint32_t> crossed;
    for (const SurfaceTracePoint& p : run.path.points)
        crossed.insert(uint32_t(p.tri));
    EXPECT_EQ(meta.borderTris, crossed);
    EXPECT_EQ(run.borderTris, crossed);
    EXPECT_NEAR(meta.bounds.min.x, 1.3f, 1e-3f);
    EXPECT_NEAR(meta.bounds.max.x, 6.3f, 1e-3f);
    EXPECT_NEAR(meta.bounds.max.z, 6.2f, 1e-3f);
    EXPECT_EQ(meta.udimTiles, std::set<uint32_t>{1001u});

    // Nothing the hash covers changed: the record stays as it is.
    spline.shapeMeta[spline.getShape(shape).uid].udimTiles.insert(1099u);
    spline.updateMetadata();
    EXPECT_EQ(spline.meta(shape).udimTiles.count(1099u), 1u);
    const uint64_t before = spline.getShapeMetaHash(shape);
    DiscretizedSpline::drawOptions.switch3 = 0;
    EXPECT_NE(spline.getShapeMetaHash(shape), before) << "the draw options enter the hash";
    DiscretizedSpline::drawOptions = DiscretizedSpline::DrawOptions();
    spline.renderMode = SplineRenderMode::Brush;
    EXPECT_NE(spline.getShapeMetaHash(shape), before);
    spline.updateMetadata();
    EXPECT_EQ(spline.meta(shape).udimTiles, std::set<uint32_t>{1001u}) << "rebuilt for the new mode";
    EXPECT_EQ(spline.getShapeMetaHash(99), 0u);
}

// A Solid shape's record: its closed outline as one loop, turned by its own winding,
// with a corner at each hard corner (and the closing point); a removed shape's record goes; a spline read back
// for undo takes the kept records over.
TEST(GeodesicMetadata, ASolidShapeMakesOneClosedLoopAndRecordsFollowTheShapes)
{
    RemapScene scene;
    MetaSpline spline(scene);
    spline.renderMode = SplineRenderMode::Solid;
    const int32_t square = spline.add({vec2(2.5f, 2.5f), vec2(5.5f, 2.5f), vec2(5.5f, 5.5f), vec2(2.5f, 5.5f)}, true);
    const int32_t other = spline.add({vec2(1, 7), vec2(3, 7.5f), vec2(2, 6.5f)}, true);
    spline.updateMetadata();
    const GeodesicSpline::GeoShapeMeta& meta = spline.meta(square);
    ASSERT_EQ(meta.loops.size(), 1u);
    const GeodesicSpline::ShapeLoop& loop = meta.loops[0];
    EXPECT_TRUE(loop.closed);
    EXPECT_TRUE(meta.openPaths.empty());
    EXPECT_NEAR(loop.length, 12.0f, 0.05f);
    const float winding = loop.path.calcHandednessFactor3(spline.tracer->getMesh().get(), true);
    ASSERT_GT(std::fabs(winding), 0.5f);
    EXPECT_EQ(loop.rightHanded, winding > 0.0f);
    // The four corners, the first again at the closing point.
    EXPECT_EQ(loop.cornerPoints.size(), 5u);
    EXPECT_EQ(loop.cornerPoints.count(0), 1u);
    EXPECT_EQ(loop.cornerPoints.count(int32_t(loop.path.points.size()) - 1), 1u);
    EXPECT_EQ(spline.shapeMeta.size(), 2u);
    // Inside the ring of cells the outline crosses: the 2 x 2 cells of 3 to 5, two
    // triangles each; the outside never counts.
    std::set<uint32_t> inner;
    for (float x : {3.0f, 4.0f})
        for (float z : {3.0f, 4.0f})
            for (float f : {0.25f, 0.75f})
                inner.insert(test::surfaceGridTriangle(8, 8.0f, x + f, z + f));
    EXPECT_EQ(meta.interiorTris, inner);
    EXPECT_EQ(loop.interiorTris, inner);
    for (uint32_t t : meta.borderTris)
        EXPECT_EQ(inner.count(t), 0u) << t;
    EXPECT_EQ(&spline.getInteriorTriList(square, false), &spline.meta(square).interiorTris);
    spline.renderMode = SplineRenderMode::Tube;
    EXPECT_TRUE(spline.getInteriorTriList(square, false).empty()) << "a tube has no inside";
    spline.renderMode = SplineRenderMode::Solid;
    spline.updateMetadata();

    GeodesicSpline readBack;
    readBack.shapes = spline.shapes;
    readBack.pullStasisData(&spline);
    EXPECT_EQ(readBack.shapeMeta.size(), 2u);
    EXPECT_EQ(readBack.shapeMeta.at(spline.getShape(square).uid).hash, meta.hash);

    const uint64_t gone = spline.getShape(other).uid;
    spline.shapes.erase(spline.shapes.begin() + other);
    spline.updateMetadata();
    EXPECT_EQ(spline.shapeMeta.count(gone), 0u);
    EXPECT_EQ(spline.shapeMeta.size(), 1u);
}

// A figure eight crosses itself once: two closed loops, one for each lobe, wound
// opposite ways, each with a corner at the crossing.
TEST(GeodesicMetadata, AFigureEightMakesTwoLoopsWoundOppositeWays)
{
    RemapScene scene;
    MetaSpline spline(scene);
    spline.renderMode = SplineRenderMode::Solid;
    const int32_t eight = spline.add({vec2(2, 2), vec2(6, 6), vec2(6, 2), vec2(2, 6)}, true);
    spline.updateMetadata();
    const GeodesicSpline::GeoShapeMeta& meta = spline.meta(eight);
    ASSERT_EQ(meta.loops.size(), 2u);
    EXPECT_NE(meta.loops[0].rightHanded, meta.loops[1].rightHanded);
    for (const GeodesicSpline::ShapeLoop& loop : meta.loops) {
        EXPECT_TRUE(loop.closed);
        EXPECT_NEAR(loop.length, 4.0f + 2.0f * std::sqrt(8.0f), 0.05f);
        bool atCrossing = false;
        for (int32_t c : loop.cornerPoints) {
            const vec4 at = loop.path.points[size_t(c)].pos;
            atCrossing = atCrossing || std::fabs(at.x - 4.0f) + std::fabs(at.z - 4.0f) < 1e-2f;
        }
        EXPECT_TRUE(atCrossing);
    }
}

std::vector<SplinePointParams> scribbleOnGrid(float fromX, float toX, int steps, const SubMeshSceneObject* on)
{
    std::vector<SplinePointParams> out;
    for (int i = 0; i <= steps; ++i) {
        const float x = fromX + (toX - fromX) * float(i) / float(steps), z = 4.0f + std::sin(x);
        SplinePointParams p;
        p.value = vec4(x, 0.0f, z, 1.0f);
        p.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, x, z));
        p.submesh = const_cast<SubMeshSceneObject*>(on);
        out.push_back(p);
    }
    return out;
}

// A stroke over the grid becomes a shape of traced sections on its mesh object whose
// points lie on the stroke; a second stroke from its end continues it; samples off any
// sub-mesh, or too few, make nothing.
TEST(GeodesicScribble, AStrokeOverTheMeshBecomesASurfaceShapeOnIt)
{
    RemapScene scene;
    MetaSpline spline(scene);
    GeodesicSpline::meshServices().parentMeshID = [](const SubMeshSceneObject*) { return uint64_t(1); };
    int standIn = 0;
    const auto* submesh = reinterpret_cast<const SubMeshSceneObject*>(&standIn);
    EXPECT_EQ(spline.UIAddShapeFromScribble(scribbleOnGrid(1, 2, 1, submesh), 0.01f, {-1, -1}, false) >= 0, true)
        << "two samples fit one section";
    spline.shapes.clear();
    EXPECT_EQ(spline.UIAddShapeFromScribble(scribbleOnGrid(1, 2, 0, submesh), 0.01f, {-1, -1}, false), -1);
    EXPECT_EQ(spline.UIAddShapeFromScribble(scribbleOnGrid(1, 7, 60, nullptr), 0.01f, {-1, -1}, false), -1);
    EXPECT_EQ(spline.getShapeCount(), 0);

    const int32_t shape = spline.UIAddShapeFromScribble(scribbleOnGrid(1, 4, 60, submesh), 0.01f, {-1, -1}, false);
    ASSERT_EQ(shape, 0);
    const SplineShape& made = spline.getShape(shape);
    EXPECT_EQ(made.meshID, 1u);
    ASSERT_GE(made.size(), 2);
    EXPECT_NEAR(made.points.front().position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(made.points.back().position.x, 4.0f, 1e-4f);
    for (const SplinePoint& p : made.points) {
        EXPECT_NEAR(p.position.z, 4.0f + std::sin(p.position.x), 1e-3f);
        EXPECT_GE(p.triangle, 0);
        EXPECT_NE(p.uv.w, -1.0f) << "the point learnt its texture coordinate";
    }
    // The traced sections are there already: the next update traces nothing again.
    spline.updateSections();
    float worst = 0.0f;
    for (GeodesicSpline::CurveSection* section : spline.getSectionsForShape(shape, false, false)) {
        EXPECT_FALSE(section->dirty);
        for (const SurfaceTracePoint& q : section->path.points)
            worst = std::max(worst, std::fabs(q.pos.z - 4.0f - std::sin(q.pos.x)));
    }
    EXPECT_LT(worst, 0.05f) << "the curve between the points follows the stroke";

    const int32_t before = made.size();
    EXPECT_EQ(spline.UIAddShapeFromScribble(scribbleOnGrid(4, 7, 60, submesh), 0.01f, {shape, 9999}, false), shape);
    EXPECT_GT(spline.getShape(shape).size(), before);
    EXPECT_NEAR(spline.getShape(shape).points.back().position.x, 7.0f, 1e-4f);
    EXPECT_EQ(spline.getShapeCount(), 1);
}

// Tile culling reads the shapes' texture coordinates, not their mesh positions: on a
// grid whose map lies in UDIM tile 1004 (u 3) a tube or a filled shape paints that tile
// only, wherever on the mesh it lies.
TEST(GeodesicMetadata, ShapesAreCulledByTheTilesTheirTextureCoordinatesReach)
{
    RemapScene scene;
    MetaSpline spline(scene);
    float* uv = scene.meshes[1]->attrib(Mesh::AttribTexCoord);
    for (uint32_t i = 0; i < scene.meshes[1]->vertexCount; ++i)
        uv[2 * i] += 3.0f;
    spline.tracer->setMesh(scene.meshes[1]);
    for (SplineRenderMode mode : {SplineRenderMode::Tube, SplineRenderMode::Solid}) {
        SCOPED_TRACE(int(mode));
        spline.shapes.clear();
        spline.shapeMeta.clear();
        spline.tileCullData.clear();
        spline.renderMode = mode;
        const int32_t shape = spline.add({vec2(1.3f, 1.2f), vec2(2.3f, 1.4f), vec2(2.0f, 2.5f)}, true);
        spline.getShape(shape).filled = mode == SplineRenderMode::Solid;
        spline.updateMetadata();
        EXPECT_TRUE(spline.shapeIntersectsUDIM(shape, 3, 0));
        EXPECT_FALSE(spline.shapeIntersectsUDIM(shape, 1, 0)) << "the mesh position's tile";
        EXPECT_FALSE(spline.shapeIntersectsUDIM(shape, 0, 0));
        EXPECT_FALSE(spline.shapeIntersectsUDIM(5, 3, 0)) << "no such shape";
        DiscretizedSpline::drawOptions.switch8 = 0;
        EXPECT_TRUE(spline.shapeIntersectsUDIM(shape, 0, 0)) << "culling off";
        DiscretizedSpline::drawOptions = DiscretizedSpline::DrawOptions();
    }
}

// What a canvas showing the texture draws of a surface shape: its traced curve at the
// texture coordinates of the triangles it crosses, from its first point's to its last
// point's; moving the mesh's texture map moves it along, and a shape without a mesh has
// none. Other spaces keep their form.
TEST(GeodesicUVForm, TheTracedCurveLiesAtItsTexureCoordinates)
{
    RemapScene scene;
    MetaSpline spline(scene);
    const int32_t shape = spline.add({vec2(1.3f, 1.2f), vec2(5.3f, 1.4f), vec2(6.0f, 6.5f)}, false);
    const SmartReference<Mesh> mesh = scene.meshes[1];
    const std::vector<vec4> uv = spline.getShapeRepresentation(shape, SplineSpace::UV, true);
    ASSERT_GT(uv.size(), 2u);
    const SplineShape& form = spline.getShape(shape);
    const vec4 first = spline.posToUV(form.points[0].position, uint32_t(form.points[0].triangle), mesh.get());
    const vec4 last = spline.posToUV(form.points[2].position, uint32_t(form.points[2].triangle), mesh.get());
    EXPECT_NEAR(uv.front().x, first.x, 1e-4f);
    EXPECT_NEAR(uv.front().y, first.y, 1e-4f);
    EXPECT_NEAR(uv.back().x, last.x, 1e-4f);
    EXPECT_NEAR(uv.back().y, last.y, 1e-4f);
    for (const vec4& p : uv) {
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 1.0f);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LE(p.y, 1.0f);
    }
    EXPECT_EQ(spline.getShapeRepresentation(shape, SplineSpace::Stored, true).size(), size_t(2 * 128 + 1))
        << "the stored form is still the Bezier of the points";

    float* coords = mesh->attrib(Mesh::AttribTexCoord);
    for (uint32_t i = 0; i < mesh->vertexCount; ++i)
        coords[2 * i] += 3.0f;
    const std::vector<vec4> moved = spline.getShapeRepresentation(shape, SplineSpace::UV, true);
    ASSERT_EQ(moved.size(), uv.size());
    for (size_t i = 0; i < uv.size(); ++i) {
        EXPECT_NEAR(moved[i].x, uv[i].x + 3.0f, 1e-4f);
        EXPECT_NEAR(moved[i].y, uv[i].y, 1e-4f);
    }

    spline.getShape(shape).meshID = 99;
    EXPECT_TRUE(spline.getShapeRepresentation(shape, SplineSpace::UV, true).empty());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A side running along the mesh's edges (the meridian at longitude 0 of a sphere of 128
// and 256 bands follows a column of vertices): its traced curve takes short detours
// between triangles that only share a vertex, and the detour points kept the distances
// of their own detour, so the curve's parameters fell back and forth along it and the
// circle fit at its corner found no circle: the corner stayed sharp.
TEST(GeodesicRounding, ACornerOfASideAlongTheMeshEdgesIsRounded)
{
    for (uint32_t bands : {64u, 128u, 256u}) {
        GeodesicSplineOnMesh spline(test::surfaceSphere(bands, 2 * bands));
        SplineShape& shape = spline.addShape();
        shape.meshID = 1;
        shape.looped = true;
        for (const auto& [lat, lon] : {std::pair{-0.4f, 0.0f}, {-0.4f, 0.8f}, {0.4f, 0.8f}, {0.4f, 0.0f}}) {
            shape.points.push_back(test::geodesicSpherePoint(spline.tracer->getMesh().get(), lat, lon));
            shape.points.back().radius = 0.1f;
        }
        int32_t failed = 0;
        const SplineShape rounded = spline.getModifiedShape(spline.getShape(0), -1, &failed);
        EXPECT_EQ(failed, -1) << bands << " bands";
        EXPECT_EQ(rounded.size(), 8) << bands << " bands: every corner rounded";
        for (const GeodesicSpline::CurveSection* section : spline.getSectionsForShape(0, false, false))
            for (size_t k = 1; k < section->path.points.size(); ++k)
                ASSERT_GE(section->path.points[k].dist, section->path.points[k - 1].dist)
                    << bands << " bands: the parameters rise along the curve";
    }
}

} // namespace
} // namespace qorv
