/*
 * Maps places under a clone stroke to the texture places they copy from, by unwrapping one sticker
 * round the stroke's contact and one round the source's and treating their coordinates as one
 * square. A lookup goes from a stroke UV to a sticker place through a stroke triangle, then to a
 * source UV through a source triangle found in a grid. build() must succeed before the lookups
 * have anything to find, and it refills both stickers and the grid together. Laying colour is a
 * separate step that needs only the source UVs a mapping produced, not the map itself.
 */
#include "paint/transfer/CloneSurfaceMap.h"
#include "paint/transfer/CloneMapGeometry.h"

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "paint/StrokeBuffer.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/TransferTexels.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace clone_map {

// Turns a contact into what the solver starts from: the hit in object space, a size factor and a
// unit direction along which the texture's u grows. Fails without a mesh, a valid triangle, UVs,
// an invertible transform or a usable direction; `start` may then be partly filled.
bool start(const SurfaceContact& contact, Start& start)
{
    SubMeshSceneObject* sub = contact.subMesh;
    const Mesh* mesh = sub ? sub->getMesh() : nullptr;
    // The index is widened to 64 bits before the multiplication, so a large one can't wrap round
    // and pass the range test.
    if (!mesh || contact.triIndex < 0 || uint64_t(contact.triIndex) * 3 >= uint64_t(mesh->indexCount))
        return false;
    const float* p[3];
    const float* t[3];
    if (!MeshEditor::getTriangle(mesh, uint32_t(contact.triIndex), p, t) || !t[0])
        return false;
    matrix toObject = sub->getWorldTransform();
    if (!toObject.invert())
        return false;
    start.subMesh = sub;
    start.triangle = uint32_t(contact.triIndex);
    start.position = toObject.mulPoint(vec4(contact.hitPos.x, contact.hitPos.y, contact.hitPos.z, 1.0f));
    start.scale = StickerSolver::getInverseAverageScale(sub);
    const vec4 e1(p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2], 0.0f);
    const vec4 e2(p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2], 0.0f);
    const float du1 = t[1][0] - t[0][0], dv1 = t[1][1] - t[0][1];
    const float du2 = t[2][0] - t[0][0], dv2 = t[2][1] - t[0][1];
    const float det = du1 * dv2 - du2 * dv1;
    // Solves e1 = du1 * U + dv1 * V and e2 = du2 * U + dv2 * V for U. With e1 = (4, 0, 0), (du1,
    // dv1) = (2, 0) and (du2, dv2) = (0, 1), det is 2 and U is (2, 0, 0), made unit below. UVs of
    // almost no area have no such direction, so the first edge stands in.
    vec4 axis = std::fabs(det) > 1e-20f ? (e1 * dv2 - e2 * dv1) * (1.0f / det) : e1;
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    start.uAxis = axis * (1.0f / length);
    return true;
}

}  // namespace clone_map

using clone_map::barycentric;
using clone_map::inside;

CloneSurfaceMap::CloneSurfaceMap() = default;
CloneSurfaceMap::~CloneSurfaceMap() = default;
CloneSurfaceMap::CloneSurfaceMap(CloneSurfaceMap&&) noexcept = default;
CloneSurfaceMap& CloneSurfaceMap::operator=(CloneSurfaceMap&&) noexcept = default;

// Unwraps both stickers at one `size`, each multiplied by its own object's factor. The old map is
// dropped before the checks, so a failed build leaves no stale triangles behind.
bool CloneSurfaceMap::build(const SurfaceContact& stroke, const SurfaceContact& source, float size)
{
    mStroke.clear();
    mSource.clear();
    mCells.clear();
    mSize = 0.0f;
    clone_map::Start a, b;
    if (!(size > 0.0f) || !std::isfinite(size) || !clone_map::start(stroke, a) || !clone_map::start(source, b))
        return false;
    if (!mSolver)
        mSolver = new StickerSolver();
    mSolver->generateSticker(a.subMesh, size * a.scale, a.triangle, a.position, a.uAxis, clone_map::kRays, false, true);
    // Taken before the solver runs again, since the one solver serves both stickers.
    mStroke = mSolver->mSticker;
    mSolver->generateSticker(b.subMesh, size * b.scale, b.triangle, b.position, b.uAxis, clone_map::kRays, false, true);
    mSource = mSolver->mSticker;
    if (empty()) {
        mStroke.clear();
        mSource.clear();
        return false;
    }
    mSize = size;
    indexSource();
    return true;
}

