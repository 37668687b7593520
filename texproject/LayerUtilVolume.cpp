// The volume data of a project's painting tiles: which sub-meshes and which world boxes
// each tile's triangles occupy, with an octree per tile built on the job queue.
#include "texproject/LayerUtil.h"

#include "core/JobQueue.h"
#include "geometry/BBOctree.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/TileVolumetricData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace qorv {

namespace {

// One tile's share of the work.
struct VolumeSlice {
    // Stays at its default in the modes that do not match by UDIM tile; the single mode relies on
    // that to mean tile (0, 0).
    UDIMTile tile;
    std::string materialName;
    std::unordered_set<const SubMeshSceneObject*> subMeshes;
    std::vector<const SubMeshSceneObject*> subMeshOrder;  // first-seen, for a stable id set
    // Keyed by sub-mesh id: the union of the world boxes of that sub-mesh's triangles on this
    // tile.
    std::unordered_map<uint64_t, AxisBounds> bounds;
    // One world box for each matching triangle; these become the items of the octree.
    std::vector<AxisBounds> boxes;
    SmartReference<BBOctree> octree;
};

// Builds one slice's octree on a worker; reads and writes only its slice.
class VolumeTreeJob : public Job {
public:
    explicit VolumeTreeJob(VolumeSlice* slice) : mSlice(slice) {}
    void execute() override
    {
        constexpr float inf = std::numeric_limits<float>::infinity();
        // Starts inside out, so the first box merged in sets both corners.
        AxisBounds all(vec3(inf, inf, inf), vec3(-inf, -inf, -inf));
        for (const auto& [id, b] : mSlice->bounds) {
            all.min = vec3(std::min(all.min.x, b.min.x), std::min(all.min.y, b.min.y), std::min(all.min.z, b.min.z));
            all.max = vec3(std::max(all.max.x, b.max.x), std::max(all.max.y, b.max.y), std::max(all.max.z, b.max.z));
        }
        // With nothing merged, the box would still be infinite and inside out, so an empty slice
        // gets a cube from -1 to 1 and an octree without items.
        if (mSlice->bounds.empty())
            all = AxisBounds(vec3(-1, -1, -1), vec3(1, 1, 1));
        mSlice->octree = SmartReference<BBOctree>(new BBOctree(all, 7, false));
        for (const AxisBounds& box : mSlice->boxes)
            mSlice->octree->insertBounds(BBOctree::NodeData{box, -1});
    }

private:
    // Not owned. The vector of slices must neither move nor end before the job has been waited
    // for.
    VolumeSlice* mSlice;
};

// Extends b just enough to hold add as well; a single point is passed as a box with equal corners.
void growVolumeBounds(AxisBounds& b, const AxisBounds& add)
{
    b.min = vec3(std::min(b.min.x, add.min.x), std::min(b.min.y, add.min.y), std::min(b.min.z, add.min.z));
    b.max = vec3(std::max(b.max.x, add.max.x), std::max(b.max.y, add.max.y), std::max(b.max.z, add.max.z));
}

}  // namespace

