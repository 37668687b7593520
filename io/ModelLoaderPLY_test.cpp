/*
 * Builds PLY files in memory, loads them and checks the resulting mesh, or the logged message when
 * nothing is returned. PlyWriter gathers element values in one string, while its header text is
 * made separately and put in front at the end. Nothing links the two: the property order, types
 * and counts in the header have to be kept in step by hand with the calls that wrote the values.
 * Refused files are spelled out as plain strings, since they need headers that are themselves
 * wrong. The last test takes its input from an external exporter instead. Mesh contents are
 * compared exactly, so the inputs are mostly numbers a float holds without rounding.
 */
#include "io/ModelLoader.h"

#include "core/FileStream.h"
#include "geometry/MeshEditor.h"
#include "io/ImportTestSupport.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"

#include <cstring>

using namespace qorv;
using namespace qorv::testing;

namespace {

using PlyTest = ImportTest;

enum class Enc { Ascii, Little, Big };

// Writes values by type name in one of the three encodings.
class PlyWriter {
public:
    explicit PlyWriter(Enc enc) : mEnc(enc) {}
    // Depends only on the encoding, not on the values written so far, so it can be called before
    // or after them, even on a separate writer. The body must end with a newline, because
    // end_header is added straight behind it.
    std::string header(const std::string& body) const
    {
        const char* format = mEnc == Enc::Ascii ? "ascii" : mEnc == Enc::Little ? "binary_little_endian" : "binary_big_endian";
        return "ply\nformat " + std::string(format) + " 1.0\ncomment written by a test\n" + body + "end_header\n";
    }
    // Returns the writer so that a whole row can be chained. A double carries each 32-bit integer
    // exactly, so one parameter type serves all the property types.
    PlyWriter& value(const char* type, double v)
    {
        if (mEnc == Enc::Ascii) {
            char text[64];
            // Nine significant digits are enough to bring a float back unchanged. The trailing
            // space parts this value from the next one; the type name plays no role in text.
            std::snprintf(text, sizeof text, "%.9g ", v);
            data += text;
            return *this;
        }
        uint8_t bytes[8];
        size_t n = 0;
        // Stores the converted value and records its size in n, which later decides how many bytes
        // are reversed and appended.
        auto put = [&](auto x) {
            n = sizeof x;
            std::memcpy(bytes, &x, n);
        };
        // A type name outside this list leaves n at 0, so nothing is appended. The value must fit
        // the named type, because the casts do no range check.
        const std::string t = type;
        if (t == "char") put((int8_t)v);
        else if (t == "uchar") put((uint8_t)v);
        else if (t == "short") put((int16_t)v);
        else if (t == "ushort") put((uint16_t)v);
        else if (t == "int") put((int32_t)v);
        else if (t == "uint") put((uint32_t)v);
        else if (t == "float") put((float)v);
        else if (t == "double") put((double)v);
        // The bytes are in host order here, so Little is correct on a little-endian host and Big
        // is its mirror: int 2 is 02 00 00 00 and becomes 00 00 00 02.
        if (mEnc == Enc::Big)
            std::reverse(bytes, bytes + n);
        data.append((const char*)bytes, n);
        return *this;
    }
    // Does nothing in the binary forms, so one sequence of calls can write all three encodings.
    PlyWriter& line()
    {
        if (mEnc == Enc::Ascii)
            data += "\n";
        return *this;
    }
    std::string data;

private:
    Enc mEnc;
};

// Four corners of a unit square with colours, a quad and a triangle.
std::string squareFile(Enc enc)
{
    PlyWriter w(enc);
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}};
    // The last colour has three different channels that are neither 0 nor 255, so swapped channels
    // or wrong scaling would show: 51 / 255 is 0.2.
    const int colors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {51, 102, 153}};
    for (int v = 0; v < 4; ++v) {
        for (float p : positions[v])
            w.value("float", p);
        for (int c : colors[v])
            w.value("uchar", c);
        w.line();
    }
    // A list is its corner count followed by that many indices, matching "list uchar int" in the
    // header.
    w.value("uchar", 4).value("int", 0).value("int", 1).value("int", 2).value("int", 3).line();
    // This repeats the second half of the quad's fan on purpose: both copies are expected in the
    // index list, so equal triangles must not be merged.
    w.value("uchar", 3).value("int", 0).value("int", 2).value("int", 3).line();
    return w.header("element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                    "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                    "element face 2\nproperty list uchar int vertex_indices\n") +
           w.data;
}

