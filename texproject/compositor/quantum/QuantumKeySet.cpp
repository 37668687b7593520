/*
 * Manages the state of key sets and of the tiles that own them: resetting them, handing textures
 * back to the compositor, telling whether a set can be drawn from and adding up its memory. A tile
 * keeps a key set per channel for live passes and working sets for the fitting. Rendered levels
 * are cached by their 8-bit sample value, and the end keys are looked up there when the samples
 * change. Clearing a tile with its owner also queues the project's channels, so that the next
 * render makes the keys again.
 */
#include "texproject/compositor/quantum/QuantumCompositor.h"

#include "geometry/ProjectVRAMDetails.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/quantum/QuantumCompression.h"

namespace qorv {

namespace {

// "Compositor Data" in the project's memory report.
constexpr uint32_t kQuantumVRAMCategory = 10;

}  // namespace

// Estimates the size from the description alone: 1024 x 1024 at 32 bits per texel is 4 MB, and a
// mip chain counts as a further third, about 5.33 MB.
float quantumTextureMegabytes(const TextureResource* texture)
{
    if (!texture)
        return 0.0f;
    const rux::TextureDesc& desc = texture->getDesc();
    // Widened before multiplying: 16384 x 16384 at 64 bits per texel is 2^34 bits, more than 32
    // bits can hold.
    uint64_t bytes = uint64_t(desc.width) * desc.height * rux::TextureDesc::getPixelFormatBitSize(desc.format) / 8;
    if (desc.mipLevels > 1)
        bytes = bytes * 4 / 3;
    return float(double(bytes) / (1024.0 * 1024.0));
}

QuantumCompositor::KeySet::KeySet()
{
    // There is no compositor yet, so nothing is recycled; this only sets the defaults, sample
    // values included.
    clear(true, nullptr);
}

QuantumCompositor::KeySet::~KeySet()
{
    cancelJobs();
}

// The first value takes the lowest byte: 0, 51, 102, 153, 204, 255 pack to 0xFFCC99663300. Six
// bytes fill 48 bits without overlap, so two packed words are equal only when all six values match
// in order.
uint64_t QuantumCompositor::KeySet::packSampleValues(const uint8_t values[6])
{
    uint64_t packed = 0;
    for (uint32_t i = 0; i < 6; ++i)
        packed |= uint64_t(values[i]) << (8 * i);
    return packed;
}

void QuantumCompositor::KeySet::setSampleValues(const uint8_t values[6])
{
    for (uint32_t i = 0; i < 6; ++i)
        sampleValues[i] = values[i];
    // The ends are samples 0 and 5. A level not yet rendered is null in the cache, and complete()
    // then reports the set as unfinished.
    keys[0].image = levelCache[sampleValues[0]];
    keys[1].image = levelCache[sampleValues[5]];
    // The old measure belongs to the previous sample values.
    errorData = QCErrorData();
}

void QuantumCompositor::KeySet::resetSampleValues(QuantumCompositor* compositor)
{
    for (uint32_t i = 0; i < 6; ++i)
        sampleValues[i] = kDefaultSamples[i];
    converged = false;
    triedSampleValues.clear();
    clearLevelCache(compositor);
    // A negative figure means nothing has been measured, while the large ones below let a real
    // measure compare as better.
    initialBadness = -1.0f;
    bestBadness = 9999999.0f;
    linearBadness = 9999999.0f;
    piecewiseBadness = 999999.0f;
    rgbaBadness = 9999999.0f;
}

// With a compositor each level is offered for reuse before the reference is dropped; with null the
// references are simply released.
void QuantumCompositor::KeySet::clearLevelCache(QuantumCompositor* compositor)
{
    for (SmartReference<TextureResource>& level : levelCache) {
        if (compositor)
            compositor->recycle(level);
        level = nullptr;
    }
}

// Without resetSamples the sample values, the tried list and the level cache stay. The function
// itself does not touch the hashes or curveMode: emptied keys make complete() false, which is what
// lets renderKeyChannel see the set as stale.
void QuantumCompositor::KeySet::clear(bool resetSamples, QuantumCompositor* compositor)
{
    // Has to come before the loop, while the set still refers to the textures to be handed back.
    if (compositor)
        compositor->recycleKeyset(*this);
    for (uint32_t i = 0; i < 3; ++i) {
        keys[i] = Key();
        keyBlue[i] = nullptr;
        curves[i] = nullptr;
        curveBlue[i] = nullptr;
        alphaKeys[i] = Key();
        alphaKeyBlue[i] = nullptr;
    }
    cancelJobs();
    noiseReference = nullptr;
    noiseReferenceAlpha = nullptr;
    lowerCache = nullptr;
    transparentKey = nullptr;
    groupBacking = nullptr;
    nothingBelow = false;
    // Must be dropped with the keys: while it is set, renderKeyChannel does not remake an
    // incomplete set whose hashes still match.
    needsCurves = false;
    finalized = false;
    if (resetSamples)
        resetSampleValues(compositor);
}

// Tells whether the textures that curveMode needs are present. Mask passes blend only the two
// ends, so key 2 is required outside mask mode only; a null compositor counts as not masked.
// Linear stops there, the other modes need all three curve images, and PiecewiseAlpha outside mask
// mode also needs its three alpha keys.
bool QuantumCompositor::KeySet::complete(const QuantumCompositor* compositor) const
{
    const bool masked = compositor && compositor->maskMode;
    if (!keys[0].image || !keys[1].image)
        return false;
    if (!masked && !keys[2].image)
        return false;
    if (curveMode == Linear)
        return true;
    if (curveMode == PiecewiseAlpha && !masked)
        for (const Key& alphaKey : alphaKeys)
            if (!alphaKey.image)
                return false;
    return curves[0] && curves[1] && curves[2];
}

// Maps the stored bytes to 0..1, so 51 becomes 0.2 and 255 becomes 1.
void QuantumCompositor::KeySet::getValsAsFloats(float out[6]) const
{
    for (uint32_t i = 0; i < 6; ++i)
        out[i] = float(sampleValues[i]) / 255.0f;
}

void QuantumCompositor::KeySet::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details)
        return;
    const auto count = [details](const SmartReference<TextureResource>& texture) {
        if (texture)
            details->countTexture(&texture->getTexture(), kQuantumVRAMCategory, true);
    };
    count(spareImage);
    for (uint32_t i = 0; i < 3; ++i) {
        count(keys[i].image);
        count(curves[i]);
        count(keyBlue[i]);
        count(curveBlue[i]);
        count(alphaKeys[i].image);
    }
    for (const SmartReference<TextureResource>& level : levelCache)
        count(level);
    count(noiseReference);
    count(noiseReferenceAlpha);
    // This implementation's own: the fourth middle level, the stack below the layer and
    // the transparent key over a translucent one.
    if (lowerCache != keys[2].image)
        count(lowerCache);
    count(transparentKey);
    count(groupBacking);
}

