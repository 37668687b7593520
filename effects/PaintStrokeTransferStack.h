#pragma once
// The stack an "All Layers" clone or smudge stroke samples, kept between strokes while
// such a tool is in hand. Per tile it keeps what lies under the painted layer (the
// under-stack) and the stack itself, each with the hashes it was made from: the layer's
// own and that of the rest of the tree. After a change to the painted layer alone a
// tile's stack is the layer blended over the kept under-stack, one full-tile pass,
// instead of every layer composited again; a change anywhere else composites the tile's
// under-stack again first. Where the compositor would not simply blend the layer over
// what lies under it (see mergeMatches) the tile's stack is composited whole. The
// under-stack and the layer's mask are captured by the paint layer itself while the
// compositor renders at the project's full size with the kept stack's transfer tool in
// hand (TransferPaintTool::needCopyTarget, copyChannelToPaintBuffer).
//
// Main thread only (device work).

#include "core/SmartReference.h"
#include "image/texture/SparseTextureArray.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/transfer/TransferMergePass.h"
#include "paint/transfer/TransferPaintTool.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

class EffectRasterized;
class GraphCompositor;
class Layer;
class LayerProject;
class PaintingTile;
class ProjectVRAMDetails;

class PaintStrokeTransferStack {
public:
    // What the last refresh did, by tiles.
    struct Counts {
        uint32_t kept = 0;        // nothing it depends on changed
        uint32_t merged = 0;      // the layer blended over a kept under-stack
        uint32_t underMade = 0;   // the under-stack composited again, then the blend
        uint32_t composited = 0;  // the stack composited whole
        uint32_t handedOver = 0;  // the layer's result handed over as it was rendered
        uint32_t masksAsChunks = 0;  // masks captured, kept as the chunks they cover
    };

    // Whether the layer's channel blended by its mode and opacity over what lies under
    // it gives the compositor's stack on the tile: a paint layer (its mask weighs it as
    // the compositor's does: the mask is rendered by the compositor and kept), every
    // group above it a Pass-Thru group at full opacity without masks (any other
    // group composites its children apart and blends the result by its own mode,
    // opacity and mask), no carve group on the way, not a direction channel (those start
    // from a flat direction the layer fades in from), not the mask channel or a layer of
    // a mask stack, and no detail map laid over the layers of the channel.
    static bool mergeMatches(const LayerProject& project, const Layer& layer, uint32_t channel, const UDIMTile& tile);
    // Whether the layer's result, as the compositor renders it, is the stack on the tile:
    // as mergeMatches, direction channels too.
    static bool resultIsStack(const LayerProject& project, const Layer& layer, uint32_t channel, const UDIMTile& tile);

    // The channel on the tiles composited with everything from `skipFrom` on left out
    // (null: the whole tree), uncached and unpadded, in the working format; null when the
    // compositor cannot. The device's output and view are kept.
    // With the mask channel (0) and a `painted` layer inside a mask stack (or its
    // `paintedEffect` its own mask base), the stack is that mask: the mask of the layer
    // whose mask stack holds it (maskStackOwner), made of its mask base and children up
    // to `skipFrom` (for the base itself, the base alone).
    static SmartReference<TextureResourceSet> compositeFrom(LayerProject& project, const Layer* skipFrom,
                                                            int32_t channel, const std::vector<PaintingTile>& tiles,
                                                            const Layer* painted = nullptr,
                                                            const LayerEffect* paintedEffect = nullptr);
    // The layer the compositor takes next after `layer`: its next sibling, else its
    // group's next sibling, on up the tree; null when nothing composites after it. Inside
    // a mask stack the next layer of that mask (null at its top: the mask ends there).
    // `inStack` is false for a layer the tree does not list where its parent says, whose
    // order this does not know.
    static const Layer* layerAbove(const Layer& layer, bool& inStack);
    // The layer whose mask stack holds `layer` (the parent of its nearest ancestor, or
    // itself, that is a mask child), or `layer` itself when `effect` is its mask base;
    // null outside mask stacks.
    static const Layer* maskStackOwner(const Layer& layer, const LayerEffect* effect = nullptr);
    // The transfer tools' target channel buffer (TransferPaintTool::TargetChannelBufferHook):
    // the channel buffer of the tile of `strokeTarget`, else of the paint engine's target
    // when it is a rasterized layer, made as a cleared bitmap of its project's paint
    // description when it has none; null without a layer (or, for a missing buffer,
    // without a project).
    static TextureResource* targetChannelBuffer(const EffectRasterized* strokeTarget, const UDIMTile& tile,
                                                uint32_t channel);
    // Pads a tile's finished stack beyond its UV islands: it is sampled with filtering
    // at the islands' edges, as a display is.
    static void pad(LayerProject& project, TextureResource& texture, const UDIMTile& tile);
    // A stroke's "All Layers" stack of the tile at the project's full size
    // (TransferPaintTool::CompositeHook, with `tile` at the size the layer is painted):
    // the layers up to and including `target`'s in the tool's stack texture of the
    // channel, handed over by the layer as the compositor renders the tile where its
    // result is the stack (resultIsStack), else composited whole and padded. False when
    // the tool has no stack texture there or nothing could be laid into it.
    static bool compositeForTool(TransferPaintTool& tool, LayerProject& project, const EffectRasterized& target,
                                 uint32_t channel, const PaintingTile& tile);

