// Collisions of a clone sticker stroke with its own older parts: where the current
// sticker comes back over triangles an older sticker laid, the way between the two over
// the stroke's stickers says whether the layouts may agree. Over a flat or plainly bent
// way they do and both stay; where the surface twists on the way (a saddle) the older
// triangles under the new sticker are removed and their corners restart from it.
#include "paint/transfer/CloneStickerStroke.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

// Both offsets are compared with one limit, and a gap equal to the limit already counts as not
// near. With mTextureScale 0.2, stickers 0.15 apart in x and 0.05 in y are near, while 0.2 apart
// in either is not.
bool CloneStickerStroke::isNear(uint32_t a, uint32_t b) const
{
    const vec4& x = mBrushStickers[a].uvOffset;
    const vec4& y = mBrushStickers[b].uvOffset;
    return std::fabs(x.x - y.x) < mTextureScale && std::fabs(x.y - y.y) < mTextureScale;
}

bool CloneStickerStroke::isNear(uint32_t a, const BrushSticker& b) const
{
    const vec4& x = mBrushStickers[a].uvOffset;
    return std::fabs(x.x - b.uvOffset.x) < mTextureScale && std::fabs(x.y - b.uvOffset.y) < mTextureScale;
}

// Takes the sticker itself instead of an index, so it also works for one that
// closeBrushStickersPathGap has popped off the list.
bool CloneStickerStroke::checkSharedTriangles(uint32_t a, uint32_t b) const
{
    const std::set<uint32_t>& later = mBrushStickers[b].cloneTris;
    // cloneTris holds indices into mCloneTris, not mesh triangle numbers. Entries in state 3 do
    // not count as shared, so two stickers whose common triangles are all in that state are not
    // linked.
    for (uint32_t t : mBrushStickers[a].cloneTris)
        if (mCloneTris[t].state != 3 && later.count(t))
            return true;
    return false;
}

// Builds a chain of linked stickers with rising indices, from `from` to `to`, both included. On
// false, `path` still holds the stickers walked so far, so callers must drop it. When `from`
// equals `to` the chain is that one sticker.
bool CloneStickerStroke::findBrushStickerPath(const CloneStickerStroke& other, uint32_t from, uint32_t to,
                                              std::vector<uint32_t>& path) const
{
    // A link has to hold in both strokes, because the same chain is later judged by the normals of
    // each. Nearness is read from this stroke's offsets alone.
    const auto linked = [&](uint32_t a, uint32_t b) {
        return isNear(a, b) && checkSharedTriangles(a, b) && b < other.mBrushStickers.size() &&
               other.checkSharedTriangles(a, b);
    };
    uint32_t i = from;
    while (i != to) {
        uint32_t next = i;
        // Tries the furthest sticker first, which keeps chains short: from 2 to 7, with 2 linked
        // to 5 and 5 to 7, the path is 2, 5, 7. A jump is not taken back, and since the index only
        // rises the walk must end.
        for (uint32_t k = to; k > i; --k)
            if (linked(i, k)) {
                next = k;
                break;
            }
        path.push_back(i);
        if (next == i)
            return false;
        i = next;
    }
    path.push_back(to);
    return true;
}

