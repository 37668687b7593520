#include "paint/transfer/CloneDeviceStroke.h"

#include "core/Log.h"
#include "paint/TransferToolSettings.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeStickerBuffer.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferPaintTool.h"
#include "rux/src/Output.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qorv {

namespace {

// Which stroke's tile each tool's composite of a channel holds a copy of: a stroke whose
// tile another stroke or tile took over (or whose composite was made anew) copies its
// target in again.
using CompositeHolders = std::map<std::pair<const TransferPaintTool*, uint32_t>, std::pair<const void*, UDIMTile>>;
CompositeHolders& compositeHolders()
{
    static CompositeHolders holders;
    return holders;
}

}  // namespace

const rux::Texture* tileSelectionMask(const UDIMTile& tile, bool& elsewhere)
{
    const LayerProject* project = LayerProject::selected;
    TextureResource* selected = project ? project->getPixelSelection(tile) : nullptr;
    elsewhere = !selected && project && project->hasPixelSelection();
    if (selected)
        return &selected->getTexture();
    return elsewhere ? LayerUtil::getBlackTransparentTexture() : nullptr;
}

const rux::Texture* foldTexture(const SmartReference<TextureResource>& fold)
{
    return fold ? &fold->getTexture() : nullptr;
}

matrix cloneDabFrame(const StrokePoint& dab)
{
    matrix frame;
    const vec4 rows[4] = {dab.axisU, dab.axisV, dab.normal, dab.surfacePosition};
    for (int r = 0; r < 4; ++r) {
        frame.m[4 * r] = rows[r].x;
        frame.m[4 * r + 1] = rows[r].y;
        frame.m[4 * r + 2] = rows[r].z;
        frame.m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
    return frame;
}

CloneDeviceStroke::CloneDeviceStroke() : CloneDeviceStroke(CloneStampTool::instance()) {}

CloneDeviceStroke::CloneDeviceStroke(TransferPaintTool& tool) : mTool(&tool)
{
    // Source stickers are solved wider than the brush's (their rim's reads look past it).
    mComposite.setSourceScale(1.0f / TransferStickerComposite::kSourceReach);
    // The running source is cast as the tool's brush orients its dabs.
    mIslands.setBrush(&mTool->mBrush);
    // Ids are unique within a scene only: what a stroke before worked out may name
    // another mesh now.
    mTool->mMeshUVIslandIds.clear();
}
CloneDeviceStroke::~CloneDeviceStroke()
{
    // A stroke made later at this address holds nothing yet.
    for (auto it = compositeHolders().begin(); it != compositeHolders().end();)
        it = it->second.first == this ? compositeHolders().erase(it) : std::next(it);
}

void CloneDeviceStroke::takeSelection(const UDIMTile& tile)
{
    bool elsewhere = false;
    const rux::Texture* mask = tileSelectionMask(tile, elsewhere);
    mComposite.setSelection(mask, elsewhere);
}

size_t CloneDeviceStroke::laid(const UDIMTile& tile) const
{
    const auto found = mTiles.find(tile);
    return found == mTiles.end() ? 0 : found->second.laid;
}

SmartReference<StickerBuffer> CloneDeviceStroke::sticker(const std::vector<SubMeshSceneObject*>& subMeshes,
                                                         float radius, const matrix& frame,
                                                         FoldFade* fold,
                                                         TransferPaintTool::SplotType side)
{
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return SmartReference<StickerBuffer>();
    vec4 axis;
    SubMeshSceneObject* hit = nullptr;
    StickerSolver& solving = solver(side);
    solving.generateSticker(subMeshes, radius, frame, axis, &hit);
    if (!hit)
        return SmartReference<StickerBuffer>();
    const std::vector<UVTri> triangles = solving.getStickerCulledToSubmeshes(subMeshes);
    return stickerOf(triangles, hit, fold, upsAlong(triangles, axis));
}

const rux::Texture* CloneDeviceStroke::foldFor(FoldFade& fold, TransferPaintTool::SplotType side)
{
    if (const rux::Texture* held = mTool->computeFoldsFadeOut(side, fold.edges))
        return held;
    if (!fold.made)
        fold.own = fold.edges.empty() ? SmartReference<TextureResource>() : mComposite.foldFadeOf(fold.edges);
    fold.made = true;
    return foldTexture(fold.own);
}

StickerSolver& CloneDeviceStroke::solver(TransferPaintTool::SplotType side)
{
    StickerSolver* own = mTool->getStickerSolver(side);
    return own ? *own : mSolver;
}

SmartReference<StickerBuffer> CloneDeviceStroke::stickerOf(const std::vector<UVTri>& triangles,
                                                           const SubMeshSceneObject* hit,
                                                           FoldFade* fold, const std::vector<vec4>& ups)
{
    if (triangles.empty() || !hit)
        return SmartReference<StickerBuffer>();
    if (fold)
        *fold = FoldFade{CloneStickerStroke::foldFadeEdges(triangles), {}, false};
    if (mComposite.tool() == TransferStickerComposite::Tool::CloneStamp)
        return cloneBuffer(triangles, hit, ups);
    const MeshSceneObject* parent = hit->getParentMesh();
    return SmartReference<StickerBuffer>(
        new StickerBuffer(triangles, parent ? parent->getWorldTransform() : matrix(), MeshBuffer::TexCoordOffsets()));
}

rux::Texture* CloneDeviceStroke::keptTexture(TileState& state, const rux::TextureDesc& desc, bool& holds)
{
    const std::pair<const TransferPaintTool*, uint32_t> key{mTool, mChannel};
    const rux::Texture* existing = mTool->getSmallCompositeTexture(UDIMTile{}, mChannel);
    if (!existing || existing->getDesc() != desc)
        compositeHolders().erase(key);
    // The stack upkeep before each dab remakes the tool's composites at its stacks' size.
    if (!mToolStacks)
        mTool->updateChannelCompositeTextures(mChannel, desc);
    if (rux::Texture* shared = mToolStacks ? nullptr : mTool->getSmallCompositeTexture(UDIMTile{}, mChannel)) {
        state.own.reset();
        const auto held = compositeHolders().find(key);
        holds = held != compositeHolders().end() && held->second.first == this && held->second.second == state.tile;
        compositeHolders()[key] = {this, state.tile};
        return shared;
    }
    compositeHolders().erase(key);
    holds = state.own && state.own->getDesc() == desc;
    if (!holds) {
        state.own = std::make_unique<rux::Texture>();
        if (!state.own->create(desc)) {
            state.own.reset();
            return nullptr;
        }
    }
    return state.own.get();
}

CloneDeviceStroke::TileState* CloneDeviceStroke::tileState(const UDIMTile& tile, size_t dabs, rux::Texture& target)
{
    TileState& state = mTiles[tile];
    rux::TextureDesc desc = target.getDesc();
    desc.mipLevels = 1;
    desc.renderTarget = true;
    // Another target, or a stroke that did not grow from the last hand-over: start over.
    const bool goesOn = state.target == &target && dabs >= state.laid && state.kept;
    const rux::Texture* before = state.kept;
    if (!goesOn) {
        state = TileState();
        state.tile = tile;
    }
    bool holds = false;
    rux::Texture* kept = keptTexture(state, desc, holds);
    if (goesOn && holds && kept == before)
        return &state;
    rux::Output from;
    bool copied = kept && from.create(&target, nullptr);
    if (copied) {
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&from);
        copied = rux::Render::copyOutputToTexture(kept, rux::Rect{0, 0, desc.width, desc.height}, 0, 0, 0);
        rux::Render::setOutput(previous);
    }
    if (!copied) {
        compositeHolders().erase({mTool, mChannel});
        mTiles.erase(tile);
        return nullptr;
    }
    state.kept = kept;
    state.target = &target;
    return &state;
}

