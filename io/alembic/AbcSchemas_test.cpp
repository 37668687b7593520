/*
 * Builds small archives in memory with OgawaWriter, opens them through Archive and checks what
 * PolyMesh and Xform read back. Groups are written from the inside out, because a parent group
 * lists the values returned when its children were written; finishArchive then closes the file
 * around the top object. The mesh cases each alter one MeshRecipe, while the transform cases apply
 * the resulting matrix to a point instead of comparing its entries. The last test reads reference
 * archives from disk and skips when their folder is absent.
 */
#include "io/alembic/AbcSchemas.h"

#include "io/alembic/OgawaTestWriter.h"
#include "io/alembic/AbcTestFiles.h"

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qorv::abc {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Keeps the buffer, the stream over it and the archive alive together for as long as a test uses
// objects from the archive. Members are destroyed in reverse order, so the archive goes before the
// stream and the bytes.
struct Opened {
    explicit Opened(std::vector<uint8_t> b) : bytes(std::move(b)), stream(bytes.data(), int64_t(bytes.size())) {
        ok = archive.open(&stream);
    }
    // Must stay declared before stream: members are initialised in declaration order, and the
    // stream takes its pointer from this vector after the argument has been moved into it.
    std::vector<uint8_t> bytes;
    MemoryReadStream stream;
    Archive archive;
    bool ok = false;
};

template <typename T>
uint64_t arraySample(OgawaWriter& w, const std::vector<T>& values) {
    return w.data(sampleBytes(values.data(), values.size() * sizeof(T)));
}

// Two samples of a mesh; each list's second sample is written only when it differs.
struct MeshRecipe {
    // A unit square: four points of x, y, z make the 12 floats the variance test expects.
    std::vector<float> points[2] = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {}};
    std::vector<int32_t> counts[2] = {{4}, {}};
    std::vector<int32_t> indices[2] = {{0, 1, 2, 3}, {}};
    // Three UV values serve four corners: the last two corners share value 2, so the index list is
    // longer than the value list.
    std::vector<float> uvs = {0, 0, 1, 0, 1, 1};
    std::vector<uint32_t> uvIndices = {0, 1, 2, 2};
};

// Writes one mesh object under the top object. In each compound the property groups come first, in
// the order of their headers, and the header block comes last, so geomHeaders and geomGroups have
// to grow in step.
std::vector<uint8_t> writeMesh(const MeshRecipe& r) {
    OgawaWriter w;
    std::vector<TestPropertyHeader> geomHeaders;
    std::vector<uint64_t> geomGroups;
    geomGroups.push_back(arrayProperty(w, "P", Pod::F32, 3, r.points, geomHeaders));
    geomGroups.push_back(arrayProperty(w, ".faceCounts", Pod::I32, 1, r.counts, geomHeaders));
    geomGroups.push_back(arrayProperty(w, ".faceIndices", Pod::I32, 1, r.indices, geomHeaders));
    // An indexed UV parameter: a compound of .vals and .indices.
    std::vector<TestPropertyHeader> uvHeaders;
    // Sizes are in bytes: the six default floats give 24 and the four indices 16.
    const uint64_t vals = arrayProperty(w, ".vals", Pod::F32, 2, r.uvs.data(), r.uvs.size() * 4, nullptr, 0, uvHeaders);
    const uint64_t idx = arrayProperty(w, ".indices", Pod::U32, 1, r.uvIndices.data(), r.uvIndices.size() * 4,
                                       nullptr, 0, uvHeaders);
    geomGroups.push_back(w.group({vals, idx, w.data(propertyHeaderBytes(uvHeaders))}));
    TestPropertyHeader uv = property("uv", PropertyType::Compound);
    // The scope sits on the compound's own header, not on .vals; the mesh test expects it back as
    // FaceVarying.
    uv.metaData = "geoScope=fvr;isGeomParam=true";
    // Added after P, .faceCounts and .faceIndices, so the fourth header describes the fourth
    // group.
    geomHeaders.push_back(uv);
    geomGroups.push_back(w.data(propertyHeaderBytes(geomHeaders)));
    const uint64_t geom = w.group(geomGroups);
    TestPropertyHeader geomHeader = property(".geom", PropertyType::Compound);
    const uint64_t props = w.group({geom, w.data(propertyHeaderBytes({geomHeader}))});
    const uint64_t mesh = w.group({props, w.data(objectHeaderBytes({}))});
    // The top object has no properties, hence the 0 in the slot where the mesh group has props.
    const uint64_t top = w.group({0, mesh, w.data(objectHeaderBytes({{"mesh", "schema=AbcGeom_PolyMesh_v1", 0xFF}}))});
    finishArchive(w, top);
    return w.bytes();
}

