// The deformation's bind-pose inputs and sub-mesh vertex lists, read back from the device.

#include "scene/MeshDeformStaging.h"

#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "geometry/MeshTestShapes.h"
#include "geometry/SubMeshIndexRange.h"
#include "image/ImageTestSupport.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct DeformStagingTest : rux::test::GpuTest {
    void TearDown() override
    {
        scene = nullptr;
        EventQueue::clearEvents();
        rux::test::GpuTest::TearDown();
    }
    SmartReference<Scene> scene;
};

template <typename T>
std::vector<T> deformStagingReadBack(rux::Buffer& buffer)
{
    std::vector<T> out;
    if (!buffer.valid(false))
        return out;
    const void* data = buffer.map(rux::BUFFER_MAP_READ);
    if (!data)
        return out;
    out.resize(buffer.getDesc().size / sizeof(T));
    std::memcpy(out.data(), data, out.size() * sizeof(T));
    buffer.unmap();
    return out;
}

// Both coordinate forms, with and without tangent frames: every input holds the mesh's
// data in its stated form, and a second run keeps the buffers (a packed set included).
TEST_F(DeformStagingTest, BindPoseInputsHoldTheMeshInTheirForms)
{
    struct Case {
        const char* name;
        SmartReference<Mesh> mesh;
        bool packed;
        bool frames;
    };
    SmartReference<Mesh> coloured = gridMesh(3);
    const float red[3] = {1.0f, 0.0f, 0.0f};
    float* c = coloured->allocAttrib(Mesh::AttribColor, 3);
    for (uint32_t v = 0; v < coloured->vertexCount; ++v)
        std::memcpy(c + 3 * v, red, sizeof red);
    const Case cases[] = {
        {"grid: coordinates in [0, 1] pack, no tangents", gridMesh(4), true, false},
        {"cube: coordinates over 12 units stay floats, with frames", test::makeCube24(), false, true},
        {"grid with three colour components", coloured, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Mesh& mesh = *k.mesh;
        const uint32_t n = mesh.vertexCount;
        MeshDeformStaging staging;
        EXPECT_FALSE(staging.srcPrepped(mesh));
        staging.prepareInputs(mesh);
        EXPECT_TRUE(staging.srcPrepped(mesh));

        const std::vector<float> positions = deformStagingReadBack<float>(staging.bindPosePositions);
        ASSERT_EQ(positions.size(), 3u * n);
        EXPECT_EQ(std::memcmp(positions.data(), mesh.attrib(Mesh::AttribPosition), 12u * n), 0);

        const std::vector<uint32_t> frames = deformStagingReadBack<uint32_t>(staging.bindPoseFrames);
        ASSERT_EQ(frames.size(), 2u * n);
        const float* normals = mesh.attrib(Mesh::AttribNormal);
        for (uint32_t v = 0; v < n; ++v) {
            EXPECT_EQ(frames[2 * v + 1], MeshBuffer::encodeDirection(normals + 3 * v)) << v;
            if (k.frames)  // the cube's frames are right-handed
                EXPECT_EQ(frames[2 * v],
                          MeshBuffer::encodeDirection(mesh.attrib(Mesh::AttribTangent) + 3 * v) | (1u << 30))
                    << v;
            else
                EXPECT_EQ(frames[2 * v], 0u) << v;
        }

        EXPECT_EQ(staging.texCoordOffsets0.packed(), k.packed);
        if (k.packed) {
            std::vector<uint32_t> expected(n);
            MeshBuffer::packTextureCoords(mesh, Mesh::AttribTexCoord, staging.texCoordOffsets0, expected.data());
            EXPECT_EQ(deformStagingReadBack<uint32_t>(staging.texCoords0), expected);
        } else {
            const std::vector<float> uv = deformStagingReadBack<float>(staging.texCoords0);
            ASSERT_EQ(uv.size(), 2u * n);
            EXPECT_EQ(std::memcmp(uv.data(), mesh.attrib(Mesh::AttribTexCoord), 8u * n), 0);
        }
        EXPECT_FALSE(staging.texCoords1.valid(false));  // no second set

        const std::vector<float> colours = deformStagingReadBack<float>(staging.colors);
        ASSERT_EQ(colours.size(), 4u * n);
        const float* source = mesh.attrib(Mesh::AttribColor);
        for (uint32_t v = 0; v < n; ++v)
            for (uint32_t a = 0; a < 4; ++a)
                EXPECT_EQ(colours[4 * v + a], source && a < 3 ? source[3 * v + a] : 1.0f) << v;

        // Kept while they fit: the same device buffers after a second run.
        const void* handles[] = {staging.bindPosePositions.getHandle(), staging.bindPoseFrames.getHandle(),
                                 staging.texCoords0.getHandle(), staging.colors.getHandle()};
        staging.prepareInputs(mesh);
        const void* again[] = {staging.bindPosePositions.getHandle(), staging.bindPoseFrames.getHandle(),
                               staging.texCoords0.getHandle(), staging.colors.getHandle()};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(handles[i], again[i]) << "input " << i << " was uploaded again";

        staging.clearBindPose();
        EXPECT_FALSE(staging.srcPrepped(mesh));
        EXPECT_TRUE(staging.colors.valid(false));
        staging.freeBuffers();
        EXPECT_FALSE(staging.colors.valid(false));
    }
}

// Sub-mesh lists: each vertex once, cached by range; an empty range has no buffer; a
// range or index from a bad file stays inside the mesh.
TEST_F(DeformStagingTest, SubMeshVertexSetsListEachVertexOnceAndStayInsideTheMesh)
{
    SmartReference<Mesh> mesh = gridMesh(2);  // 9 vertices, 24 indices
    MeshDeformStaging staging;
    const SubMeshIndexRange lower{0, 12, 0, 0}, upper{12, 12, 0, 0};
    MeshDeformStaging::SubmeshVertexSet* a = staging.getSubmeshVertexSet(*mesh, lower);
    MeshDeformStaging::SubmeshVertexSet* b = staging.getSubmeshVertexSet(*mesh, upper);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->vertices, (std::vector<uint32_t>{0, 1, 4, 3, 2, 5}));  // first-use order
    EXPECT_EQ(b->vertices, (std::vector<uint32_t>{3, 4, 7, 6, 5, 8}));  // row 1 shared, listed again
    EXPECT_EQ(deformStagingReadBack<uint32_t>(a->buffer), a->vertices);
    EXPECT_EQ(staging.getSubmeshVertexSet(*mesh, lower), a);
    EXPECT_EQ(staging.vertexSets.size(), 2u);

    {
        LogCapture log(false);
        MeshDeformStaging::SubmeshVertexSet* none = staging.getSubmeshVertexSet(*mesh, {24, 0, 0, 0});
        ASSERT_NE(none, nullptr);
        EXPECT_TRUE(none->vertices.empty());
        EXPECT_FALSE(none->buffer.valid(false));
        EXPECT_TRUE(log.contains("no affected vertices?")) << log.text();
    }

    mesh->indices[13] = 1000;  // past the vertices
    MeshDeformStaging::SubmeshVertexSet* past = staging.getSubmeshVertexSet(*mesh, {18, 1000, 0, 0});
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past->vertices, (std::vector<uint32_t>{4, 5, 8, 7}));
    MeshDeformStaging::SubmeshVertexSet* bad = staging.getSubmeshVertexSet(*mesh, {12, 3, 0, 0});
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->vertices, (std::vector<uint32_t>{3, 7}));
}

