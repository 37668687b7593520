#pragma once
// The stitch arithmetic of a clone sticker stroke: every mesh vertex of the stroke's
// layout collects the UVs that successive stickers propose for it, weighted by the
// inverse of their distance from each sticker's centre, and ends at their weighted
// mean; the stretch test compares that mean against the current sticker.

#include "core/Vector.h"
#include "paint/sticker/UVTri.h"

#include <cstdint>
#include <unordered_map>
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
        const std::vector<SharedVertices>& vertices() const { return mVertices; }
        // Shared vertex -> its stroke UV in the current sticker.
        const std::unordered_map<uint32_t, vec4>& found() const { return mFound; }
        void clearFound() { mFound.clear(); }

    private:
        std::vector<SharedVertices> mVertices;
        std::unordered_map<uint64_t, uint32_t> mByKey;
        std::unordered_map<uint32_t, vec4> mFound;
    };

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
};

}  // namespace qorv
