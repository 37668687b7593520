// The transfer tool's stacks captured through the texture project's compositor: the
// paint layer the tool paints asks whether to hand over its channel and then copies its
// pass input (what lies under it) or its result into the tool's sets, its mask into the
// tool's target masks.

#include "paint/transfer/TransferPaintTool.h"

#include "geometry/ProjectVRAMDetails.h"

#include "image/Image.h"
#include "image/compression/TextureCompressor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "paint/LayerPainter.h"
#include "paint/transfer/TransferMergePass.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

// Shared by the static entry points needCopyTarget, inFullSizeScope and copyChannelToPaintBuffer,
// which take no tool and act on this one. The pointer owns nothing. composite() swaps it for the
// length of its hook, and the destructor clears it if it still names the dying tool.
TransferPaintTool* sActiveTransferTool = nullptr;

// The mask as the chunks of a 16 x 16 grid it covers; null when it covers every chunk or
// its sides are no multiples of the grid.
std::shared_ptr<SparseTextureArray> transferMaskAsChunks(rux::Texture& mask)
{
    constexpr uint32_t kGrid = 16;
    const uint32_t width = mask.getDesc().width, height = mask.getDesc().height;
    // Chunks must all be the same whole size. A 4096 x 4096 mask gives chunks of 256 texels, while
    // a side of 1000 leaves 1000 % 16 = 8 over and returns null, so captureTargetMask keeps the
    // mask as one texture instead.
    if (width == 0 || height == 0 || width % kGrid != 0 || height % kGrid != 0)
        return nullptr;
    // 0 exactly where every texel of the chunk is 0; its rows run from the last chunk row.
    const SmartReference<Image> map = getSparseChunkMap(&mask, width / kGrid, height / kGrid);
    // The size test guards the raw reads below: 16 x 16 values of 4 bytes need 1024 bytes.
    if (!map || map->getWidth() != kGrid || map->getHeight() != kGrid || !map->getData() ||
        map->getDataSize() < kGrid * kGrid * sizeof(uint32_t))
        return nullptr;
    uint8_t covered[kGrid * kGrid];
    bool partial = false;
    for (uint32_t row = 0; row < kGrid; ++row)
        for (uint32_t column = 0; column < kGrid; ++column) {
            uint32_t value = 0;
            // Turns the map's row order round. Row 0 of the coverage reads map row 15, from byte
            // 15 * 16 * 4 = 960, and row 15 reads from byte 0. Without this the chunks would be
            // picked from the vertically mirrored places. The copy through memcpy asks no
            // alignment of the image data.
            std::memcpy(&value, map->getData() + ((kGrid - 1 - row) * kGrid + column) * sizeof(uint32_t),
                        sizeof(value));
            covered[row * kGrid + column] = value != 0 ? 1 : 0;
            partial = partial || value == 0;
        }
    // With no empty chunk there is nothing to leave out, so the caller stores the whole mask.
    if (!partial)
        return nullptr;
    auto chunks = std::make_shared<SparseTextureArray>();
    // In the mask's own format: chunk arrays are drawn into, which block formats refuse.
    chunks->fromMask(&mask, covered, uint16_t(kGrid), uint16_t(kGrid), SparseTextureArray::kKeepFormat);
    return chunks->getArrayTexture() && chunks->getAtlas() ? chunks : nullptr;
}

// A texture of the description for a capture: one level, linear, tagged as the first
// tile (the captures are kept by tile, not by tag).
SmartReference<TextureResource> transferCaptureTexture(rux::TextureDesc desc, uint8_t format)
{
    desc.format = format;
    desc.mipLevels = 1;
    desc.sRGB = false;
    desc.loadStore = false;
    // A block-compressed texture cannot be a render target, so the flag follows the format asked
    // for. Such a texture is filled by the compressor, the others by a drawn or plain copy.
    desc.renderTarget = !rux::pixelFormatIsBlockCompressed(format);
    return TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
}

}  // namespace

TransferPaintTool::TransferPaintTool()
{
    initMergeShaders(mMergeShaders);
    initCopyShaders(mCopyShaders);
}

