#pragma once
// The sticker stroke of a smudge: one sticker unwrapped round a dab, wider than the
// brush by a margin, that the dabs after it reuse while they stay inside that margin on
// the surface it covers. Each dab's footprint is the stretch of that sticker round its
// own place, taken back to a unit square (unitRangeTriangles): the dabs of one sticker
// need no solve of their own, and the dab before and this one lie in one layout, so the
// paint is dragged over the surface as the sticker lays it out.
//
// Main thread only.

#include "core/Vector.h"
#include "paint/surface/SurfacePath.h"
#include "paint/transfer/PaintStickerStroke.h"
#include "paint/transfer/TransferUVTri.h"

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace qorv {

class SmudgeStickerStroke : public PaintStickerStroke {
public:
    void resetAll() override;
    TransferUVTri* getUVTriPtr(uint32_t triangle) override;
    // Forgets the sticker: a smear that starts again takes nothing from it.
    void restartStroke();

    // Takes a solved sticker (its triangles' places in its unit square, centre 0.5, 0.5)
    // of half-size `half` (world units) whose margin beyond the brush's half-size is
    // `margin`. The place of a point is then the mix of its triangle's corners.
    void setSticker(const std::vector<UVTri>& triangles, float half, float margin);
    bool hasSticker() const { return !mUVTris.empty(); }
    float margin() const { return mMargin; }
    float brushHalf() const { return mHalf - mMargin; }

    // The place in the sticker's unit square of the point with weights `barycentric` on
    // mesh triangle `triangle`; false when the sticker does not hold the triangle or a
    // place is no number.
    bool placeOf(int32_t triangle, const vec3& barycentric, vec2& place) const;
    // The place of a world position on the sticker's surface: on the triangle whose plane
    // lies nearest it among those it falls inside (a ten-thousandth of their weights
    // spare), within a hundredth of that triangle's size off its plane; false elsewhere.
    bool placeOfPosition(const vec4& world, vec2& place) const;

    // One triangle taken back to a footprint's unit square: its place less `offset` less
    // (0.5, 0.5), times `scale`, plus (0.5, 0.5) (u, v; z, w times the scale).
    static void getUnitRangeUVTri(const UVTri& in, const vec2& offset, float scale, UVTri& out);
    // The footprint round `place` (the sticker's unit square) of a dab of half-size
    // brushHalf() x `reach`: every sticker triangle taken back to the footprint's unit
    // square (scale (margin + h) / (h reach)), those lying wholly past one side of it
    // left out.
    std::vector<UVTri> unitRangeTriangles(const vec2& place, float reach = 1.0f) const;
    // That footprint's scale to its unit square: (margin + h) / (h reach); 0 when it is no
    // number or not positive.
    float unitScale(float reach = 1.0f) const;

    // Whether a sticker's rays all reached `halfSize` (world) from its centre: each ray's
    // walk is not empty and its last point lies at least that far along it. With
    // `onIsland`, a ray counts only as far as its points stay on triangles it accepts (the
    // UV island of the start), the walk's first point already off it counting 0.
    static bool checkFullSplot(const std::vector<SurfacePath>& rays, float halfSize,
                               const std::function<bool(uint64_t triangle)>* onIsland = nullptr);

    // Where a splot lies in `previous` (the sticker the stroke's dab before lay in) and
    // where this sticker's +u axis points there, for a sticker newly unwrapped round the
    // splot (weights `barycentric` on mesh triangle `startTriangle`): mUVOffset becomes
    // the splot's place in `previous`'s unit square, mUAxisInPrevious the unit direction
    // from it to the first of the points (L, 0.5), L = 0.9, 0.8, ... 0.2, of this sticker
    // that lies on a triangle `previous` holds too, taken into `previous` by that
    // triangle's weights. Both stay 0 when `previous` does not hold the start triangle;
    // mUAxisInPrevious stays 0 when no such point is found.
    void placeInPrevious(SmudgeStickerStroke& previous, int32_t startTriangle, const vec3& barycentric);
    // The angle of a u axis in the previous sticker (x, y of `axis`), in radians within
    // -pi to pi: 0 for a zero axis, else acos of its normalised x (clamped to -1..1),
    // negative below the u axis.
    static float uAxisAngle(const vec4& axis);

    // The largest mesh-UV length per world length of the triangle's three edges is kept
    // for (tile, island) when it exceeds what was kept (an edge without world length
    // counts nothing).
    void recordTexelRatio(const UVTri& tri, const UDIMTile& tile, uint32_t island);

    std::unordered_map<uint32_t, uint32_t> mTriIndex;
    std::vector<TransferUVTri> mUVTris;
    // The rays reached the brush's footprint in every direction (checkFullSplot).
    bool mComplete = false;
    // This sticker's +u axis in the previous sticker's unit square (placeInPrevious).
    vec4 mUAxisInPrevious{0.0f, 0.0f, 0.0f, 0.0f};
    // Per tile and UV island, the largest mesh-UV length per world length of any
    // triangle edge the sticker holds (recordTexelRatio): the spacing keeps dabs a texel
    // apart on the densest island.
    std::map<UDIMTile, std::unordered_map<uint32_t, float>> mIslandTexelRatios;

private:
    float mHalf = 0.0f;
    float mMargin = 0.0f;
};

}  // namespace qorv
