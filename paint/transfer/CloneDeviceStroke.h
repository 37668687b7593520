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
#include <tuple>
#include <vector>

namespace qorv {

class SmudgeTool;

// What the transfer strokes share of a dab's passes (CloneDeviceStroke.cpp).
//
// The mask the transfer keeps to on a tile: the project's pixel selection of the tile;
// transparent black (nothing taken) when the project selects texels on other tiles only;
// null when nothing is selected anywhere. `elsewhere` tells the second case for when the
// transparent texture cannot be had, so the passes still take nothing.
const rux::Texture* tileSelectionMask(const UDIMTile& tile, bool& elsewhere);
// A sticker's fold fade-out for the dab passes; null where it fades nowhere.
const rux::Texture* foldTexture(const SmartReference<TextureResource>& fold);
// A dab's frame: storage rows U, V, normal and the contact's world position.
matrix cloneDabFrame(const StrokePoint& dab);
// Whether a sticker's UVs reach into the cell of `tile` (one ending on the cell's edge has
// no texel in it).
bool stickerReachesCell(const StickerBuffer& sticker, const UDIMTile& tile);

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
        const auto found = mLayouts.find(layoutKey(0));
        return found == mLayouts.end() ? 0 : found->second.destination->brushStickerCount();
    }

    // The stroke's symmetry: a symmetric copy's dab (its `symmetryCopy`) clones from the
    // copy's image of the source, so each copy keeps to the source as the stroke does
    // (its offset from the start taken back through the copy's transform).
    void setSymmetry(const BrushSymmetrySettings& symmetry) { mSymmetry = symmetry; }

    // A UDIM project's tile textures of what the stroke copies: each dab reads the stack
    // of its source's tile (TransferStickerComposite::setStackSet).
    void setStackSet(const TextureResourceSet* set) { mComposite.setStackSet(set); }
    // The stroke reads the tool's own stacks of its channel and brings them up to date
    // before each dab (TransferPaintTool::updateChannelSets): the painted tiles the dab's
    // stickers reach join the stroke's touched tiles, a tile new to them takes its copy of
    // the layer, and only then does the dab take the stack it reads (by its source's tile
    // when `bySource`, as setStackSet), so it never reads a set the upkeep let go. The
    // `stack` given to lay stands in on a tile the tool holds none of. The tiles' running
    // mix is then the stroke's own copy: the upkeep sizes the tool's small composites to
    // its stacks, which would free the one a dab mixes over.
    void readToolStacks(bool on, bool bySource)
    {
        mToolStacks = on;
        mToolStacksBySource = bySource;
    }
    // The stroke's channel holds directions in the tangent plane (Normal, Anisotropic
    // Dir.): copies turn with the UV layouts (TransferStickerComposite::setRotateDirections).
    void setRotateDirections(bool rotate, bool greenAgainstV) { mComposite.setRotateDirections(rotate, greenAgainstV); }
    // The source map of the last dab (TransferStickerComposite::sourceMap).
    const rux::Texture* sourceMap() const { return mComposite.sourceMap(); }

    // The project channel the stroke paints (0 to 23): its dabs mix over the tool's small
    // composite of that channel (TransferPaintTool::getSmallCompositeTexture).
    void setChannel(uint32_t channel) { mChannel = channel; }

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

    // The clone's running source (the one its marker shows), or null (the default): once a
    // hand-over has laid every dab of the stroke so far, it is brought up to where the
    // source's layout holds the newest dab's place (MeshIslandsMgr::updateSrcBrushPosition).
    // The `source` each hand-over lays from stays the stroke's, so it is not this one.
    void setRunningSource(SurfaceContact* running) { mRunning = running; }

