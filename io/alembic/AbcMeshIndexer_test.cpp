#include "io/alembic/AbcMeshIndexer.h"

#include "io/alembic/AbcTestFiles.h"

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::abc {
namespace {

PolyMeshSample cube() {
    PolyMeshSample s;
    s.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    s.faceCounts = {4, 4, 4, 4, 4, 4};
    s.faceIndices = {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7};
    return s;
}

IndexedMesh build(const PolyMeshSample& sample, const std::vector<std::vector<int32_t>>& faceSets = {},
                  TopologyVariance variance = TopologyVariance::Constant) {
    MeshInput input;
    EXPECT_TRUE(prepareMeshInput(sample, variance, faceSets, input));
    IndexedMesh mesh;
    indexMesh(input, mesh);
    return mesh;
}

TEST(AbcMeshIndexer, CubeWeldsByPointOrByCorner) {
    const struct {
        const char* name;
        size_t normals;  // normal entries: 8 per point, 24 per corner
        size_t vertices;
    } cases[] = {{"per-point normals", 8, 8}, {"per-corner normals", 24, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PolyMeshSample s = cube();
        for (size_t i = 0; i < c.normals; ++i)
            s.normals.insert(s.normals.end(), {0.0f, 0.0f, 1.0f});
        const IndexedMesh mesh = build(s);
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
        EXPECT_EQ(mesh.triangles.size(), 36u);
        EXPECT_EQ(mesh.polyGroups.size() / 2, 6u);
        EXPECT_EQ(mesh.outlines.size(), 48u);
        EXPECT_EQ(mesh.droppedFaces, 0u);
        ASSERT_EQ(mesh.sections.size(), 1u);
        EXPECT_EQ(mesh.sections[0].indexCount, 36u);
        EXPECT_FLOAT_EQ(mesh.radius, std::sqrt(3.0f));
        // The map back to the source: every vertex names a point of the cube.
        for (const CornerRecord& v : mesh.vertices)
            EXPECT_LT(v.sourcePoint, 8u);
    }
}

// Corner numbers after the reversal: c0 = point 3, c1 = point 2, c2 = point 1, c3 = point 0.
TEST(AbcMeshIndexer, QuadsSplitAlongTheShorterDiagonal) {
    const struct {
        const char* name;
        std::vector<float> points;
        std::vector<uint32_t> triangles;
    } cases[] = {
        {"square: a tie splits along 1-3", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 3, 1, 2, 3}},
        {"0-2 longer", {0, 0, 0, 3, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 3, 1, 2, 3}},
        {"1-3 longer", {-2, -2, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}},
    };
    for (const auto& c : cases) {
        PolyMeshSample s;
        s.positions = c.points;
        s.faceCounts = {4};
        s.faceIndices = {0, 1, 2, 3};
        const IndexedMesh mesh = build(s);
        EXPECT_EQ(mesh.triangles, c.triangles) << c.name;
        EXPECT_EQ(mesh.vertices[0].sourcePoint, 3u) << c.name;
    }
}

// Face sets are numbered by child position: with children [B, A], B's faces are 0 and
// A's are 1, and sections come out sorted by that number; faces in no set join 0.
TEST(AbcMeshIndexer, FaceSetSectionsAndPolyGroupsFollowTheirFaces) {
    PolyMeshSample s;
    s.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0};
    s.faceCounts = {4, 3, 3};
    s.faceIndices = {0, 1, 2, 3, 1, 4, 5, 1, 5, 2};
    const std::vector<int32_t> setB = {1}, setA = {0};
    const IndexedMesh mesh = build(s, {setB, setA});
    ASSERT_EQ(mesh.sections.size(), 2u);
    // Number 0: face 1 (in B) and face 2 (in no set); number 1: the quad, face 0 (in A).
    EXPECT_EQ(mesh.sections[0].material, 0u);
    EXPECT_EQ(mesh.sections[0].firstIndex, 0u);
    EXPECT_EQ(mesh.sections[0].indexCount, 6u);
    EXPECT_EQ(mesh.sections[0].wireIndexCount, 12u);
    EXPECT_EQ(mesh.sections[1].material, 1u);
    EXPECT_EQ(mesh.sections[1].firstIndex, 6u);
    EXPECT_EQ(mesh.sections[1].indexCount, 6u);
    EXPECT_EQ(mesh.sections[1].firstWireIndex, 12u);
    // The quad's poly group moved with its triangles.
    ASSERT_EQ(mesh.polyGroups.size(), 2u);
    EXPECT_EQ(mesh.polyGroups[0], 6u);
    // Face 1 (points 1, 4, 5) reversed starts at point 5.
    EXPECT_EQ(mesh.vertices[mesh.triangles[0]].sourcePoint, 5u);
}

// Every corner is checked, not only the last: a face naming a missing point, normal or
// UV is dropped and the rest of the mesh stays.
TEST(AbcMeshIndexer, FacesWithBadIndicesAreDropped) {
    const struct {
        const char* name;
        void (*damage)(PolyMeshSample&);
        uint32_t dropped;
    } cases[] = {
        {"point past the positions in a first corner", [](PolyMeshSample& s) { s.faceIndices[0] = 8; }, 1},
        {"negative point", [](PolyMeshSample& s) { s.faceIndices[5] = -1; }, 1},
        {"per-point normals short of a point", [](PolyMeshSample& s) {
             s.normals.assign(7 * 3, 0.5f);  // point 7 has none: both faces using it drop
         }, 3},
        {"per-corner UVs indexed past their values", [](PolyMeshSample& s) {
             s.uvs = {0, 0, 1, 1};
             s.uvIndices.assign(24, 0);
             s.uvIndices[23] = 2;
         }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PolyMeshSample s = cube();
        c.damage(s);
        const IndexedMesh mesh = build(s);
        EXPECT_EQ(mesh.droppedFaces, c.dropped);
        EXPECT_EQ(mesh.triangles.size(), (6 - c.dropped) * 6u);
        EXPECT_EQ(mesh.outlines.size(), (6 - c.dropped) * 8u);
    }
}

TEST(AbcMeshIndexer, FacesOfOneOrTwoCornersGiveOutlinesOnly) {
    PolyMeshSample s;
    s.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    s.faceCounts = {1, 2, 3, 0};
    s.faceIndices = {0, 0, 1, 0, 1, 2};
    const IndexedMesh mesh = build(s);
    EXPECT_EQ(mesh.triangles.size(), 3u);
    EXPECT_EQ(mesh.outlines.size(), 2u + 4u + 6u);
    EXPECT_EQ(mesh.droppedFaces, 0u);
}

TEST(AbcMeshIndexer, ParametersDecideWeldingAndResizingMeshesDropThem) {
    PolyMeshSample s;
    s.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    s.faceCounts = {3, 3};
    s.faceIndices = {0, 1, 2, 0, 2, 3};
    const struct {
        const char* name;
        std::vector<float> uvs;
        TopologyVariance variance;
        size_t vertices;
        bool hasUVs;
    } cases[] = {
        {"per-point UVs weld shared points", {0, 0, 1, 0, 1, 1, 0, 1}, TopologyVariance::Constant, 4, true},
        // Point 0 has two UVs, (0, 0) and (0.5, 0); point 2 has (1, 1) in both faces.
        {"per-corner UVs split a point where they differ", {0, 0, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0, 1},
         TopologyVariance::Constant, 5, true},
        {"a resizing mesh has no UVs", {0, 0, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0, 1}, TopologyVariance::Heterogeneous, 4,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.uvs = c.uvs;
        MeshInput input;
        ASSERT_TRUE(prepareMeshInput(s, c.variance, {}, input));
        EXPECT_EQ(input.hasUVs, c.hasUVs);
        IndexedMesh full, numbering;
        indexMesh(input, full);
        indexMesh(input, numbering, false);
        EXPECT_EQ(full.vertices.size(), c.vertices);
        // The maps alone number vertices exactly as the full build.
        ASSERT_EQ(numbering.vertices.size(), full.vertices.size());
        for (size_t i = 0; i < full.vertices.size(); ++i)
            EXPECT_EQ(std::memcmp(&numbering.vertices[i], &full.vertices[i], sizeof(CornerRecord)), 0);
        EXPECT_TRUE(numbering.triangles.empty());
    }
    PolyMeshSample empty;
    MeshInput input;
    EXPECT_FALSE(prepareMeshInput(empty, TopologyVariance::Constant, {}, input));
}

// The reference archive whose faces name a missing point converts without those faces.
TEST(AbcMeshIndexer, ReferenceMeshWithAMissingPoint) {
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    const std::vector<uint8_t> bytes = test::loadArchiveBytes(test::referenceArchives("ogawa") / "polyMesh1.abc");
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Archive archive;
    ASSERT_TRUE(archive.open(&stream)) << archive.error();
    PolyMesh mesh;
    ASSERT_TRUE(mesh.open(archive.top().child("meshy"))) << mesh.error();
    PolyMeshSample sample;
    std::string error;
    ASSERT_TRUE(mesh.readSample(0, sample, error)) << error;
    const IndexedMesh indexed = build(sample, {}, mesh.topologyVariance());
    EXPECT_GT(indexed.droppedFaces, 0u);
    EXPECT_LT(indexed.droppedFaces, sample.faceCounts.size());
    EXPECT_EQ(indexed.triangles.size() % 3, 0u);
    for (const CornerRecord& v : indexed.vertices)
        EXPECT_LT(v.sourcePoint, sample.positions.size() / 3);
}

}  // namespace
}  // namespace qorv::abc