bool CloneDeviceStroke::lay(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, const SurfaceContact& source,
                            const SurfaceContact& start, float worldScale, float opacity, const rux::Texture& stack,
                            rux::Texture& target)
{
    if (!source.subMesh || !target.valid(false) || !stack.valid(false))
        return false;
    // A stroke that did not grow from the last hand-over starts over: its dabs are others.
    if (dabs.size() < laid(tile)) {
        mDabStickers.clear();
        mHasWalked = false;
        clearIslands();
    }
    TileState* tracked = tileState(tile, dabs.size(), target);
    if (!tracked)
        return false;
    TileState& state = *tracked;
    takeSelection(tile);
    // With a texture set per material the tile takes its own set's triangles only.
    mComposite.setSetTile(tileMode() == 1 ? tile.u + 10 * tile.v : -1);
    bool ok = true;
    for (; state.laid < dabs.size(); ++state.laid) {
        const StrokePoint& dab = dabs[state.laid];
        DabStickers& pair = generateBrushStickers(state.laid, dab, source, start, worldScale);
        if (!pair.brush || !pair.source)
            continue;
        // On UDIM tiles a tile takes the dabs whose sticker reaches into its cell.
        if (mOnTiles && !stickerReachesCell(*pair.brush, tile))
            continue;
        // The dab takes its stack once the upkeep is done: a set it replaced is gone.
        const rux::Texture* reads = &stack;
        SmartReference<TextureResourceSet> stacks;
        if (mToolStacks) {
            stacks = upkeepStacks(tile, pair);
            TextureResource* own = stacks ? stacks->at(tile) : nullptr;
            if (own && own->getTexture().valid(false))
                reads = &own->getTexture();
            mComposite.setStackSet(mToolStacksBySource ? stacks.get() : nullptr);
        }
        const float strength = (std::isfinite(opacity) ? opacity : 0.0f) * (std::isfinite(dab.flow) ? dab.flow : 1.0f);
        const rux::ProfileGroupScope group("clone paintDestSplotStickerTile " + tile.toString());
        mComposite.setSourceFallOff(pair.fallOff ? pair.sourceFallOff.data() : nullptr);
        if (!mComposite.cloneDab(*pair.source, *pair.brush, *reads, *state.kept, target, tile.u, tile.v, dab.hardness,
                                 strength, !mOnTiles, foldFor(pair.sourceFold, TransferPaintTool::Source),
                                 foldFor(pair.brushFold, TransferPaintTool::Destination))) {
            ok = false;
            continue;
        }
        ++mDrawn;
        mComposite.keepDab(*pair.brush, target, *state.kept, tile.u, tile.v, !mOnTiles);
    }
    mComposite.setSourceFallOff(nullptr);
    if (mToolStacks)
        mComposite.setStackSet(nullptr);
    // Every dab so far is laid: the running source follows the newest of the stroke's own.
    if (mRunning && mStitched)
        for (auto dab = dabs.rbegin(); dab != dabs.rend(); ++dab)
            if (dab->symmetryCopy == 0 && dab->subMesh && dab->triangle >= 0) {
                mIslands.updateSrcBrushPosition(false, *dab, *mRunning, jumpTargets(*dab, source));
                break;
            }
    return ok;
}