void TransferPaintTool::initMergeShaders(ShaderPile& pile)
{
    pile.setShaderPath("data/shader/paint/transfercopycomposite.vert", "data/shader/paint/transfercopycomposite.frag");
    pile.addDefine("INIT_MERGE");
    pile.addDefine("LAYER_MASK");
    pile.addDefine("SPARSE_LAYER_MASK");
    // One define for each entry of mLayerBlendBits, with the entry's index as its value, so the
    // number of blend modes here follows that array's size.
    for (uint32_t mode = 0; mode < mLayerBlendBits.size(); ++mode)
        pile.addDefine("LAYER_BLEND", std::to_string(mode).c_str());
    pile.addDefine("LAYER_VALUE_ALPHA");
    pile.addDefine("SMUDGE_MERGE");
    pile.addDefine("CURRENT_LAYER");
}

void TransferPaintTool::initCopyShaders(ShaderPile& pile)
{
    pile.setShaderPath("data/shader/paint/transfercopycomposite.vert", "data/shader/paint/transfercopycomposite.frag");
    pile.addDefine("TRANSFERPAINTTOOL_COMPOSITE");
    pile.addDefine("DEST_BORDERS");
}

TransferPaintTool::TransferPaintTool(TransferPaintTool&&) noexcept = default;
TransferPaintTool& TransferPaintTool::operator=(TransferPaintTool&&) noexcept = default;

TransferPaintTool::~TransferPaintTool()
{
    // Only a tool that is itself active clears the pointer; destroying any other tool leaves the
    // one in hand in place.
    if (sActiveTransferTool == this)
        sActiveTransferTool = nullptr;
}

TransferPaintTool* TransferPaintTool::getActiveTransferTool() { return sActiveTransferTool; }

void TransferPaintTool::setActiveTransferTool(TransferPaintTool* tool) { sActiveTransferTool = tool; }

// Answers whether the effect now being rendered should hand its channel to the active tool.
// Thumbnail and live renders are refused for every channel, renders without sparse data for every
// channel but 0. The rest holds only while composite() has mCompositing set, for a channel and
// tile of the stroke, and for the very effect the stroke paints.
bool TransferPaintTool::needCopyTarget(uint32_t renderFlags, const LayerProject* project, const PaintingTile& tile,
                                       uint32_t channel, const EffectRasterized* effect)
{
    if (!project || (renderFlags & (kRenderThumbnail | kRenderLive)) != 0 ||
        (channel != 0 && (renderFlags & kRenderNoSparse) != 0))
        return false;
    const TransferPaintTool* tool = getActiveTransferTool();
    // A usampP of 0 counts as 1. The channel's range is tested before the shift, which would be
    // undefined for a channel of 32 or more. With mStrokeChannels 0x10002, channels 1 and 16 pass
    // and channel 3 does not.
    return tool && tool->mSelectFrom == kSelectFromAllLayers && tool->mCompositing &&
           std::max(project->options.usampP, 1u) == 1 && channel < kChannelCount &&
           ((tool->mStrokeChannels >> channel) & 1u) != 0 && tool->mStrokeTiles.count(tile.tile) != 0 && effect &&
           effect == tool->mStrokeTarget;
}

// Either the project's own scope flag or the active tool's recomposite flag is enough, but a null
// project gives false whatever the tool says. copyChannelToPaintBuffer picks between the two
// families of sets by this answer.
bool TransferPaintTool::inFullSizeScope(const LayerProject* project)
{
    const TransferPaintTool* tool = getActiveTransferTool();
    return project && (project->linkedMeshes.fullSizeScope || (tool && tool->mFullSizeRecomposite));
}

// Chooses the format a mask is kept in, which also decides how captureTargetMask fills it. BC4
// stores blocks of 4 x 4 texels, so both sides must be multiples of 4. With compression on, a
// 16-bit mask of 1024 x 1024 becomes BC4; one 1022 wide (1022 % 4 = 2) becomes R8; an 8-bit one of
// that width keeps its format and is copied as it is.
uint8_t TransferPaintTool::targetMaskFormat(const rux::TextureDesc& mask, bool compress)
{
    if (compress && mask.width > 0 && mask.height > 0 && mask.width % 4 == 0 && mask.height % 4 == 0)
        return rux::PIXEL_FORMAT_BC4;
    if (ChannelFormat(mask).bits > 8)
        return rux::PIXEL_FORMAT_R8;
    return mask.format;
}

