// The smudge tool's strokes on the device: the tiles' stacks, stroke alpha and merges,
// and each dab's stickers.
#include "paint/transfer/SmudgeTool.h"

#include "core/Log.h"
#include "paint/BrushEditor.h"
#include "paint/LayerPainter.h"
#include "paint/SmudgeEditor.h"
#include "paint/TransferToolSettings.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/transfer/SmudgeStickerBuffer.h"
#include "paint/transfer/TransferPaintTool.h"
#include "rux/src/Output.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "geometry/ProjectVRAMDetails.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <cmath>

namespace qorv {

SmudgeTool::SmudgeTool() : mStroke(*this), mSmudgeOver(SmudgeToolSettings::shared().smudgeOver)
{
    mStroke.mComposite.setTool(TransferStickerComposite::Tool::Smudge);
    mStroke.mComposite.setSkirtData(&mSkirtData);
    mStroke.mComposite.setAccumulateBlend(mMergeBlend);
    initMergeShaders(mMergeShader);
    setSmudgeDistance(SmudgeToolSettings::shared().smudgeDistance);
}

SmudgeTool::~SmudgeTool() = default;

uint64_t SmudgeTool::sStrokes = 0;

void SmudgeTool::startStroke()
{
    // What the stroke before kept goes (the engine's choice of tool stays); then the
    // transfer tool's own start sets its bookkeeping anew: the stroke's target, tiles and
    // paint buffers' scale, which the copies' spacing below is worked out from.
    releaseStroke();
    TransferPaintTool::startStroke();
    mStrokeNumber = ++sStrokes;
    mSmudgeOver = SmudgeToolSettings::shared().smudgeOver;
    setSmudgeDistance(SmudgeToolSettings::shared().smudgeDistance);
    // One smudge stroke per symmetric copy of the engine's stroke, each at its own spacing.
    const BrushSymmetrySettings& symmetry = LayerPainter::engine().getPaintStroke().brush.symmetry;
    mStrokes.resize(size_t(symmetry.enabled ? std::max(symmetry.getCount(), 1) : 1));
    for (mCurrentStroke = 0; mCurrentStroke < mStrokes.size(); ++mCurrentStroke)
        computeSpacing();
    mCurrentStroke = 0;
}

void SmudgeTool::endStroke(uint64_t stroke)
{
    if (stroke == mStrokeNumber)
        finishStrokeInternal(false);
}

bool SmudgeTool::finishStrokeInternal(bool discard)
{
    releaseStroke();
    return TransferPaintTool::finishStrokeInternal(discard);
}

void SmudgeTool::releaseStroke()
{
    clearStrokeMerge();
    mTiles.clear();
    deleteStrokeAlphaChannelSet();
    // The small composites the stacks' upkeep made for the stroke's destinations.
    deleteChannelCompositeTextures();
    mDabs.clear();
    mStrokes.clear();
    mCurrentStroke = 0;
    mFinishRequested = false;
    mCompositeRequested = false;
    mSplotsTaken = 0;
    mTouchedTiles.clear();
    mFirstPoint = FirstPointHandOver();
    mDynamicAlphaStroke.resetAll();
    mHanded = 0;
    mEngineHanded = false;
    mPainted.clear();
    mCarried.clear();
    mSources = nullptr;
    mSourceRefused = false;
    mMerged = false;
    mAlphaStroke.reset();
    // Ids are unique within a scene only: the next stroke works its islands out anew.
    mMeshUVIslandIds.clear();
    // The skirt tables keep the stroke's G-buffers resident; the next stroke reads its own.
    mSkirtData.initialize({}, 0, 0);
}

void SmudgeTool::getBrushEditor(BrushEditor*& editor, uint32_t& typeCode) const
{
    editor = Editor::Main ? Editor::Main->getWindow<BrushEditor>(SmudgeEditor::sSmudgeEditorName) : nullptr;
    typeCode = kType;
}

const char* SmudgeTool::getDestGlobalDefine() const
{
    return TransferStickerComposite::getDestGlobalDefine(TransferStickerComposite::Tool::Smudge);
}

const char* SmudgeTool::getSrcGlobalDefine() const
{
    return TransferStickerComposite::getSrcGlobalDefine(TransferStickerComposite::Tool::Smudge);
}

void SmudgeTool::setDebugGlobalDefine(std::vector<std::string>& defines) const
{
    TransferStickerComposite::setDebugGlobalDefine(TransferStickerComposite::Tool::Smudge, defines);
}

PaintStickerStroke* SmudgeTool::getPaintStickerStroke(SplotType side)
{
    if (mCurrentStroke >= mStrokes.size())
        return nullptr;
    SmudgeStroke& copy = mStrokes[mCurrentStroke];
    return side == Destination ? &copy.destination() : &copy.source();
}

const PaintStickerStroke* SmudgeTool::getPaintStickerStroke(SplotType side) const
{
    return const_cast<SmudgeTool*>(this)->getPaintStickerStroke(side);
}

StickerSolver* SmudgeTool::getStickerSolver(SplotType)
{
    if (mCurrentStroke >= mStrokes.size())
        return &mStroke.mSolver;
    SmartReference<StickerSolver>& solver = mStrokes[mCurrentStroke].mSolver;
    if (!solver)
        solver = new StickerSolver();
    return solver.get();
}

void SmudgeTool::getUnitRangeUVTri(const UVTri& tri, UVTri& out)
{
    if (mCurrentStroke >= mStrokes.size()) {
        out = tri;
        return;
    }
    const SmudgeStroke& copy = mStrokes[mCurrentStroke];
    SmudgeStickerStroke::getUnitRangeUVTri(tri, copy.mUVOffset, copy.mUVScale, out);
}

void SmudgeTool::createStrokeAlphaChannelSet(const UDIMTile& tile, const SmartReference<TextureResource>& alpha)
{
    TextureResourceSet::TextureList textures;
    if (mStrokeAlphaSet)
        for (const SmartReference<TextureResource>& kept : mStrokeAlphaSet->getEntries())
            if (kept && !(PaintingTileDesc::tileFromUDIMIndex(kept->getTile()) == tile))
                textures.push_back(kept);
    textures.push_back(alpha);
    mStrokeAlphaSet = TextureResourceSet::create(textures);
}

void SmudgeTool::deleteStrokeAlphaChannelSet() { mStrokeAlphaSet = SmartReference<TextureResourceSet>(); }

TextureResource* SmudgeTool::strokeAlphaOf(const UDIMTile& tile) const
{
    return mStrokeAlphaSet ? mStrokeAlphaSet->at(tile) : nullptr;
}

TextureResource* SmudgeTool::getFullCompositeChannelBuffer(const UDIMTile& tile, uint32_t) const
{
    return mTiles.count(tile) ? strokeAlphaOf(tile) : nullptr;
}

void SmudgeTool::forEachStrokeTexture(const std::function<void(const rux::Texture&)>& each) const
{
    for (const auto& [tile, state] : mTiles) {
        for (const TextureResource* kept : {state.stack.get(), state.kept.get(), strokeAlphaOf(tile)})
            if (kept)
                each(kept->getTexture());
        for (const std::unique_ptr<rux::Texture>* own : {&state.ownBefore, &state.shown})
            if (*own)
                each(**own);
    }
    for (const std::vector<SmartReference<TextureResource>>& list : mChannelComposites)
        for (const SmartReference<TextureResource>& texture : list)
            if (texture)
                each(texture->getTexture());
}

void SmudgeTool::getVRAMUsage(float& total, const SizeOf& size) const
{
    TransferPaintTool::getVRAMUsage(total, size);
    forEachStrokeTexture([&](const rux::Texture& texture) {
        if (texture.valid(false))
            total += size(texture);
    });
}

void SmudgeTool::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    TransferPaintTool::collectVRAMDetails(details);
    if (details)
        forEachStrokeTexture([details](const rux::Texture& texture) {
            details->countTexture(&texture, kVRAMCategoryCloneOverhead, false);
        });
}

