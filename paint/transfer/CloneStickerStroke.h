#pragma once
// One side of a clone stroke laid out as one continuous sheet (the stroke UV space):
// every mesh triangle that a sticker of the stroke covered keeps one clone triangle,
// every mesh vertex (welded by position, so UV seams do not tear the sheet) collects the
// UVs that successive stickers propose for it, weighted by the inverse of their distance
// from each sticker's centre, and ends at their weighted mean. The source and the
// destination of a clone are laid with the same sticker offsets, so a point of the one
// sheet names the matching point of the other. Where stitching would turn the sheet over,
// the sticker is refused (its hit triangle) or its drawn region keeps to the unfolded part
// grown from the hit (CloneStickerLayout.cpp). Main thread only.

#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/sticker/UVTri.h"
#include "paint/surface/SurfaceTracer.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qorv {

class CloneStickerStroke {
public:
    // A proposal this close to its sticker's centre weighs as if this far away: the
    // centre vertex would otherwise weigh infinitely and its mean would be NaN.
    static constexpr float kMinStitchDistance = 1e-6f;

    // The stitch sums of one vertex: `final` holds what earlier splots settled,
    // `pending` what the current splot proposed.
    struct SharedVertexData {
        struct Block {
            float weight = 0.0f;
            vec4 weightedUV;
            vec4 normalSum;
            vec4 upSum;
            float followWeight = 0.0f;
        };
        Block final;
        Block pending;

        // Adds a proposal x from a sticker centred at stroke UV `offset`. With `reset`
        // the vertex's sums restart (pending cleared, final weight and UV cleared). A
        // vertex of the neighbourhood also carries the up vector and previous normal.
        void addProposal(const vec4& x, const vec4& offset, bool reset, bool inNeighbourhood, const vec4& up,
                         const vec4& prevNormal);
        // The mean of final and pending proposals in u, v (z = w = 0); zero without weight.
        vec4 simulateFinalStitch() const;
        // The mean of the settled proposals and one more, x from a sticker at `offset`.
        vec4 simulateWithProposal(const vec4& x, const vec4& offset) const;
        // Folds pending into final and clears pending; the stitched UV (all four
        // components), zero without weight.
        vec4 finalizeStitchData();
    };

    // One use of a shared vertex by a triangle corner.
    struct IndexedVert {
        uint32_t triangle = 0;
        uint32_t corner = 0;
        vec4 stickerUV;  // the corner's stroke UV when the use was made
        vec4 position;   // the stroke's centre position then
        int32_t brushSticker = -1;
    };
    // One mesh vertex welded by position: vertices split along UV seams share one, so the
    // layout runs on across seams.
    struct SharedVertices {
        std::vector<IndexedVert> uses;
        SharedVertexData data;
        int32_t prevBrushSticker = -1;
        int32_t lastBrushSticker = -1;
        int32_t generation = 0;
    };
    // A shared vertex of the current sticker with its stroke UV there.
    struct FoundVertex {
        uint32_t vertex = 0;
        vec4 uv;
    };
    // A triangle corner whose stroke UV is to be restarted from the current sticker.
    struct ResetVertexUV {
        uint32_t triangle = 0;
        uint32_t corner = 0;
    };
    // The shared vertices of a stroke's layout (CloneStickerWeld.cpp): each triangle corner
    // is welded by the FNV-1 hash of its world position's 12 bytes (a -0 coordinate counts
    // as 0, so one point never splits in two), without a spatial search.
    class VertexWeld {
    public:
        static uint64_t key(const vec4& worldPos);
        // Corner `corner` of `triangle`: its shared vertex (made when the position is new)
        // gets the use, and becomes found with the corner's stroke UV. Returns its index.
        uint32_t add(uint32_t triangle, uint32_t corner, const vec4& worldPos, const vec4& strokeUV,
                     const vec4& position);
        const std::vector<SharedVertices>& vertices() const { return mSharedVertices; }
        SharedVertices& vertex(uint32_t g) { return mSharedVertices[g]; }
        // Shared vertex -> its stroke UV in the current sticker.
        const std::unordered_map<uint32_t, FoundVertex>& found() const { return mFoundVertices; }
        void clearFound() { mFoundVertices.clear(); }
        void setFound(uint32_t g, const vec4& uv) { mFoundVertices[g] = FoundVertex{g, uv}; }
        void eraseFound(uint32_t g) { mFoundVertices.erase(g); }

