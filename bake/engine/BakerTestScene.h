#pragma once

// The scene of the engine's device tests: a device, a scene traced by the generic back
// end, meshes made from plain arrays (one whole-mesh sub-mesh each), and a bake run to
// its end.

#include "bake/engine/Baker.h"
#include "bake/engine/BakerState.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "image/texture/TextureResource.h"
#include "material/MaterialLayerCompositor.h"
#include "render/TraceBackend.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace qorv::test {

// Appends a closed box [lo, hi]: six faces of four corners, outward normals,
// counter-clockwise seen from outside.
inline void bakeAppendBox(const float lo[3], const float hi[3], std::vector<float>& positions,
                          std::vector<float>& normals, std::vector<float>& uvs, std::vector<uint32_t>& triangles) {
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const uint32_t base = (uint32_t)positions.size() / 3;
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& c : corners) {
                float p[3];
                p[axis] = side ? hi[axis] : lo[axis];
                p[u] = c[0] ? hi[u] : lo[u];
                p[v] = c[1] ? hi[v] : lo[v];
                positions.insert(positions.end(), {p[0], p[1], p[2]});
                float n[3] = {0, 0, 0};
                n[axis] = side ? 1.0f : -1.0f;
                normals.insert(normals.end(), {n[0], n[1], n[2]});
                uvs.insert(uvs.end(), {c[0], c[1]});
            }
            if (side)
                triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else
                triangles.insert(triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
}

class BakerGpuScene : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite() {
        // Materials keep the compositor's white texture: it goes before the device.
        MaterialLayerCompositor::releaseRenderToTextureShader();
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(ShaderResource::kType);
    }

    void SetUp() override {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        mBackend = new TraceBackend();
        mBackend->setType(TraceBackend::Generic);
        mScene = new Scene(mBackend.get(), true);
    }
    void TearDown() override {
        mScene = nullptr;
        mBackend = nullptr;
        rux::test::GpuTest::TearDown();
    }

    // A mesh object with one sub-mesh over all of it; tangent and bitangent slots of the
    // mesh's own when given (three floats a vertex each).
    MeshSceneObject* addObject(const char* name, const std::vector<float>& positions, const std::vector<float>& normals,
                               const std::vector<float>& uvs, const std::vector<uint32_t>& triangles,
                               const std::vector<float>& tangents = {}, const std::vector<float>& bitangents = {}) {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(mScene.get()));
        object->name = name;
        mScene->addObject(object);
        const uint32_t vertices = (uint32_t)positions.size() / 3;
        SmartReference<Mesh> mesh(new Mesh(MeshDesc{(uint32_t)triangles.size(), vertices, 2, false}));
        std::memcpy(mesh->allocIndices((uint32_t)triangles.size()), triangles.data(), triangles.size() * 4);
        uint32_t* wire = mesh->allocWireframeIndices(2);
        wire[0] = triangles[0];
        wire[1] = triangles[1];
        std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions.data(), positions.size() * 4);
        std::memcpy(mesh->allocAttrib(Mesh::AttribNormal, 3), normals.data(), normals.size() * 4);
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs.data(), uvs.size() * 4);
        if (!tangents.empty() && !bitangents.empty()) {
            std::memcpy(mesh->allocAttrib(Mesh::AttribTangent, 3), tangents.data(), tangents.size() * 4);
            std::memcpy(mesh->allocAttrib(Mesh::AttribBitangent, 3), bitangents.data(), bitangents.size() * 4);
        }
        EXPECT_TRUE(object->setMesh(mesh, 0));
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(mScene.get()));
        object->addChild(part.get(), false);
        part->setSubMesh(nullptr, 0, (uint32_t)triangles.size(), 0, 2);
        return object.get();
    }

    // The traced view of the object, found as the bake project finds it.
    const TraceableMesh* traced(const MeshSceneObject& object) const {
        const TraceableScene* scene = mScene->getTraceableScene();
        for (size_t i = 0; scene && i < scene->meshCount(); ++i)
            if (scene->getMesh(i).mesh && scene->getMesh(i).mesh->getRenderable() == &object.getRenderable())
                return scene->getMesh(i).mesh;
        return nullptr;
    }

    // Until the bake and its file writes are done. No deadline: a loaded machine takes
    // its time (the path tracer's programs alone compile for a while); a bake that never
    // ends is the test run's timeout to catch. False when the state never started.
    static bool runBake(Baker& baker, BakerState& state) {
        while (!baker.process(state, 256))
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // the writes run on the job queue
        return state.stage == Baker::kStageDone;
    }

    SmartReference<TraceBackend> mBackend;
    SmartReference<Scene> mScene;
};

}  // namespace qorv::test
