// The project's undo handover: what a project about to be replaced by an undo or redo
// step leaves in the stasis store, and how the project read from the snapshot takes it
// back instead of rebuilding it.
#include "texproject/LayerProjectStasis.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "scene/SceneObject.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"

namespace qorv {

namespace {

constexpr uint64_t kStasisProjectConstant = 0xD8623CEDCEF137B5ull;
constexpr uint64_t kStasisProjectWithoutOwner = 0x4115EF1816401CF7ull;
constexpr uint64_t kStasisChannelConstant = 0xAF63BD4C8601B7DFull;
constexpr uint64_t kStasisFormatConstant = 0x92E15FCB8EE45D58ull;
constexpr uint64_t kStasisLinkedMeshesConstant = 0x8A9E6499D488D2B7ull;
constexpr uint8_t kStasisChannelSalt[8] = {0xB4, 0xEC, 0x72, 0xAE, 0x70, 0x07, 0x72, 0x55};
// The input-map slots of ID maps, whose colour lists and generation hashes move along.
constexpr uint32_t kStasisFirstIDSlot = 15, kStasisLastIDSlot = 18;

// Whether a retrieved load result stands for the job the slot's descriptor makes now.
bool sameStasisLoadResult(const InputMapLoadJobResult& kept, const InputMapLoadJobResult& now)
{
    return kept.path == now.path && kept.desc == now.desc && kept.flags == now.flags && kept.udim != 0 &&
           kept.udim == now.udim;
}

// The effects of the layer and its subtree (mask effect, content effect, sync point,
// then the mask and colour children) leave what they derived for the snapshot's read.
void gatherLayerEffectsStasis(const Layer& layer)
{
    for (const LayerEffect* effect : {layer.maskEffect.get(), layer.effect.get(), layer.syncPoint.get()})
        if (effect)
            effect->stasisGather();
    for (const SmartReference<Layer>& child : layer.maskChildren)
        if (child)
            gatherLayerEffectsStasis(*child);
    for (const SmartReference<Layer>& child : layer.colorChildren)
        if (child)
            gatherLayerEffectsStasis(*child);
}

}  // namespace

StasisKey& StasisKey::byte(uint8_t b)
{
    mValue = mFirst ? (mValue ^ b) : ((mValue * Hash::Prime) ^ b);
    mFirst = false;
    return *this;
}

uint64_t LayerProject::getStasisTag() const
{
    if (!owner)
        return kStasisProjectWithoutOwner;
    return StasisKey(kStasisProjectConstant).mix(owner->id).get();
}

uint64_t LayerProject::getStasisTagForChannel(int32_t channel, uint32_t tileIndex) const
{
    StasisKey key(kStasisChannelConstant);
    key.mix(uint32_t(channel)).mix(tileIndex);
    for (uint8_t b : kStasisChannelSalt)
        key.byte(b);
    if (owner)
        key.mix(owner->id);
    return key.get();
}

uint64_t LayerProject::getStasisTagForFormat(int32_t channel) const
{
    if (!owner)
        return 0;
    return StasisKey(kStasisFormatConstant)
        .mix(owner->id)
        .mix(uint32_t(channel))
        .mix(getFinalChannelFormat(channel).getHash(Hash::Basis))
        .get();
}

uint64_t LayerProject::getStasisTagForLinkedMeshes() const
{
    return owner ? StasisKey(kStasisLinkedMeshesConstant).mix(owner->id).get() : 0;
}

uint64_t LayerProject::getCompositeContentHash(int32_t channel, const UDIMTile& tile) const
{
    Layer::HashOptions hashOptions;
    hashOptions.channel = uint32_t(channel);
    hashOptions.tile = tile;
    return getRootHash(hashOptions);
}

void LayerProject::stasisGather()
{
    if (!StasisLocker::isEnabled())
        return;
    SmartReference<LPStasisPayload> payload(new LPStasisPayload());
    payload->compositeCount = mCompositeCount;

    // What the channel textures show: the content of the channels the final
    // compositor has nothing left to render for.
    ChannelBitmask upToDate;
    if (mFinalCompositor) {
        const ChannelBitmask dirty = mFinalCompositor->gather(channels, false, 0);
        for (int32_t c = 0; c < kChannelCount; ++c)
            if (channels.has(c) && !dirty.has(c) && !findRequest(this))
                upToDate.set(c);
    }
    payload->shownChannels = upToDate;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (upToDate.has(c))
            for (const PaintingTile& tile : paintingTiles)
                payload->shownContent[c][tile.tile] = getCompositeContentHash(c, tile.tile);
        payload->averages[c] = std::move(mAverages[c]);
        mAverages[c].clear();
    }
    payload->averageLayoutHash = mAverageLayoutHash;