// Rates the way from sticker `older` to the newest one, leaving the factor at -1 when no chain
// joins them. `sticker`, if given, replaces the newest one in the first nearness test only; the
// chain still ends at the newest in the list. Returns false only when `sticker` is given and no
// start near it is found, which tells the caller not to cache the result.
bool CloneStickerStroke::findBestBrushStickersPathFactor(const CloneStickerStroke& other, int32_t older,
                                                         BrushStickerPath& path, const BrushSticker* sticker,
                                                         int64_t vertex) const
{
    const int32_t d = int32_t(mBrushStickers.size()) - 1;
    path = BrushStickerPath();
    path.from = older;
    path.to = d;
    path.factor = -1.0f;
    if (d < 0)
        return true;
    const BrushSticker& reference = sticker ? *sticker : mBrushStickers[size_t(d)];
    int32_t a = older;
    if (a >= 0 && !isNear(uint32_t(a), reference)) {
        int32_t found = -1;
        // The older sticker may lie too far away although the vertex was laid again since. The
        // search starts at the newest sticker that current triangles record at this vertex and
        // steps back to the first one near the reference.
        if (vertex >= 0) {
            int32_t newest = -1;
            for (const IndexedVert& use : mWeld.vertices()[size_t(vertex)].uses)
                if (mCurrentTris.count(use.triangle))
                    newest = std::max(newest, use.brushSticker);
            for (int32_t k = newest; k >= 0 && found < 0; --k)
                if (isNear(uint32_t(k), reference))
                    found = k;
        }
        if (found >= 0) {
            a = found;
            path.from = a;
        } else if (sticker) {
            return false;
        }
    }
    if (a < 0)
        return true;
    const auto normalsOf = [](const CloneStickerStroke& s, const std::vector<uint32_t>& chain) {
        std::vector<vec4> normals;
        for (uint32_t k : chain)
            if (k < s.mBrushStickers.size())
                normals.push_back(s.mBrushStickers[k].averageNormal);
        return normals;
    };
    // The first round tries the chain from `a` straight up to `d`. Later rounds go back to an
    // older sticker k that overlaps `d` itself: with a = 4, k = 1, d = 9 and a path 1, 3, 4, the
    // chain becomes 4, 3, 1, 9. A factor of 1 ends the search.
    for (int32_t k = a; k >= 0 && path.factor < 1.0f; --k) {
        std::vector<uint32_t> chain;
        if (k == a) {
            if (!findBrushStickerPath(other, uint32_t(a), uint32_t(d), chain))
                continue;
        } else {
            if (!isNear(uint32_t(k), uint32_t(d)) || !checkSharedTriangles(uint32_t(k), uint32_t(d)) ||
                !other.checkSharedTriangles(uint32_t(k), uint32_t(d)))
                continue;
            if (!findBrushStickerPath(other, uint32_t(k), uint32_t(a), chain))
                continue;
            std::reverse(chain.begin(), chain.end());
            chain.push_back(uint32_t(d));
        }
        // The worse of the two surfaces decides, so a way that is plain on one stroke but twisted
        // on the other rates as twisted.
        const float f =
            std::min(analyseNormalsPath(normalsOf(*this, chain)), analyseNormalsPath(normalsOf(other, chain)));
        // Strictly greater, so on a tie the chain found first, through the newer sticker, stays.
        if (f > path.factor) {
            path.stickers = chain;
            path.factor = f;
        }
    }
    return true;
}

// Rates each older sticker met at the given vertices once, then lowers mPathFactor to the smallest
// factor in the cache. mBestPath therefore ends as the path that last lowered it, not the one with
// the highest factor.
void CloneStickerStroke::checkBrushStickerPaths(const CloneStickerStroke& other,
                                                const std::vector<FoundVertex>& cls,
                                                const BrushSticker* sticker)
{
    if (mBrushStickers.size() < 2)
        return;
    const int32_t c = int32_t(mBrushStickers.size()) - 1, p = c - 1;
    for (const auto& entry : cls) {
        const int32_t l = mWeld.vertices()[entry.vertex].lastBrushSticker;
        // Vertices last laid by the current sticker or the one just before it follow on directly
        // and need no path.
        if (l == -1 || l == p || l == c || mPathCache.count(uint32_t(l)))
            continue;
        BrushStickerPath path;
        if (findBestBrushStickersPathFactor(other, l, path, sticker, int64_t(entry.vertex)))
            mPathCache[uint32_t(l)] = path;
    }
    for (const auto& [older, path] : mPathCache) {
        (void)older;
        // A missing path (-1) counts as 0, but its empty chain does not replace mBestPath.
        // Visiting factors 1, 0.4 and -1 in turn leaves mPathFactor at 0 and mBestPath at the 0.4
        // chain.
        const float g = std::max(0.0f, path.factor);
        if (mPathFactor > g) {
            mPathFactor = g;
            if (!path.stickers.empty())
                mBestPath = path;
        }
    }
}

// Answers from mPathCache where it can, so the vertex passed with the first question about an
// older sticker settles the answer for later ones. Pass -1 when there is no vertex to search from.
float CloneStickerStroke::chainFactor(const CloneStickerStroke& other, int32_t older, int64_t vertex)
{
    if (older < 0)
        return -1.0f;
    const auto cached = mPathCache.find(uint32_t(older));
    if (cached != mPathCache.end())
        return cached->second.factor;
    BrushStickerPath path;
    findBestBrushStickersPathFactor(other, older, path, nullptr, vertex);
    mPathCache[uint32_t(older)] = path;
    return path.factor;
}

