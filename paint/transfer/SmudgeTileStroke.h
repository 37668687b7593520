#pragma once
// Smudge on the CPU: the stroke's dabs are replayed in order over what the tile showed
// before the stroke, and each dab takes up what lay under the one before it (as that dab
// left it) and lays it down at its own place, so paint is dragged along the stroke the
// way a finger smears it; the smudge distance says how much of each step it is dragged.
// Dabs on a mesh take their footprints on the surface, so a dab reaches across UV seams
// and islands: one sticker wider than a dab by the smudge's margin serves the dabs that
// follow while they stay inside it on the same mesh island (needsNewSticker), each dab
// taking from where the one before it lay in that sticker; where it cannot, a pair of
// dab-sized stickers. Dabs without a mesh (UV strokes) take their footprints in the
// texture's layout.
//
// Main thread only.

#include "paint/StrokePoint.h"
#include "paint/TransferToolSettings.h"
#include "paint/surface/SurfaceTracer.h"
#include "paint/transfer/CloneSurfaceMap.h"
#include "paint/transfer/TransferTexels.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qorv {

// One tile's smudge stroke laid on the CPU (the smudge tool's lay where the device
// does not lay it).
class SmudgeTileStroke {
public:
    SmudgeTileStroke();

    // As laySmudge, for one stroke on one tile handed over again and again as it grows:
    // the dabs laid by earlier calls are not replayed, their result is kept and the new
    // dabs go on from it (the stroke's dabs only ever grow, over the same tile as it was
    // before the stroke). A call with other sizes, another tile or fewer dabs starts
    // over from `rgba`. `from`, when given at the start with as many pixels, is the paint
    // the stroke drags instead of the tile's own ("All Layers": the stack up to the
    // painted layer); the result is still mixed over `rgba`.
    bool layStroke(const std::vector<StrokePoint>& dabs, const UDIMTile& tile, float strength,
                   std::vector<float>& rgba, int width, int height, const std::vector<float>* from = nullptr);

    // On UDIM tiles: the paint the same stroke drags on another tile (its stack, of this
    // tile's size; null when it has none). With it a dab whose footprint reaches over this
    // tile's border smudges this tile too, and what it takes up beyond the border comes
    // from the tile there, so a smear carries paint across the border between tiles.
    // Without it (the default) a dab takes up paint from this tile alone.
    using NeighbourStack = transfer_texels::TilePixels;
    void setNeighbourStacks(NeighbourStack stacks) { mNeighbours = std::move(stacks); }
    // On one tile that repeats over every UV cell: what a dab takes up past the tile's
    // edge is the tile's opposite side, as the meshes show it there. Off (the default):
    // past the edge lies the neighbour stack's tile, or nothing.
    void setRepeatsTile(bool repeats) { mRepeats = repeats; }
    // The paint this stroke drags on its tile so far (empty before its first lay).
    const std::vector<float>& stack() const { return mStack; }

    // Lays the smudge of `dabs` (stroke dabs, UVs with the tile in the integer part) into
    // `rgba`, the width x height RGBA floats (straight alpha, rows as in the stroke
    // buffer) of `tile`. Only dabs whose footprint reaches into the tile smudge it (cut
    // off at its edge), each from the dab before it in the tile; a dab takes up the texels
    // at its footprint shifted back by the step from that dab, mixed in by the footprint
    // and the dab's flow, and the stroke's result is mixed over the tile by its coverage
    // times `strength`. Texels no dab reaches keep their exact value. False, changing
    // nothing, when the pixels are too few for the size or `strength` is not a number.
    static bool laySmudge(const std::vector<StrokePoint>& dabs, const UDIMTile& tile, float strength,
                          std::vector<float>& rgba, int width, int height);

    // What a stroke may smear across ("Smudge Over", SmudgeOverMode; the shared smudge
    // settings' when the smudge is made): with "Contiguous Mesh" a dab on another
    // sub-mesh than the dab before, with "UV Island" one on another UV island, takes
    // nothing up (the smear starts again from it); "All Meshes" carries on across.
    void setSmudgeOver(int32_t mode) { mSmudgeOver = mode; }
    int32_t smudgeOver() const { return mSmudgeOver; }

