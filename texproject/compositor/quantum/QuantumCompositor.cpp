/*
 * Decides which layer and channels the cached key sets of each tile stand for, and drops cached
 * pairs when that choice changes. validateQuantumLayer() drives this: it climbs from the active
 * layer to the one to cache, compares it with the remembered id and mask flag, and refreshes the
 * excluded channels that getQuantumChannels() subtracts. Tile data is made on demand and shared by
 * reference with the stasis store, from which a later compositor can adopt it. Released textures
 * go back to a pool where possible. The current compositor and the test textures are static,
 * shared by all instances.
 */
#include "texproject/compositor/quantum/QuantumCompositor.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/compositor/quantum/QuantumCompression.h"

namespace qorv {

// One bit per channel; a cleared bit removes that channel from getQuantumChannels() for every
// compositor.
uint32_t QuantumCompositor::gChannelMask = 0xFFFFFFu;
SmartReference<TextureResource> QuantumCompositor::mTestTex;
SmartReference<TextureResource> QuantumCompositor::mTestTexSRGB;
SmartReference<TextureResource> QuantumCompositor::mTestTexMono;
SmartReference<TextureResource> QuantumCompositor::mTestTexAlpha;
SmartReference<TextureResource> QuantumCompositor::mTestTexMonoAlpha;
float QuantumCompositor::mNormalExtrapolation = 1.0f;
float QuantumCompositor::mWatermark = 0.0f;
bool QuantumCompositor::mAllowRGBA = true;

namespace {

// The slot owns nothing: the constructor fills it and the destructor empties it.
QuantumCompositor*& quantumCurrentSlot()
{
    static QuantumCompositor* current = nullptr;
    return current;
}

// What an undo step hands to the compositor made after it.
struct QCStasisPayload {
    // These references keep the tile data alive after the compositor that gathered it is gone.
    std::map<UDIMTile, SmartReference<QuantumCompositor::QuantumTileData>> tileData;
    uint64_t quantumLayerId = 0;
    ChannelBitmask excludedChannels;
    bool maskMode = false;
};

} // namespace

// The words come in pairs, a sum and then a count for each of 256 bins. A bin is the root of its
// mean: a sum of 400 over 4 samples gives 10. The rms weighs by samples, so a second bin of sum 0
// over 12 samples brings it to the root of 400 / 16, which is 5, while max stays 10.
QCErrorData QCErrorData::fromHistogram(const uint32_t words[512])
{
    QCErrorData result;
    // Up to 256 sums of 32 bits are added here, which can exceed 32 bits, hence the wider totals.
    double totalSum = 0.0;
    uint64_t totalCount = 0;
    for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t sum = words[2 * b];
        const uint32_t count = words[2 * b + 1];
        if (count == 0)
            continue;
        result.bins[b] = float(std::sqrt(double(sum) / double(count)));
        result.max = std::max(result.max, result.bins[b]);
        totalSum += double(sum);
        totalCount += count;
    }
    // Nothing counted: no measure at all rather than 0 / 0.
    if (totalCount > 0)
        result.rms = float(std::sqrt(totalSum / double(totalCount)));
    return result;
}

const char* QuantumCompositor::nameForCurveMode(uint32_t mode)
{
    switch (mode) {
    case Linear: return "Linear";
    case Piecewise: return "Piecewise";
    case PiecewiseAlpha: return "Piecewise-alpha";
    case Intersection: return "Intersection";
    default: return "Invalid Curve Mode";
    }
}

QuantumCompositor::QuantumCompositor(LayerProject* project) : GraphCompositor(project, kQuantum)
{
    // Tile (0, 0) at the project's first painting tile's size, else the project size.
    uint32_t width = 0;
    uint32_t height = 0;
    if (project) {
        if (!project->getPaintingTiles().empty()) {
            width = project->getPaintingTiles().front().width;
            height = project->getPaintingTiles().front().height;
        } else {
            width = project->options.width;
            height = project->options.height;
        }
    }
    // This tile exists from the start, 0 by 0 without a project; getTileData() makes the others
    // when first asked.
    mTileData[UDIMTile{}] = SmartReference<QuantumTileData>(new QuantumTileData(this, UDIMTile{}, width, height));
    setCurrent(this);
    makeTestTextures();
}

