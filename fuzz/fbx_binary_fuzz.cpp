// Fuzzes the binary FBX tokenizer. The input gets the binary magic and a version in front
// (the first input byte picks 32- or 64-bit records), so the fuzzer spends its time in the
// records rather than in finding the magic. Whatever the bytes, reading must not crash,
// read outside the input or allocate beyond what the input can justify.

#include "io/fbx/FBXTokenizer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char kMagic[] = "Kaydara FBX Binary  \0\x1a";
    std::vector<uint8_t> file(27 + size - 1);
    memcpy(file.data(), kMagic, 23);
    uint32_t version = (data[0] & 1) ? 7500 : 7400;
    memcpy(file.data() + 23, &version, 4);
    if (size > 1)
        memcpy(file.data() + 27, data + 1, size - 1);
    qorv::FBXTree tree;
    std::string error;
    qorv::FBXTokenizer::readBinary(file.data(), file.size(), tree, error);
    return 0;
}
