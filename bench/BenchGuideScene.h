#pragma once

// The scenes the guide and area-selection benchmarks draw. The guides': 100 omni lights (every tenth showing its shape)
// and 100 cameras on a 20 x 10 grid at a given height, a selected and outlined
// grid mesh, a keyed group whose motion path shows, and the watermark.

#include "anim/AnimatedPropertySet.h"
#include "render/Light.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include <utility>
#include <vector>

namespace qorv::bench {

struct GuideBenchScene {
    std::vector<SmartReference<SceneObject>> objects; // the lights and cameras, in order
    SmartReference<MeshSceneObject> grid;
    SmartReference<GroupSceneObject> keyed; // the object whose motion path shows
};

// objectHeight: the lights' and cameras' z; gridCells: the grid mesh's cells a side;
// gridPosition: where it stands.
inline GuideBenchScene buildGuideBenchScene(Scene* scene, float objectHeight, uint32_t gridCells,
                                            const vec4& gridPosition)
{
    GuideBenchScene built;
    for (int i = 0; i < 200; ++i) {
        SmartReference<SceneObject> object;
        if (i % 2 == 0) {
            SmartReference<LightSceneObject> light(new LightSceneObject(scene));
            Light& l = light->getLight();
            l.type = Light::Omni;
            l.brightness = 0.4f;
            l.visibleShape = i % 20 == 0;
            object = SmartReference<SceneObject>(light.get());
        } else {
            object = SmartReference<SceneObject>(new CameraSceneObject(scene));
        }
        scene->root->addChild(object.get(), false);
        matrix at;
        at.m[12] = -19.0f + 2.0f * float(i % 20);
        at.m[13] = -9.0f + 2.0f * float(i / 20);
        at.m[14] = objectHeight;
        object->setWorldTransform(at);
        built.objects.push_back(object);
    }
    built.grid = SmartReference<MeshSceneObject>(new MeshSceneObject(scene));
    MeshSceneObject* grid = built.grid.get();
    scene->addObject(SmartReference<SceneObject>(grid));
    grid->setMesh(testing::gridMesh(gridCells), 0);
    grid->setPosition(gridPosition);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
    grid->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, grid->getMesh()->indexCount, 0, grid->getMesh()->wireframeIndexCount);
    built.keyed = SmartReference<GroupSceneObject>(new GroupSceneObject(scene));
    GroupSceneObject* keyed = built.keyed.get();
    scene->root->addChild(keyed, false);
    if (AnimatedProperty* x = keyed->animator->properties.findAnimatedProperty("Translation X"))
        for (const auto& [frame, value] : {std::pair{0u, -8.0}, std::pair{255u, 8.0}})
            x->sequence.setValueAtFrameIndex(value, frame, KeyFrameInterpolationStyle::Linear);
    scene->render->watermarkEnabled = true;
    scene->selection = {built.objects.front(), SmartReference<SceneObject>(grid),
                        SmartReference<SceneObject>(keyed)};
    scene->outlineObjects.clear();
    scene->addObjectOutline(grid);
    return built;
}

// The area selection's: one 100 x 100 grid cut into `count` sub-meshes of one quad each
// (one mesh, so that ten thousand objects do not take ten thousand device buffers),
// centred on the origin.
inline SmartReference<MeshSceneObject> buildAreaSelectGrid(Scene* scene, int count)
{
    SmartReference<MeshSceneObject> grid(new MeshSceneObject(scene));
    scene->addObject(SmartReference<SceneObject>(grid.get()));
    grid->setMesh(testing::gridMesh(100), 0);
    grid->setPosition(vec4(-50.0f, -50.0f, 0.0f, 0.0f));
    const uint32_t quads = grid->getMesh()->indexCount / 6;
    for (int i = 0; i < count && uint32_t(i) < quads; ++i) {
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
        grid->addChild(sub.get(), false);
        sub->setSubMesh(nullptr, uint32_t(i) * 6, 6, 0, grid->getMesh()->wireframeIndexCount);
    }
    return grid;
}

}  // namespace qorv::bench
