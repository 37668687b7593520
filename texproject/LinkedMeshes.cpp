/*
 * Collects the sub-meshes a project paints on, places them on tiles and keeps the hashes and
 * G-buffer tables that depend on them. A gather fills the mesh list, transforms and bounds, then
 * compares fresh hashes with the stored ones and regenerates the volume data when they differ. In
 * UDIM mode that leads on to the per-tile lists, bounds and hashes, each step reading what the one
 * before it left behind. The G-buffer methods mostly work on whichever set `fullSizeScope`
 * selects, and the bindless table carries that set's resource indices to the shaders.
 */
#include "texproject/LinkedMeshes.h"

#include "core/AxisBounds.h"
#include "core/Hash.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <cstring>

namespace qorv {

std::function<std::vector<SubMeshSceneObject*>(LayerProject&)> LinkedMeshes::paintableMeshes;

namespace {

// Bounds start inverted, min at +1e6 and max at -1e6, so the first merged box replaces both,
// provided its coordinates lie within that range. If nothing is merged, the centre comes out as 0
// and the extent as -2e6.
constexpr float kLinkedBoundsStart = 1e6f;

// The world transform at time 0 of the sub-mesh's mesh object (its own without one).
matrix linkedMeshRestTransform(const SubMeshSceneObject* subMesh)
{
    const SceneObject* holder = subMesh->parent ? subMesh->parent : subMesh;
    // Animated objects are sampled at time 0 rather than at their current pose, so playback does
    // not shift bounds or cached transforms.
    return holder->animator ? holder->animator->getWorldTransformAtTime(0.0f) : holder->getWorldTransform();
}

void feedLinkedMatrix(Hash& hash, const matrix& m)
{
    for (float value : m.m)
        hash.mix(value);
}

void foldLinkedHash(Hash& hash, uint64_t other) { hash.mix(other); }

// The side of the tile tables where the tile sits; false when they cannot address it.
bool linkedTableSlot(const UDIMTile& tile, int32_t columns, uint32_t& slot)
{
    // A `u` at or past the column count would land on another tile's slot: with 10 columns, (10,
    // 0) would give 10, which belongs to (0, 1).
    if (tile.u < 0 || tile.v < 0 || columns <= 0 || tile.u >= columns)
        return false;
    // Computed in 64 bits so a large `v` cannot wrap back into the table. With 10 columns, tile
    // (3, 2) gets slot 23, while (6, 25) gives 256 and is refused.
    const uint64_t s = uint64_t(tile.v) * uint64_t(columns) + uint64_t(tile.u);
    if (s >= LinkedMeshes::kTableSlots)
        return false;
    slot = uint32_t(s);
    return true;
}

}  // namespace

void LinkedMeshes::BindlessGBuffer::clear()
{
    for (LevelTables& level : levels)
        level = LevelTables();
}

void LinkedMeshes::BindlessGBuffer::bind(uint32_t level)
{
    if (level >= GBuffer::kLevelCount)
        return;
    sets[level].bind();
    // The bound program reads its tiles' G-buffers by slot through these.
    const LevelTables& t = levels[level];
    // The array parameters take a count of ints, so the sizes, with a width and a height per slot,
    // need twice the slot count. The set bound above holds the resources that these indices refer
    // to.
    rux::Render::setParam1i(RUX_PARAM("uGBufferTextures"), t.texture.data(), kTableSlots);
    rux::Render::setParam1i(RUX_PARAM("uGBufferSkirtTextures"), t.skirtTexture.data(), kTableSlots);
    rux::Render::setParam1i(RUX_PARAM("uGBufferSkirtBuffers0"), t.skirtBuffer[0].data(), kTableSlots);
    rux::Render::setParam1i(RUX_PARAM("uGBufferSkirtBuffers1"), t.skirtBuffer[1].data(), kTableSlots);
    rux::Render::setParam1i(RUX_PARAM("uGBufferSkirtBuffers2"), t.skirtBuffer[2].data(), kTableSlots);
    rux::Render::setParam1i(RUX_PARAM("uGBufferSizes"), t.sizes.data(), 2 * kTableSlots);
    rux::Render::setParam2i(RUX_PARAM("uGBufferGrid"), rowsColumns);
}

void LinkedMeshes::BindlessGBuffer::unbind(uint32_t level)
{
    if (level < GBuffer::kLevelCount)
        sets[level].unbind();
}

// Each newly constructed object gets its own table, but copies share the pointer, so clearing or
// refilling the table through one copy changes it for all of them.
LinkedMeshes::LinkedMeshes() : bindless(std::make_shared<BindlessGBuffer>())
{
    transforms.max_load_factor(1.0f);
}

std::vector<SubMeshSceneObject*> LinkedMeshes::getPaintableMeshes(LayerProject& project)
{
    // An installed callback replaces the whole search below, including the hidden and
    // linked-material tests.
    if (paintableMeshes)
        return paintableMeshes(project);
    std::vector<SubMeshSceneObject*> found;
    if (!project.owner || !project.owner->scene)
        return found;
    std::vector<SceneObject*> objects;
    project.owner->scene->findObjectsByType(objects, SubMeshSceneObject::kType);
    for (SceneObject* object : objects) {
        // The cast relies on the search by type returning nothing but sub-mesh objects.
        auto* subMesh = static_cast<SubMeshSceneObject*>(object);
        const Material* material = subMesh->getEffectiveMaterial();
        const auto& linked = project.linkedMaterials;
        if (!subMesh->hidden && material && std::find(linked.begin(), linked.end(), material) != linked.end())
            found.push_back(subMesh);
    }
    return found;
}

GBuffer* LinkedMeshes::getGBuffer(const UDIMTile& tile) const
{
    for (const SmartReference<GBuffer>& g : getGBuffers())
        if (g && g->tile == tile)
            return g.get();
    return nullptr;
}

bool LinkedMeshes::seamlessAvailable() const
{
    const auto& list = getGBuffers();
    if (list.empty())
        return false;
    // One null entry is enough to answer false, as is an empty list above.
    for (const SmartReference<GBuffer>& g : list)
        if (!g || !g->seamlessAvailable(0))
            return false;
    return true;
}

matrix LinkedMeshes::getCachedTransform(const SubMeshSceneObject* subMesh) const
{
    // Id 0 counts as unknown and is never looked up, although a gather stores transforms under
    // whatever id the sub-mesh has.
    if (!subMesh || subMesh->id == 0)
        return matrix();
    const auto found = transforms.find(subMesh->id);
    return found != transforms.end() ? found->second : matrix();
}

bool LinkedMeshes::hasMesh(const SubMeshSceneObject* subMesh) const
{
    // Compares addresses only and does not dereference the pointer passed in.
    return std::find(meshes.begin(), meshes.end(), subMesh) != meshes.end();
}

uint64_t LinkedMeshes::getTileHash(const UDIMTile& tile) const
{
    const auto found = tileHashes.find(tile);
    // An unknown tile reports the same value that updateTilesMeshesHash starts every painting tile
    // from.
    return found != tileHashes.end() ? found->second : kHashBasis;
}

bool LinkedMeshes::hasTileMeshes(const UDIMTile& tile) const
{
    return tile != UDIMTile::npos && tileMeshes.count(tile) != 0;
}

const std::vector<SubMeshSceneObject*>& LinkedMeshes::getTileMeshes(const UDIMTile& tile) const
{
    // Static, so the returned reference stays valid. A reference to a real tile's list lasts only
    // until `tileMeshes` is next cleared or replaced.
    static const std::vector<SubMeshSceneObject*> none;
    const auto found = tileMeshes.find(tile);
    return found != tileMeshes.end() ? found->second : none;
}

void LinkedMeshes::updateBounds(const SubMeshSceneObject* subMesh, vec4& min, vec4& max)
{
    // A sub-mesh without a renderable, or with an invalid box, leaves min and max as they were, so
    // it adds nothing to the bounds instead of pulling them towards the origin.
    if (!subMesh || !subMesh->renderable.meshRenderable)
        return;
    const AxisBounds& local = subMesh->renderable.meshRenderable->localBounds;
    if (!local.isValid())
        return;
    const AxisBounds world = linkedMeshRestTransform(subMesh) * local;
    if (!world.isValid())
        return;
    min.x = std::min(min.x, world.min.x), min.y = std::min(min.y, world.min.y), min.z = std::min(min.z, world.min.z);
    max.x = std::max(max.x, world.max.x), max.y = std::max(max.y, world.max.y), max.z = std::max(max.z, world.max.z);
}

void LinkedMeshes::takeBounds(const vec4& min, const vec4& max)
{
    boundsMin = vec3(min.x, min.y, min.z);
    boundsMax = vec3(max.x, max.y, max.z);
    center = vec4((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f, 0.0f);
    // The scale is uniform, taken from the longest side, so the geometry keeps its proportions
    // when normalised by it. A box from (0, 0, 0) to (4, 2, 1) gives centre (2, 1, 0.5) and scale
    // 4 on all three axes.
    const float s = std::max({max.x - min.x, max.y - min.y, max.z - min.z});
    scale = vec4(s, s, s, 0.0f);
}

void LinkedMeshes::gatherTransformsAndBounds(LinkedMeshes& self)
{
    vec4 min(kLinkedBoundsStart, kLinkedBoundsStart, kLinkedBoundsStart, 0.0f);
    vec4 max(-kLinkedBoundsStart, -kLinkedBoundsStart, -kLinkedBoundsStart, 0.0f);
    for (SubMeshSceneObject* subMesh : self.meshes) {
        // emplace does not overwrite an existing id, which is why setMeshes clears `transforms`
        // before calling this.
        self.transforms.emplace(subMesh->id, linkedMeshRestTransform(subMesh));
        updateBounds(subMesh, min, max);
    }
    self.takeBounds(min, max);
}

bool LinkedMeshes::gatherLinkedMeshes(LayerProject& project)
{
    meshes = getPaintableMeshes(project);
    // The layout is synced before any tile is looked up and before the hashes below read the tile
    // descriptions.
    const bool changed = project.syncTileLayout();
    const int32_t mode = project.options.tmode;
    tileMeshes.clear();
    transforms.clear();
    vec4 min(kLinkedBoundsStart, kLinkedBoundsStart, kLinkedBoundsStart, 0.0f);
    vec4 max(-kLinkedBoundsStart, -kLinkedBoundsStart, -kLinkedBoundsStart, 0.0f);
    for (SubMeshSceneObject* subMesh : meshes) {
        transforms.emplace(subMesh->id, linkedMeshRestTransform(subMesh));
        // UDIM tiles cannot be found from the material. Their lists stay empty here and are filled
        // through updateMeshesHash, from the volume data.
        if (mode != LayerProject::kTileModeUDIM) {
            const UDIMTile tile = project.getTileForMaterial(subMesh->getEffectiveMaterial());
            if (tile != UDIMTile::npos)
                tileMeshes[tile].push_back(subMesh);
        }
        updateBounds(subMesh, min, max);
    }
    // Must precede the hash update, which mixes in the centre and scale set here.
    takeBounds(min, max);
    updateMeshesHash(project);
    return changed;
}

void LinkedMeshes::setMeshes(const std::vector<SubMeshSceneObject*>& list,
                             const std::map<UDIMTile, std::vector<SubMeshSceneObject*>>& perTile)
{
    meshes = list;
    tileMeshes = perTile;
    transforms.clear();
    gatherTransformsAndBounds(*this);
}

// Moving an object or changing its subdivision alters only the placement hash, while a different
// mesh token alters both. A sub-mesh whose parent is not a mesh object contributes its id and,
// with multiple sets, its material name.
void LinkedMeshes::getMeshHashes(const LayerProject& project, const SubMeshSceneObject* subMesh, uint64_t& a,
                                 uint64_t& b)
{
    Hash placement, identity;
    placement.mix(subMesh->id);
    identity.mix(subMesh->id);
    if (project.options.tmode == LayerProject::kTileModeMultipleSets) {
        const Material* material = subMesh->getMaterial();
        // A missing material hashes like one with an empty name.
        foldLinkedHash(identity, Hash().mix(material ? material->name.c_str() : "").get());
    }
    const SceneObject* parent = subMesh->parent;
    if (parent && parent->getType() == MeshSceneObject::kType) {
        const auto* meshObject = static_cast<const MeshSceneObject*>(parent);
        feedLinkedMatrix(placement, meshObject->animator ? meshObject->animator->getWorldTransformAtTime(0.0f)
                                                         : meshObject->getLocalTransform());
        // What changes the subdivided geometry.
        MeshSubdivisionDescriptor plain;
        // An object without a descriptor is hashed with a default one, so adding a descriptor that
        // holds only default values does not count as a change.
        const MeshSubdivisionDescriptor& sub = meshObject->subdivision ? *meshObject->subdivision : plain;
        placement.mix(uint8_t(sub.enabled));
        placement.mix(sub.mode).mix(sub.level).mix(sub.wireframeMode).mix(sub.reduction);
        placement.mix(sub.pnTessellation).mix(sub.pnSmoothing).mix(sub.appliedLevel);
        placement.mix(uint8_t(sub.sharpEdges)).mix(uint8_t(sub.sharpenCorners));
        if (const Mesh* mesh = meshObject->getMesh().get()) {
            foldLinkedHash(identity, mesh->token);
            foldLinkedHash(placement, mesh->token);
        }
    }
    a = placement.get();
    b = identity.get();
}

// Recomputes both hashes and rebuilds dependent data if either differs from the stored one.
// Expects `meshes`, `center` and `scale` to be current, as gatherLinkedMeshes leaves them.
void LinkedMeshes::updateMeshesHash(LayerProject& project)
{
    Hash h1, h2;
    h1.mix(uint64_t(meshes.size()));
    for (const SubMeshSceneObject* subMesh : meshes) {
        uint64_t a = 0, b = 0;
        getMeshHashes(project, subMesh, a, b);
        foldLinkedHash(h2, b);
        foldLinkedHash(h1, a);
    }
    for (float v : {center.x, center.y, center.z, center.w, scale.x, scale.y, scale.z, scale.w})
        h1.mix(v);
    h1.mix(project.options.width).mix(project.options.height);
    h1.mix(uint8_t(project.options.getViewportLOD()));
    // Tile sizes and positions are part of the hash, so resizing or moving a single tile also
    // regenerates the volume data, even when no mesh has changed.
    for (const PaintingTileDesc& d : project.options.tiles)
        h1.mix(d.width).mix(d.height).mix(d.tile.u).mix(d.tile.v);
    h1.mix(int32_t(project.options.tmode));
    if (h1.get() != meshesHash || h2.get() != meshesLinkHash) {
        meshesHash = h1.get();
        meshesLinkHash = h2.get();
        // The tile volumes follow the geometry; UDIM tiles take their meshes from them.
        LayerUtil::generateVolumeData(project.volumetricData, project, *this);
        // Has to follow the volume generation, because it reads the boxes from the project's
        // volume data.
        updateTileMeshes(project);
    } else if (tileMeshes.empty()) {
        // The hashes match, so the existing volume data is reused. The lists still need rebuilding
        // because a gather or clearMeshes has emptied them.
        updateTileMeshes(project);
    }
}

void LinkedMeshes::updateTileMeshes(LayerProject& project)
{
    // Outside UDIM mode the lists that gatherLinkedMeshes placed by material must survive, so
    // nothing is cleared.
    if (project.options.tmode != LayerProject::kTileModeUDIM)
        return;
    tileMeshes.clear();
    tileCenters.clear();
    tileSizes.clear();
    std::map<UDIMTile, std::pair<vec4, vec4>> bounds;
    // Every painting tile gets a starting box, so the last loop finds an entry even for a tile
    // that no mesh touches.
    for (const PaintingTile& t : project.getPaintingTiles())
        bounds[t.tile] = {vec4(kLinkedBoundsStart, kLinkedBoundsStart, kLinkedBoundsStart, 0.0f),
                          vec4(-kLinkedBoundsStart, -kLinkedBoundsStart, -kLinkedBoundsStart, 0.0f)};
    Scene* scene = project.owner ? project.owner->scene : nullptr;
    for (const auto& [tile, data] : project.volumetricData) {
        if (!data || !scene)
            continue;
        for (const auto& box : data->boxes) {
            // The volume data refers to sub-meshes by id, not by pointer. Ids that no longer
            // resolve to a sub-mesh in the scene are skipped.
            SceneObject* object = scene->findObjectByID(box.first);
            if (!object || object->getType() != SubMeshSceneObject::kType)
                continue;
            auto* subMesh = static_cast<SubMeshSceneObject*>(object);
            tileMeshes[tile].push_back(subMesh);
            auto& b = bounds[tile];
            updateBounds(subMesh, b.first, b.second);
        }
    }
    for (const PaintingTile& t : project.getPaintingTiles()) {
        const auto& [min, max] = bounds[t.tile];
        const float s = std::max({max.x - min.x, max.y - min.y, max.z - min.z});
        tileSizes[t.tile] = vec4(s, s, s, 0.0f);
        tileCenters[t.tile] = vec4((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f, 0.0f);
    }
    // Comes last because the tile hashes read the lists, centres and sizes filled above.
    updateTilesMeshesHash(project);
}

void LinkedMeshes::updateTilesMeshesHash(LayerProject& project)
{
    // The old hashes are kept so that they can be compared with the new ones tile by tile. The
    // clear that follows matters because a moved-from map has no guaranteed content.
    previousTileHashes = std::move(tileHashes);
    tileHashes.clear();
    for (const PaintingTile& t : project.getPaintingTiles())
        tileHashes[t.tile] = kHashBasis;
    for (const SubMeshSceneObject* subMesh : meshes) {
        uint64_t a = 0, b = 0;
        getMeshHashes(project, subMesh, a, b);
        for (const PaintingTile& t : project.getPaintingTiles()) {
            const std::vector<SubMeshSceneObject*>& onTile = tileMeshes[t.tile];
            // Matching by id and asking only whether there is a match mixes a sub-mesh once per
            // tile, even if the tile lists it twice. Mixing follows the order of `meshes`, not
            // that of the volume boxes.
            const bool placed = std::any_of(onTile.begin(), onTile.end(),
                                            [subMesh](const SubMeshSceneObject* s) { return s->id == subMesh->id; });
            // Seeding a Hash with the stored value continues that tile's running hash. Only the
            // placement hash goes in; `b` is not used here.
            if (placed)
                tileHashes[t.tile] = Hash(tileHashes[t.tile]).mix(a).get();
        }
    }
    for (const PaintingTileDesc& d : project.options.tiles) {
        const uint64_t layout = Hash().mix(d.width).mix(d.height).mix(d.tile.u).mix(d.tile.v).get();
        // Continues from the mesh part computed above. A described tile that is not among the
        // painting tiles starts from the basis instead.
        Hash h(tileHashes.count(d.tile) ? tileHashes[d.tile] : kHashBasis);
        h.mix(layout);
        h.mix(uint8_t(project.options.getViewportLOD()));
        h.mix(int32_t(project.options.tmode));
        const vec4 c = tileCenters[d.tile];
        const vec4 s = tileSizes[d.tile];
        for (float v : {c.x, c.y, c.z, c.w, s.x, s.y, s.z, s.w})
            h.mix(v);
        tileHashes[d.tile] = h.get();
    }
}

void LinkedMeshes::clearMeshes(bool hashesToo)
{
    meshes.clear();
    tileMeshes.clear();
    // With the hashes kept, a later gather of unchanged geometry still matches them and skips
    // regenerating the volume data. Bounds, transforms and G-buffers are left alone in both cases.
    if (!hashesToo)
        return;
    meshesHash = meshesLinkHash = kHashBasis;
    tileHashes.clear();
    previousTileHashes.clear();
}

void LinkedMeshes::inflateGBuffers()
{
    bool changed = false;
    for (const SmartReference<GBuffer>& g : getGBuffers())
        if (g && g->inflate())
            changed = true;
    // The table is refilled only if at least one buffer reported a change; otherwise its present
    // indices are kept.
    if (changed)
        updateBindlessData();
}

void LinkedMeshes::deflateGBuffers(GBuffer::State state)
{
    for (const SmartReference<GBuffer>& g : getGBuffers())
        if (g)
            g->deflate(state);
    // The slots hold indices of resources belonging to the buffers just deflated, so they are
    // zeroed. This leaves the binding sets and the grid in place.
    bindless->clear();
}

void LinkedMeshes::deflateGBuffersFullProjectSize()
{
    // Goes to the full-size list directly, whichever set is active.
    for (const SmartReference<GBuffer>& g : fullSizeGBuffers)
        if (g)
            g->deflate(GBuffer::kDeflated);
}

void LinkedMeshes::setGBuffersFullProjectSizeScope(LayerProject* project, bool on, GBuffer::State state)
{
    if (on) {
        // The flag is set first because inflateGBuffers picks its list through it; the other way
        // round, the viewport buffers would be inflated.
        fullSizeScope = true;
        inflateGBuffers();
    } else {
        // Runs while the flag is still on, so it is the full-size set that gets deflated.
        deflateGBuffers(state);
        fullSizeScope = false;
    }
    // updateBindlessData writes only the slots of tiles it finds, so entries left by the other set
    // have to be zeroed first.
    bindless->clear();
    if (project) {
        // Rows come first, columns second. The columns decide each tile's slot, so the grid must
        // be in place before the refill below. Without a project the previous grid stays in use.
        bindless->rowsColumns[0] = int32_t(project->getTileRows());
        bindless->rowsColumns[1] = int32_t(project->getTileColumns());
    }
    updateBindlessData();
}

void LinkedMeshes::refreshGBufferTile(std::vector<SmartReference<GBuffer>>& list, bool unloadSkirts, bool flag,
                                      uint32_t index, uint32_t padding, uint32_t undersample)
{
    if (index >= list.size() || !list[index])
        return;
    GBuffer& g = *list[index];
    // Only a fully deflated buffer is inflated for the refresh and then returned to that state. A
    // buffer in another state is refreshed as it is and stays there.
    const bool wasDeflated = g.getState() == GBuffer::kDeflated;
    if (wasDeflated)
        g.inflate();
    g.refreshGBufferSamples(undersample, padding, flag);
    if (unloadSkirts)
        g.unloadSkirtsSDFBuffer();
    if (wasDeflated)
        g.deflate(GBuffer::kDeflated);
}

void LinkedMeshes::refreshGBuffer(bool unloadSkirts, bool flag, uint32_t index, uint32_t padding,
                                  uint32_t undersample)
{
    refreshGBufferTile(gbuffers, unloadSkirts, flag, index, padding, undersample);
    if (undersample != 1)
        refreshGBufferTile(fullSizeGBuffers, unloadSkirts, flag, index, padding, undersample);
}

void LinkedMeshes::clearGBuffer(const LayerProject* project, uint32_t index)
{
    // Erasing moves later entries down by one, so a caller removing several should go from the
    // highest index to the lowest.
    if (index < gbuffers.size())
        gbuffers.erase(gbuffers.begin() + index);
    // Removing the same index here keeps the two lists aligned by tile. Without a project the
    // full-size list is left untouched.
    if (project && project->options.usampP != 1 && index < fullSizeGBuffers.size())
        fullSizeGBuffers.erase(fullSizeGBuffers.begin() + index);
}

void LinkedMeshes::updateBindlessData()
{
    // With a column count of 0, as in a new table, no tile has a slot and nothing is written.
    const int32_t columns = bindless->rowsColumns[1];
    for (uint32_t level = 0; level < GBuffer::kLevelCount; ++level) {
        BindlessGBuffer::LevelTables& tables = bindless->levels[level];
        std::vector<rux::Texture*> textures;
        std::vector<rux::Buffer*> buffers;
        for (const SmartReference<GBuffer>& g : getGBuffers()) {
            uint32_t slot = 0;
            if (!g || !linkedTableSlot(g->tile, columns, slot))
                continue;
            if (rux::Texture* texture = g->getTexture(level)) {
                tables.texture[slot] = texture->getGlobalResourceIndex();
                textures.push_back(texture);
            }
            // Skirt resources are entered only when the buffer has seam data at this particular
            // level.
            if (g->seamlessAvailable(level)) {
                if (rux::Texture* skirt = g->getSkirtTexture(level)) {
                    tables.skirtTexture[slot] = skirt->getGlobalResourceIndex();
                    textures.push_back(skirt);
                }
                for (uint32_t i = 0; i < GBuffer::kSkirtBufferCount; ++i)
                    if (rux::Buffer* buffer = g->getSkirtBuffer(level, i)) {
                        tables.skirtBuffer[i][slot] = buffer->getGlobalResourceIndex();
                        buffers.push_back(buffer);
                    }
            }
            const uint32_t divisor = GBuffer::UNDERSAMPLE[level];
            // Width and height sit side by side, so slot 23 uses entries 46 and 47. The lower
            // limit of 1 covers small tiles: a width of 2 with a divisor of 4 would otherwise give
            // 0.
            tables.sizes[2 * slot] = int32_t(std::max(1u, g->width / divisor));
            tables.sizes[2 * slot + 1] = int32_t(std::max(1u, g->height / divisor));
        }
        // A level without any resources keeps the set it already had.
        if (textures.empty() && buffers.empty())
            continue;
        rux::GlobalBindingSetDesc desc;
        // The descriptor only points into the two local vectors, so it must not be used beyond
        // this pass of the loop.
        desc.buffers = buffers.data();
        desc.bufferCount = uint32_t(buffers.size());
        desc.textures = textures.data();
        desc.textureCount = uint32_t(textures.size());
        bindless->sets[level].create(desc);
    }
}

}  // namespace qorv
