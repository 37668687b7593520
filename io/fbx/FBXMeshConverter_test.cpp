/*
 * Checks the conversion from FBX to mesh on fixture files and on small scenes written as FBX text.
 * meshScene and layer build the objects, kMeshLinks connects them, and convert parses the result
 * and runs loadAndIndexMeshData, keeping document, buffer and mesh together. The tests compare
 * exact vertex numbers, so they depend on vertices being numbered in order of first use and on
 * quads being split by the diagonal rule.
 */
#include "io/fbx/FBXMeshConverter.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "io/fbx/FBXTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace qorv {
namespace {

using fbxtest::parseFixture;
using fbxtest::parseScene;

// Joins values with commas and no trailing one, the form the text arrays need; an empty vector
// gives an empty string.
template <typename T>
std::string list(const std::vector<T>& values) {
    std::ostringstream out;
    for (size_t k = 0; k < values.size(); ++k)
        out << (k ? "," : "") << values[k];
    return out.str();
}

// A model "M" (id 1) with geometry (id 2); `layers` are extra geometry children.
std::string meshScene(const std::vector<double>& points, const std::vector<int>& corners, const std::string& layers,
                      const std::string& extraObjects = "") {
    // The array lengths after the asterisks come from the vectors, so they always match the data.
    // Corners are written raw: a test must itself end each polygon with a complemented index, such
    // as -4 for control point 3.
    return "Geometry: 2, \"Geometry::G\", \"Mesh\" {\n Vertices: *" + std::to_string(points.size()) + " {\n  a: " +
           list(points) + "\n }\n PolygonVertexIndex: *" + std::to_string(corners.size()) + " {\n  a: " +
           list(corners) + "\n }\n" + layers + "}\nModel: 1, \"Model::M\", \"Mesh\" {\n}\n" + extraObjects;
}

std::string layer(const char* kind, const char* mapping, const char* reference, const char* dataName,
                  const std::vector<double>& data, const char* indexName = nullptr, const std::vector<int>& index = {}) {
    std::string text = std::string(" ") + kind + ": 0 {\n  MappingInformationType: \"" + mapping +
                       "\"\n  ReferenceInformationType: \"" + reference + "\"\n";
    // A null name leaves the array out altogether, which differs from an empty one. Material
    // layers use this, as they carry only an index array.
    if (dataName)
        text += std::string("  ") + dataName + ": *" + std::to_string(data.size()) + " {\n   a: " + list(data) + "\n  }\n";
    if (indexName)
        text += std::string("  ") + indexName + ": *" + std::to_string(index.size()) + " {\n   a: " + list(index) + "\n  }\n";
    return text + " }\n";
}

// Each link names the child first, then its parent: geometry 2 hangs on model 1, and model 1 on
// the root, 0. Without the first link the model would have no geometry to convert.
const char* const kMeshLinks = "C: \"OO\",2,1\nC: \"OO\",1,0\n";

// Members are destroyed in reverse order, so parsed, declared first, outlives the buffer, whose
// sub-meshes point at material objects of the parsed document.
struct Converted {
    std::unique_ptr<fbxtest::Parsed> parsed;
    MeshSkinBuffer buffer;
    SmartReference<Mesh> mesh;
};

std::unique_ptr<Converted> convert(std::unique_ptr<fbxtest::Parsed> parsed, const char* model = "M") {
    auto c = std::make_unique<Converted>();
    c->parsed = std::move(parsed);
    if (!c->parsed)
        return nullptr;
    const FBXObject* m = c->parsed->model(model);
    EXPECT_NE(m, nullptr);
    if (!m)
        return nullptr;
    // Calls the inner conversion directly, so buffer.mesh stays null and the result is found only
    // in c->mesh. A null mesh is passed on for the test to assert.
    c->mesh = FBXMeshConverter::loadAndIndexMeshData(c->buffer, *c->parsed->document, *m, true);
    return c;
}

std::vector<uint32_t> indexList(const Mesh& mesh) { return std::vector<uint32_t>(mesh.indices, mesh.indices + mesh.indexCount); }

// A unit square as one quad, corners in order.
const std::vector<double> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// Runs the same cube through three fixture files and expects identical results. The normals differ
// between faces, so no corners merge across them: 6 faces of 4 corners give 24 vertices, 6 * 2 * 3
// = 36 indices and 6 * 4 * 2 = 48 wireframe indices.
TEST(FBXMeshConverter, CubeInEveryEncoding) {
    for (const char* file : {"cube7400.fbx", "cube7500nonull.fbx", "cube7400ascii.fbx"}) {
        SCOPED_TRACE(file);
        auto c = convert(parseFixture(file), "Cube");
        ASSERT_TRUE(c && c->mesh);
        const Mesh& mesh = *c->mesh;
        EXPECT_EQ(mesh.vertexCount, 24u);
        EXPECT_EQ(mesh.indexCount, 36u);
        EXPECT_EQ(mesh.wireframeIndexCount, 48u);
        ASSERT_EQ(mesh.polyGroups.size(), 6u);
        for (const Mesh::PolyGroup& group : mesh.polyGroups)
            EXPECT_EQ(group.triangleCount, 2u);
        EXPECT_TRUE(c->buffer.hasNormals);
        // With no material connected to the node, the single section finds no object in its slot
        // and becomes the default sub-mesh.
        ASSERT_EQ(c->buffer.subMeshes.size(), 1u);
        EXPECT_EQ(c->buffer.subMeshes[0].name, "Default");
        EXPECT_EQ(c->buffer.subMeshes[0].material, nullptr);
        EXPECT_EQ(c->buffer.subMeshes[0].indexCount, 36u);
        // Node scale 100, farthest corner at distance sqrt(3).
        EXPECT_NEAR(c->buffer.radius, 100.0f * std::sqrt(3.0f), 1e-3);
        // The file's normals reach the mesh unchanged (first face looks down -Z).
        EXPECT_EQ(mesh.attrib(Mesh::AttribNormal)[2], -1.0f);
        // Optional attributes are allocated only when the file fills them, so a cube with fewer
        // than two UV sets and no colours has neither.
        EXPECT_EQ(mesh.attrib(Mesh::AttribTexCoordSecondary), nullptr);
        EXPECT_EQ(mesh.attrib(Mesh::AttribColor), nullptr);
    }
}

// With one normal per control point and no UVs, all corners on a control point have byte-equal
// keys, so 24 corners collapse to 8 vertices while the index count stays 36. The points double as
// normals, which gives each control point its own value.
TEST(FBXMeshConverter, ControlPointNormalsWithoutUVsShareVertices) {
    std::vector<double> points = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
    std::vector<int> corners = {0, 3, 2, -2, 4, 5, 6, -8, 0, 1, 5, -5, 1, 2, 6, -6, 2, 3, 7, -7, 3, 0, 4, -8};
    auto c = convert(parseScene(meshScene(points, corners, layer("LayerElementNormal", "ByControlPoint", "Direct", "Normals", points)),
                                kMeshLinks));
    ASSERT_TRUE(c && c->mesh);
    EXPECT_EQ(c->mesh->vertexCount, 8u);
    EXPECT_EQ(c->mesh->indexCount, 36u);
}

// Each case lists the expected triangle indices, then the groups flattened to pairs of first index
// and triangle count, so {0, 3} is one group of three triangles at index 0. Plain triangles expect
// no group.
TEST(FBXMeshConverter, PolygonsSplitAlongTheShorterDiagonal) {
    struct Case { const char* what; std::vector<double> points; std::vector<int> corners; std::vector<uint32_t> indices; std::vector<uint32_t> groups; };
    const Case cases[] = {
        {"equal diagonals", kSquare, {0, 1, 2, -4}, {0, 1, 3, 1, 2, 3}, {0, 2}},
        // Corner 3 pulled out: diagonal 1-3 is longer, so the split uses 0-2.
        {"longer 1-3", {0, 0, 0, 1, 0, 0, 1, 1, 0, -3, 3, 0}, {0, 1, 2, -4}, {0, 1, 2, 0, 2, 3}, {0, 2}},
        {"triangle", kSquare, {0, 1, -3}, {0, 1, 2}, {}},
        {"pentagon fan", {0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0}, {0, 1, 2, 3, -5}, {0, 1, 2, 0, 2, 3, 0, 3, 4}, {0, 3}},
        // Two corners and one corner add nothing; the triangle after them still lands at 0.
        {"collapsed polygons", kSquare, {0, -2, -3, 0, 1, -3}, {0, 1, 2}, {}},
    };
    for (const Case& k : cases) {
        auto c = convert(parseScene(meshScene(k.points, k.corners, ""), kMeshLinks));
        ASSERT_TRUE(c && c->mesh) << k.what;
        EXPECT_EQ(indexList(*c->mesh), k.indices) << k.what;
        std::vector<uint32_t> groups;
        for (const Mesh::PolyGroup& g : c->mesh->polyGroups)
            groups.insert(groups.end(), {g.firstIndex, g.triangleCount});
        EXPECT_EQ(groups, k.groups) << k.what;
        EXPECT_EQ(c->mesh->wireframeIndexCount % 2, 0u);
    }
}

// Covers sorting, merging and the moved offsets in one mesh. In file order the runs hold 6, 3 and
// 3 indices; after sorting, material 0 takes 0 to 2 and the two runs of material 1 take 3 to 11.
TEST(FBXMeshConverter, MaterialRunsBecomeSortedMergedSubMeshes) {
    // A quad, then two triangles, with materials 1, 0, 1: material 0 first, the two runs of 1
    // merged, the quad's polygon group moved with its run.
    std::vector<double> points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 5, 1, 0, 9, 0, 0, 10, 0, 0, 9, 1, 0};
    std::vector<int> corners = {0, 1, 2, -4, 4, 5, -7, 7, 8, -10};
    std::string objects = meshScene(points, corners, layer("LayerElementMaterial", "ByPolygon", "IndexToDirect", nullptr, {}, "Materials", {1, 0, 1}),
                                    "Material: 10, \"Material::Red\", \"\" {\n}\nMaterial: 11, \"Material::Blue\", \"\" {\n}\n");
    // The order of these links sets the slots: Red, linked first, is material 0 and Blue is
    // material 1.
    auto c = convert(parseScene(objects, std::string(kMeshLinks) + "C: \"OO\",10,1\nC: \"OO\",11,1\n"));
    ASSERT_TRUE(c && c->mesh);
    const std::vector<MeshSkinBuffer::SubMesh>& subs = c->buffer.subMeshes;
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].name, "Red");
    EXPECT_EQ(subs[0].firstIndex, 0u);
    EXPECT_EQ(subs[0].indexCount, 3u);
    EXPECT_EQ(subs[1].name, "Blue");
    EXPECT_EQ(subs[1].firstIndex, 3u);
    EXPECT_EQ(subs[1].indexCount, 9u);
    // Sorting moves the triangles but doesn't renumber vertices, so the list starts with 4, 5, 6.
    // The quad's diagonals are equal, which gives 0, 1, 3 and 1, 2, 3.
    EXPECT_EQ(indexList(*c->mesh), (std::vector<uint32_t>{4, 5, 6, 0, 1, 3, 1, 2, 3, 7, 8, 9}));
    ASSERT_EQ(c->mesh->polyGroups.size(), 1u);
    EXPECT_EQ(c->mesh->polyGroups[0].firstIndex, 3u);
    // Wireframe counts follow the outlines: 3 edges give 6 for material 0, and the quad's 8 plus
    // the last triangle's 6 give 14 for material 1, starting at 6.
    EXPECT_EQ(subs[0].wireframeIndexCount, 6u);
    EXPECT_EQ(subs[1].firstWireframeIndex, 6u);
    EXPECT_EQ(subs[1].wireframeIndexCount, 14u);
    const std::vector<uint32_t> wire(c->mesh->wireframeIndices, c->mesh->wireframeIndices + 6);
    EXPECT_EQ(wire, (std::vector<uint32_t>{4, 5, 5, 6, 6, 4}));

    // A material index past the node's materials gives "Default".
    auto d = convert(parseScene(objects, std::string(kMeshLinks) + "C: \"OO\",10,1\n"));
    ASSERT_TRUE(d && d->mesh);
    ASSERT_EQ(d->buffer.subMeshes.size(), 2u);
    EXPECT_EQ(d->buffer.subMeshes[0].name, "Red");
    EXPECT_EQ(d->buffer.subMeshes[1].name, "Default");
}