void SmudgeTool::setSmudgeDistance(float distance)
{
    if (std::isfinite(distance))
        mSmudgeDistance = std::clamp(distance, 0.0f, 1.0f);
}

size_t SmudgeTool::laid(const UDIMTile& tile) const
{
    const auto found = mTiles.find(tile);
    return found == mTiles.end() ? 0 : found->second.laid;
}

const rux::Texture* SmudgeTool::strokeAlpha(const UDIMTile& tile) const
{
    const auto found = mTiles.find(tile);
    const TextureResource* alpha = found == mTiles.end() ? nullptr : strokeAlphaOf(tile);
    return alpha ? &alpha->getTexture() : nullptr;
}

bool SmudgeTool::lay(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, float worldScale,
                     float strength, rux::Texture& target, const rux::Texture* before)
{
    mCarried.clear();
    return layUpTo(tile, dabs, dabs.size(), worldScale, strength, target, before);
}


bool SmudgeTool::layWithin(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, float worldScale,
                           float strength, rux::Texture& target, bool last,
                           const std::function<double()>& nowMs, const rux::Texture* before)
{
    mCarried.clear();
    // A stroke that did not grow from the last hand-over starts over.
    if (dabs.size() < mHanded) {
        mHanded = 0;
        mPainted.clear();
        mDabs.clear();
        mStrokes.clear();
        for (auto& [at, state] : mTiles)
            state.laid = 0;
    }
    const rux::TextureDesc& desc = target.getDesc();
    for (; !mEngineHanded && mHanded < dabs.size(); ++mHanded) {
        const StrokePoint& dab = dabs[mHanded];
        addStrokeSplot(uint32_t(std::max(dab.symmetryCopy, 0)), splotOf(dab, int(desc.width), int(desc.height)),
                       dab);
    }
    // This hand-over's tick drains the queues into the tile.
    mTick.paint = [&]() { return layUpTo(tile, mPainted, mPainted.size(), worldScale, strength, target, before); };
    mTick.nowMs = nowMs;
    mTick.last = last;
    PaintStroke stroke;
    bool ok = paintRangeSplots(stroke, {}, {}, mStroke.mOnTiles);
    mTick = Tick();
    if (last && mShownByLayer && !mergeCompositeFinishStroke(tile))
        ok = false;
    // Its last hand-over: nothing lays into the tile after it.
    const auto own = mTiles.find(tile);
    if (last && own != mTiles.end())
        own->second.open = false;
    return ok;
}

bool SmudgeTool::paintRangeSplots(PaintStroke&, const SubMeshes&, const Tiles&, bool)
{
    // Splots are laid into a tile handed over (layWithin); a tick without one lays nothing
    // and leaves them queued.
    if (!mTick.paint)
        return true;
    if (!mTick.last && mTick.nowMs)
        return update(mTick.nowMs, mTick.paint);
    // Ticks while the queues shrink (each tick takes a batch a copy; a lone first splot
    // waits for its pair unless the stroke is to finish).
    if (mTick.last)
        requestFinishStroke();
    bool ok = true;
    for (size_t queued = queuedSplots(); queued > 0;) {
        ok = update(nullptr, mTick.paint) && ok;
        const size_t left = queuedSplots();
        if (left >= queued)
            break;
        queued = left;
    }
    return mTick.paint() && ok;
}

bool SmudgeTool::mergeCompositeFinishStroke(const UDIMTile& tile)
{
    // The layer's own textures take the merge: this tile's and every open one's (their
    // last hand-overs write it again, unchanged).
    bool ok = true;
    for (auto& [at, state] : mTiles) {
        uint32_t* p = state.targetPending;
        if ((!(at == tile) && !showsTile(at)) || !state.target || !state.stack || !state.before || p[2] <= p[0] ||
            p[3] <= p[1])
            continue;
        if (!mergeInto(at, state, *state.target, p[0], p[1], p[2], p[3])) {
            ok = false;
            continue;
        }
        p[0] = p[1] = p[2] = p[3] = 0;
        if (!(at == tile) && std::find(mCarried.begin(), mCarried.end(), at) == mCarried.end())
            mCarried.push_back(at);
    }
    return ok;
}

