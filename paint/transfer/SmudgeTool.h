#pragma once
// Smudge on the CPU: the stroke's dabs are replayed in order over what the tile showed
// before the stroke, and each dab takes up what lay under the one before it (as that dab
// left it) and lays it down at its own place, so paint is dragged along the stroke the
// way a finger smears it; the smudge distance says how much of each step it is dragged. Dabs on a mesh take their footprints on the surface, so a dab
// reaches across UV seams and islands: one sticker wider than a dab by the smudge's
// margin serves the dabs that follow while they stay inside it on the same mesh island
// (needsNewSticker), each dab taking from where the one before it lay in that sticker;
// where it cannot, a pair of dab-sized stickers. Dabs without a mesh (UV strokes) take
// their footprints in the texture's layout.
//
// Main thread only.

#include "image/texture/TextureResourceSet.h"
#include "paint/PaintStroke.h"
#include "paint/StrokePoint.h"
#include "paint/TransferToolSettings.h"
#include "paint/surface/SurfaceTracer.h"
#include "paint/transfer/CloneSurfaceMap.h"
#include "paint/transfer/TransferTexels.h"
#include "rux/src/AccelerationStructure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace qorv {

class GBuffer;
class SmudgeDeviceStroke;

class SmudgeTool {
public:
    SmudgeTool();

    // What the smudge's dab composite reads the texture-space G-buffers' skirt data of
    // any tile through (SmudgeSkirtData.cpp), without binding them one by one: per
    // compact tile index l = (t / 10) columns + t mod 10 (t = u + 10 v, below 256) the
    // global resource indices of the tile's raster skirt index map, skirt pixels and skirt
    // reorientation buffers (level 0) and its skirt size (2l width, 2l + 1 height; 0 where
    // the tile has none). A stack texel in a tile's skirt (the band round its UV islands)
    // is read as the island texel its skirt record names, so what the dab picks up beside
    // an island's edge is the island's paint, never what lies unpainted beyond it.
    struct BindlessGBufferSkirtData {
        static constexpr uint32_t kSlots = 256;
        rux::GlobalBindingSet set;
        std::array<int32_t, kSlots> skirtIndexMaps{};
        std::array<int32_t, kSlots> skirtPixels{};
        std::array<int32_t, kSlots> skirtReorientation{};
        std::array<int32_t, 2 * kSlots> sizes{};
        int32_t grid[2] = {0, 0};  // the project's tile rows and columns
        // Tiles with skirt data in the tables.
        uint32_t tiles = 0;

        // The tile's compact index for a grid of `columns` columns; -1 at 256 or beyond.
        static int32_t compactIndex(const UDIMTile& tile, int32_t columns);
        // Zeroes the tables and fills them from the G-buffers (null ones and those without
        // seam data at level 0 are left out); a tile past the tables is skipped with one
        // warning a fill. Then makes the binding set over the listed textures and buffers.
        void initialize(const std::vector<const GBuffer*>& gbuffers, int32_t rows, int32_t columns);
        // Binds the set and the tables ("uSkirtIndexMaps", "uSkirtPixels",
        // "uSkirtReorientation": 256 ints; "uSkirtSizes": 512; "uSkirtGrid": rows and
        // columns).
        void bind();
        void unbind() { set.unbind(); }
    };

    // The smudge stroke a paint layer shows while it runs (SmudgeStrokeMerge.cpp): the
    // layer's own texture keeps what it held before the stroke, and the layer's pass of
    // each tile the stroke holds open draws the stroke's merge in its place
    // (SmudgeDeviceStroke::setShownByLayer). One stroke at a time; `target` is the
    // painted layer's effect. The stroke clears itself when it goes.
    static void setStrokeMerge(const void* target, uint32_t channel, SmudgeDeviceStroke* stroke);
    static void clearStrokeMerge(const SmudgeDeviceStroke* stroke);
    // Whether the layer's pass of (tile, channel) is to draw the running stroke's merge.
    static bool setupTile(const void* target, const UDIMTile& tile, uint32_t channel);
    // The tile of the channel as the running stroke shows it (the layer's state before
    // the stroke with the smudged paint merged in by the stroke alpha and opacity); null
    // when no stroke of this layer holds the tile.
    static const rux::Texture* mergeCompositeDuringStroke(const void* target, uint32_t channel, const UDIMTile& tile);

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