bool stickerReachesCell(const StickerBuffer& sticker, const UDIMTile& tile)
{
    const vec4& b = sticker.mUVBounds;
    return !(b.z <= float(tile.u) || b.x >= float(tile.u + 1) || b.w <= float(tile.v) || b.y >= float(tile.v + 1));
}

SmartReference<TextureResourceSet> CloneDeviceStroke::upkeepStacks(const UDIMTile& tile, const DabStickers& pair)
{
    std::set<UDIMTile>& touched = mTool->mStrokeTouchedTiles;
    for (const UDIMTile& painted : mTool->mStrokePaintTiles)
        if (painted == tile ||
            (mOnTiles && (stickerReachesCell(*pair.brush, painted) || stickerReachesCell(*pair.source, painted))))
            touched.insert(painted);
    mTool->updateChannelSets();
    return mChannel < TransferPaintTool::kChannelCount ? mTool->mStackSets[mChannel]
                                                       : SmartReference<TextureResourceSet>();
}

std::vector<SubMeshSceneObject*> CloneDeviceStroke::jumpTargets(const StrokePoint& dab, const SurfaceContact& source)
{
    std::vector<SubMeshSceneObject*> out;
    for (const SubMeshSceneObject* sub : {source.subMesh, dab.subMesh}) {
        const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
        if (!parent)
            continue;
        for (const SmartReference<SceneObject>& child : parent->children)
            if (child && child->getType() == SubMeshSceneObject::kType) {
                SubMeshSceneObject* range = static_cast<SubMeshSceneObject*>(child.get());
                if (std::find(out.begin(), out.end(), range) == out.end())
                    out.push_back(range);
            }
    }
    return out;
}

void CloneDeviceStroke::clearIslands()
{
    mIslands.finishStroke();
    mTool->mMeshUVIslandIds.clear();
    mLayouts.clear();
    mOrientations.clear();
}

