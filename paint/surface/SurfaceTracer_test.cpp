/*
 * Checks the surface tracer against answers known without it: straight lines on a flat grid,
 * unfolded distances on a cube, and a plain Dijkstra search over the tracer's own node table. Each
 * test builds its own mesh and tracer and binds them with setMesh before any query, so the tests
 * do not depend on each other's order. The two Dijkstra helpers work as a pair, one giving the
 * optimum and the other pricing the path that was found. The cube path test also writes its mesh,
 * point pairs and lengths out as files.
 */
#include "paint/surface/SurfaceTracer.h"

#include "core/Log.h"
#include "geometry/MeshEditor.h"
#include "paint/surface/SurfaceTestShapes.h"
#include "paint/surface/SurfaceTestOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <sstream>

namespace qorv {
namespace {


// A flat grid of 8 by 8 unit cells at y = 0, 128 triangles in all, with a tracer bound to it. n
// and size feed tri() and must match the literals passed to surfaceGrid, or tri() would name the
// wrong triangle.
struct TracerGrid {
    uint32_t n = 8;
    float size = 8.0f;
    SmartReference<Mesh> mesh = test::surfaceGrid(8, 8.0f);
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    TracerGrid() { tracer->setMesh(mesh); }
    uint32_t tri(float x, float z) const { return test::surfaceGridTriangle(n, size, x, z); }
};

TEST(SurfaceTracer, StraightWalksOnAPlane)
{
    TracerGrid g;
    struct Case {
        const char* name;
        vec4 start;
        vec4 direction;
        float length;
    };
    // Lengths are in grid units, and each case must end inside the 8 by 8 area, because a walk cut
    // off at the border would fail the distance check.
    const Case cases[] = {
        {"diagonal", vec4(0.3f, 0, 0.4f, 1), vec4(1, 0.5f, 1, 0), 6.0f},
        {"along x", vec4(0.3f, 0, 0.4f, 1), vec4(1, 0, 0, 0), 5.0f},
        {"shallow", vec4(7.7f, 0, 0.2f, 1), vec4(-1, 0, 0.1f, 0), 7.0f},
        {"inside one triangle", vec4(0.2f, 0, 0.2f, 1), vec4(1, 0, 0, 0), 0.3f},
        // Starts and crossings exactly on vertices and edges (a point snapped to the mesh).
        {"from a vertex along an edge", vec4(7, 0, 2, 1), vec4(-1, 0, 0, 0), 2.0f},
        {"from a vertex along the other edge", vec4(3, 0, 3, 1), vec4(0, 0, 1, 0), 2.5f},
        {"from a vertex across a cell", vec4(3, 0, 3, 1), vec4(1, 0, 0.5f, 0), 2.0f},
        {"from an edge's middle", vec4(2.5f, 0, 3, 1), vec4(0.2f, 0, 1, 0), 2.0f},
        {"through vertices along the diagonal", vec4(0.5f, 0, 0.5f, 1), vec4(1, 0, 1, 0), 4.0f},
        {"along a row of vertices", vec4(0.5f, 0, 2, 1), vec4(1, 0, 0, 0), 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePath p = g.tracer->tracePath(g.tri(c.start.x, c.start.z), c.start, c.direction, c.length);
        ASSERT_GE(p.points.size(), 2u);
        // The tracer lays the direction into the plane, so the expected end drops y and rescales
        // what remains. In the diagonal case (1, 0.5, 1) becomes (1, 0, 1) with length 1.414, and
        // 6 units end near x = 4.54, z = 4.64.
        vec4 d = c.direction;
        d.y = 0;
        const float l = std::sqrt(d.x * d.x + d.z * d.z);
        const vec4 end = c.start + d * (c.length / l);
        EXPECT_NEAR(p.points.back().dist, c.length, 1e-4f);
        EXPECT_NEAR(test::surfaceDistance(p.points.back().pos, end), 0.0f, 1e-3f);
        // Equal neighbouring distances are accepted, a step backwards is not. The height and w
        // checks catch a point that leaves the plane or loses its position form in interpolation.
        for (size_t k = 1; k < p.points.size(); ++k) {
            EXPECT_GE(p.points[k].dist, p.points[k - 1].dist);
            EXPECT_NEAR(p.points[k].pos.y, 0.0f, 1e-6f);
            EXPECT_EQ(p.points[k].pos.w, 1.0f);
        }
    }
    // Length 0: the start point only, its direction laid into the plane.
    SurfacePath zero = g.tracer->tracePath(g.tri(1, 1), vec4(1.2f, 0, 1.1f, 1), vec4(1, 1, 0, 0), 0.0f);
    // The given direction (1, 1, 0) rises at 45 degrees; laid into the plane and brought back to
    // unit length it must read (1, 0, 0).
    ASSERT_EQ(zero.points.size(), 1u);
    EXPECT_NEAR(zero.points[0].dir.x, 1.0f, 1e-6f);
    EXPECT_NEAR(zero.points[0].dir.y, 0.0f, 1e-6f);
    // A walk off the mesh's border ends there.
    SurfacePath off = g.tracer->tracePath(g.tri(7.5f, 4), vec4(7.5f, 0, 4, 1), vec4(1, 0, 0, 0), 5.0f);
    // The border is at x = 8, half a unit from the start, so dist has to report the 0.5 walked and
    // not the 5 asked for.
    EXPECT_NEAR(off.points.back().pos.x, 8.0f, 1e-4f);
    EXPECT_NEAR(off.points.back().dist, 0.5f, 1e-4f);
}

TEST(SurfaceTracer, WalkOverCubeEdgeUnfoldsStraight)
{
    // Up the +z face, over the top edge, along the top face: the direction
    // keeps its angle with the edge.
    SmartReference<Mesh> cube = test::makeCube24();
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    tracer->setMesh(cube);
    // Face 4 (+z) holds triangles 8 and 9.
    const vec4 start(0.1f, -0.2f, 0.5f, 1);
    uint32_t startTri = 0;
    vec4 bary;
    ASSERT_TRUE(MeshEditor::resolvePointToMesh(cube.get(), start, 1e-4f, startTri, bary));
    const SurfacePath p = tracer->tracePath(startTri, start, vec4(0, 1, 0, 0), 1.0f);
    ASSERT_GE(p.points.size(), 2u);
    // From y = -0.2 the top edge at 0.5 is 0.7 away, which leaves 0.3 of the unit length for the
    // top face: z falls from 0.5 to 0.2 while x stays at 0.1.
    const vec4 end = p.points.back().pos;
    EXPECT_NEAR(end.x, 0.1f, 1e-4f);
    EXPECT_NEAR(end.y, 0.5f, 1e-4f);
    EXPECT_NEAR(end.z, 0.5f - 0.3f, 1e-4f);
    EXPECT_NEAR(p.points.back().dist, 1.0f, 1e-4f);
}

TEST(SurfaceTracer, TinyPaths)
{
    TracerGrid g;
    // One triangle: two points, unit direction; coincident points: zero direction.
    const uint32_t t = g.tri(0.2f, 0.2f);
    SurfacePath same = g.tracer->getTinyPath(t, vec4(0.1f, 0, 0.1f, 1), t, vec4(0.4f, 0, 0.1f, 1));
    ASSERT_EQ(same.points.size(), 2u);
    EXPECT_NEAR(same.points[0].dir.x, 1.0f, 1e-6f);
    EXPECT_NEAR(same.points[1].dist, 0.3f, 1e-6f);
    SurfacePath still = g.tracer->getTinyPath(t, vec4(0.1f, 0, 0.1f, 1), t, vec4(0.1f, 0, 0.1f, 1));
    ASSERT_EQ(still.points.size(), 2u);
    EXPECT_EQ(still.points[0].dir, vec4());
    // Adjacent flat pair: three collinear points, the middle on the diagonal edge.
    const vec4 a(0.2f, 0, 0.3f, 1), b(0.8f, 0, 0.6f, 1);
    const uint32_t ta = g.tri(a.x, a.z), tb = g.tri(b.x, b.z);
    // The first cell's diagonal is x + z = 1. Point a sums to 0.5 and b to 1.4, so they lie on
    // either side of it; if both were on one triangle, the path would have two points and the
    // checks below would not apply.
    ASSERT_NE(ta, tb);
    SurfacePath across = g.tracer->getTinyPath(ta, a, tb, b);
    ASSERT_EQ(across.points.size(), 3u);
    const vec4 mid = across.points[1].pos;
    EXPECT_NEAR(mid.x + mid.z, 1.0f, 1e-5f);
    // The pair is flat, so the way over the diagonal is as long as the straight line: the root of
    // 0.36 + 0.09, about 0.671.
    EXPECT_NEAR(across.points[2].dist, test::surfaceDistance(a, b), 1e-5f);
    EXPECT_EQ(across.points[1].tri, ta);
    EXPECT_EQ(across.points[2].tri, tb);
    // Not adjacent: empty.
    EXPECT_TRUE(g.tracer->getTinyPath(ta, a, g.tri(5, 5), vec4(5, 0, 5, 1)).points.empty());
    // The targeted walk on one triangle is the tiny path whatever the length.
    SurfacePath targeted;
    g.tracer->tracePathToTarget(t, vec4(0.1f, 0, 0.1f, 1), t, vec4(0.4f, 0, 0.1f, 1), -3.0f, targeted);
    EXPECT_EQ(targeted.points.size(), 2u);
}

TEST(SurfaceTracer, MeshAndConnectivityBinding)
{
    TracerGrid g;
    SmartReference<Mesh> other = test::makeCube24();
    SmartReference<MeshConnectivityData> foreign = new MeshConnectivityData(other);
    const MeshConnectivityData* before = g.tracer->getConnectivityData().get();
    // Connectivity built for the cube does not describe the grid's triangles, so the call must
    // leave the present data in place. Comparing the pointers shows that nothing was replaced.
    g.tracer->setConnectivityData(foreign);
    EXPECT_EQ(g.tracer->getConnectivityData().get(), before);
    SmartReference<MeshConnectivityData> shared = new MeshConnectivityData(g.mesh);
    // Data built for the same mesh object is adopted as it is, so the tracer must hand back this
    // very object. The grid is connected, which puts its 8 * 8 * 2 = 128 triangles on one island.
    g.tracer->setConnectivityData(shared);
    EXPECT_EQ(g.tracer->getConnectivityData().get(), shared.get());
    EXPECT_EQ(g.tracer->getIslandID(0), 0);
    EXPECT_EQ(g.tracer->getIslandSize(0), 128u);
    // Dropping the mesh must drop the connectivity with it. Queries then give their failure
    // values, -1, 0xFFFFFFFF and an empty path, instead of reading tables of the old mesh.
    g.tracer->setMesh(nullptr);
    EXPECT_FALSE(g.tracer->getConnectivityData());
    EXPECT_EQ(g.tracer->getIslandID(0), -1);
    EXPECT_EQ(g.tracer->getIslandSize(0), 0xFFFFFFFFu);
    EXPECT_TRUE(g.tracer->findPath(0, vec4(), 1, vec4(1, 0, 0, 1), 0, false).points.empty());
}

// Dijkstra over the same triangle graph and edge costs as the tracer's A*.
float tracerTestDijkstra(const SurfaceTracer& tracer, uint32_t from, uint32_t to, float D)
{
    const SurfaceTracer::TriNode* nodes = tracer.getNodeTable();
    // 1e30 stands for a triangle not reached yet, so the first route to it is accepted.
    std::vector<float> cost(tracer.getTriCount(), 1e30f);
    using Item = std::pair<float, uint32_t>;
    // std::greater turns the queue into a min-heap on the cost, the pair's first member; equal
    // costs are ordered by triangle index.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    cost[from] = 0;
    heap.push({0.0f, from});
    while (!heap.empty()) {
        const auto [c, t] = heap.top();
        heap.pop();
        // std::priority_queue cannot lower the cost of an entry, so a cheaper route is pushed as a
        // second entry and the outdated one is dropped here when it surfaces.
        if (c > cost[t])
            continue;
        // When the target comes off the heap its cost is final, provided no step cost is negative,
        // because what is still queued costs at least as much.
        if (t == to)
            return c;
        for (int k = 0; k < 3; ++k) {
            const uint32_t n = nodes[t].neighbors[k];
            if (n == TriNeighborData::kNone)
                continue;
            // The step's distance counts relative to D, the straight distance between the end
            // points, and the twist is added unscaled. tracerTestGraphCost has to use the same
            // formula and the same D, or the two totals could not be compared.
            const float next = c + nodes[t].neighborDist[k] / D + nodes[t].neighborTwist[k];
            if (next < cost[n]) {
                cost[n] = next;
                heap.push({next, n});
            }
        }
    }
    // The heap ran empty without meeting the target, so no chain of neighbours links the two
    // triangles.
    return -1.0f;
}

float tracerTestGraphCost(const SurfaceTracer& tracer, const SurfacePath& path, float D)
{
    // Interior points are triangle centres; sum the graph cost along them.
    const SurfaceTracer::TriNode* nodes = tracer.getNodeTable();
    float c = 0;
    // The first and last points are the given positions and not triangle centres, so the steps run
    // from point 1 to the last but one. A path of five points has two priced steps, 1 to 2 and 2
    // to 3; one of three points costs 0.
    for (size_t k = 1; k + 2 < path.points.size(); ++k) {
        const SurfaceTracer::TriNode& a = nodes[path.points[k].tri];
        int slot = -1;
        for (int s = 0; s < 3; ++s)
            if (a.neighbors[s] == path.points[k + 1].tri)
                slot = s;
        // A missing neighbour link fails the test but does not stop the sum; that step then adds
        // nothing, so slot -1 is not used as an index.
        EXPECT_GE(slot, 0) << "consecutive A* triangles must be neighbours";
        if (slot >= 0)
            c += a.neighborDist[slot] / D + a.neighborTwist[slot];
    }
    return c;
}

TEST(SurfaceTracer, AStarAgainstDijkstra)
{
    TracerGrid g;
    struct Case {
        vec4 a, b;
    };
    const Case cases[] = {{vec4(0.2f, 0, 0.3f, 1), vec4(7.5f, 0, 7.7f, 1)},
                          {vec4(0.5f, 0, 7.5f, 1), vec4(7.5f, 0, 0.4f, 1)},
                          {vec4(3.3f, 0, 0.2f, 1), vec4(3.6f, 0, 7.9f, 1)}};
    for (const Case& c : cases) {
        const uint32_t ta = g.tri(c.a.x, c.a.z), tb = g.tri(c.b.x, c.b.z);
        const SurfacePath p = g.tracer->findPathAStar(ta, c.a, tb, c.b, 999999999, false);
        ASSERT_GE(p.points.size(), 3u);
        EXPECT_EQ(p.points.front().pos, c.a);
        EXPECT_EQ(p.points.back().pos, c.b);
        EXPECT_EQ(p.points.front().tri, ta);
        EXPECT_EQ(p.points.back().tri, tb);
        const float D = test::surfaceDistance(c.a, c.b);
        // Dijkstra runs from the end to the start, while the path is priced from start to end. The
        // totals agree because a step between two neighbours is taken to cost the same both ways.
        const float best = tracerTestDijkstra(*g.tracer, tb, ta, D);
        const float found = tracerTestGraphCost(*g.tracer, p, D);
        // No route can be cheaper than the optimum, so this side allows for rounding alone, while
        // the next check limits the excess to 2 %.
        EXPECT_GE(found, best - 1e-5f);
        EXPECT_NEAR(found, best, 0.02f * best); // flat: the heuristic barely misleads
        for (size_t k = 1; k < p.points.size(); ++k)
            EXPECT_GE(p.points[k].dist, p.points[k - 1].dist);
    }
}

// The search reads the clock every 65,536 expansions and gives up after
// 0.125 s with a warning and no path.
TEST(SurfaceTracer, AStarTimesOut)
{
    // The mesh needs more triangles than the 65,536 expansions between two clock readings, or the
    // search could run out of mesh before it looks at the clock.
    SmartReference<Mesh> grid = test::makeGrid(200, 1.0f); // 80,000 triangles
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    tracer->setMesh(grid);
    uint64_t clock = 0;
    // Each reading moves the fake clock on by 0.2 s, so the first check is already past the limit,
    // whatever the speed of the machine. The lambda holds clock by reference, so clock must
    // outlive its use by the tracer.
    tracer->mClock = [&clock]() { return clock += 200000000ull; }; // 0.2 s a reading
    std::string before;
    // The log may already hold text from elsewhere. Its length before the search marks where the
    // new text starts, so an older warning cannot satisfy the check.
    Log::getBuffer(before, false);
    const vec4 a(0.001f, 0, 0.002f, 1), b(0.998f, 0, 0.997f, 1);
    EXPECT_TRUE(tracer->findPathAStar(0, a, grid->indexCount / 3 - 1, b, 999999999, false).points.empty());
    EXPECT_EQ(tracer->getLastExpansions(), 65536u);
    std::string after;
    Log::getBuffer(after, false);
    EXPECT_NE(after.substr(before.size()).find("Surface Tracer:  A* timed out after 200.00 ms"), std::string::npos);
    // A clock that stands still lets the same search finish.
    tracer->mClock = []() { return (uint64_t)0; };
    EXPECT_FALSE(tracer->findPathAStar(0, a, grid->indexCount / 3 - 1, b, 999999999, false).points.empty());
}

TEST(SurfaceTracer, AStarBetweenIslandsIsEmpty)
{
    // Two grids far apart in one mesh.
    SmartReference<Mesh> a = test::makeGrid(2, 1.0f);
    // Holds the grid twice. The second copy is shifted by 5 in x, and its indices are raised by
    // the vertex count so that they refer to its own vertices. The copies share no vertex, and so
    // no edge leads from one to the other.
    SmartReference<Mesh> two = new Mesh(MeshDesc{2 * a->indexCount, 2 * a->vertexCount, 0});
    float* p = two->allocAttrib(Mesh::AttribPosition, 3);
    for (uint32_t v = 0; v < a->vertexCount; ++v)
        for (int c = 0; c < 3; ++c) {
            p[3 * v + c] = a->attribs[0][3 * v + c];
            p[3 * (v + a->vertexCount) + c] = a->attribs[0][3 * v + c] + (c == 0 ? 5.0f : 0.0f);
        }
    for (uint32_t i = 0; i < a->indexCount; ++i) {
        two->indices[i] = a->indices[i];
        two->indices[i + a->indexCount] = a->indices[i] + a->vertexCount;
    }
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    tracer->setMesh(two);
    const vec4 from(0.2f, 0, 0.2f, 1), to(5.7f, 0, 0.7f, 1);
    EXPECT_TRUE(tracer->findPathAStar(0, from, 8 + 3, to, 999999999, false).points.empty());
    // Each grid has 2 * 2 * 2 = 8 triangles, and the second copy's begin at index 8. A count of 8
    // means the search used up one island and then stopped instead of running on to its expansion
    // limit.
    EXPECT_EQ(tracer->getLastExpansions(), 8u); // the end's island, all of it
    EXPECT_TRUE(tracer->findPath(0, from, 8 + 3, to, 0, false).points.empty());
}

// Paths over a cube against the unfolded straight line: across one edge the
// steered traces find it; to the opposite face (directly under the start) only
// the graph search does, and its smoothed result stays within a few percent.
TEST(SurfaceTracer, FindPathOnCubeMatchesUnfoldedGeodesic)
{
    SmartReference<Mesh> cube = test::makeCube24();
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    tracer->setMesh(cube);
    // geodesic is the length on the unfolded cube and slack the accepted excess as a fraction of
    // it. The third pair goes 0.45 out to the side, 1 down and 0.45 back underneath, 1.9 in all;
    // with a slack of 0.05 a path may measure up to 1.995.
    struct Case {
        vec4 a, b;
        float geodesic;
        float slack;
    };
    const Case cases[] = {
        {vec4(0.1f, 0.5f, 0.1f, 1), vec4(0.1f, 0.1f, 0.5f, 1), 0.8f, 1e-3f},
        {vec4(0.0f, 0.5f, 0.2f, 1), vec4(0.0f, -0.2f, 0.5f, 1), 1.0f, 1e-3f},
        {vec4(0.05f, 0.5f, 0.0f, 1), vec4(0.05f, -0.5f, 0.0f, 1), 1.9f, 0.05f},
    };
    std::ostringstream pairs, lengths;
    for (const Case& c : cases) {
        uint32_t ta = 0, tb = 0;
        vec4 bary;
        ASSERT_TRUE(MeshEditor::resolvePointToMesh(cube.get(), c.a, 1e-4f, ta, bary));
        ASSERT_TRUE(MeshEditor::resolvePointToMesh(cube.get(), c.b, 1e-4f, tb, bary));
        const SurfacePath p = tracer->findPath(ta, c.a, tb, c.b, 0, false);
        ASSERT_GE(p.points.size(), 2u) << c.geodesic;
        EXPECT_EQ(p.points.back().tri, tb);
        EXPECT_NEAR(test::surfaceDistance(p.points.back().pos, c.b), 0.0f, 1e-4f);
        // A path on the surface cannot be shorter than the geodesic, so a smaller length would
        // mean a gap or a shortcut through the cube.
        EXPECT_GE(p.points.back().dist, c.geodesic - 1e-4f);
        EXPECT_LE(p.points.back().dist, c.geodesic * (1.0f + c.slack)) << c.geodesic;
        // tellp() is 0 until something is written, so the comma is left out before the first entry
        // and the joined lists stay valid JSON.
        pairs << (pairs.tellp() > 0 ? ", " : "") << "[[" << c.a.x << ", " << c.a.y << ", " << c.a.z << "], [" << c.b.x
              << ", " << c.b.y << ", " << c.b.z << "]]";
        lengths << (lengths.tellp() > 0 ? ", " : "") << p.points.back().dist;
        for (size_t k = 1; k < p.points.size(); ++k) // no gaps: distances follow the points
            EXPECT_NEAR(p.points[k].dist - p.points[k - 1].dist,
                        test::surfaceDistance(p.points[k].pos, p.points[k - 1].pos), 1e-4f);
    }
    std::ostringstream off;
    // The OFF header holds the vertex, face and edge counts, with the edge count written as 0.
    // Each face line starts with its corner count, 3. With the pairs in the JSON file, the lengths
    // can be recomputed from these files alone.
    off << "OFF\n" << cube->vertexCount << " " << cube->indexCount / 3 << " 0\n";
    for (uint32_t v = 0; v < cube->vertexCount; ++v)
        off << cube->attribs[0][3 * v] << " " << cube->attribs[0][3 * v + 1] << " " << cube->attribs[0][3 * v + 2] << "\n";
    for (uint32_t t = 0; t < cube->indexCount / 3; ++t)
        off << "3 " << cube->indices[3 * t] << " " << cube->indices[3 * t + 1] << " " << cube->indices[3 * t + 2] << "\n";
    EXPECT_TRUE(test::surfaceOutputText("tr_cube.off", off.str()));
    EXPECT_TRUE(test::surfaceOutputText("tr_cube.json",
                                        "{\"pairs\": [" + pairs.str() + "], \"lengths\": [" + lengths.str() + "]}\n"));
}

TEST(SurfaceTracer, SmoothingAndValidation)
{
    TracerGrid g;
    // A jagged three-point path on the plane becomes the straight segment.
    SurfacePath jag;
    // The detour over the middle point is about 3.77 + 4.18 = 7.95 long, the straight line from
    // first to last the root of 36 + 4, about 6.32. The smoothed path must come down to the latter
    // and still end on the last point.
    const vec4 pts[3] = {vec4(0.5f, 0, 0.5f, 1), vec4(2.5f, 0, 3.7f, 1), vec4(6.5f, 0, 2.5f, 1)};
    for (const vec4& v : pts) {
        SurfaceTracePoint p;
        p.pos = v;
        p.tri = g.tri(v.x, v.z);
        jag.points.push_back(p);
    }
    jag.populateDistanceValues(false);
    const SurfacePath smooth = g.tracer->smoothPath(jag);
    ASSERT_GE(smooth.points.size(), 2u);
    EXPECT_NEAR(test::surfaceDistance(smooth.points.back().pos, pts[2]), 0.0f, 1e-4f);
    EXPECT_NEAR(smooth.points.back().dist, test::surfaceDistance(pts[0], pts[2]), 1e-3f);

    // Over a fold the chord is shorter than the surface: a one-segment span
    // must still arrive, or the smoothed path would jump.
    SmartReference<Mesh> cube = test::makeCube24();
    SmartReference<SurfaceTracer> onCube = new SurfaceTracer();
    onCube->setMesh(cube);
    // The first two points sit 0.2 from the top edge on either side of it: 0.4 over the surface,
    // but about 0.283 through the cube. A trace given the chord's length alone would stop short of
    // the second point.
    SurfacePath folded;
    for (const vec4& v : {vec4(0.1f, 0.5f, 0.3f, 1), vec4(0.1f, 0.3f, 0.5f, 1), vec4(0.15f, -0.3f, 0.5f, 1)}) {
        SurfaceTracePoint p;
        p.pos = v;
        uint32_t t = 0;
        vec4 bary;
        ASSERT_TRUE(MeshEditor::resolvePointToMesh(cube.get(), v, 1e-4f, t, bary));
        p.tri = t;
        folded.points.push_back(p);
    }
    folded.populateDistanceValues(false);
    const SurfacePath pulled = onCube->smoothPath(folded);
    ASSERT_GE(pulled.points.size(), 2u);
    EXPECT_NEAR(test::surfaceDistance(pulled.points.back().pos, folded.points.back().pos), 0.0f, 1e-4f);
    // Each step's distance must equal the gap between its two points, so a jump in position that
    // the running distance does not cover shows up here, with k naming the step.
    for (size_t k = 1; k < pulled.points.size(); ++k)
        EXPECT_NEAR(pulled.points[k].dist - pulled.points[k - 1].dist,
                    test::surfaceDistance(pulled.points[k].pos, pulled.points[k - 1].pos), 1e-4f) << k;

    // The checks below take the point further and further from its stored triangle: inside it, in
    // the neighbour, and about five cells away. The stored triangle must stay right in the first
    // case and be replaced in the other two.
    SurfaceTracePoint inside;
    inside.pos = vec4(0.2f, 0, 0.3f, 1);
    inside.tri = g.tri(0.2f, 0.3f);
    EXPECT_TRUE(g.tracer->validateTri(inside, 1e-5f, true));
    EXPECT_EQ(inside.tri, g.tri(0.2f, 0.3f));
    SurfaceTracePoint moved = inside;
    moved.pos = vec4(0.8f, 0, 0.7f, 1); // in the neighbour across the diagonal
    EXPECT_TRUE(g.tracer->validateTri(moved, 1e-5f, false));
    EXPECT_EQ(moved.tri, g.tri(0.8f, 0.7f));
    SurfaceTracePoint far = inside;
    far.pos = vec4(5.5f, 0, 5.2f, 1); // not a neighbour: resolved through the mesh
    EXPECT_TRUE(g.tracer->validateTri(far, 1e-3f, true));
    EXPECT_EQ(far.tri, g.tri(5.5f, 5.2f));

    SurfaceTracePoint outside = inside;
    outside.pos = vec4(1.5f, 0, 0.3f, 1);
    g.tracer->clampToTri(outside);
    // The stored triangle has its slanted side on x + z = 1. The point (1.5, 0.3) sums to 1.8, so
    // a clamped position must come back to 1 or less, with a little room for rounding.
    EXPECT_LE(outside.pos.x + outside.pos.z, 1.0f + 1e-5f);
    EXPECT_LE(outside.pos.x, 1.0f);

    // Re-traced evaluation between points on different triangles stays on the surface.
    SurfacePath coarse;
    SurfaceTracePoint s, e;
    s.pos = vec4(0.5f, 0, 0.5f, 1);
    s.tri = g.tri(0.5f, 0.5f);
    e.pos = vec4(4.5f, 0, 0.5f, 1);
    e.tri = g.tri(4.5f, 0.5f);
    coarse.points = {s, e};
    coarse.populateDistanceValues(false);
    // The path holds no points between its two ends, four cells apart and on different triangles,
    // so the middle has to be traced over the surface. Half of 4 from x = 0.5 gives 2.5.
    const SurfaceTracePoint half = g.tracer->getTracedPathDataAtT(coarse, 0.5f);
    EXPECT_NEAR(half.pos.x, 2.5f, 1e-3f);
    EXPECT_NEAR(half.pos.z, 0.5f, 1e-3f);
}

} // namespace
} // namespace qorv
