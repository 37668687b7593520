#pragma once
// A clone stroke laid on the device, dab by dab: each dab's sticker (its footprint
// unwrapped over the surface round its contact) takes the stack under the source's
// sticker, the source moved over its mesh from the clone source by as much as the dab
// lies from the stroke's first contact, so the copy keeps its place relative to the
// brush as the stroke goes. Each tile keeps a copy of its target that follows the dabs
// laid, so overlapping dabs mix over one another. Where either sticker ends inside its
// square (the surface folds away or ends there, or leaves the painted meshes) the dab
// fades out toward that border instead of stopping hard on it. A hand-over lays only the dabs new
// since the last one of the tile; on UDIM tiles each dab's stickers are solved once for
// every tile and a tile takes only the dabs whose sticker reaches it. The selected
// project's pixel selection holds both strokes as it holds dab strokes.
//
// Main thread only (device work).

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/PaintStroke.h"
#include "paint/StrokePoint.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/CloneStickerStroke.h"
#include "paint/transfer/MeshIslandsMgr.h"
#include "paint/transfer/SmudgeStickerStroke.h"
#include "paint/transfer/TransferMergePass.h"
#include "paint/transfer/TransferPaintTool.h"
#include "paint/transfer/TransferStickerComposite.h"
#include "rux/src/Texture.h"

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class SmudgeDeviceStroke;

class CloneDeviceStroke {
public:
    // The stroke of `tool` (the clone stamp's by default): the tool's UV island table
    // serves the stroke's stickers, made anew for it.
    CloneDeviceStroke();
    explicit CloneDeviceStroke(TransferPaintTool& tool);
    ~CloneDeviceStroke();

    // Lays the dabs of `dabs` not laid on this tile yet onto `target` (a render target of
    // the tile), each from `stack` (the tile's texture of what the stroke copies) by its
    // hardness and flow times `opacity`. `source` is the clone source, `start` the
    // stroke's first contact, both on a mesh; `worldScale` turns a dab's radius into
    // world units (the engine's 3D scale factor). A dab whose stickers find no surface
    // lays nothing. False when the tile's copy cannot be made, a dab's passes fail, or
    // the source lies on no mesh.
    bool lay(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, const SurfaceContact& source,
             const SurfaceContact& start, float worldScale, float opacity, const rux::Texture& stack,
             rux::Texture& target);

    // Dabs laid on the tile so far.
    size_t laid(const UDIMTile& tile) const;
    // Where the newest dab of the stroke itself (not a symmetric copy) took its copy
    // from, as texture coordinates of the source's mesh, when its source was walked over
    // the surface; false before such a dab. The clone's source moves on to it when the
    // stroke ends.
    bool walkedSourceUV(vec2& uv) const
    {
        uv = mWalkedUV;
        return mHasWalked;
    }
    // Stickers solved so far (a dab's pair counts two; a stroke over several tiles
    // solves each dab's pair once) and dabs drawn into tiles.
    int stickerSolves() const { return mSolves; }
    int dabsDrawn() const { return mDrawn; }
    // The stickers of the newest dab's layouts (its destination side): a stroke that goes
    // on keeps them all, one that starts again holds only those since.
    size_t layoutStickers() const
    {
        const auto found = mLayouts.find({mBaseOfLastDab, 0});
        return found == mLayouts.end() ? 0 : found->second.destination.brushStickerCount();
    }

    // The stroke's symmetry: a symmetric copy's dab (its `symmetryCopy`) clones from the
    // copy's image of the source, so each copy keeps to the source as the stroke does
    // (its offset from the start taken back through the copy's transform).
    void setSymmetry(const BrushSymmetrySettings& symmetry) { mSymmetry = symmetry; }

    // A UDIM project's tile textures of what the stroke copies: each dab reads the stack
    // of its source's tile (TransferStickerComposite::setStackSet).
    void setStackSet(const TextureResourceSet* set) { mComposite.setStackSet(set); }
    // The stroke's channel holds directions in the tangent plane (Normal, Anisotropic
    // Dir.): copies turn with the UV layouts (TransferStickerComposite::setRotateDirections).
    void setRotateDirections(bool rotate, bool greenAgainstV) { mComposite.setRotateDirections(rotate, greenAgainstV); }
    // The source map of the last dab (TransferStickerComposite::sourceMap).
    const rux::Texture* sourceMap() const { return mComposite.sourceMap(); }

