#include "texproject/LayerCacheMask.h"

#include "core/Log.h"
#include "image/texture/SparseImageGpu.h"
#include "rux/src/Texture.h"
#include "scene/SceneObject.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <typeinfo>

namespace qorv {

namespace {

// Full coverage under a given key.
LayerCacheMask::Coverage cacheMaskFullCoverage(uint64_t key)
{
    LayerCacheMask::Coverage full;
    full.setFull();
    full.key = key;
    return full;
}

bool cacheMaskIsCovered(const LayerCacheMask::Coverage& coverage, uint32_t block)
{
    if (coverage.isFull())
        return true;
    return coverage.partial && coverage.mask[block] != 0;
}

}  // namespace

LayerCacheMask::LayerCacheMask()
{
    coverage.setFull();
}

void LayerCacheMask::initMaskCoverage()
{
    coverage.setFull();
    coverage.key = kUnmeasuredKey;
    pixelCoverage = 1.0f;
    lastCoverage = 1.0f;
}

void LayerCacheMask::updateMaskCoverageFromCachedMask(const Layer& layer, const UDIMTile& tile,
                                                      const rux::Texture* mask)
{
    initMaskCoverage();
    if (!mask)
        return;
    const uint32_t width = mask->getDesc().width, height = mask->getDesc().height;
    if (width == 0 || height == 0 || width % 16 != 0 || height % 16 != 0)
        return;
    if (layer.maskChildren.empty()) {
        if (layer.maskEffect && layer.maskEffect->isSolidBlack()) {
            coverage.setEmpty();
            pixelCoverage = 0.0f;
        }
        return;
    }
    Layer::HashOptions options;
    options.channel = 0;
    options.tile = tile;
    options.withMasks = true;
    // A mask child reading a sync map changes with the sync point's source.
    options.withSyncPoint = true;
    const uint64_t key = layer.getHash(options);

    // Only the first component counts: the mask is its red channel.
    const float maskComponent[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float meanValue = 0.0f;
    // The chunk map only reads the mask.
    SmartReference<Image> map = getSparseChunkMap(const_cast<rux::Texture*>(mask), width / 16, height / 16, &meanValue, maskComponent);
    if (!map || map->getWidth() != 16 || map->getHeight() != 16 || !map->getData() ||
        map->getDataSize() < 256 * sizeof(uint32_t)) {
        Log::error("Layer %s: the mask coverage could not be measured; the mask is kept whole", layer.name.c_str());
        return;
    }
    // The map's rows run from the last chunk row up; block rows count from the
    // texture's first row, as the sparse array and the sector quads read them.
    const uint8_t* data = map->getData();
    for (uint32_t row = 0; row < 16; ++row)
        std::memcpy(&chunkValues[row * 16], data + (15 - row) * 16 * sizeof(uint32_t), 16 * sizeof(uint32_t));
    coverage = Coverage(chunkValues, 16, 16);
    // A chunk counts where any component is set, the alpha too: a mask whose value is 0
    // everywhere (an opaque black stack) still weighs nothing.
    if (meanValue <= 0.0f) {
        std::fill(std::begin(chunkValues), std::end(chunkValues), 0u);
        coverage = Coverage(chunkValues, 16, 16);
    }
    coverage.key = key;
    pixelCoverage = coverage.coverage > 0.0f ? meanValue / coverage.coverage : 0.0f;
}

void LayerCacheMask::sparsifyCachedMask(const Coverage& kept, rux::Texture* texture, bool)
{
    // Always 8-bit chunks: a compressed chunk would give a later frame other bytes than
    // the frame that rendered the mask.
    if (LayerProject::perf[2]) {
        uint32_t values[256];
        for (uint32_t i = 0; i < 256; ++i)
            values[i] = cacheMaskIsCovered(kept, i) ? chunkValues[i] : 0u;
        sparseArray.fromHashes(texture, values, 16, 16, uint8_t(rux::PIXEL_FORMAT_R8));
    } else {
        sparseArray = SparseTextureArray(texture, kept, uint8_t(rux::PIXEL_FORMAT_R8));
    }
    cachedMask = nullptr;
}

bool LayerCacheMask::renderSparseMask(const Layer& layer, const UDIMTile& tile, const MaskCopy& copy, rux::Texture* mask,
                                      rux::Texture* second, uint64_t a, uint64_t b)
{
    updateMaskCoverageFromCachedMask(layer, tile, mask);
    return sparsifyCompressMaskCache(layer, tile, copy, mask, second, a, b);
}

bool LayerCacheMask::sparsifyCompressMaskCache(const Layer& layer, const UDIMTile& tile, const MaskCopy& copy,
                                               rux::Texture* mask, rux::Texture* second, uint64_t a, uint64_t b)
{
    bool missing = false;
    const Coverage effective = layer.getEffectiveMaskCoverage(tile, nullptr, &missing);
    lastKey = effective.key;
    lastCoverage = effective.coverage;
    lastHash = effective.hash;
    sourceHashA = a;
    sourceHashB = b;
    cachedMask = nullptr;
    sparseArray = SparseTextureArray();
    if (!mask || !mask->valid(false))
        return true;
    const rux::TextureDesc& desc = mask->getDesc();
    const ChannelFormat format(desc);
    ChannelFormat reduced = format;
    reduced.bits = 8;
    reduced.components = 1;
    // A wider mask is reduced first: the frame composites with the reduction, so the
    // kept form is made from it.
    const bool wide = format.bits >= 9;
    if (wide && second && copy)
        copy(second, reduced, mask, format);
    rux::Texture* source = wide && second ? second : mask;
    // The kept form follows the layer's own coverage, not the effective one: the
    // compositor serves the kept mask in place of the pass's output, so it must hold the
    // same bytes; only blocks where the mask itself is 0 may be left out (a block hidden
    // by an ancestor still counts under a Replace group). For the same reason nothing is
    // block-compressed, and a partly covered mask is kept whole: a sparse array drawn
    // back whole differed from the mask by a step in some texels below its first chunk
    // row (retrySparsifyMasks can still make one from the plain copy).
    if (coverage.isEmpty()) {
        rux::TextureDesc black = desc;
        black.width = black.height = 1;
        black.format = rux::PIXEL_FORMAT_R8;
        black.sRGB = false;
        black.renderTarget = true;
        black.loadStore = false;
        const uint8_t zero = 0;
        rux::TextureData data;
        data.mips[0] = &zero;
        black.determinePitches(data);
        cachedMask = TextureResource::createFromData(black, {&data, 1}, 0, tile.toUDIMIndex());
    }
    if (!cachedMask && !sparseArray.getArrayTexture() && copy) {
        // A plain copy: the mask as it is at 8 bits or fewer, else its reduction to R8.
        rux::TextureDesc plain = source->getDesc();
        if (wide && source == mask) {
            plain.format = rux::PIXEL_FORMAT_R8;
            plain.sRGB = false;
        }
        plain.renderTarget = true;
        plain.loadStore = false;
        cachedMask = TextureResource::create(plain, nullptr, 0, tile.toUDIMIndex());
        if (cachedMask)
            copy(&cachedMask->getTexture(), source == mask ? (wide ? reduced : format) : reduced, source,
                 source == mask ? format : reduced);
    }
    return true;
}

bool LayerCacheMask::retrySparsifyMasks(const Layer& layer, const UDIMTile& tile)
{
    bool missing = false;
    const Coverage effective = layer.getEffectiveMaskCoverage(tile, nullptr, &missing);
    if (effective.coverage > lastCoverage || missing)
        Log::error("verifyMasksCacheEnd %s incoherent sparse coverage", layer.name.c_str());
    if (effective.key == lastKey && effective.hash == lastHash)
        return false;
    rux::Texture* cached = cachedMask ? &cachedMask->getTexture() : nullptr;
    if (cached && !(cached->getDesc().width == 1 && cached->getDesc().height == 1)) {
        lastKey = effective.key;
        lastCoverage = effective.coverage;
        lastHash = effective.hash;
        // The kept form follows the layer's own coverage (sparsifyCompressMaskCache).
        if (coverage.partial && (!LayerProject::perf[12] || coverage.coverage <= 0.5f)) {
            const rux::TextureDesc& desc = cached->getDesc();
            SmartReference<TextureResource> keep = cachedMask;  // released by sparsifyCachedMask
            sparsifyCachedMask(coverage, cached, desc.width % 64 == 0 && desc.height % 64 == 0);
            return true;
        }
        return false;
    }
    if (!cached && (coverage.partial || coverage.isEmpty()))
        Log::error("retrySparsifyMasks %s no available cached mask", layer.name.c_str());
    lastKey = effective.key;
    lastCoverage = effective.coverage;
    lastHash = effective.hash;
    return false;
}

// ---- The layer's cache operations ----

void Layer::clearMaskCache()
{
    maskCache.clear();
    for (const SmartReference<Layer>& child : colorChildren)
        child->clearMaskCache();
    for (const SmartReference<Layer>& child : maskChildren)
        child->clearMaskCache();
}

void Layer::cleanUpCaches()
{
    maskCache.clear();
    for (const SmartReference<Layer>& child : maskChildren)
        child->cleanUpCaches();
    for (const SmartReference<Layer>& child : colorChildren)
        child->cleanUpCaches();
}

void Layer::clearMaskCoverage()
{
    for (auto& [tile, entry] : maskCache) {
        entry.coverage.setFull();
        entry.coverage.key = 0;
        entry.pixelCoverage = 1.0f;
    }
    for (const SmartReference<Layer>& child : colorChildren)
        child->clearMaskCoverage();
    for (const SmartReference<Layer>& child : maskChildren)
        child->clearMaskCoverage();
}

void Layer::initMaskCoverage(const UDIMTile& tile) const
{
    maskCache.erase(tile);
    maskCache.try_emplace(tile).first->second.initMaskCoverage();
}

namespace {

// What a layer hands over across an undo step: its measured mask caches and its
// thumbnails, so the rows keep showing them until the next thumbnail pass.
struct LayerStasisPayload : SmartReferenceObject {
    std::map<UDIMTile, LayerCacheMask> maskCache;
    SmartReference<TextureResource> thumbnail;
    SmartReference<TextureResource> maskThumbnail;
};
using LayerStasisStorage = StasisLocker::StoragePayload<SmartReference<LayerStasisPayload>>;

void layerStasisMix(uint64_t& h, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        h = (h * 0x100000001b3ull) ^ ((value >> (8 * i)) & 0xFFu);
}

}  // namespace

uint64_t Layer::stasisPayloadToken() const
{
    const LayerProject* project = getProject();
    if (!project || !project->owner)
        return 0;
    uint64_t h = LayerCacheMask::kFnvBasis;
    layerStasisMix(h, uid);
    layerStasisMix(h, project->owner->id);
    return h;
}

void Layer::stasisGather()
{
    const uint64_t token = stasisPayloadToken();
    if (token != 0 && StasisLocker::isEnabled() && (!maskCache.empty() || thumbnail || maskThumbnail)) {
        SmartReference<LayerStasisPayload> payload(new LayerStasisPayload());
        payload->maskCache = std::move(maskCache);
        maskCache.clear();
        payload->thumbnail = thumbnail;
        payload->maskThumbnail = maskThumbnail;
        StasisLocker::storeUntyped(SmartReference<StasisLocker::Storage>(new LayerStasisStorage(payload)), token);
    }
    for (const SmartReference<Layer>& child : maskChildren)
        child->stasisGather();
    for (const SmartReference<Layer>& child : colorChildren)
        child->stasisGather();
}

void Layer::stasisRetrieve()
{
    const uint64_t token = stasisPayloadToken();
    if (token == 0 || !StasisLocker::isEnabled())
        return;
    const SmartReference<StasisLocker::Storage> stored = StasisLocker::retrieveUntyped(token, true);
    if (!stored)
        return;
    const auto* storage = dynamic_cast<const LayerStasisStorage*>(stored.get());
    if (!storage || !storage->value) {
        Log::error("Stasis::retrieve payload is of type %s, cannot cast to %s", stored->typeName(),
                   typeid(LayerStasisPayload).name());
        return;
    }
    maskCache = std::move(storage->value->maskCache);
    storage->value->maskCache.clear();
    if (storage->value->thumbnail)
        thumbnail = storage->value->thumbnail;
    if (storage->value->maskThumbnail)
        maskThumbnail = storage->value->maskThumbnail;
    // The payload was gathered from the layer before the step: a mask that reads back
    // differently must be measured again, never skipped by its old coverage.
    for (auto& [tile, entry] : maskCache) {
        if (entry.coverage.key == LayerCacheMask::kUnmeasuredKey || maskChildren.empty())
            continue;
        HashOptions options;
        options.channel = 0;
        options.tile = tile;
        options.withMasks = true;
        options.withSyncPoint = true;
        if (entry.coverage.key != getHash(options))
            entry.initMaskCoverage();
    }
}

bool Layer::renderSparseMask(const UDIMTile& tile, const LayerCacheMask::MaskCopy& copy, rux::Texture* mask,
                             rux::Texture* second, uint64_t a, uint64_t b) const
{
    initMaskCoverage(tile);
    return maskCache.at(tile).renderSparseMask(*this, tile, copy, mask, second, a, b);
}

LayerCacheMask::Coverage Layer::getEffectiveMaskCoverage(const UDIMTile& tile, const Layer* requester,
                                                          bool* missingEntry) const
{
    if (maskDisabled || isMaskChild())
        return cacheMaskFullCoverage(0);
    const auto entry = maskCache.find(tile);
    if (missingEntry && entry == maskCache.end())
        *missingEntry = true;
    LayerCacheMask::Coverage own = cacheMaskFullCoverage(0);
    if (entry != maskCache.end())
        own = entry->second.coverage;
    if (requester && isCarveGroup()) {
        // A carve group does not mask the first visible content below it when that is
        // the one asking.
        uint64_t firstContent = 0;
        for (const SmartReference<Layer>& child : colorChildren)
            if (child->visible && (child->effect || !child->colorChildren.empty())) {
                firstContent = child->uid;
                break;
            }
        if (firstContent == requester->uid)
            own = cacheMaskFullCoverage(0);
    }
    if (parent && parent->parent)
        return own & parent->getEffectiveMaskCoverage(tile, this, missingEntry);
    return own;
}

void Layer::verifyMasksCacheStart() const
{
    if (!visible)
        return;
    if (const LayerProject* owner = getProject())
        for (auto entry = maskCache.begin(); entry != maskCache.end();) {
            const std::vector<PaintingTile>& tiles = owner->getPaintingTiles();
            const bool painted = std::any_of(tiles.begin(), tiles.end(),
                                             [&](const PaintingTile& tile) { return tile.tile == entry->first; });
            entry = painted ? std::next(entry) : maskCache.erase(entry);
        }
    for (const SmartReference<Layer>& child : colorChildren)
        child->verifyMasksCacheStart();
    for (const SmartReference<Layer>& child : maskChildren)
        child->verifyMasksCacheStart();
}

void Layer::printMaskCoverage(bool effective) const
{
    for (const auto& [tile, entry] : maskCache) {
        if (!effective && !(tile == UDIMTile{}))
            continue;
        const LayerCacheMask::Coverage shown =
            effective ? getEffectiveMaskCoverage(tile, nullptr, nullptr) : entry.coverage;
        const std::string where = effective ? " tile " + tile.toString() + ", " : std::string();
        Log::info("Layer %s %s,%s coverage (%.2f pixel coverage):", name.c_str(), effective ? "effective" : "mask",
                  where.c_str(), double(entry.pixelCoverage));
        for (uint32_t row = 0; row < 16; ++row) {
            std::string line;
            for (uint32_t column = 0; column < 16; ++column)
                line += cacheMaskIsCovered(shown, row * 16 + column) ? "* " : ". ";
            Log::info("%s", line.c_str());
        }
    }
}

bool Layer::shouldUseSparseCompute(const UDIMTile& tile) const
{
    const auto entry = maskCache.find(tile);
    if (entry == maskCache.end())
        return false;
    if (!LayerProject::perf[8])
        return true;
    if (entry->second.pixelCoverage < 0.3f)
        return true;
    const LayerCacheMask::Coverage effective = getEffectiveMaskCoverage(tile, nullptr, nullptr);
    if (effective.isEmpty() || effective.isFull())
        return false;
    return !(effective.coverage > 0.5f && entry->second.pixelCoverage > 0.3f);
}

void Layer::getCachedTextures(const UDIMTile& tile, rux::Texture*& arrayOrMask, rux::Texture*& atlas) const
{
    arrayOrMask = nullptr;
    atlas = nullptr;
    const auto entry = maskCache.find(tile);
    if (entry == maskCache.end())
        return;
    const SparseTextureArray& sparse = entry->second.sparseArray;
    if (sparse.getArrayTexture() && sparse.getAtlas()) {
        arrayOrMask = &sparse.getArrayTexture()->getTexture();
        atlas = &sparse.getAtlas()->getTexture();
    } else if (entry->second.cachedMask) {
        arrayOrMask = &entry->second.cachedMask->getTexture();
    }
}

}  // namespace qorv
