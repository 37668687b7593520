// The material projector's box from the sub-meshes of the editor's scene.
#include "viewport/VPProjectorTools.h"

#include "material/Material.h"
#include "render/SceneRenderTypes.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class MaterialProjectorSceneTest : public test::ViewportFixture {};

TEST_F(MaterialProjectorSceneTest, TheBoxIsACubeAboutTheMaterialsSubMeshesAtRest)
{
    Scene* scene = editor->getScene();
    SmartReference<Material> material(new Material()), other(new Material());
    // A flat object 4 wide, 1 high and 2 deep about (10, 0, 0), and a larger one of
    // another material that must not count.
    MeshRenderable flat, large;
    flat.localBounds = AxisBounds(vec3(8, -0.5f, -1), vec3(12, 0.5f, 1));
    large.localBounds = AxisBounds(vec3(-50, -50, -50), vec3(50, 50, 50));
    SmartReference<SubMeshSceneObject> mine(new SubMeshSceneObject(scene)), theirs(new SubMeshSceneObject(scene));
    mine->renderable.meshRenderable = &flat;
    mine->renderable.material = material;
    theirs->renderable.meshRenderable = &large;
    theirs->renderable.material = other;
    scene->root->addChild(mine.get(), false);
    scene->root->addChild(theirs.get(), false);

    float t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    ToolTargetMaterialProjector target(t, r, s, material.get());
    target.prepareForDrawOverlay();
    const vec4 centre = target.getBoundsCenter(), extents = target.getBoundsExtents();
    EXPECT_NEAR(centre.x, 10.0f, 1e-5f);
    EXPECT_EQ(centre.w, 1.0f);
    EXPECT_EQ(extents.x, 4.0f);
    EXPECT_EQ(extents.y, 4.0f);
    EXPECT_EQ(extents.z, 4.0f);
    // The gizmo stands at the box centre; a move stores the offset from it.
    EXPECT_NEAR(target.getTransform(false).m[12], 10.0f, 1e-5f);
    matrix move;
    move.m[13] = 2.0f;
    target.multiply(move, false, false, false, "Translate");
    EXPECT_NEAR(t[0], 0.0f, 1e-5f);
    EXPECT_NEAR(t[1], 2.0f, 1e-5f);

    // Once the material is on no sub-mesh the box is the unit cube again.
    mine->renderable.material = other;
    target.prepareForDrawOverlay();
    EXPECT_EQ(target.getBoundsExtents().x, 1.0f);
    EXPECT_EQ(target.getBoundsCenter().x, 0.0f);
    mine->renderable.meshRenderable = nullptr;
    theirs->renderable.meshRenderable = nullptr;
}

}  // namespace
}  // namespace qorv
