#include "paint/transfer/CloneStampTool.h"

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "paint/BrushEditor.h"
#include "paint/CloneStampEditor.h"
#include "paint/LayerPainter.h"
#include "paint/PaintStroke.h"
#include "paint/StrokeBuffer.h"
#include "paint/transfer/TransferTexels.h"
#include "scene/Editor.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

CloneStampTool& CloneStampTool::instance()
{
    static CloneStampTool tool;
    // The program's tool holds "Reset Position"; the editor's check box reaches it here.
    static const bool hooked = [] {
        CloneStampToolSettings::hookResetPosition([] { return tool.mResetPosition; },
                                                  [](bool on) { tool.mResetPosition = on; });
        return true;
    }();
    (void)hooked;
    return tool;
}

void CloneStampTool::takeSubMeshId(SurfaceContact& contact)
{
    contact.cSMID = contact.subMesh ? contact.subMesh->id : 0;
}

void CloneStampTool::setCloneStampContact(const SurfaceContact& contact, bool alsoAnchor, bool resolveId)
{
    mSourceContact = contact;
    if (resolveId)
        takeSubMeshId(mSourceContact);
    if (alsoAnchor)
        mAnchorContact = mSourceContact;
}

SurfaceContact CloneStampTool::storedSourceContact() const
{
    SurfaceContact stored = mSourceContact;
    takeSubMeshId(stored);
    return stored;
}

bool CloneStampTool::selectSourcePoint(const SurfaceContact& current)
{
    if (!current.subMesh) {
        mSourceContact.subMesh = nullptr;
        mAnchorContact.subMesh = nullptr;
        return false;
    }
    setCloneStampContact(current, true, true);
    return true;
}

void CloneStampTool::startRunning(bool start)
{
    mRunning = start;
    if (start) {
        // With a target the clone is the engine's transfer tool until the stroke ends
        // (finishStrokeInternal lets it go).
        mIslands.finishStroke();
        LayerPainter& engine = LayerPainter::engine();
        if (engine.targetProject())
            engine.setTransferPaintTool(kType);
        return;
    }
    if (mResetPosition) {
        mSourceContact = mAnchorContact;
        takeSubMeshId(mSourceContact);
    }
}

StickerSolver* CloneStampTool::getStickerSolver(SplotType side)
{
    SmartReference<StickerSolver>& solver = mSolvers[side == Source ? 0 : 1];
    if (!solver)
        solver = new StickerSolver();
    return solver.get();
}

void CloneStampTool::prep3DSceneObject(float sceneScale)
{
    TransferPaintTool::prep3DSceneObject(sceneScale);
    // The pointer may name a sub-mesh deleted since it was taken; only the id is trusted.
    mSourceContact.subMesh = nullptr;
    mSourceContact.initializeSubMesh();
    mAnchorContact.subMesh = mSourceContact.subMesh;
}

bool CloneStampTool::updateSpacing(float& remainder, float& spacing, float& flow, float& dabSpacingFactor)
{
    const float brushSpacing = spacing;
    bool mark = false;
    if (remainder == 0.0f) {
        remainder = brushSpacing;
        mark = true;
    } else if (remainder > kSpacing) {
        remainder -= kSpacing;
        spacing = kSpacing;
    } else {
        if (remainder > 0.0f)
            spacing = remainder;
        remainder = brushSpacing;
        mark = true;
    }
    flow = 1.0f;
    dabSpacingFactor = 1.0f;
    return mark;
}

void CloneStampTool::getBrushEditor(BrushEditor*& editor, uint32_t& typeCode) const
{
    editor = Editor::Main ? Editor::Main->getWindow<BrushEditor>(CloneStampEditor::sCloneEditorName) : nullptr;
    typeCode = kType;
}

void CloneStampTool::updateSpacing(PaintStroke*, float& spacing, float& flow, const MetaSplot&)
{
    float dabSpacingFactor = 1.0f;
    updateSpacing(mSpacingRemainder, spacing, flow, dabSpacingFactor);
}

void CloneStampTool::startStroke()
{
    TransferPaintTool::startStroke();
    mSpacingRemainder = 0.0f;
}

bool CloneStampTool::finishStrokeInternal(bool force)
{
    const bool finished = TransferPaintTool::finishStrokeInternal(force);
    // It stood beside the source buffers, which went with the stroke.
    mSourceTexture.destroy();
    mIslands.finishStroke();
    return finished;
}