// Sorts the source triangles into a kGrid by kGrid grid over the bounds of their sticker
// coordinates, so that a lookup tests the triangles of one cell and not the whole sticker. Must
// run again whenever mSource changes, as the cells hold indices into it.
void CloneSurfaceMap::indexSource()
{
    mSourceCrossesSeam = StickerBuffer::crossesUVSeam(mSource);
    vec2 lo(std::numeric_limits<float>::max(), std::numeric_limits<float>::max()), hi(-lo.x, -lo.y);
    for (const UVTri& t : mSource)
        for (int k = 0; k < 3; ++k) {
            const vec2 s = clone_map::sticker(t, k);
            lo = vec2(std::min(lo.x, s.x), std::min(lo.y, s.y));
            hi = vec2(std::max(hi.x, s.x), std::max(hi.y, s.y));
        }
    mGridMin = lo;
    // The floor on the extent keeps the scale finite when the sticker has no width or height.
    mGridScale = vec2(float(kGrid) / std::max(hi.x - lo.x, 1e-6f), float(kGrid) / std::max(hi.y - lo.y, 1e-6f));
    mCells.assign(size_t(kGrid) * kGrid, {});
    auto cell = [](float v, float origin, float scale) {
        // The upper bound itself scales to kGrid, one past the last cell, and is clamped back into
        // it.
        return std::clamp(int((v - origin) * scale), 0, kGrid - 1);
    };
    for (uint32_t i = 0; i < mSource.size(); ++i) {
        const UVTri& t = mSource[i];
        float x0 = t.stickerUV[0].x, x1 = x0, y0 = t.stickerUV[0].y, y1 = y0;
        for (int k = 1; k < 3; ++k) {
            x0 = std::min(x0, t.stickerUV[k].x), x1 = std::max(x1, t.stickerUV[k].x);
            y0 = std::min(y0, t.stickerUV[k].y), y1 = std::max(y1, t.stickerUV[k].y);
        }
        // Converting a non-finite bound to int is undefined, so a triangle with one stays out of
        // the grid and is not found by lookups.
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
            continue;
        // A triangle is entered in each cell its bounding box touches, even where only the box
        // does; the exact test is left to the lookup.
        for (int y = cell(y0, lo.y, mGridScale.y); y <= cell(y1, lo.y, mGridScale.y); ++y)
            for (int x = cell(x0, lo.x, mGridScale.x); x <= cell(x1, lo.x, mGridScale.x); ++x)
                mCells[size_t(y) * kGrid + size_t(x)].push_back(i);
    }
}

// Returns the source triangle over a sticker place and its corner weights, or null outside the
// grid or between triangles. `w` is written only when a triangle is found.
const UVTri* CloneSurfaceMap::sourceTriangleAt(const vec2& sticker, float w[3]) const
{
    const float fx = (sticker.x - mGridMin.x) * mGridScale.x, fy = (sticker.y - mGridMin.y) * mGridScale.y;
    // Written as negated ranges so that a NaN place fails them and is turned away before the
    // conversion to int.
    if (mCells.empty() || !(fx >= 0.0f && fx <= float(kGrid)) || !(fy >= 0.0f && fy <= float(kGrid)))
        return nullptr;
    const size_t cell = size_t(std::min(int(fy), kGrid - 1)) * kGrid + size_t(std::min(int(fx), kGrid - 1));
    // Where the source's sticker overlaps itself, the triangle nearest its centre wins.
    const UVTri* best = nullptr;
    for (uint32_t i : mCells[cell]) {
        const UVTri& t = mSource[i];
        float at[3];
        // The step is compared first, which spares the geometry test for triangles that can't win.
        // On equal steps the earlier triangle stays: of steps 5, 2, 2 the second is kept.
        if ((best && t.step >= best->step) ||
            !barycentric(sticker, clone_map::sticker(t, 0), clone_map::sticker(t, 1), clone_map::sticker(t, 2), at) ||
            !inside(at))
            continue;
        best = &t;
        std::copy(at, at + 3, w);
    }
    return best;
}

bool CloneSurfaceMap::sourceUVOf(const vec2& sticker, vec2& uv) const
{
    float w[3];
    const UVTri* t = sourceTriangleAt(sticker, w);
    if (!t)
        return false;
    uv = clone_map::meshUV(*t, 0) * w[0] + clone_map::meshUV(*t, 1) * w[1] + clone_map::meshUV(*t, 2) * w[2];
    return true;
}

