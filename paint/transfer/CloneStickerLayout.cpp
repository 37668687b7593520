// The stitched layout of a clone sticker stroke: adding a sticker's triangles, sorting and
// stitching its vertices' proposals, the stretch restart, the refused hit triangle and the
// unfolded drawn region.
#include "paint/transfer/CloneStickerStroke.h"

#include "texproject/UDIMLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {

// Which tiles and UV islands a sticker's triangles lie in, one triangle at a time: the
// first tile and the first island met are the reference; a triangle off either spans.
struct TileSpan {
    // Minus one means no reference met yet; add() fixes each reference once, and later triangles
    // are compared with it.
    int32_t tile = -1, island = -1;
    UDIMTile first = UDIMTile::npos;
    bool spans = false, allInTile = true;

    void add(const vec4& meshUV, int32_t islandId)
    {
        const UDIMTile at = UDIMLayout::convertUVToUDIM(meshUV.x, meshUV.y);
        // Only the ten columns of UDIM tiles name a tile.
        const int32_t index = at.u >= 0 && at.u < 10 && at.v >= 0 ? at.u + 10 * at.v : -1;
        // Column 3 of row 1 gives index 13. A place off the grid gives -1, which cannot become the
        // reference.
        if (index != -1 && tile == -1) {
            tile = index;
            first = at;
        }
        if (islandId != -1 && island == -1)
            island = islandId;
        // The order of the calls matters: islands met as -1 then 4 do not span, since no reference
        // existed at the first, but 4 then -1 do.
        if ((tile != -1 && index != tile) || (island != -1 && islandId != island))
            spans = true;
        // Stricter than the test above: an off-grid triangle clears this flag even when it comes
        // before the first tile is known.
        if (index == -1 || index != tile)
            allInTile = false;
    }
    UDIMTile unique() const { return tile != -1 && allInTile ? first : UDIMTile::npos; }
};

float layoutDistance3(const vec4& a, const vec4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Barycentric weights of `p` in the u, v of `t`'s corners; false for a degenerate triangle.
bool layoutUVWeights(const UVTri& t, const vec4& p, float w[3])
{
    const float ax = t.stickerUV[0].x, ay = t.stickerUV[0].y;
    const float bx = t.stickerUV[1].x - ax, by = t.stickerUV[1].y - ay;
    const float cx = t.stickerUV[2].x - ax, cy = t.stickerUV[2].y - ay;
    const float det = bx * cy - by * cx;
    // Written as a negated comparison so that a NaN determinant is turned away together with a
    // zero one.
    if (!(std::fabs(det) > 0.0f))
        return false;
    const float px = p.x - ax, py = p.y - ay;
    // With corners (0,0), (1,0), (0,1) and p (0.25, 0.5) the determinant is 1, so w[1] is 0.25,
    // w[2] is 0.5 and w[0] takes the remaining 0.25.
    w[1] = (px * cy - py * cx) / det;
    w[2] = (bx * py - by * px) / det;
    w[0] = 1.0f - w[1] - w[2];
    return std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]);
}

// The closed on-triangle test: weights summing to 1 within `tolerance`, each in [0, 1].
bool layoutOnTriangle(const UVTri& t, const vec4& p, float tolerance, float w[3])
{
    if (!layoutUVWeights(t, p, w))
        return false;
    const float sum = w[0] + w[1] + w[2];
    if (std::fabs(sum - 1.0f) > tolerance)
        return false;
    // The tolerance widens the triangle on all sides: a weight of -0.0005 passes with 0.001 but
    // fails with 0.0001.
    for (int i = 0; i < 3; ++i)
        if (w[i] < -tolerance || w[i] > 1.0f + tolerance)
            return false;
    return true;
}

}  // namespace

// Scales about the sticker's centre, so (0.5, 0.5) lands on mUVOffset. With scale 2 and offset (3,
// 1), the point (1, 0.5) goes to (4, 1).
vec4 CloneStickerStroke::offsetScaleUVs(const vec4& p) const
{
    const float s = mTextureScale;
    return vec4(s * p.x - 0.5f * s + mUVOffset.x, s * p.y - 0.5f * s + mUVOffset.y, 0.0f, 0.0f);
}

// Undoes offsetScaleUVs in x and y: with scale 2 and offset (3, 1), (4, 1) returns to (1, 0.5).
// For an input whose z and w are zero those two come out as 0.5, so callers should read x and y
// alone.
vec4 CloneStickerStroke::unOffsetScaleUVs(const vec4& q) const
{
    const float s = mTextureScale;
    return (q - mUVOffset + vec4(0.5f * s, 0.5f * s, 0.5f * s, 0.5f * s)) / s;
}

