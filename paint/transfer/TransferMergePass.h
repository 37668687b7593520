#pragma once
// The stack merge of a transfer stroke on the device: while the viewport shows the
// project reduced, a clone or smudge stroke that takes "All Layers" samples a stack made
// of what lies under the painted layer with the layer's own channel blended over it by
// its blend mode and opacity, weighted by its mask, as the compositor would blend it.
//
// Main thread only (device work).

#include "core/SmartReference.h"
#include "paint/OverwriteStates.h"
#include "rux/src/Rect.h"
#include "rux/src/ShaderPile.h"
#include "rux/src/States.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class ShaderResource;
class SparseTextureArray;

class TransferMergePass {
public:
    // `toolType`: the type code of the tool (TransferPaintTool::toolOfType) whose merge
    // and copy programs the pass draws with; 0, or while that tool does not live: the
    // pass keeps its own.
    explicit TransferMergePass(uint32_t toolType = 0);
    ~TransferMergePass();

    // Draws into `stack` (a render target) `target` blended over `under` with the blend
    // mode (0-16; 14, a group's Pass-Thru, is never a painted layer's and draws as
    // Standard) and opacity, weighted by the first channel of `mask` (null: unmasked).
    // The textures are the stack's size; a 1 x 1 `under` or `mask` counts for every
    // texel; the opacity is kept within 0 to 1. False, drawing nothing, when the program
    // or the stack's output cannot be made (logged once), for a mode past 16 or an
    // opacity that is no number.
    bool merge(rux::Texture& stack, const rux::Texture& under, const rux::Texture& target, const rux::Texture* mask,
               uint32_t blendMode, float opacity);
    // The same weighted by a mask kept as chunks (its chunk array and table; a chunk the
    // table keeps none of weighs 0), the stack's size when drawn back whole.
    bool merge(rux::Texture& stack, const rux::Texture& under, const rux::Texture& target,
               const SparseTextureArray& mask, uint32_t blendMode, float opacity);

    // What a smudge stroke shows: draws into `target` (a render target of the tile) the
    // tile as it was before the stroke (`before`) with the stroke's smudged paint
    // (`stack`) mixed in by the first channel of `alpha` (the stroke's coverage) times
    // `opacity`, within `selection`'s first channel (null: everything, or with
    // `selectedElsewhere` nothing). `region` (texel rows as the passes lay them; width 0:
    // the whole tile) limits the texels drawn. The textures are the target's size.
    // `currentLayer`: the stack is the painted layer's own paint smudged (the layer source
    // "Current Layer"), which replaces the tile's by the weight, transparency too;
    // otherwise it is what the layers up to the painted one show, laid over the tile's
    // paint. False, drawing nothing, as merge.
    bool smudgeMerge(rux::Texture& target, const rux::Texture& before, const rux::Texture& stack,
                     const rux::Texture& alpha, float opacity, const rux::Texture* selection, bool selectedElsewhere,
                     const rux::Rect& region, bool currentLayer = true);
    // The defines of the smudge merge's program for either layer source.
    static std::vector<std::string> smudgeMergeDefines(bool currentLayer);
    // The variant bits of the smudge merge's program.
    static uint32_t smudgeMergeVariant(bool currentLayer);
    // The defines of a merge program of variant bits (TransferPaintTool::mInitMergeBit ...).
    static std::vector<std::string> mergeDefines(uint32_t variant);
    // Copies `source` texel for texel into `target` (a render target of its size),
    // converting the format. False, drawing nothing, as merge.
    bool copy(rux::Texture& target, const rux::Texture& source);

private:
    enum MaskKind { NoMask = 0, DenseMask = 1, SparseMask = 2 };
    // The merge pile a merge of `variant` draws from (the pass's tool's, which may keep
    // one of its own for its own merge), else the pass's own; the copy pile likewise.
    ShaderPile& mergePile(uint32_t variant);
    ShaderPile& copyPile();
    bool mergeWith(rux::Texture& stack, const rux::Texture& under, const rux::Texture& target, MaskKind kind,
                   const rux::Texture* mask, const rux::Texture* table, uint32_t blendMode, float opacity);
    // Draws one triangle over `target` with `pile`'s program of `variant` after `bind`
    // set its parameters; only `region`'s texels (width 0: all). `name` tells the pass
    // in the log.
    bool drawOver(rux::Texture& target, ShaderPile& pile, uint32_t variant, const char* name,
                  const rux::Rect& region, const std::function<void()>& bind);

    uint32_t mToolType = 0;
    // Without a tool: the pass's merge and copy programs by variant bits.
    ShaderPile mMergeShaders;
    ShaderPile mCopyShaders;
    rux::RasterState mScissored;
    OverwriteStates mStates;
    bool mReported = false;
};

}  // namespace qorv
