// The reference tube posed on a device: what the viewport draws is the drawn buffer,
// which must follow the pose (the bend and the shape at frame 10), not keep the bind pose.
#include "app/Preferences.h"
#include "geometry/MeshBuffer.h"
#include "io/ExternalSceneObject.h"
#include "rux/src/GpuTestSupport.h"
#include "geometry/subdivision/MeshSubdivision.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace qorv {
namespace {

class FBXTubePoseGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        Preferences::Global.reset();
        scene = new Scene(nullptr, true);
    }
    void TearDown() override
    {
        scene = nullptr;
        Preferences::Global.reset();
        rux::test::GpuTest::TearDown();
    }
    SmartReference<Scene> scene;
};

SceneObject* tubePoseDescendant(SceneObject* root, const char* name)
{
    if (!root)
        return nullptr;
    if (SceneObject* c = root->findChild(name))
        return c;
    for (const auto& c : root->children)
        if (SceneObject* found = tubePoseDescendant(c.get(), name))
            return found;
    return nullptr;
}

TEST_F(FBXTubePoseGpu, TheDrawnBufferFollowsThePose)
{
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    const std::string file = std::string(source ? source : ".") + "/tests/blender/tube/tube.fbx";
    SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
    model->fullScene = true;
    ASSERT_TRUE(model->loadModel(file, true));
    auto* tube = static_cast<MeshSceneObject*>(tubePoseDescendant(model.get(), "Tube"));
    ASSERT_NE(tube, nullptr);
    ASSERT_TRUE(tube->animator && tube->getRenderable().meshBuffer);
    for (const int level : {0, 1})
        for (const int frame : {10, 0}) {
        SCOPED_TRACE(frame);
        SCOPED_TRACE(level);
        if (level == 1 && frame == 10) {
            // Subdivided, the rig of the subdivided vertices poses them in place.
            tube->subdivision->enabled = true;
            tube->subdivision->level = 1;
            tube->onSubdivChange();
            ASSERT_EQ(tube->subdivision->appliedLevel, 1);
        }
        const Mesh& mesh = *tube->getMesh();
        const uint32_t changes = scene->changeCount;
        tube->animator->setCurrentTime(float(frame) / 24.0f, true);
        EXPECT_NE(scene->changeCount, changes) << "the viewports would keep their picture";
        std::vector<float> drawn(3ull * mesh.vertexCount, -1.0f);
        ASSERT_TRUE(tube->getRenderable().meshBuffer->downloadVertexPositions(drawn.data()));
        float worst = 0.0f, top = -1e30f;
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            for (uint32_t a = 0; a < 3; ++a) {
                const float posed = mesh.attrib(Mesh::AttribPosition)[size_t(v) * mesh.components(0) + a];
                worst = std::max(worst, std::fabs(drawn[3 * v + a] - posed));
                if (a == 2)
                    top = std::max(top, posed);
            }
        EXPECT_LT(worst, 1e-6f);
        // The bend lowers the tip from 4 to 3.35 (the mesh's own metres); the smoothed
        // rim of the open top sits a little lower.
        EXPECT_NEAR(top, frame == 10 ? 3.3465f : 4.0f, level ? 0.1f : 1e-3f);
        }
}

}  // namespace
}  // namespace qorv