bool SmudgeTool::startStack(rux::Texture& stack, const rux::Texture& start)
{
    // A copy of the same format needs no program; another format is converted by a draw.
    const rux::TextureDesc& a = stack.getDesc();
    const rux::TextureDesc& b = start.getDesc();
    if (a.format != b.format || a.sRGB != b.sRGB || a.width != b.width || a.height != b.height || !b.renderTarget)
        return mMerge.copy(stack, start);
    rux::Output from;
    if (!from.create(const_cast<rux::Texture*>(&start), nullptr))
        return mMerge.copy(stack, start);
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&from);
    const bool copied = rux::Render::copyOutputToTexture(&stack, rux::Rect{0, 0, a.width, a.height}, 0, 0, 0);
    rux::Render::setOutput(previous);
    return copied || mMerge.copy(stack, start);
}

SmudgeTool::TileState* SmudgeTool::tileState(const UDIMTile& tile, rux::Texture& target,
                                             const rux::Texture* before)
{
    TileState& state = mTiles[tile];
    if (state.target == &target && state.stack)
        return &state;
    state = TileState();
    rux::TextureDesc desc = target.getDesc();
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.loadStore = false;
    const auto fits = [&desc](const rux::TextureDesc& other) {
        return other.width == desc.width && other.height == desc.height;
    };
    if (before && before->valid(false) && fits(before->getDesc())) {
        state.before = before;
    } else {
        // What the tile showed at its first hand-over.
        auto own = std::make_unique<rux::Texture>();
        rux::Output from;
        if (!own->create(desc) || !from.create(&target, nullptr)) {
            mTiles.erase(tile);
            return nullptr;
        }
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&from);
        const bool copied =
            rux::Render::copyOutputToTexture(own.get(), rux::Rect{0, 0, desc.width, desc.height}, 0, 0, 0);
        rux::Render::setOutput(previous);
        if (!copied) {
            mTiles.erase(tile);
            return nullptr;
        }
        state.ownBefore = std::move(own);
        state.before = state.ownBefore.get();
    }
    // The stack starts as the tile's source, else as the tile itself. It keeps 16 bits a
    // channel over an 8-bit layer: the program lays dabs a fraction of a texel apart, so
    // a texel is rewritten by hundreds of dabs, each moving it by less than an 8-bit
    // step; at 8 bits every write rounded (on the device downwards wherever two values
    // mixed), and the smear came out by how closely the dabs lay, not by the stroke: its
    // tail lost or darkened the longer the stroke ran over it.
    rux::TextureDesc stackDesc = desc;
    if (desc.format == rux::PIXEL_FORMAT_RGBA8 || desc.format == rux::PIXEL_FORMAT_BGRA8) {
        stackDesc.format = rux::PIXEL_FORMAT_RGBA16;
        stackDesc.sRGB = false;
    }
    const TextureResource* source = mSources ? mSources->at(tile) : nullptr;
    const bool sourceFits = source && source->getTexture().valid(false) && fits(source->getDesc());
    if (source && !sourceFits && !mSourceRefused) {
        // The stack up to the painted layer is made at the size the viewport shows the
        // project (reduced while it undersamples); laid into the full-size layer it would
        // blur the layer's own paint wherever the stroke went.
        mSourceRefused = true;
        Log::warning("Smudge: the layers to smudge are %u x %u, the painted tile %s is %u x %u; the stroke "
                     "smudges the painted layer alone",
                     source->getDesc().width, source->getDesc().height, tile.toString().c_str(), desc.width,
                     desc.height);
    }
    const rux::Texture& start = sourceFits ? source->getTexture() : *state.before;
    rux::TextureDesc alphaDesc = desc;
    alphaDesc.format = rux::PIXEL_FORMAT_R16;
    alphaDesc.sRGB = false;
    state.stack = TextureResource::create(stackDesc, SmartReference<Image>(), 0, tile.toUDIMIndex());
    // On UDIM tiles (and over texture sets) the dabs read the kept stacks of every tile
    // through the global table.
    rux::TextureDesc keptDesc = stackDesc;
    keptDesc.global = mStroke.mOnTiles || setTileOf(tile) >= 0;
    state.kept = TextureResource::create(keptDesc, SmartReference<Image>(), 0, tile.toUDIMIndex());
    const SmartReference<TextureResource> alpha =
        TextureResource::create(alphaDesc, SmartReference<Image>(), 0, tile.toUDIMIndex());
    rux::Output alphaOut;
    if (!state.stack || !state.kept || !alpha || !alphaOut.create(&alpha->getTexture(), nullptr) ||
        !startStack(state.stack->getTexture(), start) || !startStack(state.kept->getTexture(), start)) {
        mTiles.erase(tile);
        return nullptr;
    }
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&alphaOut);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(previous);
    createStrokeAlphaChannelSet(tile, alpha);
    state.target = &target;
    return &state;
}

void SmudgeTool::solveUpTo(const std::vector<StrokePoint>& dabs, size_t end, float worldScale)
{
    const auto uvIslands = [this](const SubMeshSceneObject* sub) -> const std::vector<int32_t>& {
        return getUVIslandIds(sub);
    };
    while (mDabs.size() < end) {
        const StrokePoint& dab = dabs[mDabs.size()];
        DabStickers& pair = mDabs.emplace_back();
        if (dab.subMesh)
            generateSplotStickers(dab, worldScale, uvIslands, pair);
    }
}

SmudgeTool::SmudgeStroke& SmudgeTool::currentStroke(int32_t copy)
{
    mCurrentStroke = uint32_t(std::max(copy, 0));
    if (mStrokes.size() <= mCurrentStroke)
        mStrokes.resize(mCurrentStroke + 1);
    return mStrokes[mCurrentStroke];
}