// Works in three passes: hand each triangle to the slices it matches, build one octree per slice
// through jobs, then move the results into the map. The map is cleared first, so a project without
// tiles in a per-tile mode ends with an empty one.
void LayerUtil::generateVolumeData(std::map<UDIMTile, SmartReference<TileVolumetricData>>& out,
                                   const LayerProject& project, const LinkedMeshes& meshes)
{
    out.clear();
    const int32_t mode = project.options.tmode;
    const std::vector<PaintingTileDesc>& descs = project.options.tiles;
    // The single mode has one slice even when the project lists no tiles. The other modes have one
    // slice per descriptor, at the same index.
    const size_t sliceCount = mode == LayerProject::kTileModeSingle ? 1 : descs.size();
    if (sliceCount == 0)
        return;
    // Sized once and never grown, because the jobs keep pointers to its elements.
    std::vector<VolumeSlice> slices(sliceCount);
    for (size_t i = 0; i < sliceCount; ++i) {
        if (mode == LayerProject::kTileModeUDIM && i < descs.size())
            slices[i].tile = descs[i].tile;
        if (mode != LayerProject::kTileModeSingle && i < descs.size())
            slices[i].materialName = descs[i].matname;
    }
    uint64_t totalTriangles = 0;
    for (const SubMeshSceneObject* subMesh : meshes.meshes)
        if (subMesh)
            totalTriangles += subMesh->getIndexRange().indexCount / 3;
    // An even split used as a first guess for reserving memory, not as a limit: 1000 triangles
    // over 4 slices give 250 each. The early return above keeps the divisor from being zero.
    const size_t share = size_t(totalTriangles / sliceCount);

    for (const SubMeshSceneObject* subMesh : meshes.meshes) {
        if (!subMesh)
            continue;
        const Material* material = subMesh->getMaterial();
        // A sub-mesh without a material gets the empty name, which matches a descriptor whose
        // material name is empty.
        const std::string materialName = material ? material->name : std::string();
        const MeshSceneObject* parent = subMesh->getParentMesh();
        const Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
        const SubMeshIndexRange& range = subMesh->getIndexRange();
        if (!mesh || range.indexCount < 3 || !mesh->indices)
            continue;
        const float* positions = mesh->attrib(Mesh::AttribPosition);
        const uint32_t stride = mesh->components(Mesh::AttribPosition);
        const float* uvs = mesh->attrib(Mesh::AttribTexCoord);
        const uint32_t uvStride = mesh->components(Mesh::AttribTexCoord);
        if (!positions || stride < 3)
            continue;
        const matrix world = subMesh->getWorldTransform();
        // Turns the index range into triangle numbers: a first index of 6 with 12 indices covers
        // triangles 2 to 5.
        const uint64_t first = range.firstIndex / 3, count = range.indexCount / 3;
        for (uint64_t t = first; t < first + count; ++t) {
            // The triangle's last index is at 3t + 2, so a range that runs past the mesh's index
            // list ends here.
            if (3 * t + 3 > mesh->indexCount)
                break;
            AxisBounds box(vec3(9999999.0f, 9999999.0f, 9999999.0f), vec3(-9999999.0f, -9999999.0f, -9999999.0f));
            // An empty range to begin with. A mesh without UVs leaves the low end at 9999 and the
            // high end at 0, and no tile number can satisfy both.
            int32_t uLo = 9999, uHi = 0, vLo = 9999, vHi = 0;
            bool usable = true, uvUsable = true;
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t vertex = mesh->indices[3 * t + k];
                // One bad vertex index drops the whole triangle, before any slice has seen it.
                if (vertex >= mesh->vertexCount) {
                    usable = false;
                    break;
                }
                const float* p = positions + size_t(vertex) * stride;
                // The fourth component is 1, so the translation of the world transform applies and
                // the boxes come out in world space.
                const vec4 w = world * vec4(p[0], p[1], p[2], 1.0f);
                growVolumeBounds(box, AxisBounds(vec3(w.x, w.y, w.z), vec3(w.x, w.y, w.z)));
                if (uvs && uvStride >= 2) {
                    // Truncation toward zero: -0.5 counts as tile 0. Coordinates beyond
                    // any tile (or not finite) reach no tile.
                    const float fu = uvs[size_t(vertex) * uvStride], fv = uvs[size_t(vertex) * uvStride + 1];
                    // Written as a negated "less than" because a comparison with NaN is false, so
                    // NaN lands here too. The bound also keeps the casts to int32_t within range.
                    if (!(std::fabs(fu) < 1e6f) || !(std::fabs(fv) < 1e6f)) {
                        uvUsable = false;
                        // Goes on to the next corner and does not leave the loop: matching by
                        // material name ignores UVs and still needs the complete box.
                        continue;
                    }
                    const int32_t u = int32_t(fu), v = int32_t(fv);
                    uLo = std::min(uLo, u);
                    uHi = std::max(uHi, u);
                    vLo = std::min(vLo, v);
                    vHi = std::max(vHi, v);
                }
            }
            if (!usable)
                continue;
            // A triangle may go to several slices. Corners with u from 0.5 to 1.4 give the range 0
            // to 1, so the tiles at u = 0 and u = 1 both take it. The test uses the rectangle
            // around the corners, not the exact shape of the triangle.
            for (VolumeSlice& slice : slices) {
                const bool match = mode == LayerProject::kTileModeMultipleSets
                                       ? slice.materialName == materialName
                                       : uvUsable && slice.tile.u >= uLo && slice.tile.u <= uHi && slice.tile.v >= vLo &&
                                             slice.tile.v <= vHi;
                if (!match)
                    continue;
                // The insert reports true the first time only, so a sub-mesh enters the ordered
                // list once however many triangles it has here.
                if (slice.subMeshes.insert(subMesh).second)
                    slice.subMeshOrder.push_back(subMesh);
                // An existing entry is left as it was by emplace, so it has to be grown by hand.
                auto [entry, added] = slice.bounds.emplace(subMesh->id, box);
                if (!added)
                    growVolumeBounds(entry->second, box);
                // Takes effect at the slice's first match, so a slice that matches nothing
                // reserves no memory.
                if (slice.boxes.capacity() < share)
                    slice.boxes.reserve(share);
                slice.boxes.push_back(box);
            }
        }
    }

    std::vector<SmartReference<VolumeTreeJob>> jobs;
    jobs.reserve(slices.size());
    for (VolumeSlice& slice : slices) {
        jobs.emplace_back(new VolumeTreeJob(&slice));
        if (!JobQueue::Main.submit(jobs.back()))
            jobs.back()->execute();  // refused: build it here
    }
    // The octrees are read below and the slices are local to this function, so no job may still be
    // running past this loop.
    for (const SmartReference<VolumeTreeJob>& job : jobs)
        JobQueue::Main.wait(job.get());

    for (size_t i = 0; i < slices.size(); ++i) {
        VolumeSlice& slice = slices[i];
        SmartReference<TileVolumetricData> data(new TileVolumetricData());
        for (const SubMeshSceneObject* subMesh : slice.subMeshOrder)
            data->subMeshIds.insert(subMesh->id);
        data->boxes = slice.bounds;
        data->octree = slice.octree;
        // In the material mode the slice's own tile was never set, so the key comes from the
        // descriptor. Descriptors that share a tile share a key, and the later one's volume stays.
        const UDIMTile key = mode == LayerProject::kTileModeSingle ? UDIMTile{} : descs[i].tile;
        out[key] = data;
    }
}

}  // namespace qorv