    // Whether the project paints UDIM tiles (each tile takes its own cell's UVs); off (a
    // project of one texture set), every UV cell lands in the one tile, as the dab
    // passes lay it.
    void setOnUDIMTiles(bool on) { mOnTiles = on; }

    // Whether the stroke's dabs lay their stickers into one stitched layout a side (per
    // pair of islands; CloneStickerStroke): each dab's source is the point of the source's
    // layout that matches the dab's place in the stroke's, so the copy runs on across UV
    // seams and round curved surfaces as the surface itself runs, and a sticker keeps to
    // the region that does not fold over. On by default; off, every dab solves a fresh
    // pair and its source is walked straight over the source's mesh by the dab's offset
    // from the stroke's start (as symmetric copies and dabs the layouts cannot place do).
    void setStitchedLayout(bool stitched) { mStitched = stitched; }

private:
    struct TileState {
        std::unique_ptr<rux::Texture> kept;
        const rux::Texture* target = nullptr;
        size_t laid = 0;
    };
    // The selected project's pixel selection of the tile into the composite.
    void takeSelection(const UDIMTile& tile);
    // A sticker of half-size `radius` (world) under `frame` (storage rows U, V, normal,
    // origin) on `subMeshes`; null when it finds no surface. `fold`, when given, gets the
    // sticker's fold fade-out (null where it fades nowhere).
    SmartReference<StickerBuffer> sticker(const std::vector<SubMeshSceneObject*>& subMeshes, float radius,
                                          const matrix& frame, SmartReference<TextureResource>* fold = nullptr);
    // The sticker buffer of laid-out `triangles` on `hit`'s mesh, `fold` as sticker's. A
    // clone's is a clone sticker buffer (cloneBuffer), `ups` its corners' up vectors.
    SmartReference<StickerBuffer> stickerOf(const std::vector<UVTri>& triangles, const SubMeshSceneObject* hit,
                                            SmartReference<TextureResource>* fold,
                                            const std::vector<vec4>& ups = {});
    // The clone sticker buffer of `triangles` (CloneDeviceBuffers.cpp): each corner with its
    // up vector (`ups`, three a triangle), its UV island on its sub-mesh, and its tile
    // info in the selected project's tile mode; the mesh UVs packed as `hit`'s mesh packs
    // them. The stroke's own place is the triangle under the sticker's centre.
    SmartReference<StickerBuffer> cloneBuffer(const std::vector<UVTri>& triangles, const SubMeshSceneObject* hit,
                                              const std::vector<vec4>& ups);
    // A fresh sticker's up vectors: its u axis `axis` made tangent to each corner's normal.
    static std::vector<vec4> upsAlong(const std::vector<UVTri>& triangles, const vec4& axis);
    // The selected project's tile mode as the clone's vertices tell it (2 on UDIM tiles).
    int32_t tileMode() const;
    // With a texture set per material: the set tile index (u + 10 v) of each triangle of
    // `parent`'s mesh, by the selected project's sets of its sub-meshes (a symmetric
    // copy's source may reach another sub-mesh than the dab's); -1 for a triangle of no
    // set.
    static std::function<int32_t(int32_t triangle)> setTilesOf(const MeshSceneObject* parent);

    // The tile's copy of `target` that follows the dabs laid (made, from the target, at the
    // tile's first hand-over and whenever the target or the stroke starts over).
    TileState* tileState(const UDIMTile& tile, size_t dabs, rux::Texture& target);

    // The stickers of each dab of the stroke, by its index: solved at its first tile and
    // kept for the others.
    struct DabStickers {
        bool solved = false;
        SmartReference<StickerBuffer> brush;
        SmartReference<StickerBuffer> source;
        // Where each sticker ends inside its square the copy fades out (null: nowhere).
        SmartReference<TextureResource> brushFold;
        SmartReference<TextureResource> sourceFold;
    };
    DabStickers& dabStickers(size_t index, const StrokePoint& dab, const SurfaceContact& source,
                             const SurfaceContact& start, float worldScale);

    // Where a pair of islands (the source's, the dab's) takes its copies from: the source
    // place it walks from and the stroke place that walk is measured from. The stroke's
    // first pair runs from the clone source and the stroke's start; a later one (a dab
    // on a piece the surface does not join to the islands met before) from where the
    // copy had come to by the dab before and that dab.
    struct IslandBase {
        vec4 source{0, 0, 0, 1};
        uint64_t triangle = ~0ull;
        vec4 start{0, 0, 0, 1};
    };
    // The base for the stroke's own dab `index` (copies, and dabs that did not land on a
    // surface, take the base of the dab before).
    const IslandBase& islandBase(size_t index, const StrokePoint& dab, const SurfaceContact& source,
                                 const SurfaceContact& start, bool landed);
    void clearIslands();

