/*
 * Stores a project as a chain of blocks and restores it in the same order: the main block, then
 * options, export preset, sync point and composite options, linked materials, pixel selection and
 * the layer tree. The serializer's hint decides what takes part: a copy/paste stops after the
 * materials, and the undo history leaves out the active channel and the selection. Flags in the
 * main block tell read() which blocks to expect. Loading runs in stages: read() suspends requests,
 * readFinalize() takes over or rebuilds derived data and resumes them, and sceneReadFinalize()
 * resolves links once the scene is complete.
 */
#include "texproject/LayerProject.h"
#include "texproject/LayerProjectStasis.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "scene/SceneObject.h"
#include "rux/src/RenderDevice.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {

namespace {

// Files of an older compositor name the graph compositor so.
constexpr uint32_t kLegacyFullCompositor = 0x46554C4C;  // 'FULL'
// Channels from 21 on are unknown to readers of "ActChan" alone.
constexpr int32_t kFirstChannelUnknownToOlderReaders = 21;
constexpr int32_t kAlbedoOnFile = 2;
// Pixel selections are stored in chunks of this side.
constexpr uint32_t kSelectionChunkSize = 128;

bool isHint(const Serializer& serializer, Serializer::Hint hint) { return serializer.hint == hint; }

// A stored active channel outside the channels becomes Albedo when present, else the
// lowest channel present (24 without any).
int32_t storedActiveChannel(uint32_t stored, ChannelBitmask channels)
{
    // Only the range is tested here, and the mask is consulted just for the fallback. Being
    // unsigned, the test also turns away a channel of -1, which was stored as 4294967295.
    if (stored < uint32_t(kChannelCount))
        return int32_t(stored);
    if (channels.has(kAlbedoOnFile))
        return kAlbedoOnFile;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (channels.has(c))
            return c;
    return kChannelCount;
}

// The layer ids of a "Selected" field of `count` entries; none when the field does not
// hold exactly that many.
std::vector<uint64_t> readStoredSelection(const ReadBlock& block, uint32_t count, const std::string& projectName)
{
    std::vector<uint64_t> ids;
    if (count == 0)
        return ids;
    const Serializer::FieldHeader* field = block.findField("Selected");
    // The size is checked before the vector is sized, so a false count cannot cause a large
    // allocation. Three ids, for example, need a field of exactly 24 bytes.
    if (count > LayerProject::kMaxStoredSelection || !field || field->size != uint64_t(count) * sizeof(uint64_t)) {
        Log::warning("Project %s: a stored selection of %u layers was not read", projectName.c_str(), count);
        return ids;
    }
    ids.resize(count);
    if (!block.read("Selected", ids.data(), count))
        ids.clear();
    return ids;
}

// Names the layer to select when the selected ones no longer exist: the one before the last
// selected layer in traversal order, else the one after it. With layers 3 and 5 selected it tries
// 4, then 6. An empty selection (-1) or one that reaches no further than index 0 gives 0, which
// readHistoryExtra() takes as none.
uint64_t selectionNeighbourId(const LayerProject& project)
{
    int32_t deepest = -1;
    for (const SmartReference<Layer>& layer : project.getSelectedLayers())
        deepest = std::max(deepest, LayerUtil::getTraversalIndex(layer.get()));
    if (deepest < 1)
        return 0;
    Layer* neighbour = nullptr;
    if (LayerUtil::findFromTraversalIndex(deepest - 1, neighbour, project.getRootLayer()) ||
        LayerUtil::findFromTraversalIndex(deepest + 1, neighbour, project.getRootLayer()))
        return neighbour->uid;
    return 0;
}

}  // namespace