    // How far each dab drags the paint it takes up ("Smudge Distance", the shared smudge
    // settings' when the smudge is made): the share of the step from the dab before that
    // the dab reaches back for it. 1 carries paint the whole step, so it rides along with
    // the brush; 0.5 half of it, so paint falls behind; 0 takes nothing up. Kept within 0
    // to 1; a value that is no number leaves the setting.
    void setSmudgeDistance(float distance);
    float smudgeDistance() const { return mSmudgeDistance; }

    // The layer source the stroke drags (SelectFromCurrentLayer, the default: the painted
    // layer's own paint, whose transparency moves with it, so a hole dragged into paint
    // thins it; SelectFromAllLayers: what the layers up to the painted one show, laid
    // over what lies there, so paint is never thinned), as the device stroke does.
    void setLayerSource(int32_t selectFrom) { mOver = selectFrom == SelectFromAllLayers; }

    // Whether dabs reuse one sticker while they stay in its margin (on by default; off,
    // every dab solves a pair of stickers, as a reference).
    void setStickerReuse(bool reuse) { mReuse = reuse; }
    // Stickers solved so far by this smudge (a pair counts two).
    int stickerSolves() const { return mSolves; }

private:
    void smudgeDab(const StrokePoint& dab, float strength, std::vector<float>& rgba);
    // Whether the dab's footprint reaches into this tile.
    bool dabReachesTile(const StrokePoint& dab) const;
    // The premultiplied paint at texel coordinates (x, y) of this tile's grid outside its
    // texel centres: within half a texel of the edge from `own` (this tile's paint), past
    // that from the neighbour tile's stack there (the opposite side of a repeating tile);
    // false without neighbour stacks or when the tile there has none.
    bool sampleBeyond(const std::vector<float>& own, double x, double y, float out[4]) const;
    // The dab's footprint and where it takes from, in the reused sticker (solved anew
    // when the dab leaves it); false when either dab lies outside every sticker it can
    // have, for the pair of stickers to try.
    bool mapDabInReusedSticker(const SurfaceContact& to, const SurfaceContact& from, float halfSize);
    // The dab's footprint over the surface; false when either dab lies on no mesh.
    bool smudgeDabOnSurface(const StrokePoint& dab, float strength, std::vector<float>& rgba);
    // A pair's texels take from a shorter step when the smudge distance is below 1.
    void shortenPairStep(const SurfaceContact& from);

    NeighbourStack mNeighbours;
    bool mRepeats = false;
    UDIMTile mTile;
    int mWidth = 0;
    int mHeight = 0;
    size_t mLaid = 0;  // dabs of the stroke laid into mStack
    bool mHasPrevious = false;
    StrokePoint mPrevious;
    // The tile as it was before the stroke, the paint the dabs drag (each dab laid whole
    // by its footprint and flow) and the stroke's coverage (s + old (1 - s) per dab): the
    // tile shows the stack mixed over the tile before by the coverage times the strength,
    // so the strength caps the whole stroke however often its dabs overlap.
    std::vector<float> mBefore;
    std::vector<float> mStack;
    std::vector<float> mCoverage;
    void addCoverage(size_t texel, float k)
    {
        if (texel < mCoverage.size())
            mCoverage[texel] = k + mCoverage[texel] * (1.0f - k);
    }
    std::vector<float> mTaken;  // what the previous dab's footprint held, per dab
    CloneSurfaceMap mDabMap;    // this dab's footprint onto the previous one's
    std::vector<CloneSurfaceMap::MappedTexel> mDabTexels;
    // The reused sticker: its dab half-size and margin (world units) and its centre's
    // island.
    CloneSurfaceMap mShared;
    float mSharedHalf = 0.0f, mSharedMargin = 0.0f;
    uint64_t mSharedIsland = ~0ull;
    SmartReference<SurfaceTracer> mIslands;
    bool mReuse = true;
    int mSolves = 0;
    int32_t mSmudgeOver;
    float mSmudgeDistance;
    // "All Layers": what is taken is laid over the texels.
    bool mOver = false;
    // UV island ids per triangle of each sub-mesh met, for "UV Island".
    std::map<const SubMeshSceneObject*, std::vector<int32_t>> mUVIslands;
};

}  // namespace qorv
