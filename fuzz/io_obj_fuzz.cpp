// Reads arbitrary bytes as an OBJ file: an error or a tree of safe meshes,
// never a crash or a hang.

#include "io_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    MemoryReadStream stream(data, (int64_t)size);
    fuzzing::checkTree(ModelLoader::readStreamOBJ(stream, "fuzz.obj", fuzzing::fuzzParams()));
    return 0;
}