TEST_F(PlyTest, ThreeEncodingsReadAlike)
{
    // Keeps all three scenes alive, because the reference m below points into the first one while
    // the others are compared with it.
    std::vector<SmartReference<SceneObject>> roots;
    for (Enc enc : {Enc::Ascii, Enc::Little, Enc::Big}) {
        roots.push_back(load("square.ply", squareFile(enc)));
        ASSERT_EQ(meshes(roots.back()).size(), 1u);
    }
    const Mesh& m = *meshes(roots[0])[0]->getMesh();
    EXPECT_EQ(meshes(roots[0])[0]->name, "square");
    EXPECT_EQ(slot(m, 0), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0.5f, 0, 1, 0}));
    // Colours take four floats per vertex, so vertex 3 starts at 3 * 4 = 12. The file has no
    // alpha; 1 is expected in its place.
    EXPECT_EQ(std::vector<float>(m.attrib(1) + 12, m.attrib(1) + 16),
              (std::vector<float>{51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f}));
    // The quad 0 1 2 3 is split as a fan from its first corner, into 0 1 2 and 0 2 3; the separate
    // triangle follows.
    EXPECT_EQ(indices(m), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 3}));
    // Pairs of vertices, one pair per edge of the original polygon. The quad gives four edges and
    // its inner diagonal 0-2 is absent; the 0-2 that does appear belongs to the triangle.
    EXPECT_EQ(wireframe(m), (std::vector<uint32_t>{0, 1, 1, 2, 2, 3, 3, 0, 0, 2, 2, 3, 3, 0}));
    // No normals and no u/v in the file: normals made, coordinates zero.
    EXPECT_EQ(m.components(Mesh::AttribNormal), 3u);
    // Four vertices with two coordinates each make the 8 zeros.
    EXPECT_EQ(slot(m, Mesh::AttribTexCoord), std::vector<float>(8, 0.0f));
    // The file's colours are shown: the material takes its albedo from them.
    ASSERT_EQ(subMeshes(meshes(roots[0])[0]).size(), 1u);
    EXPECT_EQ(subMeshes(meshes(roots[0])[0])[0]->name, "Vertex Color");
    Material* shown = subMeshes(meshes(roots[0])[0])[0]->getMaterial();
    // The assertions stop the test here, before a null pointer would be followed in the next
    // checks.
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->getSubroutine(2));
    EXPECT_EQ(shown->getSubroutine(2)->getClassName(), "SRAlbedoVertex");
    for (size_t i = 1; i < roots.size(); ++i) {
        const Mesh& other = *meshes(roots[i])[0]->getMesh();
        // Positions, colours, normals and texture coordinates. The normals are not in the file, so
        // equal ones also show that they are made the same way for each encoding.
        for (uint32_t s : {0u, 1u, 4u, 5u})
            EXPECT_EQ(slot(other, s), slot(m, s)) << "encoding " << i << " slot " << s;
        EXPECT_EQ(indices(other), indices(m));
        EXPECT_EQ(wireframe(other), wireframe(m));
    }
}

