// Reads arbitrary bytes as an FBX file through the model loader, down to the scene
// objects (the full scene, hidden nodes kept): nothing (null) or a tree of safe
// meshes, never a crash or a hang. The reader reads by path, so each input is
// written to one file in a private folder first.

#include "fuzz_input_file.h"
#include "io_fuzz_support.h"

#include "io/ExternalSceneObject.h"

#include <string>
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
    static const std::string path = fuzzing::privateInputPath("io_fbx_fuzz", "input.fbx");
    if (!fuzzing::writeInputFile(path, data, size))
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