CloneDeviceStroke::IslandBase CloneDeviceStroke::islandBase(size_t index, const StrokePoint& dab,
                                                            const SurfaceContact& source,
                                                            const SurfaceContact& start, bool landed)
{
    // Copies follow their dab; a dab without a triangle keeps the pair before.
    const bool own = landed && dab.symmetryCopy == 0 && dab.subMesh && dab.triangle >= 0;
    MeshIslandsMgr::MeshIslandStickerStrokes* pair = mIslands.getCurrentMeshIslandStickerStrokes();
    if (own) {
        // The running source the search rewrites stays the stroke's: the clone source
        // moves on to where the stroke took its copy from once the stroke ends.
        SurfaceContact running = source;
        MeshIslandsMgr::MeshIslandStickerStrokes* landedOn =
            mIslands.prepareGenerationBrushStickers(jumpTargets(dab, source), dab, running);
        const MeshIslandsMgr::SearchMeshIslands& search = mIslands.search();
        // A dab whose source is not located keeps the pair before.
        if (landedOn)
            pair = landedOn;
        if (landedOn && !pair->destination.based) {
            pair->destination.based = true;
            pair->source.based = true;
            // A later pair starts where the copy had come to on the pair before (after a
            // jump, where the source's way met the other sub-mesh).
            const bool later = search.hasPair && search.srcFound && index > 0;
            pair->source.origin = later ? MeshIslandsMgr::worldPlace(search.srcSubMesh, search.srcPos)
                                        : vec4(source.hitPos.x, source.hitPos.y, source.hitPos.z, 1.0f);
            pair->source.origin.w = 1.0f;
            pair->source.originTriangle = later ? search.srcTri : source.triIndex;
            pair->destination.origin = later ? dab.surfacePosition : start.hitPos;
            pair->destination.origin.w = 1.0f;
        }
    }
    IslandBase base;
    if (pair) {
        if (pair->source.subMesh && pair->source.subMesh != source.subMesh)
            base.subMesh = const_cast<SubMeshSceneObject*>(pair->source.subMesh);
        base.source = pair->source.origin;
        base.triangle = uint64_t(pair->source.originTriangle);
        base.start = pair->destination.origin;
    } else {
        base.source = vec4(source.hitPos.x, source.hitPos.y, source.hitPos.z, 1.0f);
        base.triangle = source.triIndex >= 0 ? uint64_t(source.triIndex) : ~0ull;
        base.start = vec4(start.hitPos.x, start.hitPos.y, start.hitPos.z, 1.0f);
    }
    return base;
}

