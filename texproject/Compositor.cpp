/*
 * Tracks which channels and tiles still have to be rendered by comparing the content version last
 * synced for a channel, kept in mSynced, with the project's current one. Work reaches mDirty and
 * mTiles through gather, which replaces both, through gatherCustom, or step by step through
 * clearTilesNeeded and the queue methods. render then takes mDirty, marks those channels as synced
 * and empties it. The single-item entry points draw nothing here, so pixels come only from a
 * derived class that overrides them.
 */
#include "texproject/Compositor.h"

#include "core/PrintfFormat.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <cstdarg>
#include <cstdio>

namespace qorv {

namespace {

std::string formatString(const char* fmt, ...) QORV_PRINTF_FORMAT(1, 2);
std::string formatString(const char* fmt, ...)
{
    // vsnprintf stops at the buffer size, so a longer line is cut to 199 characters and still ends
    // with its terminator.
    char line[200];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    return line;
}

}  // namespace

namespace {

// The function-local static is ready on first use, so setFactory also works from another file's
// start-up initialiser.
Compositor::Factory& compositorFactorySlot()
{
    static Compositor::Factory sFactory = nullptr;
    return sFactory;
}

}  // namespace

// Only compositors created afterwards are affected; passing null makes create use the base class
// again.
void Compositor::setFactory(Factory factory) { compositorFactorySlot() = factory; }

// A factory can decline a type by returning null, so the caller gets a compositor either way.
SmartReference<Compositor> Compositor::create(LayerProject* project, uint32_t type)
{
    if (Factory factory = compositorFactorySlot()) {
        SmartReference<Compositor> made = factory(project, type);
        if (made)
            return made;
    }
    return SmartReference<Compositor>(new Compositor(project, type));
}

// The all-ones start matters because the member default of 0 would match a content version of 0,
// and gather would then skip a channel that was never drawn.
Compositor::Compositor(LayerProject* project, uint32_t type) : mProject(project), mType(type)
{
    // A new compositor has rendered nothing yet.
    for (uint64_t& synced : mSynced)
        synced = ~uint64_t(0);
}

void Compositor::allTiles()
{
    mTiles.clear();
    for (const PaintingTile& tile : mProject->getPaintingTiles())
        mTiles.insert(tile.tile);
    // With no painting tiles one default tile stands in, so a dirty gather never ends with an
    // empty tile set.
    if (mTiles.empty())
        mTiles.insert(UDIMTile{});
}

// The result replaces mDirty and mTiles, dropping whatever was queued before. mSynced is left
// alone, so asking again before render or syncHashes reports the same changed channels.
ChannelBitmask Compositor::gather(ChannelBitmask channels, bool full, uint32_t level)
{
    record(formatString("gather 0x%x full=%d level=%u", channels.word(), full ? 1 : 0, level));
    mLevel = level;
    ChannelBitmask dirty;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (channels.has(c) && (full || mSynced[c] != mProject->getContentVersion(c)))
            dirty.set(c);
    // A bump merged into the normals needs the Normal composite it tilts, and a new
    // Normal composite needs the bump again.
    constexpr uint32_t kNormalAndBump = (1u << 1) | (1u << 12);
    // Only asked channels are added: with 0x1003 asked and just channel 12 changed, 0x1000 grows
    // to 0x1002, but with 0x1001 asked it stays 0x1000.
    if (mProject->options.useb2n && (dirty.word() & kNormalAndBump))
        dirty = ChannelBitmask(dirty.word() | (channels.word() & kNormalAndBump));
    mDirty = dirty;
    mTiles.clear();
    if (dirty.word())
        allTiles();
    return dirty;
}

// mDirty is not reduced, so channels already gathered still go into the next render.
void Compositor::syncHashes(ChannelBitmask channels)
{
    record(formatString("syncHashes 0x%x", channels.word()));
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (channels.has(c))
            mSynced[c] = mProject->getContentVersion(c);
}

// This only forgets the versions; a later gather or queueChannels has to put the channels into
// mDirty.
void Compositor::overrideChannelHashes(ChannelBitmask changed)
{
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (changed.has(c))
            mSynced[c] = kNeverRendered;
}

ChannelBitmask Compositor::render(const TextureResourceSet* target, const Config& config)
{
    record(formatString("render 0x%x target=%d flags=0x%x interactive=%u", mDirty.word(), target ? 1 : 0,
                        config.flags, unsigned(config.interactive)));
    // The copy is needed because mDirty is emptied before the return. Versions are read now rather
    // than at gather, so a change made in between counts as rendered.
    const ChannelBitmask rendered = mDirty;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (rendered.has(c))
            mSynced[c] = mProject->getContentVersion(c);
    // A second render without new work returns an empty mask. mTiles stays, so getGatheredTiles
    // still answers after the render.
    mDirty = ChannelBitmask();
    return rendered;
}

void Compositor::renderLayer(const std::vector<UDIMTile>& tiles, int32_t channel, uint64_t layerId,
                             const Config& config)
{
    // The cast makes the argument match %llu on platforms where uint64_t is unsigned long.
    record(formatString("renderLayer tiles=%zu channel=%d layer=%llu flags=0x%x", tiles.size(), channel,
                        (unsigned long long)layerId, config.flags));
}

void Compositor::renderMask(const std::vector<UDIMTile>& tiles, uint64_t layerId, const Config& config)
{
    record(formatString("renderMask tiles=%zu layer=%llu flags=0x%x", tiles.size(), (unsigned long long)layerId,
                        config.flags));
}

// The false return tells the caller that result still holds whatever it held before the call.
bool Compositor::renderMask(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                            Layer& layer, const Config& config)
{
    (void)result;
    record(formatString("renderMask tiles=%zu layer=%llu flags=0x%x", tiles.size(),
                        (unsigned long long)layer.uid, config.flags));
    return false;
}

bool Compositor::renderLayer(const std::vector<PaintingTile>& tiles, const TextureResourceSet*,
                             SmartReference<TextureResourceSet>&, Layer& layer, uint32_t channel, const Config& config)
{
    record(formatString("renderLayer tiles=%zu channel=%u layer=%llu flags=0x%x", tiles.size(), channel,
                        (unsigned long long)layer.uid, config.flags));
    return false;
}

bool Compositor::renderEffect(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>&,
                              const Layer& owner, const LayerEffect&, uint32_t channel, const Config& config)
{
    record(formatString("renderEffect tiles=%zu channel=%u layer=%llu flags=0x%x", tiles.size(), channel,
                        (unsigned long long)owner.uid, config.flags));
    return false;
}

void Compositor::maskTextureToUVArea(rux::Texture*, const UDIMTile&, const vec4&) const {}

void Compositor::renderThumb(uint64_t layerId, int32_t channel, const Config& config)
{
    record(formatString("renderThumb layer=%llu channel=%d flags=0x%x", (unsigned long long)layerId, channel,
                        config.flags));
}

// Being const, this cannot append to calls, so unlike the other render calls it leaves no line
// there.
bool Compositor::renderPreview(rux::Texture*, const rux::Texture*, bool) const
{
    return false;
}

void Compositor::renderMissingInputMaps() { record("renderMissingInputMaps"); }

void Compositor::fillAverageColors(ChannelBitmask channels)
{
    record(formatString("fillAverageColors 0x%x", channels.word()));
}

void Compositor::clearCaches() { record("clearCaches"); }

void Compositor::garbageCollect() { record("garbageCollect"); }

// Starts a fresh queue: tiles and channels go together, while the level stays as gather or
// gatherCustom last set it.
void Compositor::clearTilesNeeded()
{
    record("clearTilesNeeded");
    mTiles.clear();
    mDirty = ChannelBitmask();
}

// allTiles clears first, so this replaces tiles queued earlier instead of adding to them.
void Compositor::queueAllTiles()
{
    record("queueAllTiles");
    allTiles();
}

// Merges into the queue, and the set drops duplicates: two queued tiles plus two more with one in
// common make three.
void Compositor::queueTiles(const std::set<UDIMTile>& tiles)
{
    record(formatString("queueTiles %zu", tiles.size()));
    mTiles.insert(tiles.begin(), tiles.end());
}

// Neither mSynced nor the project's options are consulted. Unlike in gather, the partner is added
// even when it was not asked for, so 0x2 with pairNormalBump becomes 0x1002.
void Compositor::gatherCustom(ChannelBitmask channels, const std::set<UDIMTile>& tiles, bool pairNormalBump,
                              uint32_t level)
{
    record(formatString("gatherCustom 0x%x tiles=%zu", channels.word(), tiles.size()));
    constexpr uint32_t kNormalAndBump = (1u << 1) | (1u << 12);
    uint32_t word = channels.word();
    if (pairNormalBump && (word & kNormalAndBump))
        word |= kNormalAndBump;
    // Channels add to those already dirty, whereas the tile list and the level replace the earlier
    // ones.
    mDirty = ChannelBitmask(mDirty.word() | word);
    mTiles = tiles;
    mLevel = level;
}

// Adds to mDirty without clearing it and does not pair Normal with Bump; a caller that needs both
// has to queue both.
void Compositor::queueChannels(ChannelBitmask channels)
{
    record(formatString("queueChannels 0x%x", channels.word()));
    // Queued channels this compositor already rendered as they are need no render.
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (channels.has(c) && mSynced[c] != mProject->getContentVersion(c))
            mDirty.set(c);
}

}  // namespace qorv
