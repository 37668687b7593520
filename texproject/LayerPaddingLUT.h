#pragma once

// The padding lookup of one painting tile at one G-buffer level: which triangle covers
// each texel, the island and skirt texels numbered in an index map, and the device
// buffers the padding and seam passes read (one 8-byte record per island texel, a
// 32-byte record and a 36-byte reorientation per skirt texel, the skirt's distance
// field). The G-buffer owns one per level, runs `generate` while it builds itself and
// binds it for padding.
//
// Two forms make the same lookup: on the device (`generateOnDevice`: the sub-meshes
// rasterised as the G-buffer is, smeared, numbered and described by compute passes) and
// on the CPU (LayerPaddingRaster, where there is no device or program). Skirts copy the
// nearest texel of their own island, or, beyond a UV seam, the texel across it where the
// surface runs on (continueAcrossSeams, the same CPU step for both forms). A device-made
// lookup's records are read back once (for that step or when moving to CPU memory); the
// index map is rebuilt from them. Failures are logged as warnings and leave the level
// without seam data; nothing is raised. Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Buffer.h"
#include "texproject/LayerPaddingRaster.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Mesh;
class MeshBuffer;
class SubMeshSceneObject;

class LayerPaddingLUT : public SmartReferenceObject {
public:
    // The largest storage buffer a shader binding can reach (Vulkan guarantees 128 MiB);
    // a record buffer or pad counter beyond it counts as a failed creation. Tests lower
    // it.
    static uint64_t storageBufferRange;

    LayerPaddingLUT() = default;
    ~LayerPaddingLUT() override;

    SmartReference<TextureResource> indexMap;  // "GBuffer Index Map", or null
    rux::Buffer islandPixelsBuffer;
    rux::Buffer skirtPixelsBuffer;
    rux::Buffer skirtReorientationBuffer;
    rux::Buffer skirtSDFBuffer;
    std::vector<float> skirtSDF;  // CPU copy of the skirt distance field
    uint32_t paddingLimit = 0;
    uint32_t islandPixelCount = 0;
    uint32_t skirtPixelCount = 0;
    // The CPU maps of a CPU-made lookup (kept for inspection and export); for a
    // device-made one its size, and its records and index map once read back.
    LayerPaddingRaster raster;

    // max(4, max(width, height) >> 6): 64 texels for 4096, 16 for 1024, 4 up to 256.
    static uint32_t getPaddingLimit(uint32_t width, uint32_t height);

    // The triangles of the sub-meshes, numbered across meshes: the distinct parent
    // meshes in first-seen order get bases 1, then each previous base plus that mesh's
    // triangle count; a sub-mesh's triangles start at base + first index / 3.
    static std::vector<PaddingUVTriangle> gatherTriangles(const std::vector<SubMeshSceneObject*>& subMeshes);
    // The same from the meshes and index ranges of sub-meshes, in their order.
    struct MeshRange {
        const Mesh* mesh = nullptr;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };
    static std::vector<PaddingUVTriangle> gatherTriangles(const std::vector<MeshRange>& ranges);

    // The owner's run for one level: triangle map, padding limit, smear, buffers. True
    // when the level has seam data.
    bool generate(uint32_t width, uint32_t height, const UDIMTile& tile, int32_t tileMode,
                  const std::vector<PaddingUVTriangle>& triangles);

