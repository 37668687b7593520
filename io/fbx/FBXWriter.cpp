/*
 * Turns a tree of nodes into the bytes of a binary FBX file, and offers small builders for the
 * properties such a tree holds. The bytes are appended to one growing vector: a record reserves
 * its header, writes its name, properties and children after it, then goes back to patch in the
 * sizes and its end offset. Those offsets count from the vector's first byte, so the vector must
 * hold the file from its start. A refusal deep in the tree travels up through the recursion, and
 * the caller is left with an empty vector.
 */
#include "io/fbx/FBXWriter.h"

#include <cstring>
#include <zlib.h>

namespace qorv {

namespace {

constexpr uint8_t kFbxMagic[23] = {'K', 'a', 'y', 'd', 'a', 'r', 'a', ' ', 'F', 'B', 'X', ' ',
                                   'B', 'i', 'n', 'a', 'r', 'y', ' ', ' ', 0x00, 0x1a, 0x00};
constexpr uint8_t kFbxFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                      0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
constexpr uint8_t kFbxFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                         0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
// Arrays up to this many elements are stored plain: compressing them gains nothing.
constexpr size_t kFbxCompressAbove = 16;

// Values reach this as raw memory in the host's own byte order, so the little-endian layout of FBX
// comes from running on a little-endian machine.
void fbxPut(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template <typename T>
void fbxPutValue(std::vector<uint8_t>& out, T v)
{
    fbxPut(out, &v, sizeof v);
}

// Takes an offset and not a pointer, because appending may reallocate the vector. The four bytes
// must already exist, as this does not grow the buffer.
void fbxPatch32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

// Layout: type, element count, encoding flag, stored byte count, then the bytes. Two doubles give
// 'd', 2, 0, 16 and 16 bytes of data, 29 bytes in all. The count is in elements, while
// plain.size() is in bytes.
void fbxArray(std::vector<uint8_t>& out, char type, const std::vector<uint8_t>& plain, uint32_t count)
{
    out.push_back((uint8_t)type);
    fbxPutValue<uint32_t>(out, count);
    if (count > kFbxCompressAbove) {
        uLongf packedSize = compressBound((uLong)plain.size());
        std::vector<uint8_t> packed(packedSize);
        // compress2 takes packedSize as the room available and returns the real length in it, so
        // packed.size() is too large afterwards. If zlib fails, just the type and count have been
        // written, and the plain form below completes the array.
        if (compress2(packed.data(), &packedSize, plain.data(), (uLong)plain.size(), Z_DEFAULT_COMPRESSION) == Z_OK) {
            fbxPutValue<uint32_t>(out, 1);
            fbxPutValue<uint32_t>(out, (uint32_t)packedSize);
            fbxPut(out, packed.data(), packedSize);
            return;
        }
    }
    fbxPutValue<uint32_t>(out, 0);
    fbxPutValue<uint32_t>(out, (uint32_t)plain.size());
    fbxPut(out, plain.data(), plain.size());
}

void fbxProperty(std::vector<uint8_t>& out, const FBXProperty& p)
{
    switch (p.type) {
    case 'Y': out.push_back('Y'); fbxPutValue<int16_t>(out, (int16_t)p.i); return;
    case 'C': out.push_back('C'); out.push_back(p.i ? 1 : 0); return;
    case 'I': out.push_back('I'); fbxPutValue<int32_t>(out, (int32_t)p.i); return;
    case 'F': out.push_back('F'); fbxPutValue<float>(out, (float)p.d); return;
    case 'D': out.push_back('D'); fbxPutValue<double>(out, p.d); return;
    case 'L': out.push_back('L'); fbxPutValue<int64_t>(out, p.i); return;
    case 'S':
    case 'R':
        // The length goes first and no terminator follows, so zero bytes inside the string, such
        // as the one objectName adds, are kept.
        out.push_back((uint8_t)p.type);
        fbxPutValue<uint32_t>(out, (uint32_t)p.s.size());
        fbxPut(out, p.s.data(), p.s.size());
        return;
    case 'd':
    case 'f': {
        std::vector<uint8_t> plain;
        for (double v : p.reals) {
            if (p.type == 'd')
                fbxPutValue<double>(plain, v);
            else
                fbxPutValue<float>(plain, (float)v);
        }
        fbxArray(out, p.type, plain, (uint32_t)p.reals.size());
        return;
    }
    case 'i':
    case 'l':
    case 'b':
    case 'c': {
        std::vector<uint8_t> plain;
        for (int64_t v : p.ints) {
            if (p.type == 'i')
                fbxPutValue<int32_t>(plain, (int32_t)v);
            else if (p.type == 'l')
                fbxPutValue<int64_t>(plain, v);
            else
                plain.push_back((uint8_t)v);
        }
        fbxArray(out, p.type, plain, (uint32_t)p.ints.size());
        return;
    }
    default: return;
    }
}

bool fbxRecord(std::vector<uint8_t>& out, const FBXNode& node, std::string* reason)
{
    if (node.name.size() > 255) {
        if (reason)
            *reason = "node name longer than 255 bytes";
        return false;
    }
    // The twelve bytes are held for end offset, property count and property byte length, which are
    // not known yet. A record named "Empty" with no content takes 12 + 1 + 5 + 13 = 31 bytes.
    const size_t head = out.size();
    out.resize(out.size() + 12, 0);
    out.push_back((uint8_t)node.name.size());
    fbxPut(out, node.name.data(), node.name.size());
    const size_t properties = out.size();
    for (const FBXProperty& p : node.properties)
        fbxProperty(out, p);
    fbxPatch32(out, head + 4, (uint32_t)node.properties.size());
    // Must be measured before the children are appended, as this length covers the properties
    // alone.
    fbxPatch32(out, head + 8, (uint32_t)(out.size() - properties));
    for (const FBXNode& child : node.children)
        if (!fbxRecord(out, child, reason))
            return false;
    // A record with children, or with nothing at all, ends with a null record.
    if (!node.children.empty() || node.properties.empty())
        out.resize(out.size() + 13, 0);
    // Tested before the cast below could wrap the offset. The properties lie in the same buffer,
    // so a property list too long for its 32-bit length is caught here too.
    if (out.size() > 0xFFFFFFFFull) {
        if (reason)
            *reason = "the file would exceed the 4 GiB its offsets can address";
        return false;
    }
    fbxPatch32(out, head, (uint32_t)out.size());
    return true;
}

}  // namespace

bool FBXWriter::writeBinary(const FBXTree& tree, std::vector<uint8_t>& out, std::string* reason)
{
    out.clear();
    fbxPut(out, kFbxMagic, sizeof kFbxMagic);
    fbxPutValue<uint32_t>(out, 7400);
    // The root itself is not written: its children become the top-level records, and its own name
    // and properties are ignored.
    for (const FBXNode& node : tree.root.children)
        if (!fbxRecord(out, node, reason)) {
            out.clear();
            return false;
        }
    out.resize(out.size() + 13, 0);
    fbxPut(out, kFbxFooterId, sizeof kFbxFooterId);
    out.resize(out.size() + 4, 0);
    // Pads to a multiple of 16: a size of 100 gets 12 bytes, and the outer remainder makes a size
    // of 112 get none instead of 16.
    out.resize(out.size() + (16 - out.size() % 16) % 16, 0);
    fbxPutValue<uint32_t>(out, 7400);
    out.resize(out.size() + 120, 0);
    fbxPut(out, kFbxFooterMagic, sizeof kFbxFooterMagic);
    return true;
}

FBXProperty FBXWriter::integer(int32_t v)
{
    FBXProperty p;
    p.type = 'I';
    p.i = v;
    return p;
}
FBXProperty FBXWriter::longInt(int64_t v)
{
    FBXProperty p;
    p.type = 'L';
    p.i = v;
    return p;
}
FBXProperty FBXWriter::real(double v)
{
    FBXProperty p;
    p.type = 'D';
    p.d = v;
    return p;
}
FBXProperty FBXWriter::boolean(bool v)
{
    FBXProperty p;
    p.type = 'C';
    p.i = v ? 1 : 0;
    return p;
}
FBXProperty FBXWriter::string(const std::string& v)
{
    FBXProperty p;
    p.type = 'S';
    p.s = v;
    return p;
}
FBXProperty FBXWriter::raw(const std::vector<uint8_t>& bytes)
{
    FBXProperty p;
    p.type = 'R';
    p.s.assign(bytes.begin(), bytes.end());
    return p;
}
FBXProperty FBXWriter::reals(std::vector<double> values)
{
    FBXProperty p;
    p.type = 'd';
    p.reals = std::move(values);
    return p;
}
// Widened to 64 bits to fit p.ints; fbxProperty narrows them to 32 bits again for type 'i', so no
// value changes.
FBXProperty FBXWriter::ints(const std::vector<int32_t>& values)
{
    FBXProperty p;
    p.type = 'i';
    p.ints.assign(values.begin(), values.end());
    return p;
}
FBXProperty FBXWriter::objectName(const std::string& name, const char* className)
{
    FBXProperty p;
    p.type = 'S';
    // The separators are pushed one at a time because appending a C string would stop at the zero
    // byte. "Box" and "Model" give 3 + 2 + 5 = 10 bytes. className must not be null.
    p.s = name;
    p.s.push_back('\0');
    p.s.push_back('\x01');
    p.s += className;
    return p;
}

}  // namespace qorv
