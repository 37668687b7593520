// Reads arbitrary bytes as an FBX file through the model loader, down to the scene
// objects (the full scene, hidden nodes kept): nothing (null) or a tree of safe
// meshes, never a crash or a hang. The reader reads by path, so each input is
// written to one file in a private folder first.

#include "fuzz_input_file.h"
#include "io_fuzz_support.h"

#include "io/ExternalSceneObject.h"

#include <string>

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
    fuzzing::checkTreeDeep(ModelLoader::readStreamFBX(stream, path.c_str(), params).get());
    // Again into an external-model object, which takes the animation: records, deformers
    // and the objects linked to them.
    if (params.scene) {
        SmartReference<ExternalSceneObject> holder(new ExternalSceneObject(params.scene));
        params.parent = holder.get();
        params.loadAnimation = true;
        fuzzing::checkTreeDeep(ModelLoader::readStreamFBX(stream, path.c_str(), params).get());
    }
    return 0;
}