CloneDeviceStroke::DabStickers& CloneDeviceStroke::generateBrushStickers(size_t index, const StrokePoint& dab,
                                                                          const SurfaceContact& source,
                                                                          const SurfaceContact& start, float worldScale)
{
    if (mDabStickers.size() <= index)
        mDabStickers.resize(index + 1);
    DabStickers& pair = mDabStickers[index];
    if (pair.solved)
        return pair;
    pair.solved = true;
    if (!dab.subMesh || !source.subMesh)
        return pair;
    const float radius = dab.radius * worldScale;
    const matrix frame = cloneDabFrame(dab);
    const bool mirrored = dab.symmetryCopy > 0 && mSymmetry.enabled;
    // A symmetric copy lays its own layouts from the copy's image of the source; one
    // whose image may lie on another sub-mesh keeps to fresh pairs.
    const bool stitched = mStitched && (dab.symmetryCopy == 0 || (mirrored && dab.subMesh == source.subMesh)) &&
                          radius > 0.0f && std::isfinite(radius);
    StickerSolver::StickerData hit;
    if (stitched)
        hit = solver(TransferPaintTool::Destination).prepareGenerateSticker({dab.subMesh}, radius, frame);
    else
        pair.brush = sticker({dab.subMesh}, radius, frame, &pair.brushFold);
    const bool landed = stitched ? hit.submesh != nullptr : bool(pair.brush);
    // The source's place: walked over its mesh from the clone source by the dab's offset
    // from the stroke's start, with the dab's own axes so the copy is not turned. A
    // symmetric copy's dab is taken back through its copy's transform first, and the
    // place found goes out through it again.
    matrix copy, back;
    if (mirrored) {
        copy = mSymmetry.getPreTransform(dab.symmetryCopy);
        back = copy;
        if (!back.invertAffine())
            return pair;
    }
    const vec4 own = mirrored ? back.mulPoint(dab.surfacePosition) : dab.surfacePosition;
    // The dab's pair of islands says where its walk starts and what it is measured from
    // (a dab that lands on no surface, as one over a gap, meets no island).
    const IslandBase base = islandBase(index, dab, source, start, landed);
    // A pair whose source jumped onto another sub-mesh copies from there.
    SurfaceContact jumped = source;
    if (base.subMesh)
        jumped.subMesh = base.subMesh;
    const LayoutKey layouts = layoutKey(dab.symmetryCopy);
    matrix at = frame;
    at.m[12] = base.source.x;
    at.m[13] = base.source.y;
    at.m[14] = base.source.z;
    const vec4 offset = own - base.start;
    const vec4 step(offset.x, offset.y, offset.z, 0.0f);
    uint64_t triangle = base.triangle;
    vec4 uv = jumped.uv;
    const matrix unmoved = at;
    const MeshSceneObject* sourceObject = jumped.subMesh->getParentMesh();
    if (sourceObject && base.triangle != ~0ull)
        solver(TransferPaintTool::Source).scatterSticker(sourceObject, step, triangle, at, uv);
    bool walked = false;
    if (at.m[12] == unmoved.m[12] && at.m[13] == unmoved.m[13] && at.m[14] == unmoved.m[14]) {
        // The walk found no way (or there was no triangle to walk from): straight on.
        at.m[12] += step.x;
        at.m[13] += step.y;
        at.m[14] += step.z;
    } else {
        walked = true;
    }
    // The axes stay the dab's: the cast looks along its normal from the moved place.
    for (int k = 0; k < 12; ++k)
        at.m[k] = frame.m[k];
    // The walked place lies on `triangle` (a place moved straight on may not).
    const bool onSurface = walked || (step.x == 0.0f && step.y == 0.0f && step.z == 0.0f);
    SourcePlace place;
    // A copy's layouts start at the image of the walked place, cast onto the surface.
    matrix startAt = at;
    if (mirrored) {
        const vec4 moved = copy.mulPoint(vec4(at.m[12], at.m[13], at.m[14], 1.0f));
        startAt.m[12] = moved.x;
        startAt.m[13] = moved.y;
        startAt.m[14] = moved.z;
    }
    if (stitched && landed &&
        stitchedStickers(pair, dab, radius, hit, layouts, startAt,
                         onSurface && !mirrored ? triangle : ~0ull, jumped, place)) {
        mSolves += 2;
        if (mirrored)
            return pair;
        if (pair.source && (!mHasWalked || index >= mWalkedIndex)) {
            mWalkedUV = place.uv;
            mWalkedIndex = index;
            mHasWalked = true;
        }
        if (pair.brush && dab.triangle >= 0)
            placeSource(place.triangle, place.position, vec4(place.uv.x, place.uv.y, 0.0f, 0.0f));
        return pair;
    }
    if (stitched)
        pair.brush = sticker({dab.subMesh}, radius, frame, &pair.brushFold);
    if (walked && !mirrored && (!mHasWalked || index >= mWalkedIndex)) {
        mWalkedUV = vec2(uv.x, uv.y);
        mWalkedIndex = index;
        mHasWalked = true;
    }
    if (!mirrored && dab.symmetryCopy == 0 && pair.brush && dab.triangle >= 0) {
        // Where this dab's copy came from: a later pair starts there (as islands, only
        // dabs that met one count).
        placeSource(triangle, vec4(at.m[12], at.m[13], at.m[14], 1.0f), uv);
    }
    if (mirrored) {
        const vec4 moved = copy.mulPoint(vec4(at.m[12], at.m[13], at.m[14], 1.0f));
        at.m[12] = moved.x;
        at.m[13] = moved.y;
        at.m[14] = moved.z;
    }
    // A copy's source may lie on another sub-mesh than the source's.
    std::vector<SubMeshSceneObject*> meshes = {jumped.subMesh};
    if (mirrored && dab.subMesh != jumped.subMesh)
        meshes.push_back(dab.subMesh);
    pair.source =
        sticker(meshes, radius * TransferStickerComposite::kSourceReach, at, &pair.sourceFold, TransferPaintTool::Source);
    mSolves += 2;
    return pair;
}

}  // namespace qorv
