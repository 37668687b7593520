// The hardware path's scene structure without a device: its records over hardware mesh
// structures that a device layer reporting ray tracing builds (sizes 0), the
// traversables it makes again only for renderables that moved, and the top level's
// failure where the device layer has no ray tracing.

#include "render/HardwareSceneAccelerationStructure.h"

#include "render/MeshAccelerationStructure.h"
#include "render/rtao/TraceTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

using testing::FakeObject;
using HSAS = HardwareSceneAccelerationStructure;

class HardwareSceneStructureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSaved = rux::Render::context();
        rux::Render::context().rayTracing = true;
        rux::Render::context().globalResources = true;
    }
    void TearDown() override { rux::Render::context() = mSaved; }

    // A fake object's hardware mesh structure, built by the backing.
    static void makeHardware(FakeObject& object, MeshAccelerationStructureBacking& backing, uint32_t vertices)
    {
        object.renderable.meshBuffer->mVertexCount = vertices;
        object.renderable.accelerationStructure = MeshAccelerationStructure::createHardware(backing, object.list());
    }
    rux::Context mSaved;
};

TEST_F(HardwareSceneStructureTest, RecordsTraversablesAndRefits)
{
    MeshAccelerationStructureBacking backing;
    FakeObject a(6, 6, {2, 4}), b(3, 3, {3});
    makeHardware(a, backing, 8);
    makeHardware(b, backing, 5);
    ASSERT_TRUE(a.renderable.accelerationStructure && b.renderable.accelerationStructure);
    ASSERT_TRUE(backing.commit(nullptr, false, false, 1ull << 40));
    a.renderable.transform.m[12] = 3.0f;  // moved along x
    a.renderable.transform.m[1] = 0.5f;   // a shear: row 1, column 0
    a.renderable.cullBackFaces = false;
    b.renderable.invisibleToCamera = true;
    b.renderable.castShadows = false;

    SmartReference<HSAS> scene = HSAS::create(&backing, {&a.renderable, &b.renderable}, {});
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->getInstanceTotal(), 2u);
    EXPECT_EQ(scene->getShaderInstanceCount(), 2u);
    EXPECT_EQ(scene->getGeometryTotal(), 3u);
    ASSERT_EQ(scene->getInstanceRecords().size(), 2u);
    const HSAS::InstanceRecord& ra = scene->getInstanceRecords()[0];
    const HSAS::InstanceRecord& rb = scene->getInstanceRecords()[1];
    const float rowsA[12] = {1, 0, 0, 3, 0.5f, 1, 0, 0, 0, 0, 1, 0};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(ra.transform[k], rowsA[k]) << k;
    // Geometry bases 0 and 2; one element each, so no split bit. Masks: always, seen
    // by the camera, casts shadows; b is neither seen nor casting.
    EXPECT_EQ(ra.geometry, 0u | (0x0Bu << 24));
    EXPECT_EQ(rb.geometry, 2u | (0x01u << 24));
    // Both opaque; only a lets back faces through (culling disabled).
    EXPECT_EQ(ra.flags, (HSAS::FlagOpaque | HSAS::FlagCullDisable) << 24);
    EXPECT_EQ(rb.flags, uint32_t(HSAS::FlagOpaque) << 24);
    const auto& ha = static_cast<const HardwareMeshAccelerationStructure&>(*a.renderable.accelerationStructure);
    EXPECT_EQ(ra.bottomLevel, &ha.getElements()[0].structure);
    EXPECT_EQ(scene->getTriangleOffsets(), (std::vector<uint32_t>{0, 0}));
    ASSERT_EQ(scene->getGeometryRecords().size(), 3u);
    EXPECT_EQ(scene->getGeometryRecords()[1].triangleOffset, 2u);
    EXPECT_EQ(scene->getGeometryRecords()[2].triangleOffset, 0u);
    // Entry 0 the scene's top level, then each geometry's owner's traversable and first
    // instance; this device layer reports -1 for every global index.
    ASSERT_EQ(scene->getTraversableRecords().size(), 4u);
    const std::vector<std::pair<int32_t, uint32_t>> traversables = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 1}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(scene->getTraversableRecords()[k].globalIndex, traversables[k].first) << k;
        EXPECT_EQ(scene->getTraversableRecords()[k].firstInstance, traversables[k].second) << k;
    }
    EXPECT_EQ(scene->getTraversableBuilds(), 2u);
    EXPECT_TRUE(scene->getTopLevel().getDesc().global);
    // The elements, the traversables and the top level stay resident while tracing.
    EXPECT_EQ(scene->getResidentStructures().size(), 5u);

    // A refit: only the renderable that moved gets its traversable again.
    EXPECT_TRUE(scene->update({&a.renderable, &b.renderable}, {}));
    EXPECT_EQ(scene->getTraversableBuilds(), 2u);
    b.renderable.transform.m[13] = 1.0f;
    EXPECT_TRUE(scene->update({&a.renderable, &b.renderable}, {}));
    EXPECT_EQ(scene->getTraversableBuilds(), 3u);
    EXPECT_EQ(scene->getInstanceRecords()[1].transform[7], 1.0f);
    EXPECT_EQ(scene->getGeometryTotal(), 3u);
    EXPECT_FALSE(scene->update({&a.renderable}, {}));  // another list needs a new structure

    // The build's switches.
    struct Case {
        const char* name;
        SceneAccelerationStructureBuildParams params;
    };
    SceneAccelerationStructureBuildParams none, identity, cull, empty;
    none.noTraversables = true;
    identity.identityTransforms = true;
    cull.cullBackFaces = true;
    empty.empty = true;
    for (const Case& c : {Case{"no traversables", none}, Case{"identity transforms", identity},
                          Case{"cull back faces", cull}, Case{"placeholder scene", empty}}) {
        SCOPED_TRACE(c.name);
        SmartReference<HSAS> s = HSAS::create(&backing, {&a.renderable, &b.renderable}, c.params);
        ASSERT_TRUE(s);
        const HSAS::InstanceRecord& r = s->getInstanceRecords()[0];
        EXPECT_EQ(s->getTraversableRecords().empty(), c.params.noTraversables);
        EXPECT_EQ(s->getTraversableCount(), c.params.noTraversables ? 0u : 2u);
        EXPECT_EQ(s->getTraversableBuilds(), c.params.noTraversables ? 0u : 2u);
        EXPECT_EQ(s->getTopLevel().getDesc().global, !c.params.noTraversables);
        EXPECT_EQ(r.transform[3], c.params.identityTransforms ? 0.0f : 3.0f);
        EXPECT_EQ(r.transform[4], c.params.identityTransforms ? 0.0f : 0.5f);
        EXPECT_EQ(r.flags & (uint32_t(HSAS::FlagCullDisable) << 24),
                  c.params.cullBackFaces ? 0u : uint32_t(HSAS::FlagCullDisable) << 24);
        EXPECT_EQ(s->getShaderInstanceCount(), c.params.empty ? 0u : 2u);
    }
}

// Without ray tracing in the device layer the mesh structures stay pending and the top
// level cannot be made: no structure, with the error logged.
TEST_F(HardwareSceneStructureTest, NoStructureWithoutRayTracing)
{
    MeshAccelerationStructureBacking backing;
    FakeObject a(4, 4, {4});
    makeHardware(a, backing, 6);
    rux::Render::context().rayTracing = false;
    EXPECT_FALSE(backing.commit(nullptr, false, false, 1ull << 40));
    EXPECT_FALSE(HSAS::create(&backing, {&a.renderable}, {}));
}

}  // namespace
}  // namespace qorv
