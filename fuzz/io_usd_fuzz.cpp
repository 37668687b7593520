// Reads arbitrary bytes as a USD file (text, crate or package) through the model
// loader, down to the scene objects: nothing (null) or a tree of safe meshes, never a
// crash or a hang. The reader reads by path, so each input is written to one file in
// a private folder.

#include "fuzz_input_file.h"
#include "io_fuzz_support.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    static const std::string path = fuzzing::privateInputPath("io_usd_fuzz", "input.usda");
    if (!fuzzing::writeInputFile(path, data, size))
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