// Assigning a freshly built object drops the layout, the welded vertices and the stickers
// together, so no index from one into another is left over.
void CloneStickerStroke::resetParams()
{
    *this = CloneStickerStroke();
}

// Records where the next sticker goes without touching the layout; addTris reads these fields
// afterwards and copies them into its BrushSticker.
void CloneStickerStroke::setSticker(const vec4& offset, float scale, int32_t triangle, const vec4& position,
                                    const vec4& normal)
{
    mAverageNormal = normal;
    mUVOffset = vec4(offset.x, offset.y, 0.0f, 0.0f);
    // A zero, negative, NaN or infinite scale becomes 1, because unOffsetScaleUVs divides by it.
    mTextureScale = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
    mStartTriangle = triangle;
    mPosition = position;
    // In state 3 addTris hands the new UVs of triangles already laid out to the weld as proposals;
    // in other states it leaves them out.
    mState = 3;
}

// Null both for a triangle never met and for one taken out of the layout, whose entry stays in
// mProcessedTris with cloneTri at -1.
CloneStickerStroke::CloneUVTri* CloneStickerStroke::cloneTriOf(uint32_t triangle)
{
    const auto found = mProcessedTris.find(triangle);
    if (found == mProcessedTris.end() || found->second.cloneTri < 0)
        return nullptr;
    return &mCloneTris[size_t(found->second.cloneTri)];
}

// Takes a signed id so that a start triangle of -1 can be asked for directly and simply gives
// null.
const CloneStickerStroke::CloneUVTri* CloneStickerStroke::getUVTriPtr(int32_t triangle) const
{
    if (triangle < 0)
        return nullptr;
    const auto found = mProcessedTris.find(uint32_t(triangle));
    if (found == mProcessedTris.end() || found->second.cloneTri < 0)
        return nullptr;
    return &mCloneTris[size_t(found->second.cloneTri)];
}

void CloneStickerStroke::addTri(const UVTri& triangle, uint32_t cur)
{
    const uint32_t t = uint32_t(triangle.triangle);
    // The entry outlives a removal, so a triangle that comes back reuses it and gets a new clone
    // at the end of mCloneTris, while its retired clone keeps its place.
    ProcessedMeshTri& processed = mProcessedTris[t];
    if (processed.cloneTri >= 0)
        return;
    CloneUVTri clone;
    static_cast<UVTri&>(clone) = triangle;
    processed.state = kInLayout;
    // Read before push_back, when the size is still the index the new clone will get.
    processed.cloneTri = int32_t(mCloneTris.size());
    mCloneTris.push_back(clone);
    addTriVertices(t, processed, mCloneTris.back());
    (void)cur;
}

void CloneStickerStroke::addTriVertices(uint32_t triangle, ProcessedMeshTri& processed, const CloneUVTri& clone)
{
    // Keeps the shared vertex id of each corner; stitching, fold checks and removal all go from a
    // triangle to its neighbours through these ids.
    for (uint32_t d = 0; d < 3; ++d)
        processed.vertex[d] = mWeld.add(triangle, d, clone.worldPos[d], clone.stickerUV[d], mPosition);
}