void CloneStampTool::beginStrokeAt(const SurfaceContact& first)
{
    mStrokeStart = first;
    mStrokeSource = mSourceContact;
    mHasWalkedSource = false;
    mSurfaceMap = CloneSurfaceMap();
    mMapped.clear();
    mMapStalledAt = 0;
    clearIslands();
    mStrokeOffset = vec4(mSourceContact.uv.x - first.uv.x, mSourceContact.uv.y - first.uv.y, 0.0f, 0.0f);
}

void CloneStampTool::endStrokeAt(const SurfaceContact& last)
{
    if (!hasSource())
        return;
    // The running source followed the stroke; its end is placed from where the stroke's
    // copies were laid from, as the stroke's last copy says.
    if (mStrokeSource.subMesh)
        mSourceContact = mStrokeSource;
    mStrokeSource = SurfaceContact();
    // Where the source sat: a move that leaves every triangle (past the layout's edge or
    // into a gutter) keeps it there, UV and place alike.
    const vec4 before = mSourceContact.uv;
    vec2 along;
    if (mHasWalkedSource) {
        mSourceContact.uv.x = mWalkedSource.x;
        mSourceContact.uv.y = mWalkedSource.y;
    } else if (sourceFor(vec2(last.uv.x, last.uv.y), along)) {
        mSourceContact.uv.x = along.x;
        mSourceContact.uv.y = along.y;
    } else {
        mSourceContact.uv.x = last.uv.x + mStrokeOffset.x;
        mSourceContact.uv.y = last.uv.y + mStrokeOffset.y;
    }
    mSurfaceMap = CloneSurfaceMap();
    mMapped.clear();
    clearIslands();
    mHasWalkedSource = false;
    // The source's place on the mesh follows its UV, so what is drawn as the source and
    // the next stroke's start sit where the copy now comes from.
    SurfaceContact moved;
    if (!sourceContactAt(vec2(mSourceContact.uv.x, mSourceContact.uv.y), moved)) {
        mSourceContact.uv = before;
        return;
    }
    mSourceContact = moved;
}

bool CloneStampTool::sourceContactAt(const vec2& uv, SurfaceContact& contact) const
{
    const SurfaceContact& from = laidSource();
    SubMeshSceneObject* sub = from.subMesh;
    SmartReference<Mesh> mesh(sub ? sub->getMesh() : nullptr);
    if (!mesh || !std::isfinite(uv.x) || !std::isfinite(uv.y))
        return false;
    const SubMeshIndexRange& range = sub->getIndexRange();
    const MeshEditor::TriangleIntersection hit =
        MeshEditor::uvCastSingle(mesh, vec4(uv.x, uv.y, 0.0f, 0.0f), range.firstIndex, range.indexCount);
    if (!hit.hit)
        return false;
    contact = from;
    contact.uv.x = uv.x;
    contact.uv.y = uv.y;
    contact.triIndex = int64_t(range.firstIndex / 3) + int64_t(hit.triangle);
    contact.hitBary = vec4(hit.weights[0], hit.weights[1], hit.weights[2], 0.0f);
    const vec4 local =
        PaintStroke::getHitPosition(sub, contact.triIndex, vec3(hit.weights[0], hit.weights[1], hit.weights[2]));
    contact.hitPos = sub->getWorldTransform().mulPoint(vec4(local.x, local.y, local.z, 1.0f));
    return true;
}

namespace {

// Each growth of the surface map doubles it; this many at most per hand-over.
constexpr int kCloneMapGrowths = 4;

}  // namespace

bool CloneStampTool::layStroke(const UDIMTile& tile, const StrokeBuffer& stroke, float opacity,
                               std::vector<float>& rgba, int width, int height)
{
    return layStroke(tile, stroke, {}, opacity, rgba, width, height);
}

