#pragma once
// Where the clone stamp takes each texel from when its copy follows the surface rather
// than the texture's layout. The stroke and its source are unwrapped as two stickers of
// one size, the stroke's around its first contact and the source's around the source
// point, each with its u axis along the way the texture's u runs there. A texel under
// the stroke's sticker takes what lies at the same place of the source's sticker, so a
// copy runs on across UV seams and islands as the surface does, and a source on another
// island or far across the layout copies as though the surface were unrolled between.
//
// Main thread only (the sticker solver's shared state).

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/StrokePoint.h"
#include "paint/sticker/UVTri.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {

class StickerSolver;
class StrokeBuffer;

class CloneSurfaceMap {
public:
    CloneSurfaceMap();
    ~CloneSurfaceMap();
    CloneSurfaceMap(CloneSurfaceMap&&) noexcept;
    CloneSurfaceMap& operator=(CloneSurfaceMap&&) noexcept;

    // Unwraps both stickers at half-size `size` (world units) around the contacts'
    // surface points. False, leaving the map empty, when either contact lies on no
    // triangle of a sub-mesh with a mesh or a sticker comes out empty.
    bool build(const SurfaceContact& stroke, const SurfaceContact& source, float size);
    bool empty() const { return mStroke.empty() || mSource.empty(); }
    float size() const { return mSize; }

    // The source texture coordinate (UDIM) of every texel centre of `tile` (width x
    // height, row y at v = (y + 0.5) / height) under the stroke's sticker, NaN where the
    // stroke's sticker does not reach or the source's has nothing at that place. Only
    // texels `covered` says true for are looked at (null: all). Returns how many of those
    // the stroke's sticker does not reach (a larger map would).
    // `places`, when given, gets each looked-at texel's place in the source's sticker
    // square (NaN elsewhere).
    size_t mapTile(const UDIMTile& tile, int width, int height, std::vector<vec2>& sourceUV,
                   const std::vector<uint8_t>* covered = nullptr, std::vector<vec2>* places = nullptr) const;
    // Every texel centre of `tile` under the stroke's sticker that the source's sticker
    // has something for: the texel, its place in the sticker square (the centre at 0.5,
    // 0.5, the half-size 0.5 away), its source texture coordinate (UDIM) and the place of
    // that in the source's sticker square.
    struct MappedTexel {
        int x = 0, y = 0;
        vec2 sticker, sourceUV;
        vec2 sourcePlace;
    };
    void mapTexels(const UDIMTile& tile, int width, int height, std::vector<MappedTexel>& texels) const;
    // How far the surface runs per unit of texture coordinate on the contact's triangle
    // (world units, the mean over its edges); 0 when it cannot be told.
    static float worldPerUV(const SurfaceContact& contact);
    // The source texture coordinate of one point of the stroke's sticker given by its
    // texture coordinate; false when the map has none there.
    bool sourceAt(const vec2& uv, vec2& sourceUV) const;
    // The source texture coordinate at a place of the sticker square (the centre at 0.5,
    // 0.5); false where no source triangle holds it.
    bool sourceAtPlace(const vec2& place, vec2& sourceUV) const { return sourceUVOf(place, sourceUV); }
    // Where the surface at texture coordinate `uv` (UDIM, beside `place` of the source's
    // sticker square) lies: the source's texture coordinate of the place `uv` has on the
    // triangle under `place`, unrolled on past its edges. Across a UV seam that is on the
    // far side of the seam, while `uv` itself is a texel beside an island's edge. False
    // where no source triangle holds either place, and at once when no UV seam runs
    // through the source's sticker.
    bool surfaceAcross(const vec2& place, const vec2& uv, vec2& found) const;
    // Whether a UV seam runs through the source's sticker (else surfaceAcross says no).
    bool sourceCrossesSeam() const { return mSourceCrossesSeam; }

    // Lays the copy the map gives onto `rgba` (straight-alpha RGBA floats, rows as in
    // the stroke buffer): each covered texel with a source in the same tile is mixed
    // towards what `rgba` held there, sampled between texels, by its coverage (at most 1)
    // times `opacity`. False, changing nothing, when the sizes differ or the opacity is
    // not finite. With `from` (the same size) the copy is read there instead. `across`,
    // when given, says for texel i where the surface at a texture coordinate (UDIM) beside
    // its source lies (surfaceAcross of the map that gave the texel its source), so what
    // lies beside a UV seam is read across it. `others`, when given, holds the other
    // tiles' pixels as the copy reads them: a source on another tile is read there. With
    // `repeats` (one tile shown in every UV cell) a source past the tile's edge is read on
    // its opposite side.
    using Across = std::function<bool(size_t texel, const vec2& uv, vec2& lies)>;
    static bool layMapped(const StrokeBuffer& stroke, const UDIMTile& tile, float opacity,
                          const std::vector<vec2>& sourceUV, std::vector<float>& rgba, int width, int height,
                          const std::vector<float>* from = nullptr, const Across& across = nullptr,
                          const std::function<const std::vector<float>*(const UDIMTile&)>& others = nullptr,
                          bool repeats = false);

    // One sticker for both sides (CloneSurfaceMapShared.cpp): the smudge unwraps a
    // sticker wider than a dab and reuses it for the dabs that follow while they stay
    // inside its margin, each dab taking from where the one before it lay in the same
    // sticker. Half-size `size` around `centre`; false, leaving the map empty, as build.
    bool buildShared(const SurfaceContact& centre, float size);
    // The place in the stroke's sticker square of texture coordinate `uv` (UDIM), the
    // triangle nearest the centre deciding; false where the sticker does not reach.
    bool stickerPlaceOf(const vec2& uv, vec2& place) const;
    // Every texel centre of `tile` whose place in the stroke's sticker lies within
    // `radius` (sticker-square units) of `centre` and whose place less `shift` has a
    // source: `sticker` is the texel's place in the disc's own square (the disc's
    // centre at 0.5, 0.5, its radius 0.5 away), `sourceUV` the source there.
    void mapDisc(const UDIMTile& tile, int width, int height, const vec2& centre, float radius, const vec2& shift,
                 std::vector<MappedTexel>& texels) const;

private:
    // Where `sticker` (a place in the sticker square) lies in the source's sticker: its
    // texture coordinate, false when no source triangle holds it.
    bool sourceUVOf(const vec2& sticker, vec2& uv) const;
    // The source triangle holding `sticker` (the one nearest the centre) with its
    // barycentric weights there; null when none does.
    const UVTri* sourceTriangleAt(const vec2& sticker, float w[3]) const;
    void indexSource();
    // Calls `visit(x, y, sticker, sourceUV)` once for each texel centre of the tile under
    // the stroke's sticker (the triangle nearest its centre deciding) and `covered` (null:
    // all) that the source has something for; returns how many covered texels the
    // stroke's sticker does not reach.
    template <typename Visit>
    size_t visitTexels(const UDIMTile& tile, int width, int height, const std::vector<uint8_t>* covered,
                       Visit&& visit) const;

    SmartReference<StickerSolver> mSolver;
    std::vector<UVTri> mStroke, mSource;
    bool mSourceCrossesSeam = false;  // StickerBuffer::crossesUVSeam of mSource
    float mSize = 0.0f;
    // The source's triangles by a grid over their sticker places' bounds.
    static constexpr int kGrid = 32;
    vec2 mGridMin{0, 0}, mGridScale{0, 0};
    std::vector<std::vector<uint32_t>> mCells;
};

}  // namespace qorv