QuantumCompositor::~QuantumCompositor()
{
    quantumCurrentSlot() = nullptr;
    // Tile data may outlive this compositor in the stasis store: it must not reach back.
    for (auto& entry : mTileData)
        if (entry.second) {
            // Dropping the references below may not destroy the key sets, so their jobs are
            // cancelled explicitly, for the working sets too.
            for (KeySet& keySet : entry.second->keySets)
                keySet.cancelJobs();
            for (auto& working : entry.second->workingKeySets)
                working.second.cancelJobs();
            // A compositor that adopted this data in checkStasis() has put itself here, and its
            // pointer must survive.
            if (entry.second->compositor == this)
                entry.second->compositor = nullptr;
        }
    mTileData.clear();
    mPool.clear();
}

SmartReference<Compositor> QuantumCompositor::create(LayerProject* project, uint32_t type)
{
    if (type == kQuantum)
        return SmartReference<Compositor>(new QuantumCompositor(project));
    return GraphCompositor::create(project, type);
}

QuantumCompositor* QuantumCompositor::current()
{
    // Every call without a compositor logs this and returns null, so callers have to check the
    // result.
    if (!quantumCurrentSlot())
        Log::warn("Quantum Compositor is not currently allocated (set Live Compositor to \"Quantum\").");
    return quantumCurrentSlot();
}

void QuantumCompositor::setCurrent(QuantumCompositor* compositor) { quantumCurrentSlot() = compositor; }

namespace {
QuantumCompositor::StrokeReadsStack& quantumStrokeQuery()
{
    static QuantumCompositor::StrokeReadsStack query = nullptr;
    return query;
}
} // namespace

void QuantumCompositor::setStrokeReadsStack(StrokeReadsStack query) { quantumStrokeQuery() = query; }

// With no query registered the answer is false.
bool QuantumCompositor::strokeReadsStack() { return quantumStrokeQuery() && quantumStrokeQuery()(); }

Layer* QuantumCompositor::getQuantumLayer() const
{
    const LayerProject* project = getProject();
    if (!project)
        return nullptr;
    Layer* layer = project->getActiveLayer();
    if (!layer)
        return nullptr;
    // Masks are left first because the mask's owner may itself be an adjustment layer, which the
    // next loop then climbs from.
    while (layer->isMaskDescendant() && layer->getParent())
        layer = layer->getParent();
    // An adjustment layer is represented by its parent, level by level. Directly under the root it
    // stands for itself, so the neighbour test below only concerns adjustment layers that could
    // not climb further.
    while (layer->isAdjustmentLayer() && layer->getParent() && !layer->getParent()->isRoot())
        layer = layer->getParent();
    // Layers that read their neighbours are not a function of one texel's value.
    if (layer->isAdjustmentLayer() && layer->effect && layer->effect->needsNeighbours())
        return nullptr;
    if (layer->isSyncPoint() || layer->isRoot())
        return nullptr;
    return layer;
}

ChannelBitmask QuantumCompositor::getQuantumChannels() const
{
    // Channel 0 is always left out. With channels 1 and 2 excluded (binary 0110) and a layer using
    // channels 0 to 3 (1111), only channel 3 (1000) remains if the project has it. The excluded
    // set is the one last stored by validateQuantumLayer() or checkStasis(), not computed here.
    uint32_t bits = ~excludedChannels.word() & gChannelMask & ~1u;
    if (const LayerProject* project = getProject())
        bits &= project->channels.word();
    if (const Layer* layer = getQuantumLayer())
        bits &= layer->channels.word();
    return ChannelBitmask(bits);
}

bool QuantumCompositor::isLiveCompositor() const
{
    const LayerProject* project = getProject();
    return project && project->getLiveCompositor() == this;
}