// Finds where the surface goes on when a texture read near `place` runs over a seam: `uv` is
// carried into the sticker by the triangle under `place`, and the source triangle lying there
// gives the real UV. False tells the caller that there is no other place to read.
bool CloneSurfaceMap::surfaceAcross(const vec2& place, const vec2& uv, vec2& found) const
{
    // Without a seam in the source's sticker the surface is where its texture says.
    if (!mSourceCrossesSeam)
        return false;
    float w[3];
    const UVTri* t = sourceTriangleAt(place, w);
    // The place `uv` has on the triangle's plane, unrolled on past its edges.
    if (!t || !barycentric(uv, clone_map::meshUV(*t, 0), clone_map::meshUV(*t, 1), clone_map::meshUV(*t, 2), w))
        return false;
    const vec2 there =
        clone_map::sticker(*t, 0) * w[0] + clone_map::sticker(*t, 1) * w[1] + clone_map::sticker(*t, 2) * w[2];
    return sourceUVOf(there, found);
}

// Calls `visit` once, row by row, for each texel of the tile that has both a stroke triangle and a
// source. With a `covered` mask only its texels are considered, and the result counts those no
// stroke triangle reached; without one, or on a bad size, it is 0.
template <typename Visit>
size_t CloneSurfaceMap::visitTexels(const UDIMTile& tile, int width, int height, const std::vector<uint8_t>* covered,
                                    Visit&& visit) const
{
    if (width <= 0 || height <= 0 || (covered && covered->size() < size_t(width) * size_t(height)))
        return 0;
    // The texels the stroke's sticker spans, in its bounds within the tile.
    const vec2 origin(float(tile.u), float(tile.v));
    int wx0 = width, wx1 = -1, wy0 = height, wy1 = -1;
    auto texelBounds = [&](const UVTri& t, int& x0, int& x1, int& y0, int& y1) {
        const vec2 a = clone_map::meshUV(t, 0) - origin, b = clone_map::meshUV(t, 1) - origin, c = clone_map::meshUV(t, 2) - origin;
        const float u0 = std::min({a.x, b.x, c.x}), u1 = std::max({a.x, b.x, c.x});
        const float v0 = std::min({a.y, b.y, c.y}), v1 = std::max({a.y, b.y, c.y});
        if (!(u1 >= 0.0f && u0 <= 1.0f && v1 >= 0.0f && v0 <= 1.0f))
            return false;
        // Keeps the texels whose centres lie in the box: at width 8, u from 0.25 to 0.5 gives
        // ceil(1.5) = 2 to floor(3.5) = 3, with centres 0.3125 and 0.4375.
        x0 = std::max(0, int(std::ceil(u0 * float(width) - 0.5f)));
        x1 = std::min(width - 1, int(std::floor(u1 * float(width) - 0.5f)));
        y0 = std::max(0, int(std::ceil(v0 * float(height) - 0.5f)));
        y1 = std::min(height - 1, int(std::floor(v1 * float(height) - 0.5f)));
        return x0 <= x1 && y0 <= y1;
    };
    for (const UVTri& t : mStroke) {
        int x0, x1, y0, y1;
        if (texelBounds(t, x0, x1, y0, y1))
            wx0 = std::min(wx0, x0), wx1 = std::max(wx1, x1), wy0 = std::min(wy0, y0), wy1 = std::max(wy1, y1);
    }
    // Covered texels outside the window can't be reached by a triangle, so they are counted at
    // once and `found` needs only the window's size.
    size_t unreachedOutside = 0, coveredInside = 0;
    if (covered) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((*covered)[size_t(y) * size_t(width) + size_t(x)]) {
                    const bool inside = x >= wx0 && x <= wx1 && y >= wy0 && y <= wy1;
                    unreachedOutside += !inside;
                    coveredInside += inside;
                }
    }
    if (wx1 < wx0 || wy1 < wy0)
        return covered ? unreachedOutside : 0;
    const size_t columns = size_t(wx1 - wx0 + 1);
    const size_t windowTexels = columns * size_t(wy1 - wy0 + 1);
    struct Found {
        int32_t step = std::numeric_limits<int32_t>::max();
        // Kept apart from hasSource: a texel under the stroke's sticker whose place has no source
        // counts as reached, though it is not visited.
        bool reached = false;
        vec2 sticker, sourceUV;
        bool hasSource = false;
    };
    std::vector<Found> found(windowTexels);
    for (const UVTri& t : mStroke) {
        int x0, x1, y0, y1;
        if (!texelBounds(t, x0, x1, y0, y1))
            continue;
        const vec2 a = clone_map::meshUV(t, 0) - origin, b = clone_map::meshUV(t, 1) - origin, c = clone_map::meshUV(t, 2) - origin;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                Found& f = found[size_t(y - wy0) * columns + size_t(x - wx0)];
                if (t.step >= f.step || (covered && !(*covered)[size_t(y) * size_t(width) + size_t(x)]))
                    continue;
                const vec2 p((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
                float w[3];
                if (!barycentric(p, a, b, c, w) || !inside(w))
                    continue;
                f.reached = true;
                const vec2 sticker = clone_map::sticker(t, 0) * w[0] + clone_map::sticker(t, 1) * w[1] +
                                     clone_map::sticker(t, 2) * w[2];
                vec2 uv;
                if (!sourceUVOf(sticker, uv))
                    continue;
                // The step is raised only once a source is found, so a nearer triangle without one
                // doesn't shut out a farther one that has it.
                f.step = t.step;
                f.sticker = sticker;
                f.sourceUV = uv;
                f.hasSource = true;
            }
    }
    size_t reachedInside = 0;
    for (size_t i = 0; i < windowTexels; ++i) {
        const Found& f = found[i];
        reachedInside += f.reached;
        if (f.hasSource)
            visit(wx0 + int(i % columns), wy0 + int(i / columns), f.sticker, f.sourceUV);
    }
    // Uncovered texels were skipped above, so reachedInside can't exceed coveredInside. With 4
    // covered texels outside and 6 inside, 5 of them reached, the result is 4 + (6 - 5) = 5.
    return covered ? unreachedOutside + (coveredInside - reachedInside) : 0;
}

