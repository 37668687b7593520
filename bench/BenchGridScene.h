#pragma once
// The grid of benchMeshGrid in a scene of its own: one mesh object whose one sub-mesh, of
// the material "Paint", spans all its triangles.

#include "BenchMeshGrid.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

struct BenchGridScene {
    qorv::SmartReference<qorv::Scene> scene{new qorv::Scene(nullptr, true)};
    qorv::SmartReference<qorv::Material> paint;
    qorv::SmartReference<qorv::MeshSceneObject> object;
    qorv::SmartReference<qorv::SubMeshSceneObject> sub;

    explicit BenchGridScene(uint32_t n)
    {
        using namespace qorv;
        paint = scene->materials.create("Paint");
        object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(benchMeshGrid(n), 0);
        sub = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(paint, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
    }
};