// Lays one solved sticker into the stroke. Triangles new to the layout take their UVs straight
// away, while known ones keep theirs and only have new ones proposed; stitchBrushSticker must
// follow to blend them.
void CloneStickerStroke::addTris(const std::vector<UVTri>& solved, bool restart)
{
    mCurrentTris.clear();
    mVisibleTris.clear();
    BrushSticker sticker;
    sticker.uvOffset = mUVOffset;
    sticker.position = mPosition;
    sticker.triangle = mStartTriangle;
    sticker.generation = mGeneration;
    sticker.averageNormal = mAverageNormal;
    mBrushStickers.push_back(sticker);
    const uint32_t cur = uint32_t(mBrushStickers.size() - 1);
    // For the first sticker this is -1, the same value that marks a clone with no earlier sticker.
    const int32_t prev = int32_t(cur) - 1;
    // Has to come before the loop below, so that the found vertices afterwards belong to this
    // sticker alone.
    mWeld.clearFound();
    std::vector<const UVTri*> order;
    for (const UVTri& t : solved)
        if (t.triangle >= 0)
            order.push_back(&t);
    // Ascending ids make the reference tile and island in TileSpan, and the order of new clones,
    // independent of the order in which the solver gave the triangles.
    std::sort(order.begin(), order.end(), [](const UVTri* a, const UVTri* b) { return a->triangle < b->triangle; });
    TileSpan span;
    for (const UVTri* solvedTri : order) {
        const uint32_t t = uint32_t(solvedTri->triangle);
        // A triangle is placed by its first corner alone. With no island table, or an id past its
        // end, the island is -1.
        span.add(solvedTri->meshUV[0], mUVIslands && t < mUVIslands->size() ? (*mUVIslands)[t] : -1);
        UVTri laid = *solvedTri;
        for (vec4& uv : laid.stickerUV)
            uv = offsetScaleUVs(uv);
        // State 0 marks a triangle that was there before this sticker, which keeps isFlippedHitTri
        // from removing it when the sticker is refused.
        if (!cloneTriOf(t)) {
            addTri(laid, cur);
        } else if (mState == 3) {
            const ProcessedMeshTri& processed = mProcessedTris[t];
            for (int c = 0; c < 3; ++c)
                mWeld.setFound(processed.vertex[c], laid.stickerUV[c]);
            cloneTriOf(t)->state = 0;
        }
        mCurrentTris.insert(t);
        CloneUVTri* clone = cloneTriOf(t);
        ProcessedMeshTri& processed = mProcessedTris[t];
        // The old sticker index must be moved aside before it is overwritten: dispatchVertices
        // compares it with the previous sticker to see whether the two overlap on this triangle.
        clone->prevBrushSticker = clone->brushSticker;
        clone->brushSticker = int32_t(cur);
        const vec3 a(clone->worldPos[0].x - clone->worldPos[1].x, clone->worldPos[0].y - clone->worldPos[1].y,
                     clone->worldPos[0].z - clone->worldPos[1].z);
        const vec3 b(clone->worldPos[2].x - clone->worldPos[1].x, clone->worldPos[2].y - clone->worldPos[1].y,
                     clone->worldPos[2].z - clone->worldPos[1].z);
        const float area = 0.5f * length(cross(a, b));
        // Running mean over the times the triangle was covered: a mean of 2 from one area,
        // followed by an area of 4, gives (1 * 2 + 4) / 2 = 3.
        processed.meanArea = (float(processed.areaCount) * processed.meanArea + area) / float(processed.areaCount + 1);
        ++processed.areaCount;
        // For sticker 5 this takes triangles last covered by sticker 4 or by none. One last
        // covered by sticker 2 is taken only on a restart.
        if (restart || clone->prevBrushSticker == prev || clone->prevBrushSticker == -1)
            mBrushStickers[cur].cloneTris.insert(uint32_t(processed.cloneTri));
    }
    mSpansTiles = span.spans;
    mUniqueTile = span.unique();
}

// Sorts the found vertices into three classes: 0 for those on triangles the previous sticker also
// covered, 1 for the rest stitched in the current generation, 2 for the others. It must run before
// updateStitchingData, which overwrites the generations read here.
void CloneStickerStroke::dispatchVertices()
{
    for (int c = 0; c < 3; ++c) {
        mVertexClasses[c].clear();
        mTriClasses[c].clear();
    }
    // A copy, because vertices are struck off as they are classed; mWeld's own list is still
    // needed by handleFolds and the final stitch.
    std::unordered_map<uint32_t, FoundVertex> left = mWeld.found();
    // With a single sticker there is nothing to overlap, so the triangle classes stay empty and
    // the vertices are classed by generation alone.
    if (mBrushStickers.size() >= 2) {
        const int32_t prev = int32_t(mBrushStickers.size()) - 2;
        for (uint32_t t : mCurrentTris) {
            const CloneUVTri* clone = cloneTriOf(t);
            if (clone->prevBrushSticker == prev) {
                for (uint32_t g : mProcessedTris[t].vertex) {
                    const auto found = left.find(g);
                    if (found == left.end())
                        continue;
                    mVertexClasses[0].push_back(found->second);
                    // A vertex shared by several overlapping triangles is thus classed once, by
                    // the first of them.
                    left.erase(found);
                }
                mTriClasses[0].insert(t);
            } else {
                mTriClasses[clone->generation == mGeneration ? 1 : 2].insert(t);
            }
        }
    }
    // Sorted by vertex, so the classes keep one order from run to run.
    std::vector<FoundVertex> rest;
    rest.reserve(left.size());
    for (const auto& entry : left)
        rest.push_back(entry.second);
    const auto byVertex = [](const FoundVertex& a, const FoundVertex& b) { return a.vertex < b.vertex; };
    std::sort(rest.begin(), rest.end(), byVertex);
    for (const FoundVertex& v : rest)
        mVertexClasses[mWeld.vertices()[v.vertex].generation == mGeneration ? 1 : 2].push_back(v);
    std::sort(mVertexClasses[0].begin(), mVertexClasses[0].end(), byVertex);
}

