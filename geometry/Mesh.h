#pragma once
// The CPU triangle mesh: triangle and wireframe indices, up to 11 per-vertex
// float attribute slots, polygon groups, maps derived on demand, a cached
// triangle tree, one undo-history chunk key per array and a change token.
//
// Meshes are shared through SmartReference<Mesh> and used on the main thread;
// the token counter is a plain integer. Operations that change the vertex set
// build a new mesh; `vertexCount` never changes after construction.
//
// Whoever writes into an array directly sets that array's chunk key to 0, and
// whoever changes contents in place calls genToken() so caches keyed by the
// token (the mesh tree) are rebuilt.

#include "core/Array.h"
#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class MeshTree;

// What a mesh is made from.
struct MeshDesc {
    uint32_t indexCount = 0;          // triangle indices, three per triangle
    uint32_t vertexCount = 0;
    uint32_t wireframeIndexCount = 0; // two per line segment
    bool dynamic = false;             // contents are rewritten in place after creation
};

class Mesh : public SmartReferenceObject {
public:
    static constexpr uint32_t kAttribSlots = 11;

    // The slot numbers every producer and consumer agree on.
    enum AttribSlot : uint32_t {
        AttribPosition = 0,       // 3 components
        AttribColor = 1,          // 4 (3 from some readers)
        AttribTangent = 2,        // 3
        AttribBitangent = 3,      // 3
        AttribNormal = 4,         // 3
        AttribTexCoord = 5,       // 2
        AttribTexCoordSecondary = 6, // 2
        AttribBakeDirection = 7,  // 3
    };

    struct PolyGroup {
        uint32_t firstIndex = 0;    // index position of the first triangle, a multiple of 3
        uint32_t triangleCount = 0; // consecutive triangles of one source polygon
    };
    static_assert(sizeof(PolyGroup) == 8, "stored as two u32 per group");

    // Vertices at one position, the representative (lowest index) first.
    using SharedVertex = Array<uint32_t>;

    // Maps built on first use by the adjacency operations; empty until then.
    struct Extras {
        Array<SharedVertex> sharedVertices;
        Array<uint32_t> duplicateVertexMap;
        Array<uint32_t> fusedIndexMap;
        Array<uint32_t> valenceMap;
        Array<uint32_t> smoothAdjacencyMap;
    };

    // Copies the description, draws a fresh token and makes both index arrays
    // (contents undefined). No attribute slots, every chunk key 0.
    explicit Mesh(const MeshDesc& desc);
    ~Mesh() override;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    MeshDesc desc() const { return {indexCount, vertexCount, wireframeIndexCount, dynamic}; }

    // Draws the next token from the process-wide counter.
    void genToken();
    // Restores a stored token; the counter is raised to it when smaller, never lowered.
    void forceToken(uint64_t value);
    // The last token drawn in this process.
    static uint64_t lastToken() { return sToken; }

    // Keep an array of exactly `count` entries (contents kept), else replace it
    // with an uninitialised one (none for 0). Chunk key becomes 0.
    uint32_t* allocIndices(uint32_t count);
    uint32_t* allocWireframeIndices(uint32_t count);

    // Returns the slot's array. With vertices present and a component count
    // different from the slot's, the slot is remade (filled with `values` when
    // given, `components` floats); otherwise it is left as it was and `values`
    // is ignored. The slot's chunk key becomes 0 either way.
    float* allocAttrib(uint32_t slot, uint32_t components, const float* values = nullptr);
    void deleteAttrib(uint32_t slot);
    void deleteIndices();
    void deleteWireframeIndices();

    // Bytes of index and attribute data (not groups, extras or the tree).
    uint64_t getMemoryUse() const;

    // Slot accessors; null / 0 for an absent or out-of-range slot.
    float* attrib(uint32_t slot) const { return slot < kAttribSlots ? attribs[slot] : nullptr; }
    uint32_t components(uint32_t slot) const { return slot < kAttribSlots ? attribComponents[slot] : 0; }
    uint32_t triangleCount() const { return indexCount / 3; }

    // ---- fields ----
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t wireframeIndexCount = 0;
    bool dynamic = false;

    uint32_t* wireframeIndices = nullptr;
    uint32_t* indices = nullptr;
    float* attribs[kAttribSlots] = {};
    uint8_t attribComponents[kAttribSlots] = {};
    Array<PolyGroup> polyGroups;
    Extras extras;
    // Built and replaced by MeshEditor::getMeshTree; valid while its token matches.
    MeshTree* meshTree = nullptr;

    uint64_t indicesChunkKey = 0;
    uint64_t wireframeChunkKey = 0;
    uint64_t polyGroupsChunkKey = 0;
    uint64_t attribChunkKeys[kAttribSlots] = {};

    uint64_t token = 0;

private:
    static uint64_t sToken;
};

} // namespace qorv