    for (uint32_t id = 0; id < kInputMapCount; ++id) {
        LPStasisPayload::Slot& slot = payload->slots[id];
        InputMap& map = inputMaps[id];
        if (id >= kStasisFirstIDSlot && id <= kStasisLastIDSlot) {
            for (auto& [tile, hash] : inputMapHashes[id]) {
                slot.tileHashes[tile] = hash;
                hash = Hash::Basis;
            }
            slot.colors = std::move(inputMapColors[id]);
            inputMapColors[id].clear();
        }
        slot.results = std::move(map.loadResults);
        map.loadResults.clear();
        slot.set = map.textureSet;
        slot.recorded = true;
        slot.generatedHash = map.generatedHash;
        slot.intermediateHash = map.intermediateHash;
        slot.supplied = map.supplied;
    }
    StasisLocker::store(payload, getStasisTag());
    if (mRoot) {
        mRoot->stasisGather();
        gatherLayerEffectsStasis(*mRoot);
    }
    if (mLiveCompositor)
        mLiveCompositor->stasisGather();
    if (mFinalCompositor && mFinalCompositor != mLiveCompositor)
        mFinalCompositor->stasisGather();

    if (!owner)
        return;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!channels.has(c))
            continue;
        const TextureResourceSet* set = mChannelSets[c].get();
        for (const PaintingTile& tile : paintingTiles)
            if (TextureResource* texture = set ? set->at(tile.tile) : nullptr)
                StasisLocker::store(SmartReference<TextureResource>(texture),
                                    getStasisTagForChannel(c, tile.tile.toTileIndex()));
        StasisLocker::store(getFinalChannelFormat(c), getStasisTagForFormat(c));
    }
    StasisLocker::store(linkedMeshes, getStasisTagForLinkedMeshes());
}

SmartReference<LPStasisPayload> LayerProject::takeStasisPayload()
{
    SmartReference<LPStasisPayload> payload;
    if (!StasisLocker::retrieve(payload, getStasisTag(), true) || !payload)
        return nullptr;
    mCompositeCount = payload->compositeCount;
    for (uint32_t id = kStasisFirstIDSlot; id <= kStasisLastIDSlot; ++id) {
        for (const auto& [tile, hash] : payload->slots[id].tileHashes)
            inputMapHashes[id][tile] = hash;
        inputMapColors[id] = std::move(payload->slots[id].colors);
    }
    for (uint32_t id = 0; id < kInputMapCount; ++id) {
        inputMaps[id].generatedHash = payload->slots[id].generatedHash;
        inputMaps[id].intermediateHash = payload->slots[id].intermediateHash;
    }
    for (int32_t c = 0; c < kChannelCount; ++c)
        mAverages[c] = std::move(payload->averages[c]);
    mAverageLayoutHash = payload->averageLayoutHash;
    return payload;
}

void LayerProject::takeStasisLinkedMeshes(bool payloadFound)
{
    if (owner && StasisLocker::isEnabled()) {
        LinkedMeshes kept;
        if (StasisLocker::retrieve(kept, getStasisTagForLinkedMeshes(), true))
            linkedMeshes = kept;
    }
    // With a payload the G-buffers and hashes stay for the next gathering to reuse.
    linkedMeshes.clearMeshes(!payloadFound);
}

