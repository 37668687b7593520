#pragma once

// Scenes for the model export tests: groups and mesh objects built by hand, each mesh
// with its sub-meshes and named materials.

#include "app/Preferences.h"
#include "core/FileSystem_testutil.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshTestShapes.h"
#include "image/ImageTestSupport.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv::testing {

class ExportSceneTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Preferences::Global.reset();
        scene = new Scene(nullptr, true);
    }
    void TearDown() override { scene = nullptr; }

    SmartReference<Material> material(const char* name, float r, float g, float b)
    {
        SmartReference<Material> m(new Material());
        EXPECT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
        m->name = name;
        const float color[3] = {r, g, b};
        if (MaterialSubroutine* albedo = m->getSubroutine(SlotAlbedo))
            albedo->setValueColor("Color", color, 0);
        return m;
    }

    GroupSceneObject* group(SceneObject* parent, const char* name)
    {
        SmartReference<GroupSceneObject> g(new GroupSceneObject(scene.get()));
        g->name = name;
        parent->addChild(g.get(), false);
        return g.get();
    }

    // A mesh object under parent with one sub-mesh per material, each over the next
    // `trianglesEach` triangles (all of them when 0).
    MeshSceneObject* meshObject(SceneObject* parent, const char* name, const SmartReference<Mesh>& mesh,
                                const std::vector<SmartReference<Material>>& materials, uint32_t trianglesEach = 0)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        object->name = name;
        object->setMesh(mesh, 0);
        parent->addChild(object.get(), false);
        uint32_t first = 0;
        for (const SmartReference<Material>& m : materials) {
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
            const uint32_t count = trianglesEach ? 3 * trianglesEach : mesh->indexCount;
            sub->setSubMesh(m, first, count, 0, 0);
            sub->name = m ? m->name : std::string("Default");
            object->addChild(sub.get(), false);
            first += count;
        }
        return object.get();
    }

    SmartReference<Scene> scene;
    testing::ScratchFolder folder;
};

}  // namespace qorv::testing
