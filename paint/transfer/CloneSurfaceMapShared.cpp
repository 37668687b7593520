// The one-sticker surface map a smudge reuses over several dabs: the sticker is solved
// once around a dab and serves both the dabs' footprints and the places they take from,
// so a stroke solves a sticker every few dabs instead of a pair per dab.
#include "paint/transfer/CloneSurfaceMap.h"
#include "paint/transfer/CloneMapGeometry.h"

#include "paint/sticker/StickerSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {
// Solves one sticker and uses it as both the stroke's side and the source's, then answers lookups
// in it. A successful buildShared has to come first, since the other two methods walk the
// triangles it leaves in mStroke. stickerPlaceOf turns a texture coordinate into a sticker place.
// mapDisc goes the other way for a whole disc, finding the texels whose places fall in it and
// looking up the source at each place less a shift. Where triangles overlap in texture space, both
// settle on the lowest step.
bool CloneSurfaceMap::buildShared(const SurfaceContact& centre, float size)
{
    // Cleared ahead of the checks, so a failed build leaves an empty map and not the previous
    // sticker.
    mStroke.clear();
    mSource.clear();
    mCells.clear();
    mSize = 0.0f;
    clone_map::Start start;
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(size > 0.0f) || !std::isfinite(size) || !clone_map::start(centre, start))
        return false;
    if (!mSolver)
        mSolver = new StickerSolver();
    mSolver->generateSticker(start.subMesh, size * start.scale, start.triangle, start.position, start.uAxis,
                             clone_map::kRays, false, true);
    mStroke = mSolver->mSticker;
    mSource = mStroke;
    if (empty()) {
        mStroke.clear();
        mSource.clear();
        return false;
    }
    // Set only once the sticker is known to hold triangles; after a failure the size stays 0.
    mSize = size;
    indexSource();
    return true;
}

// Scans every triangle of the sticker and keeps the lowest step, the earlier one on a tie: of
// steps 3, 1, 1 the second decides. `place` is left untouched when nothing holds `uv`.
bool CloneSurfaceMap::stickerPlaceOf(const vec2& uv, vec2& place) const
{
    int32_t bestStep = std::numeric_limits<int32_t>::max();
    bool found = false;
    for (const UVTri& t : mStroke) {
        float w[3];
        if (t.step >= bestStep ||
            !clone_map::barycentric(uv, clone_map::meshUV(t, 0), clone_map::meshUV(t, 1), clone_map::meshUV(t, 2), w) ||
            !clone_map::inside(w))
            continue;
        place = clone_map::sticker(t, 0) * w[0] + clone_map::sticker(t, 1) * w[1] + clone_map::sticker(t, 2) * w[2];
        bestStep = t.step;
        found = true;
    }
    return found;
}

