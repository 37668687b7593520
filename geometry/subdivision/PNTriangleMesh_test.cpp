/*
 * Tessellates small meshes through MeshSubdivision::generateMesh in mode 2 and checks the result
 * against cubic patches evaluated separately, counts worked out by hand, or points read from a
 * reference file. The helpers build a mesh, run it at one level and weld the output by position;
 * the surface tests then look points up by position, not by vertex number. The refusal and refresh
 * tests use one descriptor several times and depend on the result it holds from an earlier run.
 * Surface points are compared with a small tolerance, copied corners and seam positions exactly.
 */
#include "core/Log.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/MeshSubdivision.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

using PNPoint = std::array<float, 3>;

// The byte counts come from the source vectors while the vertex count is positions.size() / 3, so
// normals must hold 3 floats per vertex and uvs 2. An empty normals or uvs leaves that attribute
// unallocated, which is how the refusal test gets a mesh without normals.
SmartReference<Mesh> pnMakeMesh(const std::vector<float>& positions, const std::vector<float>& normals,
                                const std::vector<uint32_t>& indices, const std::vector<float>& uvs = {})
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{(uint32_t)indices.size(), (uint32_t)positions.size() / 3, 0});
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions.data(), positions.size() * sizeof(float));
    if (!normals.empty())
        std::memcpy(mesh->allocAttrib(Mesh::AttribNormal, 3), normals.data(), normals.size() * sizeof(float));
    if (!uvs.empty())
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs.data(), uvs.size() * sizeof(float));
    std::memcpy(mesh->indices, indices.data(), indices.size() * sizeof(uint32_t));
    return mesh;
}

// The unit icosahedron with normals equal to its positions.
SmartReference<Mesh> pnIcosahedron()
{
    // The golden ratio, about 1.618. The corners are (±1, ±g, 0) and its cyclic shifts, each about
    // 1.902 from the origin, so one division by that length puts them on the unit sphere and lets
    // the same array serve as unit normals.
    const float g = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<float> p = {-1, g, 0, 1, g, 0, -1, -g, 0, 1, -g, 0, 0, -1, g, 0, 1, g,
                            0, -1, -g, 0, 1, -g, g, 0, -1, g, 0, 1, -g, 0, -1, -g, 0, 1};
    const float length = std::sqrt(1.0f + g * g);
    for (float& x : p)
        x /= length;
    const std::vector<uint32_t> faces = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,
                                         11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8,
                                         3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    return pnMakeMesh(p, p, faces);
}

// Sets just these fields before the run, so a test can fill originalRanges beforehand or run one
// descriptor again over its earlier result. The sampling density comes from pnTessellation: level
// 3 gives 4 segments per edge and 16 sub-triangles per base triangle.
bool pnRun(MeshSubdivisionDescriptor& d, const SmartReference<Mesh>& mesh, int32_t level, float smoothing = 1.0f)
{
    d.originalMesh = mesh;
    d.mode = 2;
    d.requestedLevel = 1;
    d.pnTessellation = level;
    d.pnSmoothing = smoothing;
    return MeshSubdivision::generateMesh(d);
}