TEST_F(PlyTest, PropertyTypes)
{
    // ushort colours stay unscaled; "float32" is no type: it reads 0 and takes no bytes;
    // normals and u/v land in their slots; an unknown vertex property is read and dropped.
    PlyWriter w(Enc::Little);
    // Values go in header order, but z gets none: a reader that took four bytes for "float32"
    // would shift everything after it. The -7 is the unknown property, and its two bytes must
    // still be consumed for the colour to be found.
    for (int v = 0; v < 3; ++v)
        w.value("float", v).value("float", v == 1).value("short", -7).value("ushort", 300)
            .value("double", 0.25).value("double", 0.75).value("float", 0).value("float", 0).value("float", 1);
    w.value("uchar", 3).value("int", 0).value("int", 1).value("int", 2);
    const std::string file = w.header("element vertex 3\nproperty float x\nproperty float y\nproperty float32 z\n"
                                      "property short weight\nproperty ushort red\nproperty double u\nproperty double v\n"
                                      "property float nx\nproperty float ny\nproperty float nz\n"
                                      "element face 1\nproperty list uchar int vertex_index\n") + w.data;
    SmartReference<SceneObject> root = load("types.ply", file);
    ASSERT_EQ(meshes(root).size(), 1u);
    const Mesh& m = *meshes(root)[0]->getMesh();
    // x runs 0, 1, 2 and y is 1 for the middle vertex only, while z stays 0 throughout.
    EXPECT_EQ(slot(m, 0), (std::vector<float>{0, 0, 0, 1, 1, 0, 2, 0, 0}));
    // A uchar colour would be divided by 255; this ushort one is expected to come through as 300.
    EXPECT_EQ(m.attrib(1)[0], 300.0f);
    // Green is not in the file, and a missing channel is expected to be 1, not 0.
    EXPECT_EQ(m.attrib(1)[1], 1.0f);
    EXPECT_EQ(std::vector<float>(m.attrib(5), m.attrib(5) + 2), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(std::vector<float>(m.attrib(4), m.attrib(4) + 3), (std::vector<float>{0, 0, 1}));
}

TEST_F(PlyTest, FacesThatCannotBeKept)
{
    PlyWriter w(Enc::Ascii);
    // The low bit gives x and the next bit y, so vertices 0 to 3 are (0,0), (1,0), (0,1) and
    // (1,1).
    for (int v = 0; v < 4; ++v)
        w.value("float", v & 1).value("float", v >> 1).value("float", 0).line();
    w.value("uchar", 3).value("int", 0).value("int", 1).value("int", 9).line();   // index past the vertices
    w.value("uchar", 3).value("int", 0).value("int", -1).value("int", 2).line();  // negative
    w.value("uchar", 2).value("int", 0).value("int", 1).line();                   // two corners
    // The good face comes last, so the test passes only if the three before it are dropped without
    // ending the read.
    w.value("uchar", 3).value("int", 1).value("int", 3).value("int", 2).line();   // kept
    // The header counts all four faces, including those that will be dropped.
    const std::string file = w.header("element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                                      "element face 4\nproperty list uchar int vertex_indices\n") + w.data;
    SmartReference<SceneObject> root = load("bad.ply", file);
    ASSERT_EQ(meshes(root).size(), 1u);
    EXPECT_EQ(indices(*meshes(root)[0]->getMesh()), (std::vector<uint32_t>{1, 3, 2}));
}

TEST_F(PlyTest, PolygonOfManyCorners)
{
    // Above 255, so the corner count does not fit a uchar and the list is declared with ushort.
    // Being a compile-time constant, it also lets the braces below take n - 2 as uint32_t; a
    // runtime int would be a narrowing error.
    const int n = 300;
    PlyWriter w(Enc::Little);
    for (int v = 0; v < n; ++v)
        w.value("float", std::cos(v * 6.2831853 / n)).value("float", std::sin(v * 6.2831853 / n)).value("float", 0);
    w.value("ushort", n);
    for (int v = 0; v < n; ++v)
        w.value("int", v);
    const std::string file = w.header("element vertex " + std::to_string(n) +
                                      "\nproperty float x\nproperty float y\nproperty float z\n"
                                      "element face 1\nproperty list ushort int vertex_indices\n") + w.data;
    SmartReference<SceneObject> root = load("disc.ply", file);
    ASSERT_EQ(meshes(root).size(), 1u);
    const Mesh& m = *meshes(root)[0]->getMesh();
    // A fan over n corners has n - 2 triangles, here 298.
    EXPECT_EQ(m.triangleCount(), (uint32_t)n - 2);
    // Only the outline is drawn: 300 edges with two indices each, 600 in all, and none of the 297
    // inner diagonals.
    EXPECT_EQ(m.wireframeIndexCount, 2u * n);
    // The last triangle of the fan still starts at corner 0: 0, 298, 299.
    EXPECT_EQ(std::vector<uint32_t>(m.indices + m.indexCount - 3, m.indices + m.indexCount),
              (std::vector<uint32_t>{0, n - 2, n - 1}));
}

TEST_F(PlyTest, RefusedFiles)
{
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    const std::string face = "element face 1\nproperty list uchar int vertex_indices\n";
    // Three vertices and one triangle, which together with the xyz and face pieces make a valid
    // text file. The cases below depart from that.
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    // The message need only be a part of what is logged, so a case can quote just the telling
    // words.
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    // In the two cases with a huge count, 4000000000 still fits 32 bits. With three floats each,
    // those vertices would need 48,000,000,000 bytes and 64 are there. With "float32" a vertex
    // takes no bytes at all, so a check that only multiplies sizes would let the count pass; the
    // refusal is expected all the same.
    const Case cases[] = {
        {"no magic", "format ascii 1.0\nelement vertex 3\n" + xyz + face + "end_header\n" + body,
         "file does not appear to be in proper PLY format"},
        {"no end of header", "ply\nformat ascii 1.0\nelement vertex 3\n" + xyz + face, "proper PLY format"},
        {"no vertices", "ply\nformat ascii 1.0\nelement vertex 0\n" + xyz + face + "end_header\n" + body,
         "no vertices found in PLY file"},
        {"vertex without properties", "ply\nformat ascii 1.0\nelement vertex 3\n" + face + "end_header\n" + body,
         "no vertices found in PLY file"},
        {"no faces", "ply\nformat ascii 1.0\nelement vertex 3\n" + xyz + "end_header\n" + body,
         "no faces found in PLY file"},
        {"no usable face", "ply\nformat ascii 1.0\nelement vertex 3\n" + xyz +
                               "element face 1\nproperty list uchar int other\nend_header\n" + body,
         "could not read faces in PLY file"},
        {"second vertex element", "ply\nformat ascii 1.0\nelement vertex 3\n" + xyz + "element vertex 3\n" + xyz +
                                      face + "end_header\n" + body,
         "file does not appear to be in proper PLY format"},
        {"counts past the file", "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\n" + xyz + face +
                                     "end_header\n" + std::string(64, '\0'),
         "shorter than its element counts need"},
        {"count of an unknown type", "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\n"
                                     "property float32 x\n" + face + "end_header\n" + std::string(16, '\0'),
         "shorter than its element counts need"},
    };
    for (const Case& c : cases) {
        // One mark per case, made before the load whose message it is asked for.
        LogMark log;
        EXPECT_EQ(load("r.ply", c.file), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
    }
    LogMark log;
    // The one file here that must still load: an unsupported element after the faces earns a
    // message but does not cost the mesh.
    EXPECT_NE(load("g.ply", "ply\nformat ascii 1.0\nelement vertex 3\n" + xyz + face +
                                "element range_grid 1\nproperty uchar n\nend_header\n" + body),
              nullptr);
    EXPECT_TRUE(log.contains("range_grid PLY files are not supported here"));
}

// A body cut short ends the read: what was complete is kept, nothing is invented.
TEST_F(PlyTest, TruncatedBodies)
{
    // Promises four vertices and three faces; both bodies below have all the vertices but only one
    // complete face.
    const std::string header = "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                               "element face 3\nproperty list uchar int vertex_indices\n";
    PlyWriter text(Enc::Ascii);
    for (int v = 0; v < 4; ++v)
        text.value("float", 0.125 + v).value("float", 0.5 * v).value("float", 0.0625).line();
    text.value("uchar", 3).value("int", 0).value("int", 1).value("int", 2).line();
    // Claims three corners and supplies two. Filling in the third, for example with 0, would add a
    // triangle that the file never held.
    text.value("uchar", 3).value("int", 0).value("int", 2);  // cut inside the second face
    // The temporary writer only lends its encoding to the header; the values come from the other
    // one.
    SmartReference<SceneObject> root = load("cut.ply", PlyWriter(Enc::Ascii).header(header) + text.data);
    ASSERT_EQ(meshes(root).size(), 1u);
    EXPECT_EQ(indices(*meshes(root)[0]->getMesh()), (std::vector<uint32_t>{0, 1, 2}));

    PlyWriter binary(Enc::Little);
    for (int v = 0; v < 4; ++v)
        binary.value("float", v).value("float", 1).value("float", 2);
    binary.value("uchar", 3).value("int", 0).value("int", 1).value("int", 2);
    // 250 indices need 1000 bytes. Only this one and the 20 bytes added below follow, 24 in all,
    // so the list must be given up without reading past the end.
    binary.value("uchar", 250).value("int", 0);  // a list longer than the file
    binary.data += std::string(20, '\0');
    root = load("cut2.ply", PlyWriter(Enc::Little).header(header) + binary.data);
    ASSERT_EQ(meshes(root).size(), 1u);
    EXPECT_EQ(indices(*meshes(root)[0]->getMesh()), (std::vector<uint32_t>{0, 1, 2}));
}

// Files written by the independent exporter read with the same triangles and bounds.
TEST_F(PlyTest, ReadsAssimpExports)
{
    // Skips the test rather than failing it, as the exporter is an optional tool.
    if (!havePeer("/usr/bin/assimp"))
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    // A pyramid on a 2 by 1 base with its tip at height 3. The base quad gives two triangles and
    // the sides four, 6 in total. OBJ indices start at 1.
    const std::string obj = write("shape.obj", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nv 1 0.5 3\n"
                                               "f 1 2 3 4\nf 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n");
    // The text form and the binary form. The option is also part of the output name, so each round
    // reads its own file.
    for (const char* format : {"-fply", "-fplyb"}) {
        const std::string out = folder / (std::string("shape") + format + ".ply");
        // Empty output is taken as a failed run, which stops the test before a file that may not
        // exist is read.
        ASSERT_FALSE(runPeer({"assimp", "export", obj, out, format}).empty()) << format;
        SmartReference<SceneObject> root = ModelLoader::readFile(out.c_str(), params);
        ASSERT_EQ(meshes(root).size(), 1u) << format;
        const SmartReference<Mesh>& m = meshes(root)[0]->getMesh();
        EXPECT_EQ(m->triangleCount(), 6u) << format;
        float lo[3], hi[3];
        // Bounds do not depend on vertex order or on shared corners being split, so they can be
        // compared whatever layout the exporter chose.
        ASSERT_TRUE(MeshEditor::computeBounds(m, lo, hi));
        EXPECT_EQ(std::vector<float>(lo, lo + 3), (std::vector<float>{0, 0, 0})) << format;
        EXPECT_EQ(std::vector<float>(hi, hi + 3), (std::vector<float>{2, 1, 3})) << format;
    }
}

}  // namespace