    private:
        std::vector<SharedVertices> mSharedVertices;
        std::unordered_map<uint64_t, uint32_t> mVertexByPosition;
        std::unordered_map<uint32_t, FoundVertex> mFoundVertices;
    };

    // How far a mesh triangle is in the layout.
    enum MeshTriState : int32_t { kNeverAdded = 0, kInLayout = 1, kRemovedByCollision = 2, kRemovedByFold = 3 };
    struct ProcessedMeshTri {
        int32_t state = kNeverAdded;
        int32_t cloneTri = -1;
        int32_t removedCloneTri = -1;
        uint32_t vertex[3] = {~0u, ~0u, ~0u};
        float meanArea = 0.0f;  // world-space area, averaged over the stickers that saw it
        uint32_t areaCount = 0;
    };
    // A mesh triangle in the layout: its `stickerUV` hold stroke UVs.
    struct CloneUVTri : UVTri {
        int32_t generation = -1;  // the stitch generation it was last stitched at
        int32_t brushSticker = -1;
        int32_t prevBrushSticker = -1;
        vec4 prevStickerUV[3];
        // 1 added by the current sticker, 0 seen again, 2 removed by a fold or flip, 3 by a
        // collision.
        int32_t state = 1;
    };
    // One splot's sticker.
    struct BrushSticker {
        vec4 uvOffset;  // its centre in the stroke UV space
        vec4 position;
        int32_t triangle = -1;
        int32_t generation = 0;
        vec4 averageNormal;
        std::set<uint32_t> cloneTris;
    };
    // A chain of brush stickers, each overlapping the next, and how smoothly the surface
    // turns along it (analyseNormalsPath; -1 none found).
    struct BrushStickerPath {
        std::vector<uint32_t> stickers;
        float factor = 1.0f;
        int32_t from = -1;
        int32_t to = -1;
    };
    // The sticker offset maps unit-square UV p to stroke UV s p - 0.5 s + O.
    vec4 offsetScaleUVs(const vec4& p) const;
    vec4 unOffsetScaleUVs(const vec4& q) const;

    // Empties the layout (a new stroke, or the pair starts over).
    void resetParams();
    // The next sticker's place: centre `offset` (stroke UV), `scale` stroke UV units a
    // sticker's width, on mesh triangle `triangle` at `position`, where the surface faces
    // `normal`.
    void setSticker(const vec4& offset, float scale, int32_t triangle, const vec4& position,
                    const vec4& normal = vec4(0, 0, 1, 0));
    // The next stickers' u axis over the surface (the mesh's object space, as the
    // triangles' normals): each vertex a sticker proposes a UV for also sums it, weighted
    // as its UV, so the layout keeps the way its stickers faced at every vertex.
    void setUp(const vec4& up) { mUp = up; }
    const vec4& up() const { return mUp; }

