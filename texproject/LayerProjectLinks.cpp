// The project's linked meshes: the tile layout they and the linked materials make, the
// gather that rebuilds what depends on them, and the tile G-buffers.
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Compositor.h"
#include "texproject/LayerUtil.h"
#include "texproject/UDIMLayout.h"

#include <algorithm>
#include <set>

namespace qorv {

namespace {

// The names of the linked materials in link order.
std::vector<std::string> linkedNamesOf(const LayerProject& project)
{
    // Until the links are resolved there may be stored names only. Once materials are linked the
    // names are read from them, so a renamed material appears under its present name.
    if (project.linkedMaterials.empty())
        return project.linkedMaterialNames;
    std::vector<std::string> names;
    for (const Material* m : project.linkedMaterials)
        if (m)
            names.push_back(m->name);
    return names;
}

// The tile after the highest one of the descriptors; (0, 0) without any.
UDIMTile tileAfterHighest(const std::vector<PaintingTileDesc>& tiles)
{
    if (tiles.empty())
        return UDIMTile{0, 0};
    uint32_t highest = 0;
    for (const PaintingTileDesc& d : tiles)
        highest = std::max(highest, d.tile.toUDIMIndex());
    // A tile's number is 1001 + u + 10 * v. A highest tile of 1002 gives index 2 and tile (2, 0);
    // 1010, the last of its row, gives index 10 and tile (0, 1). Gaps below the highest tile are
    // not filled.
    const uint32_t index = highest + 1 - 1001;
    return UDIMTile{int32_t(index % 10), int32_t(index / 10)};
}

// The tile starts active and linked at the project's present size. It has no material name;
// syncTileLayout adds one for a material's tile.
PaintingTileDesc newLinkedTileDesc(const LayerProject& project, const UDIMTile& tile)
{
    PaintingTileDesc d;
    d.active = d.link = true;
    d.width = project.options.width;
    d.height = project.options.height;
    d.tile = tile;
    return d;
}

}  // namespace

// An id counts as linked if it is stored or if its sub-mesh has been gathered, so the answer does
// not depend on a gather having run.
bool LayerProject::hasMesh(uint64_t objectId) const
{
    if (std::find(meshObjectIds.begin(), meshObjectIds.end(), objectId) != meshObjectIds.end())
        return true;
    const auto& linked = linkedMeshes.meshes;
    return std::any_of(linked.begin(), linked.end(),
                       [objectId](const SubMeshSceneObject* s) { return s && s->id == objectId; });
}

// Turns stored material names and mesh ids into links to the owner's scene. Without a scene it
// returns with the pending flag still set, so a later call can do the work. What the scene lacks
// is dropped with one warning, repeats are dropped silently, and the rest keep their order.
void LayerProject::resolveStoredLinks()
{
    Scene* scene = owner ? owner->scene : nullptr;
    // A project the last read left alone keeps the links it holds.
    if (!scene || !mStoredLinksPending)
        return;
    mStoredLinksPending = false;
    std::vector<std::string> dropped;
    // Built beside the members and moved in at the end. Both lists grow together, so names[i]
    // belongs to materials[i].
    std::vector<const Material*> materials;
    std::vector<std::string> names;
    for (const std::string& materialName : linkedMaterialNames) {
        const Material* material = scene->materials.get(materialName.c_str());
        if (!material) {
            dropped.push_back("material '" + materialName + "'");
            continue;
        }
        if (std::find(materials.begin(), materials.end(), material) != materials.end())
            continue;
        materials.push_back(material);
        names.push_back(materialName);
    }
    std::vector<uint64_t> meshes;
    for (uint64_t id : meshObjectIds) {
        const SceneObject* object = scene->findObjectByID(id);
        // An id that now belongs to another kind of object counts as missing, as only sub-mesh
        // objects can be linked.
        if (!object || object->getType() != SubMeshSceneObject::kType)
            dropped.push_back("mesh " + std::to_string(id));
        else if (std::find(meshes.begin(), meshes.end(), id) == meshes.end())
            meshes.push_back(id);
    }
    if (!dropped.empty()) {
        std::string list;
        for (const std::string& entry : dropped)
            list += (list.empty() ? "" : ", ") + entry;
        Log::warning("Texture project '%s': links to what the scene no longer holds were dropped: %s", name.c_str(),
                     list.c_str());
    }
    // Must be stored before syncTileLayout runs, as that reads the linked materials and names from
    // the project.
    linkedMaterials = std::move(materials);
    linkedMaterialNames = std::move(names);
    meshObjectIds = std::move(meshes);
    // The tiles of "Multiple Texture Sets" follow the materials now linked, and their
    // shading takes the channel textures again.
    if (options.tmode == kTileModeMultipleSets)
        syncTileLayout();
    MaterialLinker linker = makeMaterialLinker();
    for (const Material* material : linkedMaterials)
        linker.assignTextures(material, channels.word(), inEditorScene(), false);
}

// Call it once the material has its new name: material->name is taken as the new one, and oldName
// is what the project still holds.
void LayerProject::linkedMaterialRename(const Material* material, const std::string& oldName)
{
    if (!material)
        return;
    // Has to happen before syncTileLayout, which finds a material's tile by name. With sets on
    // 1001 and 1002, renaming the first material without this step would drop its descriptor and
    // give it a new one at 1003.
    for (PaintingTileDesc& d : options.tiles)
        if (d.matname == oldName) {
            d.matname = material->name;
            break;
        }
    for (std::string& linkedName : linkedMaterialNames)
        if (linkedName == oldName) {
            linkedName = material->name;
            break;
        }
    syncTileLayout();
}

// Links one material again. The caller chooses force here, while the loops over all linked
// materials in this code pass false.
void LayerProject::relinkMaterial(const Material* material, bool force)
{
    makeMaterialLinker().assignTextures(material, channels.word(), inEditorScene(), force);
}

// Brings options.tiles in line with the tile mode: none for a single tile, one per linked material
// for multiple sets, one per UDIM tile the meshes' UVs touch. A descriptor that still applies
// keeps its size and settings. True means that tiles were added or dropped, and the interface is
// then marked for an update.
bool LayerProject::syncTileLayout()
{
    bool changed = false;
    std::vector<PaintingTileDesc>& tiles = options.tiles;
    if (options.tmode == kTileModeSingle) {
        tiles.clear();
        return false;
    }
    if (options.tmode == kTileModeMultipleSets) {
        std::vector<PaintingTileDesc> next;
        std::set<UDIMTile> used;
        for (const std::string& materialName : linkedNamesOf(*this)) {
            const PaintingTileDesc* existing = nullptr;
            for (const PaintingTileDesc& d : tiles)
                if (d.matname == materialName)
                    existing = &d;
            PaintingTileDesc d;
            if (existing) {
                d = *existing;
            } else {
                // After the highest tile of the descriptors so far, new ones included.
                std::vector<PaintingTileDesc> all = tiles;
                // With 1001 and 1002 described and two new materials, the first gets 1003; it is
                // then in next, so the second gets 1004 and not 1003 again.
                all.insert(all.end(), next.begin(), next.end());
                d = newLinkedTileDesc(*this, tileAfterHighest(all));
                d.matname = materialName;
                changed = true;
            }
            used.insert(d.tile);
            next.push_back(d);
        }
        // A descriptor whose tile no linked material took is about to be lost, which can only be
        // noticed while the old list is still there.
        for (const PaintingTileDesc& d : tiles)
            if (!used.count(d.tile))
                changed = true;
        // The old list may be replaced only now, as the pointer to an existing descriptor leads
        // into it during the loop.
        tiles = std::move(next);
    } else if (options.tmode == kTileModeUDIM) {
        std::set<UDIMTile> occupied;
        std::set<const Mesh*> seen;
        for (SubMeshSceneObject* subMesh : linkedMeshes.meshes) {
            const MeshSceneObject* parent = subMesh->getParentMesh();
            const Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
            // Sub-meshes can share a parent's mesh; its UVs are analysed once.
            if (!mesh || !seen.insert(mesh).second)
                continue;
            // A mesh without two-component texture coordinates takes up no tile.
            if (mesh->components(Mesh::AttribTexCoord) == 2)
                UDIMLayout::analyzeUV(mesh->attrib(Mesh::AttribTexCoord), mesh->vertexCount, occupied);
        }
        // UDIM numbers have ten columns: a UV beyond them names no tile of its own.
        size_t outside = 0;
        // A column past 9 would share a number with the next row: u = 10, v = 0 gives 1011, which
        // is tile (0, 1). Erasing ends the iterator's life, so the loop goes on from the one erase
        // returns.
        for (auto it = occupied.begin(); it != occupied.end();)
            if (it->u < 0 || it->u > 9 || it->v < 0) {
                it = occupied.erase(it);
                ++outside;
            } else {
                ++it;
            }
        if (outside)
            Log::warning("Texture project '%s': UVs in %zu tile(s) outside the ten UDIM columns were left out",
                         name.c_str(), outside);
        for (const UDIMTile& tile : occupied) {
            const bool described = std::any_of(tiles.begin(), tiles.end(),
                                               [&tile](const PaintingTileDesc& d) { return d.tile == tile; });
            if (!described) {
                tiles.push_back(newLinkedTileDesc(*this, tile));
                changed = true;
            }
        }
        // Counted after the additions, so the comparison below sees removals alone; a layout that
        // gains one tile and loses another would otherwise look unchanged in size.
        const size_t before = tiles.size();
        // If no mesh has been gathered, the occupied set is empty and every descriptor goes.
        // rebuildProjectBuffers allows for such an empty list before it drops painted data.
        tiles.erase(std::remove_if(tiles.begin(), tiles.end(),
                                   [&occupied](const PaintingTileDesc& d) { return !occupied.count(d.tile); }),
                    tiles.end());
        changed = changed || tiles.size() != before;
    }
    // A stray UV far outside the unit squares must not make a layout no table holds.
    if (ProjectOptions::dropUnaddressableTiles(tiles, name.c_str()))
        changed = true;
    if (changed)
        setUIDirty();
    return changed;
}

// Gathers the meshes, then rebuilds as far as needed. A changed layout or placement rebuilds the
// buffers with G-buffer word 1 and links the materials again; force without a change rebuilds with
// word 0; otherwise the existing G-buffers are merely inflated.
void LayerProject::gatherLinkedMeshes(uint32_t use, bool force)
{
    // In the full-size scope nothing is gathered, and rebuildProjectBuffers stops after making the
    // painting tiles.
    if (linkedMeshes.fullSizeScope) {
        rebuildProjectBuffers(use, 0);
        return;
    }
    // Read before the gather, which may change the hash.
    const uint64_t placementBefore = linkedMeshes.meshesHash;
    const bool layoutChanged = linkedMeshes.gatherLinkedMeshes(*this);
    const bool meshesChanged = layoutChanged || linkedMeshes.meshesHash != placementBefore;
    if (meshesChanged) {
        rebuildProjectBuffers(use, 1);
        MaterialLinker linker = makeMaterialLinker();
        for (const Material* material : linkedMaterials)
            linker.assignTextures(material, channels.word(), inEditorScene(), false);
    } else if (force) {
        rebuildProjectBuffers(use, 0);
    }
    linkedMeshes.inflateGBuffers();
}

namespace {

// Visits a layer's effect, then its colour and mask children with all their descendants. A null
// layer ends the walk, so a project without a root is accepted.
void checkLayerTileData(Layer* layer)
{
    if (!layer)
        return;
    if (layer->effect)
        layer->effect->checkTileData();
    for (const auto* list : {&layer->colorChildren, &layer->maskChildren})
        for (const SmartReference<Layer>& child : *list)
            checkLayerTileData(child.get());
}

}  // namespace

// The painting tiles are made first, because the G-buffers and channel sets take their count and
// sizes from them. gbufferFlags is the request word of processGBuffers: 1 also compares the tiles'
// mesh hashes in tiled modes, 0 leaves it to missing or wrongly sized G-buffers.
void LayerProject::rebuildProjectBuffers(uint32_t use, uint32_t gbufferFlags)
{
    mBuffersAwaitRebuild = false;
    buildPaintingTiles();
    // In the full-size scope just the tiles change; painted data, G-buffers and channel sets stay
    // as they are.
    if (linkedMeshes.fullSizeScope)
        return;
    // Painted data of tiles that left the layout goes with them, but only against a
    // layout the project really has: a tiled project with no tiles listed (its meshes
    // not gathered yet, say) falls back to one tile, and every other painted tile would
    // be dropped with it.
    if (options.tmode == kTileModeSingle || !options.tiles.empty())
        checkLayerTileData(mRoot.get());
    processGBuffers(gbufferFlags);
    initializeAverageBuffers();
    // Generated maps were made for the old tiles and sizes; the next composite makes them again.
    for (auto& maps : intermediateGeneratedInputMaps)
        maps.clear();
    rebuildChannelSets(use);
}

// Looks at the sets only while a rebuild is awaited. A set whose texture count differs from the
// tile count is missing too, since its textures no longer pair up with the tiles.
bool LayerProject::channelSetsMissing() const
{
    if (!mBuffersAwaitRebuild)
        return false;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (channels.has(c) && (!mChannelSets[c] || mChannelSets[c]->getEntries().size() != paintingTiles.size()))
            return true;
    return false;
}

// Makes the channel textures fit the channels, tiles and formats, and returns the channels whose
// set was made, altered or dropped. Textures that fit are kept, so a call that finds nothing to
// change requests no composite.
ChannelBitmask LayerProject::rebuildChannelSets(uint32_t use)
{
    ChannelBitmask changed;
    // Without a device no texture can be made: the sets wait for a rebuild that has one.
    if (!environment.deviceReady())
        return changed;
    const bool mips = perf[15] != 0;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!channels.has(c)) {
            // A channel the project no longer has gives up its set and counts as changed; one that
            // had no set does not.
            if (mChannelSets[c]) {
                setChannelSet(c, SmartReference<TextureResourceSet>());
                changed.set(c);
            }
            continue;
        }
        const ChannelFormat format = getChannelFormat(c, use);
        auto wanted = [&](const PaintingTile& tile) {
            rux::TextureDesc desc = format.getTextureDesc(tile.width, tile.height, mips, true);
            // Part of the wanted description itself, so that creating a texture and testing
            // whether an old one can stay go by the same value.
            desc.renderTarget = true;
            return desc;
        };
        // Marked as the project's, so that a link may overwrite or clear them in a
        // material's fields while textures the user put there stay.
        auto make = [&](const PaintingTile& tile) {
            return TextureResource::create(wanted(tile), nullptr, MaterialLinker::kProjectTextureFlag,
                                           tile.tile.toUDIMIndex());
        };
        const TextureResourceSet* old = mChannelSets[c].get();
        if (old && old->getEntries().size() == paintingTiles.size()) {
            // Same tile count: textures of another description are made again in place.
            TextureResourceSet::TextureList textures = old->getEntries();
            bool remade = false;
            for (size_t i = 0; i < paintingTiles.size(); ++i) {
                if (textures[i] && textures[i]->getTexture().getDesc() == wanted(paintingTiles[i]))
                    continue;
                textures[i] = make(paintingTiles[i]);
                remade = true;
            }
            if (remade) {
                mChannelSets[c]->setEntries(textures);
                changed.set(c);
            }
            continue;
        }
        // A new set, one texture per tile in tile order; the old set's texture of a tile
        // stays when it already has the wanted description.
        TextureResourceSet::TextureList textures(paintingTiles.size());
        for (size_t i = 0; i < paintingTiles.size(); ++i) {
            const PaintingTile& tile = paintingTiles[i];
            // Looked up by tile and not by index: if 1002 leaves a layout of 1001, 1002 and 1003,
            // the texture of 1003 moves from index 2 to index 1.
            TextureResource* kept = old ? old->at(tile.tile) : nullptr;
            if (kept && kept->getTexture().getDesc() == wanted(tile))
                textures[i] = SmartReference<TextureResource>(kept);
            else
                textures[i] = make(tile);
        }
        setChannelSet(c, TextureResourceSet::create(textures));
        changed.set(c);
    }
    // The new textures do not hold the composited channels yet, so a full composite is requested,
    // and the compositors that exist are told which channels were replaced.
    if (changed.word()) {
        requestComposite(CompositeRequest{RequestRelink | RequestClearMasks | RequestFull | RequestSyncRecompute |
                                          RequestInputMaps | RequestFinalOnly, {}},
                         "Channel buffers rebuilt");
        for (Compositor* compositor : {mLiveCompositor.get(), mFinalCompositor.get()})
            if (compositor)
                compositor->overrideChannelHashes(changed);
    }
    return changed;
}

