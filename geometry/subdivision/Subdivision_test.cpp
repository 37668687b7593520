#include "core/Log.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/MeshTestShapes.h"
#include "geometry/subdivision/AdaptiveMesh.h"
#include "geometry/subdivision/CatmullClarkSubdivision.h"
#include "geometry/subdivision/MeshSubdivision.h"
#include "geometry/subdivision/SubDivLevel.h"
#include "geometry/subdivision/WireframeSubdivision.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace qorv {
namespace {

using SubdivPoint = std::array<float, 3>;

// Warnings logged while one of these lives.
class SubdivLogWatch {
public:
    SubdivLogWatch() : mStart(Log::getBufferLength(false)) {}
    bool contains(const char* s) const
    {
        std::string all;
        Log::getBuffer(all, false);
        return (mStart <= all.size() ? all.substr(mStart) : all).find(s) != std::string::npos;
    }

private:
    uint32_t mStart;
};

SmartReference<Mesh> subdivMakeMesh(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                                    const std::vector<Mesh::PolyGroup>& groups, const std::vector<float>& uvs = {})
{
    const uint32_t n = (uint32_t)positions.size() / 3;
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{(uint32_t)indices.size(), n, 0});
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions.data(), positions.size() * sizeof(float));
    if (!uvs.empty())
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs.data(), uvs.size() * sizeof(float));
    std::memcpy(mesh->indices, indices.data(), indices.size() * sizeof(uint32_t));
    for (const Mesh::PolyGroup& g : groups)
        mesh->polyGroups.push_back(g);
    return mesh;
}

// A unit quad in the xy plane as one polygon of two triangles.
SmartReference<Mesh> subdivMakeQuad()
{
    return subdivMakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}, {{0, 2}}, {0, 0, 1, 0, 1, 1, 0, 1});
}

// The 24-vertex cube with side 2, so the classic results are round numbers.
SmartReference<Mesh> subdivMakeCube()
{
    SmartReference<Mesh> cube = test::makeCube24();
    float* p = cube->attrib(Mesh::AttribPosition);
    for (uint32_t i = 0; i < 3 * cube->vertexCount; ++i)
        p[i] *= 2.0f;
    return cube;
}

bool subdivRun(MeshSubdivisionDescriptor& d, const SmartReference<Mesh>& mesh, int32_t level, uint32_t mode = 0)
{
    d.originalMesh = mesh;
    d.requestedLevel = level;
    d.mode = mode;
    return MeshSubdivision::generateMesh(d);
}

std::set<SubdivPoint> subdivWeldedPoints(const Mesh& mesh)
{
    std::set<SubdivPoint> points;
    const float* p = mesh.attrib(Mesh::AttribPosition);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        points.insert(SubdivPoint{p[3 * v], p[3 * v + 1], p[3 * v + 2]});
    return points;
}

const float* subdivPositionOf(const Mesh& mesh, uint32_t v) { return mesh.attrib(Mesh::AttribPosition) + 3 * v; }

TEST(CatmullClarkSubdivision, InteriorVerticesOfValenceTwoTakeTheirOwnRule)
{
    // A closed pillow of two quads, front and back: every vertex is interior with
    // two polygons and takes 0.25 x + 0.25 F + 0.5 R (the general rule would pull
    // the corners to the centre).
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(subdivRun(d, subdivMakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3, 3, 2, 1, 3, 1, 0},
                                            {{0, 2}, {6, 2}}),
                          1));
    const std::set<SubdivPoint> points = subdivWeldedPoints(*d.fullSubdivisionMesh);
    const std::set<SubdivPoint> expected = {{0.25f, 0.25f, 0}, {0.75f, 0.25f, 0}, {0.75f, 0.75f, 0},
                                            {0.25f, 0.75f, 0}, {0.5f, 0.25f, 0},  {0.75f, 0.5f, 0},
                                            {0.5f, 0.75f, 0},  {0.25f, 0.5f, 0},  {0.5f, 0.5f, 0}};
    EXPECT_EQ(points, expected);
}