    // Where a dab's source sticker lies: its mesh triangle, centre (world) and the mesh
    // UV there.
    struct SourcePlace {
        uint64_t triangle = ~0ull;
        vec4 position{0, 0, 0, 1};
        vec2 uv{0, 0};
    };
    // The stitched layouts of one pair of islands and each side's sticker orientation.
    struct Layouts {
        CloneStickerStroke destination, source;
        vec4 destinationUp, sourceUp;  // object space of each side's mesh
        // The last dab laid into them: its source's place and the dab's surface point, and
        // each side's sticker axes there (world: the u axis and the normal).
        bool laid = false;
        SourcePlace lastSource;
        vec4 lastDestination;
        int32_t lastDestinationTriangle = -1;
        vec4 destinationAxes[2], sourceAxes[2];
    };
    // Where the source goes on from a dab that left the layouts or lies far from the last: `before`'s last source walked over
    // its mesh by the dab's offset from the last dab, taken from the destination's sticker
    // axes there to the source's (so the walk keeps its way however the two sides face;
    // `from` keeps the dab's axes;
    // `triangle` all ones where the place is cast, not walked). Untouched when `before`
    // laid nothing.
    void walkOn(const Layouts& before, const StrokePoint& dab, const SurfaceContact& source, matrix& from,
                uint64_t& triangle);
    // The dab's pair from the island base's layouts: the destination sticker at the
    // projector's `hit`, the source at the layout point matching it (`walked`, the frame at
    // the source walked as an unstitched dab's, on `walkedTriangle` when it is one, where
    // the pair's layouts start). False when the layouts cannot place the dab (the caller
    // solves a fresh pair); `place` is the source's place on success. A dab whose place the
    // source's layout does not hold (its surface ends before it) lays nothing.
    // The up vector of `layout` (side 0 the destination, 1 the source) for its next sticker
    // at `position` on `triangle` of `sub`'s mesh (object space; `halfSize` the sticker's
    // there, `radius` its world half-size): a fresh layout's starts along `tangent`, or goes
    // on from the orientation symmetric copy `copy`'s last layouts had.
    void orient(CloneStickerStroke& layout, int side, const SubMeshSceneObject* sub, uint32_t triangle,
                const vec4& position, float halfSize, float radius, const vec4& tangent, bool fresh,
                int32_t copy);
    bool stitchedStickers(DabStickers& pair, const StrokePoint& dab, float radius,
                          const StickerSolver::StickerData& hit, std::pair<size_t, int32_t> base,
                          const matrix& walked,
                          uint64_t walkedTriangle, const SurfaceContact& source, SourcePlace& place);

    std::map<UDIMTile, TileState> mTiles;
    std::vector<DabStickers> mDabStickers;
    MeshIslandsMgr mIslands;
    std::vector<IslandBase> mIslandBases;
    size_t mBaseOfLastDab = 0;
    // Where the newest of the stroke's own dabs took its copy from.
    bool mHasLastPlace = false;
    IslandBase mLastPlace;
    int mSolves = 0;
    int mDrawn = 0;
    vec2 mWalkedUV{0, 0};
    size_t mWalkedIndex = 0;
    bool mHasWalked = false;
    bool mOnTiles = false;
    bool mStitched = true;
    // By island base (mIslandBases) and symmetric copy (0 the stroke's own dabs):
    // returning to a pair continues its layouts.
    std::map<std::pair<size_t, int32_t>, Layouts> mLayouts;
    // The tool whose island table (its UV island id per mesh triangle of each sub-mesh,
    // worked out on first use) the stroke's stickers read.
    TransferPaintTool* mTool;
    BrushSymmetrySettings mSymmetry;
    StickerSolver mSolver;
    // The destination's and the source's mesh neighbours, for the average normal each
    // next sticker's up vector is carried by.
    SmartReference<SurfaceTracer> mNormalTracers[2];
    // Each symmetric copy's last layouts' orientation, by side (destination, source).
    struct Orientation {
        vec4 up, normal;
    };
    std::map<int32_t, Orientation[2]> mOrientations;
    TransferStickerComposite mComposite;

