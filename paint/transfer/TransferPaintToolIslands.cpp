// The transfer tool's per-sub-mesh UV island table and what its sticker strokes read of
// it: the island of a triangle, the texture-set tile of a triangle, and the destination
// sticker's model-UV ranges per tile and island.

#include "paint/transfer/TransferPaintTool.h"

#include "geometry/Mesh.h"
#include "paint/LayerPainter.h"
#include "paint/sticker/MeshIslands.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/PaintStickerStroke.h"
#include "rux/src/TextureDesc.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Builds a sub-mesh's table on first request and returns the stored one afterwards. The reference
// leads into the map, so it must not be kept beyond a clearing of the table, as happens when a
// stroke finishes. A null sub-mesh gives a shared empty list and adds no entry.
const std::vector<int32_t>& TransferPaintTool::uvIslandIdsIn(MeshUVIslandIds& map, const SubMeshSceneObject* subMesh)
{
    static const std::vector<int32_t> kNone;
    if (!subMesh)
        return kNone;
    auto found = map.find(subMesh->id);
    if (found == map.end()) {
        // The entry goes in before it is filled, so a table that stays empty is still found next
        // time and not built again.
        found = map.emplace(subMesh->id, std::vector<int32_t>()).first;
        initializeUVIslandsData(subMesh, found->second);
    }
    return found->second;
}

const std::vector<int32_t>& TransferPaintTool::getUVIslandIds(const SubMeshSceneObject* subMesh)
{
    return uvIslandIdsIn(mMeshUVIslandIds, subMesh);
}

// Only looks up and never builds: until the sub-mesh's table exists, the answer is -1. With a
// table of {0, 1}, triangle 1 gives island 1 and triangle 2 gives -1.
int32_t TransferPaintTool::getUVIslandId(const PaintStickerStroke* stroke, int64_t triangle) const
{
    if (!stroke || !stroke->mSubmesh || triangle < 0)
        return -1;
    const auto found = mMeshUVIslandIds.find(stroke->mSubmesh->id);
    if (found == mMeshUVIslandIds.end() || uint64_t(triangle) >= found->second.size())
        return -1;
    return found->second[size_t(triangle)];
}

// A size of 0 can mean no stroke, no sub-mesh, no table yet or an empty table.
size_t TransferPaintTool::getUVIslandIdsSize(const PaintStickerStroke* stroke) const
{
    if (!stroke || !stroke->mSubmesh)
        return 0;
    const auto found = mMeshUVIslandIds.find(stroke->mSubmesh->id);
    return found == mMeshUVIslandIds.end() ? 0 : found->second.size();
}

uint64_t TransferPaintTool::getMeshIslandHash(SurfaceTracer& tracer, const SubMeshSceneObject* subMesh,
                                              int64_t triangle, int32_t& islandId) const
{
    // Set before the early return, so the caller never reads an old island beside the all-ones
    // hash.
    islandId = -1;
    if (!subMesh || !LayerPainter::engine().targetProject())
        return ~0ull;
    return meshIslandHash(tracer, subMesh, triangle, islandId);
}

// The triangle is counted over the whole parent mesh, so its sub-mesh is found by index range.
// With firstIndex 300 and indexCount 60, triangle 110 starts at index 330 and belongs to it, while
// triangle 120 starts at 360 and doesn't.
UDIMTile TransferPaintTool::getMTSTile(const PaintStickerStroke* stroke, int64_t triangle) const
{
    const LayerProject* project = LayerPainter::engine().targetProject();
    if (!project || project->options.tmode != LayerProject::kTileModeMultipleSets || !stroke || !stroke->mSubmesh ||
        triangle < 0)
        return UDIMTile::npos;
    const MeshSceneObject* parent = stroke->mSubmesh->getParentMesh();
    if (!parent)
        return UDIMTile::npos;
    const uint64_t index = uint64_t(triangle) * 3;
    for (const SmartReference<SceneObject>& child : parent->children) {
        if (!child || child->getType() != SubMeshSceneObject::kType)
            continue;
        const auto* sub = static_cast<const SubMeshSceneObject*>(child.get());
        const SubMeshIndexRange& range = sub->getIndexRange();
        // The end of the range is added in 64 bits, so a large firstIndex can't wrap around.
        if (index >= range.firstIndex && index < uint64_t(range.firstIndex) + range.indexCount)
            return project->getTileForMaterial(sub->getMaterial());
    }
    return UDIMTile::npos;
}

void TransferPaintTool::updateUVScaleCopyFactor(const vec4& range)
{
    // The factor never shrinks. With a texture scale of 0.5, a range of 1.0 by 0.25 gives 2.0 and
    // 0.5, so a factor of 1.0 becomes 2.0. The test also keeps a zero scale out of the division.
    if (mTextureScale > 0.0f)
        mUVScaleCopyFactor = std::max({mUVScaleCopyFactor, range.x / mTextureScale, range.y / mTextureScale});
}