// Point-normal triangles in their classic form (unit normals), as the reference.
PNPoint pnReferencePoint(const float* P[3], const float* N[3], float u, float v, float w, bool flat)
{
    // The point a third of the way from corner i to j, dropped onto the tangent plane at i. For i
    // = (1,0,0) with normal (0.6,0,0.8) and j at the origin, d is -0.6 and the result is (2.36, 0,
    // 0.48) / 3, where the flat point would be (2,0,0) / 3. The formula holds for unit normals; a
    // zero normal gives the flat point by itself.
    auto edgePoint = [&](int i, int j, float* out) {
        const float d = (P[j][0] - P[i][0]) * N[i][0] + (P[j][1] - P[i][1]) * N[i][1] + (P[j][2] - P[i][2]) * N[i][2];
        for (int a = 0; a < 3; ++a)
            out[a] = (2.0f * P[i][a] + P[j][a] - (flat ? 0.0f : d) * N[i][a]) / 3.0f;
    };
    float b[6][3];
    // Each pair names the near corner first. The order is tied to the weights below: b[0] is near
    // corner 0 on edge 0-1 and goes with u * u * v, b[4] is near corner 2 on edge 2-0 and goes
    // with u * w * w.
    const int pairs[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
    for (int e = 0; e < 6; ++e)
        edgePoint(pairs[e][0], pairs[e][1], b[e]);
    PNPoint out;
    for (int a = 0; a < 3; ++a) {
        // E is the mean of the edge points and V the centroid; the centre point goes half of E - V
        // beyond E. With flat edge points E equals V, so the centre is the centroid and the patch
        // stays in the triangle's plane.
        const float E = (b[0][a] + b[1][a] + b[2][a] + b[3][a] + b[4][a] + b[5][a]) / 6.0f;
        const float V = (P[0][a] + P[1][a] + P[2][a]) / 3.0f;
        const float c = E + (E - V) * 0.5f;
        out[a] = P[0][a] * u * u * u + P[1][a] * v * v * v + P[2][a] * w * w * w + 6.0f * c * u * v * w +
                 3.0f * b[0][a] * u * u * v + 3.0f * b[1][a] * u * v * v + 3.0f * b[2][a] * v * v * w +
                 3.0f * b[3][a] * v * w * w + 3.0f * b[4][a] * u * w * w + 3.0f * b[5][a] * u * u * w;
    }
    return out;
}

// Welds by exact float equality, so two vertices merge only if they were given the very same
// position. A difference in the last bit would leave two points and raise the counts the callers
// check.
std::set<PNPoint> pnWeldedPoints(const Mesh& mesh)
{
    std::set<PNPoint> points;
    const float* p = mesh.attrib(Mesh::AttribPosition);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        points.insert(PNPoint{p[3 * v], p[3 * v + 1], p[3 * v + 2]});
    return points;
}

// At level 3 each edge gets 3 inner points and each triangle 3 interior ones: 12 corners + 30 * 3
// + 20 * 3 = 162 vertices, and 20 * 16 = 320 triangles. At level 0 there is one sub-triangle per
// triangle and the 12 corners come through unchanged.
TEST(PNTriangleMesh, IcosahedronCountsAndLevelZero)
{
    const SmartReference<Mesh> ico = pnIcosahedron();
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(pnRun(d, ico, 0));
    const Mesh& flat = *d.fullSubdivisionMesh;
    EXPECT_EQ(flat.indexCount, 60u);
    ASSERT_EQ(flat.vertexCount, 12u);
    std::set<std::array<float, 6>> base, out;
    for (uint32_t v = 0; v < 12; ++v) {
        const float* p = ico->attrib(Mesh::AttribPosition) + 3 * v;
        // The position is entered twice because the icosahedron's normals equal its positions.
        // Comparing sets leaves the order of the output vertices open.
        base.insert({p[0], p[1], p[2], p[0], p[1], p[2]});
        const float* q = flat.attrib(Mesh::AttribPosition) + 3 * v;
        const float* n = flat.attrib(Mesh::AttribNormal) + 3 * v;
        out.insert({q[0], q[1], q[2], n[0], n[1], n[2]});
    }
    EXPECT_EQ(base, out);  // exactly: corners are copied, not evaluated

    ASSERT_TRUE(pnRun(d, ico, 3));
    EXPECT_EQ(d.fullSubdivisionMesh->indexCount, 3u * 320u);
    EXPECT_EQ(d.fullSubdivisionMesh->vertexCount, 162u);  // every edge is shared by index
    EXPECT_EQ(d.fullSubdivisionMesh->wireframeIndexCount, 6u * 320u);
    ASSERT_EQ(d.subdividedRanges.size(), 1u);
    EXPECT_EQ(d.subdividedRanges[0].indexCount, 960u);

    // Two materials keep their order; each triangle became 16.
    d.originalRanges = {{0, 30, 0, 0}, {30, 30, 0, 0}};
    // Each range of 30 indices is 10 triangles, which become 160: 480 triangle indices and, at 6
    // per sub-triangle, 960 wire indices. The second range starts where the first one ends in both
    // buffers.
    ASSERT_TRUE(pnRun(d, ico, 3));
    ASSERT_EQ(d.subdividedRanges.size(), 2u);
    EXPECT_EQ(d.subdividedRanges[0], (SubMeshIndexRange{0, 480, 0, 960}));
    EXPECT_EQ(d.subdividedRanges[1], (SubMeshIndexRange{480, 480, 960, 960}));
}

TEST(PNTriangleMesh, SmoothingZeroIsFlatAndOneIsTheClassicSurface)
{
    const SmartReference<Mesh> ico = pnIcosahedron();
    const uint32_t level = 3, m = level + 1, S = m * m;
    for (float smoothing : {0.0f, 1.0f}) {
        SCOPED_TRACE(smoothing);
        MeshSubdivisionDescriptor d;
        ASSERT_TRUE(pnRun(d, ico, (int32_t)level, smoothing));
        const Mesh& out = *d.fullSubdivisionMesh;
        size_t unmatched = 0;
        for (uint32_t j = 0; j < out.indexCount / 3; ++j) {
            // With S = 16, output triangle 37 belongs to base triangle 2. If the sub-triangles of
            // different base triangles were mixed, points would be compared with the wrong patch.
            const uint32_t t = j / S;  // each base triangle's sub-triangles follow each other
            const float* P[3];
            const float* N[3];
            for (int k = 0; k < 3; ++k) {
                P[k] = ico->attrib(Mesh::AttribPosition) + 3 * ico->indices[3 * t + k];
                N[k] = ico->attrib(Mesh::AttribNormal) + 3 * ico->indices[3 * t + k];
            }
            for (int k = 0; k < 3; ++k) {
                const float* q = out.attrib(Mesh::AttribPosition) + 3 * out.indices[3 * j + k];
                bool found = false;
                for (uint32_t a = 0; a <= m && !found; ++a)
                    for (uint32_t b = 0; a + b <= m && !found; ++b) {
                        // The three weights are whole multiples of 1 / m that sum to 1; a + b <= m
                        // gives the 15 grid points of m = 4. A corner passes if it meets one of
                        // them, whichever it is, so this checks the surface and not the numbering
                        // of the points.
                        const PNPoint r = pnReferencePoint(P, N, (float)a / (float)m, (float)b / (float)m,
                                                           (float)(m - a - b) / (float)m, smoothing == 0.0f);
                        found = std::fabs(r[0] - q[0]) <= 1e-5f && std::fabs(r[1] - q[1]) <= 1e-5f &&
                                std::fabs(r[2] - q[2]) <= 1e-5f;
                    }
                unmatched += !found;
            }
        }
        EXPECT_EQ(unmatched, 0u);
    }
}

// The tessellation at level 3, welded, against numpy's classic patch in doubles over
// the icosahedron: once with the sphere's normals, once with normals tilted off the
// sphere and of length 2 (the patch must not follow their length, and the two edge
// points of an edge differ). Both point sets must match one to one within 1e-5.
TEST(PNTriangleMesh, SmoothingOneMatchesTheNumpyReference)
{
    std::ifstream in(PN_TRIANGLE_REFERENCE_PATH);
    ASSERT_TRUE(in.good()) << PN_TRIANGLE_REFERENCE_PATH;
    const SmartReference<Mesh> sphere = pnIcosahedron();
    const float* p = sphere->attrib(Mesh::AttribPosition);
    std::vector<float> positions(p, p + 36), tilted(36);
    // The fixed offset is about 0.37 long and the positions have length 1, so the doubled vectors
    // are between about 1.25 and 2.75 long. A patch that used them without normalising would miss
    // the reference.
    for (size_t i = 0; i < 36; ++i)
        tilted[i] = 2.0f * (positions[i] + std::array<float, 3>{0.3f, -0.2f, 0.1f}[i % 3]);
    const std::vector<uint32_t> faces(sphere->indices, sphere->indices + sphere->indexCount);
    const std::map<std::string, SmartReference<Mesh>> meshes = {{"sphere", sphere},
                                                                {"tilted", pnMakeMesh(positions, tilted, faces)}};
    std::string word, name;
    size_t count = 0;
    int cases = 0;
    while (in >> word >> name >> count && word == "case") {
        SCOPED_TRACE(name);
        std::vector<PNPoint> expected(count);
        for (PNPoint& q : expected)
            in >> q[0] >> q[1] >> q[2];
        // good() also fails once the end of the file is reached, so the file needs a character,
        // such as a newline, after its last number.
        ASSERT_TRUE(in.good());
        ASSERT_EQ(meshes.count(name), 1u);
        MeshSubdivisionDescriptor d;
        ASSERT_TRUE(pnRun(d, meshes.at(name), 3, 1.0f));
        const Mesh& out = *d.fullSubdivisionMesh;
        const std::set<PNPoint> points = pnWeldedPoints(out);
        EXPECT_EQ(points.size(), count);
        std::vector<bool> used(count, false);
        size_t unmatched = 0;
        // Each reference point can be used once. Together with the equal sizes checked above, this
        // makes the match one to one; the search stops at the sixth miss to keep the output short.
        for (const PNPoint& q : points) {
            size_t k = 0;
            while (k < count && (used[k] || std::fabs(expected[k][0] - q[0]) > 1e-5f ||
                                 std::fabs(expected[k][1] - q[1]) > 1e-5f || std::fabs(expected[k][2] - q[2]) > 1e-5f))
                ++k;
            if (k == count) {
                ++unmatched;
                ADD_FAILURE() << "no reference point at " << q[0] << " " << q[1] << " " << q[2];
                if (unmatched > 5)
                    break;
            } else {
                used[k] = true;
            }
        }
        EXPECT_EQ(unmatched, 0u);
        ++cases;
    }
    // Without this count an empty file or a misspelt header word would end the loop early and the
    // test would pass having compared nothing.
    EXPECT_EQ(cases, 2);
}

TEST(PNTriangleMesh, AZeroNormalKeepsItsEdgesFlat)
{
    // Corner 0 has no normal: the edge points leaving it stay on the flat triangle,
    // the others curve, and its own output normal stays zero.
    const std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<float> n = {0, 0, 0, 0.6f, 0, 0.8f, 0, 0.6f, 0.8f};
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(pnRun(d, pnMakeMesh(p, n, {0, 1, 2}), 1));
    const Mesh& out = *d.fullSubdivisionMesh;
    const float* P[3] = {&p[0], &p[3], &p[6]};
    // The zero normal needs no special case in the reference, since it makes d zero and removes
    // the correction. Level 1 samples the 3 corners and 3 edge midpoints, hence the 6 vertices
    // expected below, of which just corner 0 has a zero normal.
    const float* N[3] = {&n[0], &n[3], &n[6]};
    size_t unmatched = 0, zeroNormals = 0;
    for (uint32_t v = 0; v < out.vertexCount; ++v) {
        const float* q = out.attrib(Mesh::AttribPosition) + 3 * v;
        const float* qn = out.attrib(Mesh::AttribNormal) + 3 * v;
        zeroNormals += qn[0] == 0.0f && qn[1] == 0.0f && qn[2] == 0.0f;
        bool found = false;
        for (int a = 0; a <= 2 && !found; ++a)
            for (int b = 0; a + b <= 2 && !found; ++b) {
                const PNPoint r = pnReferencePoint(P, N, a / 2.0f, b / 2.0f, (2 - a - b) / 2.0f, false);
                found = std::fabs(r[0] - q[0]) <= 1e-6f && std::fabs(r[1] - q[1]) <= 1e-6f &&
                        std::fabs(r[2] - q[2]) <= 1e-6f;
            }
        unmatched += !found;
    }
    EXPECT_EQ(out.vertexCount, 6u);
    EXPECT_EQ(unmatched, 0u);
    EXPECT_EQ(zeroNormals, 1u);
}

TEST(PNTriangleMesh, SeamsKeepTheirVerticesButNotTheirOwnPositions)
{
    // Two triangles of a quad. Sharing the diagonal by index shares its points;
    // with the diagonal's vertices doubled (other UVs, tilted normals) each side
    // keeps its own, moved onto one position so no crack opens.
    const std::vector<float> p = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0};
    const std::vector<float> n = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0.6f, 0, 0.8f, 0.6f, 0, 0.8f};
    const std::vector<float> uv = {0, 0, 1, 0, 1, 1, 0, 1, 5, 5, 6, 6};
    // At level 1 the quad has 4 corners and 5 edge midpoints, 9 vertices in all. The seam doubles
    // two corners and the diagonal's midpoint, giving 12 vertices on the same 9 positions. In the
    // shared case base vertices 4 and 5 are in no triangle and must not appear in the output.
    const struct {
        const char* name;
        std::vector<uint32_t> indices;
        uint32_t vertices;
    } cases[] = {{"shared", {0, 1, 2, 0, 2, 3}, 9}, {"seam", {0, 1, 2, 4, 5, 3}, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshSubdivisionDescriptor d;
        ASSERT_TRUE(pnRun(d, pnMakeMesh(p, n, c.indices, uv), 1));
        const Mesh& out = *d.fullSubdivisionMesh;
        EXPECT_EQ(out.vertexCount, c.vertices);
        std::set<PNPoint> positions;
        for (uint32_t v = 0; v < out.vertexCount; ++v) {
            const float* q = out.attrib(Mesh::AttribPosition) + 3 * v;
            positions.insert({q[0], q[1], q[2]});
        }
        EXPECT_EQ(positions.size(), 9u);
    }
}