// Before a deformation the drawn buffer is the undeformed one; after, a buffer of its
// own is made once, with the mesh's bounds, and dropped with the buffers.
TEST_F(DeformStagingTest, TheUndeformedBufferIsTheDrawnOneUntilADeformationWasPrepared)
{
    scene = new Scene(nullptr, true);
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    ASSERT_TRUE(object->setMesh(gridMesh(3), 0));
    MeshBuffer* drawn = object->getRenderable().meshBuffer.get();
    ASSERT_NE(drawn, nullptr);
    MeshDeformStaging staging;
    EXPECT_EQ(staging.getUndeformedVertexBuffer(*object).get(), drawn);

    EXPECT_TRUE(staging.restoreOriginalVertices(*object->getMesh(), *drawn));
    EXPECT_EQ(staging.prepared, 1);
    EXPECT_EQ(staging.geometryModified, 0);
    const SmartReference<MeshBuffer> own = staging.getUndeformedVertexBuffer(*object);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own.get(), drawn);
    EXPECT_EQ(staging.getUndeformedVertexBuffer(*object), own);
    EXPECT_EQ(staging.boundsMin[0], 0.0f);
    EXPECT_EQ(staging.boundsMax[1], 3.0f);
    std::vector<float> positions(3 * own->mVertexCount);
    ASSERT_TRUE(own->downloadVertexPositions(positions.data()));
    EXPECT_EQ(std::memcmp(positions.data(), object->getMesh()->attrib(Mesh::AttribPosition), positions.size() * 4), 0);

    staging.freeBuffers();
    EXPECT_EQ(staging.undeformedBuffer, nullptr);
    EXPECT_TRUE(std::isinf(staging.boundsMin[0]));
}

}  // namespace
