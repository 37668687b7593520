#include "io/export/ModelWriter.h"

#include "io/export/ExportTestSupport.h"
#include "io/viewer/ViewerArchiveTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The viewer archive and the OBJ file of one scene must place every vertex alike: the
// archive in world units times the scene scale, the OBJ file in world units. assimp reads
// the OBJ file, so neither side is checked only by our own code.
TEST_F(ViewerArchiveTest, MeshPositionsMatchAssimpReadingTheObjExportScaled)
{
    if (!testing::toolExists("/usr/bin/assimp"))
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    const SmartReference<Material> red = material("Red", 1, 0, 0);
    listedMeshObject(scene->root.get(), "Still", test::makeCube24(), {red});
    MeshSceneObject* moved = listedMeshObject(scene->root.get(), "Moved", test::makeCube24(), {red});
    // An axis off every symmetry of the cube, so a lost or mirrored turn changes the
    // corner set; moved along x until its farthest corner reaches x = 250 (scale 0.04).
    matrix m;
    m.setRotation(30.0f, 1.0f, 2.0f, 3.0f);
    float reach = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const float local[3] = {corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f};
        float turned[3];
        m.mulPoint3fv(turned, local);
        reach = std::max(reach, turned[0]);
    }
    m[12] = 250.0f - reach, m[13] = 20.0f, m[14] = -30.0f;
    moved->setLocalTransform(m);

    const ViewerExport::Options o = options("scene.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    ModelWriter::Params p;
    p.scene = scene.get();
    p.root = scene->root;
    p.lights = p.cameras = false;
    const std::string objPath = folder / "scene.obj";
    ASSERT_TRUE(ModelWriter::writeFile(objPath.c_str(), p));
    // assimp's own text dump, with every node's transform applied to its vertices.
    const std::string dumpPath = folder / "scene.assxml";
    int status = -1;
    const std::string dumpLog = testing::runTool({"/usr/bin/assimp", "dump", objPath, dumpPath, "-ptv"}, &status);
    ASSERT_EQ(status, 0) << dumpLog;
    ASSERT_EQ(dumpPath.find_first_of("'\\"), std::string::npos) << dumpPath;

    const std::string assimpPositions =
        "[[float(x) * 0.04 for x in line.split()] for block in __import__('re').findall("
        "r'<Positions[^>]*>(.*?)</Positions>', open('" +
        dumpPath + "').read(), 16) for line in block.strip().splitlines()]";
    const std::string archivePositions = "[v['position'] for m in ms().values() for v in m['vertices']]";
    // The farthest any point of one list lies from its nearest point in the other.
    const auto farthest = [](const std::string& from, const std::string& to) {
        return "max(min(max(abs(a - b) for a, b in zip(x, y)) for y in " + to + ") for x in " + from + ")";
    };
    const std::vector<std::string> got = qvpakQuery(
        o.path, "",
        {"s['errors']", "sorted(ms().keys())", farthest(archivePositions, assimpPositions),
         farthest(assimpPositions, archivePositions),
         "len(set(tuple(round(c, 3) for c in v) for v in " + archivePositions + "))"});
    EXPECT_EQ(got[0], "[]");
    EXPECT_EQ(got[1], "[\"mesh0.dat\", \"mesh1.dat\"]");
    ASSERT_FALSE(got[2].empty());
    ASSERT_FALSE(got[3].empty());
    EXPECT_LT(std::stod(got[2]), 1e-4) << "an archive vertex has no matching OBJ vertex";
    EXPECT_LT(std::stod(got[3]), 1e-4) << "an OBJ vertex has no matching archive vertex";
    EXPECT_EQ(got[4], "16");  // two cubes' corners, none lying on another
}

}  // namespace
}  // namespace qorv