    // The sticker orientation along the stroke (CloneStickerUp.cpp), in the mesh's object
    // space. At the layout's first sticker the up vector is `tangent` laid into the plane
    // of `normal` (the average normal round the centre, computeAverageNormal on the
    // mesh); each later sticker carries it over by the turn of the average normal since
    // (parallel transport: no turn while the normal keeps its way, at most a right angle
    // a sticker), then leans it toward the ups the layout's stitched vertices round the
    // centre hold, by as much as their triangles cover of the sticker's disc of `radius`
    // (world) and as they face the way the surface faced: a stroke that comes back over
    // its own layout lies as the layout does there.
    void initializeBrushStickerSystem(const vec4& tangent, const vec4& normal);
    void updateBrushStickerSystem(const vec4& normal, float radius);
    void updateUVUp(const vec4& normal);
    void updateFollowUVUp(float radius);
    // The average normal the up vector was last carried with (w = 1).
    const vec4& prevNormal() const { return mPrevNormal; }
    // Takes over another layout's orientation (a new pair of islands goes on facing as the
    // pair before did).
    void setOrientation(const vec4& up, const vec4& prevNormal)
    {
        mUp = up;
        mPrevNormal = prevNormal;
    }
    // The mesh triangles round the centre whose proposals carry the up vector and the
    // normal into the stitch sums (computeAverageNormal fills it).
    void setNeighbourhood(std::set<uint32_t> triangles) { mNeighbourhood = std::move(triangles); }
    const std::set<uint32_t>& neighbourhood() const { return mNeighbourhood; }
    // The average normal (object space, w = 1) round `centre` (object space) on mesh
    // triangle `start` of `tracer`'s mesh, as the static form below but over the mesh's
    // own triangles (the next sticker is not solved yet); its triangles become the
    // neighbourhood. False (nothing changed) without a mesh or the triangle.
    bool computeAverageNormal(SurfaceTracer& tracer, uint32_t start, const vec4& centre, float halfSize,
                              vec4& normal);
    // The up vector of each corner of `tris` (triangles of this layout; three a triangle,
    // CloneStickerUp.cpp): its vertex's summed up vector over the weight summed with it,
    // made tangent to the corner's normal and of unit length; zero where no sticker's up
    // was summed at the vertex (or the triangle is not in the layout).
    std::vector<vec4> cornerUps(const std::vector<UVTri>& tris) const;
    const vec4& uvOffset() const { return mUVOffset; }
    float textureScale() const { return mTextureScale; }
    // The source fall-off: how far (stroke UV units) the source's sticker reaches from its
    // centre in each of 32 directions round it before it runs into another island
    // (MeshIslandsMgr::computeSrcFallOff); only a source's are read. Zero until computed.
    static constexpr int kFallOffDirections = 32;
    using FallOff = std::array<float, kFallOffDirections>;
    const FallOff& fallOff() const { return mFallOff; }
    void setFallOff(const FallOff& radii) { mFallOff = radii; }
    // Freshly reset (resetParams): its first sticker is still to come. The clone stamp
    // clears it once a splot's stickers are solved, before they are laid in.
    bool fresh() const { return mFresh; }
    void clearFresh() { mFresh = false; }
    // 3 ready; 2 the last sticker was refused (its hit triangle would turn over).
    int32_t state() const { return mState; }
    int32_t generation() const { return mGeneration; }
    float fade() const { return mFade; }
    bool stretched() const { return mStretched; }

    // Adds the solved sticker (unit-square UVs, ascending triangles): triangles the layout
    // had not seen are copied in at the sticker's offset, seen ones propose their new UVs.
    // It also notes whether the sticker spans tiles or UV islands (below).
    void addTris(const std::vector<UVTri>& solved, bool restart);
    // The UV island id of each mesh triangle (not owned; null or short: -1, so islands
    // never make a sticker span).
    void setUVIslands(const std::vector<int32_t>* islands) { mUVIslands = islands; }
    // Whether the last sticker's triangles (by the UDIM tile of each one's first mesh UV,
    // and by UV island) lie in more than one tile or island, and the one tile all of them
    // lie in (UDIMTile::npos when they do not).
    bool spansTiles() const { return mSpansTiles; }
    const UDIMTile& uniqueTile() const { return mUniqueTile; }
    // Settles the sticker's proposals into the layout: refuses a sticker whose hit triangle
    // would turn over; where the stroke comes back over triangles older stickers laid, by
    // a way over the surface (judged in this stroke and in `other`, the pair's other side,
    // laid with the same stickers; null: this one) whose normals twist, removes the older
    // ones and restarts their corners from this sticker (CloneStickerCollisions.cpp);
    // restarts stretched proposals from this sticker, keeps the drawn region to the
    // unfolded part around the hit and stitches. With `restart` (the sticker does not
    // follow on from the last one) no collision is judged; the source side instead links
    // the sticker, in both layouts, to the older stickers it overlaps along the smoothest
    // chain between them, so the next sticker goes on from those.
    void stitchBrushSticker(bool restart, CloneStickerStroke* other = nullptr);
    // The source side of a pair (it does the linking after a restart).
    void setSource(bool source) { mSource = source; }
    const BrushSticker& brushSticker(size_t index) const { return mBrushStickers[index]; }
    // The smoothness of the last collision check's worst way back to an older sticker (1:
    // none twists).
    float pathFactor() const { return mPathFactor; }