// Enters one UV proposal for a shared vertex on behalf of one triangle corner. The final UV is not
// written here but in stitch().
void CloneStickerStroke::propose(uint32_t vertex, const vec4& x, uint32_t triangle, uint32_t corner,
                                 int32_t sticker, bool reset)
{
    SharedVertices& v = mWeld.vertex(vertex);
    v.data.addProposal(x, mUVOffset, reset, mNeighbourhood.count(triangle) > 0, mUp, mPrevNormal);
    if (reset)
        v.generation = mGeneration;
    v.prevBrushSticker = v.lastBrushSticker;
    v.lastBrushSticker = sticker;
    // A corner that has been stitched before keeps its old UV unless this is a reset;
    // checkStickerUVStretching needs that old UV to measure how far the vertex would move.
    CloneUVTri* clone = cloneTriOf(triangle);
    if (clone && (clone->generation == -1 || reset))
        clone->stickerUV[corner] = x;
    // This stamp is what getTriAndVertexId looks for, so a vertex can be checked or reset only
    // after it has been proposed.
    for (IndexedVert& use : v.uses)
        if (use.triangle == triangle && use.corner == corner)
            use.brushSticker = sticker;
}

// Proposes once for each use on a triangle of this sticker, so a vertex shared by three such
// triangles receives the same UV three times and counts accordingly.
void CloneStickerStroke::updateStitchingData(const std::vector<FoundVertex>& vertices)
{
    const int32_t cur = int32_t(mBrushStickers.size()) - 1;
    for (const auto& [g, x] : vertices) {
        // The uses are copied: a proposal rewrites their stickers, not the list.
        const std::vector<IndexedVert> uses = mWeld.vertices()[g].uses;
        for (const IndexedVert& use : uses) {
            const CloneUVTri* clone = cloneTriOf(use.triangle);
            if (clone && clone->brushSticker == cur)
                propose(g, x, use.triangle, use.corner, cur, false);
        }
        mWeld.vertex(g).generation = mGeneration;
    }
    // Stamps all current triangles, including those whose vertices belong to a class not yet
    // handled.
    for (uint32_t t : mCurrentTris)
        cloneTriOf(t)->generation = mGeneration;
}

// Finds one corner through which the current sticker proposed this vertex, skipping uses whose
// triangle has left the layout. On false the outputs are untouched.
bool CloneStickerStroke::getTriAndVertexId(uint32_t vertex, uint32_t& triangle, uint32_t& corner) const
{
    const int32_t cur = int32_t(mBrushStickers.size()) - 1;
    for (const IndexedVert& use : mWeld.vertices()[vertex].uses) {
        if (use.brushSticker != cur || !getUVTriPtr(int32_t(use.triangle)))
            continue;
        if (mProcessedTris.at(use.triangle).vertex[use.corner] != vertex)
            continue;
        triangle = use.triangle;
        corner = use.corner;
        return true;
    }
    return false;
}

// Compares the UV each vertex would get with the one its corner has now; a single stretched vertex
// is enough. Vertices without a corner stamped by this sticker are passed over.
bool CloneStickerStroke::checkStickerUVStretching(const std::vector<FoundVertex>& vertices) const
{
    const float threshold = stretchThreshold(mTextureScale, mFade, mPathFactor);
    for (const auto& entry : vertices) {
        uint32_t t = 0, c = 0;
        if (!getTriAndVertexId(entry.vertex, t, c))
            continue;
        const vec4 y = mWeld.vertices()[entry.vertex].data.simulateFinalStitch();
        if (isStretched(y, getUVTriPtr(int32_t(t))->stickerUV[c], threshold))
            return true;
    }
    return false;
}

// Unlike updateStitchingData this proposes once for a vertex, through a single corner, with the
// reset flag set. The vertex's other corners get their UV later from stitch().
void CloneStickerStroke::resetStitchingData(const std::vector<FoundVertex>& vertices)
{
    const int32_t cur = int32_t(mBrushStickers.size()) - 1;
    for (const auto& [g, x] : vertices) {
        uint32_t t = 0, c = 0;
        if (getTriAndVertexId(g, t, c))
            propose(g, x, t, c, cur, true);
    }
}

// Writes one common UV to all corners that share the vertex, including those of triangles the
// current sticker does not cover, so neighbours stay joined. The UV before it is kept in
// prevStickerUV.
void CloneStickerStroke::stitch(uint32_t vertex)
{
    SharedVertices& v = mWeld.vertex(vertex);
    const vec4 uv = v.data.finalizeStitchData();
    for (const IndexedVert& use : v.uses) {
        CloneUVTri* clone = cloneTriOf(use.triangle);
        if (!clone)
            continue;
        clone->prevStickerUV[use.corner] = clone->stickerUV[use.corner];
        clone->stickerUV[use.corner] = uv;
    }
}