    // The stroke alpha of a brush whose values follow the stroke's fade
    // (BrushPreset::hasDynamicParameters) is drawn again from every dab before each merge
    // (SmudgeSchedule.cpp).
    //
    // Each of the first `count` dabs' fade along its symmetric copy's stroke: the length
    // walked from the copy's first dab (between positions x, y, z) over the copy's whole
    // length, 0.001 when that is 0.
    static std::vector<float> strokeFades(const std::vector<StrokePoint>& dabs, size_t count);
    // A dab's values drawn again for the stroke alpha, at full pressure and tilt and at
    // `fade`, from its own random numbers (`stroke` gives the brush and scale).
    static StrokePoint alphaDab(const PaintStroke& stroke, const StrokePoint& dab, float fade,
                                float minimumDabSize, float aspect);

    // The sticker smudge's scheduling (SmudgeSchedule.cpp).
    //
    // One symmetry copy's share of a tick: only when the copy painted before or more than
    // one splot waits, batches are taken from the front of its queue (one splot, two for
    // its first step, which needs a pair of positions) and painted while splots wait and
    // less than 20 / copies milliseconds have passed since the start by `nowMs` (the
    // monotonic clock; tests give their own). `splotsTaken` counts them; past 100, or once
    // the queue is empty, a composite is asked for. The AND of the paints' results (true
    // when nothing was painted).
    struct QueueShare {
        size_t queued = 0;          // splots waiting
        bool paintedBefore = false;
        int splotsTaken = 0;
        bool compositeRequested = false;
        int batches = 0;            // painted in this share
    };
    static bool paintQueueShare(QueueShare& share, int copies, const std::function<double()>& nowMs,
                                const std::function<bool(size_t count)>& paint);
    // Whether a splot needs a new sticker: always before the first, when the destination
    // lies on another island than the source, when either side is incomplete or the start
    // triangle is not in the sticker; else when its place in the sticker (`offset` from
    // the centre, in the sticker's unit square) lies farther than 0.5 margin / (margin + h)
    // from the centre. The margin of a new sticker is 2 h spacing 20.
    static bool needsNewSticker(bool paintedBefore, bool sameIsland, bool complete, bool startInSticker,
                                const vec2& offset, float margin, float halfSize);
    static float stickerMargin(float halfSize, float spacing) { return 2.0f * halfSize * spacing * 20.0f; }

    // The first point's hand-over: a smudge's first step needs the dab before it. The
    // first call keeps the stroke's first point and lets nothing be generated; later calls
    // wait for the point at exactly the kept point's position, drop the points before it,
    // mark it a dab with the kept point's spacing and put the kept point in front of it.
    struct FirstPointHandOver {
        bool pending = true;
        bool saved = false;
        StrokePoint point;
        // True when the stroke's points may be turned into splots now.
        bool take(std::vector<StrokePoint>& points);
    };

    // What a stroke may smear across ("Smudge Over", SmudgeOverMode; the shared smudge
    // settings' when the smudge is made): with "Contiguous Mesh" a dab on another
    // sub-mesh than the dab before, with "UV Island" one on another UV island, takes
    // nothing up (the smear starts again from it); "All Meshes" carries on across.
    void setSmudgeOver(int32_t mode) { mSmudgeOver = mode; }
    int32_t smudgeOver() const { return mSmudgeOver; }
    // Whether `dab` starts the smear again after `previous` under `mode`; `uvIslands`
    // gives a sub-mesh's UV island id per triangle (made on first use).
    static bool restartsSmear(int32_t mode, const StrokePoint& previous, const StrokePoint& dab,
                              const std::function<const std::vector<int32_t>&(const SubMeshSceneObject*)>& uvIslands);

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