TEST(CatmullClarkSubdivision, CubeLevelsGiveTheClassicPointsAndCounts)
{
    const struct {
        int32_t level;
        size_t points;
        uint32_t indices;
        uint32_t isolineIndices;
    } cases[] = {{1, 26, 144, 96}, {2, 98, 576, 192}, {3, 386, 2304, 384}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        MeshSubdivisionDescriptor d;
        ASSERT_TRUE(subdivRun(d, subdivMakeCube(), c.level));
        const Mesh& out = *d.fullSubdivisionMesh;
        EXPECT_EQ(subdivWeldedPoints(out).size(), c.points);
        EXPECT_EQ(out.indexCount, c.indices);
        EXPECT_EQ(out.wireframeIndexCount, c.isolineIndices);
        EXPECT_TRUE(out.dynamic);
        EXPECT_EQ(d.generatedLevel, c.level);
        ASSERT_EQ(d.polygonGroups.size(), 6u);  // one group per cube face
        EXPECT_EQ(d.polygonGroups[5].triangleCount, out.indexCount / 6 / 3);
        ASSERT_EQ(d.subdividedRanges.size(), 1u);
        EXPECT_EQ(d.subdividedRanges[0].indexCount, c.indices);

        // Welded, the surface is closed: every edge is used by exactly two triangles.
        std::map<std::pair<SubdivPoint, SubdivPoint>, int> edgeUse;
        for (uint32_t t = 0; t < out.indexCount / 3; ++t) {
            for (int k = 0; k < 3; ++k) {
                const float* a = subdivPositionOf(out, out.indices[3 * t + k]);
                const float* b = subdivPositionOf(out, out.indices[3 * t + (k + 1) % 3]);
                SubdivPoint pa{a[0], a[1], a[2]}, pb{b[0], b[1], b[2]};
                ++edgeUse[std::minmax(pa, pb)];
            }
        }
        for (const auto& [edge, uses] : edgeUse)
            ASSERT_EQ(uses, 2);
    }

    // Level 1: corners at ±5/9, edge points at ±0.75, face points on the faces.
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(subdivRun(d, subdivMakeCube(), 1));
    std::map<std::string, int> kinds;
    for (const SubdivPoint& p : subdivWeldedPoints(*d.fullSubdivisionMesh)) {
        std::multiset<float> a;
        for (float x : p)
            a.insert(std::round(std::fabs(x) * 9000.0f) / 9000.0f);
        if (a == std::multiset<float>{std::round(5000.0f) / 9000.0f, std::round(5000.0f) / 9000.0f,
                                      std::round(5000.0f) / 9000.0f})
            ++kinds["corner"];
        else if (a == std::multiset<float>{0.0f, 0.75f, 0.75f})
            ++kinds["edge"];
        else if (a == std::multiset<float>{0.0f, 0.0f, 1.0f})
            ++kinds["face"];
        else
            ADD_FAILURE() << p[0] << " " << p[1] << " " << p[2];
    }
    EXPECT_EQ(kinds["corner"], 8);
    EXPECT_EQ(kinds["edge"], 12);
    EXPECT_EQ(kinds["face"], 6);
}

TEST(CatmullClarkSubdivision, UVSeamsStaySplitWhileThePositionsStayClosed)
{
    // Each cube face has UVs of its own (u in [2f, 2f + 1]): every face refines as
    // its own chart, with its corners kept, while the positions are smooth.
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(subdivRun(d, subdivMakeCube(), 2));
    const Mesh& out = *d.fullSubdivisionMesh;
    EXPECT_EQ(out.vertexCount, 6u * 25u);
    const float* uv = out.attrib(Mesh::AttribTexCoord);
    ASSERT_NE(uv, nullptr);
    for (uint32_t face = 0; face < 6; ++face) {
        std::set<std::pair<float, float>> corners;
        for (uint32_t i = 0; i < out.indexCount / 6; ++i) {
            const uint32_t v = out.indices[face * out.indexCount / 6 + i];
            EXPECT_GE(uv[2 * v], 2.0f * (float)face);
            EXPECT_LE(uv[2 * v], 2.0f * (float)face + 1.0f);
            corners.insert({uv[2 * v], uv[2 * v + 1]});
        }
        EXPECT_EQ(corners.count({2.0f * (float)face, 0.0f}), 1u);  // UV chart corners are pinned
        EXPECT_EQ(corners.count({2.0f * (float)face + 1.0f, 1.0f}), 1u);
    }
}

