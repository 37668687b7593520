// The bake project's outputs kept in line with its meshes: a texture set per material
// of the low meshes, a UDIM tile per tile their UVs cover, and the sizes' steps.

#include "bake/BakerSceneObjects.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/SubMeshIndexRange.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qorv {

namespace {

// The low sub-meshes of the project's groups, in group order.
std::vector<SubMeshSceneObject*> bakerTileDestinations(const BakerSceneObject& project) {
    // A vector searched linearly, not a set, so that first-met order survives:
    // findDestinationMaterials builds its list from this order. A sub-mesh that appears in two
    // groups is kept at its first place.
    std::vector<SubMeshSceneObject*> out;
    for (const BakerGroup& group : project.findPairings(true, project.geometryMode == 1))
        for (SubMeshSceneObject* destination : group.destinations)
            if (std::find(out.begin(), out.end(), destination) == out.end())
                out.push_back(destination);
    return out;
}

// The UDIM tile of one UV triangle: the tile holding its centre, so that corners on a
// tile's edge (u exactly 1) do not claim the neighbour. False for a centre outside the
// ten UDIM columns, below 0 or not finite.
bool bakerTriangleTile(const float* uv, const uint32_t* corners, UDIMTile& tile) {
    // The centre is the mean of the three corners. With u values 0.5, 1 and 1 it is about 0.83, so
    // the triangle counts for column 0 even though two corners touch column 1.
    const float u = (uv[2 * corners[0]] + uv[2 * corners[1]] + uv[2 * corners[2]]) / 3.0f;
    const float v = (uv[2 * corners[0] + 1] + uv[2 * corners[1] + 1] + uv[2 * corners[2] + 1]) / 3.0f;
    // The finite test is needed on its own: every comparison with NaN is false, so NaN would pass
    // the range checks and reach the integer cast below.
    if (!std::isfinite(u) || !std::isfinite(v) || u < 0.0f || v < 0.0f || u >= 10.0f || v >= 1000.0f)
        return false;
    // A centre at u 1.25, v 2.5 gives column 1, row 2. A triangle reaching over several tiles
    // claims just this one.
    tile = UDIMTile{(int32_t)std::floor(u), (int32_t)std::floor(v)};
    return true;
}

}  // namespace

std::vector<Material*> BakerSceneObject::findDestinationMaterials() const {
    std::vector<Material*> materials;
    for (SubMeshSceneObject* destination : bakerTileDestinations(*this))
        if (Material* material = destination->getMaterial())
            if (std::find(materials.begin(), materials.end(), material) == materials.end())
                materials.push_back(material);
    return materials;
}

// Compares by position, so a new order of materials counts as a change just as a new, lost or
// renamed one does. Returns true when the list was rebuilt.
bool BakerSceneObject::checkTextureSetChanged() {
    const std::vector<Material*> materials = findDestinationMaterials();
    bool changed = materials.size() != textureSets.size();
    // The test of `changed` comes first because unequal sizes set it already; without it
    // textureSets[i] could be read past its end.
    for (size_t i = 0; !changed && i < materials.size(); ++i)
        changed = textureSets[i].material.get() != materials[i] || textureSets[i].name != materials[i]->name;
    if (!changed)
        return false;
    std::vector<TextureSet> sets;
    for (Material* material : materials) {
        // Matching by material, not by name, lets a renamed or moved material keep its set's
        // settings; the name is refreshed below. Sets whose material no low mesh uses are not
        // carried over.
        auto old = std::find_if(textureSets.begin(), textureSets.end(),
                                [material](const TextureSet& set) { return set.material.get() == material; });
        TextureSet set;
        if (old != textureSets.end()) {
            set = *old;
        } else {
            set.width = masterTextureSet.width;
            set.height = masterTextureSet.height;
            set.material = SmartReference<Material>(material);
        }
        set.name = material->name;
        sets.push_back(std::move(set));
    }
    textureSets = std::move(sets);
    return true;
}

// Collects the distinct tiles under the triangles of the given sub-meshes. One without a parent,
// mesh, indices or two-component UVs adds nothing.
std::set<UDIMTile> BakerSceneObject::findUDIMTiles(const std::vector<SubMeshSceneObject*>& subMeshes) {
    std::set<UDIMTile> tiles;
    for (SubMeshSceneObject* destination : subMeshes) {
        const MeshSceneObject* parent = destination->getParentMesh();
        const Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
        if (!mesh || !mesh->indices || !mesh->attrib(Mesh::AttribTexCoord) || mesh->components(Mesh::AttribTexCoord) != 2)
            continue;
        const SubMeshIndexRange& range = destination->getIndexRange();
        // The sum is made in 64 bits so that a large first index plus count cannot wrap, then cut
        // to the mesh's own index count. An incomplete last triangle is left out by the loop's `i
        // + 3 <= end`.
        const uint64_t end = std::min<uint64_t>((uint64_t)range.firstIndex + range.indexCount, mesh->indexCount);
        const float* uv = mesh->attrib(Mesh::AttribTexCoord);
        for (uint64_t i = range.firstIndex; i + 3 <= end; i += 3) {
            const uint32_t* corners = mesh->indices + i;
            // A corner index beyond the vertices would read outside the UV array, so the triangle
            // is passed over.
            if (corners[0] >= mesh->vertexCount || corners[1] >= mesh->vertexCount || corners[2] >= mesh->vertexCount)
                continue;
            UDIMTile tile;
            if (bakerTriangleTile(uv, corners, tile) && tiles.size() < kMaxStoredUDIMTiles)
                tiles.insert(tile);
        }
    }
    return tiles;
}

