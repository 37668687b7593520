/*
 * Feeds the STL reader with text and binary files made from the same list of triangles, and checks
 * the mesh or the logged message. Two builders turn that list into file contents, and both can be
 * bent to give odd input: blanks before the text, a misleading binary header, or a count that does
 * not match the records. Other cases are short strings written out by hand. The last test
 * exchanges files with outside tools, and each of its parts runs only if its tool is present.
 */
#include "io/ModelLoader.h"

#include "geometry/MeshEditor.h"
#include "io/ImportTestSupport.h"

#include <cstdio>
#include <cstring>
#include <sstream>

using namespace qorv;
using namespace qorv::testing;

namespace {

using StlTest = ImportTest;

// The 12 triangles of the cube [0, 1]^3.
std::vector<std::array<float, 9>> cubeTriangles()
{
    // Each row is one face, its corners in counter-clockwise order seen from outside. The numbers
    // are corner codes that the lambda below takes apart.
    const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    std::vector<std::array<float, 9>> out;
    // Bit 0 is x, bit 1 is y and bit 2 is z, so corner 6 (binary 110) is (0, 1, 1).
    auto corner = [](int i, float* p) { p[0] = (float)(i & 1), p[1] = (float)(i >> 1 & 1), p[2] = (float)(i >> 2 & 1); };
    for (const auto& q : quads)
        for (int t = 0; t < 2; ++t) {
            // Splits the face along the diagonal from its first corner: 0 4 6 2 gives 0 4 6 and
            // then 0 6 2.
            std::array<float, 9> tri;
            corner(q[0], &tri[0]);
            corner(q[1 + t], &tri[3]);
            corner(q[2 + t], &tri[6]);
            out.push_back(tri);
        }
    return out;
}

std::string textStl(const std::vector<std::array<float, 9>>& triangles, const std::string& lead = "")
{
    std::string s = lead + "solid cube\n";
    for (const auto& t : triangles) {
        // The normal is left at zero, as the reader does not use it.
        s += " facet normal 0 0 0\n  outer loop\n";
        // std::to_string prints six decimals, which is exact for the cube's zeros and ones.
        for (int v = 0; v < 3; ++v)
            s += "   vertex " + std::to_string(t[3 * v]) + " " + std::to_string(t[3 * v + 1]) + " " +
                 std::to_string(t[3 * v + 2]) + "\n";
        s += "  endloop\n endfacet\n";
    }
    return s + "endsolid cube\n";
}

// A negative claimed count means the true one; any other value is written as it is, so the file
// can lie about its length. The header text must not exceed 80 bytes, as the copy does not check.
std::string binaryStl(const std::vector<std::array<float, 9>>& triangles, const char* header = "binary",
                      int64_t claimed = -1)
{
    std::string s(80, '\0');
    std::memcpy(s.data(), header, std::strlen(header));
    const uint32_t count = claimed < 0 ? (uint32_t)triangles.size() : (uint32_t)claimed;
    s.append((const char*)&count, 4);
    for (const auto& t : triangles) {
        // Normal, corners and attribute bytes: 12 + 36 + 2 = 50 bytes per record.
        s.append(12, '\0');
        s.append((const char*)t.data(), 36);
        s.append(2, '\0');
    }
    return s;
}

TEST_F(StlTest, CubeInBothFormsUnscaled)
{
    params.fileUnit = 2;
    params.scale = 100.0f;  // ignored by this reader
    // The last case begins like a text file, so it is first searched for facets and then read
    // again as binary.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"text", textStl(cubeTriangles())},
        {"text after blanks", textStl(cubeTriangles(), " \t ")},
        {"binary", binaryStl(cubeTriangles())},
        {"binary whose header says solid", binaryStl(cubeTriangles(), "solid but binary")},
    };
    for (const auto& c : cases) {
        SmartReference<SceneObject> root = load("cube.stl", c.file);
        ASSERT_EQ(meshes(root).size(), 1u) << c.name;
        MeshSceneObject* object = meshes(root)[0];
        EXPECT_EQ(object->name, "cube");
        const Mesh& m = *object->getMesh();
        // 12 triangles with three vertices of their own, although the cube has only 8 different
        // corners.
        EXPECT_EQ(m.vertexCount, 36u) << c.name;
        EXPECT_EQ(m.indexCount, 36u) << c.name;
        // Three edges per triangle, two indices per edge: 12 * 3 * 2 = 72. The face diagonals are
        // included, unlike in a format that stores quads.
        EXPECT_EQ(m.wireframeIndexCount, 72u) << c.name;
        float lo[3], hi[3];
        ASSERT_TRUE(MeshEditor::computeBounds(object->getMesh(), lo, hi));
        // The upper corner stays at 1, where an applied scale would have moved it to 100.
        EXPECT_EQ(std::vector<float>(hi, hi + 3), (std::vector<float>{1, 1, 1})) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(m.wireframeIndices, m.wireframeIndices + 6),
                  (std::vector<uint32_t>{0, 1, 1, 2, 2, 0}));
        EXPECT_EQ(m.components(Mesh::AttribNormal), 3u);
        // Two coordinates for each of the 36 vertices.
        EXPECT_EQ(slot(m, Mesh::AttribTexCoord), std::vector<float>(72, 0.0f));
        ASSERT_EQ(subMeshes(object).size(), 1u);
        EXPECT_EQ(subMeshes(object)[0]->name, "Default");
    }
}