// The worker of one level: "Regular" is refused with its message and nothing written;
// otherwise positions run over the position topology, and the UVs, the second set and the
// colours over the UV topology, each in a pass of its own. On the cube whose faces are
// UV charts of their own, a second set that is an affine map of the first, and colours
// that carry the first set, must come out as the same map of the refined UVs: rules that
// reached them through any other topology (the positions', where seams are smooth) would
// not. Without refineUVs they stay zero while the positions are the same.
TEST(CatmullClarkSubdivision, TheWorkerRefusesRegularModeAndRefinesEachValueArrayOverItsTopology)
{
    for (const uint32_t components : {3u, 4u}) {
        SCOPED_TRACE(components);
        SmartReference<Mesh> cube = subdivMakeCube();
        const float* uv = cube->attrib(Mesh::AttribTexCoord);
        ASSERT_NE(uv, nullptr);
        float* uv2 = cube->allocAttrib(Mesh::AttribTexCoordSecondary, 2);
        float* color = cube->allocAttrib(Mesh::AttribColor, components);
        for (uint32_t v = 0; v < cube->vertexCount; ++v) {
            uv2[2 * v] = 0.5f * uv[2 * v] + 0.25f;
            uv2[2 * v + 1] = 0.5f * uv[2 * v + 1] + 0.25f;
            for (uint32_t a = 0; a < components; ++a)
                color[components * v + a] = a < 2 ? uv[2 * v + a] : 1.0f;
        }
        MeshSubdivisionDescriptor d;
        SubDivLevel level;
        std::vector<uint32_t> starts;
        ASSERT_TRUE(SubDivLevel::setupInput(level, d, *cube, starts));
        level.buildTopology(d.sharpenCorners);
        const uint32_t count = level.assignTargets();
        ASSERT_GT(count, level.slotCount);

        d.mode = 1;
        SubDivLevel refused;
        refused.slotCount = count;
        SubdivLogWatch watch;
        EXPECT_FALSE(CatmullClarkSubdivision().subdivPolygons(d, level, refused));
        EXPECT_TRUE(watch.contains("CatmullClarkSubdivision::subdivPolygons subdiv pass not required for bilinear "
                                   "mode - now post-processing directly into surface grids.."));
        EXPECT_TRUE(refused.positions.empty() && refused.uvs.empty() && refused.uvs2.empty() && refused.colors.empty());

        d.mode = 0;
        SubDivLevel next;
        next.slotCount = count;
        ASSERT_TRUE(CatmullClarkSubdivision().subdivPolygons(d, level, next));
        ASSERT_EQ(next.positions.size(), 3u * count);
        ASSERT_EQ(next.uvs.size(), 2u * count);
        ASSERT_EQ(next.uvs2.size(), 2u * count);
        ASSERT_EQ(next.colors.size(), (size_t)components * count);
        EXPECT_EQ(next.colorComponents, components);
        std::vector<float> alone(3 * (size_t)count);
        CatmullClarkSubdivision::refinePositions(level, level.positions.data(), alone.data(), count);
        EXPECT_EQ(next.positions, alone) << "positions walked with the UVs equal positions alone";
        // Every slot a next-level corner uses: the vertex, face and edge points of both topologies.
        std::set<uint32_t> used;
        for (uint32_t p = 0; p < level.polygonCount(); ++p)
            for (uint32_t k = 0; k < level.cornersOf(p); ++k) {
                const uint32_t c = level.firstCorner(p) + k;
                used.insert({level.uv.cornerSlot[c], level.slotCount + p, level.uv.edgeTarget[c]});
            }
        std::set<std::pair<float, float>> corners;
        for (uint32_t s : used) {
            const float u = next.uvs[2 * s], w = next.uvs[2 * s + 1];
            EXPECT_NEAR(next.uvs2[2 * s], 0.5f * u + 0.25f, 1e-6f) << s;
            EXPECT_NEAR(next.uvs2[2 * s + 1], 0.5f * w + 0.25f, 1e-6f) << s;
            EXPECT_EQ(next.colors[components * s], u) << s;
            EXPECT_EQ(next.colors[components * s + 1], w) << s;
            for (uint32_t a = 2; a < components; ++a)
                EXPECT_EQ(next.colors[components * s + a], 1.0f) << s;
            corners.insert({u, w});
        }
        // Each face is a chart whose corners stay (on the positions' smooth topology they would move).
        for (uint32_t face = 0; face < 6; ++face)
            EXPECT_EQ(corners.count({2.0f * (float)face, 0.0f}), 1u) << face;

        d.refineUVs = false;
        SubDivLevel plain;
        plain.slotCount = count;
        ASSERT_TRUE(CatmullClarkSubdivision().subdivPolygons(d, level, plain));
        EXPECT_EQ(plain.positions, next.positions);
        EXPECT_EQ(plain.uvs, std::vector<float>(2 * (size_t)count, 0.0f));
        EXPECT_EQ(plain.colors, std::vector<float>((size_t)components * count, 0.0f));
    }
}

TEST(CatmullClarkSubdivision, OpenQuadCornersAndWireframes)
{
    const struct {
        bool sharpen;
        float corner;
    } cornerCases[] = {{true, 0.0f}, {false, 0.125f}};
    for (const auto& c : cornerCases) {
        SCOPED_TRACE(c.sharpen);
        MeshSubdivisionDescriptor d;
        d.sharpenCorners = c.sharpen;
        ASSERT_TRUE(subdivRun(d, subdivMakeQuad(), 1));
        const Mesh& out = *d.fullSubdivisionMesh;
        EXPECT_EQ(out.vertexCount, 9u);
        EXPECT_EQ(out.indexCount, 24u);
        EXPECT_EQ(out.wireframeIndexCount, 16u);  // isolines: the quad's outline in 8 segments
        const std::set<SubdivPoint> points = subdivWeldedPoints(out);
        EXPECT_EQ(points.count(SubdivPoint{c.corner, c.corner, 0.0f}), 1u);
        EXPECT_EQ(points.count(SubdivPoint{0.5f, 0.0f, 0.0f}), 1u);  // border edge point: the midpoint
        EXPECT_EQ(points.count(SubdivPoint{0.5f, 0.5f, 0.0f}), 1u);  // face point: the centre
    }
    MeshSubdivisionDescriptor polygons;
    polygons.wireframeMode = 1;
    ASSERT_TRUE(subdivRun(polygons, subdivMakeQuad(), 1));
    EXPECT_EQ(polygons.fullSubdivisionMesh->wireframeIndexCount, 32u);
}

