// A new PN-triangle smoothing reaches the drawn buffer of the shown tessellation itself:
// read back from the device.

#include "scene/MeshSceneObject.h"

#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The scene and object are members rather than locals so that TearDown can drop them at a chosen
// point. The two helpers return the same vertices from the two sides, device buffer and CPU mesh,
// so a test can compare them float for float.
struct SubdivisionSmoothingTest : rux::test::GpuTest {
    void TearDown() override
    {
        // The object and scene references go first, then the cached shader and code resources,
        // then the queued events, all before the base class's teardown runs.
        object = nullptr;
        scene = nullptr;
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        EventQueue::clearEvents();
        rux::test::GpuTest::TearDown();
    }
    std::vector<float> drawnPositions()
    {
        // Prefilled with -1 so that floats the download never wrote don't pass for plain zero
        // coordinates. The 3ull makes the size a 64-bit product.
        std::vector<float> out(3ull * object->getMesh()->vertexCount, -1.0f);
        EXPECT_TRUE(object->getRenderable().meshBuffer->downloadVertexPositions(out.data()));
        return out;
    }
    std::vector<float> meshPositions()
    {
        const Mesh& m = *object->getMesh();
        return std::vector<float>(m.attrib(Mesh::AttribPosition), m.attrib(Mesh::AttribPosition) + 3 * m.vertexCount);
    }
    SmartReference<Scene> scene;
    SmartReference<MeshSceneObject> object;
};

TEST_F(SubdivisionSmoothingTest, ANewSmoothingIsUploadedIntoTheSameBuffer)
{
    scene = new Scene(nullptr, true);
    object = new MeshSceneObject(scene.get());
    scene->addObject(object);
    // A grid with its middle lifted and that normal tilted, so the smoothing shows.
    SmartReference<Mesh> grid = gridMesh(4);
    // Three floats per vertex: vertex 12 starts at float 36, so its z is float 38.
    grid->attrib(Mesh::AttribPosition)[3 * 12 + 2] = 1.0f;
    float* n = grid->attrib(Mesh::AttribNormal) + 3 * 12;
    // Still unit length: 0.36 + 0.64 = 1.
    n[0] = 0.6f, n[1] = 0.0f, n[2] = 0.8f;
    ASSERT_TRUE(object->setMesh(grid, 0));
    MeshSubdivisionDescriptor& sd = *object->subdivision;
    sd.mode = 2;
    sd.pnTessellation = 3;
    sd.enabled = true;
    object->onSubdivChange();
    ASSERT_NE(object->getMesh(), grid.get());
    // Holding a reference keeps this buffer alive, so a replacement could not land at the same
    // address and slip past the pointer comparison below.
    const SmartReference<MeshBuffer> buffer = object->getRenderable().meshBuffer;
    ASSERT_NE(buffer, nullptr);
    const Mesh* shown = object->getMesh();
    const std::vector<float> curved = drawnPositions();
    EXPECT_EQ(curved, meshPositions());

    sd.pnSmoothing = 0.0f;
    MeshSceneObject::onChangeSubdivSmoothing(nullptr, object.get());
    // Fatal on failure, because the raw pointer is dereferenced further down and is only known to
    // be current while the object still shows it.
    ASSERT_EQ(object->getMesh(), shown);
    EXPECT_EQ(object->getRenderable().meshBuffer, buffer) << "no new buffer for a smoothing";
    const std::vector<float> flat = drawnPositions();
    // Without this check a smoothing change that did nothing would pass, as the old buffer already
    // equals the old mesh.
    EXPECT_NE(flat, curved);
    EXPECT_EQ(flat, meshPositions()) << "the device holds the re-evaluated vertices";
    std::vector<uint32_t> indices(shown->indexCount);
    ASSERT_TRUE(buffer->downloadIndices(indices.data()));
    EXPECT_EQ(indices, std::vector<uint32_t>(shown->indices, shown->indices + shown->indexCount));
}

}  // namespace