bool CloneStampTool::layStroke(const UDIMTile& tile, const StrokeBuffer& stroke, const std::vector<StrokePoint>& dabs,
                               float opacity, std::vector<float>& rgba, int width, int height,
                               const std::vector<float>* from)
{
    const float worldPerUV = CloneSurfaceMap::worldPerUV(mStrokeStart);
    if (!mStrokeStart.subMesh || !laidSource().subMesh || !(worldPerUV > 0.0f) || !std::isfinite(worldPerUV))
        return layClone(stroke, opacity, mStrokeOffset, rgba, width, height, from, tile, mOtherTiles, mRepeats);
    if (width != stroke.width() || height != stroke.height() || width <= 0 || height <= 0)
        return false;
    // The texels this hand-over lays, and how far (in the tile's texture coordinates) the
    // farthest lies from the stroke's start: the first map's size, grown while the
    // stroke runs past it.
    std::vector<uint8_t> covered(size_t(width) * size_t(height), 0);
    const float su = mStrokeStart.uv.x - float(tile.u), sv = mStrokeStart.uv.y - float(tile.v);
    float reach = 0.0f;
    bool any = false;
    for (int by = 0; by < stroke.blocksY(); ++by)
        for (int bx = 0; bx < stroke.blocksX(); ++bx) {
            if (stroke.blockRef(bx, by) == 0)
                continue;
            const int yEnd = std::min((by + 1) * StrokeBuffer::kSparseBlock, height);
            const int xEnd = std::min((bx + 1) * StrokeBuffer::kSparseBlock, width);
            for (int y = by * StrokeBuffer::kSparseBlock; y < yEnd; ++y)
                for (int x = bx * StrokeBuffer::kSparseBlock; x < xEnd; ++x) {
                    if (!(stroke.at(x, y) > 0.0f))
                        continue;
                    covered[size_t(y) * size_t(width) + size_t(x)] = 1;
                    any = true;
                    const float du = (float(x) + 0.5f) / float(width) - su, dv = (float(y) + 0.5f) / float(height) - sv;
                    reach = std::max(reach, std::sqrt(du * du + dv * dv));
                }
        }
    if (!any)
        return true;
    if (mSurfaceMap.empty()) {
        // Texels across a seam lie far away in the layout: the first size is kept to a
        // quarter of the texture, growth does the rest.
        const float first = 1.25f * std::min(reach, 0.25f) * worldPerUV + 2.0f * worldPerUV / float(width);
        if (!mSurfaceMap.build(mStrokeStart, laidSource(), first))
            return layClone(stroke, opacity, mStrokeOffset, rgba, width, height, from, tile, mOtherTiles, mRepeats);
        mMapped.clear();
    }
    // Texels mapped by earlier hand-overs keep their sources while the map stays: only
    // the ones the stroke newly covers are looked up.
    const size_t texels = covered.size();
    MappedTile& cache = mMapped[tile];
    if (cache.sources.size() != texels) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        cache = MappedTile();
        cache.sources.assign(texels, vec2(nan, nan));
        cache.places.assign(texels, vec2(nan, nan));
        cache.maps.assign(texels, -1);
        cache.done.assign(texels, 0);
    }
    std::vector<uint8_t> pending(texels, 0);
    bool anyPending = false;
    for (size_t i = 0; i < texels; ++i)
        if (covered[i] && !cache.done[i])
            pending[i] = 1, anyPending = true;
    if (anyPending) {
        std::vector<vec2> fresh, places;
        cache.unreached += mSurfaceMap.mapTile(tile, width, height, fresh, &pending, &places);
        for (size_t i = 0; i < texels; ++i)
            if (pending[i]) {
                cache.sources[i] = fresh[i];
                cache.places[i] = places[i];
                cache.maps[i] = 0;
                cache.done[i] = 1;
            }
    }
    // Texels off every triangle (the gutters round the islands) are never reached: when
    // no growth reaches more, none is tried again until more are left out.
    if (cache.unreached > mMapStalledAt) {
        CloneSurfaceMap best;
        std::vector<vec2> bestSources, bestPlaces;
        size_t bestLeft = cache.unreached;
        float size = mSurfaceMap.size();
        for (int growth = 0; growth < kCloneMapGrowths && bestLeft > 0; ++growth) {
            size *= 2.0f;
            CloneSurfaceMap larger;
            if (!larger.build(mStrokeStart, laidSource(), size))
                break;
            std::vector<vec2> more, morePlaces;
            const size_t left = larger.mapTile(tile, width, height, more, &covered, &morePlaces);
            if (left < bestLeft) {
                best = std::move(larger);
                bestSources = std::move(more);
                bestPlaces = std::move(morePlaces);
                bestLeft = left;
            } else if (!best.empty()) {
                break;  // the last growth reached no more: what is left lies off the surface
            }
        }
        mMapStalledAt = bestLeft;
        if (!best.empty()) {
            // Every tile maps anew through the larger map.
            mSurfaceMap = std::move(best);
            mMapped.clear();
            MappedTile& grown = mMapped[tile];
            grown.sources = std::move(bestSources);
            grown.places = std::move(bestPlaces);
            grown.maps.assign(grown.sources.size(), 0);
            grown.done = covered;
            grown.unreached = bestLeft;
        }
    }
    if (!dabs.empty()) {
        meetIslands(dabs);
        fillFromIslands(tile, width, height, covered, mMapped[tile]);
    }
    const MappedTile& mapped = mMapped[tile];
    const auto across = [this, &mapped](size_t i, const vec2& uv, vec2& lies) {
        if (i >= mapped.maps.size() || i >= mapped.places.size())
            return false;
        const int32_t m = mapped.maps[i];
        const CloneSurfaceMap* map = m == 0                                        ? &mSurfaceMap
                                     : m > 0 && size_t(m) <= mIslandMaps.size() ? &mIslandMaps[size_t(m) - 1]
                                                                                 : nullptr;
        return map && map->surfaceAcross(mapped.places[i], uv, lies);
    };
    // Without a seam in any source sticker the copy reads as the texture lies.
    bool seams = mSurfaceMap.sourceCrossesSeam();
    for (const CloneSurfaceMap& map : mIslandMaps)
        seams = seams || map.sourceCrossesSeam();
    return CloneSurfaceMap::layMapped(stroke, tile, opacity, mapped.sources, rgba, width, height, from,
                                      seams ? CloneSurfaceMap::Across(across) : CloneSurfaceMap::Across(),
                                      mOtherTiles, mRepeats);
}