    friend class SmudgeDeviceStroke;
};

// A smudge stroke laid on the device, dab by dab: each dab takes up the paint under the
// place that share of the step back toward the dab before (the smudge distance: 1 the
// whole step, 0 nothing moves) and lays it at its own sticker into the stroke's stack
// (per tile, the paint the stroke drags: the tile as it was, or what `setSources`
// gives), from the stack as the dabs before left it (the dab before of the same
// symmetric copy), so paint is dragged along the stroke (fading out, as a clone dab does,
// where either sticker ends inside its square). Each dab also adds its
// footprint to the tile's stroke alpha (s + old (1 - s)), and the tile shows its state
// before the stroke with the stack mixed in by the stroke alpha times the stroke's
// opacity: the opacity caps the whole stroke, however often its dabs overlap, and the
// project's pixel selection holds that mix. On UDIM tiles a dab reaches every tile its
// sticker covers and takes its paint from the tile it lies on, so a smudge carries paint
// across a tile's edge. Dabs where the smear starts again ("Smudge Over", as SmudgeTool)
// take nothing up. A hand-over lays only the dabs new since the last one of the tile.
class SmudgeDeviceStroke {
public:
    // Takes the shared smudge settings' distance and "Smudge Over", as SmudgeTool does.
    SmudgeDeviceStroke();
    ~SmudgeDeviceStroke();

    // Kept within 0 to 1; a value that is no number leaves the setting.
    void setSmudgeDistance(float distance);
    // The texture-space G-buffers whose skirt data the dabs read the stack's skirts
    // through (SmudgeTool::BindlessGBufferSkirtData, a grid of `rows` x `columns` tiles):
    // what a dab takes up beside a UV island's edge is the island's paint. None (the
    // default): the stack is read as it is.
    void initGBuffersSkirtData(const std::vector<const GBuffer*>& gbuffers, int32_t rows, int32_t columns)
    {
        mSkirtData.initialize(gbuffers, rows, columns);
    }
    // As CloneDeviceStroke::setOnUDIMTiles and setRotateDirections.
    void setOnUDIMTiles(bool on) { mStroke.setOnUDIMTiles(on); }
    void setRotateDirections(bool rotate, bool greenAgainstV) { mStroke.setRotateDirections(rotate, greenAgainstV); }
    void setSmudgeOver(int32_t mode) { mSmudgeOver = mode; }
    // The paint the stroke drags, by tile ("All Layers": the stack up to the painted
    // layer; on UDIM tiles the tiles the stroke may take paint from): a tile starts its
    // stack from its texture of the set when it has one of the tile's size, else from
    // what the tile showed before the stroke (a texture of another size is said once a
    // stroke, as a warning). The caller keeps the set while the stroke
    // runs; null: every tile starts from itself.
    void setSources(const TextureResourceSet* set) { mSources = set; }
    // The layer source the stroke drags (TransferPaintTool::kSelectFromCurrentLayer, the
    // default: the painted layer's own paint, whose transparency moves with it; else what
    // the layers up to it show, laid over the layer's paint; TransferStickerComposite::
    // setCurrentLayer). Its dab composites and its merges take the matching programs.
    void setLayerSource(int32_t selectFrom)
    {
        mCurrentLayer = selectFrom != TransferPaintTool::kSelectFromAllLayers;
        mStroke.mComposite.setCurrentLayer(mCurrentLayer);
    }
    // The defines of the programs the last dab's composite and the last merge were drawn
    // with (none before the first).
    std::vector<std::string> lastCompositeDefines() const;
    std::vector<std::string> lastMergeDefines() const;
    // The stroke's brush (with its scale; `minimumDabSize` and `aspect` as the walk's).
    // When its values follow the stroke's fade (BrushPreset::hasDynamicParameters) each
    // tile's stroke alpha is drawn again from every dab before each merge, each dab's
    // values drawn anew at full pressure and tilt and at its fade along the stroke so far
    // (SmudgeTool::strokeFades): the smear fades along the stroke as it grows. Otherwise
    // each dab adds its footprint once, as laid.
    void setAlphaDynamics(const PaintStroke& stroke, float minimumDabSize, float aspect);