void SmudgeTool::generateSplotStickers(
    const StrokePoint& dab, float worldScale,
    const std::function<const std::vector<int32_t>&(const SubMeshSceneObject*)>& uvIslands, DabStickers& pair)
{
    if (mSmudgeOver == SmudgeOverUVIsland) {
        const std::vector<int32_t>& ids = getUVIslandIds(dab.subMesh);
        if (dab.triangle >= 0 && size_t(dab.triangle) < ids.size())
            pair.keepIsland = ids[size_t(dab.triangle)];
    }
    SmudgeStroke& copy = currentStroke(dab.symmetryCopy);
    const float radius = dab.radius * worldScale;
    const matrix frame = cloneDabFrame(dab);
    const StrokePoint* previous = copy.mPaintedCount > 0 ? &copy.mPreviousSplot : nullptr;
    // A dab exactly where its copy's dab before lies moves nothing (it has no direction):
    // it is skipped, neither painted nor counted. The stroke's first point comes so, held
    // back and put in front of itself.
    if (previous && previous->subMesh == dab.subMesh && previous->surfacePosition.x == dab.surfacePosition.x &&
        previous->surfacePosition.y == dab.surfacePosition.y && previous->surfacePosition.z == dab.surfacePosition.z)
        return;
    const bool restarts = previous && restartsSmear(mSmudgeOver, *previous, dab, uvIslands);
    const bool mayTake = previous && mSmudgeDistance > 0.0f && !restarts;
    // Where the smear starts again it takes nothing from the sticker it was in.
    if (restarts)
        copy.source().restartStroke();
    if (mReuse && reusedStickers(copy, dab, mayTake ? previous : nullptr, radius, pair)) {
        endPaintSplotSticker(copy, dab);
        computeSpacing();
        return;
    }
    // A pair's dab sticker is its footprint.
    copy.mUVOffset = vec2(0.0f, 0.0f);
    copy.mUVScale = 1.0f;
    copy.destination().mUVOffset = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    copy.destination().mUAxisInPrevious = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    pair.laid = solvedSticker({dab.subMesh}, radius, frame, dab.triangle, &pair.laidFold,
                              &copy.destination().mTileIslands);
    ++mSolves;
    if (pair.laid && mayTake) {
        ++mSolves;
        // Where the paint is taken up: the smudge distance's share of the step back.
        matrix from = frame;
        const vec4 back = (dab.surfacePosition - copy.mLastHitPosition) * mSmudgeDistance;
        from.m[12] -= back.x;
        from.m[13] -= back.y;
        from.m[14] -= back.z;
        pair.taken = solvedSticker({previous->subMesh}, radius * TransferStickerComposite::kSourceReach, from,
                                   previous->triangle, &pair.takenFold);
    }
    endPaintSplotSticker(copy, dab);
    computeSpacing();
}

void SmudgeTool::endPaintSplotSticker(SmudgeStroke& copy, const StrokePoint& dab)
{
    // A complete destination is the next dab's source.
    if (copy.destination().mComplete)
        copy.mCurrent = 1 - copy.mCurrent;
    copy.mPreviousSplot = dab;
    copy.mLastHitPosition = dab.surfacePosition;
    ++copy.mPaintedCount;
}

bool SmudgeTool::reusedStickers(SmudgeStroke& copy, const StrokePoint& dab, const StrokePoint* previous,
                                float radius, DabStickers& pair)
{
    // The source's sticker (the dab before lies in it) serves the dab as well while the
    // dab stays in its margin; else the destination unwraps its own.
    SmudgeStickerStroke& source = copy.source();
    SmudgeStickerStroke& shared = copy.destination();
    if (source.mSubmesh != dab.subMesh)
        source.restartStroke();
    vec2 here, back;
    const auto places = [&](const SmudgeStickerStroke& in) {
        return in.hasSticker() && in.placeOfPosition(dab.surfacePosition, here) &&
               (!previous || in.placeOfPosition(previous->surfacePosition, back));
    };
    const bool inSticker = places(source);
    shared = source;
    // Only a sticker unwrapped for this splot lies elsewhere in the previous one.
    shared.mUVOffset = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    shared.mUAxisInPrevious = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    // A wider dab than the sticker was made for would reach past its margin.
    const bool holds = inSticker && radius <= shared.brushHalf() * 1.0001f;
    if (needsNewSticker(shared.hasSticker(), true, holds && shared.mComplete, inSticker,
                                    inSticker ? here - vec2(0.5f, 0.5f) : vec2(0.0f, 0.0f), shared.margin(),
                                    shared.brushHalf())) {
        // The dabs' spacing as the stroke laid them, at most a tenth of a dab (a sparse
        // stroke solves no huge sticker); the dab before lies inside the new sticker too.
        const float step = previous ? length(vec3(dab.surfacePosition.x - previous->surfacePosition.x,
                                                  dab.surfacePosition.y - previous->surfacePosition.y,
                                                  dab.surfacePosition.z - previous->surfacePosition.z))
                                    : 0.0f;
        const float spacing = std::clamp(std::isfinite(step) ? step / (2.0f * radius) : 0.1f, 0.01f, 0.1f);
        const float margin = std::max(stickerMargin(radius, spacing), std::isfinite(step) ? 1.5f * step : 0.0f);
        vec4 axis;
        SubMeshSceneObject* hit = nullptr;
        StickerSolver& solver = *getStickerSolver(Destination);
        solver.generateSticker({dab.subMesh}, margin + radius, cloneDabFrame(dab), axis, &hit);
        ++mSolves;
        shared.restartStroke();
        if (!hit)
            return false;
        shared.setSticker(solver.getStickerCulledToSubmeshes({dab.subMesh}), margin + radius, margin);
        shared.mSubmesh = dab.subMesh;
        // The footprint's half-size on the mesh: the texel ratios below give the copy's
        // spacing as a share of it (without it every ratio would be read as a whole dab).
        shared.mRadius = radius;
        // With "UV Island" a ray counts only as far as it stays on the start's island.
        std::function<bool(uint64_t)> onIsland;
        if (mSmudgeOver == SmudgeOverUVIsland && !solver.mPaths.empty() && !solver.mPaths.front().points.empty()) {
            const std::vector<int32_t>& ids = getUVIslandIds(dab.subMesh);
            const uint64_t first = solver.mPaths.front().points.front().tri;
            if (first < ids.size())
                onIsland = [&ids, island = ids[size_t(first)]](uint64_t t) { return t < ids.size() && ids[t] == island; };
        }
        // The rays walk in the mesh's units: the brush's footprint is that share of theirs.
        shared.mComplete = SmudgeStickerStroke::checkFullSplot(
            solver.mPaths, solver.mSize * radius / (margin + radius) * 0.9999f, onIsland ? &onIsland : nullptr);
        // Where the splot lay in the sticker before, and where the new one's u axis
        // points there.
        if (copy.mPaintedCount > 0 && source.mSubmesh == dab.subMesh)
            shared.placeInPrevious(source, dab.triangle, dab.barycentric);
        // Its texel ratios, for the spacing.
        for (TransferUVTri& t : shared.mUVTris)
            addTri(&shared, t);
        if (!places(shared))
            return false;
    }
    // Where the dab lies in the copy's sticker, and its footprint's scale to the unit square.
    copy.mUVOffset = here - vec2(0.5f, 0.5f);
    copy.mUVScale = shared.unitScale(radius / shared.brushHalf());
    pair.laid = smudgeSticker(shared.unitRangeTriangles(here, radius / shared.brushHalf()), dab.subMesh,
                              dab.triangle, &pair.laidFold, &shared.mTileIslands);
    if (!pair.laid)
        return false;
    if (previous) {
        // The paint is taken up the smudge distance's share of the step back, over a
        // square as much wider as a pair's source sticker.
        const vec2 from = here + (back - here) * mSmudgeDistance;
        pair.taken = smudgeSticker(
            shared.unitRangeTriangles(from, radius / shared.brushHalf() * TransferStickerComposite::kSourceReach),
            dab.subMesh, previous->triangle, &pair.takenFold);
    }
    return true;
}

