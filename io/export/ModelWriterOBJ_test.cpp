/*
 * Exports cubes and small scenes to OBJ and checks the text that lands on disk: line counts, index
 * ranges, names, exact headers and material entries. The fixture writes into the test folder and
 * returns the OBJ text, which a helper filters by line prefix; the MTL file is read separately
 * from the same folder. Corner numbers are checked as starting at 1 and running on across objects,
 * since OBJ counts vertices over the whole file. Further tests cover failed writes, accepted file
 * extensions and reading by assimp and Blender, which is skipped where those tools are missing.
 */
#include "io/export/ModelWriter.h"

#include "io/export/ExportTestSupport.h"
#include "io/export/SceneExportMap.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

using testing::ExportSceneTest;
using testing::LogCapture;

// Reads in binary mode so that exact comparisons see the bytes as written. A file that cannot be
// opened gives an empty string.
std::string objTestRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The prefix needs its trailing space: "v" alone would also match the vt and vn lines. Lines come
// back in file order, with the prefix and without the line break.
std::vector<std::string> objTestLines(const std::string& text, const char* prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    const std::string start = prefix;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, start.size(), start) == 0)
            out.push_back(line);
    return out;
}

// Adds params that leave lights and cameras out, and a write that returns the OBJ text. The params
// are passed by value, so what writeFile changes in them stays in the copy.
class ObjWriterTest : public ExportSceneTest {
public:
    ModelWriter::Params params()
    {
        ModelWriter::Params p;
        p.scene = scene.get();
        p.root = scene->root;
        p.lights = p.cameras = false;
        return p;
    }
    std::string write(ModelWriter::Params p, const char* name = "out.obj")
    {
        const std::string path = folder / name;
        EXPECT_TRUE(ModelWriter::writeFile(path.c_str(), p));
        return objTestRead(path);
    }
};

// Writes the same cube under three settings, since welding must change the positions alone and
// triangulation the faces alone.
TEST_F(ObjWriterTest, CubeCountsAndCornersByWeldingAndTriangulation)
{
    meshObject(scene->root.get(), "Cube", test::makeCube24(), {material("Red", 1, 0, 0)});
    struct Case {
        bool weld, triangulate;
        size_t v, f, corners;
    };
    // The cube has 24 vertices, which weld to 8 points, and 6 quads, which split into 12
    // triangles. So the third case, welded but not triangulated, expects 8 positions and 6 faces
    // of 4 corners.
    for (const Case c : {Case{true, true, 8, 12, 3}, Case{false, true, 24, 12, 3}, Case{true, false, 8, 6, 4}}) {
        ModelWriter::Params p = params();
        p.weldVertices = c.weld;
        p.triangulate = c.triangulate;
        const std::string text = write(p);
        EXPECT_EQ(objTestLines(text, "v ").size(), c.v) << c.weld << c.triangulate;
        // Texture coordinates and normals keep all 24 entries in each case, as welding does not
        // touch them.
        EXPECT_EQ(objTestLines(text, "vt ").size(), 24u);
        EXPECT_EQ(objTestLines(text, "vn ").size(), 24u);
        const std::vector<std::string> faces = objTestLines(text, "f ");
        ASSERT_EQ(faces.size(), c.f) << c.weld << c.triangulate;
        for (const std::string& face : faces) {
            // Skips the "f " so that the stream yields one corner at a time.
            std::istringstream in(face.substr(2));
            size_t corners = 0;
            for (std::string corner; in >> corner; ++corners) {
                int p0 = 0, t0 = 0, n0 = 0;
                // All three numbers must be there; a corner without a normal would scan as two and
                // fail.
                ASSERT_EQ(std::sscanf(corner.c_str(), "%d/%d/%d", &p0, &t0, &n0), 3) << face;
                EXPECT_EQ(t0, n0);
                EXPECT_GE(p0, 1);
                EXPECT_LE(p0, (int)c.v);
                // Without welding, positions are numbered like the attributes, so all three
                // numbers of a corner are equal.
                if (!c.weld) {
                    EXPECT_EQ(p0, t0);
                }
            }
            EXPECT_EQ(corners, c.corners) << face;
        }
    }
}