// Returns a changed copy and leaves the layout alone. The triangle must be in the layout, as the
// pointer is used unchecked; corners missing from uvOf keep their present UV.
UVTri CloneStickerStroke::simulated(uint32_t triangle, const std::unordered_map<uint32_t, vec4>& uvOf) const
{
    UVTri t = *getUVTriPtr(int32_t(triangle));
    const ProcessedMeshTri& processed = mProcessedTris.at(triangle);
    for (int c = 0; c < 3; ++c) {
        const auto found = uvOf.find(processed.vertex[c]);
        if (found != uvOf.end())
            t.stickerUV[c] = found->second;
    }
    return t;
}

// What happens depends on mCurrentTris. A triangle still in it has its clone retired and replaced
// by a fresh copy; one not in it leaves the layout for good. Callers that want the second must
// erase it from mCurrentTris first.
void CloneStickerStroke::removeTri(uint32_t triangle, MeshTriState state,
                                   std::vector<ResetVertexUV>& resets)
{
    const auto found = mProcessedTris.find(triangle);
    if (found == mProcessedTris.end() || found->second.cloneTri < 0)
        return;
    ProcessedMeshTri& processed = found->second;
    // Both values make findUVTri skip the retired clone, which stays in mCloneTris so that the
    // indices of later clones do not shift.
    mCloneTris[size_t(processed.cloneTri)].state = state == kRemovedByCollision ? 3 : 2;
    processed.removedCloneTri = processed.cloneTri;
    processed.cloneTri = -1;
    processed.state = state;
    if (mCurrentTris.count(triangle)) {
        // The copy starts out as if new, with state 1 and no earlier sticker, and its three
        // corners are reported in `resets`.
        CloneUVTri copy = mCloneTris[size_t(processed.removedCloneTri)];
        copy.state = 1;
        copy.prevBrushSticker = -1;
        processed.cloneTri = int32_t(mCloneTris.size());
        processed.state = kInLayout;
        mCloneTris.push_back(copy);
        for (uint32_t c = 0; c < 3; ++c)
            resets.push_back({triangle, uint32_t(c)});
        return;
    }
    for (uint32_t g : processed.vertex) {
        SharedVertices& v = mWeld.vertex(g);
        // One use goes per pass, so a triangle with two corners on the same vertex loses one on
        // each visit.
        const auto use = std::find_if(v.uses.begin(), v.uses.end(),
                                      [triangle](const IndexedVert& u) { return u.triangle == triangle; });
        if (use != v.uses.end())
            v.uses.erase(use);
        // A vertex that other triangles still use keeps its generation and stitching data.
        if (!v.uses.empty())
            continue;
        v.generation = -1;
        v.prevBrushSticker = -1;
        // After a fold only the pending block and the final weight and weighted UV are cleared,
        // and the rest of the data survives; after a collision everything starts afresh.
        if (state == kRemovedByFold) {
            v.data.pending = SharedVertexData::Block();
            v.data.final.weight = 0.0f;
            v.data.final.weightedUV = vec4();
        } else {
            v.data = SharedVertexData();
        }
    }
}

// Tries the new UVs on the hit triangle and its neighbours before any proposal is entered. If one
// of them would flip, the triangles this sticker added are taken out again and the sticker is
// refused.
bool CloneStickerStroke::isFlippedHitTri()
{
    const CloneUVTri* hit = getUVTriPtr(mStartTriangle);
    if (!hit)
        return false;
    const auto& found = mWeld.found();
    std::set<uint32_t> tris = {uint32_t(mStartTriangle)};
    std::set<uint32_t> vertices;
    for (uint32_t g : mProcessedTris.at(uint32_t(mStartTriangle)).vertex) {
        vertices.insert(g);
        for (const IndexedVert& use : mWeld.vertices()[g].uses) {
            if (!getUVTriPtr(int32_t(use.triangle)))
                continue;
            const uint32_t* corners = mProcessedTris.at(use.triangle).vertex;
            // A neighbour counts only if all three corners have a new UV; one covered in part is
            // not judged.
            if (!found.count(corners[0]) || !found.count(corners[1]) || !found.count(corners[2]))
                continue;
            vertices.insert(corners, corners + 3);
            tris.insert(use.triangle);
        }
    }
    std::unordered_map<uint32_t, vec4> uvOf;
    for (uint32_t g : vertices) {
        const auto x = found.find(g);
        // The proposals are not in the vertex data yet, hence simulateWithProposal. Only corners
        // of the hit triangle itself can lack one.
        uvOf[g] = x == found.end() ? mWeld.vertices()[g].data.simulateFinalStitch()
                                   : mWeld.vertices()[g].data.simulateWithProposal(x->second.uv, mUVOffset);
    }
    bool flipped = false;
    for (uint32_t t : tris)
        flipped = flipped || simulated(t, uvOf).isFlipped();
    if (!flipped)
        return false;
    std::vector<ResetVertexUV> resets;
    // A copy, since the loop erases from mCurrentTris.
    const std::set<uint32_t> current = mCurrentTris;
    for (uint32_t t : current) {
        if (cloneTriOf(t)->state != 1)
            continue;
        // Erased first, or removeTri would replace the clone instead of removing the triangle.
        mCurrentTris.erase(t);
        removeTri(t, kRemovedByFold, resets);
    }
    return true;
}