    // Lays the dabs of `dabs` not laid on this tile yet onto `target` (a render target of
    // the tile), at `strength` for the stroke's opacity; `before` is what the tile showed
    // before the stroke (of the target's size; null: a copy of the target made at the
    // tile's first hand-over). `worldScale` as CloneDeviceStroke::lay. False when the
    // tile's textures cannot be made or a pass fails.
    bool lay(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, float worldScale, float strength,
             rux::Texture& target, const rux::Texture* before = nullptr);
    // As lay, within the tick's share of the dabs' symmetric copies: batches of dabs (two
    // for the stroke's first step) are laid while less than 20 / copies milliseconds have
    // passed by `nowMs` (the monotonic clock; tests give their own), the rest waits for
    // the next hand-over. The stroke's last hand-over (`last`) lays every dab left.
    bool layWithin(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, float worldScale, float strength,
                   rux::Texture& target, bool last, const std::function<double()>& nowMs,
                   const rux::Texture* before = nullptr);
    // Dabs laid on the tile so far.
    size_t laid(const UDIMTile& tile) const;

    // Whether the paint layer shows the stroke while it runs (SmudgeTool::setupTile and
    // the layer's smudge pass): the hand-overs leave the tile's target as it was and the
    // layer's pass draws the merge through shareMergeComposite; a tile's last hand-over
    // writes the merge into the targets of that tile and of every tile still open (the
    // merge reads each tile's state before the stroke, so writing it again changes
    // nothing). Off (the default) each hand-over writes the merge into the target.
    void setShownByLayer(bool shown) { mShownByLayer = shown; }
    // The tile is one the stroke has laid into and not closed (its last hand-over not
    // come), so the layer shows it through the merge.
    bool showsTile(const UDIMTile& tile) const;
    // The tile as the stroke shows it (its state before the stroke with the stack mixed
    // in by the stroke alpha), in a texture of the target's size kept for the tile and
    // brought up to date where the dabs reached since the last call; null when the tile
    // is not shown or the merge fails.
    const rux::Texture* shareMergeComposite(const UDIMTile& tile);

    // On UDIM tiles a hand-over of one tile also lays the new dabs on the other tiles the
    // stroke has reached (their targets and copies as their own hand-overs gave them, up
    // to their last hand-over): a brush past a tile's edge still drags the paint it holds
    // on the tile behind. The tiles that changed so besides the handed one (the caller
    // marks them changed).
    const std::vector<UDIMTile>& carriedTiles() const { return mCarried; }
    // The tile's stroke alpha (one channel, the tile's size), null before its first
    // hand-over.
    const rux::Texture* strokeAlpha(const UDIMTile& tile) const;