TEST_F(StlTest, DamagedFiles)
{
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    // 13 claimed triangles need 650 bytes while 12 records supply 600. The count 0xFFFFFFFF would
    // wrap to a small size in 32-bit arithmetic. "abc" ends before any count, so it is reported as
    // empty rather than corrupt.
    const Case cases[] = {
        {"no triangles", binaryStl({}), "no geometry read from STL file; this file may be empty or corrupt"},
        {"more triangles than bytes", binaryStl(cubeTriangles(), "x", 13),
         "aborting STL load; file is corrupt or of the wrong type"},
        {"count near 2^32", binaryStl(cubeTriangles(), "x", 0xFFFFFFFFll),
         "aborting STL load; file is corrupt or of the wrong type"},
        {"shorter than a header", "abc", "no geometry read from STL file"},
        // An empty line first: tested as binary, and its "count" is text.
        {"text after an empty line", textStl(cubeTriangles(), "\n"), "aborting STL load"},
        {"text without facets", "solid nothing\nendsolid nothing\n", "no geometry read from STL file"},
    };
    for (const Case& c : cases) {
        LogMark log;
        EXPECT_EQ(load("bad.stl", c.file), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
    }
}

TEST_F(StlTest, ShortTextFacetKeepsItsThirdCornerAtTheOrigin)
{
    // The solid ends after two corners of its only facet.
    SmartReference<SceneObject> root = load("two.stl", "solid t\nfacet normal 0 0 1\nouter loop\n"
                                                       "vertex 1 2 3\nvertex 4 5 6\nendsolid t\n");
    ASSERT_EQ(meshes(root).size(), 1u);
    EXPECT_EQ(slot(*meshes(root)[0]->getMesh(), 0), (std::vector<float>{1, 2, 3, 4, 5, 6, 0, 0, 0}));
    // A facet cut short does not take the next facet's corners.
    root = load("cut.stl", "solid t\nfacet\nvertex 1 1 1\nfacet\nvertex 1 0 0\nvertex 0 1 0\nvertex 0 0 1\nendsolid\n");
    // 18 floats are two triangles: the first has one real corner and two at the origin, and the
    // second is complete.
    EXPECT_EQ(slot(*meshes(root)[0]->getMesh(), 0), (std::vector<float>{1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// Files written by independent tools: assimp's two forms, numpy-stl's binary form,
// and admesh's reading of our text file.
TEST_F(StlTest, Peers)
{
    // Each tool is tested in its own block instead of skipping the whole test, so a missing one
    // does not hide the others.
    if (havePeer("/usr/bin/assimp")) {
        // The unit cube as six quads, which become the 12 triangles counted below.
        const std::string obj = write("c.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                                               "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
        for (const char* format : {"-fstl", "-fstlb"}) {
            const std::string out = folder / (std::string("c") + format + ".stl");
            ASSERT_FALSE(runPeer({"assimp", "export", obj, out, format}).empty()) << format;
            SmartReference<SceneObject> root = ModelLoader::readFile(out.c_str(), params);
            ASSERT_EQ(meshes(root).size(), 1u) << format;
            const Mesh& m = *meshes(root)[0]->getMesh();
            EXPECT_EQ(m.vertexCount, 36u) << format;
            EXPECT_EQ(m.indexCount, 36u) << format;
            EXPECT_EQ(m.wireframeIndexCount, 72u) << format;
        }
    }
    if (havePeer("/usr/bin/python3")) {
        const std::string out = folder / "np.stl";
        // With -c, the first argument after the script is sys.argv[1], the output path. The
        // closing print gives a finished run some output to be recognised by.
        const std::string script = "import sys\nfrom stl import mesh\nimport numpy as np\n"
                                   "m = mesh.Mesh(np.zeros(2, dtype=mesh.Mesh.dtype))\n"
                                   "m.vectors[0] = [[0, 0, 0], [1.5, 0, 0], [0, 1, 0]]\n"
                                   "m.vectors[1] = [[1, 1, 1], [2, 1, 1], [1, 2, -3]]\n"
                                   "m.save(sys.argv[1])\nprint('ok')\n";
        // No output means the script did not get through, for instance because a Python package is
        // absent; the comparison is then passed over.
        if (!runPeer({"/usr/bin/python3", "-W", "ignore", "-c", script, out}).empty()) {
            SmartReference<SceneObject> root = ModelLoader::readFile(out.c_str(), params);
            ASSERT_EQ(meshes(root).size(), 1u);
            // The fraction and the negative coordinate are exact in a float, so the corners must
            // match to the last bit and in file order.
            EXPECT_EQ(slot(*meshes(root)[0]->getMesh(), 0),
                      (std::vector<float>{0, 0, 0, 1.5f, 0, 0, 0, 1, 0, 1, 1, 1, 2, 1, 1, 1, 2, -3}));
        }
    }
    if (havePeer("/usr/bin/admesh")) {
        const std::string path = write("a.stl", textStl(cubeTriangles()));
        const std::string report = runPeer({"admesh", path});
        // Starting values that a correct report cannot give, so a line that is never found makes
        // the checks below fail.
        long facets = -1;
        float maxX = 0, minX = -1;
        std::istringstream in(report);
        for (std::string line; std::getline(in, line);) {
            // A line that does not match leaves the variables alone, so both patterns can be tried
            // on each line. A blank in the pattern matches any run of blanks, so column alignment
            // does not matter.
            std::sscanf(line.c_str(), "Number of facets : %ld", &facets);
            std::sscanf(line.c_str(), "Min X = %f, Max X = %f", &minX, &maxX);
        }
        ASSERT_GT(facets, 0) << report;
        SmartReference<SceneObject> root = ModelLoader::readFile(path.c_str(), params);
        // The tool and this reader are given the same file and must agree on the number of
        // triangles.
        EXPECT_EQ((long)meshes(root)[0]->getMesh()->triangleCount(), facets);
        EXPECT_EQ(minX, 0.0f);
        EXPECT_EQ(maxX, 1.0f);
    }
}

}  // namespace
