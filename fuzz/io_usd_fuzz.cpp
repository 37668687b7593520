// Reads arbitrary bytes as a USD file (text, crate or package) through the model
// loader, down to the scene objects: nothing (null) or a tree of safe meshes, never a
// crash or a hang. The reader reads by path, so each input is written to one file in
// a private folder.

#include "fuzz_input_file.h"
#include "io_fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    static const std::string path = fuzzing::privateInputPath("io_usd_fuzz", "input.usda");
    if (!fuzzing::writeInputFile(path, data, size))
        return 0;
    ModelLoader::Params params = fuzzing::fuzzParams();
    params.loadMaterials = true;
    fuzzing::checkTreeDeep(ModelLoader::readStreamUSD(path.c_str(), params).get());
    return 0;
}
