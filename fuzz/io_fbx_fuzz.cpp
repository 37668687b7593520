// Reads arbitrary bytes as an FBX file through the model loader, down to the scene
// objects (the full scene, hidden nodes kept): nothing (null) or a tree of safe
// meshes, never a crash or a hang. The reader reads by path, so each input is
// written to one file in a private folder first.

#include "io_fuzz_support.h"

#include "io/ExternalSceneObject.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Every mesh of the tree, at any depth, must be safe to walk; plain objects (mesh
// objects without a mesh) stand for nodes with no mesh, light or camera.
void checkAll(const qorv::SmartReference<qorv::SceneObject>& root)
{
    std::vector<const qorv::SceneObject*> pending;
    if (root)
        pending.push_back(root.get());
    while (!pending.empty()) {
        const qorv::SceneObject* object = pending.back();
        pending.pop_back();
        if (object->getType() == qorv::MeshSceneObject::kType)
            if (const qorv::Mesh* mesh = static_cast<const qorv::MeshSceneObject*>(object)->getMesh().get())
                qorv::fuzzing::checkMesh(mesh);
        for (const auto& child : object->children)
            pending.push_back(child.get());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    static const std::string path = [] {
        char folder[] = "/tmp/io_fbx_fuzz-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        return std::string(folder) + "/input.fbx";
    }();
    // An input that cannot be written (a full disk) is not a finding of the reader.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = !size || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return 0;
    ModelLoader::Params params = fuzzing::fuzzParams();
    params.loadFullScene = true;
    params.loadMaterials = true;
    MemoryReadStream stream(data, (int64_t)size);
    checkAll(ModelLoader::readStreamFBX(stream, path.c_str(), params));
    // Again into an external-model object, which takes the animation: records, deformers
    // and the objects linked to them.
    if (params.scene) {
        SmartReference<ExternalSceneObject> holder(new ExternalSceneObject(params.scene));
        params.parent = holder.get();
        params.loadAnimation = true;
        checkAll(ModelLoader::readStreamFBX(stream, path.c_str(), params));
    }
    return 0;
}