// Reads parallel lists of texts and flags, brings them to the project's own slot count, and then
// updates slot by slot. Missing or refused lists are replaced by defaults: no text, not enabled,
// shown.
void LayerProject::readInputMapSlots(const ReadBlock& block, bool properties)
{
    uint32_t count = 0;
    block.read("NumInpts", &count);
    std::vector<std::string> texts;
    std::vector<uint8_t> able, shown;
    bool ableRead = false;
    if (count > kMaxStoredInputMaps) {
        Log::warning("Project %s lists %u input maps; none were read", name.c_str(), count);
    } else {
        texts.resize(count);
        able.assign(count, 0);
        shown.assign(count, 1);
        const Serializer::FieldHeader* inputs = block.findField("Inputs");
        // Every text takes at least its length word.
        if (!properties && count && inputs && inputs->size >= uint64_t(count) * sizeof(uint32_t))
            block.read("Inputs", texts.data(), count);
        const Serializer::FieldHeader* ableField = block.findField("MapAble");
        // One byte per map is expected, so the size must equal the count. ableRead remembers
        // whether the flags came from the file, because the defaults must not overwrite a slot
        // whose texture is unchanged.
        ableRead = count && ableField && ableField->size == count && block.read("MapAble", able.data(), count);
        const Serializer::FieldHeader* shownField = block.findField("MapShown");
        if (count && shownField && shownField->size == count)
            block.read("MapShown", shown.data(), count);
    }
    // A longer list is cut and a shorter one padded, so the loop can index every slot whatever
    // count the file gave.
    texts.resize(kInputMapCount);
    able.resize(kInputMapCount, 0);
    shown.resize(kInputMapCount, 1);
    for (uint32_t i = 0; i < kInputMapCount; ++i) {
        InputMap& slot = inputMaps[i];
        if (i < count && (properties || ableRead)) {
            if (!properties)
                slot.enabled = able[i] != 0;
            slot.shown = shown[i] != 0;
        }
        // A slot already describing the same texture stays as it is.
        if (texts[i] == slot.getStringDesc())
            continue;
        slot.enabled = able[i] != 0;
        slot.shown = shown[i] != 0;
        slot.clearMap();
        if (!texts[i].empty() && texts[i] != "nil") {
            // The file is looked for now and loaded later; a descriptor whose file is
            // missing is kept as written, so that writing the project loses nothing.
            slot.setTextureFromStringDesc(texts[i].c_str());
            slot.resourceKey.descriptor = texts[i];
            // A slot that holds a descriptor is listed even if the file marked it hidden.
            slot.shown = true;
        }
    }
}