void LayerProject::takeStasisChannelTextures(const LPStasisPayload* payload)
{
    if (!owner || !StasisLocker::isEnabled())
        return;
    bool failed = false, restored = false;
    std::map<int32_t, SmartReference<TextureResourceSet>> sets;
    for (int32_t c = 0; c < kChannelCount && !failed; ++c) {
        if (!channels.has(c))
            continue;
        SmartReference<TextureResourceSet> set = mChannelSets[c] ? mChannelSets[c] : TextureResourceSet::create();
        for (const PaintingTile& tile : paintingTiles) {
            SmartReference<TextureResource> texture;
            if (!StasisLocker::retrieve(texture, getStasisTagForChannel(c, tile.tile.toTileIndex()), true) ||
                !texture || !texture->getTexture().valid(false)) {
                failed = true;
                break;
            }
            ChannelFormat format;
            if (!StasisLocker::retrieve(format, getStasisTagForFormat(c), false)) {
                failed = true;
                break;
            }
            // A texture of another size or description (the tiles changed) cannot
            // stand for this tile's composite.
            const rux::TextureDesc& kept = texture->getTexture().getDesc();
            const TextureResource* current = set->at(tile.tile);
            if (current ? !(current->getTexture().getDesc() == kept)
                        : (kept.width != tile.width || kept.height != tile.height)) {
                failed = true;
                break;
            }
            set->setEntry(texture, tile.tile.toUDIMIndex());
            restored = true;
        }
        ChannelFormat format;
        StasisLocker::retrieve(format, getStasisTagForFormat(c), true);  // served its tiles
        sets[c] = set;
    }
    if (failed) {
        // The kept textures cannot stand for this project's channels (another format or
        // tile layout): they are made anew and composited, as after a file load; the
        // materials would otherwise keep showing the replaced project's textures.
        mBuffersAwaitRebuild = true;
        requestsSuspended = false;
        requestComposite(CompositeRequest{RequestFull, {}}, "Undo: channel textures made anew");
        return;
    }
    if (!restored)
        return;
    for (auto& [channel, set] : sets)
        if (set.get() != mChannelSets[channel].get())
            setChannelSet(channel, set);
    // The textures show what the replaced project composited: channels whose content
    // is the same need no composite; the others are asked for.
    ChannelBitmask same, changed;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!channels.has(c))
            continue;
        bool equal = payload && payload->shownChannels.has(c);
        for (const PaintingTile& tile : paintingTiles) {
            if (!equal)
                break;
            const auto found = payload->shownContent[c].find(tile.tile);
            equal = found != payload->shownContent[c].end() && found->second == getCompositeContentHash(c, tile.tile);
        }
        (equal ? same : changed).set(c);
    }
    removeFromRecompositePile(this);
    if (mFinalCompositor)
        mFinalCompositor->syncHashes(same);
    if (mLiveCompositor)
        mLiveCompositor->syncHashes(same);
    if (changed.word()) {
        requestsSuspended = false;
        requestComposite(CompositeRequest{RequestPartial, {}}, "Undo: channel content changed");
    }
}

void LayerProject::takeStasisInputMaps(LPStasisPayload* payload)
{
    if (!payload)
        return;
    for (uint32_t id = 0; id < kInputMapCount; ++id) {
        LPStasisPayload::Slot& kept = payload->slots[id];
        InputMap& slot = inputMaps[id];
        if (!kept.recorded || !kept.set)
            continue;
        // A caller's map has no file to be read again from: the kept set is the map.
        if (kept.supplied != 0 && slot.resourceKey.path.empty()) {
            slot.setMap(kept.set);
            slot.supplied = kept.supplied;
            continue;
        }
        if (slot.isGenerated()) {
            const auto& entries = kept.set->getEntries();
            if (!entries.empty() && entries.front() && (entries.front()->getFlags() & 0x40))
                slot.setMap(kept.set);
            continue;
        }
        // The same files as the slot's descriptor names now: modification times are not
        // compared (a file rewritten in place between the two steps is kept as it was).
        InputMapJobList jobs = slot.jobsFromStringDesc();
        bool same = jobs.size() == kept.results.size();
        for (size_t i = 0; same && i < jobs.size(); ++i)
            same = jobs[i] && sameStasisLoadResult(kept.results[i], InputMapLoadJobResult::fromJob(*jobs[i], slot));
        if (!same)
            continue;
        slot.loadResults = std::move(kept.results);
        slot.replaceResourceSet(kept.set, this, true);
    }
}

}  // namespace qorv
