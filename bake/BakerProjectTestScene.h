/*
 * Gives each test a fresh scene and bake project on the GPU, small enough to bake quickly. SetUp
 * makes the quads, updates the scene and its ray tracing, and only then adds the project and pairs
 * the quads in a group. Tests derive from the fixture, narrow the maps with onlyMaps and can add
 * geometry with addRockQuad and pairInGroup. The bake queue and the resource cache are shared by
 * the process, so teardown resets them.
 */
#pragma once

// The scene of the bake project's device tests and the cage guide's.

#include "bake/BakerQueue.h"
#include "bake/BakerSceneObjects.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "render/TraceBackend.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace qorv::test {

// A scene with "Rock_low" and, just above it, "Rock_high" (unit quads, UVs over
// [0, 0.5]^2, the high one in the material "Stone") and a bake project of 64^2 maps
// whose group "Rock" pairs them.
class BakerProjectScene : public rux::test::GpuTest {
protected:
    // Cached textures and shaders stay for all tests of the suite and are dropped once here, after
    // the queue has been emptied.
    static void TearDownTestSuite() {
        BakerQueue::cancel(nullptr);
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(ShaderResource::kType);
    }

    void SetUp() override {
        rux::test::GpuTest::SetUp();
        // Tests read the history's hints: none may come from an earlier test.
        History::getAndClearHint();
        History::getAndClearSecondaryHint();
        mBackend = SmartReference<TraceBackend>(new TraceBackend());
        mBackend->setType(TraceBackend::Generic);
        mScene = SmartReference<Scene>(new Scene(mBackend.get(), true));
        mStone = mScene->materials.create("Stone");
        mHigh = addRockQuad("Rock_high", 0.01f, mStone.get());
        mLow = addRockQuad("Rock_low", 0.0f, nullptr);
        mScene->update();
        // A failure returns from SetUp with mProject still null; the test framework then skips the
        // test body.
        ASSERT_TRUE(mScene->updateRayTracing(false, false));
        mProject = SmartReference<BakerSceneObject>(new BakerSceneObject(mScene.get()));
        mProject->name = "Rocks";
        mScene->addObject(mProject);
        pairInGroup("Rock", mHigh, mLow);
        mProject->masterTextureSet.width = mProject->masterTextureSet.height = 64;
        mProject->outputSamples = 1;
        mProject->bakeMode = 1;
        mHome = std::getenv("HOME");
    }
    void TearDown() override {
        // The queue holds bare project pointers, so it is emptied before mProject is released. The
        // safety goes back to its initial value in case a test switched it off.
        BakerQueue::cancel(nullptr);
        BakerQueue::setAutoBakeSafety(true);
    }

    // `normal` is every corner's normal (the cage directions follow it).
    MeshSceneObject* addRockQuad(const char* name, float z, Material* material, float uShift = 0.0f,
                                 vec3 normal = vec3(0.0f, 0.0f, 1.0f)) {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(mScene.get()));
        object->name = name;
        mScene->addObject(object);
        const float positions[12] = {0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z};
        // A uShift of 0.5 moves u to [0.5, 1], beside the default quad's, so two low quads need
        // not overlap in one map.
        const float uvs[8] = {uShift, 0, uShift + 0.5f, 0, uShift + 0.5f, 0.5f, uShift, 0.5f};
        // Counterclockwise seen from +z, so the faces agree with the default normal.
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        const uint32_t edges[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        // Room for 6 triangle indices, 4 vertices and 8 edge indices, matching the arrays copied
        // in below.
        SmartReference<Mesh> mesh(new Mesh(MeshDesc{6, 4, 8, false}));
        std::memcpy(mesh->allocIndices(6), triangles, sizeof(triangles));
        std::memcpy(mesh->allocWireframeIndices(8), edges, sizeof(edges));
        std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions, sizeof(positions));
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof(uvs));
        float normals[12];
        for (int i = 0; i < 4; ++i) {
            normals[3 * i] = normal.x;
            normals[3 * i + 1] = normal.y;
            normals[3 * i + 2] = normal.z;
        }
        std::memcpy(mesh->allocAttrib(Mesh::AttribNormal, 3), normals, sizeof(normals));
        EXPECT_TRUE(object->setMesh(mesh, 0));
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(mScene.get()));
        object->addChild(part.get(), false);
        // One part covers all 6 triangle indices and all 8 edge indices; the material may be null,
        // as for the low quad.
        part->setSubMesh(SmartReference<Material>(material), 0, 6, 0, 8);
        return object.get();
    }

    // A new group of the project with `high` in its source and `low` in its destination.
    SmartReference<GroupSceneObject> pairInGroup(const char* name, MeshSceneObject* high, MeshSceneObject* low) {
        SmartReference<GroupSceneObject> group = mProject->addBakeGroup(name);
        // Child 0 is the source and child 1 the destination; swapping them would bake the low mesh
        // onto the high one.
        group->children[0]->addChild(high, false);
        group->children[1]->addChild(low, false);
        return group;
    }

    // Changes only which maps are listed, not which are ticked. Each name must be one findMap
    // knows, since its result is dereferenced unchecked.
    void onlyMaps(std::initializer_list<const char*> names) {
        for (BakerPass* pass : mProject->mapPasses())
            BakerSceneObject::setListed(*pass, false);
        for (const char* name : names)
            BakerSceneObject::setListed(*mProject->findMap(name), true);
    }

    // Members are destroyed in reverse order: the project goes before its scene, and the scene
    // before the backend it was given as a bare pointer.
    SmartReference<TraceBackend> mBackend;
    SmartReference<Scene> mScene;
    SmartReference<Material> mStone;
    MeshSceneObject* mHigh = nullptr;
    MeshSceneObject* mLow = nullptr;
    SmartReference<BakerSceneObject> mProject;
    std::string mHome;
};

}  // namespace qorv::test
