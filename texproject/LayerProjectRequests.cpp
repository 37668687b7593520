#include "texproject/LayerProject.h"

#include "anim/Animation.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialEvents.h"
#include "material/MaterialTypes.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "scene/Editor.h"
#include "texproject/LayerUtil.h"
#include "texproject/PainterSceneObject.h"

#include <chrono>
#include <map>

namespace qorv {

namespace {

// Ordered by project address, as the pile is processed.
std::map<const LayerProject*, LayerProject::CompositeRequest>& pile()
{
    static std::map<const LayerProject*, LayerProject::CompositeRequest> requests;
    return requests;
}

// The entries processRecompositePile is working through, null outside it.
std::map<const LayerProject*, LayerProject::CompositeRequest>*& processing()
{
    static std::map<const LayerProject*, LayerProject::CompositeRequest>* entries = nullptr;
    return entries;
}

uint64_t steadyMicroseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

bool timelinePlaying() { return Animation::isPlaying(Editor::Main); }

bool renderInitialized() { return rux::Render::getInitialized(); }

// The final composite of live changes waits this long and this many quiet composites.
constexpr uint64_t kSettleMicroseconds = 500000;
constexpr int32_t kSettleComposites = 5;

}  // namespace

const LayerProject::Environment LayerProject::kDefaultEnvironment{steadyMicroseconds, timelinePlaying,
                                                                  renderInitialized};
LayerProject::Environment LayerProject::environment = LayerProject::kDefaultEnvironment;
uint32_t LayerProject::sFrame = 0;

void LayerProject::setCompositor(SmartReference<Compositor>& compositor, uint32_t type)
{
    if (compositor && compositor->getType() == type)
        return;
    const uint32_t made = type == Compositor::kQuantum ? Compositor::kQuantum : Compositor::kGraph;
    compositor = Compositor::create(this, made);
}

void LayerProject::setLiveCompositor(uint32_t type) { setCompositor(mLiveCompositor, type); }

void LayerProject::setFinalCompositor(uint32_t type) { setCompositor(mFinalCompositor, type); }

void LayerProject::contentChanged(ChannelBitmask channels)
{
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (channels.has(c))
            ++mContentVersion[c];
}

void LayerProject::requestComposite(const CompositeRequest& request, const char* reason)
{
    if (requestsSuspended)
        return;
    auto& requests = pile();
    const auto found = requests.find(this);
    if (found == requests.end()) {
        requests.emplace(this, CompositeRequest{request.flags, reason ? reason : ""});
        return;
    }
    if (found->second.flags < request.flags)
        found->second.text = reason ? reason : "";
    found->second.flags |= request.flags;
}

void LayerProject::recomposite(bool full, const char* reason)
{
    requestComposite(CompositeRequest{full ? uint32_t(RequestFull) : uint32_t(RequestPartial), {}}, reason);
}

void LayerProject::layerChanged(const Layer* layer, const char* reason)
{
    contentChanged(layer && !layer->isMaskDescendant() ? layer->channels : ChannelBitmask(0xFFFFFFu));
    recomposite(false, reason);
}

void LayerProject::removeFromRecompositePile(const LayerProject* project)
{
    pile().erase(project);
    if (processing())
        processing()->erase(project);
}

void LayerProject::clearRecompositePile() { pile().clear(); }

const LayerProject::CompositeRequest* LayerProject::findRequest(const LayerProject* project)
{
    const auto found = pile().find(project);
    return found != pile().end() ? &found->second : nullptr;
}

void LayerProject::processRecompositePile(bool loading)
{
    if (environment.timelineBusy())
        return;
    // Requests filed while the pile is processed wait for the next tick rather than
    // being dropped with the processed ones; a project destroyed meanwhile leaves the
    // entries being processed too (removeFromRecompositePile).
    std::map<const LayerProject*, CompositeRequest> requests = std::move(pile());
    pile().clear();
    processing() = &requests;
    while (!requests.empty()) {
        const auto entry = requests.extract(requests.begin());
        LayerProject* project = const_cast<LayerProject*>(entry.key());
        const uint32_t f = entry.mapped().flags;
        constexpr uint32_t kGatherFlags = RequestMeshes | RequestPartial | RequestFull | RequestSyncRecompute |
                                          RequestInputMaps;
        if (f & kGatherFlags)
            project->gatherLinkedMeshes(kUseFinal, false);
        if (f & RequestBuffers)
            project->rebuildProjectBuffers(kUseFinal, 0);
        // The channel textures may be new since the materials were linked.
        if (f & RequestRelink) {
            project->relinkMaterials(false);
            project->requestMaterialRefresh(0, "Texture project relinked its materials");
        }
        // Cached masks were made over the old padding or G-buffers.
        if (f & RequestClearMasks)
            project->getRootLayer()->clearMaskCache();
        if (f & RequestInputMaps) {
            project->mFinalCompositor->renderMissingInputMaps();
            project->requestUIRefresh();
        }
        if (f & RequestFull)
            project->recompositeImmediate(true, false, f & RequestFinalOnly, f & RequestSyncRecompute, !loading);
        else if (f & RequestPartial)
            project->recompositeImmediate(false, false, f & RequestFinalOnly, false, !loading);
    }
    processing() = nullptr;
}

void LayerProject::requestUIRefresh()
{
    auto* painter = dynamic_cast<PainterSceneObject*>(owner);
    if (selected != this || !painter)
        return;
    for (uint32_t section : {PainterSceneObject::kSectionInputMaps, PainterSceneObject::kSectionProjectMaps,
                             PainterSceneObject::kSectionTiles})
        painter->rebuildSection(section);
}

std::function<SmartReference<TextureResourceSet>()> LayerProject::strokeMask;
std::function<void()> LayerProject::transferToolRefresh;
std::function<bool()> LayerProject::strokeRunning;

void LayerProject::recompositeImmediate(bool full, bool warm, bool finalOnly, bool syncRecompute, bool interactive)
{
    if (!full && mProfileFramesLeft > 0) {
        profileSingleFrame();
        return;
    }
    if (!environment.deviceReady())
        return;
    // A project read from a file has no channel textures or G-buffers until its meshes
    // are gathered (the editor's next tick does that); a composite asked for before
    // then (a script's, an export's) gathers first, or it composites into nothing.
    if (channelSetsMissing()) {
        gatherLinkedMeshes(kUseFinal, true);
        full = true;
    }
    if (warm)
        loadUnloadedData();
    full = full || !compositeOptions.hashing;
    computeColorsFromInputMap(false);
    // A live composite during a stroke redraws only where the stroke laid paint. An
    // adjustment above the edited layer that reads its neighbours (a blur) spreads the
    // change past the paint, so then everything is redrawn.
    SmartReference<TextureResourceSet> clip = strokeMask ? strokeMask() : SmartReference<TextureResourceSet>();
    if (clip && !LayerUtil::getNonatomicAdjustments(LayerUtil::getEditorLayer()).empty())
        clip = SmartReference<TextureResourceSet>();
    const uint32_t lod = options.getLiveLOD();
    const ChannelBitmask gathered(channels.word() | 1u);  // the mask channel is always gathered
    Compositor::Config finalConfig;
    finalConfig.flags = syncRecompute ? 0x20 : 0;
    finalConfig.interactive = interactive ? 1 : 0;
    Compositor::Config liveConfig;
    liveConfig.flags = 0x80;
    liveConfig.interactive = finalConfig.interactive;

    ChannelBitmask partialChanged, fullChanged;
    bool finalCurrent = false;
    if (lod > 0 && !full && selected == this && !finalOnly) {
        if (mLiveCompositor->gather(gathered, false, lod).word())
            loadUnloadedData();
        const std::set<UDIMTile>& tiles = mLiveCompositor->getGatheredTiles();
        mDirtyTiles.insert(tiles.begin(), tiles.end());
        partialChanged = mLiveCompositor->render(clip.get(), liveConfig);
    } else {
        const bool dirty = mFinalCompositor->gather(gathered, full, 0).word() != 0;
        if (dirty)
            loadUnloadedData();
        if (dirty && selected != this)
            // Not shown in the editor: no interaction to keep responsive.
            fullChanged = mFinalCompositor->render(nullptr, Compositor::Config());
        else if (full || finalOnly)
            fullChanged = mFinalCompositor->render(nullptr, finalConfig);
        else
            partialChanged = mFinalCompositor->render(nullptr, finalConfig);
        if (fullChanged.word() || partialChanged.word())
            ++mCompositeCount;
        if (lod == 0)
            finalCurrent = true;
        else
            mLiveCompositor->syncHashes(gathered);
    }

    const uint64_t now = environment.nowMicroseconds();
    // A pen resting mid-stroke changes nothing, yet the stroke goes on: no final
    // composite of a half-made stroke.
    const bool stroking = strokeRunning && strokeRunning();
    if (partialChanged.word() || stroking) {
        mSettleDeadline = now + kSettleMicroseconds;
        mSettleCountdown = kSettleComposites;
        mPendingChannels = ChannelBitmask(mPendingChannels.word() | partialChanged.word());
    } else {
        --mSettleCountdown;
    }
    ChannelBitmask settled(mPendingChannels.word() | fullChanged.word());
    ChannelBitmask finished;
    if (settled.word() && now >= mSettleDeadline && mSettleCountdown <= 0) {
        if (finalCurrent || finalOnly) {
            mFinalCompositor->fillAverageColors(settled);
        } else {
            mFinalCompositor->clearTilesNeeded();
            if (full)
                mFinalCompositor->queueAllTiles();
            else
                mFinalCompositor->queueTiles(mDirtyTiles);
            mFinalCompositor->queueChannels(settled);
            if (mFinalCompositor->getDirtyChannels().word())
                ++mCompositeCount;
            settled = mFinalCompositor->render(nullptr, finalConfig);
            mFinalCompositor->syncHashes(channels);
        }
        if (transferToolRefresh)
            transferToolRefresh();
        mFinalCompositor->garbageCollect();
        mPendingChannels = ChannelBitmask();
        mDirtyTiles.clear();
        finished = settled;
    }
    generateChannelMipmaps(ChannelBitmask(fullChanged.word() | partialChanged.word() | finished.word()));
    // The linked materials now look as the channels say: whoever draws them (the
    // Materials palette's balls) draws them again. Thumbnail-only, so no one takes it
    // for an edit of the material (a project would composite again). A full or settled
    // composite always tells; the partial ones of a stroke at most every settle time,
    // so a drag does not redraw the balls every frame (nothing calls back once the
    // composites stop, so the first change of a burst is the one told).
    static std::map<const LayerProject*, uint64_t> lookToldAt;
    const bool lookChanged = fullChanged.word() || finished.word() ||
                             (partialChanged.word() && now >= lookToldAt[this] + kSettleMicroseconds);
    // A Displacement channel composited whole or settled moves the surface: the meshes
    // wearing the material displace again (their deformation hears the slot), which no
    // project takes for an edit of the material either. The live composites of a stroke
    // do not (the surface would be displaced again every frame).
    constexpr int32_t kDisplacementChannel = 10;
    const bool displaced = ChannelBitmask(fullChanged.word() | finished.word()).has(kDisplacementChannel);
    if (lookChanged || displaced) {
        lookToldAt[this] = now;
        requestMaterialRefresh(displaced ? 1u << SlotDisplacement : 0u, "Texture project composite changed its channels");
    }
    // Thumbnails wait for half a second without changes, so drawing them never slows
    // down a stroke; a full recomposite draws them at once.
    const ChannelBitmask layerThumbnails = gatherLayerThumbnails();
    if (finished.word() || layerThumbnails.word()) {
        mThumbnailDeadline = now + kSettleMicroseconds;
        mPendingChannelThumbnails = ChannelBitmask(mPendingChannelThumbnails.word() | finished.word());
        mPendingLayerThumbnails = ChannelBitmask(mPendingLayerThumbnails.word() | layerThumbnails.word());
    }
    if (selected == this && (full || now >= mThumbnailDeadline)) {
        if (mPendingLayerThumbnails.word()) {
            renderLayerThumbnails(mPendingLayerThumbnails, false);
            mPendingLayerThumbnails = ChannelBitmask();
        }
        if (mPendingChannelThumbnails.word()) {
            renderChannelThumbnails(mPendingChannelThumbnails);
            mPendingChannelThumbnails = ChannelBitmask();
        }
    }
    ++sFrame;
    // The report keeps the project's peak device memory up to date.
    if (fullChanged.word() || partialChanged.word())
        getMemoryDetails();
    if (selected != this)
        cleanUpCaches(false);
}

void LayerProject::generateChannelMipmaps(ChannelBitmask channels)
{
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!channels.has(c) || !this->channels.has(c))
            continue;
        if (TextureResourceSet* set = getChannelSet(c))
            for (const PaintingTile& tile : paintingTiles)
                if (TextureResource* texture = set->at(tile.tile)) {
                    rux::Texture& device = texture->getTexture();
                    const rux::TextureDesc& desc = device.getDesc();
                    if (device.valid(false) && desc.mipLevels > 1 && desc.allowMipGeneration)
                        device.generateMipmaps();
                }
    }
}

void LayerProject::cleanUpCaches(bool deep)
{
    if (deep) {
        // The heavy data waits in CPU memory until the project is worked on again.
        linkedMeshes.deflateGBuffers(GBuffer::kDeflated);
        mUnloaded = true;
    }
    mFinalCompositor->clearCaches();
    mLiveCompositor->clearCaches();
}

void LayerProject::requestMaterialRefresh(uint32_t changeBits, const char* reason) const
{
    for (const Material* material : linkedMaterials) {
        if (!material)
            continue;
        SmartReference<EventMaterialChange> look(new EventMaterialChange());
        look->material = const_cast<Material*>(material);
        look->thumbnailOnly = true;
        look->changeBits = changeBits;
        MaterialEvents::send(SmartReference<Event>(look.get()), reason);
    }
}

}  // namespace qorv