    // Whether dabs on a mesh reuse one sticker (SmudgeStickerStroke, one per symmetric
    // copy) while they stay in its margin, as SmudgeTool's: each dab's footprint and the
    // place it takes from are stretches of that sticker, so a stroke solves a sticker
    // only when a dab leaves the one it is in, the sticker's rays did not reach the
    // brush's footprint everywhere, or the dab is wider than the sticker was made for.
    // On by default; off, every dab solves its own pair (as dabs the sticker cannot
    // hold always do).
    void setStickerReuse(bool reuse) { mReuse = reuse; }
    // Stickers solved so far (a pair counts two).
    int stickerSolves() const { return mSolves; }

private:
    struct TileState {
        rux::Texture* target = nullptr;
        const rux::Texture* before = nullptr;
        // Until the tile's last hand-over: others may lay into it.
        bool open = true;
        std::unique_ptr<rux::Texture> ownBefore;
        // The stack the dabs lay into and its copy they read (each dab's area is kept).
        SmartReference<TextureResource> stack;
        SmartReference<TextureResource> kept;
        std::unique_ptr<rux::Texture> alpha;
        size_t laid = 0;
        // What the layer shows of the tile while the stroke runs, and the texels (x0, y0,
        // x1, y1) the dabs reached since it was last brought up to date; the same since
        // the merge was last written into the target.
        std::unique_ptr<rux::Texture> shown;
        uint32_t pending[4] = {0, 0, 0, 0};
        uint32_t targetPending[4] = {0, 0, 0, 0};
    };
    // Widens the texel box `box` (x0, y0, x1, y1; empty when x1 <= x0 or y1 <= y0) by
    // another.
    static void widen(uint32_t* box, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    // The merge of the tile's stack over its state before the stroke into `into`, within
    // texels x0..x1, y0..y1.
    bool mergeInto(const UDIMTile& tile, TileState& state, rux::Texture& into, uint32_t x0, uint32_t y0, uint32_t x1,
                   uint32_t y1);
    struct DabStickers {
        SmartReference<StickerBuffer> laid;
        SmartReference<StickerBuffer> taken;
        // Where either sticker ends inside its square the smear fades out (null: nowhere).
        SmartReference<TextureResource> laidFold;
        SmartReference<TextureResource> takenFold;
        // With "UV Island" the UV island the dab lies on, which alone it writes; else -1.
        int32_t keepIsland = -1;
    };
    // The smudge sticker buffer (SmudgeStickerBuffer) of laid-out `triangles` on `hit`'s
    // mesh: each triangle with its UV island and, on a project of one texture set,
    // whether it lies in another UV cell than `startTriangle`; `fold` gets its fold
    // fade-out. Null without triangles.
    SmartReference<StickerBuffer> smudgeSticker(const std::vector<UVTri>& triangles, const SubMeshSceneObject* hit,
                                                int32_t startTriangle, SmartReference<TextureResource>* fold);
    // A sticker of half-size `radius` solved under `frame` on `subMeshes`, as
    // CloneDeviceStroke::sticker, as a smudge sticker buffer.
    SmartReference<StickerBuffer> solvedSticker(const std::vector<SubMeshSceneObject*>& subMeshes, float radius,
                                                const matrix& frame, int32_t startTriangle,
                                                SmartReference<TextureResource>* fold);
    // Lays dabs up to (not including) `end`.
    // On UDIM tiles the other open tiles take the same dabs in step (carriedTiles).
    bool layUpTo(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, size_t end, float worldScale,
                 float strength, rux::Texture& target, const rux::Texture* before);
    TileState* tileState(const UDIMTile& tile, rux::Texture& target, const rux::Texture* before);
    // `stack` (a render target) made a copy of `start`, of the same size.
    bool startStack(rux::Texture& stack, const rux::Texture& start);
    // Clears the tile's stroke alpha and draws every dab laid on it again with the values
    // of the dynamic brush; `reach` grows by what they cover.
    bool regenerateStrokeAlpha(const UDIMTile& tile, TileState& state, const std::vector<StrokePoint>& dabs,
                               vec4& reach);
    // Solves the stickers of the dabs up to `end` in the stroke's order (each takes from
    // the dab before of its copy).
    void solveUpTo(const std::vector<StrokePoint>& dabs, size_t end, float worldScale);
    // A sub-mesh's UV island id per mesh triangle (worked out on first use).
    const std::vector<int32_t>& uvIslandsOf(const SubMeshSceneObject* sub);
    // The dab's stickers from its copy's reused sticker (solved anew when it cannot hold
    // the dab); false when even a new one cannot, for a pair to be solved. `previous`:
    // the dab it takes from, null when it takes nothing.
    bool reusedStickers(const StrokePoint& dab, const StrokePoint* previous, float radius, DabStickers& pair);
    // With a texture set per material the tile's set index (its passes take its own
    // set's triangles only); -1 otherwise.
    int32_t setTileOf(const UDIMTile& tile) const;
    // The textures a UDIM stroke (or one over texture sets) takes paint from: every
    // tile's kept stack, and the sources of tiles not reached yet.
    SmartReference<TextureResourceSet> readSet() const;

    CloneDeviceStroke mStroke;
    TransferMergePass mMerge;
    SmudgeTool::BindlessGBufferSkirtData mSkirtData;
    float mSmudgeDistance = 0.5f;
    int32_t mSmudgeOver;
    const TextureResourceSet* mSources = nullptr;
    std::map<UDIMTile, TileState> mTiles;
    std::vector<DabStickers> mDabs;
    // Each symmetric copy's reused sticker.
    std::map<int32_t, SmudgeStickerStroke> mShared;
    bool mReuse = true;
    int mSolves = 0;
    // The dab before of each symmetric copy, over the stroke: a copy smears from its own
    // dabs.
    std::map<int32_t, StrokePoint> mPrevious;
    std::map<const SubMeshSceneObject*, std::vector<int32_t>> mUVIslands;
    std::vector<UDIMTile> mCarried;
    bool mShownByLayer = false;
    bool mCurrentLayer = true;
    bool mMerged = false;
    float mStrength = 1.0f;
    // A source of another size than its tile was met (and said once).
    bool mSourceRefused = false;
    // The brush the stroke alpha is drawn again with (null: no dynamics).
    std::unique_ptr<PaintStroke> mAlphaStroke;
    float mAlphaMinimumDabSize = 0.0f;
    float mAlphaAspect = 1.0f;
};

}  // namespace qorv