bool groupCanBeTreatedAsNonPassThrough(const Layer* group, uint32_t channel)
{
    if (!group || channel >= uint32_t(kChannelCount))
        return false;
    // Each child must have blend mode 0 in this channel, or pass through and satisfy the same test
    // with its own children. One child that does neither decides against the group; a group
    // without children qualifies.
    for (const SmartReference<Layer>& child : group->colorChildren) {
        const uint32_t mode = child->blend[channel];
        if (mode == 0)
            continue;
        if (mode == Layer::kBlendPassThru && groupCanBeTreatedAsNonPassThrough(child.get(), channel))
            continue;
        return false;
    }
    return true;
}

uint32_t QuantumCompositor::populateExcludedChannels() const
{
    const Layer* layer = getQuantumLayer();
    if (!layer)
        return 0;
    uint32_t excluded = 0;
    // Pass-through in channels 2 and 5, with children that fail the test, gives 4 | 32 = 36. Each
    // channel takes one bit of a 32-bit word, so the channel count must not exceed 32.
    for (uint32_t c = 0; c < uint32_t(kChannelCount); ++c)
        if (layer->blend[c] == Layer::kBlendPassThru && !groupCanBeTreatedAsNonPassThrough(layer, c))
            excluded |= 1u << c;
    return excluded;
}

QuantumCompositor::QuantumTileData* QuantumCompositor::getTileData(const UDIMTile& tile)
{
    // The lookup inserts an empty entry for an unknown tile, and it stays empty if no painting
    // tile is found. Walks over the map therefore test each entry, and a later call tries again.
    SmartReference<QuantumTileData>& entry = mTileData[tile];
    if (entry)
        return entry.get();
    const PaintingTile* painting = LayerUtil::getPaintingTileForUDIM(getProject(), tile);
    if (!painting)
        return nullptr;
    entry = SmartReference<QuantumTileData>(new QuantumTileData(this, tile, painting->width, painting->height));
    return entry.get();
}

const QuantumCompositor::QuantumTileData* QuantumCompositor::getTileData(const UDIMTile& tile) const
{
    // Never creates a tile: null means either no entry or an empty one.
    const auto found = mTileData.find(tile);
    return found != mTileData.end() ? found->second.get() : nullptr;
}

void QuantumCompositor::forEachTile(const std::function<void(QuantumTileData*)>& step)
{
    for (auto& entry : mTileData)
        if (entry.second)
            step(entry.second.get());
}

void QuantumCompositor::forEachTile(const std::function<void(const QuantumTileData*)>& step) const
{
    for (const auto& entry : mTileData)
        if (entry.second)
            step(entry.second.get());
}

void QuantumCompositor::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details)
        return;
    // The graph compositor this class derives from reports nothing of its own yet.
    GraphCompositor::collectVRAMDetails(details);
    forEachTile([details](const QuantumTileData* data) {
        for (const KeySet& keySet : data->keySets)
            keySet.collectVRAMDetails(details);
        for (const auto& [channel, working] : data->workingKeySets)
            working.collectVRAMDetails(details);
        if (data->interpolatorCache)
            details->countTexture(&data->interpolatorCache->getTexture(), 10, false);
    });
}

// Besides returning the total this logs a line for each key set in use. The interpolator cache is
// added without a line of its own, so the logged figures can sum to less than the result.
float QuantumCompositor::getVRAMUsage() const
{
    float total = 0.0f;
    forEachTile([&total](const QuantumTileData* data) {
        for (const auto& working : data->workingKeySets) {
            const float mb = working.second.getVRAMUsage();
            if (mb != 0.0f)
                Log::info("Channel %s(EC):  %.2f MB\n", getChannelName(working.first), double(mb));
            total += mb;
        }
        for (uint32_t c = 0; c < uint32_t(kChannelCount); ++c) {
            const float mb = data->keySets[c].getVRAMUsage();
            if (mb != 0.0f)
                Log::info("Channel %s:  %.2f MB\n", getChannelName(c), double(mb));
            total += mb;
        }
        total += quantumTextureMegabytes(data->interpolatorCache.get());
    });
    return total;
}