// Keeps a tile's mask in one of two forms: as chunks where some are empty, otherwise as a single
// texture, with the page table beside either one. A step that fails leaves its member null and
// never stops the capture, so the caller has to test the result with empty(). An invalid mask
// gives an empty result even if a page table was passed.
TransferPaintTool::TargetMaskData TransferPaintTool::captureTargetMask(rux::Texture& mask, const rux::Texture* sparse)
{
    TargetMaskData captured;
    if (!mask.valid(false))
        return captured;
    if (sparse && sparse->valid(false)) {
        // Its own description: a page table is copied as it is, never converted.
        captured.sparse = TextureResource::create(sparse->getDesc(), SmartReference<Image>(), 0, 1001);
        if (captured.sparse)
            LayerPaintSupport::copyTextureToTexture(const_cast<rux::Texture*>(sparse), &captured.sparse->getTexture());
    }
    captured.chunks = transferMaskAsChunks(mask);
    // Chunks stand in for the whole mask, so captured.mask stays null here. Code that reads a
    // TargetMaskData must look at both members.
    if (captured.chunks)
        return captured;
    const uint8_t format = targetMaskFormat(mask.getDesc(), LayerProject::perf[3] != 0);
    SmartReference<TextureResource> kept = transferCaptureTexture(mask.getDesc(), format);
    if (!kept)
        return captured;
    // Creating the texture does not fill it. It is handed over only once a copy has reported
    // success, so that a mask with undefined contents is never stored.
    bool filled = false;
    if (format == rux::PIXEL_FORMAT_BC4) {
        // Made at the first mask that needs it and kept for the next ones. release() drops it, and
        // a later capture makes it again.
        if (!mCompressor)
            mCompressor = std::make_unique<TextureCompressor>();
        TextureCompressor::Location to, from;
        to.texture = &kept->getTexture();
        from.texture = &mask;
        filled = mCompressor->compressBC4(to, from);
    } else if (format != mask.getDesc().format) {
        // Drawn, rounding each value to the nearest of the narrower format's steps.
        if (!mCopyPass)
            mCopyPass = std::make_unique<TransferMergePass>(programTypeCode());
        filled = mCopyPass->copy(kept->getTexture(), mask);
    } else {
        LayerPaintSupport::copyTextureToTexture(&mask, &kept->getTexture());
        filled = true;
    }
    if (filled)
        captured.mask = kept;
    return captured;
}

// Receives a channel from the compositor and lays it in the active tool's texture for that tile:
// the under-stack set in full size scope, the stack set otherwise. The effect is not looked at
// here; needCopyTarget is what compares it with the stroke's target. Where the chosen set has no
// texture for the tile, nothing is copied or recorded.
void TransferPaintTool::copyChannelToPaintBuffer(LayerProject* project, const EffectRasterized* effect,
                                                 const CopySource& source)
{
    (void)effect;
    TransferPaintTool* tool = getActiveTransferTool();
    if (!tool || !project || !source.texture || !source.texture->valid(false) || source.channel >= kChannelCount)
        return;
    const bool fullSize = inFullSizeScope(project);
    TextureResource* destination = fullSize ? tool->getChannelUnderStackTexture(source.channel, source.tile)
                                            : tool->getChannelStackTexture(source.channel, source.tile);
    if (!destination)
        return;
    if (!tool->mCopyPass)
        tool->mCopyPass = std::make_unique<TransferMergePass>(tool->programTypeCode());
    // The copy is drawn, so the source may differ in format from the 16-bit linear destination. On
    // failure the function leaves before the padding and before the record, so copied() does not
    // report this channel and tile for it.
    if (!tool->mCopyPass->copy(destination->getTexture(), *source.texture))
        return;
    // The stroke samples the stack with filtering at the islands' edges, as a display does.
    LayerUtil::padTextureBeyondUVIslands(destination, project, source.tile);
    tool->mCopied.push_back({source.channel, source.tile, fullSize});
    // The mask belongs to the tile and not to the channel, so the first channel that captures it
    // serves the later ones. An empty capture is not stored, which lets the next channel of the
    // tile try again.
    if (!fullSize || !source.mask || tool->mTargetMasks.count(source.tile) != 0)
        return;
    TargetMaskData captured = tool->captureTargetMask(const_cast<rux::Texture&>(*source.mask), source.sparseMask);
    if (!captured.empty())
        tool->mTargetMasks[source.tile] = std::move(captured);
}