// Each case breaks one kind of index, by a value outside the data or by an array that is too
// short, and expects both a mesh and the matching warning. In the first case -100 means control
// point 99, while the square has only 4.
TEST(FBXMeshConverter, OutOfRangeIndicesAreLeftOutWithAWarning) {
    struct Case { const char* what; std::vector<int> corners; std::string layers; const char* warning; };
    const Case cases[] = {
        {"control point", {0, 1, -100}, "", "Invalid control point index"},
        {"normal index", {0, 1, -3}, layer("LayerElementNormal", "ByPolygonVertex", "IndexToDirect", "Normals", {0, 0, 1}, "NormalsIndex", {0, 5, -1}), "Invalid normal index"},
        {"short direct normals", {0, 1, -3}, layer("LayerElementNormal", "ByPolygonVertex", "Direct", "Normals", {0, 0, 1}), "Invalid normal index"},
        {"short normal index", {0, 1, -3}, layer("LayerElementNormal", "ByPolygonVertex", "IndexToDirect", "Normals", {0, 0, 1}, "NormalsIndex", {0}), "Invalid normal index"},
        {"UV index", {0, 1, -3}, layer("LayerElementUV", "ByPolygonVertex", "IndexToDirect", "UV", {0.5, 0.5}, "UVIndex", {0, -7, 0}), "Invalid UV index"},
        {"colour index", {0, 1, -3}, layer("LayerElementColor", "ByPolygonVertex", "IndexToDirect", "Colors", {1, 0, 0, 1}, "ColorIndex", {0, 0, 9}), "Invalid colour index"},
        {"material index", {0, 1, -3, 0, 2, -4}, layer("LayerElementMaterial", "ByPolygon", "IndexToDirect", nullptr, {}, "Materials", {0}), "Invalid material index"},
    };
    for (const Case& k : cases) {
        std::string before;
        Log::getBuffer(before, false);
        auto c = convert(parseScene(meshScene(kSquare, k.corners, k.layers), kMeshLinks));
        ASSERT_TRUE(c && c->mesh) << k.what;
        std::string warning;
        Log::getBuffer(warning, false);
        // Keeps only the text logged since before was taken, so a warning from an earlier case
        // can't satisfy this one. If the log didn't get longer, the whole text is searched
        // instead.
        warning = warning.size() > before.size() ? warning.substr(before.size()) : warning;
        EXPECT_NE(warning.find(k.warning), std::string::npos) << k.what << ": " << warning;
        // A bad source index must not reach the output: the faulty corner still gets a vertex of
        // its own, and the triangles refer only to vertices that exist.
        for (uint32_t i = 0; i < c->mesh->indexCount; ++i)
            EXPECT_LT(c->mesh->indices[i], c->mesh->vertexCount) << k.what;
    }
}