// Works out a word for each tile, then acts on it. Bit 1 asks for the tile's G-buffer to be
// generated; bit 2 marks a tile without meshes and cancels bit 1.
void LayerProject::processGBuffers(uint32_t requestWord)
{
    LinkedMeshes& lm = linkedMeshes;
    if (lm.fullSizeScope)
        return;
    const uint32_t undersample = options.usampP;
    // Without undersampling the ordinary G-buffers are full size already, so the second list is
    // emptied.
    if (undersample == 1)
        lm.fullSizeGBuffers.clear();
    const size_t tileCount = paintingTiles.size();
    std::vector<uint32_t> words(tileCount, 0);
    if (options.tmode == kTileModeSingle) {
        for (size_t i = 0; i < tileCount; ++i)
            if (paintingTiles[i].tile == UDIMTile{0, 0})
                words[i] = requestWord;
    } else if (requestWord != 0) {
        for (size_t i = 0; i < tileCount; ++i) {
            const UDIMTile& t = paintingTiles[i].tile;
            const auto previous = lm.previousTileHashes.find(t);
            // A tile with no earlier hash is compared with the start value of the hash, so it
            // counts as changed once its own hash differs from that.
            const uint64_t before = previous != lm.previousTileHashes.end() ? previous->second : LinkedMeshes::kHashBasis;
            if (before != lm.getTileHash(t))
                words[i] |= 1u;
        }
    }
    // The earlier hashes serve one call and go even when requestWord was 0 and nothing was
    // compared.
    lm.previousTileHashes.clear();

    uint32_t count = 0;
    for (size_t i = 0; i < tileCount; ++i) {
        const PaintingTile& tile = paintingTiles[i];
        uint32_t& w = words[i];
        if (!lm.hasTileMeshes(tile.tile))
            w |= 2u;
        // With another number of tiles the indices no longer pair up. Going from two G-buffers to
        // three tiles marks all three, if they have meshes and no earlier entry is null.
        if (lm.gbuffers.size() != tileCount)
            w |= 1u;
        if (i < lm.gbuffers.size() && !lm.gbuffers[i]) {
            // The scan stops at the first missing G-buffer: it and the tiles after it
            // keep the words they have.
            w |= 1u;
            break;
        }
        if (i < lm.gbuffers.size() && lm.gbuffers[i]) {
            const GBuffer& g = *lm.gbuffers[i];
            // A G-buffer dimension of 0 is compared as 1.
            if (std::max(1u, g.width) != tile.width || std::max(1u, g.height) != tile.height)
                w |= 1u;
        }
        // Nothing can be generated for a tile without meshes: a word of 3 becomes 2 and is not
        // counted.
        if (w & 2u)
            w &= ~1u;
        if (w & 1u)
            ++count;
    }
    // Resizing waits for the end of the scan, which takes the old list size as the sign that the
    // tiles changed. If nothing is to be generated, the lists keep their size.
    if (count != 0 && lm.gbuffers.size() != tileCount) {
        lm.gbuffers.resize(tileCount);
        if (undersample != 1)
            lm.fullSizeGBuffers.resize(tileCount);
    } else if (undersample != 1 && count != 0 && lm.fullSizeGBuffers.size() != tileCount) {
        lm.fullSizeGBuffers.resize(tileCount);
    }

    for (size_t i = 0; i < tileCount; ++i) {
        const PaintingTile& tile = paintingTiles[i];
        // A tile that lost its meshes gives up the G-buffer it had; with bit 1 taken away, the
        // next test then skips it.
        if ((words[i] & 2u) && i < lm.gbuffers.size() && lm.gbuffers[i])
            lm.clearGBuffer(this, uint32_t(i));
        if (!(words[i] & 1u) || i >= lm.gbuffers.size())
            continue;
        lm.gbuffers[i] = GBuffer::generateGBuffer(lm, tile.width, tile.height, tile.tile, options.tmode);
        // The second G-buffer undoes the undersampling: a 2048 tile with usampP 2 gets one of
        // 4096.
        if (undersample != 1 && i < lm.fullSizeGBuffers.size())
            lm.fullSizeGBuffers[i] = GBuffer::generateGBuffer(lm, tile.width * undersample, tile.height * undersample,
                                                              tile.tile, options.tmode);
        lm.refreshGBuffer(true, false, uint32_t(i), options.uvpad, undersample);
        // Comes after the refresh, which still works on this tile's G-buffers.
        if (undersample != 1 && i < lm.fullSizeGBuffers.size() && lm.fullSizeGBuffers[i])
            lm.fullSizeGBuffers[i]->deflate(GBuffer::kDeflated);
    }

    if (count != 0) {
        Log::info("Regenerating LinkedMeshes gbuffer stack for %s, %i tiles", name.c_str(), int(count));
        // Cleared before the size check, so a grid too large for the table leaves it empty and not
        // filled for the old layout.
        lm.bindless->clear();
        // Multiplied in 64 bits, because a 32-bit product can wrap and pass the test: 65536 x
        // 65536 would come out as 0.
        if (uint64_t(getTileRows()) * uint64_t(getTileColumns()) > kMaxTiles) {
            // Options set in code can hold what a file cannot.
            Log::warning("Texture project '%s': a %ux%u tile grid has no bindless G-buffer table", name.c_str(),
                         getTileRows(), getTileColumns());
        } else {
            lm.bindless->rowsColumns[0] = int32_t(getTileRows());
            lm.bindless->rowsColumns[1] = int32_t(getTileColumns());
            lm.updateBindlessData();
        }
    }
    // Goes by the words and not by count, so a tile without meshes, word 2, asks for the composite
    // too although nothing was generated for it.
    if (std::any_of(words.begin(), words.end(), [](uint32_t w) { return w != 0; }))
        requestComposite(CompositeRequest{RequestClearMasks, {}}, "Linked Meshes LUT hash changed");
}