SmartReference<StickerBuffer> SmudgeTool::smudgeSticker(const std::vector<UVTri>& triangles,
                                                        const SubMeshSceneObject* hit, int32_t startTriangle,
                                                        SmartReference<TextureResource>* fold, TileIslands* ranges)
{
    if (triangles.empty() || !hit)
        return SmartReference<StickerBuffer>();
    if (fold)
        *fold = mStroke.mComposite.foldFade(triangles);
    const MeshSceneObject* parent = hit->getParentMesh();
    TransferStickerBuffer::StickerBufferPaintData data;
    if (parent && parent->getRenderable().meshBuffer)
        data.offsets = parent->getRenderable().meshBuffer->mTexCoordOffsets;
    const std::vector<int32_t>& islands = getUVIslandIds(hit);
    // On a project of one texture set a triangle whose model UV range is another cell
    // than the dab's hit triangle's is told apart (its copy reads that cell).
    int32_t hitRange[2];
    PaintStickerStroke::modelUVHitRange(hit, startTriangle, hitRange);
    // The cell the footprint's ranges are kept against (its centre's on the dab's own
    // triangle).
    const auto cellOf = [](const UVTri& t) {
        return vec2(std::floor((t.meshUV[0].x + t.meshUV[1].x + t.meshUV[2].x) / 3.0f),
                    std::floor((t.meshUV[0].y + t.meshUV[1].y + t.meshUV[2].y) / 3.0f));
    };
    vec2 hitCell(0.0f, 0.0f);
    for (const UVTri& t : triangles)
        if (t.triangle == startTriangle) {
            hitCell = cellOf(t);
            break;
        }
    // With a texture set per material each triangle carries its set's tile: a set's pass
    // takes its own triangles only, and the source's place reads its own set.
    const int32_t tileMode = mStroke.tileMode();
    const std::function<int32_t(int32_t)> setOf = tileMode == LayerProject::kTileModeMultipleSets
                                                      ? CloneDeviceStroke::setTilesOf(parent)
                                                      : std::function<int32_t(int32_t)>();
    if (ranges) {
        // The footprint's model-UV ranges by tile and island (the destination's).
        ranges->clear();
        const auto setTile = [&setOf](int32_t triangle) {
            const int32_t set = setOf ? setOf(triangle) : -1;
            return set >= 0 ? UDIMTile{set % 10, set / 10} : UDIMTile::npos;
        };
        gatherStickerRanges(triangles, islands, tileMode, setTile, *ranges);
        const int32_t cell[2] = {int32_t(hitCell.x), int32_t(hitCell.y)};
        float copyFactor = 1.0f;
        finishDestRanges(*ranges, mTextureScale, tileMode == LayerProject::kTileModeSingle, cell, copyFactor);
    }
    data.values.reserve(triangles.size() * 6);
    float ownIsland = 0.0f;
    bool spansIslands = false;
    bool spansCells = false;
    std::vector<float> islandValues;
    for (const UVTri& t : triangles) {
        const int32_t island =
            !islands.empty() && t.triangle >= 0 && size_t(t.triangle) < islands.size() ? islands[size_t(t.triangle)] : -1;
        const float islandValue = islands.empty() ? 0.0f : SmudgeStickerBuffer::islandValue(island);
        islandValues.push_back(islandValue);
        if (t.triangle == startTriangle)
            ownIsland = islandValue;
        const int32_t set = setOf ? setOf(t.triangle) : -1;
        // A triangle of no set matches no set's pass.
        int32_t range[2];
        PaintStickerStroke::modelUVRange(t.meshUV, range);
        const bool otherCell = range[0] != hitRange[0] || range[1] != hitRange[1];
        const float tileValue =
            setOf && set < 0 ? -1.0f : SmudgeStickerBuffer::tileValue(tileMode, uint32_t(std::max(set, 0)), otherCell);
        spansCells = spansCells || (tileMode == LayerProject::kTileModeSingle && otherCell);
        for (int corner = 0; corner < 3; ++corner) {
            data.values.push_back(islandValue);
            data.values.push_back(tileValue);
        }
    }
    for (float value : islandValues)
        spansIslands = spansIslands || value != islandValues.front();
    SmartReference<SmudgeStickerBuffer> buffer(
        new SmudgeStickerBuffer(triangles, parent ? parent->getWorldTransform() : matrix(), &data));
    buffer->mOwnIsland = ownIsland;
    buffer->mSpansIslands = spansIslands;
    buffer->mSpansCells = spansCells;
    return SmartReference<StickerBuffer>(buffer);
}