void TransferPaintTool::updateDestModelUVRanges()
{
    PaintStickerStroke* stroke = getPaintStickerStroke(Destination);
    const StickerSolver* solver = getStickerSolver(Destination);
    if (!stroke)
        return;
    // Cleared before the solver and mesh are checked, so a failed update leaves no ranges from the
    // previous sticker.
    stroke->mTileIslands.clear();
    const MeshSceneObject* parent = stroke->mSubmesh ? stroke->mSubmesh->getParentMesh() : nullptr;
    const Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
    if (!solver || !mesh)
        return;
    const LayerProject* project = LayerPainter::engine().targetProject();
    const int32_t tileMode = project ? project->options.tmode : LayerProject::kTileModeSingle;
    const std::vector<int32_t>& islands = stroke->initializeMeshUVIslandData(mMeshUVIslandIds);
    const auto setTileOf = [stroke](int32_t triangle) {
        // The sign is tested before the conversion, as -1 would otherwise become a huge unsigned
        // index.
        const TransferUVTri* tri = triangle >= 0 ? stroke->getUVTriPtr(uint32_t(triangle)) : nullptr;
        return tri ? tri->tile : UDIMTile::npos;
    };
    std::vector<UVTri> unitRange(solver->mSticker.size());
    for (size_t i = 0; i < unitRange.size(); ++i)
        getUnitRangeUVTri(solver->mSticker[i], unitRange[i]);
    gatherStickerRanges(unitRange, islands, tileMode, setTileOf, stroke->mTileIslands);
    gatherPathRanges(*mesh, solver->mPaths, solver->mSize, islands, tileMode, setTileOf, stroke->mTileIslands);
    int32_t hitCell[2] = {0, 0};
    const float* uvs = mesh->attrib(Mesh::AttribTexCoord);
    const uint32_t components = mesh->components(Mesh::AttribTexCoord);
    const int64_t start = stroke->mStartTriangle;
    // The cell stays (0, 0) unless the start triangle and its first corner are within the mesh's
    // arrays.
    if (uvs && components >= 2 && mesh->indices && start >= 0 && uint64_t(start) * 3 < mesh->indexCount) {
        const uint64_t corner = mesh->indices[uint64_t(start) * 3];
        if (corner < mesh->vertexCount) {
            // Rounding goes down, not towards zero: a UV of (1.5, -0.25) lies in cell (1, -1),
            // where a plain cast would give (1, 0).
            hitCell[0] = int32_t(std::floor(uvs[corner * components]));
            hitCell[1] = int32_t(std::floor(uvs[corner * components + 1]));
        }
    }
    finishDestRanges(stroke->mTileIslands, mTextureScale, tileMode == LayerProject::kTileModeSingle, hitCell,
                     mUVScaleCopyFactor);
    rux::TextureDesc desc;
    setTexturesSize(desc, true);
    allocatePaintBuffers(desc);
}

// The pointer leads into the stroke's own map and is void once updateDestModelUVRanges clears it.
// Null means no destination stroke or an unknown tile.
const std::unordered_map<int32_t, vec4>* TransferPaintTool::getDestModelUVRanges(const UDIMTile& tile) const
{
    const PaintStickerStroke* stroke = getPaintStickerStroke(Destination);
    if (!stroke)
        return nullptr;
    const auto found = stroke->mTileIslands.find(tile);
    return found == stroke->mTileIslands.end() ? nullptr : &found->second.ranges;
}

void TransferPaintTool::getCurrentDestModelUVRange(const UDIMTile& tile, vec4& range, vec4& snapped) const
{
    // Both results are zeroed first, so each early return hands back an empty range.
    range = snapped = vec4(0, 0, 0, 0);
    const LayerProject* project = LayerPainter::engine().targetProject();
    const std::unordered_map<int32_t, vec4>* ranges = getDestModelUVRanges(tile);
    if (!project || mCurrentIsland == -1 || !ranges)
        return;
    const auto found = ranges->find(mCurrentIsland);
    if (found == ranges->end())
        return;
    range = found->second;
    uint32_t texels = 0;
    // The first stroke channel with a non-zero size decides, by its longer side: 2048 by 1024
    // gives 2048. If there is none, texels stays 0.
    for (uint32_t c = 0; c < kChannelCount && texels == 0; ++c)
        if ((mStrokeChannels >> c) & 1u) {
            const rux::TextureDesc desc = project->getChannelTextureDesc(int32_t(c), tile, 2);
            texels = std::max<uint32_t>(desc.width, desc.height);
        }
    snapped = snapDestRange(range, texels, mTextureScale, mUVScaleCopyFactor);
}

}  // namespace qorv