void CloneStickerStroke::resetVertexUV(uint32_t triangle, uint32_t corner, MeshTriState state)
{
    const ProcessedMeshTri& processed = mProcessedTris.at(triangle);
    const uint32_t g = processed.vertex[corner];
    // Clearing the sums first makes the corner's mean start again from the current sticker alone,
    // instead of blending with the older layout.
    SharedVertexData& data = mWeld.vertex(g).data;
    data.pending = SharedVertexData::Block();
    data.final.weight = 0.0f;
    data.final.weightedUV = vec4();
    if (state == kRemovedByCollision) {
        data.final.normalSum = vec4();
        data.final.upSum = vec4();
        data.final.followWeight = 0.0f;
    }
    // A vertex the current sticker did not find keeps zero weight and its triangle's stickerUV is
    // left as it was.
    const auto found = mWeld.found().find(g);
    CloneUVTri* clone = cloneTriOf(triangle);
    if (found == mWeld.found().end() || !clone)
        return;
    const vec4& x = found->second.uv;
    clone->stickerUV[corner] = x;
    const float w = stitchWeight(x, mUVOffset);
    data.final.weight += w;
    data.final.weightedUV = data.final.weightedUV + x * w;
    // A corner a collision restarts keeps only this sticker's way of facing.
    if (state == kRemovedByCollision && mNeighbourhood.count(triangle)) {
        data.final.followWeight += w;
        data.final.upSum = data.final.upSum + mUp * w;
        data.final.normalSum = data.final.normalSum + mPrevNormal * w;
    }
}

void CloneStickerStroke::handleCollisions(const CloneStickerStroke& other)
{
    mPathFactor = 1.0f;
    mPathCache.clear();
    mBestPath = BrushStickerPath();
    // Starts above any factor so that even a path rated 1 is recorded in mBestPath; the clamp
    // below turns it into 1 when no path was checked.
    mPathFactor = std::numeric_limits<float>::infinity();
    checkBrushStickerPaths(other, mVertexClasses[1], nullptr);
    checkBrushStickerPaths(other, mVertexClasses[2], nullptr);
    mPathFactor = std::clamp(mPathFactor, 0.0f, 1.0f);
    // Only a factor of exactly 0 starts the removal, but once started, chains rated anywhere below
    // 1 are removed too.
    if (mBrushStickers.size() >= 2 && mPathFactor == 0.0f) {
        const int32_t p = int32_t(mBrushStickers.size()) - 2;
        std::set<uint32_t> marked;
        std::vector<ResetVertexUV> resets;
        for (int cls = 1; cls <= 2; ++cls)
            for (uint32_t t : mTriClasses[cls]) {
                const CloneUVTri* clone = cloneTriOf(t);
                if (!clone)
                    continue;
                const uint32_t* corners = mProcessedTris.at(t).vertex;
                // A current triangle that an earlier sticker had already laid is marked as soon as
                // one corner leads to a disagreeing sticker.
                if (mCurrentTris.count(t) && clone->prevBrushSticker != -1)
                    for (int c = 0; c < 3; ++c) {
                        const int32_t h = mWeld.vertices()[corners[c]].lastBrushSticker;
                        if (h != -1 && chainFactor(other, h, int64_t(corners[c])) < 1.0f) {
                            marked.insert(t);
                            break;
                        }
                    }
                for (uint32_t c = 0; c < 3; ++c) {
                    bool any = false;
                    for (const IndexedVert& use : mWeld.vertices()[corners[c]].uses) {
                        const CloneUVTri* older = cloneTriOf(use.triangle);
                        // Triangles under the current sticker were handled above, and those whose
                        // previous sticker is the one just before stay.
                        if (mCurrentTris.count(use.triangle) || !older || older->prevBrushSticker == p)
                            continue;
                        if (chainFactor(other, older->brushSticker, -1) < 1.0f) {
                            marked.insert(use.triangle);
                            any = true;
                        }
                    }
                    if (any)
                        resets.push_back({t, uint32_t(c)});
                }
            }
        std::vector<ResetVertexUV> own;
        // Removal waits until the scan is over, since the scan still reads the clones and vertex
        // uses of marked triangles. The corners that removeTri reports are restarted along with
        // those gathered above.
        for (uint32_t t : marked)
            removeTri(t, kRemovedByCollision, own);
        resets.insert(resets.end(), own.begin(), own.end());
        for (const auto& [t, c] : resets)
            if (cloneTriOf(t))
                resetVertexUV(t, c, kRemovedByCollision);
    }
    // Runs with or without a collision, so the sticker's list matches the triangles that remain
    // current. There must be at least one sticker here.
    BrushSticker& current = mBrushStickers.back();
    current.cloneTris.clear();
    for (uint32_t t : mCurrentTris)
        current.cloneTris.insert(uint32_t(mProcessedTris[t].cloneTri));
}

