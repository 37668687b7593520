#pragma once
// Index buffers holding only the triangles of a mesh range that touch the set
// blocks of a UDIM tile's sparse block mask, built by a GPU pass
// ("data/shader/paint/meshmask.comp") and cached per texture project.
//
// The mesh range comes in as a Source, so this code needs nothing from the scene
// above it; SubMeshSceneObject::getSparseSource supplies one (its uid, its mesh
// object's CPU mesh and GPU buffers, its index range).
// Main thread only: a build records a compute pass and waits for its results.

#include "core/SmartReference.h"
#include "geometry/SparseData.h"
#include "rux/src/Buffer.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Mesh;
class MeshBuffer;
class ProjectVRAMDetails;

class SparseMesh : public SmartReferenceObject {
public:
    using Mask = SparseData_t<16, 16>;

    // One sub-mesh's geometry: the mesh and its GPU buffers, and the range of
    // the mesh's triangle indices that belongs to the sub-mesh.
    struct Source {
        uint64_t uid = 0;
        const Mesh* mesh = nullptr;
        const MeshBuffer* buffers = nullptr;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };
    struct QueuedMesh {
        uint64_t projectKey = 0;
        Source source;
        Mask mask;
        uint32_t tileU = 0, tileV = 0;
        float margin = 0;
    };

    rux::Buffer buffer;         // the selected triangles' indices
    uint32_t triangleCount = 0; // 0 until a build succeeds
    float buildMilliseconds = 0;
    bool indices16 = false;

    // The mask's hash, then (FNV-1, byte by byte) the tile index u + 10 v, the
    // uid and the margin's bits, each least significant byte first.
    static uint64_t getSparseBufferHash(uint64_t uid, const Mask& mask, uint32_t tileU, uint32_t tileV, float margin);
    // The cached buffer, built on first request (also for masks that are not
    // partial, which yield no triangles). Null for a null source.
    static SmartReference<SparseMesh> getSparseBuffer(uint64_t projectKey, const Source* source, const Mask& mask,
                                                      uint32_t tileU, uint32_t tileV, float margin);
    static bool hasSparseBuffer(uint64_t projectKey, const Source* source, const Mask& mask, uint32_t tileU,
                                uint32_t tileV, float margin);
    // The cached buffer, or null after queueing the request when it is missing.
    static SmartReference<SparseMesh> getOrQueueSparseBuffer(uint64_t projectKey, const Source* source,
                                                             const Mask& mask, uint32_t tileU, uint32_t tileV,
                                                             float margin);
    // Both empty the queue; nothing is built from it.
    static void runQueue();
    static void clearQueue();
    static const std::vector<QueuedMesh>& queue();
    // Empties the project's cache and the queue.
    static void clearBuffers(uint64_t projectKey);
    // Bytes of the project's cached buffers (the project's memory report).
    static uint64_t collectBufferBytes(uint64_t projectKey);
    // Adds every cached buffer of the project to the report, under the sparse-mesh
    // category and without the duplicate check.
    static void collectVRAMDetails(uint64_t projectKey, ProjectVRAMDetails& details);
    // Releases the compute shader (orderly shutdown, tests).
    static void releaseShader();

    static SmartReference<SparseMesh> generateIndexBuffer(const Source* source, const Mask& mask, uint32_t tileU,
                                                          uint32_t tileV, float margin);
    // 1 (16-bit), 2 (32-bit) or 0 (nothing created).
    static uint32_t fillIndexBuffer(const uint32_t* indices, uint32_t count, rux::Buffer& buffer, bool wide);
};

} // namespace qorv
