// The sparse mesh mask over a sub-mesh object's triangles, on the device.

#include "scene/SubMeshSceneObject.h"

#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct SubMeshSparseTest : rux::test::GpuTest {
    void TearDown() override
    {
        SparseMesh::clearBuffers(1);
        SparseMesh::releaseShader();
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        scene = nullptr;
        EventQueue::clearEvents();
        rux::test::GpuTest::TearDown();
    }
    SmartReference<Scene> scene;
};

// A 16 x 16 grid over tile 1001 split into two sub-meshes (rows 0-7 and 8-15); the
// mask sets the blocks of the lower-left quarter of the tile. Only the first
// sub-mesh's triangles lie there, so only its source selects anything, and only
// triangles of its own range.
TEST_F(SubMeshSparseTest, ASubMeshSuppliesItsTrianglesToTheMask)
{
    scene = new Scene(nullptr, true);
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    ASSERT_TRUE(object->setMesh(gridMesh(16), 0));
    const Mesh* mesh = object->getMesh().get();
    ASSERT_NE(object->getRenderable().meshBuffer, nullptr);
    const uint32_t half = mesh->indexCount / 2;
    SmartReference<SubMeshSceneObject> parts[2];
    for (uint32_t i = 0; i < 2; ++i) {
        parts[i] = new SubMeshSceneObject(scene.get());
        object->addChild(parts[i].get(), false);
        parts[i]->setSubMesh(nullptr, i * half, half, 0, mesh->wireframeIndexCount);
    }

    const SparseMesh::Source source = parts[1]->getSparseSource();
    EXPECT_EQ(source.uid, parts[1]->id);
    EXPECT_EQ(source.mesh, mesh);
    EXPECT_EQ(source.buffers, object->getRenderable().meshBuffer.get());
    EXPECT_EQ(source.firstIndex, half);
    EXPECT_EQ(source.indexCount, half);

    SparseMesh::Mask mask;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            mask.mask[y * 16 + x] = 1;
    mask.partial = true;
    mask.calcBounds();
    std::set<uint32_t> firstRange(mesh->indices, mesh->indices + half);
    for (uint32_t i = 0; i < 2; ++i) {
        const SparseMesh::Source s = parts[i]->getSparseSource();
        SmartReference<SparseMesh> sparse = SparseMesh::getSparseBuffer(1, &s, mask, 0, 0, 0.0f);
        ASSERT_TRUE(sparse);
        if (i == 1) {
            // The second half's bottom row touches the set blocks along its lower edge.
            EXPECT_LE(sparse->triangleCount, 16u) << "only its bottom row may touch the quarter";
            continue;
        }
        EXPECT_GE(sparse->triangleCount, 8u * 8u * 2u);  // the quarter's own triangles
        ASSERT_TRUE(sparse->indices16);
        const uint16_t* got = static_cast<const uint16_t*>(sparse->buffer.map(rux::BUFFER_MAP_READ));
        ASSERT_NE(got, nullptr);
        for (uint32_t k = 0; k < 3 * sparse->triangleCount; ++k)
            EXPECT_TRUE(firstRange.count(got[k])) << k;
        sparse->buffer.unmap();
    }
    // Each sub-mesh is its own cache entry (the uid is part of the key).
    const SparseMesh::Source s0 = parts[0]->getSparseSource(), s1 = parts[1]->getSparseSource();
    EXPECT_TRUE(SparseMesh::hasSparseBuffer(1, &s0, mask, 0, 0, 0.0f));
    EXPECT_TRUE(SparseMesh::hasSparseBuffer(1, &s1, mask, 0, 0, 0.0f));

    // Without a mesh parent nothing is selected.
    SmartReference<SubMeshSceneObject> loose(new SubMeshSceneObject(scene.get()));
    const SparseMesh::Source none = loose->getSparseSource();
    EXPECT_EQ(none.mesh, nullptr);
    EXPECT_EQ(SparseMesh::generateIndexBuffer(&none, mask, 0, 0, 0.0f)->triangleCount, 0u);
}

}  // namespace