// Covers an export without meshes first, then two objects in one file, where numbering and
// material names have to carry over from one to the next.
TEST_F(ObjWriterTest, ExactFramesMaterialsAndNumberingAcrossObjects)
{
    // Nothing to export: the headers and the library line only.
    ModelWriter::Params p = params();
    // An empty export still succeeds and writes both files, so the library that the OBJ names
    // exists.
    EXPECT_EQ(write(p, "empty.obj"), "#\n# Wavefront OBJ file\n# Created with Quorvane Lantrix\n#\n\nmtllib empty.mtl\n");
    EXPECT_EQ(objTestRead(folder / "empty.mtl"), "#\n# Wavefront material file\n# Created with Quorvane Lantrix\n#\n");

    // Two objects: one with two sub-meshes sharing a material, one with an unnamed one.
    SmartReference<Material> red = material("Red", 1, 0.5f, 0.25f);
    SmartReference<Material> unnamed = material("", 0, 1, 0);
    // Both sub-meshes use the same material, to show that it is named twice in the OBJ but defined
    // once in the library.
    MeshSceneObject* first = meshObject(scene->root.get(), "First", test::makeCube24(), {red, red}, 6);
    matrix moved;
    moved.translate(5, 0, 0);
    first->setLocalTransform(moved);
    meshObject(scene->root.get(), "Second", test::makeCube24(), {unnamed});
    p.triangulate = true;
    const std::string text = write(p);
    EXPECT_EQ(objTestLines(text, "g "), (std::vector<std::string>{"g First", "g Second"}));
    // Each sub-mesh writes its own line, even when the material does not change. The unnamed
    // material appears as Default.
    EXPECT_EQ(objTestLines(text, "usemtl "), (std::vector<std::string>{"usemtl Red", "usemtl Red", "usemtl Default"}));
    // World space: the first cube is moved by 5.
    EXPECT_EQ(objTestLines(text, "v ")[0], "v 5.500000 -0.500000 0.500000");
    // The second object's corners continue after the first's 8 positions and 24 attributes.
    const std::vector<std::string> faces = objTestLines(text, "f ");
    // Two cubes of 12 triangles each, so entry 12 is the first face of the second cube.
    ASSERT_EQ(faces.size(), 24u);
    int p0 = 0, t0 = 0, n0 = 0;
    ASSERT_EQ(std::sscanf(faces[12].c_str(), "f %d/%d/%d", &p0, &t0, &n0), 3);
    // The second cube's positions are 9 to 16 and its attributes start at 25. Numbers that began
    // again at 1 would fail here.
    EXPECT_GT(p0, 8);
    EXPECT_LE(p0, 16);
    EXPECT_GT(t0, 24);

    const std::string mtl = objTestRead(folder / "out.mtl");
    // One entry although two sub-meshes use the material, and none for the unnamed one.
    EXPECT_EQ(objTestLines(mtl, "newmtl "), std::vector<std::string>{"newmtl Red"});
    EXPECT_EQ(objTestLines(mtl, "Kd "), std::vector<std::string>{"Kd 1.000000 0.500000 0.250000"});
    EXPECT_NE(mtl.find("\nnewmtl Red\nmap_Kd \nKa 0.200000 0.200000 0.200000\nKd 1.000000 0.500000 0.250000\n"
                       "Ks 0.200000 0.200000 0.200000\nillum 2\nNs 20.000000\nTr 1.000000\n"),
              std::string::npos);
}

// Line breaks in object and material names are taken out, so neither can start a statement of its
// own.
TEST_F(ObjWriterTest, NamesStayOnTheirLineAndUvsOffWriteZeros)
{
    meshObject(scene->root.get(), "Two\nLines\r", test::makeCube24(), {material("Bad\nName", 1, 1, 1)});
    ModelWriter::Params p = params();
    p.uvMaps = false;
    const std::string text = write(p);
    EXPECT_EQ(objTestLines(text, "g "), std::vector<std::string>{"g TwoLines"});
    EXPECT_EQ(objTestLines(text, "usemtl "), std::vector<std::string>{"usemtl BadName"});
    const std::vector<std::string> vt = objTestLines(text, "vt ");
    // The lines remain with UV maps switched off because the face corners still refer to them by
    // number.
    ASSERT_EQ(vt.size(), 24u);
    for (const std::string& line : vt)
        EXPECT_EQ(line, "vt 0.000000 0.000000");
}