// Chooses what is drawn when the stitched layout would fold over itself. It grows a region outward
// from the hit triangle over unflipped vertices, then finalises the flipped ones and removes the
// triangles around them that are not shown. The proposals must already be entered.
void CloneStickerStroke::handleFolds()
{
    mVisibleTris.clear();
    const auto& found = mWeld.found();
    std::unordered_map<uint32_t, vec4> uvOf;
    for (const auto& entry : found)
        uvOf[entry.first] = mWeld.vertices()[entry.first].data.simulateFinalStitch();
    const auto uvAt = [&](uint32_t g) {
        const auto at = uvOf.find(g);
        return at != uvOf.end() ? at->second : mWeld.vertices()[g].data.simulateFinalStitch();
    };
    // Remembers each answer, as the same triangle is asked about through each of its corners; the
    // simulated UVs do not change during this method.
    std::unordered_map<uint32_t, bool> flippedTri;
    const auto isFlipped = [&](uint32_t t) {
        const auto known = flippedTri.find(t);
        if (known != flippedTri.end())
            return known->second;
        UVTri laid = *getUVTriPtr(int32_t(t));
        for (int c = 0; c < 3; ++c)
            laid.stickerUV[c] = uvAt(mProcessedTris.at(t).vertex[c]);
        return flippedTri[t] = laid.isFlipped();
    };
    // The triangles of a vertex's uses still in the layout.
    const auto trianglesOf = [&](uint32_t g) {
        std::vector<uint32_t> tris;
        for (const IndexedVert& use : mWeld.vertices()[g].uses)
            if (getUVTriPtr(int32_t(use.triangle)))
                tris.push_back(use.triangle);
        return tris;
    };
    const auto anyFlipped = [&](uint32_t g) {
        for (uint32_t t : trianglesOf(g))
            if (isFlipped(t))
                return true;
        return false;
    };
    bool folded = false;
    for (const auto& entry : found)
        folded = folded || anyFlipped(entry.first);
    // Without a flip the whole sticker is visible and nothing is removed.
    if (!folded) {
        mVisibleTris = mCurrentTris;
        return;
    }
    std::set<uint32_t> good, bad, drop;
    std::unordered_map<uint32_t, FoundVertex> pending = found;
    const auto simulatedTri = [&](uint32_t t) {
        UVTri laid = *getUVTriPtr(int32_t(t));
        for (int c = 0; c < 3; ++c)
            laid.stickerUV[c] = uvAt(mProcessedTris.at(t).vertex[c]);
        return laid;
    };
    const auto overlapsVisible = [&](uint32_t t) {
        const UVTri candidate = simulatedTri(t);
        float w[3];
        for (uint32_t v : mVisibleTris) {
            const UVTri shown = simulatedTri(v);
            for (int c = 0; c < 3; ++c)
                if (layoutOnTriangle(shown, candidate.stickerUV[c], 0.0001f, w) ||
                    layoutOnTriangle(candidate, shown.stickerUV[c], 0.001f, w))
                    return true;
        }
        return false;
    };
    // The region starts from those corners of the hit triangle that touch no flipped triangle. If
    // there are none, `good` stays empty, the growth ends at once and nothing is visible.
    if (const CloneUVTri* hit = getUVTriPtr(mStartTriangle)) {
        (void)hit;
        for (uint32_t g : mProcessedTris.at(uint32_t(mStartTriangle)).vertex) {
            if (anyFlipped(g))
                continue;
            good.insert(g);
            pending.erase(g);
            for (uint32_t t : trianglesOf(g))
                if (mCurrentTris.count(t))
                    mVisibleTris.insert(t);
        }
    }
    // Each round takes the pending vertex nearest the sticker's centre among those sharing a
    // triangle with a good one, and strikes it off, so the loop ends. Bad vertices are not grown
    // from, which stops the region at a fold.
    for (;;) {
        int64_t next = -1;
        float best = 4294967296.0f;
        for (uint32_t g : good)
            for (uint32_t t : trianglesOf(g))
                for (uint32_t h : mProcessedTris.at(t).vertex) {
                    const auto candidate = pending.find(h);
                    if (candidate == pending.end() || good.count(h))
                        continue;
                    const float d = layoutDistance3(candidate->second.uv, mUVOffset);
                    // A NaN distance fails this comparison, so such a vertex is not picked here
                    // and is left to the pass over `rest`.
                    if (d < best) {
                        best = d;
                        next = h;
                    }
                }
        if (next < 0)
            break;
        const uint32_t h = uint32_t(next);
        if (anyFlipped(h)) {
            bad.insert(h);
            // Triangles already visible stay, even when they touch a bad vertex.
            for (uint32_t t : trianglesOf(h))
                if (!mVisibleTris.count(t))
                    drop.insert(t);
        } else {
            good.insert(h);
            for (uint32_t t : trianglesOf(h))
                if (mCurrentTris.count(t) && !drop.count(t) && !mVisibleTris.count(t) && !overlapsVisible(t))
                    mVisibleTris.insert(t);
        }
        pending.erase(h);
    }
    std::vector<uint32_t> rest;
    for (const auto& entry : found)
        rest.push_back(entry.first);
    std::sort(rest.begin(), rest.end());
    // Flipped vertices the growth could not reach are bad too; unreached vertices without a flip
    // are left as they are.
    for (uint32_t g : rest) {
        if (good.count(g) || bad.count(g) || !anyFlipped(g))
            continue;
        bad.insert(g);
        for (uint32_t t : trianglesOf(g))
            if (!mVisibleTris.count(t))
                drop.insert(t);
    }
    // Stitched before the removal below, while the triangles to be dropped still have clones to
    // receive the UV. Leaving the found list keeps stitchBrushSticker from finalising these
    // vertices a second time.
    for (uint32_t g : bad) {
        stitch(g);
        mWeld.eraseFound(g);
    }
    std::vector<ResetVertexUV> resets;
    for (uint32_t t : drop) {
        mCurrentTris.erase(t);
        removeTri(t, kRemovedByFold, resets);
    }
}