// Two quads lie on the same four control points and differ only in some UVs, so control points 1
// and 2 each end up with two vertices. The test then follows those through the source table, the
// first-vertex table and the reuse pairs.
TEST(FBXMeshConverter, SkinBufferMapsVerticesToControlPoints) {
    std::string skinned = "Deformer: 20, \"Deformer::Skin\", \"Skin\" {\n}\n";
    // Links the skin to the geometry, not to the model, because the conversion looks for deformers
    // there. Without it hasSkin stays false and the tables read below are never allocated.
    std::string links = std::string(kMeshLinks) + "C: \"OO\",20,2\n";
    // Per-corner normals: each square corner is its own vertex, 4 control points.
    std::vector<double> normals(12, 0.0);
    for (int k = 0; k < 4; ++k)
        normals[size_t(k) * 3 + 2] = 1.0;
    std::vector<double> twoSquares = kSquare;
    auto c = convert(parseScene(meshScene(twoSquares, {0, 1, 2, -4, 0, 1, 2, -4},
                                          layer("LayerElementUV", "ByPolygonVertex", "Direct", "UV",
                                                {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0.5, 0, 0.5, 1, 0, 1}),
                                          skinned),
                                links));
    ASSERT_TRUE(c && c->mesh);
    MeshSkinBuffer& b = c->buffer;
    EXPECT_TRUE(b.hasSkin);
    EXPECT_FALSE(b.hasNormals);
    EXPECT_EQ(b.vertexNormals, nullptr);  // generated normals are not rest normals
    ASSERT_NE(c->mesh->attrib(Mesh::AttribNormal), nullptr);
    EXPECT_NEAR(c->mesh->attrib(Mesh::AttribNormal)[2], 1.0f, 1e-5);
    // Corners 0 and 3 share UVs across the two quads; 1 and 2 do not: 6 vertices.
    ASSERT_EQ(b.vertexCount, 6u);
    ASSERT_EQ(b.controlPointCount, 4u);
    // Must come before the checks below: the conversion fills sourceControlPoint, but the
    // first-vertex table, reuse pairs and rest positions are made by this call.
    b.identifyUntransformedAndReusedVertices();
    EXPECT_EQ(std::vector<uint32_t>(b.sourceControlPoint, b.sourceControlPoint + 6), (std::vector<uint32_t>{0, 1, 2, 3, 1, 2}));
    EXPECT_EQ(std::vector<uint32_t>(b.firstVertexOfControlPoint, b.firstVertexOfControlPoint + 4), (std::vector<uint32_t>{0, 1, 2, 3}));
    // Read the two lists side by side: vertex 4 repeats the control point of vertex 1, and vertex
    // 5 that of vertex 2.
    EXPECT_EQ(b.reuseFirsts, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(b.reuseSeconds, (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(b.vertexPositions[3 * 5 + 0], 1.0f);  // vertex 5 rests on control point 2 (1, 1, 0)
    EXPECT_EQ(b.vertexPositions[3 * 5 + 1], 1.0f);
}

}  // namespace
}  // namespace qorv
