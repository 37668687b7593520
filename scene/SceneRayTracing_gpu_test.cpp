// The scene's ray-tracing update: its mesh objects' structures live in the scene's
// backing and the trace back end holds a scene structure over them.

#include "scene/Scene.h"

#include "render/MeshAccelerationStructure.h"
#include "render/SceneAccelerationStructure.h"
#include "render/TraceBackend.h"
#include "render/TraceableScene.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/Event.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

struct SceneRayTracingTest : rux::test::GpuTest {
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped())
            return;
        backend = new TraceBackend();
        backend->setType(TraceBackend::Generic);
        scene = new Scene(backend.get(), false);
    }
    void TearDown() override
    {
        EventQueue::clearEvents();
        scene = nullptr;
        backend = nullptr;
        Resource::clearCache(ShaderResource::kType);
        Resource::cleanCache(0);
        rux::test::GpuTest::TearDown();
    }
    SmartReference<MeshSceneObject> meshObject(uint32_t n)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(testing::gridMesh(n), 0);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(nullptr, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
        return object;
    }
    SmartReference<TraceBackend> backend;
    SmartReference<Scene> scene;
};

TEST_F(SceneRayTracingTest, UpdateBuildsTheSceneStructureOverTheMeshObjects)
{
    SmartReference<MeshSceneObject> a = meshObject(4), b = meshObject(2);
    scene->update();
    ASSERT_TRUE(scene->updateRayTracing(false, false));
    ASSERT_NE(scene->getTraceableScene(), nullptr);
    const SceneAccelerationStructure* structure = backend->getSceneAS();
    ASSERT_NE(structure, nullptr);
    ASSERT_EQ(structure->getInstanceRecords().size(), 2u);
    for (const MeshSceneObject* object : {a.get(), b.get()}) {
        const MeshAccelerationStructure* mesh = object->getRenderable().accelerationStructure.get();
        ASSERT_NE(mesh, nullptr);
        // In the scene's backing, which the scene structure reads its BVHs from.
        EXPECT_EQ(mesh->getBacking(), scene->rayTracingBacking.get());
    }
    for (const SceneAccelerationStructure::InstanceRecord& record : structure->getInstanceRecords())
        EXPECT_NE(record.nodeBase, ~0u);

    // Without the objects only the placeholder is traced, and nothing can be hit.
    ASSERT_TRUE(a->parent && a->parent->removeChild(a.get()));
    ASSERT_TRUE(b->parent && b->parent->removeChild(b.get()));
    scene->update();
    ASSERT_TRUE(scene->updateRayTracing(false, false));
    structure = backend->getSceneAS();
    ASSERT_NE(structure, nullptr);
    ASSERT_EQ(structure->getInstanceRecords().size(), 1u);
    EXPECT_EQ(structure->getInstanceRecords()[0].nodeBase, ~0u);

    // Clearing drops the structure; the scene going leaves the back end with none.
    scene->clearRayTracing();
    EXPECT_EQ(backend->getSceneAS(), nullptr);
    ASSERT_TRUE(scene->updateRayTracing(false, false));
    scene = nullptr;
    EXPECT_EQ(backend->getSceneAS(), nullptr);
    EXPECT_EQ(backend->getMeshBacking(), nullptr);
}

// Without a trace back end there is nothing to build.
TEST_F(SceneRayTracingTest, WithoutABackEndTheUpdateFails)
{
    SmartReference<Scene> lone(new Scene(nullptr, false));
    EXPECT_FALSE(lone->updateRayTracing(false, false));
    EXPECT_EQ(lone->getTraceableScene(), nullptr);
}

}  // namespace
}  // namespace qorv