TEST(CatmullClarkSubdivision, RegularModeIsBilinear)
{
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(subdivRun(d, subdivMakeQuad(), 3, 1));
    std::set<SubdivPoint> expected;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j)
            expected.insert(SubdivPoint{(float)i / 8.0f, (float)j / 8.0f, 0.0f});
    EXPECT_EQ(subdivWeldedPoints(*d.fullSubdivisionMesh), expected);
    // UVs follow the positions exactly on this quad.
    const Mesh& out = *d.fullSubdivisionMesh;
    for (uint32_t v = 0; v < out.vertexCount; ++v) {
        EXPECT_EQ(out.attrib(Mesh::AttribTexCoord)[2 * v], subdivPositionOf(out, v)[0]);
        EXPECT_EQ(out.attrib(Mesh::AttribTexCoord)[2 * v + 1], subdivPositionOf(out, v)[1]);
    }
}

TEST(CatmullClarkSubdivision, PolygonsFromFansAndSingleTriangles)
{
    // A regular pentagon stored as a fan of three triangles: five sub-quads around
    // the centre, the face point at the centroid. A lone triangle beside it gets
    // three.
    std::vector<float> p;
    for (int k = 0; k < 5; ++k)
        p.insert(p.end(), {std::cos(0.4f * 3.14159265f * (float)k), std::sin(0.4f * 3.14159265f * (float)k), 0.0f});
    p.insert(p.end(), {5, 0, 0, 6, 0, 0, 5, 1, 0});
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(subdivRun(d, subdivMakeMesh(p, {0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 6, 7}, {{0, 3}}), 1));
    const Mesh& out = *d.fullSubdivisionMesh;
    EXPECT_EQ(out.indexCount, (5u + 3u) * 6u);
    ASSERT_EQ(d.polygonGroups.size(), 2u);
    EXPECT_EQ(d.polygonGroups[0].triangleCount, 10u);
    EXPECT_EQ(d.polygonOriginTriangles[1], 3u);
    float cx = 0, cy = 0;
    for (int k = 0; k < 5; ++k) {
        cx += p[3 * k] / 5.0f;
        cy += p[3 * k + 1] / 5.0f;
    }
    bool centre = false;
    for (const SubdivPoint& q : subdivWeldedPoints(out))
        centre = centre || (std::fabs(q[0] - cx) < 1e-6f && std::fabs(q[1] - cy) < 1e-6f);
    EXPECT_TRUE(centre);
    EXPECT_EQ(MeshSubdivision::findLargePolygonGrouping(d, 4).triangleCount, 10u);
    EXPECT_EQ(MeshSubdivision::findLargePolygonGrouping(d, 1000).firstIndex, 3000u);
    // Back to the original polygon's first triangle, once the level is shown.
    uint32_t origin = 99;
    EXPECT_FALSE(MeshSubdivision::polyGroupOriginStartTriangle(d, 4, origin));
    d.appliedLevel = 1;
    for (const auto& [triangle, expected] : {std::pair{4u, 0u}, std::pair{12u, 3u}}) {
        ASSERT_TRUE(MeshSubdivision::polyGroupOriginStartTriangle(d, triangle, origin)) << triangle;
        EXPECT_EQ(origin, expected) << triangle;
    }
    EXPECT_FALSE(MeshSubdivision::polyGroupOriginStartTriangle(d, 1000, origin));
}