// Starts this project's reads, lets the other projects free their caches, then inflates the
// G-buffers and finishes the loads. The unloaded flag falls last, when the data has been dealt
// with.
void LayerProject::loadUnloadedData()
{
    // The files are read on the workers while the other projects give up their data.
    for (InputMap& slot : inputMaps)
        slot.loadResource(false);
    // The hook may be unset, and outside the editor scene other projects are left alone. This
    // project is skipped so that its caches are not cleaned up while it loads.
    if (inEditorScene() && forEachSceneProject)
        forEachSceneProject([this](LayerProject* other) {
            if (other != this)
                other->cleanUpCaches(true);
        });
    linkedMeshes.inflateGBuffers();
    loadInputMaps(true);
    mUnloaded = false;
}

// A cache with the mesh's token as key; a null mesh gives null.
SmartReference<MeshConnectivityData> LayerProject::getMeshConnectivityData(const SmartReference<Mesh>& mesh)
{
    if (!mesh)
        return nullptr;
    // Clears out entries whose mesh is gone or now carries another token, so a mesh whose token
    // changed gets new data below and its old data does not pile up.
    for (auto it = meshConnectivity.begin(); it != meshConnectivity.end();) {
        const SmartReference<Mesh>& held = it->second->getMesh();
        if (!held || held->token != it->first)
            it = meshConnectivity.erase(it);
        else
            ++it;
    }
    // Indexing leaves a null entry for an unknown token; it is filled through this reference, so
    // later calls for the same token return the same object.
    SmartReference<MeshConnectivityData>& entry = meshConnectivity[mesh->token];
    if (!entry) {
        entry = new MeshConnectivityData(mesh);
        entry->projectFlag = true;
    }
    return entry;
}

// Asks all projects of the main editor's scene for a partial composite that looks at the meshes
// again. Without an editor there is no scene to go through, and nothing happens.
void LayerProject::checkMeshChanges()
{
    if (!Editor::Main)
        return;
    constexpr const char* kReason = "Something somewhere in the scene changed!\n";
    for (LayerProject* project : LayerUtil::getAllProjects(Editor::Main->getScene()))
        if (project)
            project->requestComposite(CompositeRequest{RequestMeshes | RequestPartial, kReason}, kReason);
}

}  // namespace qorv