SmartReference<StickerBuffer> SmudgeTool::solvedSticker(const std::vector<SubMeshSceneObject*>& subMeshes,
                                                        float radius, const matrix& frame,
                                                        int32_t startTriangle,
                                                        SmartReference<TextureResource>* fold, TileIslands* ranges)
{
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return SmartReference<StickerBuffer>();
    vec4 axis;
    SubMeshSceneObject* hit = nullptr;
    StickerSolver& solver = *getStickerSolver(Destination);
    solver.generateSticker(subMeshes, radius, frame, axis, &hit);
    if (!hit)
        return SmartReference<StickerBuffer>();
    return smudgeSticker(solver.getStickerCulledToSubmeshes(subMeshes), hit, startTriangle, fold, ranges);
}

int32_t SmudgeTool::setTileOf(const UDIMTile& tile) const
{
    return mStroke.tileMode() == LayerProject::kTileModeMultipleSets ? tile.u + 10 * tile.v : -1;
}

SmartReference<TextureResourceSet> SmudgeTool::readSet() const
{
    TextureResourceSet::TextureList textures;
    for (const auto& [tile, state] : mTiles)
        if (state.kept)
            textures.push_back(state.kept);
    if (mSources)
        for (const SmartReference<TextureResource>& source : mSources->getEntries())
            if (source && !mTiles.count(PaintingTileDesc::tileFromUDIMIndex(source->getTile())))
                textures.push_back(source);
    return TextureResourceSet::create(textures);
}

bool SmudgeTool::layUpTo(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, size_t end,
                         float worldScale, float strength, rux::Texture& target, const rux::Texture* before)
{
    if (!target.valid(false))
        return false;
    end = std::min(end, dabs.size());
    // A stroke that did not grow from the last hand-over starts over: its dabs are others.
    const auto known = mTiles.find(tile);
    if (known != mTiles.end() && (dabs.size() < known->second.laid || known->second.target != &target)) {
        mTiles.clear();
        deleteStrokeAlphaChannelSet();
        mDabs.clear();
        mStrokes.clear();
        mCurrentStroke = 0;
        mSourceRefused = false;
    }
    if (!tileState(tile, target, before))
        return false;
    solveUpTo(dabs, end, worldScale);
    TransferStickerComposite& composite = mStroke.mComposite;
    const bool everyCell = !mStroke.mOnTiles;
    // The tiles laid in step, dab by dab: the handed one and, on UDIM tiles, every other
    // open tile the stroke has reached, so each dab reads the others as the dab before
    // left them. `reach`: the texels the new dabs reach in the tile (min u, min v, max u,
    // max v).
    std::vector<Laying> laying;
    size_t from = end;
    for (auto& [at, state] : mTiles)
        if (at == tile || (!everyCell && state.open && state.target && state.stack && state.laid < end)) {
            laying.push_back(Laying{at, &state});
            from = std::min(from, state.laid);
        }
    // The stack takes every dab whole: the selection holds the mix with the tile below.
    composite.setSelection(nullptr, false);
    // On UDIM tiles, and with a texture set per material, a dab reads the tile (or set)
    // its source lies in.
    const bool bySource = !everyCell || mStroke.tileMode() == LayerProject::kTileModeMultipleSets;
    const SmartReference<TextureResourceSet> reads = bySource ? readSet() : SmartReference<TextureResourceSet>();
    composite.setStackSet(reads.get());
    bool ok = true;
    const bool dynamic = mAlphaStroke != nullptr;
    std::vector<Laying*> reached;
    for (size_t i = from; i < end; ++i) {
        reached.clear();
        // Before the splot's source is taken the stacks the stroke samples are brought up
        // to date on the tiles its sticker reaches (the transfer tool's upkeep).
        if (mDabs[i].taken) {
            for (const Laying& l : laying)
                if (l.state->laid == i && reachesTile(*mDabs[i].laid, l.tile, everyCell) &&
                    mStrokePaintTiles.count(l.tile))
                    mStrokeTouchedTiles.insert(l.tile);
            updateChannelSets();
        }
        for (Laying& l : laying) {
            if (l.state->laid != i)
                continue;
            l.state->laid = i + 1;
            if (!paintDestSplotStickerTile(dabs[i], mDabs[i], l, everyCell, dynamic))
                ok = false;
            reached.push_back(&l);
        }
        // Then the splot's result goes back into the stacks the next splots read.
        compositeChannelStackSet(dabs[i], mDabs[i], reached, everyCell);
    }
    composite.setStackSet(nullptr);
    composite.setKeepIsland(-1);
    composite.setSetTile(-1);
    // With dynamics every dab's share of the alpha changes as the stroke grows: each tile's
    // alpha is drawn again from all its dabs, and the whole stroke is merged again.
    if (dynamic)
        for (Laying& l : laying)
            if (!regenerateStrokeAlpha(l.tile, *l.state, dabs, l.reach))
                ok = false;
    mStrength = std::isfinite(strength) ? strength : 0.0f;
    for (const Laying& l : laying) {
        if (l.reach.z <= l.reach.x || l.reach.w <= l.reach.y)
            continue;
        // The tile shows its state before the stroke with the stack mixed in, where the
        // new dabs reached (a texel more each side).
        const rux::TextureDesc& desc = l.state->target->getDesc();
        const auto texel = [](double x, uint32_t n) { return uint32_t(std::clamp(x, 0.0, double(n))); };
        const uint32_t x0 = texel(std::floor(double(l.reach.x) * desc.width) - 1.0, desc.width);
        const uint32_t x1 = texel(std::ceil(double(l.reach.z) * desc.width) + 1.0, desc.width);
        const uint32_t y0 = texel(std::floor(double(l.reach.y) * desc.height) - 1.0, desc.height);
        const uint32_t y1 = texel(std::ceil(double(l.reach.w) * desc.height) + 1.0, desc.height);
        if (x1 <= x0 || y1 <= y0)
            continue;
        if (mShownByLayer) {
            // The layer's pass shows it (shareMergeComposite); the target waits for the
            // tile's last hand-over.
            widen(l.state->pending, x0, y0, x1, y1);
            widen(l.state->targetPending, x0, y0, x1, y1);
        } else if (!mergeInto(l.tile, *l.state, *l.state->target, x0, y0, x1, y1)) {
            ok = false;
            continue;
        }
        if (!(l.tile == tile) && std::find(mCarried.begin(), mCarried.end(), l.tile) == mCarried.end())
            mCarried.push_back(l.tile);
    }
    return ok;
}

