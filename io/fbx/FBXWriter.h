#pragma once

// Writes an FBX node tree as a binary FBX 7.4 file: the header, every node record with
// 32-bit offsets, arrays of more than a few elements compressed with zlib, the closing
// null records and the footer. The tree is the one the readers produce (FBXTree.h), so
// what a writer builds can be read back and compared node for node.

#include "io/fbx/FBXTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class FBXWriter {
public:
    // The file's bytes, or false with a reason when the tree cannot be written: a name
    // longer than 255 bytes, or a file past the 4 GiB that 32-bit offsets address.
    static bool writeBinary(const FBXTree& tree, std::vector<uint8_t>& out, std::string* reason = nullptr);

    // Building blocks for trees.
    static FBXProperty integer(int32_t v);
    static FBXProperty longInt(int64_t v);
    static FBXProperty real(double v);
    static FBXProperty boolean(bool v);
    static FBXProperty string(const std::string& v);
    static FBXProperty raw(const std::vector<uint8_t>& bytes);
    static FBXProperty reals(std::vector<double> values);
    static FBXProperty ints(const std::vector<int32_t>& values);
    // "Name\x00\x01Class", the binary form of an object's name.
    static FBXProperty objectName(const std::string& name, const char* className);
};

}  // namespace qorv