// Brings each channel's set in line with the wanted tiles. Textures that still fit are carried
// over with their contents, the others are created, and channels outside the mask lose their set.
// Only created textures are reported in newEntries, because only those still need filling.
void TransferPaintTool::initializeChannelSets(const LayerProject& project, const std::vector<PaintingTile>& tiles,
                                              uint32_t channels,
                                              std::array<SmartReference<TextureResourceSet>, 24>& sets,
                                              std::array<int32_t, 2>& shape, ChannelTiles* newEntries)
{
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        SmartReference<TextureResourceSet>& set = sets[c];
        if (((channels >> c) & 1u) == 0) {
            set = SmartReference<TextureResourceSet>();
            continue;
        }
        std::vector<SetEntry> wanted, existing;
        if (set)
            for (const SmartReference<TextureResource>& texture : set->getEntries())
                if (texture)
                    existing.push_back({PaintingTileDesc::tileFromUDIMIndex(texture->getTile()),
                                        texture->getDesc().width, texture->getDesc().height});
        TextureResourceSet::TextureList list;
        bool made = false;
        for (const PaintingTile& tile : tiles) {
            rux::TextureDesc desc = project.getChannelTextureDesc(int32_t(c), tile.tile, LayerProject::kUsePaint);
            ChannelFormat format(desc);
            // The sets hold 16 bits a component without a transfer curve, whatever the channel
            // itself uses: an 8-bit sRGB channel still gets a 16-bit linear texture. The render
            // target flag is needed because copyChannelToPaintBuffer draws into these textures.
            format.bits = 16;
            format.srgb = false;
            format.perceptual = false;
            desc.format = format.getPixelFormat();
            desc.sRGB = false;
            desc.mipLevels = 1;
            desc.renderTarget = true;
            desc.loadStore = false;
            wanted.push_back({tile.tile, desc.width, desc.height});
            TextureResource* have = set ? set->at(tile.tile) : nullptr;
            // Size and format must both match. A tile that went from 2048 to 4096 gets a new
            // texture and a place in newEntries; an unchanged one keeps its pixels and is not
            // filled again.
            if (have && have->getDesc().width == desc.width && have->getDesc().height == desc.height &&
                have->getDesc().format == desc.format) {
                list.push_back(SmartReference<TextureResource>(have));
                continue;
            }
            list.push_back(TextureResource::create(desc, SmartReference<Image>(), 0, tile.tile.toUDIMIndex()));
            made = true;
            if (!list.back())
                break;
            if (newEntries)
                newEntries->emplace_back(c, tile.tile);
        }
        // One failed texture costs the channel its whole set, so no set has a hole. Tiles of this
        // channel made before the failure may already be in newEntries; copyTargetToStack and
        // composite then find no stack texture and return false.
        if (!list.empty() && !list.back()) {
            set = SmartReference<TextureResourceSet>();
            continue;
        }
        // A texture made anew goes into a new set, even where the count matches.
        if (made || !set || channelSetNeedsReplacing(&existing, wanted))
            set = TextureResourceSet::create(list);
    }
    // The shape comes from the first channel in the mask that has a filled set. It stays {-1, -1}
    // when there is none.
    shape = {-1, -1};
    for (uint32_t c = 0; c < kChannelCount; ++c)
        if (((channels >> c) & 1u) && sets[c] && !sets[c]->getEntries().empty()) {
            shape = {sets[c]->getRows(), sets[c]->getColumns()};
            break;
        }
}

void TransferPaintTool::initializeChannelUnderStackSets()
{
    const LayerProject* project = LayerPainter::engine().targetProject();
    std::set<UDIMTile> active;
    uint32_t channels = 0;
    getActiveChannelsAndTiles(active, channels);
    std::vector<PaintingTile> tiles;
    // Without a project the tile list stays empty, and the overload called below then frees the
    // under-stack data.
    if (project)
        for (const PaintingTile& tile : project->getPaintingTiles())
            if (active.count(tile.tile))
                tiles.push_back(tile);
    const LayerPainter& engine = LayerPainter::engine();
    initializeChannelUnderStackSets(project, mStrokeTarget || engine.getTarget(), engine.getTargetOwner(), tiles,
                                    channels);
}

