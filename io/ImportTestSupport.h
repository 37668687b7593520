#pragma once

// Helpers of the model import tests: a scene, a private folder for the model files
// the tests write, a reader call with test parameters, and the log since a mark.

#include "app/Preferences.h"
#include "core/FileSystem_testutil.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "geometry/Mesh.h"
#include "image/ImageTestSupport.h"
#include "io/ModelLoader.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace qorv::testing {

// The log since construction, warnings and information included.
struct LogMark : LogCapture {
    LogMark() : LogCapture(false) {}
};

class ImportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Preferences::Global.reset();
        scene = new Scene(nullptr, true);
        params.scene = scene.get();
        params.tangentMethod = 0;
        params.sceneUnit = params.fileUnit = 1;
        params.scale = 1.0f;
    }
    void TearDown() override
    {
        params.parent = nullptr;
        scene = nullptr;
        Preferences::Global.reset();
    }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    SmartReference<SceneObject> load(const std::string& name, const std::string& bytes)
    {
        return ModelLoader::readFile(write(name, bytes).c_str(), params);
    }

    // The mesh objects under root, in order.
    static std::vector<MeshSceneObject*> meshes(const SmartReference<SceneObject>& root)
    {
        std::vector<MeshSceneObject*> out;
        if (root)
            for (const auto& child : root->children)
                if (child->getType() == MeshSceneObject::kType)
                    out.push_back(static_cast<MeshSceneObject*>(child.get()));
        return out;
    }
    // Every mesh object below object, depth first.
    static std::vector<MeshSceneObject*> allMeshes(const SceneObject* object)
    {
        std::vector<MeshSceneObject*> out;
        if (object)
            for (const auto& child : object->children) {
                if (child->getType() == MeshSceneObject::kType)
                    out.push_back(static_cast<MeshSceneObject*>(child.get()));
                const std::vector<MeshSceneObject*> below = allMeshes(child.get());
                out.insert(out.end(), below.begin(), below.end());
            }
        return out;
    }
    // What a reader made of a damaged file points inside itself: every triangle and
    // wireframe index of every mesh below root is below that mesh's vertex count.
    static void expectIndicesInside(const SceneObject* root, const char* name)
    {
        for (MeshSceneObject* m : allMeshes(root)) {
            const Mesh& mesh = *m->getMesh();
            for (uint32_t i = 0; i < mesh.indexCount; ++i)
                ASSERT_LT(mesh.indices[i], mesh.vertexCount) << name;
            for (uint32_t i = 0; i < mesh.wireframeIndexCount; ++i)
                ASSERT_LT(mesh.wireframeIndices[i], mesh.vertexCount) << name;
        }
    }
    static std::vector<SubMeshSceneObject*> subMeshes(const SceneObject* object)
    {
        std::vector<SubMeshSceneObject*> out;
        for (const auto& child : object->children)
            if (child->getType() == SubMeshSceneObject::kType)
                out.push_back(static_cast<SubMeshSceneObject*>(child.get()));
        return out;
    }
    static std::vector<float> slot(const Mesh& mesh, uint32_t s)
    {
        if (!mesh.attrib(s))
            return {};
        return std::vector<float>(mesh.attrib(s), mesh.attrib(s) + (size_t)mesh.vertexCount * mesh.components(s));
    }
    static std::vector<uint32_t> indices(const Mesh& mesh)
    {
        return std::vector<uint32_t>(mesh.indices, mesh.indices + mesh.indexCount);
    }
    static std::vector<uint32_t> wireframe(const Mesh& mesh)
    {
        return std::vector<uint32_t>(mesh.wireframeIndices, mesh.wireframeIndices + mesh.wireframeIndexCount);
    }
    // Triangle corner positions in index order: comparable whatever the vertex numbering.
    static std::vector<float> corners(const Mesh& mesh)
    {
        std::vector<float> out;
        for (uint32_t i = 0; i < mesh.indexCount; ++i)
            for (int k = 0; k < 3; ++k)
                out.push_back(mesh.attrib(0)[3ull * mesh.indices[i] + k]);
        return out;
    }

    // Runs a peer tool; its standard output, or empty when it is absent or failed.
    static std::string runPeer(const std::vector<std::string>& argv)
    {
        int status = -1;
        std::string out = runTool(argv, &status);
        return status == 0 ? out : std::string();
    }
    static bool havePeer(const char* path) { return toolExists(path); }

    SmartReference<Scene> scene;
    ModelLoader::Params params;
    ScratchFolder folder;
};

}  // namespace qorv::testing
