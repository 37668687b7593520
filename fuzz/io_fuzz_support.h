#pragma once

// Shared by the model reader fuzz targets: a quiet log, a scene to build into, and
// the check that every mesh a reader made is safe to walk.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "fuzz_mesh_check.h"
#include "geometry/Mesh.h"
#include "io/ModelLoader.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qorv::fuzzing {

inline Scene* fuzzScene()
{
    static Scene* scene = [] {
        const char* argv[] = {"fuzz", "-log-none"};
        Log::boot(2, argv);
        return new Scene();
    }();
    return scene;
}

inline ModelLoader::Params fuzzParams()
{
    ModelLoader::Params params;
    params.scene = fuzzScene();
    params.tangentMethod = 0;
    return params;
}

// Every index below the vertex count, positions of 3 components.
inline void checkTree(const SmartReference<SceneObject>& root)
{
    if (!root)
        return;
    for (const auto& child : root->children) {
        if (child->getType() != MeshSceneObject::kType)
            continue;
        const Mesh* mesh = static_cast<MeshSceneObject*>(child.get())->getMesh().get();
        if (!mesh)
            std::abort();
        checkMesh(mesh);
    }
}

// The whole tree, at any depth: every mesh safe to walk. Mesh objects without a mesh
// stand for nodes that hold no mesh, light or camera (full-scene reads).
inline void checkTreeDeep(const SceneObject* root)
{
    std::vector<const SceneObject*> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty()) {
        const SceneObject* object = pending.back();
        pending.pop_back();
        if (object->getType() == MeshSceneObject::kType)
            if (const Mesh* mesh = static_cast<const MeshSceneObject*>(object)->getMesh().get())
                checkMesh(mesh);
        for (const auto& child : object->children)
            pending.push_back(child.get());
    }
}

}  // namespace qorv::fuzzing