float QuantumCompositor::KeySet::getVRAMUsage() const
{
    float total = quantumTextureMegabytes(spareImage.get());
    for (uint32_t i = 0; i < 3; ++i) {
        total += quantumTextureMegabytes(keys[i].image.get());
        total += quantumTextureMegabytes(curves[i].get());
        total += quantumTextureMegabytes(keyBlue[i].get());
        total += quantumTextureMegabytes(curveBlue[i].get());
        total += quantumTextureMegabytes(alphaKeys[i].image.get());
        total += quantumTextureMegabytes(alphaKeyBlue[i].get());
    }
    for (const SmartReference<TextureResource>& level : levelCache)
        total += quantumTextureMegabytes(level.get());
    total += quantumTextureMegabytes(lowerCache.get());
    total += quantumTextureMegabytes(transparentKey.get());
    total += quantumTextureMegabytes(groupBacking.get());
    return total;
}

QuantumCompositor::QuantumTileData::QuantumTileData(QuantumCompositor* owner, const UDIMTile& tile, uint32_t width,
                                                    uint32_t height)
    : width(width), height(height), compositor(owner), tile(tile)
{
}

QuantumCompositor::QuantumTileData::~QuantumTileData()
{
    for (KeySet& keySet : keySets)
        keySet.cancelJobs();
}

// Jobs are cancelled before the textures are handed back, so that no compression is left pending
// on a texture given out again. Without an owner the per-channel sets keep their textures and
// nothing is queued; the working sets go either way.
void QuantumCompositor::QuantumTileData::clearPairs(QuantumCompositor* owner)
{
    for (KeySet& keySet : keySets) {
        keySet.cancelJobs();
        if (owner)
            owner->recycleKeyset(keySet);
    }
    for (auto& working : workingKeySets) {
        working.second.cancelJobs();
        if (owner)
            owner->recycleKeyset(working.second);
    }
    workingKeySets.clear();
    if (!owner)
        return;
    owner->excludedChannels = ChannelBitmask(0);
    if (LayerProject* project = owner->getProject())
        owner->queueChannels(project->channels);
}

PaintingTile QuantumCompositor::QuantumTileData::getPaintingTile(bool small) const
{
    LayerProject* project = compositor ? compositor->getProject() : nullptr;
    const PaintingTile* painting = project ? LayerUtil::getPaintingTileForUDIM(project, tile) : nullptr;
    PaintingTileDesc desc;
    desc.tile = tile;
    // Works on a copy, so the changes below do not reach the project's own tile. A tile the
    // project does not list gets a fresh description instead.
    PaintingTile result =
        painting ? *painting
                 : PaintingTile(desc, project && project->options.tmode == LayerProject::kTileModeUDIM, project);
    // Inactive tiles are not composited, and a key render needs a result whatever the tile's own
    // state.
    result.active = true;
    // The small form is the 256 x 256 size at which sample values are fitted.
    result.width = small ? 256 : width;
    result.height = small ? 256 : height;
    return result;
}

// Only records the size and reports a change. Keys of the old size are not dropped here: width and
// height are mixed into keyStackHash, so the next render finds them stale.
bool QuantumCompositor::QuantumTileData::checkResize(uint32_t newWidth, uint32_t newHeight)
{
    if (newWidth == width && newHeight == height)
        return false;
    width = newWidth;
    height = newHeight;
    return true;
}

} // namespace qorv