// A write that cannot finish leaves the older pair as it was and says where.
TEST_F(ObjWriterTest, FailedWritesKeepTheOlderFiles)
{
    meshObject(scene->root.get(), "Cube", test::makeCube24(), {material("Red", 1, 0, 0)});
    const std::string path = folder / "kept.obj";
    std::ofstream(path) << "older";
    // The library's name is taken by a folder: the pair cannot be replaced.
    std::filesystem::create_directory(folder / "kept.mtl");
    // Keeps kept.mtl from being an empty folder, which could be removed and replaced more easily.
    std::filesystem::create_directory(std::filesystem::path(folder / "kept.mtl") / "inside");
    ModelWriter::Params p = params();
    LogCapture log(false);
    EXPECT_FALSE(ModelWriter::writeFile(path.c_str(), p));
    EXPECT_EQ(objTestRead(path), "older");
    EXPECT_TRUE(log.contains("kept")) << log.text();
    // Looks through the folder for temporary files: after a failed export just the two names made
    // above may be there.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_TRUE(entry.path().filename() == "kept.obj" || entry.path().filename() == "kept.mtl")
            << "left behind: " << entry.path();

    // The export does not create missing folders, so it returns false and nothing appears at that
    // path.
    const std::string missing = folder / "no/such/folder/x.obj";
    EXPECT_FALSE(ModelWriter::writeFile(missing.c_str(), p));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Checks which names writeFile accepts, then the separate lookup of a format by its display name.
TEST_F(ObjWriterTest, OnlyModelExportExtensionsAreWritten)
{
    ModelWriter::Params p = params();
    LogCapture log(false);
    // These cover other formats, no extension at all, and OBJX, which shows that the whole
    // extension has to match and not just its beginning.
    for (const char* name : {"a.glb", "a.usd", "a", "a.OBJX"})
        EXPECT_FALSE(ModelWriter::writeFile((folder / name).c_str(), p)) << name;
    // Case does not matter in the file extension, unlike in the format names below.
    EXPECT_TRUE(ModelWriter::writeFile((folder / "upper.OBJ").c_str(), p));
    p.embedTextures = true;
    // Asking for embedded textures does not stop the export: it logs a warning, clears the flag in
    // the caller's params and still returns true.
    EXPECT_TRUE(ModelWriter::writeFile((folder / "a.dae").c_str(), p));
    EXPECT_TRUE(log.contains("File Format .dae does not support embedded textures!"));
    EXPECT_FALSE(p.embedTextures);

    EXPECT_EQ(stringToExportFormat("Scene Bundle"), ExportSceneBundle);
    EXPECT_EQ(stringToExportFormat("OBJ"), ExportOBJ);
    // Format names are compared with their case. No match, an empty name and null all give
    // ExportFormatCount.
    EXPECT_EQ(stringToExportFormat("scene bundle"), ExportFormatCount);
    EXPECT_EQ(stringToExportFormat(""), ExportFormatCount);
    EXPECT_EQ(stringToExportFormat(nullptr), ExportFormatCount);
}

// Another program reads the file as we mean it: assimp's importer finds the same
// faces, material and bounds.
TEST_F(ObjWriterTest, AssimpReadsTheCubeAsWritten)
{
    if (!testing::toolExists("/usr/bin/assimp"))
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    meshObject(scene->root.get(), "Cube", test::makeCube24(), {material("Red", 1, 0, 0)});
    ModelWriter::Params p = params();
    p.triangulate = true;
    const std::string path = folder / "cube.obj";
    ASSERT_TRUE(ModelWriter::writeFile(path.c_str(), p));
    // Set to a failure value first, so the check below cannot pass unless the run reports success.
    int status = -1;
    const std::string info = testing::runTool({"/usr/bin/assimp", "info", path}, &status);
    ASSERT_EQ(status, 0) << info;
    // The spaces follow the columns of assimp's report. The count is 12 because the export was
    // triangulated.
    EXPECT_NE(info.find("Faces:              12"), std::string::npos) << info;
    EXPECT_NE(info.find("'Red'"), std::string::npos) << info;
    // A cube of one unit around the origin reaches from -0.5 to 0.5, so these two lines would show
    // a change of scale or position.
    EXPECT_NE(info.find("Minimum point      (-0.500000 -0.500000 -0.500000)"), std::string::npos) << info;
    EXPECT_NE(info.find("Maximum point      (0.500000 0.500000 0.500000)"), std::string::npos) << info;
}

// Blender's importer, assimp and the program's own importer read the file alike.
TEST_F(ObjWriterTest, OutsideReadersAgree)
{
    if (!testing::outsideReadersInstalled())
        GTEST_SKIP() << "Blender or assimp (assimp-utils) is not installed";
    // Builds the scene that the expected texts below describe, with its cube around x = 10, so the
    // bounds run from 9.5 to 10.5.
    buildReaderScene();
    ModelWriter::Params p = params();
    // Splitting the quads here makes the file itself hold the 12 triangles that the report
    // expects.
    p.triangulate = true;
    const std::string path = folder / "readers.obj";
    ASSERT_TRUE(ModelWriter::writeFile(path.c_str(), p));
    // OBJ has no units and no lights.
    expectReadersAgree(path,
                       "{\"meshes\": 1, \"triangles\": 12, \"materials\": [\"Green\", \"Red\"], \"lights\": [], "
                       "\"cameras\": 0, \"bounds\": [9.5, -0.5, -0.5, 10.5, 0.5, 0.5]}",
                       "9.500000 -0.500000 -0.500000", "10.500000 0.500000 0.500000");
}

}  // namespace
}  // namespace qorv