    // Whether the kept stack is the one of the layer's channel in the project as it is.
    bool serves(const LayerProject& project, const Layer& layer, int32_t channel) const;
    const SmartReference<TextureResourceSet>& stack() const { return mStack; }

    // Brings the kept stack of the layer's channel up to date on the tiles (at the size
    // the layer is painted). `paint` is the layer's rasterized content; `above` the
    // layer composited after it (null on top). False, keeping nothing, when a tile's
    // stack could not be made.
    bool refresh(LayerProject& project, const Layer& layer, const EffectRasterized& paint, int32_t channel,
                 const std::vector<PaintingTile>& tiles, const Layer* above);
    void clear();
    // Everything kept on the device let go, its programs too (before the device goes).
    void release();
    const Counts& lastCounts() const { return mCounts; }
    // The tool whose sets the captures fill (its under-stacks and target masks).
    const TransferPaintTool& tool() const { return mTool; }
    // Every texture kept (the tiles' stacks, under-stacks and masks, the tool's sets)
    // counted into the project's report under "Clone Overhead".
    void collectVRAMDetails(ProjectVRAMDetails& details) const;

private:
    // Per tile the hash of the rest of the tree it was made from; the layer's own (the
    // target's) is kept in the tool's mTileTargetHashes.
    struct Tile {
        uint64_t rest = 0;
        SmartReference<TextureResource> under;  // null where the stack is composited whole
        SmartReference<TextureResource> stack;
        // The layer's mask on the tile as the compositor renders it, and the hash of the
        // mask stack it was rendered from; null without one. Where the mask is 0 over
        // whole chunks it is kept as the chunks it covers instead (the chunk array and
        // its table), so a mask over part of a large tile keeps only that part.
        uint64_t maskHash = 0;
        SmartReference<TextureResource> mask;
        std::shared_ptr<SparseTextureArray> maskChunks;
    };
    static uint64_t maskHash(const Layer& layer, const UDIMTile& tile);
    // The layer's masks rendered where the tiles' kept ones are stale.
    // Counts the masks kept as chunks.
    void captureMasks(LayerProject& project, const Layer& layer, const std::vector<PaintingTile>& tiles,
                      std::map<UDIMTile, Tile>& entries);
    // What lies under the layer on the `under` tiles and its mask there, handed over by
    // the layer while the compositor renders the channel at full size (out of `all`, the
    // tiles that keep an under-stack); the tiles the layer handed nothing over for have
    // none.
    void captureUnder(LayerProject& project, const EffectRasterized& paint, int32_t channel,
                      const std::vector<PaintingTile>& all, const std::vector<PaintingTile>& under,
                      const Layer* above);
    // The channel on the tiles rendered by the compositor with everything from `above`
    // on left out, nothing cached or copied out, for the layer to hand over what it is
    // given or makes; the device's output and view are kept.
    static void renderForHandOver(GraphCompositor& compositor, LayerProject& project, int32_t channel,
                                  const std::vector<PaintingTile>& tiles, const Layer* above);
    // As captureUnder, or (`underStack` false, at the project's size) the layer's result
    // into the tool's stack sets.
    void capture(LayerProject& project, const EffectRasterized& paint, int32_t channel,
                 const std::vector<PaintingTile>& all, const std::vector<PaintingTile>& under, const Layer* above,
                 bool underStack);
    // Takes a captured mask (counting the ones kept as chunks).
    void keepMask(Tile& entry, const TransferPaintTool::TargetMaskData& mask);
    static uint64_t restHash(const LayerProject& project, const Layer& layer, int32_t channel, const UDIMTile& tile);
    static uint64_t targetHash(const Layer& layer, int32_t channel, const UDIMTile& tile);
    // The layer's channel blended over the under-stack into a new texture (by its blend
    // mode and opacity, weighed by its mask); null when the pass cannot draw it.
    SmartReference<TextureResource> mergeUnderStackAndTarget(const Layer& layer, const EffectRasterized& paint,
                                                             int32_t channel, const UDIMTile& tile,
                                                             const TextureResource& under, const Tile& entry);
    // The target hash the tile's kept stack was made from; none: the offset basis.
    uint64_t keptTargetHash(int32_t channel, const UDIMTile& tile) const;

    const LayerProject* mProject = nullptr;
    const Layer* mLayer = nullptr;
    int32_t mChannel = -1;
    std::map<UDIMTile, Tile> mTiles;
    SmartReference<TextureResourceSet> mStack;
    // Made on the first blend.
    std::unique_ptr<TransferMergePass> mMerge;
    TransferPaintTool mTool;
    Counts mCounts;
};

}  // namespace qorv
