/*
 * Allocates, replaces and frees the raw arrays of a mesh and hands out change tokens from one
 * counter shared by all meshes. Handing out or removing an array clears its chunk key, but no
 * array operation draws a token, so a caller that changes contents calls genToken() itself.
 */
#include "geometry/Mesh.h"

#include "geometry/MeshTree.h"

#include <cstdlib>

namespace qorv {

uint64_t Mesh::sToken = 0;

namespace {

template <class T>
T* allocArray(uint64_t count)
{
    // A count of 0 gives null instead of whatever malloc(0) returns, so an empty array is a null
    // pointer.
    return count ? static_cast<T*>(std::malloc(count * sizeof(T))) : nullptr;
}

} // namespace

Mesh::Mesh(const MeshDesc& desc)
    : indexCount(desc.indexCount), vertexCount(desc.vertexCount), wireframeIndexCount(desc.wireframeIndexCount),
      dynamic(desc.dynamic)
{
    token = ++sToken;
    indices = allocArray<uint32_t>(indexCount);
    wireframeIndices = allocArray<uint32_t>(wireframeIndexCount);
}

Mesh::~Mesh()
{
    for (float*& slot : attribs) {
        std::free(slot);
        slot = nullptr;
    }
    std::free(indices);
    std::free(wireframeIndices);
    // The mesh owns its cached tree. Deleting it needs the complete type, hence the MeshTree.h
    // include.
    delete meshTree;
    meshTree = nullptr;
}

void Mesh::genToken()
{
    token = ++sToken;
}

void Mesh::forceToken(uint64_t value)
{
    token = value;
    // Keeps later draws from repeating a restored token: with the counter at 5, forcing 9 makes
    // the next draw 10, while forcing 3 leaves the counter at 5.
    if (value > sToken)
        sToken = value;
}

uint32_t* Mesh::allocIndices(uint32_t count)
{
    // Cleared before the early return, since the caller gets a writable pointer even when the
    // array is kept. When the count differs, pointers obtained earlier become invalid.
    indicesChunkKey = 0;
    if (indices && count == indexCount)
        return indices;
    std::free(indices);
    indices = allocArray<uint32_t>(count);
    indexCount = count;
    return indices;
}

uint32_t* Mesh::allocWireframeIndices(uint32_t count)
{
    wireframeChunkKey = 0;
    if (wireframeIndices && count == wireframeIndexCount)
        return wireframeIndices;
    std::free(wireframeIndices);
    wireframeIndices = allocArray<uint32_t>(count);
    wireframeIndexCount = count;
    return wireframeIndices;
}

float* Mesh::allocAttrib(uint32_t slot, uint32_t components, const float* values)
{
    // Component counts are stored in a uint8_t, hence the limit of 255.
    if (slot >= kAttribSlots || components > 255)
        return nullptr;
    attribChunkKeys[slot] = 0;
    // A component count of 0 on a filled slot frees it and leaves it null. Without vertices
    // nothing is reallocated.
    if (vertexCount != 0 && components != attribComponents[slot]) {
        std::free(attribs[slot]);
        attribs[slot] = allocArray<float>((uint64_t)vertexCount * components);
        attribComponents[slot] = (uint8_t)components;
        if (values && attribs[slot]) {
            float* out = attribs[slot];
            for (uint32_t v = 0; v < vertexCount; ++v)
                for (uint32_t c = 0; c < components; ++c)
                    *out++ = values[c];
        }
    }
    return attribs[slot];
}

void Mesh::deleteAttrib(uint32_t slot)
{
    if (slot >= kAttribSlots || !attribs[slot])
        return;
    std::free(attribs[slot]);
    attribs[slot] = nullptr;
    attribComponents[slot] = 0;
    attribChunkKeys[slot] = 0;
}

void Mesh::deleteIndices()
{
    std::free(indices);
    indices = nullptr;
    indexCount = 0;
    indicesChunkKey = 0;
}

void Mesh::deleteWireframeIndices()
{
    std::free(wireframeIndices);
    wireframeIndices = nullptr;
    wireframeIndexCount = 0;
    wireframeChunkKey = 0;
}

uint64_t Mesh::getMemoryUse() const
{
    // The sum is widened to 64 bits first, so large counts do not wrap.
    uint64_t bytes = 4ull * ((uint64_t)indexCount + wireframeIndexCount);
    for (uint32_t s = 0; s < kAttribSlots; ++s)
        if (attribs[s])
            bytes += 4ull * vertexCount * attribComponents[s];
    return bytes;
}

} // namespace qorv