    // The drawn triangles of the last sticker, with stroke UVs.
    std::vector<UVTri> getTris() const;
    const CloneUVTri* getUVTriPtr(int32_t triangle) const;
    // The mesh triangles of the current sticker (each has a clone triangle).
    const std::set<uint32_t>& currentTris() const { return mCurrentTris; }
    // The stroke UV at barycentric `weights` of mesh triangle `triangle`; false when the
    // triangle is not in the layout.
    bool strokeUVAt(int32_t triangle, const float weights[3], vec4& uv) const;
    // The clone triangle under stroke UV `uv`: the last sticker's first, else (with
    // `fallback`) the newest of the layout holding it; its barycentric weights in `weights`.
    const CloneUVTri* findUVTriInLastBrushSticker(const vec4& uv, bool fallback, float weights[3]) const;
    // The clone triangle of the last sticker that world position `position` lies on, and
    // the stroke UV there; null when it lies on none.
    const CloneUVTri* findUVTriInLastBrushSticker(const vec4& position, vec4& uv) const;
    // The newest triangle of the layout still laid out (state 0 or 1) holding stroke UV
    // `uv`, with its barycentric weights there; null when none does.
    const CloneUVTri* findUVTri(const vec4& uv, float weights[3]) const;
    // Whether world position `position` lies on the clone triangle (its barycentric
    // weights in the triangle's corners sum to 1 within 0.001, each in [0, 1]); then
    // `uv` is the stroke UV there.
    static bool isPosOnUVTri(const CloneUVTri& triangle, const vec4& position, vec4& uv);
    const std::vector<SharedVertices>& sharedVertices() const { return mWeld.vertices(); }
    size_t brushStickerCount() const { return mBrushStickers.size(); }

    // The average normal (world, w = 1) round a sticker centred at `centre` (world) over
    // its solved triangles: from the hit triangle `start` over shared edges, each
    // triangle within 45 degrees of the hit's face and with a corner within `halfSize` of
    // the centre, their face normals weighted by area (CloneStickerNormal.cpp). Zero
    // without the hit triangle or any area.
    static vec4 computeAverageNormal(const std::vector<UVTri>& tris, int32_t start, const vec4& centre,
                                     float halfSize, std::set<uint32_t>* neighbourhood = nullptr);

    // 1 / |x - O| in u, v, the distance kept at least kMinStitchDistance.
    static float stitchWeight(const vec4& x, const vec4& offset);
    // Texture scale x fade x ((1 - path factor) / 2 + path factor).
    static float stretchThreshold(float textureScale, float fade, float pathFactor);
    // Whether a simulated stitched UV `y` lies too far from the corner's UV in the current
    // sticker: beyond the threshold, unless both are below 0.0001.
    static bool isStretched(const vec4& y, const vec4& current, float threshold);

    // How smooth a chain of normals is (CloneStickerFolds.cpp), 0..1: 1 for fewer than three
    // or all within 45 degrees of each other, and for normals that turn about one axis only
    // (a plain bend, however sharp); falling to 0 as they also spread across that bend by
    // 45 degrees or more. A chain that folds back on itself gives 0.
    static float analyseNormalsPath(const std::vector<vec4>& normals);
    // The key a boundary edge of the fold fade-out counts once under: FNV-1 over its smaller
    // then its larger vertex index, 4 bytes each, lowest first.
    static uint64_t foldEdgeKey(uint32_t v, uint32_t e);
    // Whether a boundary edge with ends a and b (u, v in the sticker's unit square) fades the
    // paint: not when one end lies outside the square (on or past a border) and the other
    // outside by the same borders, or within 0.01 inside of those borders.
    static bool keepsFoldEdge(const vec2& a, const vec2& b);