// Fills whole-tile arrays, row by row, in which NaN marks a texel without a source. They are reset
// first, so a rejected size or mask leaves them all NaN. Returns the unreached count of
// visitTexels.
size_t CloneSurfaceMap::mapTile(const UDIMTile& tile, int width, int height, std::vector<vec2>& sourceUV,
                                const std::vector<uint8_t>* covered, std::vector<vec2>* places) const
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const size_t texels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    sourceUV.assign(texels, vec2(nan, nan));
    if (places)
        places->assign(texels, vec2(nan, nan));
    return visitTexels(tile, width, height, covered, [&](int x, int y, const vec2& sticker, const vec2& uv) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        sourceUV[i] = uv;
        // Both stickers are one square: the place in the stroke's is the source's.
        if (places)
            (*places)[i] = sticker;
    });
}

// The sparse form of mapTile: one entry for each texel with a source, in row order, and no mask.
void CloneSurfaceMap::mapTexels(const UDIMTile& tile, int width, int height, std::vector<MappedTexel>& texels) const
{
    texels.clear();
    visitTexels(tile, width, height, nullptr, [&](int x, int y, const vec2& sticker, const vec2& uv) {
        texels.push_back(MappedTexel{x, y, sticker, uv, sticker});
    });
}

// Averages world length over UV length across the contact triangle's edges. World edges 2, 2 and
// 2.83 over UV edges 0.5, 0.5 and 0.707 give 4. Returns 0 when there is no triangle, no UVs or no
// edge with UV length, so callers must not divide by it unchecked.
float CloneSurfaceMap::worldPerUV(const SurfaceContact& contact)
{
    const Mesh* mesh = contact.subMesh ? contact.subMesh->getMesh() : nullptr;
    const float* p[3];
    const float* t[3];
    if (!mesh || contact.triIndex < 0 || uint64_t(contact.triIndex) * 3 >= uint64_t(mesh->indexCount) ||
        !MeshEditor::getTriangle(mesh, uint32_t(contact.triIndex), p, t) || !t[0])
        return 0.0f;
    const matrix world = contact.subMesh->getWorldTransform();
    float sum = 0.0f;
    int edges = 0;
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const vec4 e = world.mulVector(vec4(p[n][0] - p[k][0], p[n][1] - p[k][1], p[n][2] - p[k][2], 0.0f));
        const float du = t[n][0] - t[k][0], dv = t[n][1] - t[k][1];
        const float uv = std::sqrt(du * du + dv * dv);
        // An edge collapsed in the texture would give a huge or infinite ratio, so it is left out
        // of the mean.
        if (uv > 1e-8f) {
            sum += std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z) / uv;
            ++edges;
        }
    }
    return edges ? sum / float(edges) : 0.0f;
}