void QuantumCompositor::recycle(SmartReference<TextureResource>& texture)
{
    // Only a texture nobody else holds can be handed out again; block-compressed ones
    // are never render targets, so no pass could reuse them.
    if (texture && !ImageFormat::isBlockCompressed(texture->getDesc().format) && texture->refCount == 1
        && texture->getTexture().valid(false)) {
        SmartReference<BufferPool::Buffer> buffer = BufferPool::Buffer::makeBufferFromTextureAgainstMedicalAdvice(texture);
        // The caller's slot is emptied before the pool receives the buffer, so it cannot go on
        // pointing at a texture that is later handed out for other use.
        texture = nullptr;
        if (buffer) {
            buffer->poolable = true;
            mPool.returnBuffer(buffer);
        }
        return;
    }
    // A shared, compressed or invalid texture only loses this reference; other holders keep
    // theirs.
    texture = nullptr;
}

// Empties the texture slots but cancels no jobs. If two slots share one texture and nobody else
// holds it, the first call sees two references and just drops its own; the second sees one and
// pools the texture, so it enters the pool once.
void QuantumCompositor::recycleKeyset(KeySet& keySet)
{
    for (uint32_t i = 0; i < 3; ++i) {
        recycle(keySet.keys[i].image);
        recycle(keySet.keyBlue[i]);
        recycle(keySet.curves[i]);
        recycle(keySet.curveBlue[i]);
    }
    recycle(keySet.spareImage);
    for (SmartReference<TextureResource>& level : keySet.levelCache)
        recycle(level);
    recycle(keySet.noiseReference);
    recycle(keySet.noiseReferenceAlpha);
    recycle(keySet.lowerCache);
    recycle(keySet.transparentKey);
    recycle(keySet.groupBacking);
}

SmartReference<Image> QuantumCompositor::makeTestImage(uint32_t which)
{
    // The four variants: 0 is opaque BGRA, 1 BGRA with an alpha ramp, 2 opaque two-channel, 3
    // two-channel with the ramp.
    const bool mono = which >= 2;
    const bool alpha = which % 2 == 1;
    SmartReference<Image> image(Image::create(ImageDesc(256, 256, mono ? ImageFormat::RG8 : ImageFormat::BGRA8)));
    if (!image || !image->getData())
        return SmartReference<Image>();
    uint8_t* out = image->getData();
    uint32_t x = 0;
    // The sequence starts at 0 and wraps at 32 bits, so the image is the same every time; the
    // first texel is 0x27, or 39. Each texel of row 3 takes 3 extra steps after it, which puts
    // neighbours there 4 steps apart.
    const auto step = [&x] { x = x * 0xA9FC6809u + 0x1E278E7Au; };
    for (uint32_t i = 0; i < 65536; ++i) {
        step();
        const uint8_t v = uint8_t(x >> 16);
        // The image is 256 wide, so alpha runs from 0 at the start of each row to 255 at its end.
        const uint8_t a = alpha ? uint8_t(i % 256) : 255;
        if (mono) {
            out[2 * i] = v;
            out[2 * i + 1] = a;
        } else {
            out[4 * i] = v;
            out[4 * i + 1] = v;
            out[4 * i + 2] = v;
            out[4 * i + 3] = a;
        }
        // Rows after the first draw further apart from the sequence.
        if (i >= 256)
            for (uint32_t extra = 0; extra < i / 256; ++extra)
                step();
    }
    return image;
}

void QuantumCompositor::makeTestTextures()
{
    // The first texture stands for all five: while it is set none are made again. Before the
    // renderer is initialized this does nothing, and getTestTexture() retries later.
    if (mTestTex || !rux::Render::getInitialized())
        return;
    const auto make = [](uint32_t which, bool srgb) {
        SmartReference<Image> image = makeTestImage(which);
        if (!image)
            return SmartReference<TextureResource>();
        rux::TextureDesc desc;
        desc.width = desc.height = 256;
        // Must split at the same number as makeTestImage(), or the pixel data would not fit the
        // format.
        desc.format = which >= 2 ? rux::PIXEL_FORMAT_RG8 : rux::PIXEL_FORMAT_BGRA8;
        desc.sRGB = srgb;
        return TextureResource::create(desc, image, 0, 1001);
    };
    mTestTex = make(0, false);
    // The same pixels as the texture above; only the sRGB flag differs.
    mTestTexSRGB = make(0, true);
    mTestTexMono = make(2, false);
    mTestTexAlpha = make(1, false);
    mTestTexMonoAlpha = make(3, false);
    // The textures go with the device; a later device makes them again.
    RenderDevice::addReleaseHook([] {
        mTestTex = nullptr;
        mTestTexSRGB = nullptr;
        mTestTexMono = nullptr;
        mTestTexAlpha = nullptr;
        mTestTexMonoAlpha = nullptr;
    });
}