bool SmudgeTool::paintDestSplotStickerTile(const StrokePoint& dab, DabStickers& pair, Laying& l, bool everyCell,
                                           bool dynamic)
{
    if (!pair.laid || !reachesTile(*pair.laid, l.tile, everyCell))
        return true;
    const vec4& b = pair.laid->mUVBounds;
    const float u = float(l.tile.u), v = float(l.tile.v);
    mTouchedTiles.insert(l.tile);
    TransferStickerComposite& composite = mStroke.mComposite;
    composite.setSetTile(setTileOf(l.tile));
    const float flow = computeSplotFlow(dab, dab.transferSpacing);
    composite.setKeepIsland(pair.keepIsland);
    const rux::ProfileGroupScope group("smudge paintDestSplotSticker splotId tile " + l.tile.toString());
    bool ok = drawChannelComposite(dab, pair, l, flow, everyCell);
    if (!dynamic && !drawComposite(dab, pair, l, flow, everyCell))
        ok = false;
    if (everyCell) {
        l.reach = vec4(0.0f, 0.0f, 1.0f, 1.0f);
    } else {
        l.reach.x = std::min(l.reach.x, b.x - u);
        l.reach.y = std::min(l.reach.y, b.y - v);
        l.reach.z = std::max(l.reach.z, b.z - u);
        l.reach.w = std::max(l.reach.w, b.w - v);
    }
    return ok;
}

bool SmudgeTool::reachesTile(const StickerBuffer& laid, const UDIMTile& tile, bool everyCell)
{
    const vec4& b = laid.mUVBounds;
    const float u = float(tile.u), v = float(tile.v);
    return everyCell || !(b.z <= u || b.x >= u + 1.0f || b.w <= v || b.y >= v + 1.0f);
}

bool SmudgeTool::drawChannelComposite(const StrokePoint& dab, const DabStickers& pair, Laying& l, float flow,
                                      bool everyCell)
{
    if (!pair.taken)
        return true;
    TransferStickerComposite& composite = mStroke.mComposite;
    const SmudgeStickerStroke& laid = currentStroke(dab.symmetryCopy).destination();
    composite.setUAxisAngle(SmudgeStickerStroke::uAxisAngle(laid.mUAxisInPrevious));
    composite.setLinkedGBuffers(linkedSkirts(l.tile));
    rux::Texture& stack = l.state->stack->getTexture();
    rux::Texture& kept = l.state->kept->getTexture();
    if (!composite.smudgeDab(*pair.taken, *pair.laid, kept, stack, l.tile.u, l.tile.v, dab.hardness, flow, everyCell,
                             foldTexture(pair.takenFold), foldTexture(pair.laidFold)))
        return false;
    l.smudged = true;
    return true;
}

LinkedMeshes::BindlessGBuffer* SmudgeTool::linkedSkirts(const UDIMTile& tile)
{
    LayerProject* project = LayerPainter::engine().targetProject();
    if (!project || std::max(project->options.usampP, 1u) != 1)
        return nullptr;
    LinkedMeshes& linked = project->linkedMeshes;
    // A tile without seam data would be read through an empty slot: the skirt data then.
    if (!linked.getGBuffer(tile) || !linked.seamlessAvailable() || !linked.bindless)
        return nullptr;
    return linked.bindless.get();
}

void SmudgeTool::compositeChannelStackSet(const StrokePoint& dab, const DabStickers& pair,
                                          const std::vector<Laying*>& reached, bool everyCell)
{
    // Only a splot that took paint up changed the stacks.
    if (!pair.taken || !pair.laid)
        return;
    SmudgeStroke& copy = currentStroke(dab.symmetryCopy);
    std::vector<UDIMTile> tiles;
    for (const Laying* l : reached)
        if (l->smudged)
            tiles.push_back(l->tile);
    const int32_t own = pair.keepIsland;
    copy.mInStackComposite = true;
    // The copy moves the dab's whole box on a tile: one island's pass carries the others'.
    std::set<UDIMTile> copied;
    for (const StackPass& pass : stackCompositePasses(copy.destination().mTileIslands, tiles, mSmudgeOver, own)) {
        mCurrentIsland = pass.island;
        if (!copied.insert(pass.tile).second)
            continue;
        for (Laying* l : reached)
            if (l->tile == pass.tile)
                copyToFullComposite(pair, *l, everyCell);
    }
    for (Laying* l : reached)
        l->smudged = false;
    copy.mInStackComposite = false;
    mCurrentIsland = -1;
}

void SmudgeTool::copyToFullComposite(const DabStickers& pair, Laying& l, bool everyCell)
{
    if (mCurrentStroke >= mStrokes.size() || !mStrokes[mCurrentStroke].mInStackComposite)
        return;
    mStroke.mComposite.keepDab(*pair.laid, l.state->stack->getTexture(), l.state->kept->getTexture(), l.tile.u,
                               l.tile.v, everyCell);
}

bool SmudgeTool::drawComposite(const StrokePoint& dab, const DabStickers& pair, Laying& l, float flow,
                               bool everyCell)
{
    return paintDestSticker(l.tile, dab, *pair.laid, dab.hardness, flow, everyCell, false);
}

bool SmudgeTool::paintDestSticker(const UDIMTile& tile, const StrokePoint& dab, StickerBuffer& laid, float hardness,
                                  float flow, bool everyCell, bool regenerate)
{
    TextureResource* alpha = strokeAlphaOf(tile);
    if (!alpha)
        return false;
    SmudgeStroke& copy = currentStroke(dab.symmetryCopy);
    copy.mStrokeAlphaScope = true;
    const bool drawn = mStroke.mComposite.strokeAlphaDab(laid, alpha->getTexture(), tile.u, tile.v, hardness, flow,
                                                         everyCell, regenerate);
    copy.mStrokeAlphaScope = false;
    return drawn;
}