void CloneSurfaceMap::mapDisc(const UDIMTile& tile, int width, int height, const vec2& centre, float radius,
                              const vec2& shift, std::vector<MappedTexel>& texels) const
{
    texels.clear();
    if (width <= 0 || height <= 0 || !(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(centre.x) ||
        !std::isfinite(centre.y) || !std::isfinite(shift.x) || !std::isfinite(shift.y))
        return;
    const vec2 origin(float(tile.u), float(tile.v));
    // The triangles whose sticker places reach the disc, and the texels they span.
    struct Candidate {
        const UVTri* tri;
        int x0, x1, y0, y1;
    };
    std::vector<Candidate> candidates;
    // The box starts inside out, so the first candidate sets it and having none shows as wx1 <
    // wx0.
    int wx0 = width, wx1 = -1, wy0 = height, wy1 = -1;
    for (const UVTri& t : mStroke) {
        const float px0 = std::min({t.stickerUV[0].x, t.stickerUV[1].x, t.stickerUV[2].x});
        const float px1 = std::max({t.stickerUV[0].x, t.stickerUV[1].x, t.stickerUV[2].x});
        const float py0 = std::min({t.stickerUV[0].y, t.stickerUV[1].y, t.stickerUV[2].y});
        const float py1 = std::max({t.stickerUV[0].y, t.stickerUV[1].y, t.stickerUV[2].y});
        if (!(px1 >= centre.x - radius && px0 <= centre.x + radius && py1 >= centre.y - radius &&
              py0 <= centre.y + radius))
            continue;
        const vec2 a = clone_map::meshUV(t, 0) - origin, b = clone_map::meshUV(t, 1) - origin,
                   c = clone_map::meshUV(t, 2) - origin;
        const float u0 = std::min({a.x, b.x, c.x}), u1 = std::max({a.x, b.x, c.x});
        const float v0 = std::min({a.y, b.y, c.y}), v1 = std::max({a.y, b.y, c.y});
        if (!(u1 >= 0.0f && u0 <= 1.0f && v1 >= 0.0f && v0 <= 1.0f))
            continue;
        // Texel x has its centre at (x + 0.5) / width, hence the half taken off before rounding
        // inwards. At width 64, u from 0.25 to 0.30 gives texels 16 to 18.
        Candidate k{&t, std::max(0, int(std::ceil(u0 * float(width) - 0.5f))),
                    std::min(width - 1, int(std::floor(u1 * float(width) - 0.5f))),
                    std::max(0, int(std::ceil(v0 * float(height) - 0.5f))),
                    std::min(height - 1, int(std::floor(v1 * float(height) - 0.5f)))};
        // A sliver lying between texel centres covers none of them.
        if (k.x0 > k.x1 || k.y0 > k.y1)
            continue;
        candidates.push_back(k);
        wx0 = std::min(wx0, k.x0), wx1 = std::max(wx1, k.x1), wy0 = std::min(wy0, k.y0), wy1 = std::max(wy1, k.y1);
    }
    if (wx1 < wx0 || wy1 < wy0)
        return;
    const size_t columns = size_t(wx1 - wx0 + 1);
    struct Found {
        int32_t step = std::numeric_limits<int32_t>::max();
        vec2 place;
    };
    // Scratch for the candidates' joint box only, not the whole tile; a step still at its maximum
    // marks a texel no triangle holds.
    std::vector<Found> found(columns * size_t(wy1 - wy0 + 1));
    const float r2 = radius * radius;
    for (const Candidate& k : candidates) {
        const UVTri& t = *k.tri;
        const vec2 a = clone_map::meshUV(t, 0) - origin, b = clone_map::meshUV(t, 1) - origin,
                   c = clone_map::meshUV(t, 2) - origin;
        for (int y = k.y0; y <= k.y1; ++y)
            for (int x = k.x0; x <= k.x1; ++x) {
                Found& f = found[size_t(y - wy0) * columns + size_t(x - wx0)];
                float w[3];
                const vec2 p((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
                if (t.step >= f.step || !clone_map::barycentric(p, a, b, c, w) || !clone_map::inside(w))
                    continue;
                f.step = t.step;
                f.place = clone_map::sticker(t, 0) * w[0] + clone_map::sticker(t, 1) * w[1] +
                          clone_map::sticker(t, 2) * w[2];
            }
    }
    // Scales sticker offsets to the disc's own square: with radius 0.1 an offset of 0.05 lands at
    // 0.75.
    const float toDisc = 0.5f / radius;
    for (size_t i = 0; i < found.size(); ++i) {
        const Found& f = found[i];
        const float dx = f.place.x - centre.x, dy = f.place.y - centre.y;
        vec2 uv;
        // The boxes above are coarse, so the true circle is tested here, before the costlier
        // source lookup.
        if (f.step == std::numeric_limits<int32_t>::max() || dx * dx + dy * dy > r2 ||
            !sourceUVOf(f.place - shift, uv))
            continue;
        // Undoes the row-by-row index: with 10 columns, i = 23 is column 3 of row 2 within the
        // box.
        texels.push_back(MappedTexel{wx0 + int(i % columns), wy0 + int(i / columns),
                                     vec2(0.5f + dx * toDisc, 0.5f + dy * toDisc), uv, f.place - shift});
    }
}

}  // namespace qorv