SmartReference<TextureResource> QuantumCompositor::getTestTexture(bool alpha)
{
    // Without an initialized renderer this makes nothing, and the result can be null.
    makeTestTextures();
    return alpha ? mTestTexAlpha : mTestTex;
}

uint64_t QuantumCompositor::getStasisKey() const
{
    const LayerProject* project = getProject();
    // Projects with different tags get different keys, so one does not pick up another's tile
    // data.
    return project ? kStasisKey ^ project->getStasisTag() : kStasisKey;
}

void QuantumCompositor::stasisGather() const
{
    const uint64_t key = getStasisKey();
    // A record already held under this key is kept rather than replaced.
    if (StasisLocker::retrieveUntyped(key, false))
        return;
    QCStasisPayload record;
    record.tileData = mTileData;
    record.quantumLayerId = quantumLayerId;
    record.excludedChannels = excludedChannels;
    record.maskMode = maskMode;
    StasisLocker::store(record, key);
}

void QuantumCompositor::checkStasis()
{
    if (!StasisLocker::isEnabled())
        return;
    QCStasisPayload record;
    if (!StasisLocker::retrieve(record, getStasisKey(), true))
        return;
    // Replaces the tile made by the constructor. The adopted data still names its former
    // compositor, or null once that one was destroyed, so every entry is pointed here.
    mTileData = record.tileData;
    for (auto& entry : mTileData)
        if (entry.second)
            entry.second->compositor = this;
    // The id and mask flag have to come back with the tiles: otherwise validateQuantumLayer()
    // would see a change and clear the pairs just restored.
    quantumLayerId = record.quantumLayerId;
    excludedChannels = record.excludedChannels;
    maskMode = record.maskMode;
    // Makes sure tile (0, 0) exists even if the record did not contain it.
    getTileData(UDIMTile{});
}

void QuantumCompositor::validateQuantumLayer()
{
    const LayerProject* project = getProject();
    const Layer* layer = getQuantumLayer();
    const Layer* active = project ? project->getActiveLayer() : nullptr;
    // The active effect is tested for null first, since otherwise a layer without a mask effect
    // would match a project without an active effect.
    bool editsMask = active && (active->isMaskDescendant() ||
                                (project->getActiveEffect() && project->getActiveEffect() == active->maskEffect.get()));
    // A carve group's own mask weighs its children by their bands, not the group by its
    // value: keys of the group's composite stand for it, and the live pass composites
    // the group with the edited mask.
    if (editsMask && layer && layer->isCarveGroup() && (active == layer || active->getMaskRoot() == layer))
        editsMask = false;
    const uint64_t id = layer ? layer->uid : 0;
    // Both values matter: going from a layer with uid 7 to its mask still yields layer 7, but the
    // mask flag flips and the pairs are cleared. No layer counts as id 0.
    if (id != quantumLayerId || editsMask != maskMode) {
        quantumLayerId = id;
        maskMode = editsMask;
        forEachTile([this](QuantumTileData* data) { data->clearPairs(this); });
    }
    // The flag read here is the layer's own, not this compositor's of the same name.
    lowerCacheMode = layer && layer->isAdjustmentLayer() && !layer->maskMode;
    // Recomputed on every call, because blend modes can change while the layer and mask flag stay
    // the same.
    excludedChannels = ChannelBitmask(populateExcludedChannels());
}

void QuantumCompositor::clearCaches()
{
    // The remembered layer id and mask flag are kept, so the next validation does not clear again
    // by itself.
    forEachTile([this](QuantumTileData* data) { data->clearPairs(this); });
    GraphCompositor::clearCaches();
}

} // namespace qorv