// Maps a single UV by searching all stroke triangles, with the choice visitTexels makes: the
// lowest step that has a source. `uv` is a full mesh UV, tile included, and `sourceUV` is
// untouched on false.
bool CloneSurfaceMap::sourceAt(const vec2& uv, vec2& sourceUV) const
{
    int32_t bestStep = std::numeric_limits<int32_t>::max();
    bool found = false;
    for (const UVTri& t : mStroke) {
        float w[3];
        if (t.step >= bestStep ||
            !barycentric(uv, clone_map::meshUV(t, 0), clone_map::meshUV(t, 1), clone_map::meshUV(t, 2), w) ||
            !inside(w))
            continue;
        const vec2 sticker =
            clone_map::sticker(t, 0) * w[0] + clone_map::sticker(t, 1) * w[1] + clone_map::sticker(t, 2) * w[2];
        vec2 found2;
        if (!sourceUVOf(sticker, found2))
            continue;
        sourceUV = found2;
        bestStep = t.step;
        found = true;
    }
    return found;
}

// Mixes into each texel the colour at its source UV, by stroke coverage times opacity. The sizes
// must match the stroke buffer and the arrays must hold the whole tile; otherwise it returns false
// before writing anything.
bool CloneSurfaceMap::layMapped(const StrokeBuffer& stroke, const UDIMTile& tile, float opacity,
                                const std::vector<vec2>& sourceUV, std::vector<float>& rgba, int width, int height,
                                const std::vector<float>* from, const Across& across,
                                const std::function<const std::vector<float>*(const UDIMTile&)>& others,
                                bool repeats)
{
    const size_t texels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    if (width != stroke.width() || height != stroke.height() || rgba.size() < texels * 4 ||
        sourceUV.size() < texels || !std::isfinite(opacity) || (from && from->size() < texels * 4))
        return false;
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    // Every texel reads what the tile held before this copy, never what it just laid.
    const std::vector<float> before =
        from ? *from : std::vector<float>(rgba.begin(), rgba.begin() + std::ptrdiff_t(texels * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // Coverage is capped before the opacity applies: 1.5 at opacity 0.4 lays 0.4, not 0.6.
            const float k = std::min(stroke.at(x, y), 1.0f) * o;
            const vec2 uv = sourceUV[i] - vec2(float(tile.u), float(tile.v));
            if (!(k > 0.0f))
                continue;
            // A source on another tile is read there.
            if (!(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f)) {
                float source[4];
                if (transfer_texels::samplePremultipliedBeyond(before, width, height, tile, double(uv.x) * width - 0.5,
                                                               double(uv.y) * height - 0.5, others, repeats, source))
                    transfer_texels::mixPremultiplied(&rgba[i * 4], source, k);
                continue;
            }
            // Texel centres sit at half steps: at width 8, u = 0.5 reads at 3.5, midway between
            // texels 3 and 4. The clamp holds reads within half a texel of the border on the edge
            // texel, as u = 0.02 would land at -0.34.
            const float sx = std::clamp(uv.x * float(width) - 0.5f, 0.0f, float(width - 1));
            const float sy = std::clamp(uv.y * float(height) - 0.5f, 0.0f, float(height - 1));
            float source[4];
            if (across) {
                const vec2 origin(float(tile.u), float(tile.v));
                transfer_texels::samplePremultipliedAcross(
                    before, width, height, sx, sy,
                    [&](const vec2& centre, vec2& lies) {
                        // `across` speaks in full mesh UVs and the sampler in UVs of this tile, so
                        // the origin is added on the way in and taken off on the way out.
                        if (!across(i, centre + origin, lies))
                            return false;
                        lies = lies - origin;
                        return true;
                    },
                    source);
            } else {
                transfer_texels::samplePremultiplied(before, width, height, sx, sy, source);
            }
            transfer_texels::mixPremultiplied(&rgba[i * 4], source, k);
        }
    return true;
}

}  // namespace qorv