void LayerProject::write(Serializer& serializer) const
{
    const bool undo = isHint(serializer, Serializer::HintUndoHistory);
    const bool properties = isHint(serializer, Serializer::HintCopyPaste);
    {
        WriteBlock block("LProject", serializer);
        block.write("channels", channels.word());
        std::vector<uint32_t> ordered;
        for (int32_t c = channels.firstOrdered(); c < kChannelCount; c = channels.nextOrdered(c))
            ordered.push_back(uint32_t(c));
        if (!ordered.empty())
            block.write("chanList", ordered.data(), uint32_t(ordered.size()));
        block.write("NumInpts", kInputMapCount);
        // A property paste carries no input maps.
        std::vector<std::string> inputs(kInputMapCount);
        std::vector<uint8_t> able(kInputMapCount, 0), shown(kInputMapCount, 1), lefty(kInputMapCount, 0);
        for (uint32_t i = 0; i < kInputMapCount; ++i) {
            if (!properties) {
                inputs[i] = inputMaps[i].getStringDesc();
                able[i] = inputMaps[i].enabled ? 1 : 0;
            }
            shown[i] = inputMaps[i].shown ? 1 : 0;
        }
        block.write("Inputs", inputs.data(), kInputMapCount);
        block.write("MapAble", able.data(), kInputMapCount);
        block.write("MapShown", shown.data(), kInputMapCount);
        block.write("MapLefty", lefty.data(), kInputMapCount);
        if (isHint(serializer, Serializer::HintSceneFile))
            writeSuppliedInputMaps(block);
        // Left out of undo steps; writeHistoryExtra() records them in a block of its own.
        if (!undo) {
            // An active channel of 22 is stored here as 2 when the project has that channel,
            // otherwise as its first ordered one. The true value follows in "ActChan+", which
            // read() reads second so that it wins.
            const int32_t older = activeChannel >= 0 && activeChannel < kFirstChannelUnknownToOlderReaders
                                      ? activeChannel
                                      : channels.has(kAlbedoOnFile) ? kAlbedoOnFile : channels.firstOrdered();
            block.write("ActChan", uint32_t(older));
            block.write("ActChan+", uint32_t(activeChannel));
            block.write("selCount", uint32_t(mSelection.size()));
            std::vector<uint64_t> ids;
            for (const SmartReference<Layer>& layer : mSelection)
                ids.push_back(layer->uid);
            if (!ids.empty())
                block.write("Selected", ids.data(), uint32_t(ids.size()));
            block.write("numAvgCl", uint32_t(0));
        }
        block.write("CompoL", getLiveCompositorType());
        block.write("CompoF", getFinalCompositorType());
        block.write("hasOpt", uint8_t(1));
        block.write("hasSynco", uint8_t(1));
        block.write("hasCompo", uint8_t(1));
        block.write("hasMats", uint8_t(1));
        if (undo)
            block.write("hasTiler", uint8_t(1));
        // Set for a property paste too, although no such block follows then; read() returns before
        // it looks at this flag.
        block.write("pxSelect", uint8_t(1));
        exportSettings.writeInline(block);
        block.write("hasExpo", uint8_t(1));
        block.commit();
    }
    options.write(serializer);
    exportSettings.writePreset(serializer, int32_t(options.width), int32_t(options.height));
    syncPointOptions.write(serializer);
    compositeOptions.write(serializer);
    {
        WriteBlock block("LProjMtl", serializer);
        std::vector<std::string> names;
        // Object ids mean nothing where the owner is written without its own.
        const bool withIds = !(owner && (owner->flags & SceneObject::FlagWriteWithoutId));
        if (withIds) {
            // While the links are unresolved, the names as read are written back, so saving at
            // that point does not lose them. Null or nameless materials get a placeholder, so the
            // list keeps its length.
            if (linkedMaterials.empty())
                names = linkedMaterialNames;
            for (const Material* m : linkedMaterials)
                names.push_back(m && !m->name.empty() ? m->name : std::string("Unknown material"));
        }
        block.write("count", uint32_t(names.size()));
        if (!names.empty())
            block.write("names", names.data(), uint32_t(names.size()));
        // A list longer than read() would accept is left out; the reader then finds no field and
        // falls back to the materials.
        if (withIds && !meshObjectIds.empty() && meshObjectIds.size() <= kMaxStoredMeshes)
            block.write("meshes", meshObjectIds.data(), uint32_t(meshObjectIds.size()));
        block.commit();
    }
    if (properties)
        return;
    writePixelSelection(serializer);
    mRoot->write(serializer);
}