    // One sub-mesh for the device form: its mesh's buffers (pulled), index range and the
    // number of the mesh's first triangle (as gatherTriangles numbers them).
    struct DeviceDraw {
        MeshBuffer* buffer = nullptr;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
        uint32_t triangleBase = 1;
    };
    // The same run on the device. False, without seam data, for an unusable size, a
    // level without island or skirt texels, a record buffer that cannot be made, or
    // missing programs (`devicePrograms` tells which, so the owner can fall back). The
    // smear counts into `padCounter` (see smearUVTriangleMap) and leaves it zeroed.
    bool generateOnDevice(uint32_t width, uint32_t height, const UDIMTile& tile, int32_t tileMode,
                          const std::vector<DeviceDraw>& draws, rux::Buffer* padCounter = nullptr);
    // A level's pad counter ("GBuffer Pad Counter"): one zeroed 32-bit word a texel, for
    // load/store use. False when the device cannot make or bind a buffer that large
    // (past storageBufferRange or the device's own range).
    static bool makePadCounter(rux::Buffer& counter, uint32_t width, uint32_t height);
    // The device smear of a triangle map (RGBA32F, load/store; each island texel naming
    // itself, as generateOnDevice rasterises it): paddingLimit + 1 rounds between the
    // map and a second one of its description, each reading what the round before wrote,
    // and the map the last round wrote (the second one for an odd count, else `map`).
    // Each round adds one to the counter word of every texel it gives a source, and a
    // last pass zeroes the counter. Without a counter (or one with fewer words than the
    // map has texels: a level too large for one) nothing is counted. Null when a pass
    // cannot be set up.
    SmartReference<TextureResource> smearUVTriangleMap(const SmartReference<TextureResource>& map,
                                                       rux::Buffer* counter);
    // Whether the device form's programs build.
    static bool devicePrograms();
    // Lookups made on the device (for checks).
    static uint32_t deviceGenerations;
    // Tests set it to read what the device smear counted: its last pass, which zeroes
    // the counter, is then left out.
    static bool keepSmearCounts;

    // Moves the seam data to CPU memory (reading a device-made lookup's records back the
    // first time) and releases the device objects; counts and limit stay. `inflate`
    // uploads it again: false when that fails (the seam data is then released).
    void deflate();
    bool inflate();
    bool isDeflated() const { return mDeflated; }
    // Buffer read-backs made by deflate.
    uint32_t readBackCount = 0;

    // The steps of `generate`. The triangle map is false for an unusable size.
    bool renderUVTriangleMap(uint32_t width, uint32_t height, const UDIMTile& tile, int32_t tileMode,
                             const std::vector<PaddingUVTriangle>& triangles);
    // paddingLimit + 1 rounds.
    void smearUVTriangleMap();
    // Index map, counts and record buffers; false (seam data released) when the tile has
    // no island or no skirt texel or a buffer cannot be made.
    bool updateRasterSkirtPixelBuffers();
    bool fillPixelDescBuffers();

    // Carries skirt texels beyond seam edges across to the island where the surface runs
    // on (LayerPaddingRaster::continueAcrossSeams), for either form: a device-made
    // lookup's records are read back once for it; the skirt and reorientation buffers are
    // made again when a texel moved. Returns the texels moved; 0 without seam data or
    // seams. A buffer that cannot be made again leaves the level without seam data.
    uint32_t continueAcrossSeams(const std::vector<PaddingUVTriangle>& triangles,
                                 const std::vector<PaddingSeamEdge>& seams, const UDIMTile& tile, int32_t tileMode);

    // Binds the index map and the island, skirt and reorientation buffers for padding.
    void bindSkirtPadding() const;

    // The distance field's device copy, remade from the CPU copy when it was dropped;
    // null when it cannot be.
    rux::Buffer* getSkirtSDFBuffer();
    bool loadSDFBuffer();
    void unloadSDFBuffer();

    bool seamlessAvailable() const
    {
        return islandPixelCount && skirtPixelCount && islandPixelsBuffer.valid(false) &&
               skirtPixelsBuffer.valid(false);
    }

    // Drops the index map, the pixel buffers and the distance field; the reorientation
    // buffer stays until remade or destroyed.
    void releaseSeamlessData();
    void releaseAllData() { releaseSeamlessData(); }

private:
    // A shader buffer of `count` records from `data` (none: left for the device to
    // write). A buffer the shaders could not address whole (past the storage range) is
    // refused like a failed creation.
    static bool createRecordBuffer(rux::Buffer& buffer, const void* data, uint64_t count, uint16_t stride,
                                   const char* debugName);
    // The index map and record buffers from the CPU copies in `raster`.
    bool uploadRecords();
    // Reads a device-made lookup's records into `raster` (once).
    bool keepRecords();

    bool mDeflated = false;
    // `raster` holds the records (a CPU-made lookup, or one read back).
    bool mRecordsKept = false;
};

}  // namespace qorv
