#pragma once

// Reads the bytes of an FBX file into an FBXTree.
//
// Binary files: the 23-byte magic, a u32 version, then node records. Before version 7500
// a record's end offset, property count and property bytes are u32 and a record list
// ends with a 13-byte null record; from 7500 they are u64 and the null record is 25
// bytes. Null records are optional (some writers leave them out): a child list also ends
// at its parent's end offset, and the top-level list at the file's footer.
//
// ASCII files: version 7.1 and above ("FBXVersion" in "FBXHeaderExtension", else the
// "; FBX 7.4.0 project file" comment).
//
// Everything read is untrusted: every offset, length and count is checked against the
// bytes that are left before it sizes anything, nesting is capped, and compressed arrays
// must inflate to exactly their element count. Failures give false and a text for the
// caller's "FBX error is" line; the tree is then partial and must not be used.
//
// All functions are static; any thread may call them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/fbx/FBXTree.h"

namespace qorv {

class FBXTokenizer {
public:
    static constexpr uint32_t kMinVersion = 7100;
    // Deeper files are refused: the readers above walk the tree recursively.
    static constexpr int kMaxDepth = 256;
    // Deflate cannot expand by more than this factor; a larger claim is a lie.
    static constexpr uint64_t kMaxInflateRatio = 1032;
    static constexpr size_t kBinaryHeaderSize = 27;

    // Picks the encoding by the magic.
    static bool read(const uint8_t* data, size_t size, FBXTree& tree, std::string& error);
    static bool isBinary(const uint8_t* data, size_t size);
    static bool readBinary(const uint8_t* data, size_t size, FBXTree& tree, std::string& error);
    static bool readASCII(const char* text, size_t size, FBXTree& tree, std::string& error);
};

}  // namespace qorv