// Channels, active channel and compositors start from their current values, so a field the file
// lacks leaves them alone, while flags and counts start from 0. The layer tree comes last and the
// selection is restored only after it, since the stored ids name layers of that tree.
void LayerProject::read(Serializer& serializer)
{
    // Stays set until readFinalize(), also when no block is found and this returns early.
    requestsSuspended = true;
    ReadBlock block("LProject", serializer);
    if (!block.found())
        return;
    const bool undo = isHint(serializer, Serializer::HintUndoHistory);
    const bool properties = isHint(serializer, Serializer::HintCopyPaste);
    uint32_t word = channels.word();
    block.read("channels", &word);
    // Keeps the low 24 bits, one per channel: 0xFF000005 becomes 0x000005.
    channels = ChannelBitmask(word & 0xFFFFFFu);
    // The root keeps its own copy of the mask. A property paste returns before the tree is
    // replaced, so the existing root has to be brought in line here.
    mRoot->channels = channels;

    readInputMapSlots(block, properties);
    if (isHint(serializer, Serializer::HintSceneFile))
        readSuppliedInputMaps(block);
    exportSettings.readInline(block);

    // The selection refers to layers of the current tree, which a full read replaces below; until
    // then only the stored ids are kept.
    clearSelection();
    std::vector<uint64_t> selectedIds;
    if (!undo) {
        uint32_t stored = uint32_t(activeChannel);
        block.read("ActChan", &stored);
        block.read("ActChan+", &stored);
        activeChannel = storedActiveChannel(stored, channels);
        uint32_t count = 0;
        block.read("selCount", &count);
        selectedIds = readStoredSelection(block, count, name);
    }

    uint32_t live = getLiveCompositorType();
    uint32_t final = getFinalCompositorType();
    block.read("CompoL", &live);
    block.read("CompoF", &final);
    if (isHint(serializer, Serializer::HintSceneFile)) {
        live = live == kLegacyFullCompositor ? Compositor::kGraph : live;
        final = final == kLegacyFullCompositor ? Compositor::kGraph : final;
    }
    setLiveCompositor(live);
    setFinalCompositor(final);

    // A flag that is absent counts as 0, so a file without one of the blocks is not searched for
    // it.
    const auto flag = [&block](const char* label) {
        uint8_t value = 0;
        block.read(label, &value);
        return value != 0;
    };
    const bool hasOpt = flag("hasOpt"), hasSynco = flag("hasSynco"), hasCompo = flag("hasCompo");
    const bool hasMats = flag("hasMats"), hasPixelSelection = flag("pxSelect"), hasExport = flag("hasExpo");

    if (hasOpt)
        options.read(serializer, name.c_str());
    // Must follow the options, whose width and height it takes as just read.
    if (hasExport)
        exportSettings.readPreset(serializer, int32_t(options.width), int32_t(options.height));
    if (hasSynco)
        syncPointOptions.read(serializer);
    if (hasCompo)
        compositeOptions.read(serializer);
    if (hasMats) {
        ReadBlock materials("LProjMtl", serializer);
        uint32_t count = 0;
        materials.read("count", &count);
        const Serializer::FieldHeader* field = materials.findField("names");
        // Every name takes at least its length word.
        if (count > kMaxStoredNames || (field && uint64_t(count) * sizeof(uint32_t) > field->size)) {
            Log::warning("Project %s lists %u linked materials; none were read", name.c_str(), count);
            count = 0;
        }
        linkedMaterialNames.resize(count);
        if (count)
            materials.read("names", linkedMaterialNames.data(), count);
        mStoredLinksPending = !properties;
        // Files written before the mesh ids were stored have none: the project then
        // finds its meshes by its materials, as it did.
        if (const Serializer::FieldHeader* meshes = materials.findField("meshes")) {
            const uint64_t stored = meshes->size / sizeof(uint64_t);
            // The number of ids comes from the field's size: 24 bytes are 3 ids, while 20 bytes
            // are refused as no whole number of them.
            if (meshes->size % sizeof(uint64_t) != 0 || stored > kMaxStoredMeshes) {
                Log::warning("Project %s: a list of linked meshes of %llu bytes was not read", name.c_str(),
                             static_cast<unsigned long long>(meshes->size));
            } else {
                std::vector<uint64_t> ids(stored);
                if (stored && materials.read("meshes", ids.data(), uint32_t(stored)))
                    meshObjectIds = std::move(ids);
            }
        }
    }
    if (properties)
        return;
    if (hasPixelSelection)
        readPixelSelection(serializer);
    // The stored tree replaces the project's.
    mRoot->project = nullptr;
    // The old root's link to the project is cut first, because a reference held elsewhere can keep
    // that root alive after this assignment.
    mRoot = SmartReference<Layer>(new Layer());
    mRoot->project = this;
    mRoot->read(serializer);
    mRoot->allocThumbnails(getThumbnailBufferDesc(false));
    if (isHint(serializer, Serializer::HintSceneFile))
        checkIntegrity(true);
    for (uint64_t id : selectedIds)
        if (Layer* layer = LayerUtil::findLayerFromUID(id, mRoot.get()))
            select(layer);
}