void TransferPaintTool::initializeChannelUnderStackSets(const LayerProject* project, bool hasTarget,
                                                        const Layer* layer, const std::vector<PaintingTile>& tiles,
                                                        uint32_t channels)
{
    // Under-stacks exist only while usampP is above 1. At 0 or 1 they are freed, and it is
    // updateChannelSets that fills the new stack textures directly.
    if (!project || !hasTarget || std::max(project->options.usampP, 1u) == 1) {
        deleteLowResViewportData();
        return;
    }
    initializeChannelSets(*project, tiles, channels, mUnderStackSets, mUnderStackShape);
    if (layer && layer->maskEffect && !layer->maskChildren.empty()) {
        // Masks of tiles no longer wanted are dropped while iterating. erase returns the following
        // iterator, so the loop header must not advance it as well.
        for (auto it = mTargetMasks.begin(); it != mTargetMasks.end();)
            it = std::any_of(tiles.begin(), tiles.end(), [&](const PaintingTile& t) { return t.tile == it->first; })
                     ? std::next(it)
                     : mTargetMasks.erase(it);
    } else {
        mTargetMasks.clear();
    }
}

// Readies all the stroke reads from, in an order that matters: the stack textures must exist
// before they can be filled, and the composite textures take their description from them. Without
// a project or a stroke target nothing changes.
void TransferPaintTool::updateChannelSets()
{
    LayerProject* project = LayerPainter::engine().targetProject();
    if (!project || !mStrokeTarget)
        return;
    createStrokeAlphaChannelSet();
    std::vector<PaintingTile> tiles;
    // The list grows with the stroke. If it touched tile 1001 before and now reaches 1002, the
    // textures of 1001 are reused and only those of 1002 are made and filled, so repeated calls
    // stay cheap.
    for (const PaintingTile& tile : project->getPaintingTiles())
        if (mStrokeTouchedTiles.count(tile.tile))
            tiles.push_back(tile);
    ChannelTiles made;
    initializeChannelSets(*project, tiles, mStrokeChannels, mStackSets, mStackShape, &made);
    if (std::max(project->options.usampP, 1u) == 1)
        for (const auto& [channel, tile] : made) {
            if (mSelectFrom == kSelectFromCurrentLayer)
                copyTargetToStack(*project, channel, tile);
            else if (mSelectFrom == kSelectFromAllLayers)
                composite(*project, mStrokeTarget, channel, tile);
        }
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        if (((mStrokeChannels >> c) & 1u) == 0) {
            destroyChannelCompositeTextures(c);
            continue;
        }
        const SmartReference<TextureResourceSet>& set = mStackSets[c];
        if (!set || set->getEntries().empty() || !set->getEntries().front())
            continue;
        // One description serves the whole channel, taken from the first entry even where other
        // tiles have another size.
        rux::TextureDesc desc = set->getEntries().front()->getDesc();
        setTexturesSize(desc, true);
        updateChannelCompositeTextures(c, desc);
    }
}

// The way into the compositor. While it is null, composite() returns false and the new stack
// textures are not filled from all layers.
bool (*TransferPaintTool::CompositeHook)(TransferPaintTool&, LayerProject&, const EffectRasterized&, uint32_t,
                                        const UDIMTile&) = nullptr;

// Fills a stack texture indirectly: the hook runs the compositor, which reaches this tool through
// needCopyTarget and copyChannelToPaintBuffer. Both look up the active tool, so this one must be
// active and marked as compositing before the hook is called.
bool TransferPaintTool::composite(LayerProject& project, const EffectRasterized* target, uint32_t channel,
                                  const UDIMTile& tile)
{
    if (!CompositeHook || !target || !getChannelStackTexture(channel, tile))
        return false;
    TransferPaintTool* inHand = getActiveTransferTool();
    setActiveTransferTool(this);
    mCompositing = true;
    const bool laid = CompositeHook(*this, project, *target, channel, tile);
    // Both states are put back by hand, so a return added between the hook and these lines would
    // leave the wrong tool active. The tool that was in hand before, possibly none, is restored.
    mCompositing = false;
    setActiveTransferTool(inHand);
    return laid;
}

