#include "scene/MaterialBoundsQuery.h"

#include "geometry/Mesh.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

// A mesh object of an n × n grid (0..n on x and y) with one sub-mesh over all of it.
SubMeshSceneObject* addGrid(Scene& scene, uint32_t n)
{
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    scene.addObject(object);
    object->setMesh(gridMesh(n), 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    object->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
    return sub.get();
}

}  // namespace

TEST(MaterialBoundsQuery, CacheFollowsTheSceneChangeCounter)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<Material> brick = scene->materials.create("Brick");
    SubMeshSceneObject* small = addGrid(*scene, 2);
    SubMeshSceneObject* large = addGrid(*scene, 5);
    MaterialBoundsQuery query(scene.get());
    EXPECT_EQ(query.getChangeCount(), 0u);

    // Nobody draws it yet: the empty box, and nothing cached.
    EXPECT_FALSE(query.findWorldBounds(brick.get()).isValid());
    EXPECT_EQ(query.cachedCount(), 0u);

    // Assigning bumps the counter: the next call finds the small grid.
    const uint64_t before = scene->changeCount;
    small->setMaterial(brick, false);
    ASSERT_GT(scene->changeCount, before);
    AxisBounds box = query.findWorldBounds(brick.get());
    EXPECT_EQ(box, AxisBounds(vec3(0, 0, 0), vec3(2, 2, 0)));
    EXPECT_EQ(query.cachedCount(), 1u);
    EXPECT_EQ(query.getChangeCount(), scene->changeCount);

    // A change the counter does not see: the cached box is returned, the scene not walked.
    large->renderable.material = brick;
    EXPECT_EQ(query.findWorldBounds(brick.get()), box);
    // Once the counter moves on, the cache is dropped and both grids count.
    ++scene->changeCount;
    EXPECT_EQ(query.findWorldBounds(brick.get()), AxisBounds(vec3(0, 0, 0), vec3(5, 5, 0)));

    // An override material replaces the sub-mesh's own.
    SmartReference<Material> overlay = scene->materials.create("Overlay");
    large->renderable.overrideMaterial = overlay;
    ++scene->changeCount;
    EXPECT_EQ(query.findWorldBounds(brick.get()), AxisBounds(vec3(0, 0, 0), vec3(2, 2, 0)));
    EXPECT_EQ(query.findWorldBounds(overlay.get()), AxisBounds(vec3(0, 0, 0), vec3(5, 5, 0)));
    EXPECT_EQ(query.cachedCount(), 2u);

    query.clearCache();
    EXPECT_EQ(query.cachedCount(), 0u);
    EXPECT_EQ(query.getChangeCount(), 0u);
    EXPECT_FALSE(query.findWorldBounds(nullptr).isValid());
}

TEST(MaterialBoundsQuery, TheScenesOwnQueryEmptiesWhenTheSceneIsCleared)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    ASSERT_TRUE(scene->materialBounds);
    SmartReference<Material> brick = scene->materials.create("Brick");
    addGrid(*scene, 3)->setMaterial(brick, false);
    EXPECT_TRUE(scene->materialBounds->findWorldBounds(brick.get()).isValid());
    EXPECT_EQ(scene->materialBounds->cachedCount(), 1u);
    // A stale box for a material pointer that may be reused would be wrong after a clear.
    scene->clear();
    EXPECT_EQ(scene->materialBounds->cachedCount(), 0u);
    EXPECT_EQ(scene->materialBounds->getChangeCount(), 0u);
}
