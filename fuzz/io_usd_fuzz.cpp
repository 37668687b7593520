// Reads arbitrary bytes as a USD text file through the model loader, down to the scene
// objects: nothing (null) or a tree of safe meshes, never a crash or a hang. The
// reader reads by path, so each input is written to one file in a private folder.

#include "io_fuzz_support.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    static const std::string path = [] {
        char folder[] = "/tmp/io_usd_fuzz-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        return std::string(folder) + "/input.usda";
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = !size || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return 0;
    ModelLoader::Params params = fuzzing::fuzzParams();
    params.loadMaterials = true;
    std::vector<const SceneObject*> pending;
    SmartReference<SceneObject> root = ModelLoader::readStreamUSD(path.c_str(), params);
    if (root)
        pending.push_back(root.get());
    while (!pending.empty()) {
        const SceneObject* object = pending.back();
        pending.pop_back();
        if (object->getType() == MeshSceneObject::kType)
            if (const Mesh* mesh = static_cast<const MeshSceneObject*>(object)->getMesh().get())
                fuzzing::checkMesh(mesh);
        for (const auto& child : object->children)
            pending.push_back(child.get());
    }
    return 0;
}