// The source for strokes that take from the current layer alone: the target's own buffer is
// copied, with no compositor run. Unlike copyChannelToPaintBuffer it adds nothing to mCopied, so
// copied() does not tell of it.
bool TransferPaintTool::copyTargetToStack(LayerProject& project, uint32_t channel, const UDIMTile& tile)
{
    TextureResource* source = getTargetChannelBuffer(tile, channel);
    TextureResource* destination = getChannelStackTexture(channel, tile);
    if (!source || !destination || !source->getTexture().valid(false) || !destination->getTexture().valid(false))
        return false;
    LayerPaintSupport::copyTextureToTexture(&source->getTexture(), &destination->getTexture());
    // Sampled with filtering at the islands' edges, as a display is.
    LayerUtil::padTextureBeyondUVIslands(destination, &project, tile);
    return true;
}

TextureResource* TransferPaintTool::getChannelStackTexture(uint32_t channel, const UDIMTile& tile) const
{
    // The range is tested before the array is indexed, so a channel out of range gives null like a
    // missing set does. The pointer is borrowed from the set and must not be held across
    // initializeChannelSets, which may replace the texture.
    return channel < kChannelCount && mStackSets[channel] ? mStackSets[channel]->at(tile) : nullptr;
}

TextureResource* TransferPaintTool::getChannelUnderStackTexture(uint32_t channel, const UDIMTile& tile) const
{
    return channel < kChannelCount && mUnderStackSets[channel] ? mUnderStackSets[channel]->at(tile) : nullptr;
}

bool TransferPaintTool::copied(uint32_t channel, const UDIMTile& tile, bool underStack) const
{
    return std::any_of(mCopied.begin(), mCopied.end(), [&](const Copied& c) {
        return c.channel == channel && c.tile == tile && c.underStack == underStack;
    });
}

// Frees what belongs to the under-stacks and leaves the stack sets alone. mCopied is emptied
// whole, so copied() answers false for both kinds until the next copy.
void TransferPaintTool::deleteLowResViewportData()
{
    for (SmartReference<TextureResourceSet>& set : mUnderStackSets)
        set = SmartReference<TextureResourceSet>();
    mUnderStackShape = {-1, -1};
    for (std::map<UDIMTile, uint64_t>& hashes : mTileTargetHashes)
        hashes.clear();
    mTargetMasks.clear();
    mCopied.clear();
}

namespace {

// Every texture the tool keeps, once each.
void forEachKeptTexture(const std::array<SmartReference<TextureResourceSet>, 24>& stacks,
                        const std::array<SmartReference<TextureResourceSet>, 24>& unders,
                        const std::map<UDIMTile, TransferPaintTool::TargetMaskData>& masks,
                        const std::function<void(const rux::Texture&)>& take)
{
    for (const auto* sets : {&stacks, &unders})
        for (const SmartReference<TextureResourceSet>& set : *sets)
            if (set)
                for (const SmartReference<TextureResource>& texture : set->getEntries())
                    if (texture)
                        take(texture->getTexture());
    for (const auto& [tile, mask] : masks) {
        // captureTargetMask fills either the mask or the chunks, so a tile gives at most one of
        // these two, plus its page table.
        for (const SmartReference<TextureResource>& texture : {mask.mask, mask.sparse})
            if (texture)
                take(texture->getTexture());
        if (mask.chunks && mask.chunks->getArrayTexture())
            take(mask.chunks->getArrayTexture()->getTexture());
    }
}

}  // namespace

void TransferPaintTool::getVRAMUsage(float& total, const std::function<float(const rux::Texture&)>& size) const
{
    // Adds to the caller's total without resetting it. Invalid textures are left out, so the size
    // callback is never given one.
    forEachKeptTexture(mStackSets, mUnderStackSets, mTargetMasks, [&](const rux::Texture& texture) {
        if (texture.valid(false))
            total += size(texture);
    });
    for (const rux::Texture* buffer : {mSrcUVTexture.get(), mSrcIdTexture.get(), mSrcUpTexture.get(),
                                       mDestUVTexture.get(), mDestIdTexture.get(), mDestDirectionTexture.get()})
        if (buffer && buffer->valid(false))
            total += size(*buffer);
}