TEST(PNTriangleMesh, UnsuitableMeshesAndLevelsAreRefusedAndKeepTheResult)
{
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(pnRun(d, pnIcosahedron(), 1));
    const Mesh* before = d.fullSubdivisionMesh.get();
    // Marks the end of the log so far, so that the messages looked for below can come only from
    // the two refused runs.
    const uint32_t start = Log::getBufferLength(false);
    // 2^30 + 1 segments per edge would mean about 1.15e18 sub-triangles per base triangle, far
    // beyond 32-bit indices, so the run must be refused before anything of that size is allocated.
    EXPECT_FALSE(pnRun(d, pnIcosahedron(), 1 << 30));
    EXPECT_FALSE(pnRun(d, pnMakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}), 1));
    EXPECT_EQ(d.fullSubdivisionMesh.get(), before);
    std::string log;
    Log::getBuffer(log, false);
    log = log.substr(std::min<size_t>(start, log.size()));
    EXPECT_NE(log.find("unsafe triangle count"), std::string::npos);
    EXPECT_NE(log.find("no normals"), std::string::npos);
}

// A posed original is sampled again in place: the same mesh, equal to tessellating the
// posed original anew (positions, normals, texture coordinates); an original that is not
// the one sampled, another mode or no PN result is refused and changes nothing.
TEST(PNTriangleMesh, APosedOriginalIsSampledAgainInPlace)
{
    const auto values = [](const Mesh& m, uint32_t slot) {
        const float* a = m.attrib(slot);
        return a ? std::vector<float>(a, a + size_t(m.vertexCount) * m.components(slot)) : std::vector<float>();
    };
    const std::vector<float> uvs(12 * 2, 0.25f);
    SmartReference<Mesh> posed = pnIcosahedron();
    std::memcpy(posed->allocAttrib(Mesh::AttribTexCoord, 2), uvs.data(), uvs.size() * sizeof(float));
    MeshSubdivisionDescriptor d;
    ASSERT_TRUE(pnRun(d, posed, 3));
    Mesh* full = d.fullSubdivisionMesh.get();
    // Stretched along x and turned a little about z, its normals following the turn.
    float* p = posed->attrib(Mesh::AttribPosition);
    float* n = posed->attrib(Mesh::AttribNormal);
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // The stretch is applied to the positions but not to the normals, which only turn and keep
    // their length. Both the refreshed and the fresh mesh read the same input, so the normals need
    // not fit the stretched shape.
    for (uint32_t v = 0; v < posed->vertexCount; ++v) {
        const float x = p[3 * v] * 2.0f, y = p[3 * v + 1];
        p[3 * v] = c * x - s * y, p[3 * v + 1] = s * x + c * y;
        const float nx = n[3 * v], ny = n[3 * v + 1];
        n[3 * v] = c * nx - s * ny, n[3 * v + 1] = s * nx + c * ny;
    }
    ASSERT_TRUE(MeshSubdivision::refreshPNMesh(d));
    EXPECT_EQ(d.fullSubdivisionMesh.get(), full) << "in place";
    MeshSubdivisionDescriptor fresh;
    ASSERT_TRUE(pnRun(fresh, posed, 3));
    for (uint32_t slot : {Mesh::AttribPosition, Mesh::AttribNormal, Mesh::AttribTexCoord}) {
        SCOPED_TRACE(slot);
        const std::vector<float> got = values(*full, slot), want = values(*fresh.fullSubdivisionMesh, slot);
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], want[k], 1e-6f) << k;
    }

    const std::vector<float> kept = values(*full, Mesh::AttribPosition);
    // The replacement has the same 12 vertices, so the refusal has to come from the mesh's
    // identity and not from its vertex count.
    d.originalMesh = pnIcosahedron();  // not the one sampled
    EXPECT_FALSE(MeshSubdivision::refreshPNMesh(d));
    d.originalMesh = posed;
    d.mode = 0;
    EXPECT_FALSE(MeshSubdivision::refreshPNMesh(d));
    d.mode = 2;
    // A second UV set the sampled mesh has no room for.
    posed->allocAttrib(Mesh::AttribTexCoordSecondary, 2);
    EXPECT_FALSE(MeshSubdivision::refreshPNMesh(d));
    d.pnMesh = nullptr;
    EXPECT_FALSE(MeshSubdivision::refreshPNMesh(d));
    // The copy was taken after the successful refresh, and the exact comparison shows that none of
    // the four refused calls wrote a position.
    EXPECT_EQ(values(*full, Mesh::AttribPosition), kept);
}

}  // namespace
}  // namespace qorv