    // The fold fade-out of one sticker (CloneStickerFolds.cpp): where the sticker's
    // triangles stop inside its square (the surface folds away, ends, or leaves the painted
    // meshes there), a dab fades out toward that border instead of ending hard on it.
    // The sticker's border edges (used by one of `triangles` only, corners welded by
    // world position, each once, ends in the order first found) kept by keepsFoldEdge and
    // running through the inside of the square, as (a.u, a.v, b.u, b.v) in it.
    static std::vector<vec4> foldFadeEdges(const std::vector<UVTri>& triangles);
    // How far from a kept edge (sticker-square units) a dab has faded in fully.
    static constexpr float kFoldFadeWidth = 0.1f;
    // The fade of a `side` x `side` mask over the square (row y at v = (y + 0.5) / side):
    // 255 x the distance of each texel centre from the nearest edge over kFoldFadeWidth, at
    // most 255; 255 everywhere without edges. The strokes make it on the device
    // (CloneFoldMask); this is the profile that pass keeps to.
    static std::vector<uint8_t> foldFadeMask(const std::vector<vec4>& edges, uint32_t side);

private:
    CloneUVTri* cloneTriOf(uint32_t triangle);
    void addTri(const UVTri& triangle, uint32_t cur);
    // Welds the corners of the new clone triangle of mesh triangle `triangle`.
    void addTriVertices(uint32_t triangle, ProcessedMeshTri& processed, const CloneUVTri& clone);
    void dispatchVertices();
    void updateStitchingData(const std::vector<FoundVertex>& vertices);
    void propose(uint32_t vertex, const vec4& x, uint32_t triangle, uint32_t corner, int32_t sticker, bool reset);
    bool checkStickerUVStretching(const std::vector<FoundVertex>& vertices) const;
    void resetStitchingData(const std::vector<FoundVertex>& vertices);
    // The use of `vertex` in the current sticker: its triangle and corner; false without.
    bool getTriAndVertexId(uint32_t vertex, uint32_t& triangle, uint32_t& corner) const;
    void stitch(uint32_t vertex);
    bool isFlippedHitTri();
    // `triangle`'s clone triangle with each corner at its vertex's `uvOf`.
    UVTri simulated(uint32_t triangle, const std::unordered_map<uint32_t, vec4>& uvOf) const;
    void removeTri(uint32_t triangle, MeshTriState state, std::vector<ResetVertexUV>& resets);
    void handleFolds();
    // Collisions (CloneStickerCollisions.cpp).
    bool isNear(uint32_t a, uint32_t b) const;
    bool isNear(uint32_t a, const BrushSticker& b) const;
    bool checkSharedTriangles(uint32_t a, uint32_t b) const;
    bool findBrushStickerPath(const CloneStickerStroke& other, uint32_t from, uint32_t to,
                              std::vector<uint32_t>& path) const;
    bool findBestBrushStickersPathFactor(const CloneStickerStroke& other, int32_t older, BrushStickerPath& path,
                                         const BrushSticker* sticker, int64_t vertex) const;
    void checkBrushStickerPaths(const CloneStickerStroke& other, const std::vector<FoundVertex>& cls,
                                const BrushSticker* sticker);
    float chainFactor(const CloneStickerStroke& other, int32_t older, int64_t vertex);
    void handleCollisions(const CloneStickerStroke& other);
    void closeBrushStickersPathGap(CloneStickerStroke& other);
    // Stamps sticker `index` (and its triangles' vertices) as the newest at this generation.
    void updateBrushSticker(uint32_t index);
    void resetVertexUV(uint32_t triangle, uint32_t corner, MeshTriState state);

    bool mFresh = true;
    vec4 mUVOffset;
    vec4 mUp;
    vec4 mAverageNormal{0, 0, 1, 0};
    vec4 mPrevNormal{0, 0, 1, 1};
    std::set<uint32_t> mNeighbourhood;
    float mTextureScale = 1.0f;
    std::map<uint32_t, BrushStickerPath> mPathCache;
    BrushStickerPath mBestPath;
    int32_t mStartTriangle = -1;
    vec4 mPosition;
    int32_t mState = 3;
    const std::vector<int32_t>* mUVIslands = nullptr;
    bool mSpansTiles = false;
    UDIMTile mUniqueTile = UDIMTile::npos;
    bool mSource = false;
    int32_t mGeneration = 0;
    int32_t mStretchGeneration = -1;
    bool mStretched = false;
    float mFade = 1.0f;
    float mPathFactor = 1.0f;
    std::unordered_map<uint32_t, ProcessedMeshTri> mProcessedTris;
    std::vector<CloneUVTri> mCloneTris;
    VertexWeld mWeld;
    std::set<uint32_t> mCurrentTris;
    std::set<uint32_t> mVisibleTris;
    std::vector<BrushSticker> mBrushStickers;
    std::vector<FoundVertex> mVertexClasses[3];
    std::set<uint32_t> mTriClasses[3];
    FallOff mFallOff{};
};

}  // namespace qorv