// Stamps the sticker's triangles in state 0 or 1, and their vertices and uses, with `index`, as if
// that sticker had just laid them. Later collision checks read these stamps.
void CloneStickerStroke::updateBrushSticker(uint32_t index)
{
    BrushSticker& sticker = mBrushStickers[index];
    sticker.generation = mGeneration;
    for (uint32_t c : sticker.cloneTris) {
        CloneUVTri& clone = mCloneTris[c];
        if (clone.state != 0 && clone.state != 1)
            continue;
        clone.brushSticker = int32_t(index);
        const ProcessedMeshTri& processed = mProcessedTris.at(uint32_t(clone.triangle));
        for (uint32_t g : processed.vertex) {
            SharedVertices& v = mWeld.vertex(g);
            v.prevBrushSticker = v.lastBrushSticker;
            v.lastBrushSticker = int32_t(index);
            v.generation = mGeneration;
            for (IndexedVert& use : v.uses)
                use.brushSticker = int32_t(index);
        }
    }
}

void CloneStickerStroke::closeBrushStickersPathGap(CloneStickerStroke& other)
{
    mBestPath = BrushStickerPath();
    other.mBestPath = BrushStickerPath();
    if (mBrushStickers.empty() || other.mBrushStickers.empty())
        return;
    // Copies, because the originals leave the lists until the replay is done; `last` also serves
    // as the reference for the path search.
    const BrushSticker last = mBrushStickers.back(), otherLast = other.mBrushStickers.back();
    mBrushStickers.pop_back();
    other.mBrushStickers.pop_back();
    mPathFactor = std::numeric_limits<float>::infinity();
    for (const auto& cls : mVertexClasses)
        checkBrushStickerPaths(other, cls, &last);
    // The factor served only to pick mBestPath here, so it goes back to meaning no collision.
    mPathFactor = 1.0f;
    // The chain runs from the older sticker to the one before the restart: replayed from
    // its far end back, the restarted sticker comes to follow the older one it overlaps.
    const std::vector<uint32_t>& chain = mBestPath.stickers;
    // Skips the chain's far end, which is already the newest in the list. With stickers 0 to 7 and
    // chain 2, 5, 7, copies of 5 and 2 become 8 and 9, and the restarted sticker returns as 10. A
    // chain shorter than two replays nothing.
    for (size_t i = chain.size() >= 2 ? chain.size() - 1 : 0; i-- > 0;) {
        const uint32_t k = chain[i];
        // Both strokes gain a copy or neither does, which keeps their sticker indices paired.
        if (k >= mBrushStickers.size() || k >= other.mBrushStickers.size())
            continue;
        mBrushStickers.push_back(BrushSticker(mBrushStickers[k]));
        updateBrushSticker(uint32_t(mBrushStickers.size() - 1));
        other.mBrushStickers.push_back(BrushSticker(other.mBrushStickers[k]));
        other.updateBrushSticker(uint32_t(other.mBrushStickers.size() - 1));
    }
    // Comes after the copies so that triangles shared with them end up stamped with the restarted
    // sticker's index.
    mBrushStickers.push_back(last);
    updateBrushSticker(uint32_t(mBrushStickers.size() - 1));
    other.mBrushStickers.push_back(otherLast);
    other.updateBrushSticker(uint32_t(other.mBrushStickers.size() - 1));
}

}  // namespace qorv