// Merges instead of rebuilding, so entries whose tile is still covered keep their settings. New
// tiles are appended first, then uncovered ones are removed.
void BakerSceneObject::analyzeMeshUDIMLayout() {
    const std::set<UDIMTile> tiles = findUDIMTiles(bakerTileDestinations(*this));
    for (const UDIMTile& tile : tiles) {
        auto known = std::find_if(udimTiles.begin(), udimTiles.end(),
                                  [&tile](const UDIMBakeTile& entry) { return entry.tile == tile; });
        if (known != udimTiles.end())
            continue;
        UDIMBakeTile entry;
        entry.tile = tile;
        entry.name = tile.toString();
        udimTiles.push_back(std::move(entry));
        offsetMasks[tile.toTileIndex()];
        directionMasks[tile.toTileIndex()];
    }
    // The predicate also drops the tile's two masks, keeping both mask tables in step with the
    // list.
    std::erase_if(udimTiles, [&](const UDIMBakeTile& entry) {
        if (tiles.count(entry.tile))
            return false;
        offsetMasks.erase(entry.tile.toTileIndex());
        directionMasks.erase(entry.tile.toTileIndex());
        return true;
    });
    // New tiles were appended at the end, so tile order has to be restored.
    std::sort(udimTiles.begin(), udimTiles.end(),
              [](const UDIMBakeTile& a, const UDIMBakeTile& b) { return a.tile < b.tile; });
}

// Every destination below `start`, searched depth first.
static void bakerTilesCheckMasks(SceneObject& start) {
    for (const SmartReference<SceneObject>& child : start.children) {
        if (!child)
            continue;
        if (child->getType() == BakerDestinationSceneObject::kType)
            static_cast<BakerDestinationSceneObject&>(*child).checkBakerMasksChanged();
        bakerTilesCheckMasks(*child);
    }
}

// The list for the current mode is updated before the masks are checked and the panel is
// requested. Mode 0 touches neither list but still does both later steps.
void BakerSceneObject::updateTiles() {
    if (tileMode == 1)
        checkTextureSetChanged();
    else if (tileMode == 2)
        analyzeMeshUDIMLayout();
    bakerTilesCheckMasks(*this);
    requestTilePanel();
}

void BakerSceneObject::setTileMode(uint32_t mode) {
    tileMode = std::min<uint32_t>(mode, 2);
    updateTiles();
}

// Only the direction from `memory` to `value` counts: a jump of five still doubles once. Both
// sides must be within the limit, which keeps their ratio: 2048 by 64 cannot be halved. `memory`
// follows even when the size stays.
void BakerSceneObject::adjustResolution(int32_t value, int32_t& memory, uint32_t& width, uint32_t& height) {
    if (value > memory && width <= 8191 && height <= 8191) {
        width *= 2;
        height *= 2;
    } else if (value < memory && width >= 65 && height >= 65) {
        width /= 2;
        height /= 2;
    }
    memory = value;
}

// Moves to a neighbouring power of two. With a limit of 32, going up from 5 gives 8, going down
// from 6 gives 4 and from 16 gives 8; 1 stays at 1.
uint32_t BakerSceneObject::stepSamples(uint32_t current, bool up) {
    if (up) {
        for (uint32_t n = 1; n <= kMaxSamples; n *= 2)
            if (n > current)
                return n;
        return current;
    }
    if (current > kMaxSamples)
        return kMaxSamples;
    for (uint32_t n = 1; n <= kMaxSamples / 2; n *= 2)
        if (n * 2 >= current)
            return n;
    return kMaxSamples / 2;
}

// Directions belong to a whole mesh while destinations are sub-meshes, so the work goes through
// the parent. A mesh that fails is logged and the loop goes on.
void BakerSceneObject::generateBakeVectors(bool force) {
    std::vector<MeshSceneObject*> done;
    for (SubMeshSceneObject* destination : bakerTileDestinations(*this)) {
        MeshSceneObject* parent = destination->getParentMesh();
        if (!parent || !parent->getMesh())
            continue;
        const SmartReference<Mesh>& mesh = parent->getMesh();
        const bool present = mesh->attrib(Mesh::AttribBakeDirection) != nullptr;
        if (!force && present)
            continue;
        if (!force && std::find(done.begin(), done.end(), parent) != done.end())
            continue;
        done.push_back(parent);
        if (!MeshEditor::generateBakeVectors(mesh))
            Log::warning("Bake Project \"%s\": the cage directions of \"%s\" cannot be computed", name.c_str(),
                         parent->name.c_str());
    }
}

void BakerSceneObject::readFinalize(Serializer::Hint hint) {
    if (hint != Serializer::HintSceneFile)
        return;
    updateTiles();
    // The request is cleared whether or not the cage is smooth, so it is acted on at most once per
    // read.
    if (regenerateBakeVectors) {
        regenerateBakeVectors = false;
        if (smoothCage)
            generateBakeVectors(true);
    }
    cleanupExternalMeshes();
}

}  // namespace qorv
