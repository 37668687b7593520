// The wireframe qorv.Mesh computes, seen from the mesh object that holds it.
#include "python/PythonInstance.h"

#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace qorv {
namespace {

// Runs small Python scripts against a real editor and compares the wireframe index list of the
// mesh they build. The suite setup points the data directory at a fresh folder, then starts Python
// and creates the global editor, in that order. Each call of wireframeOf opens a new scene, runs
// one script in its own PythonInstance and reads the mesh back through the scene, not through
// Python.
class PyMeshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char* home = std::getenv("HOME");
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable string that
        // ends in them.
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/meshXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        ASSERT_TRUE(PythonInstance::init({}, ""));
        Editor::Main = new Editor();
    }

    // Runs the script, which names a mesh object "M", and returns that object's wireframe.
    std::vector<uint32_t> wireframeOf(const char* script)
    {
        // A fresh scene for each script keeps an "M" left by the case before from being found
        // instead.
        Editor::Main->newScene(false);
        PythonInstance python(nullptr, "");
        python.start();
        EXPECT_TRUE(python.runString(script));
        const Mesh* mesh = nullptr;
        if (auto* object = dynamic_cast<MeshSceneObject*>(Editor::Main->getScene()->findObjectByName("M")))
            mesh = object->getMesh().get();
        if (!mesh)
            return {};
        // Copied out, so the result does not depend on the scene or mesh living on.
        return std::vector<uint32_t>(mesh->wireframeIndices, mesh->wireframeIndices + mesh->wireframeIndexCount);
    }
};

TEST_F(PyMeshTest, WireframeFromTrianglesAndPolygonGroups)
{
    struct Case {
        const char* name;
        std::string arguments;
        std::vector<uint32_t> wireframe;
    };
    const std::string quad = "[0, 1, 2, 0, 2, 3], [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]";
    // Polygons are pairs of first triangle and triangle count. [0, 2] joins both triangles and
    // drops their shared edge 0-2; [1, 1] gives triangle 1 first, then the ungrouped triangle 0.
    const std::vector<Case> cases = {
        {"one triangle", "[0, 1, 2], [0.0] * 9", {0, 1, 1, 2, 2, 0}},
        {"two triangles", quad, {0, 1, 1, 2, 2, 0, 0, 2, 2, 3, 3, 0}},
        {"empty groups", quad + ", polygons=[]", {0, 1, 1, 2, 2, 0, 0, 2, 2, 3, 3, 0}},
        {"one quad", quad + ", polygons=[0, 2]", {0, 1, 1, 2, 2, 3, 3, 0}},
        {"a group of one", quad + ", polygons=[1, 1]", {0, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 0}},
        {"given list", "[0, 1, 2], [0.0] * 9, wireframe=[2, 1]", {2, 1}},
    };
    for (const Case& c : cases) {
        const std::string script = std::string("import qorv\no = qorv.MeshObject()\no.name = 'M'\no.mesh = qorv.Mesh(") +
                                   c.arguments + ")\n";
        EXPECT_EQ(wireframeOf(script.c_str()), c.wireframe) << c.name;
    }
}

}  // namespace
}  // namespace qorv