bool CloneStampTool::layClone(const StrokeBuffer& stroke, float opacity, const vec4& offset, std::vector<float>& rgba,
                              int width, int height, const std::vector<float>* from, const UDIMTile& tile,
                              const transfer_texels::TilePixels& others, bool repeats)
{
    const size_t floats = size_t(width) * size_t(height) * 4;
    if (width != stroke.width() || height != stroke.height() || rgba.size() < floats ||
        (from && from->size() < floats) || !std::isfinite(opacity) || !std::isfinite(offset.x) ||
        !std::isfinite(offset.y))
        return false;
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    const float dx = offset.x * float(width), dy = offset.y * float(height);
    // Every texel reads what the tile held before this copy, never what it just laid:
    // the rows the covered blocks read from (and the row below each, between texels).
    int rowFirst = height, rowLast = -1;
    for (int by = 0; by < stroke.blocksY(); ++by)
        for (int bx = 0; bx < stroke.blocksX(); ++bx)
            if (stroke.blockRef(bx, by) != 0) {
                rowFirst = std::min(rowFirst, by * StrokeBuffer::kSparseBlock);
                rowLast = std::max(rowLast, std::min((by + 1) * StrokeBuffer::kSparseBlock, height) - 1);
            }
    if (rowLast < 0)
        return true;
    const float bandFrom = std::clamp(std::floor(float(rowFirst) + dy), 0.0f, float(height - 1));
    const float bandTo = std::clamp(std::floor(float(rowLast) + dy) + 1.0f, 0.0f, float(height - 1));
    const size_t rowFloats = size_t(width) * 4;
    const std::vector<float>& read = from ? *from : rgba;
    const std::vector<float> before(read.begin() + std::ptrdiff_t(size_t(bandFrom) * rowFloats),
                                    read.begin() + std::ptrdiff_t((size_t(bandTo) + 1) * rowFloats));
    // Sources on other tiles read beside this tile's edge texels as they were, too.
    const std::vector<float> whole = others || repeats
                                         ? std::vector<float>(read.begin(), read.begin() + std::ptrdiff_t(floats))
                                         : std::vector<float>();
    const int bandRows = int(bandTo - bandFrom) + 1;
    for (int by = 0; by < stroke.blocksY(); ++by) {
        for (int bx = 0; bx < stroke.blocksX(); ++bx) {
            if (stroke.blockRef(bx, by) == 0)
                continue;
            const int yEnd = std::min((by + 1) * StrokeBuffer::kSparseBlock, height);
            const int xEnd = std::min((bx + 1) * StrokeBuffer::kSparseBlock, width);
            for (int y = by * StrokeBuffer::kSparseBlock; y < yEnd; ++y) {
                for (int x = bx * StrokeBuffer::kSparseBlock; x < xEnd; ++x) {
                    const float k = std::min(stroke.at(x, y), 1.0f) * o;
                    const float sx = float(x) + dx, sy = float(y) + dy;
                    if (!(k > 0.0f))
                        continue;
                    float source[4];
                    if (sx < 0.0f || sy < 0.0f || sx > float(width - 1) || sy > float(height - 1)) {
                        if (transfer_texels::samplePremultipliedBeyond(whole, width, height, tile, sx, sy, others,
                                                                       repeats, source))
                            transfer_texels::mixPremultiplied(&rgba[(size_t(y) * size_t(width) + size_t(x)) * 4],
                                                              source, k);
                        continue;
                    }
                    transfer_texels::samplePremultiplied(before, width, bandRows, sx, sy - bandFrom, source);
                    // The copy replaces what lies under it by its coverage, transparency
                    // included.
                    transfer_texels::mixPremultiplied(&rgba[(size_t(y) * size_t(width) + size_t(x)) * 4], source, k);
                }
            }
        }
    }
    return true;
}

}  // namespace qorv
