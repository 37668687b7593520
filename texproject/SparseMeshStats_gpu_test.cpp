// The sparse-mesh statistics pass on the device: a grid linked to a project, one layer
// that reads the geometry, whole and half coverage.
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "geometry/SparseMesh.h"
#include "material/Material.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

std::string sparseStatsLogSince(size_t mark)
{
    std::string log;
    Log::getBuffer(log, false);
    return mark < log.size() ? log.substr(mark) : std::string();
}

class SparseMeshStatsGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        LayerProject::effectiveMaskCoverage = nullptr;
        SparseMesh::clearBuffers(mKey);
        SparseMesh::releaseShader();
        LayerProject::clearRecompositePile();
        rux::test::GpuTest::TearDown();
    }
    uint64_t mKey = 0;
};

TEST_F(SparseMeshStatsGpu, SparseTrianglesFollowTheCoverage)
{
    testing::ScopedRecordingEffects effects;
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<Material> paint = scene->materials.create("Paint");
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    object->setMesh(testing::gridMesh(4), 0);  // 32 triangles over tile 1001
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(paint, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
    ASSERT_NE(sub->getSparseSource().buffers, nullptr);

    LayerProject project;
    project.owner = object.get();
    mKey = object->id;
    project.name = "Helmet";
    project.options.width = project.options.height = 64;
    project.channels = ChannelBitmask((1u << 2) | (1u << 5));
    project.linkedMaterials = {paint.get()};
    project.validateLinkedMeshes();
    Layer* layer = project.addChild(project.getRootLayer(), kEffectTypeFill, false);
    layer->name = "Dirt";
    static_cast<testing::RecordingEffect*>(layer->effect.get())->readsMesh = true;

    size_t mark = sparseStatsLogSince(0).size();
    project.generateSparseMeshes();
    std::string log = sparseStatsLogSince(mark);
    // Two channels, 32 triangles: 64 drawn without sparse meshes. A layer covering its
    // whole tile draws the sub-mesh itself: its sparse buffer holds nothing.
    EXPECT_NE(log.find("Naive:  64 tris rendered"), std::string::npos) << log;
    EXPECT_NE(log.find("Dirt - tile 1001:"), std::string::npos) << log;
    EXPECT_NE(log.find("contains 0 of 32 (0%) tris across 1 submeshes"), std::string::npos) << log;

    // The left half of the blocks: the triangles right of it are left out.
    LayerProject::effectiveMaskCoverage = [](const Layer&, const UDIMTile&) {
        SparseMesh::Mask half;
        for (uint32_t i = 0; i < SparseMesh::Mask::kBlocks; ++i)
            half.mask[i] = i % SparseMesh::Mask::xCount < SparseMesh::Mask::xCount / 2 ? 1 : 0;
        half.partial = true;
        half.calcBounds();
        return half;
    };
    mark = sparseStatsLogSince(0).size();
    project.generateSparseMeshes();
    log = sparseStatsLogSince(mark);
    EXPECT_NE(log.find("contains 16 of 32 (50%) tris"), std::string::npos) << log;
    EXPECT_NE(log.find("Sparse256"), std::string::npos) << log;
}

}  // namespace
}  // namespace qorv
