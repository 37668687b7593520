#pragma once
// The smudge tool: what its strokes share and decide (the skirt data its dabs read,
// the stroke the paint layer shows while it runs, the schedule of its queues, when a
// splot unwraps a new sticker, where a smear starts again). Its dabs are laid on the
// device (SmudgeDeviceStroke) or, where the device does not lay them, on the CPU
// (SmudgeTileStroke).
//
// Main thread only.

#include "image/texture/TextureResourceSet.h"
#include "paint/PaintStroke.h"
#include "paint/StrokePoint.h"
#include "paint/TransferToolSettings.h"
#include "rux/src/AccelerationStructure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

    // Whether `dab` starts the smear again after `previous` under `mode`; `uvIslands`
    // gives a sub-mesh's UV island id per triangle (made on first use).
    static bool restartsSmear(int32_t mode, const StrokePoint& previous, const StrokePoint& dab,
                              const std::function<const std::vector<int32_t>&(const SubMeshSceneObject*)>& uvIslands);

};

}  // namespace qorv