// Blends the sticker laid by addTris into the stroke: it tests the hit triangle, classes the
// vertices, enters proposals, settles stretches and folds, and only then writes the final UVs.
// Without a sticker it does nothing.
void CloneStickerStroke::stitchBrushSticker(bool restart, CloneStickerStroke* other)
{
    if (mBrushStickers.empty())
        return;
    // addTris cleared the visible triangles, so after a refusal getTris returns none.
    if (isFlippedHitTri()) {
        mState = 2;
        return;
    }
    dispatchVertices();
    if (!restart) {
        handleCollisions(other ? *other : *this);
    } else {
        // A restarted sticker does not follow on from the last one, so no way back over
        // the stroke is judged; the source links both sides at once.
        mPathFactor = 1.0f;
        mPathCache.clear();
        if (mSource && other)
            closeBrushStickersPathGap(*other);
    }
    bool stretched = false;
    for (int c = 0; c < 3; ++c) {
        if (mVertexClasses[c].empty())
            continue;
        updateStitchingData(mVertexClasses[c]);
        // Class 0 is not checked for stretching, since it continues straight on from the previous
        // sticker.
        if (c == 0 || !checkStickerUVStretching(mVertexClasses[c]))
            continue;
        // A stretch against the current generation opens a new one. The count must rise before
        // resetStitchingData, so that the reset vertices are stamped with the new generation.
        if (c == 1) {
            mStretchGeneration = mGeneration;
            ++mGeneration;
        }
        resetStitchingData(mVertexClasses[c]);
        stretched = true;
    }
    handleFolds();
    mStretched = stretched;
    // A stretch halves the fade to 0.5, and stickers without one raise it by 0.1, so five of them
    // bring it back to 1. The stretch checks above still used the previous value.
    mFade = stretched ? 0.5f : std::min(1.0f, mFade + 0.1f);
    // Stamped again because mGeneration may have risen since updateStitchingData ran.
    for (uint32_t t : mCurrentTris)
        cloneTriOf(t)->generation = mGeneration;
    std::vector<uint32_t> found;
    for (const auto& entry : mWeld.found())
        found.push_back(entry.first);
    std::sort(found.begin(), found.end());
    for (uint32_t g : found) {
        mWeld.vertex(g).generation = mGeneration;
        stitch(g);
    }
    // Cleared for all vertices, after the stitching has used the blocks, so that no proposal
    // carries over into the next sticker.
    for (size_t g = 0; g < mWeld.vertices().size(); ++g)
        mWeld.vertex(uint32_t(g)).data.pending = SharedVertexData::Block();
}