TEST(MeshSubdivision, UnsoundInputIsRefusedAndKeepsThePreviousResult)
{
    static const float nan = std::numeric_limits<float>::quiet_NaN();
    using Spoil = void (*)(MeshSubdivisionDescriptor&, Mesh&);
    const struct {
        const char* name;
        Spoil spoil;
        const char* message;
    } cases[] = {
        {"index past the vertices", [](MeshSubdivisionDescriptor&, Mesh& m) { m.indices[4] = 99; }, "past 4 vertices"},
        {"NaN position", [](MeshSubdivisionDescriptor&, Mesh& m) { m.attrib(Mesh::AttribPosition)[5] = nan; },
         "not finite"},
        {"group outside", [](MeshSubdivisionDescriptor&, Mesh& m) { m.polyGroups[0].triangleCount = 7; },
         "lies outside the mesh"},
        {"group not on a triangle", [](MeshSubdivisionDescriptor&, Mesh& m) { m.polyGroups[0].firstIndex = 1; },
         "lies outside the mesh"},
        {"material range outside",
         [](MeshSubdivisionDescriptor& d, Mesh&) { d.originalRanges.push_back(SubMeshIndexRange{3, 6, 0, 0}); },
         "material range"},
        {"partial triangle", [](MeshSubdivisionDescriptor&, Mesh& m) { m.indexCount = 5; }, "not a triangle list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshSubdivisionDescriptor d;
        ASSERT_TRUE(subdivRun(d, subdivMakeQuad(), 1));
        const SmartReference<Mesh> before = d.fullSubdivisionMesh;
        SmartReference<Mesh> bad = subdivMakeQuad();
        c.spoil(d, *bad);
        SubdivLogWatch log;
        EXPECT_FALSE(subdivRun(d, bad, 2));
        EXPECT_TRUE(log.contains(c.message));
        EXPECT_EQ(d.fullSubdivisionMesh.get(), before.get());
        EXPECT_EQ(d.generatedLevel, 1);
    }
    MeshSubdivisionDescriptor d;
    SubdivLogWatch log;
    EXPECT_FALSE(subdivRun(d, subdivMakeQuad(), 0));
    EXPECT_TRUE(log.contains("requested subdiv level == 0"));
    EXPECT_FALSE(subdivRun(d, subdivMakeQuad(), 1, 2));  // PN triangles are not built here
    EXPECT_EQ(d.fullSubdivisionMesh.get(), nullptr);
}

TEST(MeshSubdivision, TriangleBudgetIsCountedIn64Bits)
{
    // 24 corners × 4^15 quads × 6 indices wraps a u32 product; it must be refused
    // before anything is allocated.
    MeshSubdivisionDescriptor d;
    SubdivLogWatch log;
    EXPECT_FALSE(subdivRun(d, subdivMakeCube(), 16));
    EXPECT_TRUE(log.contains("unsafe triangle count"));
    EXPECT_FALSE(MeshSubdivision::checkFeasible(uint64_t(1) << 32, 4));
    EXPECT_TRUE(MeshSubdivision::checkFeasible(6000, 1000));
}

TEST(MeshSubdivision, TheBudgetCountsTheCatmullClarkRefreshTables)
{
    // The cube at levels 1 to 6 (24 × 4^(level - 1) quads): what its kept refinement
    // tables really hold stays within what the budget counts for them.
    for (int32_t level = 1; level <= 6; ++level) {
        MeshSubdivisionDescriptor built;
        ASSERT_TRUE(subdivRun(built, subdivMakeCube(), level));
        const auto* adaptive = dynamic_cast<const AdaptiveMesh*>(built.adaptiveMesh.get());
        ASSERT_TRUE(adaptive);
        EXPECT_LE(adaptive->smoothLayout.memoryUse(),
                  (uint64_t(24) << (2 * (level - 1))) * MeshSubdivision::kCatmullClarkTableBytesPerQuad)
            << level;
    }
    const uint64_t quads = 24 * 1024;

    // A budget the mesh fits alone but not with its tables: "Regular" (no tables) is
    // built, "Catmull-Clark" refused with its size, and its last level kept.
    struct BudgetGuard {
        ~BudgetGuard() { MeshSubdivision::memoryBudgetOverride = 0; }
    } guard;
    const uint64_t alone = MeshSubdivision::estimatedBytes(6 * quads, false);
    const uint64_t withTables = MeshSubdivision::estimatedBytes(6 * quads, true);
    ASSERT_EQ(withTables - alone, quads * MeshSubdivision::kCatmullClarkTableBytesPerQuad);
    MeshSubdivision::memoryBudgetOverride = (alone + withTables) / 2;
    MeshSubdivisionDescriptor regular;
    EXPECT_TRUE(subdivRun(regular, subdivMakeCube(), 6, 1));
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(subdivRun(d, subdivMakeCube(), 5));
    const SmartReference<Mesh> before = d.fullSubdivisionMesh;
    SubdivLogWatch log;
    EXPECT_FALSE(subdivRun(d, subdivMakeCube(), 6));
    char size[64];
    std::snprintf(size, sizeof size, "about %.1f MB with its refresh tables", double(withTables) / double(1 << 20));
    EXPECT_TRUE(log.contains("unsafe triangle count 49152 at level 6")) << size;
    EXPECT_TRUE(log.contains(size)) << size;
    EXPECT_EQ(d.fullSubdivisionMesh.get(), before.get());
    EXPECT_EQ(d.generatedLevel, 5);
}

TEST(MeshSubdivision, LaterLevelsOfTheRefreshTablesAreAllQuadsWithoutPolygonTables)
{
    // Every step after the first refines the previous step's sub-quads: polygon p is
    // corners 4p .. 4p + 3, so the kept step has no first-corner or corner-count table
    // and its incident corners take a byte each; the first step keeps its polygons.
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(subdivRun(d, subdivMakeCube(), 4));
    const auto* adaptive = dynamic_cast<const AdaptiveMesh*>(d.adaptiveMesh.get());
    ASSERT_TRUE(adaptive);
    const std::vector<CatmullClarkLayout::Step>& steps = adaptive->smoothLayout.steps;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_FALSE(steps[0].level.allQuads);
    EXPECT_EQ(steps[0].level.polygonSize.size(), 6u);
    EXPECT_EQ(steps[0].level.position.incidenceCorner.size(), 24u);
    uint64_t quadTables = 0;
    for (size_t i = 1; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const SubDivLevel& level = steps[i].level;
        EXPECT_TRUE(level.allQuads);
        EXPECT_TRUE(level.polygonFirst.empty());
        EXPECT_TRUE(level.polygonSize.empty());
        EXPECT_TRUE(level.position.incidenceCorner.empty());
        EXPECT_EQ(level.polygonCount(), 24u << (2 * (i - 1)));
        EXPECT_EQ(level.position.incidenceQuadCorner.size(), size_t(4) * level.polygonCount());
        quadTables += level.position.incidenceQuadCorner.capacity();
    }
    // 1,536 output quads: about 38 bytes a quad, where word corners and both polygon
    // tables on every step held about 44.
    EXPECT_LE(adaptive->smoothLayout.memoryUse(), uint64_t(1536) * 40) << quadTables;

    // A refresh from the unposed base through the all-quads steps gives the mesh the
    // subdivision built, bit for bit.
    const SmartReference<Mesh> base = subdivMakeCube();
    Mesh& full = *d.fullSubdivisionMesh;
    const uint32_t stride = full.components(Mesh::AttribPosition);
    const std::vector<float> built(full.attrib(Mesh::AttribPosition),
                                   full.attrib(Mesh::AttribPosition) + size_t(stride) * full.vertexCount);
    std::fill(full.attrib(Mesh::AttribPosition), full.attrib(Mesh::AttribPosition) + built.size(), 0.0f);
    ASSERT_TRUE(adaptive->smoothLayout.refresh(base->attrib(Mesh::AttribPosition), base->components(Mesh::AttribPosition),
                                               base->vertexCount, full));
    for (size_t i = 0; i < built.size(); ++i)
        ASSERT_EQ(full.attrib(Mesh::AttribPosition)[i], built[i]) << i;
}

#if defined(__SANITIZE_ADDRESS__)
#define SUBDIV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUBDIV_TEST_ASAN 1
#endif
#endif

// In a forked child: limits the address space to what the process holds plus
// `extra` bytes, as prlimit --as does.
void subdivLimitAddressSpace(unsigned long long extra)
{
    unsigned long long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%llu", &pages) != 1)
        std::_Exit(10);
    std::fclose(statm);
    const rlim_t limit = rlim_t(pages * (unsigned long long)sysconf(_SC_PAGE_SIZE) + extra);
    const struct rlimit as = {limit, limit};
    if (setrlimit(RLIMIT_AS, &as) != 0)
        std::_Exit(11);
}

TEST(MeshSubdivisionDeathTest, UnderAnAddressSpaceLimitALevelTooLargeEndsInAWarning)
{
#ifdef SUBDIV_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#else
    // A 1024-valent fan of separate triangles at level 7: 12.6 M quads, some 3.5 GB, which
    // a quarter of this machine's memory may allow. In a child limited to 128 MB more
    // address space than it holds (as prlimit --as does), the budget follows the limit
    // and refuses the level; with the budget lifted, the build runs out of memory part
    // way and refuses it too. Either way the previous level stays and nothing crashes.
    std::vector<float> apex = {0, 0, 1};
    std::vector<uint32_t> apexIndices;
    for (uint32_t k = 0; k < 1024; ++k) {
        const float a = 6.2831853f * (float)k / 1024.0f;
        apex.insert(apex.end(), {std::cos(a), std::sin(a), 0.0f});
        apexIndices.insert(apexIndices.end(), {0, 1 + k, 1 + (k + 1) % 1024});
    }
    const SmartReference<Mesh> fan = subdivMakeMesh(apex, apexIndices, {});
    const auto sweep = [&fan] {
        subdivLimitAddressSpace(128ull << 20);
        int failures = 0;
        for (const uint64_t budget : {uint64_t(0), uint64_t(1) << 40}) {
            MeshSubdivision::memoryBudgetOverride = budget;
            MeshSubdivisionDescriptor d;
            if (!subdivRun(d, fan, 1))
                std::_Exit(12);
            const SmartReference<Mesh> before = d.fullSubdivisionMesh;
            SubdivLogWatch log;
            const char* expected = budget == 0 ? "MB allowed" : "out of memory at level 7";
            if (subdivRun(d, fan, 7) || !log.contains(expected) || d.fullSubdivisionMesh.get() != before.get() ||
                d.generatedLevel != 1) {
                std::fprintf(stderr, "with budget %llu: no \"%s\" refusal\n", (unsigned long long)budget, expected);
                ++failures;
            }
        }
        std::_Exit(failures);
    };
    EXPECT_EXIT(sweep(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(MeshSubdivisionDeathTest, UnderAnAddressSpaceLimitAReductionThatDoesNotFitIsRefused)
{
#ifdef SUBDIV_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#else
    // The level fits; the reduced copy built on top of it does not. In a child limited
    // to half the bytes that copy's arrays take, the reduction must be refused with a
    // warning, leave the descriptor's groups and ranges as they were, and not crash.
    const auto sweep = [] {
        // Every large block straight from the system and back on free, so the address
        // space follows what is alive (the default threshold moves with use).
        mallopt(M_MMAP_THRESHOLD, 16 << 10);
        MeshSubdivisionDescriptor d;
        if (!subdivRun(d, subdivMakeCube(), 6))
            std::_Exit(12);
        d.reduction = 1;
        uint64_t bytes = 0;
        {
            const SmartReference<Mesh> shown = MeshSubdivision::createReducedMesh(d);
            if (!shown || shown.get() == d.fullSubdivisionMesh.get())
                std::_Exit(13);
            bytes = 4ull * (shown->indexCount + shown->wireframeIndexCount);
            for (uint32_t slot = 0; slot < Mesh::kAttribSlots; ++slot)
                bytes += 4ull * shown->components(slot) * shown->vertexCount;
        }
        if (bytes < (1u << 20))
            std::_Exit(14);  // too small a copy to tell a limit from the heap's slack
        const std::vector<SubMeshIndexRange> ranges = d.reducedRanges;
        const size_t groups = d.polygonGroups.size();
        d.reduction = 2;  // another reduction, so a kept result cannot pass for a new one
        subdivLimitAddressSpace(bytes / 2);
        SubdivLogWatch log;
        int failures = 0;
        if (MeshSubdivision::createReducedMesh(d)) {
            std::fprintf(stderr, "a reduced mesh of %llu bytes was built within %llu\n",
                         (unsigned long long)bytes, (unsigned long long)bytes / 2);
            ++failures;
        }
        if (!log.contains("out of memory at reduction 2")) {
            std::fprintf(stderr, "no \"out of memory\" warning\n");
            ++failures;
        }
        if (d.polygonGroups.size() != groups || d.reducedRanges.size() != ranges.size() ||
            (!ranges.empty() && d.reducedRanges[0].indexCount != ranges[0].indexCount)) {
            std::fprintf(stderr, "the refused reduction changed the descriptor\n");
            ++failures;
        }
        std::_Exit(failures);
    };
    EXPECT_EXIT(sweep(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(MeshSubdivisionDeathTest, UnderAnAddressSpaceLimitTangentFramesThatDoNotFitRefuseTheLevel)
{
#ifdef SUBDIV_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#else
    // The cube at level 6 takes frames freely; in a child limited to a quarter of the
    // frames' bytes it must answer false with a warning and keep no frame slot that
    // names components without an array (the buffer upload would read it).
    const auto sweep = [] {
        mallopt(M_MMAP_THRESHOLD, 16 << 10);  // large blocks follow what is alive
        int failures = 0;
        for (const bool limited : {false, true}) {
            MeshSubdivisionDescriptor d;
            if (!subdivRun(d, subdivMakeCube(), 6))
                std::_Exit(12);
            const SmartReference<Mesh> full = d.fullSubdivisionMesh;
            if (!full->attrib(Mesh::AttribNormal) || !full->attrib(Mesh::AttribTexCoord))
                std::_Exit(13);
            if (limited)
                subdivLimitAddressSpace(6ull * sizeof(float) * full->vertexCount / 4);
            SubdivLogWatch log;
            const bool framed = MeshSubdivision::generateTangentFrames(d, 0);
            const Mesh& out = *d.fullSubdivisionMesh;
            const bool slots = out.components(Mesh::AttribTangent) == 3 && out.attrib(Mesh::AttribTangent) &&
                               out.components(Mesh::AttribBitangent) == 3 && out.attrib(Mesh::AttribBitangent);
            const bool noSlots = out.components(Mesh::AttribTangent) == 0 && out.components(Mesh::AttribBitangent) == 0;
            const bool ok = limited ? !framed && noSlots && log.contains("out of memory for the tangent frames at level 6")
                                    : framed && slots;
            if (!ok) {
                std::fprintf(stderr, "limited %d: framed %d, slots %d, none %d\n", limited, framed, slots, noSlots);
                ++failures;
            }
        }
        std::_Exit(failures);
    };
    EXPECT_EXIT(sweep(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(MeshSubdivision, AwkwardTopologiesStayFinite)
{
    // Three quads on one edge, a duplicated face, a bowtie vertex, an isolated
    // vertex, a sliver welded to a line and a 1024-valent apex: none crashes and
    // every output position is finite.
    std::vector<float> apex = {0, 0, 1};
    std::vector<uint32_t> apexIndices;
    for (uint32_t k = 0; k < 1024; ++k) {
        const float a = 6.2831853f * (float)k / 1024.0f;
        apex.insert(apex.end(), {std::cos(a), std::sin(a), 0.0f});
        apexIndices.insert(apexIndices.end(), {0, 1 + k, 1 + (k + 1) % 1024});
    }
    const struct {
        const char* name;
        SmartReference<Mesh> mesh;
    } cases[] = {
        {"three quads on one edge",
         subdivMakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, -1, 1, 1, -1},
                        {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2, 1, 6, 7, 1, 7, 2}, {{0, 2}, {6, 2}, {12, 2}})},
        {"duplicate face", subdivMakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 2}, {})},
        {"quad doubled with vertices of its own",
         subdivMakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                        {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, {{0, 2}, {6, 2}},
                        {0, 0, 1, 0, 1, 1, 0, 1, 2, 0, 3, 0, 3, 1, 2, 1})},
        {"bowtie", subdivMakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0, -1, -1, 0}, {0, 1, 2, 0, 3, 4}, {{0, 2}})},
        {"isolated vertex and sliver",
         subdivMakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 9, 1, 0, 0}, {0, 1, 2, 0, 1, 4}, {})},
        {"valence 1024", subdivMakeMesh(apex, apexIndices, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshSubdivisionDescriptor d;
        ASSERT_TRUE(subdivRun(d, c.mesh, 2));
        const Mesh& out = *d.fullSubdivisionMesh;
        for (uint32_t i = 0; i < 3 * out.vertexCount; ++i)
            ASSERT_TRUE(std::isfinite(out.attrib(Mesh::AttribPosition)[i]));
        for (uint32_t i = 0; i < out.indexCount; ++i)
            ASSERT_LT(out.indices[i], out.vertexCount);
    }
    // A mesh of slivers only has nothing to subdivide.
    MeshSubdivisionDescriptor d;
    EXPECT_FALSE(subdivRun(d, subdivMakeMesh({0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 1, 2}, {}), 1));
}

TEST(WireframeSubdivision, PolygonIndicesFollowTheOutline)
{
    const struct {
        const char* name;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> outline;
    } cases[] = {
        {"triangle", {4, 5, 6}, {4, 5, 6}},
        {"quad", {0, 1, 2, 0, 2, 3}, {0, 1, 2, 3}},
        {"pentagon fan", {0, 1, 2, 0, 2, 3, 0, 3, 4}, {0, 1, 2, 3, 4}},
        {"strip", {0, 1, 2, 2, 1, 3, 2, 3, 4}, {0, 1, 3, 4, 2}},
        {"apart", {0, 1, 2, 3, 4, 5}, {}},
        {"bowtie", {0, 1, 2, 0, 3, 4}, {}},
        {"degenerate", {0, 1, 1, 0, 1, 2}, {}},
        {"same direction twice", {0, 1, 2, 0, 1, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> corners = {77};
        const uint32_t n = WireframeSubdivision::getPolygonIndices(corners, c.indices.data(), 0,
                                                                   (uint32_t)c.indices.size() / 3, false);
        EXPECT_EQ(n, (uint32_t)c.outline.size());
        EXPECT_EQ(corners, c.outline);
    }
    SubdivLogWatch log;
    std::vector<uint32_t> corners;
    const uint32_t apart[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(WireframeSubdivision::getPolygonIndices(corners, apart, 0, 2, true), 0u);
    EXPECT_TRUE(log.contains("WireframeSubdivision::getPolygonIndices"));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST(WireframeSubdivision, PolygonsComeBackFromTheWireframe)
{
    // A pentagon fan and a quad stored without polygon groups; the wireframe draws
    // their outlines only, so the diagonals are no polygon edges.
    std::vector<float> p;
    for (int k = 0; k < 5; ++k)
        p.insert(p.end(), {std::cos(1.2566371f * (float)k), std::sin(1.2566371f * (float)k), 0.0f});
    p.insert(p.end(), {3, 0, 0, 4, 0, 0, 4, 1, 0, 3, 1, 0});
    SmartReference<Mesh> mesh = subdivMakeMesh(p, {0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 6, 7, 5, 7, 8}, {});
    const std::vector<uint32_t> lines = {0, 1, 1, 2, 2, 3, 3, 4, 4, 0, 5, 6, 6, 7, 7, 8, 8, 5};
    std::memcpy(mesh->allocWireframeIndices((uint32_t)lines.size()), lines.data(), lines.size() * 4);
    const std::vector<Mesh::PolyGroup> groups = WireframeSubdivision::groupsFromWireframe(*mesh);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].firstIndex, 0u);
    EXPECT_EQ(groups[0].triangleCount, 3u);
    EXPECT_EQ(groups[1].firstIndex, 9u);
    EXPECT_EQ(groups[1].triangleCount, 2u);

    // Subdivision uses them: five plus four sub-quads rather than 5 × 3.
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(subdivRun(d, mesh, 1));
    EXPECT_EQ(d.fullSubdivisionMesh->indexCount, (5u + 4u) * 6u);

    // With the diagonals drawn too, every triangle stays a polygon.
    const std::vector<uint32_t> all = {0, 1, 1, 2, 2, 0, 0, 2, 2, 3, 3, 0, 0, 3, 3, 4, 4, 0, 5, 7};
    std::memcpy(mesh->allocWireframeIndices((uint32_t)all.size()), all.data(), all.size() * 4);
    EXPECT_TRUE(WireframeSubdivision::groupsFromWireframe(*mesh).empty());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST(CatmullClarkSubdivision, HardEdgesSplitAndPin)
{
    // The cube's faces have flat normals, so with split hard edges every face is an
    // open quad of its own; sharp hard edges pin their vertices as well.
    const struct {
        const char* name;
        bool split, sharp;
        bool cornerStays;
        size_t points;
    } cases[] = {
        {"welded", false, false, false, 26},
        {"split", true, false, false, 42},  // shared edge midpoints coincide, the corners do not
        {"split and sharp", true, true, true, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshSubdivisionDescriptor d;
        d.saveEdges = c.split;
        d.sharpEdges = c.sharp;
        d.sharpenCorners = false;
        ASSERT_TRUE(subdivRun(d, subdivMakeCube(), 1));
        const std::set<SubdivPoint> points = subdivWeldedPoints(*d.fullSubdivisionMesh);
        EXPECT_EQ(points.size(), c.points);
        EXPECT_EQ(points.count(SubdivPoint{1.0f, 1.0f, 1.0f}), c.cornerStays ? 1u : 0u);
        EXPECT_EQ(points.count(SubdivPoint{1.0f, 1.0f, 0.0f}), c.split ? 1u : 0u);  // border edge: the midpoint
    }
}

}  // namespace
}  // namespace qorv