// The variance follows from which lists get a second sample: none gives Constant, points alone
// Homogeneous, and new counts and indices Heterogeneous.
TEST(AbcSchemas, PolyMeshSamplesAndTopologyVariance) {
    const struct {
        const char* name;
        void (*change)(MeshRecipe&);
        TopologyVariance variance;
    } cases[] = {
        {"nothing moves", [](MeshRecipe&) {}, TopologyVariance::Constant},
        {"points move", [](MeshRecipe& r) { r.points[1] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1}; },
         TopologyVariance::Homogeneous},
        {"faces change", [](MeshRecipe& r) {
             // The second sample is a triangle, so the face indices shrink from 4 to 3, which the
             // last check in the loop looks for.
             r.points[1] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
             r.counts[1] = {3};
             r.indices[1] = {0, 1, 2};
         }, TopologyVariance::Heterogeneous},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRecipe recipe;
        c.change(recipe);
        Opened f(writeMesh(recipe));
        ASSERT_TRUE(f.ok) << f.archive.error();
        PolyMesh mesh;
        ASSERT_TRUE(mesh.open(f.archive.top().child("mesh"))) << mesh.error();
        EXPECT_EQ(mesh.topologyVariance(), c.variance);
        // Two samples are reported in each case, even where the second repeats the first.
        EXPECT_EQ(mesh.numSamples(), 2u);
        EXPECT_FALSE(mesh.hasNormals());
        ASSERT_TRUE(mesh.hasUVs());
        PolyMeshSample sample;
        std::string error;
        ASSERT_TRUE(mesh.readSample(0, sample, error)) << error;
        EXPECT_EQ(sample.positions.size(), 12u);
        EXPECT_EQ(sample.faceCounts, std::vector<int32_t>{4});
        EXPECT_EQ(sample.uvScope, GeometryScope::FaceVarying);
        EXPECT_EQ(sample.uvs.size(), 6u);
        EXPECT_EQ(sample.uvIndices, (std::vector<uint32_t>{0, 1, 2, 2}));
        // The sample still holds the values of index 0 here: a read that appended instead of
        // replacing would give 7 face indices, not 3, in the triangle case.
        ASSERT_TRUE(mesh.readSample(1, sample, error)) << error;
        EXPECT_EQ(sample.faceIndices.size(), c.variance == TopologyVariance::Heterogeneous ? 3u : 4u);
    }
}

