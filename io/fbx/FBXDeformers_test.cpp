/*
 * Checks how skin clusters and blend shapes written as FBX text come out as per-vertex data on a
 * converted mesh. Small string helpers build the records, and rig() parses them, converts geometry
 * 2 and returns the parsed scene and the mesh buffer together. Each test then asks FBXDeformers
 * for the deformers of model "M" and compares indices, weights and positions with values worked
 * out by hand. The rig has to stay alive through a test, because the object pointers used there
 * belong to its parsed document.
 */
#include "io/fbx/FBXDeformers.h"

#include "io/fbx/FBXMeshConverter.h"
#include "io/fbx/FBXTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qorv {
namespace {

using fbxtest::parseScene;

// Joins values with commas and no trailing comma, so {0, 1, 2, -4} becomes "0,1,2,-4". An empty
// vector gives an empty string.
template <typename T>
std::string deformerList(const std::vector<T>& values) {
    std::ostringstream out;
    for (size_t k = 0; k < values.size(); ++k)
        out << (k ? "," : "") << values[k];
    return out.str();
}

// The count is written as given and not derived from the text, so callers must keep it equal to
// the number of values: "1,2,1,7,3" goes with 5.
std::string array(const char* name, const std::string& values, size_t count) {
    return std::string(" ") + name + ": *" + std::to_string(count) + " {\n  a: " + values + "\n }\n";
}

// Geometry 2 on model 1 (named "M"), converted, plus a skin deformer so the buffer is filled.
struct Rig {
    std::unique_ptr<fbxtest::Parsed> parsed;
    MeshSkinBuffer buffer;
};

std::unique_ptr<Rig> rig(const std::vector<double>& points, const std::vector<int>& corners, const std::string& layers,
                         const std::string& objects, const std::string& links) {
    // The geometry is linked to model 1 and model 1 to the root (id 0). The caller's objects and
    // links are appended after these, so their ids must differ from 1 and 2.
    auto r = std::make_unique<Rig>();
    r->parsed = parseScene("Geometry: 2, \"Geometry::G\", \"Mesh\" {\n" + array("Vertices", deformerList(points), points.size()) +
                               array("PolygonVertexIndex", deformerList(corners), corners.size()) + layers +
                               "}\nModel: 1, \"Model::M\", \"Mesh\" {\n}\n" + objects,
                           "C: \"OO\",2,1\nC: \"OO\",1,0\n" + links);
    // A scene that doesn't parse gives null, which is why the tests assert on the rig before using
    // it.
    if (!r->parsed)
        return nullptr;
    r->buffer.mesh = FBXMeshConverter::loadAndIndexMeshData(r->buffer, *r->parsed->document, *r->parsed->model("M"), false);
    r->buffer.identifyUntransformedAndReusedVertices();
    return r;
}

TEST(FBXDeformers, ClusterWeightsReachEveryVertexOfAControlPoint) {
    // Two quads over the same four control points with different UVs at corners 1 and 2:
    // vertices 4 and 5 repeat control points 1 and 2 (a UV seam).
    std::string uv = " LayerElementUV: 0 {\n  MappingInformationType: \"ByPolygonVertex\"\n  ReferenceInformationType: \"Direct\"\n" +
                     array("UV", "0,0,1,0,1,1,0,1,0,0,0.5,0,0.5,1,0,1", 16) + " }\n";
    // Indexes and Weights pair up by position: 1 gets 0.25, 2 gets 1, 1 again gets 0.5, 7 gets 1
    // and 3 gets 0.
    std::string cluster = "Deformer: 21, \"SubDeformer::Bone\", \"Cluster\" {\n" + array("Indexes", "1,2,1,7,3", 5) +
                          array("Weights", "0.25,1,0.5,1,0", 5) +
                          array("TransformLink", "1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1", 16) + "}\n";
    // The second cluster has no arrays and no link from a bone, which makes it the failing case at
    // the end.
    std::string objects = "Deformer: 20, \"Deformer::Skin\", \"Skin\" {\n}\n" + cluster +
                          "Deformer: 22, \"SubDeformer::Loose\", \"Cluster\" {\n}\nModel: 30, \"Model::Bone\", \"LimbNode\" {\n}\n";
    // A negative corner closes its polygon and stands for -(value) - 1, so -4 is control point 3.
    // Cluster 21 is connected before 22, and the test relies on that order when it indexes the
    // cluster list.
    auto r = rig({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, -4, 0, 1, 2, -4}, uv, objects,
                 "C: \"OO\",20,2\nC: \"OO\",21,20\nC: \"OO\",22,20\nC: \"OO\",30,21\nC: \"OO\",30,1\n");
    ASSERT_TRUE(r);
    const FBXObject& model = *r->parsed->model("M");
    ASSERT_EQ(FBXDeformers::skins(model).size(), 1u);
    std::vector<const FBXObject*> clusters = FBXDeformers::clusters(*FBXDeformers::skins(model)[0]);
    ASSERT_EQ(clusters.size(), 2u);

    FBXSkinCluster c;
    ASSERT_TRUE(FBXDeformers::clusterVertexLinks(*clusters[0], r->buffer, c));
    EXPECT_EQ(c.link, r->parsed->model("Bone"));
    // Control point 1 listed twice sums to 0.75 on both its vertices; 2 gives 1 to both of
    // its; 7 is past the mesh and 3 has no weight.
    EXPECT_EQ(c.vertices, (std::vector<uint32_t>{1, 4, 2, 5}));
    // 0.25, 0.5 and 0.75 are exact in binary, so the sum can be compared without a tolerance.
    EXPECT_EQ(c.weights, (std::vector<float>{0.75f, 0.75f, 1.0f, 1.0f}));
    // The 16 values are stored column by column: the translation 5, 6, 7 sits in elements 12 to 14
    // and is read back as column 3.
    EXPECT_EQ(c.transformLink(0, 3), 5.0);
    EXPECT_EQ(c.transformLink(2, 3), 7.0);
    // The cluster text has no Transform array, so a default AffineD is expected.
    EXPECT_TRUE(FBXMatrices::nearlyEqual(c.transform, AffineD(), 0));

    EXPECT_FALSE(FBXDeformers::clusterVertexLinks(*clusters[1], r->buffer, c));  // not linked to a node
}

TEST(FBXDeformers, ShapeTargetsHoldExactlyTheMovedVertices) {
    // 100 control points on a fan of 98 triangles; the shape lists 12 points, 10 of them moved.
    std::vector<double> points;
    // Control point k lies at (k % 10, k / 10, 0) on a 10 by 10 grid. The division is done on
    // integers, so 24 gives (4, 2, 0).
    for (int k = 0; k < 100; ++k)
        points.insert(points.end(), {double(k % 10), double(k / 10), 0.0});
    std::vector<int> corners;
    // Triangle k joins points 0, k and k + 1, with the last one encoded as negative: k = 1 gives
    // 0, 1, -3.
    for (int k = 1; k < 99; ++k)
        corners.insert(corners.end(), {0, k, -(k + 1) - 1});
    std::vector<int> indexes;
    std::vector<double> offsets;
    for (int k = 0; k < 12; ++k) {
        // Lists points 0, 8, ..., 88. The first ten, up to 72, move by 1 in z, while 80 and 88 are
        // listed with a zero offset and must not appear in the target.
        indexes.push_back(k * 8);
        offsets.insert(offsets.end(), {0.0, 0.0, k < 10 ? 1.0 : 0.0});
    }
    indexes.push_back(500);  // past the mesh: skipped
    offsets.insert(offsets.end(), {1.0, 1.0, 1.0});
    std::string shape = "Geometry: 40, \"Geometry::Smile\", \"Shape\" {\n" + array("Indexes", deformerList(indexes), indexes.size()) +
                        array("Vertices", deformerList(offsets), offsets.size()) + "}\n";
    std::string objects = "Deformer: 20, \"Deformer::Shapes\", \"BlendShape\" {\n}\n"
                          "Deformer: 21, \"SubDeformer::A\", \"BlendShapeChannel\" {\n" + array("FullWeights", "100", 1) + "}\n"
                          "Deformer: 22, \"SubDeformer::B\", \"BlendShapeChannel\" {\n}\n" + shape;
    auto r = rig(points, corners, "", objects, "C: \"OO\",20,2\nC: \"OO\",21,20\nC: \"OO\",22,20\nC: \"OO\",40,21\nC: \"OO\",40,22\n");
    ASSERT_TRUE(r);
    // Without a UV layer no control point is split, so there is one vertex for each.
    ASSERT_EQ(r->buffer.vertexCount, 100u);
    const FBXObject& model = *r->parsed->model("M");
    ASSERT_EQ(FBXDeformers::blendShapes(model).size(), 1u);
    std::vector<FBXShapeTarget> targets;
    std::vector<FBXShapeChannel> channels = FBXDeformers::shapeChannels(*FBXDeformers::blendShapes(model)[0], r->buffer, targets);
    ASSERT_EQ(channels.size(), 2u);
    ASSERT_EQ(targets.size(), 1u);  // both channels share the one shape
    EXPECT_EQ(channels[0].targets, (std::vector<uint32_t>{0}));
    EXPECT_EQ(channels[1].targets, (std::vector<uint32_t>{0}));
    EXPECT_EQ(channels[0].fullWeights, (std::vector<double>{100}));
    const FBXShapeTarget& t = targets[0];
    ASSERT_EQ(t.vertices.size(), 10u);
    // Goes back through sourceControlPoint, so the check doesn't depend on the order of the
    // target's vertices.
    for (size_t k = 0; k < 10; ++k) {
        uint32_t v = t.vertices[k];
        uint32_t p = r->buffer.sourceControlPoint[v];
        EXPECT_EQ(p % 8, 0u);
        EXPECT_LT(p, 80u);
        // Absolute positions: the control point moved up by 1.
        EXPECT_EQ(t.positions[k * 3 + 0], float(p % 10));
        // Control point 24, for example, is expected at (4, 2, 1).
        EXPECT_EQ(t.positions[k * 3 + 1], float(p / 10));
        EXPECT_EQ(t.positions[k * 3 + 2], 1.0f);
    }
}

}  // namespace
}  // namespace qorv
