/*
 * Builds one tile level's padding lookup on the CPU and moves it between CPU memory and device
 * buffers. Triangles gathered from meshes go to generate, which rasters them, sets the padding
 * limit, smears, and uploads the records held in raster. uploadRecords serves both that run and
 * inflate, so both end in the same buffers and counts. A level is usable while its two pixel
 * counts are non-zero and its island and skirt buffers are valid; releaseSeamlessData ends that
 * state. deflate and continueAcrossSeams first make sure raster holds the records, because they
 * destroy device buffers that may be the sole copy.
 */
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerPaddingSeams.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>

using namespace rux::literals;

namespace qorv {

// In bytes, 134217728. A size equal to the range still passes: 4194304 records of 32 bytes fit
// exactly, while 36-byte records stop at 3728270.
uint64_t LayerPaddingLUT::storageBufferRange = 128ull << 20;
uint32_t LayerPaddingLUT::deviceGenerations = 0;
bool LayerPaddingLUT::keepSmearCounts = false;

bool LayerPaddingLUT::createRecordBuffer(rux::Buffer& buffer, const void* data, uint64_t count, uint16_t stride,
                                         const char* debugName)
{
    // The old buffer goes first, so a refused or failed creation leaves it invalid instead of
    // holding the previous level's records.
    buffer.destroy();
    // The count is 64-bit, so the product is formed in 64 bits before it is compared with the
    // range.
    const uint64_t size = count * stride;
    if (count == 0 || size > storageBufferRange)
        return false;
    rux::BufferDesc desc;
    desc.data = data;
    desc.size = size;
    desc.shaderStride = stride;
    desc.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    // Cross-tile passes reach the records through the global table.
    desc.global = true;
    if (!buffer.create(desc))
        return false;
    buffer.setDebugName(debugName);
    return true;
}

LayerPaddingLUT::~LayerPaddingLUT()
{
    // releaseSeamlessData leaves the reorientation buffer alone, so that one is destroyed
    // separately.
    releaseSeamlessData();
    skirtReorientationBuffer.destroy();
}

uint32_t LayerPaddingLUT::getPaddingLimit(uint32_t width, uint32_t height)
{
    // The longer side decides: 2048 x 512 gives 2048 >> 6 = 32.
    return std::max(4u, std::max(width, height) >> 6);
}

std::vector<PaddingUVTriangle> LayerPaddingLUT::gatherTriangles(const std::vector<SubMeshSceneObject*>& subMeshes)
{
    std::vector<MeshRange> ranges;
    for (const SubMeshSceneObject* subMesh : subMeshes) {
        // Null sub-meshes and those without a parent or mesh are dropped here, before numbering,
        // so they use up no triangle numbers.
        const MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
        if (const Mesh* mesh = parent ? parent->getMesh().get() : nullptr)
            ranges.push_back({mesh, subMesh->getIndexRange().firstIndex, subMesh->getIndexRange().indexCount});
    }
    return gatherTriangles(ranges);
}

std::vector<PaddingUVTriangle> LayerPaddingLUT::gatherTriangles(const std::vector<MeshRange>& ranges)
{
    std::vector<PaddingUVTriangle> triangles;
    std::vector<std::pair<const Mesh*, uint32_t>> bases;  // first-seen order
    uint32_t nextBase = 1;
    for (const MeshRange& range : ranges) {
        const Mesh* mesh = range.mesh;
        if (!mesh)
            continue;
        // Meshes are matched by pointer, so several ranges of one mesh share its base. With mesh A
        // of 30 indices seen first, A gets base 1 and the next mesh gets 11; a range of A from
        // index 12 starts at number 5.
        auto found = std::find_if(bases.begin(), bases.end(), [mesh](const auto& b) { return b.first == mesh; });
        if (found == bases.end()) {
            bases.emplace_back(mesh, nextBase);
            // The whole mesh's index count advances the base, not the range's, so a later range of
            // the same mesh cannot run into the next mesh's numbers.
            nextBase += mesh->indexCount / 3;
            // emplace_back may move the vector's storage, so the iterator is taken anew.
            found = bases.end() - 1;
        }
        LayerPaddingRaster::appendMeshTriangles(*mesh, found->second, range.firstIndex, range.indexCount,
                                                triangles);
    }
    return triangles;
}

bool LayerPaddingLUT::generate(uint32_t width, uint32_t height, const UDIMTile& tile, int32_t tileMode,
                               const std::vector<PaddingUVTriangle>& triangles)
{
    if (!renderUVTriangleMap(width, height, tile, tileMode, triangles)) {
        releaseSeamlessData();
        return false;
    }
    // The limit has to be set before the smear, which takes its round count from it. It is also
    // reset to 0 by releaseSeamlessData, so a failed upload leaves 0 here.
    paddingLimit = getPaddingLimit(width, height);
    smearUVTriangleMap();
    return updateRasterSkirtPixelBuffers();
}

uint32_t LayerPaddingLUT::continueAcrossSeams(const std::vector<PaddingUVTriangle>& triangles,
                                              const std::vector<PaddingSeamEdge>& seams, const UDIMTile& tile,
                                              int32_t tileMode)
{
    // keepRecords comes last because it may map device buffers; the cheaper tests rule out that
    // work first.
    if (seams.empty() || !seamlessAvailable() || mDeflated || !keepRecords())
        return 0;
    // Tile mode 2 passes the tile's own u and v as the offset; the other modes work from 0, 0.
    const double offU = tileMode == 2 ? double(tile.u) : 0.0, offV = tileMode == 2 ? double(tile.v) : 0.0;
    const uint32_t moved = raster.continueAcrossSeams(triangles, seams, offU, offV);
    if (!moved)
        return 0;
    // The two skirt buffers are replaced from the changed records. The island buffer, the index
    // map and the distance field stay as they are.
    skirtPixelsBuffer.destroy();
    skirtReorientationBuffer.destroy();
    if (!createRecordBuffer(skirtPixelsBuffer, raster.skirtPixels.data(), raster.skirtPixels.size(),
                            sizeof(PaddingSkirtPixel), "Raster skirt pixels buffer") ||
        !createRecordBuffer(skirtReorientationBuffer, raster.skirtReorientation.data(),
                            raster.skirtReorientation.size(), sizeof(PaddingSkirtReorientation),
                            "Raster skirt reorientation buffer")) {
        Log::warn("LayerPaddingLUT::continueAcrossSeams - the skirt records could not be made again");
        releaseSeamlessData();
        skirtReorientationBuffer.destroy();
        return 0;
    }
    return moved;
}

bool LayerPaddingLUT::renderUVTriangleMap(uint32_t width, uint32_t height, const UDIMTile& tile, int32_t tileMode,
                                          const std::vector<PaddingUVTriangle>& triangles)
{
    return raster.rasterTriangles(width, height, int32_t(tile.u), int32_t(tile.v), tileMode, triangles);
}

void LayerPaddingLUT::smearUVTriangleMap()
{
    raster.smear(paddingLimit + 1);
}

bool LayerPaddingLUT::updateRasterSkirtPixelBuffers()
{
    islandPixelCount = 0;
    skirtPixelCount = 0;
    indexMap = nullptr;
    mDeflated = false;
    mRecordsKept = false;
    if (raster.triangleMap.empty())
        return false;
    raster.buildRecords();
    // Set before the upload: the records are in raster whatever the device does, so deflate needs
    // no read-back for a CPU-made level.
    mRecordsKept = true;
    return uploadRecords();
}

bool LayerPaddingLUT::uploadRecords()
{
    islandPixelCount = uint32_t(raster.islandPixels.size());
    skirtPixelCount = uint32_t(raster.skirtPixels.size());

    rux::TextureDesc desc;
    // The description holds sizes in 16 bits, so width and height must stay below 65536.
    desc.width = uint16_t(raster.width);
    desc.height = uint16_t(raster.height);
    desc.format = rux::PIXEL_FORMAT_R_FLOAT32;
    desc.renderTarget = true;
    desc.loadStore = true;
    desc.global = true;
    desc.sampler.minifyFilter = 0;
    desc.sampler.magnifyFilter = 0;
    rux::TextureData data;
    data.mips[0] = raster.indexMap.data();
    desc.determinePitches(data);
    // The map must hold exactly width * height texels, since the texture is filled from its raw
    // pointer. On a mismatch the reference stays null and the level fails further down.
    indexMap = raster.indexMap.size() == size_t(raster.width) * raster.height && !raster.indexMap.empty()
                   ? TextureResource::createFromData(desc, Slice<const rux::TextureData>(&data, 1), 0, 0)
                   : SmartReference<TextureResource>();
    if (indexMap)
        indexMap->setDebugName("GBuffer Index Map");

    if (!islandPixelCount || !skirtPixelCount) {
        releaseSeamlessData();
        return false;
    }
    // The skirt buffer is tried even when this one fails, so both get their warning; the later
    // steps run only while ok holds.
    bool ok = createRecordBuffer(islandPixelsBuffer, raster.islandPixels.data(), islandPixelCount,
                                        sizeof(PaddingIslandPixel), "Raster island Pixels Buffer");
    if (!ok)
        Log::warn("LayerPaddingLUT::updateRasterSkirtPixelBuffers - !rasterIslandPixelsBuffer.valid()");
    if (!createRecordBuffer(skirtPixelsBuffer, raster.skirtPixels.data(), skirtPixelCount,
                                   sizeof(PaddingSkirtPixel), "Raster skirt pixels buffer")) {
        Log::warn("LayerPaddingLUT::updateRasterSkirtPixelBuffers - !rasterSkirtPixelsBuffer.valid()");
        ok = false;
    }
    if (ok && !createRecordBuffer(skirtReorientationBuffer, raster.skirtReorientation.data(),
                                         skirtPixelCount, sizeof(PaddingSkirtReorientation),
                                         "Raster skirt reorientation buffer")) {
        Log::warn("LayerPaddingLUT::updateRasterSkirtPixelBuffers - !rasterSkirtReorientationBuffer.valid()");
        ok = false;
    }
    if (ok && !indexMap)
        ok = false;
    if (ok)
        ok = fillPixelDescBuffers();
    if (!ok) {
        // A level is seam-aware whole or not at all: no half-made buffers to bind.
        releaseSeamlessData();
        skirtReorientationBuffer.destroy();
    }
    return ok;
}

void LayerPaddingLUT::deflate()
{
    if (mDeflated || !seamlessAvailable())
        return;
    // This must precede the release, since a device-made level's records still live in the buffers
    // about to be destroyed.
    if (!keepRecords()) {
        // Nothing to bring it back from: the level loses its seam data, as a buffer
        // that cannot be read back loses its contents.
        Log::warn("LayerPaddingLUT::deflate - the records could not be read back; the level has no seam data");
        releaseSeamlessData();
        skirtReorientationBuffer.destroy();
        return;
    }
    // The release zeroes these values and clears the distance field, so they are set aside and put
    // back. A deflated level thus still reports its counts, yet seamlessAvailable is false because
    // its buffers are gone.
    const uint32_t limit = paddingLimit, islands = islandPixelCount, skirts = skirtPixelCount;
    std::vector<float> sdf = std::move(skirtSDF);
    releaseSeamlessData();
    skirtReorientationBuffer.destroy();
    paddingLimit = limit;
    islandPixelCount = islands;
    skirtPixelCount = skirts;
    skirtSDF = std::move(sdf);
    mDeflated = true;
}

bool LayerPaddingLUT::inflate()
{
    if (!mDeflated)
        return seamlessAvailable();
    // Cleared before the upload and not set again on failure, so another call then just reports
    // seamlessAvailable.
    mDeflated = false;
    const uint32_t limit = paddingLimit;
    const bool ok = uploadRecords();
    if (ok)
        paddingLimit = limit;
    return ok;
}

bool LayerPaddingLUT::fillPixelDescBuffers()
{
    // The field is taken from raster, which is why keepRecords copies it there for a device-made
    // level.
    skirtSDF = raster.skirtSDF;
    if (!createRecordBuffer(skirtSDFBuffer, skirtSDF.data(), skirtSDF.size(), sizeof(float),
                                   "skirtSDFBuffer")) {
        Log::warn("LayerPaddingLUT::fillPixelDescBuffers - !skirtSDFBuffer.create");
        return false;
    }
    return true;
}

void LayerPaddingLUT::bindSkirtPadding() const
{
    rux::Render::setParamTex("tPaddingIndexMap"_sp, indexMap ? &indexMap->getTexture() : nullptr);
    rux::Render::setParamBuf("bPaddingIslandPixels"_sp, &islandPixelsBuffer);
    rux::Render::setParamBuf("bPaddingSkirtPixels"_sp, &skirtPixelsBuffer);
    rux::Render::setParamBuf("bPaddingSkirtReorientation"_sp, &skirtReorientationBuffer);
}

bool LayerPaddingLUT::loadSDFBuffer()
{
    // The count and the CPU copy must agree, as passes index the field by skirt texel. Deflating
    // keeps both, so this also works on a deflated level.
    if (skirtPixelCount == 0 || skirtPixelCount != skirtSDF.size())
        return false;
    if (!createRecordBuffer(skirtSDFBuffer, skirtSDF.data(), skirtSDF.size(), sizeof(float),
                                   "skirtSDFBuffer")) {
        Log::warn("LayerPaddingLUT::loadSDFBuffer - !skirtSDFBuffer.create");
        return false;
    }
    return true;
}

void LayerPaddingLUT::unloadSDFBuffer()
{
    // The CPU copy stays, so getSkirtSDFBuffer can make the buffer again on demand.
    skirtSDFBuffer.destroy();
}

rux::Buffer* LayerPaddingLUT::getSkirtSDFBuffer()
{
    if (!skirtSDFBuffer.valid(false) && !loadSDFBuffer())
        Log::warn("LayerPaddingLUT::getSkirtSDFBuffer - !loadSDFBuffer");
    return skirtSDFBuffer.valid(false) ? &skirtSDFBuffer : nullptr;
}

void LayerPaddingLUT::releaseSeamlessData()
{
    // The records in raster and the two private flags are not touched; callers that need them
    // reset do so themselves.
    indexMap = nullptr;
    islandPixelsBuffer.destroy();
    skirtPixelsBuffer.destroy();
    unloadSDFBuffer();
    skirtSDF.clear();
    paddingLimit = 0;
    islandPixelCount = 0;
    skirtPixelCount = 0;
}

}  // namespace qorv