// The property types are right, so open succeeds and the counts are refused only when a sample is
// read. The counts {-1, 5} sum to 4, which matches the four face indices, so only a check of each
// single count catches them; {4, 1} sums to 5 and fails on the total.
TEST(AbcSchemas, FaceCountsThatDoNotFitAreRefused) {
    const struct { const char* name; std::vector<int32_t> counts; const char* error; } cases[] = {
        {"negative count", {-1, 5}, "counts -1 corners"},
        {"past the face indices", {4, 1}, "name 5 corners, the face indices hold 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRecipe recipe;
        recipe.counts[0] = c.counts;
        Opened f(writeMesh(recipe));
        PolyMesh mesh;
        ASSERT_TRUE(mesh.open(f.archive.top().child("mesh"))) << mesh.error();
        PolyMeshSample sample;
        std::string error;
        EXPECT_FALSE(mesh.readSample(0, sample, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Operations apply innermost last in the list: scale, then rotate, then translate.
TEST(AbcSchemas, TransformOperationsCompose) {
    // The first case traced: the point (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about z
    // to (0, 2, 0), then moved by (1, 2, 3) to (1, 4, 3). The axis (0, 0, 2) in the second case is
    // not of unit length, so its result is right only if the axis is normalised.
    const struct {
        const char* name;
        std::vector<uint8_t> ops;
        // All operations draw from this one list in turn: translate takes 3 values, rotateZ one
        // angle in degrees and scale 3, which makes 7. The "values missing" case needs 6 and has
        // 4.
        std::vector<double> vals;
        double point[3];
        double expected[3];
        // What readSample should return; open is expected to succeed even for the refused cases.
        bool ok;
    } cases[] = {
        {"translate rotateZ scale", {0x10, 0x60, 0x00}, {1, 2, 3, 90, 2, 2, 2}, {1, 0, 0}, {1, 4, 3}, true},
        {"axis rotation", {0x20}, {0, 0, 2, 90}, {1, 0, 0}, {0, 1, 0}, true},
        {"matrix", {0x30}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}, {1, 1, 1}, {6, 7, 8}, true},
        {"values missing", {0x10, 0x00}, {1, 2, 3, 4}, {0, 0, 0}, {0, 0, 0}, false},
        {"unknown operation", {0x90}, {1}, {0, 0, 0}, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OgawaWriter w;
        // All operations form one scalar sample whose extent is their number, and likewise the
        // values, so each property group below holds a single data block.
        TestPropertyHeader ops = property(".ops", PropertyType::Scalar, Pod::U8, uint32_t(c.ops.size()));
        TestPropertyHeader vals = property(".vals", PropertyType::Scalar, Pod::F64, uint32_t(c.vals.size()));
        const uint64_t opsGroup = w.group({w.data(sampleBytes(c.ops.data(), c.ops.size()))});
        const uint64_t valsGroup = w.group({w.data(sampleBytes(c.vals.data(), c.vals.size() * 8))});
        const uint64_t xform = w.group({opsGroup, valsGroup, w.data(propertyHeaderBytes({ops, vals}))});
        const uint64_t props = w.group({xform, w.data(propertyHeaderBytes({property(".xform", PropertyType::Compound)}))});
        const uint64_t object = w.group({props, w.data(objectHeaderBytes({}))});
        const uint64_t top = w.group({0, object, w.data(objectHeaderBytes({{"x", "schema=AbcGeom_Xform_v3", 0xFF}}))});
        finishArchive(w, top);
        Opened f(w.bytes());
        ASSERT_TRUE(f.ok) << f.archive.error();
        Xform transform;
        ASSERT_TRUE(transform.open(f.archive.top().child("x"))) << transform.error();
        double m[16];
        bool inherits = false;
        std::string error;
        EXPECT_EQ(transform.readSample(0, m, inherits, error), c.ok) << error;
        // No inherits property is written, and the transform then counts as inheriting. The flag
        // starts false and is checked in the refused cases too, so readSample has to set it before
        // it can fail.
        EXPECT_TRUE(inherits);
        // The refused cases come through here as well. Their point is the origin, so v comes down
        // to m[12 + j], and the expected zeros require readSample to fill the matrix even when it
        // returns false, as m starts uninitialised.
        for (int j = 0; j < 3; ++j) {
            // The point is a row vector: x, y and z pick the first three rows, and the fourth row
            // adds the translation.
            const double v = c.point[0] * m[j] + c.point[1] * m[4 + j] + c.point[2] * m[8 + j] + m[12 + j];
            EXPECT_NEAR(v, c.expected[j], 1e-12) << j;
        }
    }
}

// These archives do not come from the test writer, so a mistake shared by the writer and the
// reader would show here.
TEST(AbcSchemas, ReferenceCubeAndMesh) {
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    {
        Opened f(loadArchiveBytes(referenceArchives("ogawa") / "cube.abc"));
        ASSERT_TRUE(f.ok) << f.archive.error();
        Object cube = f.archive.top().child("cube1");
        EXPECT_TRUE(isXform(cube.header().metaData));
        Xform transform;
        ASSERT_TRUE(transform.open(cube)) << transform.error();
        EXPECT_EQ(transform.numSamples(), 3u);
        EXPECT_FALSE(transform.isConstant());
        // A matrix operation: the sample's 16 values are the matrix.
        // The header lives in its compound, which must outlive it.
        const CompoundProperty xformCompound = cube.properties().compound(".xform");
        const PropertyHeader* valsHeader = xformCompound.find(".vals");
        ASSERT_NE(valsHeader, nullptr);
        for (uint32_t i = 0; i < 3; ++i) {
            double m[16];
            bool inherits = false;
            std::string error;
            ASSERT_TRUE(transform.readSample(i, m, inherits, error)) << error;
            Sample raw;
            ASSERT_TRUE(f.archive.readSample(*valsHeader, i, raw, error));
            // Compares all 128 bytes instead of using a tolerance: a lone matrix operation has to
            // come through without any rounding.
            EXPECT_EQ(std::memcmp(m, raw.bytes.data(), sizeof(m)), 0) << i;
        }
        PolyMesh mesh;
        ASSERT_TRUE(mesh.open(cube.child("cube1Shape"))) << mesh.error();
        EXPECT_EQ(mesh.topologyVariance(), TopologyVariance::Constant);
        PolyMeshSample sample;
        std::string error;
        ASSERT_TRUE(mesh.readSample(0, sample, error)) << error;
        // A cube has 8 points of 3 floats, and 6 faces of 4 corners each.
        EXPECT_EQ(sample.positions.size(), 24u);
        EXPECT_EQ(sample.faceCounts.size(), 6u);
        EXPECT_EQ(sample.faceIndices.size(), 24u);
    }
    {
        Opened f(loadArchiveBytes(referenceArchives("ogawa") / "polyMesh1.abc"));
        ASSERT_TRUE(f.ok) << f.archive.error();
        PolyMesh mesh;
        ASSERT_TRUE(mesh.open(f.archive.top().child("meshy"))) << mesh.error();
        EXPECT_EQ(mesh.topologyVariance(), TopologyVariance::Homogeneous);
        EXPECT_TRUE(mesh.hasNormals());
        EXPECT_TRUE(mesh.hasUVs());
        PolyMeshSample sample;
        std::string error;
        ASSERT_TRUE(mesh.readSample(1, sample, error)) << error;
        EXPECT_EQ(sample.normalScope, GeometryScope::Constant);
        EXPECT_EQ(sample.uvScope, GeometryScope::FaceVarying);
        // Two floats make one UV, so this expects one value for each face corner.
        EXPECT_EQ(sample.uvs.size() / 2, sample.faceIndices.size());
        // This archive's faces name a point past its positions: the sample still reads,
        // the converter drops those faces.
        int32_t largest = 0;
        for (int32_t i : sample.faceIndices)
            largest = std::max(largest, i);
        // Point numbers run from 0 to the point count minus 1, so a largest index equal to the
        // count is already out of range.
        EXPECT_GE(size_t(largest), sample.positions.size() / 3);
    }
}

}  // namespace
}  // namespace qorv::abc
