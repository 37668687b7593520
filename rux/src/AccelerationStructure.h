#pragma once

// The device layer's record of a ray-tracing acceleration structure, and global binding
// set descriptions. This device builds no GPU structure (the context's rayTracing is
// false): descriptors are validated and kept, sizes are 0. Main thread only.

#include <cstdint>

namespace rux {

class Buffer;
class Texture;
class AccelerationStructure;

enum AccelerationStructureType : uint8_t { ACCELERATION_STRUCTURE_TOP = 0, ACCELERATION_STRUCTURE_BOTTOM = 1 };
enum AccelerationGeometryKind : uint8_t { ACCELERATION_GEOMETRY_TRIANGLES = 0, ACCELERATION_GEOMETRY_BOUNDS = 1 };

// 48 bytes.
struct AccelerationStructureGeometry {
    uint8_t kind = ACCELERATION_GEOMETRY_TRIANGLES;
    uint8_t vertexFormat = 0; // a vertex format code (VertexLayout.h), 1 to 13
    uint8_t indexFormat = 0; // 1 16-bit, 2 32-bit
    uint8_t reserved = 0;
    uint32_t vertexCount = 0; // triangles; the box count for bounds
    uint32_t indexCount = 0;
    uint32_t reserved2 = 0;
    const Buffer* vertexBuffer = nullptr; // the box buffer for bounds
    const Buffer* indexBuffer = nullptr;
    uint64_t reserved3[2] = {};
};

// 64 bytes; only the bottom-level structure is read here.
struct AccelerationStructureInstance {
    uint8_t data[56] = {};
    const AccelerationStructure* bottomLevel = nullptr;
};

struct AccelerationStructureDesc {
    uint8_t type = ACCELERATION_STRUCTURE_TOP;
    uint32_t count = 0;
    bool global = false; // top level only
    const void* elements = nullptr; // count instances or geometries

    bool valid(bool report, bool checkBuffers) const;
};

class AccelerationStructure {
public:
    AccelerationStructure() = default;
    ~AccelerationStructure() { destroy(true); }
    AccelerationStructure(AccelerationStructure&& other) noexcept;
    AccelerationStructure& operator=(AccelerationStructure&& other) noexcept;
    AccelerationStructure(const AccelerationStructure&) = delete;
    AccelerationStructure& operator=(const AccelerationStructure&) = delete;

    bool create(const AccelerationStructureDesc& desc, int32_t globalIndex = -1);
    bool copyFrom(const AccelerationStructure& other, bool compact);
    void finishBuild() {}
    bool valid(bool = true) const { return true; }
    bool buildFinished() const { return true; }
    uint64_t getSize() const { return 0; }
    uint64_t getCompactedSize() const { return 0; }
    bool isCompactible() const { return mCompacted; }
    bool setGlobalResourceIndex(int32_t index);
    int32_t getGlobalResourceIndex() const { return -1; }
    void destroy(bool releaseGlobalIndex = true);
    static bool computeBuildMemorySize(const AccelerationStructureDesc& desc, uint64_t& buildSize, uint64_t& scratchSize);

    const AccelerationStructureDesc& getDesc() const { return mDesc; }
    bool isCompacted() const { return mCompacted; }

private:
    AccelerationStructureDesc mDesc;
    bool mCompacted = false;
};

struct GlobalBindingSetDesc {
    AccelerationStructure* const* accelerationStructures = nullptr;
    uint32_t accelerationStructureCount = 0;
    Buffer* const* buffers = nullptr;
    uint32_t bufferCount = 0;
    Texture* const* textures = nullptr;
    uint32_t textureCount = 0;

    bool valid(bool report) const;
};

class GlobalBindingSet {
public:
    bool create(const GlobalBindingSetDesc& desc);
    void bind() {}
    void unbind() {}
    void destroy() {}
};

} // namespace rux