// Returns the sparse copy as last refreshed by reading or by writePixelSelection(), which may lag
// behind the texture. Null means there is no copy for the tile; the map owns the image, so the
// pointer lasts only as long as its entry.
const SparseImage* LayerProject::getSparsePixelSelection(const UDIMTile& tile) const
{
    const auto found = mSparseSelections.find(tile);
    return found != mSparseSelections.end() ? &found->second : nullptr;
}

void LayerProject::writePixelSelection(Serializer& serializer) const
{
    // The copies are refreshed from the textures only with a booted device. Without one the
    // changed flag stays set and the copies from the last refresh are written.
    if (pixelSelectionChanged && RenderDevice::isBooted()) {
        pixelSelectionChanged = false;
        for (const auto& [tile, texture] : pixelSelections) {
            if (!texture)
                continue;
            SparseImage& sparse = mSparseSelections[tile];
            if (sparse.getChunkCount())
                sparse.updateWithDiff(&texture->getTexture());
            else
                sparse = sparseImageFromTexture(&texture->getTexture(), kSelectionChunkSize);
        }
    }
    std::vector<uint32_t> numbers;
    std::vector<SparseImage*> listed;
    // The images follow the block in the same order as the numbers, which is how
    // readPixelSelection() matches them. Tiles without chunks are left out, and the limit is the
    // one the reader enforces.
    for (auto& [tile, sparse] : mSparseSelections)
        if (sparse.getChunkCount() && numbers.size() < kMaxTiles) {
            numbers.push_back(tile.toUDIMIndex());
            listed.push_back(&sparse);
        }
    {
        WriteBlock block("pxSelect", serializer);
        block.write("numTiles", uint32_t(numbers.size()));
        if (!numbers.empty())
            block.write("tiles", numbers.data(), uint32_t(numbers.size()));
        block.commit();
    }
    for (SparseImage* sparse : listed)
        sparse->write(serializer);
}

void LayerProject::readPixelSelection(Serializer& serializer)
{
    std::vector<uint32_t> numbers;
    {
        ReadBlock block("pxSelect", serializer);
        if (!block.found())
            return;
        uint32_t count = 0;
        block.read("numTiles", &count);
        const Serializer::FieldHeader* field = block.findField("tiles");
        if (count > kMaxTiles || (count && (!field || field->size != uint64_t(count) * sizeof(uint32_t)))) {
            Log::warning("Project %s: a pixel selection of %u tiles was not read", name.c_str(), count);
            count = 0;
        }
        numbers.resize(count);
        if (count && !block.read("tiles", numbers.data(), count))
            numbers.clear();
    }
    for (uint32_t number : numbers) {
        const UDIMTile tile = PaintingTileDesc::tileFromUDIMIndex(number);
        if (tile == UDIMTile::npos || tile.v < 0) {
            // No tile of the project has that number: its image is passed over.
            Log::warning("Project %s: a pixel selection of tile %u was not read", name.c_str(), number);
            // Reading into a temporary moves the stream past this image; without it the images
            // after it would be matched to the wrong tiles.
            SparseImage().read(serializer);
            continue;
        }
        SparseImage& sparse = mSparseSelections[tile];
        sparse.read(serializer);
        // Bound by reference so that a texture created below lands in the map. It can stay null,
        // without a device for example, hence the test before setTile().
        SmartReference<TextureResource>& texture = pixelSelections[tile];
        if (sparse.getChunkCount() && RenderDevice::isBooted())
            reconstituteToExistingTexture(sparse, texture);
        if (texture)
            texture->setTile(number);
    }
}

void LayerProject::writeHistoryExtra(Serializer& serializer) const
{
    if (!isHint(serializer, Serializer::HintSecondaryHistoryB))
        return;
    WriteBlock block("LPSub", serializer);
    block.write("ActChan", uint32_t(activeChannel));
    block.write("selCount", uint32_t(mSelection.size()));
    std::vector<uint64_t> ids;
    for (const SmartReference<Layer>& layer : mSelection)
        ids.push_back(layer->uid);
    if (!ids.empty())
        block.write("Selected", ids.data(), uint32_t(ids.size()));
    // Worked out while the selected layers still have their place in the tree; when the step is
    // read back they may be gone.
    block.write("selneigh", selectionNeighbourId(*this));
    block.commit();
}