// Gives the visible triangles, which after a fold can be fewer than the current ones.
std::vector<UVTri> CloneStickerStroke::getTris() const
{
    std::vector<UVTri> tris;
    tris.reserve(mVisibleTris.size());
    for (uint32_t t : mVisibleTris)
        if (const CloneUVTri* clone = getUVTriPtr(int32_t(t)))
            tris.push_back(*clone);
    return tris;
}

// On a triangle outside the layout `uv` is left untouched; on a non-finite result it has been
// written, so the return value must be checked.
bool CloneStickerStroke::strokeUVAt(int32_t triangle, const float weights[3], vec4& uv) const
{
    const CloneUVTri* clone = getUVTriPtr(triangle);
    if (!clone)
        return false;
    uv = clone->stickerUV[0] * weights[0] + clone->stickerUV[1] * weights[1] + clone->stickerUV[2] * weights[2];
    uv.z = uv.w = 0.0f;
    return std::isfinite(uv.x) && std::isfinite(uv.y);
}

// Tries the last sticker in ascending triangle order, then, with `fallback`, the whole stroke.
// When null is returned, `weights` may hold values of a triangle that was tried and missed.
const CloneStickerStroke::CloneUVTri* CloneStickerStroke::findUVTriInLastBrushSticker(const vec4& uv, bool fallback,
                                                                                     float weights[3]) const
{
    for (uint32_t t : mCurrentTris) {
        const CloneUVTri* clone = getUVTriPtr(int32_t(t));
        if (clone && layoutOnTriangle(*clone, uv, 0.001f, weights))
            return clone;
    }
    return fallback ? findUVTri(uv, weights) : nullptr;
}

const CloneStickerStroke::CloneUVTri* CloneStickerStroke::findUVTri(const vec4& uv, float weights[3]) const
{
    // Runs from the newest clone to the oldest, so where the layout overlaps itself the one added
    // last wins.
    for (size_t i = mCloneTris.size(); i-- > 0;) {
        const CloneUVTri& clone = mCloneTris[i];
        if ((clone.state == 0 || clone.state == 1) && layoutOnTriangle(clone, uv, 0.001f, weights))
            return &clone;
    }
    return nullptr;
}

// The distance from the plane is not tested, so a position well above the triangle counts if its
// foot lies inside.
bool CloneStickerStroke::isPosOnUVTri(const CloneUVTri& triangle, const vec4& position, vec4& uv)
{
    // The weights of the position's foot on the triangle's plane.
    const vec4 e0 = triangle.worldPos[1] - triangle.worldPos[0], e1 = triangle.worldPos[2] - triangle.worldPos[0];
    const vec4 p = position - triangle.worldPos[0];
    const auto dot = [](const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const float d00 = dot(e0, e0), d01 = dot(e0, e1), d11 = dot(e1, e1), d20 = dot(p, e0), d21 = dot(p, e1);
    const float det = d00 * d11 - d01 * d01;
    if (!(std::fabs(det) > 0.0f))
        return false;
    float w[3];
    // For corners (0,0,0), (2,0,0), (0,2,0) and position (0.5, 1, 7): d00 and d11 are 4, d01 is 0,
    // d20 is 1, d21 is 2 and det is 16, which gives weights 0.25, 0.25 and 0.5.
    w[1] = (d11 * d20 - d01 * d21) / det;
    w[2] = (d00 * d21 - d01 * d20) / det;
    w[0] = 1.0f - w[1] - w[2];
    if (!std::isfinite(w[1]) || !std::isfinite(w[2]) || std::fabs(w[0] + w[1] + w[2] - 1.0f) > 0.001f)
        return false;
    // No tolerance here, unlike layoutOnTriangle: a weight just below zero through rounding is a
    // miss.
    for (float x : w)
        if (x < 0.0f || x > 1.0f)
            return false;
    uv = triangle.stickerUV[0] * w[0] + triangle.stickerUV[1] * w[1] + triangle.stickerUV[2] * w[2];
    return true;
}

// The first match in ascending triangle order is returned, not the nearest surface. `uv` is
// written only on a hit.
const CloneStickerStroke::CloneUVTri* CloneStickerStroke::findUVTriInLastBrushSticker(const vec4& position,
                                                                                     vec4& uv) const
{
    for (uint32_t t : mCurrentTris) {
        const CloneUVTri* clone = getUVTriPtr(int32_t(t));
        if (clone && isPosOnUVTri(*clone, position, uv))
            return clone;
    }
    return nullptr;
}

}  // namespace qorv