void TransferPaintTool::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details)
        return;
    forEachKeptTexture(mStackSets, mUnderStackSets, mTargetMasks, [details](const rux::Texture& texture) {
        details->countTexture(&texture, kVRAMCategoryCloneOverhead, false);
    });
    for (const rux::Texture* buffer : {mSrcUVTexture.get(), mSrcIdTexture.get(), mSrcUpTexture.get(),
                                       mDestUVTexture.get(), mDestIdTexture.get(), mDestDirectionTexture.get()})
        if (buffer && buffer->valid(false))
            details->countTexture(buffer, kVRAMCategoryCloneOverhead, false);
}

void TransferPaintTool::release()
{
    deleteLowResViewportData();
    deleteChannelStackSets();
    deallocateSourceBuffers();
    deallocateDestBuffers();
    // Shaders, compressor and copy pass are caches that are made again on demand, whereas the two
    // piles are set up only in the constructor and are therefore asked to drop no more than their
    // permutations.
    mCompositeShaders.clear();
    mStickerShaders.clear();
    mMergeShaders.dropPermutations();
    mCopyShaders.dropPermutations();
    mCompressor.reset();
    mCopyPass.reset();
}

// Replaces the source buffers. The map has its own format and the border data keeps the one in the
// description. The old buffers go first, so a failure leaves the tool with none rather than with
// the previous ones.
bool TransferPaintTool::allocateSourceBuffers(const rux::TextureDesc& desc, rux::PixelFormat mapFormat)
{
    deallocateSourceBuffers();
    rux::TextureDesc mapDesc = desc;
    mapDesc.format = mapFormat;
    auto map = std::make_unique<rux::Texture>();
    auto jacobian = std::make_unique<rux::Texture>();
    if (!map->create(mapDesc) || !jacobian->create(desc))
        return false;
    allocatePaintBuffers(desc);
    // The tool's own source texture goes beside the map, which every source pass draws
    // (the border data is drawn apart, where the sticker needs it).
    rux::OutputDesc plain, borders;
    plain.attachments[rux::RENDER_OUTPUT_COLOR0].texture = map.get();
    updateSrcOutput(mapDesc, plain, rux::RENDER_OUTPUT_COLOR1);
    borders.attachments[rux::RENDER_OUTPUT_COLOR0].texture = jacobian.get();
    // Output 1 holds the map and output 0 the border data. If either fails, the outputs are
    // destroyed while the local textures they point at are still alive; those are freed on return.
    if (!mSrcOutputs[1].create(plain) || !mSrcOutputs[0].create(borders)) {
        deallocateSourceBuffers();
        return false;
    }
    // Moving the owners does not move the textures, so the raw pointers already stored in the
    // outputs stay valid.
    mSrcUVTexture = std::move(map);
    mSrcIdTexture = std::move(jacobian);
    return true;
}

const rux::Texture* TransferPaintTool::sourceOutputTexture() const
{
    // The attachment that updateSrcOutput was given to fill beside the map. The result is null
    // before allocation and after deallocation, and the caller does not own it.
    return mSrcOutputs[1].valid(false) ? mSrcOutputs[1].getDesc().attachments[rux::RENDER_OUTPUT_COLOR1].texture
                                       : nullptr;
}

void TransferPaintTool::deallocateSourceBuffers()
{
    // The outputs first: they point at the textures.
    for (rux::Output& output : mSrcOutputs)
        output.destroy();
    mSrcUpOutput.destroy();
    mSrcUVTexture.reset();
    mSrcIdTexture.reset();
    mSrcUpTexture.reset();
    // The flag must not outlive the texture it goes with. paintSticker also lowers it whenever it
    // draws a source sticker.
    mSrcUpDrawn = false;
}

void TransferPaintTool::deallocateDestBuffers()
{
    // Outputs go before textures, as with the source buffers. A second call finds only null
    // owners, whose reset does nothing.
    for (rux::Output& output : mDestOutputs)
        output.destroy();
    mDestUVTexture.reset();
    mDestIdTexture.reset();
    mDestDirectionTexture.reset();
}

}  // namespace qorv
