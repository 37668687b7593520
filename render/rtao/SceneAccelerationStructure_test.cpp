// The scene structure's records, without a device: flags, world-to-object transforms,
// geometry and traversable tables, and what an update keeps.

#include "render/SceneAccelerationStructure.h"

#include "render/rtao/TraceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using testing::FakeObject;
using SceneRecord = SceneAccelerationStructure::InstanceRecord;

TEST(SceneStructureRecords, InstanceFlagsFollowTheRenderableAndTheBuild)
{
    struct Case {
        const char* name;
        bool castShadows, cullBackFaces, invisibleToCamera, hair, buildCulls;
        uint32_t flags;
    };
    const uint32_t seen = SceneRecord::FlagCameraVisible, shadows = SceneRecord::FlagCastShadows,
                   cull = SceneRecord::FlagCullBackFaces, hair = SceneRecord::FlagCameraVisibleHair;
    const Case cases[] = {
        {"plain", true, true, false, false, false, seen | shadows | cull},
        {"no shadows, two-sided", false, false, false, false, false, seen},
        {"two-sided, the build culls", false, false, false, false, true, seen | cull},
        {"hidden from the camera", true, false, true, false, false, shadows},
        {"hair", false, false, false, true, false, seen | hair},
        {"hair hidden from the camera", false, false, true, true, false, 0},
    };
    for (const Case& c : cases) {
        FakeObject object(4, 4, {4});
        object.renderable.castShadows = c.castShadows;
        object.renderable.cullBackFaces = c.cullBackFaces;
        object.renderable.invisibleToCamera = c.invisibleToCamera;
        object.renderable.hairStrands = c.hair;
        MeshAccelerationStructureBacking backing;
        object.renderable.accelerationStructure = object.make(backing);
        SceneAccelerationStructureBuildParams params;
        params.cullBackFaces = c.buildCulls;
        SmartReference<SceneAccelerationStructure> scene =
            SceneAccelerationStructure::createSoftware(&backing, {&object.renderable}, params);
        ASSERT_TRUE(scene) << c.name;
        // Every strip is opaque (no material); no BVH was committed, so the instance is
        // kept but never hit.
        const SceneRecord& record = scene->getInstanceRecords()[0];
        EXPECT_EQ(record.flags, c.flags | SceneRecord::FlagOpaque) << c.name;
        EXPECT_EQ(record.nodeBase, ~0u) << c.name;
    }
}

TEST(SceneStructureRecords, TransformsGeometriesAndTraversables)
{
    MeshAccelerationStructureBacking backing;
    FakeObject first(6, 6, {2, 4}), second(3, 3, {3});
    first.renderable.transform.translate(1.0f, 2.0f, 3.0f);
    first.renderable.transform.scale({2.0f, 4.0f, 0.5f});
    first.renderable.accelerationStructure = first.make(backing);
    second.renderable.accelerationStructure = second.make(backing);
    SmartReference<SceneAccelerationStructure> scene =
        SceneAccelerationStructure::createSoftware(&backing, {&first.renderable, &second.renderable}, {});
    ASSERT_TRUE(scene);

    // World to object: the inverse's columns, three floats each.
    const float expected[12] = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 2.0f, -0.5f, -0.5f, -6.0f};
    for (int k = 0; k < 12; ++k)
        EXPECT_FLOAT_EQ(scene->getInstanceRecords()[0].worldToObject[k], expected[k]) << k;
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(scene->getInstanceRecords()[1].worldToObject[k], identity[k]) << k;

    EXPECT_EQ(scene->getGeometryTotal(), 3u);
    const uint32_t offsets[3] = {0, 2, 0};
    const SceneAccelerationStructure::TraversableRecord owners[3] = {{0, 0}, {0, 0}, {1, 2}};
    for (uint32_t g = 0; g < 3; ++g) {
        EXPECT_EQ(scene->getGeometryRecords()[g].triangleOffset, offsets[g]) << g;
        EXPECT_EQ(scene->getTraversableRecords()[g].renderable, owners[g].renderable) << g;
        EXPECT_EQ(scene->getTraversableRecords()[g].firstGeometry, owners[g].firstGeometry) << g;
    }
    // One leaf an instance, carrying its first geometry and its index.
    const CompactBVH2Node& root = scene->getTopLevel().nodes[0];
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(root.info[c], root.index[c] == 0 ? 0u : 2u) << c;

    // Identity transforms place every instance in object space.
    SceneAccelerationStructureBuildParams local;
    local.identityTransforms = true;
    ASSERT_TRUE(scene->update({&first.renderable, &second.renderable}, local));
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(scene->getInstanceRecords()[0].worldToObject[k], identity[k]) << k;

    // An update rewrites the transforms and keeps the geometry total; a different
    // renderable count needs a new structure and leaves this one as it was.
    first.renderable.transform = matrix();
    first.renderable.transform.translate(0.0f, 0.0f, 5.0f);
    ASSERT_TRUE(scene->update({&first.renderable, &second.renderable}, {}));
    EXPECT_EQ(scene->getRefitCount(), 2u);
    EXPECT_FLOAT_EQ(scene->getInstanceRecords()[0].worldToObject[11], -5.0f);
    EXPECT_EQ(scene->getGeometryTotal(), 3u);
    EXPECT_FALSE(scene->update({&first.renderable}, {}));
    EXPECT_EQ(scene->getInstanceRecords().size(), 2u);
    EXPECT_EQ(scene->getRefitCount(), 2u);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Projector records: each matrix as columns 0-3 of three floats, the blend in the second
// matrix's tenth float; a transparency update drops them until they come again.
TEST(SceneStructureRecords, ProjectorRecordsAndTheirLifetime)
{
    MeshAccelerationStructureBacking backing;
    testing::FakeObject object(4, 4, {4});
    object.renderable.accelerationStructure = object.make(backing);
    SmartReference<SceneAccelerationStructure> scene =
        SceneAccelerationStructure::createSoftware(&backing, {&object.renderable}, {});
    ASSERT_TRUE(scene);
    TriplanarProjector p;
    for (int i = 0; i < 16; ++i) {
        p.worldToProjector.m[i] = float(i + 1);
        p.normalTransform.m[i] = float(100 + i);
    }
    p.blend = 0.25f;
    ASSERT_TRUE(scene->updateTransparencyProjectors({p, TriplanarProjector()}));
    ASSERT_EQ(scene->getProjectorRecords().size(), 2u);
    const SceneAccelerationStructure::ProjectorRecord& r = scene->getProjectorRecords()[0];
    const float first[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
    const float second[12] = {100, 101, 102, 104, 105, 106, 108, 109, 110, 0.25f, 113, 114};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(r.worldToProjector[i], first[i]) << i;
        EXPECT_EQ(r.normalTransform[i], second[i]) << i;
    }
    // The identity projector with blend 0.
    EXPECT_EQ(scene->getProjectorRecords()[1].worldToProjector[0], 1.0f);
    EXPECT_EQ(scene->getProjectorRecords()[1].normalTransform[9], 0.0f);
    ASSERT_TRUE(scene->updateTransparency({-1}, -1));
    EXPECT_TRUE(scene->getProjectorRecords().empty());
}

}  // namespace
}  // namespace qorv