bool SmudgeTool::mergeInto(const UDIMTile& tile, TileState& state, rux::Texture& into, uint32_t x0,
                           uint32_t y0, uint32_t x1, uint32_t y1)
{
    bool elsewhere = false;
    const rux::Texture* mask = tileSelectionMask(tile, elsewhere);
    TextureResource* alpha = strokeAlphaOf(tile);
    if (!alpha)
        return false;
    mMerged = true;
    return mMerge.smudgeMerge(into, *state.before, state.stack->getTexture(), alpha->getTexture(), mStrength, mask,
                              elsewhere, rux::Rect{x0, y0, x1 - x0, y1 - y0}, currentLayer());
}

std::vector<std::string> SmudgeTool::lastCompositeDefines() const
{
    const TransferStickerComposite& composite = mStroke.mComposite;
    const uint32_t variant = composite.lastCompositeVariant();
    return variant == TransferStickerComposite::kNoVariant
               ? std::vector<std::string>()
               : TransferStickerComposite::compositeDefines(composite.tool(), variant);
}

std::vector<std::string> SmudgeTool::lastMergeDefines() const
{
    return mMerged ? TransferMergePass::smudgeMergeDefines(currentLayer()) : std::vector<std::string>();
}

void SmudgeTool::widen(uint32_t* box, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    const bool none = box[2] <= box[0] || box[3] <= box[1];
    box[0] = none ? x0 : std::min(box[0], x0), box[1] = none ? y0 : std::min(box[1], y0);
    box[2] = none ? x1 : std::max(box[2], x1), box[3] = none ? y1 : std::max(box[3], y1);
}

bool SmudgeTool::showsTile(const UDIMTile& tile) const
{
    const auto found = mTiles.find(tile);
    return mShownByLayer && found != mTiles.end() && found->second.open && found->second.stack &&
           found->second.target && found->second.before;
}

const rux::Texture* SmudgeTool::shareMergeComposite(const UDIMTile& tile)
{
    if (!showsTile(tile))
        return nullptr;
    TileState& state = mTiles[tile];
    const rux::TextureDesc& desc = state.target->getDesc();
    uint32_t* p = state.pending;
    if (!state.shown) {
        // Made at the first showing, a copy of the tile before the stroke; the merge is
        // drawn where the dabs reached.
        rux::TextureDesc shownDesc = desc;
        shownDesc.mipLevels = 1;
        shownDesc.renderTarget = true;
        shownDesc.loadStore = false;
        shownDesc.global = false;
        auto shown = std::make_unique<rux::Texture>();
        if (!shown->create(shownDesc) || !startStack(*shown, *state.before))
            return nullptr;
        state.shown = std::move(shown);
    }
    if (p[2] > p[0] && p[3] > p[1]) {
        if (!mergeInto(tile, state, *state.shown, p[0], p[1], p[2], p[3]))
            return nullptr;
        p[0] = p[1] = p[2] = p[3] = 0;
    }
    return state.shown.get();
}

void SmudgeTool::setAlphaDynamics(const PaintStroke& stroke, float minimumDabSize, float aspect)
{
    mAlphaStroke.reset();
    // The painted stroke's brush: its links decide the dabs' flow (computeSplotFlow).
    mBrush = stroke.brush;
    if (!stroke.brush.hasDynamicParameters())
        return;
    // The brush and scale alone: the dabs come with each lay.
    mAlphaStroke = std::make_unique<PaintStroke>();
    mAlphaStroke->brush = stroke.brush;
    mAlphaStroke->totalScale = stroke.totalScale;
    mAlphaMinimumDabSize = std::isfinite(minimumDabSize) ? minimumDabSize : 0.0f;
    mAlphaAspect = std::isfinite(aspect) && aspect > 0.0f ? aspect : 1.0f;
}

bool SmudgeTool::regenerateStrokeAlpha(const UDIMTile& tile, TileState& state,
                                       const std::vector<StrokePoint>& dabs, vec4& reach)
{
    TextureResource* alpha = strokeAlphaOf(tile);
    rux::Output output;
    if (!alpha || !output.create(&alpha->getTexture(), nullptr))
        return false;
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(previous);
    const bool everyCell = !mStroke.mOnTiles;
    const size_t count = std::min({state.laid, dabs.size(), mDabs.size()});
    const std::vector<float> fades = strokeFades(dabs, count);
    TransferStickerComposite& composite = mStroke.mComposite;
    const float u = float(tile.u), v = float(tile.v);
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        const SmartReference<StickerBuffer>& laid = mDabs[i].laid;
        if (!laid)
            continue;
        const vec4& b = laid->mUVBounds;
        if (!everyCell && (b.z <= u || b.x >= u + 1.0f || b.w <= v || b.y >= v + 1.0f))
            continue;
        const StrokePoint again = alphaDab(*mAlphaStroke, dabs[i], fades[i], mAlphaMinimumDabSize,
                                                       mAlphaAspect);
        const float flow = computeSplotFlow(again, dabs[i].transferSpacing);
        // The dab is drawn through the dynamic-alpha sticker stroke, in its copy's scope.
        mDynamicAlphaStroke.mStartTriangle = dabs[i].triangle;
        mDynamicAlphaStroke.mCentre = dabs[i].surfacePosition;
        mDynamicAlphaStroke.mSubmesh = dabs[i].subMesh;
        mDynamicAlphaStroke.initialize(again.radius, again.hardness, 1.0f);
        composite.setKeepIsland(mDabs[i].keepIsland);
        composite.setSetTile(setTileOf(tile));
        if (!paintDestSticker(tile, dabs[i], *laid, again.hardness, flow, everyCell, true))
            ok = false;
        composite.setKeepIsland(-1);
        composite.setSetTile(-1);
        if (everyCell) {
            reach = vec4(0.0f, 0.0f, 1.0f, 1.0f);
        } else {
            reach.x = std::min(reach.x, b.x - u);
            reach.y = std::min(reach.y, b.y - v);
            reach.z = std::max(reach.z, b.z - u);
            reach.w = std::max(reach.w, b.w - v);
        }
    }
    return ok;
}

}  // namespace qorv