void LayerProject::readHistoryExtra(Serializer& serializer)
{
    if (!isHint(serializer, Serializer::HintSecondaryHistoryB))
        return;
    ReadBlock block("LPSub", serializer);
    if (!block.found())
        return;
    uint32_t stored = uint32_t(activeChannel);
    if (block.read("ActChan", &stored))
        activeChannel = int32_t(stored);
    uint32_t count = 0;
    block.read("selCount", &count);
    clearSelection();
    for (uint64_t id : readStoredSelection(block, count, name))
        if (Layer* layer = LayerUtil::findLayerFromUID(id, mRoot.get()))
            select(layer);
    uint64_t neighbour = 0;
    // The neighbour is used only if no stored layer was found, for example after a step back to
    // before the selected layer existed.
    if (mSelection.empty() && block.read("selneigh", &neighbour) && neighbour)
        if (Layer* layer = LayerUtil::findLayerFromUID(neighbour, mRoot.get()))
            select(layer);
}

void LayerProject::readFinalize()
{
    // After an undo step the replaced project left its derived data in the stasis
    // store; after a file load nothing is there and everything is rebuilt.
    SmartReference<LPStasisPayload> payload = takeStasisPayload();
    mBuffersAwaitRebuild = !payload;
    // The painting tiles of the options read, which the handed-over textures need.
    buildPaintingTiles();
    mRoot->readFinalize();
    mUIDirty = true;
    takeStasisLinkedMeshes(payload != nullptr);
    takeStasisChannelTextures(payload.get());
    // Held back since read(); requests resume once tiles, layers, meshes and channel textures have
    // been dealt with, but before the input maps load.
    requestsSuspended = false;
    takeStasisInputMaps(payload.get());
    // The slots hold the descriptors read; their files load now.
    loadInputMaps(true);
    // With handed-over data the first gbuffer speaks for the project: if it is deflated, the
    // project counts as unloaded. After a file load the flag is left as it is.
    if (payload)
        mUnloaded = !linkedMeshes.gbuffers.empty() && linkedMeshes.gbuffers[0] &&
                    linkedMeshes.gbuffers[0]->getState() == GBuffer::kDeflated;
}

void LayerProject::sceneReadFinalize(uint16_t hint)
{
    mRoot->sceneReadFinalize(hint);
    // Only now does the scene hold every object the stored links name.
    resolveStoredLinks();
}

void LayerProject::copyProperties(const LayerProject& other)
{
    // Which input maps are listed is a property; what they hold is not.
    for (uint32_t id = 0; id < kInputMapCount; ++id)
        inputMaps[id].shown = other.inputMaps[id].shown;
    // Comparing the masks first avoids redoing an unchanged channel list. With channels {0, 2}
    // here and {1, 2} there, 0 is removed, 1 is added and 2 stays untouched.
    if (channels.word() != other.channels.word()) {
        for (int32_t c = 0; c < kChannelCount; ++c) {
            if (channels.has(c) && !other.channels.has(c))
                removeChannel(c);
            else if (!channels.has(c) && other.channels.has(c))
                addChannel(c);
        }
        finalizeChannelList();
    }
    setProjectOptions(other.options);
    compositeOptions = other.compositeOptions;
    syncPointOptions = other.syncPointOptions;
    setLiveCompositor(other.getLiveCompositorType());
    setFinalCompositor(other.getFinalCompositorType());
    // Only the names are copied here, not the other project's resolved materials or mesh ids.
    linkedMaterialNames = other.linkedMaterialNames;
    exportSettings.copyPreset(other.exportSettings);
    mUIDirty = true;
}

}  // namespace qorv
