// Fuzzes the ASCII FBX tokenizer. Whatever the text, reading must not crash, recurse
// without bound or read past the end of the input.

#include "io/fbx/FBXTokenizer.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so reading one byte past the input is caught.
    std::vector<char> text(data, data + size);
    qorv::FBXTree tree;
    std::string error;
    qorv::FBXTokenizer::readASCII(text.data(), text.size(), tree, error);
    return 0;
}
