/*
 * Tracks which pair of mesh islands a clone stroke is copying between and works out, splot by
 * splot, where the destination lies and where the source goes on from. An island hash turns a
 * sub-mesh and triangle into an identity, two identities select a pair in mPairs, and the current
 * pair's strokes are what the next search starts from. Results gather in mSearch, which has to be
 * cleared before each search, while its batch counts survive until a new batch starts. The
 * fall-off sampling and the spacing of inserted splots are computed from their arguments alone.
 */
#include "paint/transfer/MeshIslandsMgr.h"

#include "paint/StrokePoint.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/CloneStickerStroke.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <cmath>

namespace qorv {

MeshIslandsMgr::MeshIslandsMgr(IslandHashFunction islandHash)
    : mIslandHash(std::move(islandHash)), mTracer(new SurfaceTracer())
{
}

MeshIslandsMgr::MeshIslandsMgr() : mTracer(new SurfaceTracer())
{
    // The hash captures the tracer as a raw pointer, so mTracer has to keep this same tracer for
    // as long as the hash can be called; replacing it would leave the pointer dangling.
    SurfaceTracer* tracer = mTracer.get();
    mIslandHash = [tracer](const SubMeshSceneObject* subMesh, int64_t triangle) {
        int32_t island = -1;
        // The source and the stroke may lie on two meshes, looked up in turn.
        useProjectConnectivity(*tracer, subMesh);
        return meshIslandHash(*tracer, subMesh, triangle, island);
    };
}

void MeshIslandsMgr::useProjectConnectivity(SurfaceTracer& tracer, const SubMeshSceneObject* subMesh)
{
    const MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
    // Without a parent mesh or a selected project the tracer is left exactly as it was, still on
    // whatever mesh it had before.
    if (!parent || !parent->getMesh() || !LayerProject::selected)
        return;
    const SmartReference<Mesh>& mesh = parent->getMesh();
    // The same mesh object is not enough to skip the work: the connectivity must also carry the
    // mesh's present token, otherwise it is fetched again.
    if (tracer.getMesh() == mesh && tracer.getConnectivityData() &&
        tracer.getConnectivityData()->getMeshToken() == mesh->token)
        return;
    tracer.setMesh(mesh);
    tracer.setConnectivityData(LayerProject::selected->getMeshConnectivityData(mesh));
}

MeshIslandsMgr::MeshIslandStickerStrokes* MeshIslandsMgr::getCurrentMeshIslandStickerStrokes()
{
    return mPairs.getCurrent();
}

const MeshIslandsMgr::MeshIslandStickerStrokes* MeshIslandsMgr::getCurrentMeshIslandStickerStrokes() const
{
    return const_cast<MeshIslandsMgr*>(this)->getCurrentMeshIslandStickerStrokes();
}

MeshIslandsMgr::MeshIslandStickerStrokes& MeshIslandsMgr::getMeshIslandStickerStrokes(const SubMeshSceneObject* src,
                                                                                       int64_t srcTri,
                                                                                       const SubMeshSceneObject* dest,
                                                                                       int64_t destTri)
{
    // An empty hash function gives kNoIsland on both sides. A pair is still returned then, but
    // searchCurrentMeshIslands treats it as no current pair.
    const MeshIslandPairID key{mIslandHash ? mIslandHash(src, srcTri) : kNoIsland,
                               mIslandHash ? mIslandHash(dest, destTri) : kNoIsland};
    bool created = false;
    MeshIslandStickerStrokes& strokes = mPairs.getOrCreate(key, &created);
    if (created) {
        strokes.source.isSource = true;
        strokes.source.splotType = 0;
        strokes.source.island = key.src;
        strokes.destination.splotType = 1;
        strokes.destination.island = key.dest;
    }
    // Refreshed on every call, not just on creation, because a pair is found by its island hashes
    // and the sub-mesh pointers are no part of the key.
    strokes.source.subMesh = src;
    strokes.destination.subMesh = dest;
    return strokes;
}

// Drops the pairs only; mSearch and its batch counts stay until clearSearch and startSplotBatch
// reset them.
void MeshIslandsMgr::finishStroke() { mPairs.finishStroke(); }

void MeshIslandsMgr::startSplotBatch(int32_t splotCount)
{
    mSearch.splotCount = splotCount;
    // Starting at -1 lets splot index 0 pass the check in updateSplots.
    mSearch.lastSplot = -1;
    mSearch.insertRuns = 0;
}

void MeshIslandsMgr::clearSearch()
{
    // Starting from a default object resets every field not copied back below, so a new field that
    // must outlive a splot has to be added to these copies.
    SearchMeshIslands cleared;
    cleared.splotCount = mSearch.splotCount;
    cleared.lastSplot = mSearch.lastSplot;
    cleared.insertRuns = mSearch.insertRuns;
    mSearch = cleared;
}

// Expects a cleared search: the early returns leave many fields unwritten, and srcFound or
// destUVOffsetFound from the previous splot would otherwise be taken for this one's. Three cases
// follow in order: no current pair, a changed destination island, and a move within the pair.
void MeshIslandsMgr::searchCurrentMeshIslands(const StrokePoint& splot, const SurfaceContact& running,
                                              const std::vector<SubMeshSceneObject*>* subMeshes)
{
    const MeshIslandPairID& current = mPairs.currentPair();
    mSearch.hasPair = current.src != kNoIsland && current.dest != kNoIsland;
    mSearch.destSubMesh = splot.subMesh;
    if (splot.subMesh) {
        mSearch.destTri = splot.triangle;
        mSearch.destPos = objectPlace(splot.subMesh, splot.surfacePosition);
        mSearch.destBary = vec4(splot.barycentric.x, splot.barycentric.y, splot.barycentric.z, 0.0f);
        const uint64_t dest = mIslandHash ? mIslandHash(splot.subMesh, splot.triangle) : kNoIsland;
        // A triangle without an island does not count as a change, so such a splot goes on within
        // the current pair.
        mSearch.destIslandChanged = dest != kNoIsland && dest != current.dest;
    }
    const MeshIslandStickerStrokes* old = mSearch.hasPair ? getCurrentMeshIslandStickerStrokes() : nullptr;
    if (!old) {
        // The first splot on a fresh pair starts at the running source.
        mSearch.srcSubMesh = running.subMesh;
        mSearch.srcTri = int32_t(running.triIndex);
        mSearch.srcMeshUV = running.uv;
        mSearch.srcPos = objectPlace(running.subMesh, running.hitPos);
        mSearch.srcFrame = {running.normal, running.tangent, running.bitang};
        mSearch.srcFound = mSearch.srcContactDirty = running.subMesh != nullptr;
        return;
    }
    mSearch.srcSubMesh = old->source.subMesh;
    if (mSearch.destIslandChanged) {
        // The source stays where the old pair's source stroke is.
        mSearch.srcTri = int32_t(old->source.triangle);
        mSearch.srcPos = objectPlace(old->source.subMesh, old->source.position);
        mSearch.srcMeshUV = old->source.meshUV;
        mSearch.srcFound = old->source.placed;
        return;
    }
    // Within the pair: where the destination lies in its layout, and whether that is
    // within half a sticker of the last one.
    checkDestUVOffset(&old->destination);
    // A fresh stroke has no last sticker to measure from and skips this test. Otherwise, with a
    // texture scale of 0.2 the limit is 0.1: an offset 0.12 from the last centre is rejected and
    // the search ends without a source.
    if (mSearch.destUVOffsetFound && !old->destination.fresh()) {
        const vec4& centre = old->destination.uvOffset();
        mSearch.destUVOffsetFound = std::hypot(mSearch.destUVOffset.x - centre.x, mSearch.destUVOffset.y - centre.y) <=
                                    0.5f * old->destination.textureScale();
    }
    if (!mSearch.destUVOffsetFound)
        return;
    if (lookUpSource(old->source, mSearch.destUVOffset)) {
        mSearch.srcFound = mSearch.srcContactDirty = true;
    } else {
        // Beyond the source's layout: its edge toward the offset, only a start for the
        // search of another sub-mesh below.
        int32_t triangle = -1;
        vec4 atUV, normal, tangent;
        // srcFound is not set on this branch, so an edge point alone does not count as a located
        // source.
        if (!CloneStampTool::findClosestTriInUVOffsetDir(old->source, mSearch.destUVOffset, triangle, atUV,
                                                         mSearch.srcPos, normal, tangent))
            return;
        // The edge point comes back in world space, while srcPos is kept in the sub-mesh's object
        // space.
        mSearch.srcPos = objectPlace(old->source.subMesh, mSearch.srcPos);
        mSearch.srcTri = triangle;
        mSearch.srcFrame[0] = normal;
        mSearch.srcFrame[1] = tangent;
    }
    if (subMeshes)
        searchForSrcSubMeshIntersection(old->source, *subMeshes);
}

// Reads destTri and destBary, so the search must have filled them first.
void MeshIslandsMgr::checkDestUVOffset(const CloneStickerStroke* stroke)
{
    if (!stroke || stroke->fresh()) {
        // For a fresh stroke destUVOffset keeps the value it had, which is zero displacement only
        // as far as the cleared search left it so.
        mSearch.destUVOffsetFound = stroke != nullptr;
        return;
    }
    const float weights[3] = {mSearch.destBary.x, mSearch.destBary.y, mSearch.destBary.z};
    // A local receives the result so that a failed lookup leaves destUVOffset untouched.
    vec4 uv;
    mSearch.destUVOffsetFound = stroke->strokeUVAt(mSearch.destTri, weights, uv);
    if (mSearch.destUVOffsetFound)
        mSearch.destUVOffset = uv;
}

std::vector<SurfaceTracePoint> MeshIslandsMgr::updateSplots(const SurfacePath& path, float step, int32_t index)
{
    // With three points inserted for index 4, lastSplot becomes 7: the new splots take 4 to 6, the
    // current one moves to 7, and none of them is handled again.
    if (index <= mSearch.lastSplot || mSearch.splotCount < mSearch.insertRuns)
        return {};
    std::vector<SurfaceTracePoint> points = insertionPoints(path, step);
    // The current splot moves behind the ones inserted before it.
    mSearch.lastSplot = index + int32_t(points.size());
    // Counted even when no point was inserted, since the limit is on runs rather than on points.
    ++mSearch.insertRuns;
    return points;
}

// Spreads 32 directions over 60 rays, 60 / 32 = 1.875, rounding down: direction 1 follows ray 1,
// direction 2 ray 3 (3.75) and direction 31 ray 58 (58.125).
int MeshIslandsMgr::fallOffRay(int direction) { return int(std::floor(float(direction) * 1.875f)); }

std::array<float, MeshIslandsMgr::kFallOffDirections>
MeshIslandsMgr::computeSrcFallOff(float defaultRadius, const std::function<float(int direction)>& trace, int* traced)
{
    std::array<float, kFallOffDirections> radii;
    radii.fill(defaultRadius);
    int count = 0;
    const auto run = [&](int k) {
        if (trace)
            radii[size_t(k)] = trace(k);
        ++count;
    };
    // The coarse pass must finish first, because the groups below decide from its radii, and the
    // last group needs direction 0 again.
    for (int k = 0; k < kFallOffDirections; k += 4)
        run(k);
    for (int g = 0; g < kFallOffDirections / 4; ++g) {
        const float lower = radii[size_t(4 * g)], upper = radii[size_t((4 * g + 4) % kFallOffDirections)];
        // If only direction 8 falls short, the groups 4 to 8 and 8 to 12 are refined, giving 8 + 6
        // = 14 traces; the others keep the default.
        if (lower >= defaultRadius && upper >= defaultRadius)
            continue;
        for (int k = 4 * g + 1; k <= 4 * g + 3; ++k)
            run(k);
    }
    if (traced)
        *traced = count;
    return radii;
}

std::vector<SurfaceTracePoint> MeshIslandsMgr::insertionPoints(const SurfacePath& path, float step)
{
    std::vector<SurfaceTracePoint> out;
    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones.
    if (!(step > 0.0f) || !std::isfinite(step) || path.points.size() < 2)
        return out;
    float walked = 0.0f;
    for (size_t i = 0; i + 1 < path.points.size(); ++i) {
        SurfaceTracePoint from = path.points[i];
        const SurfaceTracePoint& to = path.points[i + 1];
        const vec4 d = to.pos - from.pos;
        float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A broken coordinate ends the walk but keeps the points already found.
        if (!std::isfinite(length))
            return out;
        // The accumulation restarts from every inserted point, on this segment too.
        while (walked + length >= step) {
            // walked is always below step here, so reaching step requires a length above zero and
            // the division is sound. With step 1 and a segment of 2.5, points fall at 1 and 2, and
            // the remaining 0.5 carries over to the next segment.
            const float t = (step - walked) / length;
            const SurfaceTracePoint at = from.lerpWith(to, t);
            out.push_back(at);
            // The cap also bounds the loop when the step is tiny compared with the path.
            if (out.size() >= kMaxInsertedSplots)
                return out;
            const vec4 rest = to.pos - at.pos;
            length = std::sqrt(rest.x * rest.x + rest.y * rest.y + rest.z * rest.z);
            from = at;
            walked = 0.0f;
        }
        walked += length;
    }
    return out;
}

}  // namespace qorv