private:
    struct TileState {
        // What the tile's dabs mix over: the tool's small composite of the stroke's
        // channel (shared by the tiles, so a tile taken after another is copied into it
        // again), or the tile's own copy when the tool keeps none.
        rux::Texture* kept = nullptr;
        std::unique_ptr<rux::Texture> own;
        const rux::Texture* target = nullptr;
        size_t laid = 0;
        UDIMTile tile;
    };
    // The selected project's pixel selection of the tile into the composite.
    void takeSelection(const UDIMTile& tile);
    // A sticker's fold fade-out: the border edges where its triangles stop inside its
    // square. The clone stamp redraws them into its mask of the sticker's side each time
    // the dab is laid (a tile's hand-over lays older dabs after newer ones); for a tool
    // that keeps no masks the sticker's own mask is made once (`own`, null where it fades
    // nowhere).
    struct FoldFade {
        std::vector<vec4> edges;
        SmartReference<TextureResource> own;
        bool made = false;
    };
    // The texture the dab passes read for `fold` on `side`, drawn now when the tool keeps
    // the masks; null where it fades nowhere.
    const rux::Texture* foldFor(FoldFade& fold, TransferPaintTool::SplotType side);
    // A sticker of half-size `radius` (world) under `frame` (storage rows U, V, normal,
    // origin) on `subMeshes`; null when it finds no surface. `fold`, when given, gets the
    // sticker's fold fade-out.
    SmartReference<StickerBuffer> sticker(const std::vector<SubMeshSceneObject*>& subMeshes, float radius,
                                          const matrix& frame, FoldFade* fold = nullptr,
                                          TransferPaintTool::SplotType side = TransferPaintTool::Destination);
    // The solver of a side's stickers: the tool's (the clone stamp keeps one a side),
    // else the stroke's own.
    StickerSolver& solver(TransferPaintTool::SplotType side);
    // The sticker buffer of laid-out `triangles` on `hit`'s mesh, `fold` as sticker's. A
    // clone's is a clone sticker buffer (cloneBuffer), `ups` its corners' up vectors.
    SmartReference<StickerBuffer> stickerOf(const std::vector<UVTri>& triangles, const SubMeshSceneObject* hit,
                                            FoldFade* fold, const std::vector<vec4>& ups = {});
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
    // tile's first hand-over and whenever the target or the stroke starts over, and
    // copied again when the tool's composite last held another tile or stroke).
    TileState* tileState(const UDIMTile& tile, size_t dabs, rux::Texture& target);
    // The texture the tile's copy goes into, made to `desc`: the tool's composite of the
    // channel, else the tile's own. `holds`: it still holds this stroke's copy of the tile.
    rux::Texture* keptTexture(TileState& state, const rux::TextureDesc& desc, bool& holds);

    // The stickers of each dab of the stroke, by its index: solved at its first tile and
    // kept for the others.
    struct DabStickers {
        bool solved = false;
        SmartReference<StickerBuffer> brush;
        SmartReference<StickerBuffer> source;
        // Where each sticker ends inside its square the copy fades out.
        FoldFade brushFold;
        FoldFade sourceFold;
        // How far the source sticker reaches each way before it runs into another island
        // (its layout's fall-off, in the sticker's square); none for a fresh pair's dab.
        bool fallOff = false;
        CloneStickerStroke::FallOff sourceFallOff{};
    };
    // The per-splot sticker step: dab `index`'s pair of islands (its source may jump onto
    // another sub-mesh its way runs into) and both its stickers, solved once.
    DabStickers& generateBrushStickers(size_t index, const StrokePoint& dab, const SurfaceContact& source,
                                       const SurfaceContact& start, float worldScale);
    // The tool's stack upkeep before a dab laid on `tile` with `pair`'s stickers
    // (readToolStacks); the stack set of the stroke's channel it leaves.
    SmartReference<TextureResourceSet> upkeepStacks(const UDIMTile& tile, const DabStickers& pair);

    // Where a pair of islands (the source's, the dab's) takes its copies from: the source
    // place it walks from and the stroke place that walk is measured from (the pair's
    // strokes' origins). The stroke's first pair runs from the clone source and the
    // stroke's start; a later one (a dab on a piece the surface does not join to the
    // islands met before) from where the copy had come to on the pair before and that dab.
    struct IslandBase {
        // The pair's source sub-mesh where its source jumped off the clone source's.
        SubMeshSceneObject* subMesh = nullptr;
        vec4 source{0, 0, 0, 1};
        uint64_t triangle = ~0ull;
        vec4 start{0, 0, 0, 1};
    };
    // The base of the stroke's own dab `index`, its pair made current (copies, and dabs
    // that did not land on a surface, keep the pair of the dab before).
    IslandBase islandBase(size_t index, const StrokePoint& dab, const SurfaceContact& source,
                          const SurfaceContact& start, bool landed);
    // Where the current pair's source was placed for the newest of the stroke's own dabs
    // (world; `triangle` all ones where cast, not walked): a later pair starts there.
    void placeSource(uint64_t triangle, const vec4& position, const vec4& uv)
    {
        if (MeshIslandsMgr::MeshIslandStickerStrokes* pair = mIslands.getCurrentMeshIslandStickerStrokes())
            pair->source.place(int64_t(triangle), position, uv);
    }
    // The layouts of the current pair (of no pair before the stroke's first island) for
    // symmetric copy `copy` (0 the stroke's own dabs).
    using LayoutKey = std::tuple<uint64_t, uint64_t, int32_t>;
    LayoutKey layoutKey(int32_t copy) const
    {
        const MeshIslandsMgr::MeshIslandPairID& pair = mIslands.currentPair();
        return {pair.src, pair.dest, copy};
    }
    void clearIslands();
    // The sub-meshes a dab's source may jump onto when its way runs into one: every
    // material range of the source's and of the dab's mesh objects.
    static std::vector<SubMeshSceneObject*> jumpTargets(const StrokePoint& dab, const SurfaceContact& source);

    // Where a dab's source sticker lies: its mesh triangle, centre (world) and the mesh
    // UV there.
    struct SourcePlace {
        uint64_t triangle = ~0ull;
        vec4 position{0, 0, 0, 1};
        vec2 uv{0, 0};
    };
    // The last dab laid into a pair's layouts: its source's place and the dab's surface
    // point, and each side's sticker axes there (world: the u axis and the normal).
    struct LayoutTrail {
        bool laid = false;
        SourcePlace lastSource;
        vec4 lastDestination;
        int32_t lastDestinationTriangle = -1;
        vec4 destinationAxes[2], sourceAxes[2];
    };
    // The stitched layouts of one pair of islands and each side's sticker orientation.
    // The stroke's own dabs lay into the pair's strokes (MeshIslandsMgr), where the
    // islands' search reads them; symmetric copies, and dabs before the stroke's first
    // island, into layouts of their own.
    struct Layouts {
        MeshIslandsMgr::IslandStroke* destination = nullptr;
        MeshIslandsMgr::IslandStroke* source = nullptr;
        std::unique_ptr<MeshIslandsMgr::IslandStroke> ownDestination, ownSource;
        vec4 destinationUp, sourceUp;  // object space of each side's mesh
        LayoutTrail trail;
        // Both layouts start over (their strokes stay where they are kept).
        void restart()
        {
            static_cast<CloneStickerStroke&>(*destination) = CloneStickerStroke();
            static_cast<CloneStickerStroke&>(*source) = CloneStickerStroke();
            destinationUp = sourceUp = vec4();
            trail = LayoutTrail();
        }
    };
    // The layouts under `key`, bound to the current pair's strokes for the stroke's own dabs.
    Layouts& layoutsOf(const LayoutKey& key);
    // Where the source goes on from a dab that left the layouts or lies far from the last: `before`'s last source walked over
    // its mesh by the dab's offset from the last dab, taken from the destination's sticker
    // axes there to the source's (so the walk keeps its way however the two sides face;
    // `from` keeps the dab's axes;
    // `triangle` all ones where the place is cast, not walked). Untouched when `before`
    // laid nothing.
    void walkOn(const LayoutTrail& before, const StrokePoint& dab, const SurfaceContact& source, matrix& from,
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
                          const StickerSolver::StickerData& hit, const LayoutKey& base,
                          const matrix& walked,
                          uint64_t walkedTriangle, const SurfaceContact& source, SourcePlace& place);

    std::map<UDIMTile, TileState> mTiles;
    uint32_t mChannel = 0;
    std::vector<DabStickers> mDabStickers;
    // The stroke's pairs of islands; each pair's strokes keep its origins and where its
    // source was last placed.
    MeshIslandsMgr mIslands;
    int mSolves = 0;
    int mDrawn = 0;
    vec2 mWalkedUV{0, 0};
    size_t mWalkedIndex = 0;
    bool mHasWalked = false;
    bool mOnTiles = false;
    bool mStitched = true;
    bool mToolStacks = false;
    bool mToolStacksBySource = false;
    SurfaceContact* mRunning = nullptr;
    // By pair of islands and symmetric copy (layoutKey): returning to a pair continues
    // its layouts.
    std::map<LayoutKey, Layouts> mLayouts;
    // The tool whose island table (its UV island id per mesh triangle of each sub-mesh,
    // worked out on first use) the stroke's stickers read.
    TransferPaintTool* mTool;
    BrushSymmetrySettings mSymmetry;
    // The stickers' solver of a stroke whose tool has none of its own (the smudge tool
    // answers with it).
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

    friend class SmudgeTool;
};

}  // namespace qorv
