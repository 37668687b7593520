/*
 * Derives curvature, height and ambient occlusion from tangent-space normals held in memory.
 * addTile decodes and stores one tile; generate then lays tiles of equal size into shared images,
 * runs the filter for the requested id and cuts the result back into one map per tile.
 * blendAndContrast is a separate last step on a single map and reads none of the stored tiles.
 * Options are read when generate or blendAndContrast runs, so set them first; handedness is
 * resolved earlier, in addTile.
 */
#include "texproject/SurfaceReconstructionMaps.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Neighbour directions, counter-clockwise from +u.
constexpr int kSurfaceNeighbours[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Slopes steeper than this (normals almost in the surface plane) are cut, so a
// grazing normal cannot throw the height off by thousands of texels.
constexpr float kSurfaceMaxSlope = 20.0f;

// NaN comes out as 0, because std::max keeps its first argument when the comparison with NaN is
// false.
float surfaceClamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Height change per texel along u and v for a tangent-space normal.
vec2 surfaceSlope(const vec3& n)
{
    // The floor on z avoids a division by zero and keeps a normal pointing into the surface from
    // flipping the slope's sign. Above it only the ratio counts, not the length: (0.6, 0, 0.8) and
    // (0.3, 0, 0.4) both give -0.75 along u.
    const float z = std::max(n.z, 0.05f);
    return vec2(std::clamp(-n.x / z, -kSurfaceMaxSlope, kSurfaceMaxSlope),
                std::clamp(-n.y / z, -kSurfaceMaxSlope, kSurfaceMaxSlope));
}

// One level of the height pyramid: slopes in the level's texels and which texels count.
struct SurfaceHeightLevel {
    uint32_t width = 0, height = 0;
    std::vector<vec2> slope;
    std::vector<uint8_t> valid;
    std::vector<float> h;
};

// Finds heights whose differences match the slopes by Jacobi iteration: a pass replaces a texel's
// height with the mean of what its valid axis neighbours predict. level.h must hold the starting
// heights. Slopes fix heights only up to a constant, which generate removes by rescaling.
void relaxSurfaceHeight(SurfaceHeightLevel& level, uint32_t iterations)
{
    // Reads go to level.h and writes to next, so the visiting order does not affect a pass. The
    // copy matters for texels outside a tile: they are skipped below and must hold the same value
    // in both buffers.
    std::vector<float> next = level.h;
    const int w = int(level.width), hgt = int(level.height);
    for (uint32_t it = 0; it < iterations; ++it) {
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                if (!level.valid[i])
                    continue;
                float sum = 0.0f;
                int count = 0;
                for (int k = 0; k < 8; k += 2) {
                    const int dx = kSurfaceNeighbours[k][0], dy = kSurfaceNeighbours[k][1];
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= hgt)
                        continue;
                    const size_t j = size_t(ny) * w + nx;
                    if (!level.valid[j])
                        continue;
                    // h(q) - h(p) is the mean slope of both texels along the step.
                    const vec2 s((level.slope[i].x + level.slope[j].x) * 0.5f,
                                 (level.slope[i].y + level.slope[j].y) * 0.5f);
                    // The neighbour's height minus the climb towards it is its guess for this
                    // texel. With h = 3 at the right neighbour and slopes of 1 and 2 along u, the
                    // guess is 3 - 1.5 = 1.5.
                    sum += level.h[j] - (s.x * float(dx) + s.y * float(dy));
                    ++count;
                }
                next[i] = count ? sum / float(count) : level.h[i];
            }
        level.h.swap(next);
    }
}

}  // namespace

vec3 SurfaceReconstructionMaps::decodeNormal(float r, float g, float b, bool leftHanded)
{
    // 8-bit maps store flat as 128, a step off 127.5: within that step a tilt reads as
    // none, or every flat 8-bit map would derive a slope.
    const auto tilt = [](float v) { return std::fabs(v) <= 1.0f / 255.0f + 1e-6f ? 0.0f : v; };
    // Blue skips the dead zone, which is meant for tilts. Red 128 / 255 decodes to 1 / 255 and
    // becomes 0; 129 / 255 decodes to 3 / 255 and is kept.
    return vec3(tilt(r * 2.0f - 1.0f), tilt(leftHanded ? 1.0f - g * 2.0f : g * 2.0f - 1.0f), b * 2.0f - 1.0f);
}

uint32_t SurfaceReconstructionMaps::heightPassCount(float heightScale)
{
    // The finite check comes first because clamp passes NaN on and converting NaN to an integer is
    // undefined. A scale of 0.5 gives 64 passes; up to 0.125 the minimum of 4 holds.
    const float s = std::isfinite(heightScale) ? std::clamp(heightScale, 0.0f, 2.0f) : 0.0f;
    return std::max(4u, uint32_t(std::floor(256.0f * s * s)));
}

uint32_t SurfaceReconstructionMaps::occlusionDirectionCount(uint32_t quality)
{
    return quality == 1 ? 24 : quality == 2 ? 48 : 12;
}

float SurfaceReconstructionMaps::curvatureRadius(float curvatureScale)
{
    // An infinite scale gives the smallest radius, not the largest, because the finite check
    // precedes the clamp. Fractions survive here; generate rounds them up, so a scale of 1.25
    // compares normals 3 texels apart.
    const float r = 2.0f * curvatureScale;
    return std::isfinite(r) ? std::clamp(r, 1.0f, 4.0f) : 1.0f;
}

uint32_t SurfaceReconstructionMaps::occlusionRadius(uint32_t width, uint32_t height)
{
    return uint32_t(std::floor(float(std::max(width, height)) * 0.0135f));
}

const std::vector<InputMapID>& SurfaceReconstructionMaps::getSupportedInputMaps()
{
    static const std::vector<InputMapID> ids = {INPUT_CURVATURE, INPUT_HEIGHT, INPUT_AO};
    return ids;
}

bool SurfaceReconstructionMaps::addTile(const UDIMTile& tile, uint32_t width, uint32_t height,
                                        const std::vector<float>& rgb, bool leftHanded)
{
    // The checks run before mTiles[tile] creates an entry, so a refused tile leaves no trace.
    // Negative indices must stay out because makeMosaics casts them to unsigned.
    if (tile.u < 0 || tile.v < 0 || width == 0 || height == 0 || rgb.size() != size_t(width) * height * 3 ||
        mTiles.count(tile))
        return false;
    NormalTile& t = mTiles[tile];
    t.width = width;
    t.height = height;
    t.normals.resize(size_t(width) * height);
    for (size_t i = 0; i < t.normals.size(); ++i)
        t.normals[i] = decodeNormal(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], leftHanded);
    return true;
}

bool SurfaceReconstructionMaps::gridFits()
{
    // The grid is measured from (0, 0) over tiles of all sizes, so empty slots count too: a single
    // tile at (9, 25) needs 10 x 26 = 260 slots. 64-bit arithmetic keeps the product from
    // overflowing.
    int64_t columns = 0, rows = 0;
    for (const auto& [tile, data] : mTiles) {
        columns = std::max<int64_t>(columns, int64_t(tile.u) + 1);
        rows = std::max<int64_t>(rows, int64_t(tile.v) + 1);
    }
    if (columns * rows <= int64_t(kTileSlots))
        return true;
    if (!mGridWarned)
        Log::warn("SurfaceReconstruction: the tile grid (%lld x %lld) exceeds the %u tile slots, no maps derived",
                  (long long)columns, (long long)rows, kTileSlots);
    mGridWarned = true;
    return false;
}

std::vector<SurfaceReconstructionMaps::Mosaic> SurfaceReconstructionMaps::makeMosaics() const
{
    std::vector<Mosaic> mosaics;
    for (const auto& [tile, data] : mTiles) {
        auto found = std::find_if(mosaics.begin(), mosaics.end(), [&data = data](const Mosaic& m) {
            return m.tileWidth == data.width && m.tileHeight == data.height;
        });
        if (found == mosaics.end()) {
            mosaics.emplace_back();
            // emplace_back may move the storage, so the old iterator cannot be reused.
            found = mosaics.end() - 1;
            found->tileWidth = data.width;
            found->tileHeight = data.height;
        }
        found->tiles.push_back(tile);
    }
    for (Mosaic& m : mosaics) {
        uint32_t columns = 0, rows = 0;
        for (const UDIMTile& t : m.tiles) {
            columns = std::max(columns, uint32_t(t.u) + 1);
            rows = std::max(rows, uint32_t(t.v) + 1);
        }
        m.width = columns * m.tileWidth;
        m.height = rows * m.tileHeight;
        // Slots without a tile keep valid = 0, which the filters treat like the outside of the
        // image.
        m.normals.assign(size_t(m.width) * m.height, vec3(0, 0, 1));
        m.valid.assign(m.normals.size(), 0);
        for (const UDIMTile& t : m.tiles) {
            const NormalTile& src = mTiles.at(t);
            for (uint32_t y = 0; y < src.height; ++y)
                for (uint32_t x = 0; x < src.width; ++x) {
                    const size_t i = size_t(t.v * m.tileHeight + y) * m.width + t.u * m.tileWidth + x;
                    m.normals[i] = src.normals[size_t(y) * src.width + x];
                    m.valid[i] = 1;
                }
        }
    }
    return mosaics;
}

std::map<UDIMTile, SurfaceMap> SurfaceReconstructionMaps::generate(InputMapID id)
{
    std::map<UDIMTile, SurfaceMap> out;
    if ((id != INPUT_CURVATURE && id != INPUT_HEIGHT && id != INPUT_AO) || mTiles.empty() || !gridFits())
        return out;
    std::vector<Mosaic> mosaics = makeMosaics();
    std::vector<std::vector<float>> results(mosaics.size());
    const uint32_t passes = heightPassCount(options.heightScale);
    const uint32_t directions = occlusionDirectionCount(options.occlusionQuality);
    for (size_t mi = 0; mi < mosaics.size(); ++mi) {
        const Mosaic& m = mosaics[mi];
        const int w = int(m.width), h = int(m.height);
        std::vector<float>& result = results[mi];
        result.assign(m.normals.size(), id == INPUT_AO ? 1.0f : 0.5f);
        auto validAt = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < w && y < h && m.valid[size_t(y) * w + x];
        };
        if (id == INPUT_CURVATURE) {
            const int r = int(std::ceil(curvatureRadius(options.curvatureScale)));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (!validAt(x, y))
                        continue;
                    const vec3& n0 = m.normals[size_t(y) * w + x];
                    float sum = 0.0f;
                    int count = 0;
                    for (const auto& d : kSurfaceNeighbours) {
                        const int qx = x + d[0] * r, qy = y + d[1] * r;
                        if (!validAt(qx, qy))
                            continue;
                        const vec3& n1 = m.normals[size_t(qy) * w + qx];
                        const float inv = (d[0] && d[1]) ? 0.70710678f : 1.0f;
                        // Projects the change of the normal onto the unit direction. Take r = 1, a
                        // flat middle column and normals leaning outward by 0.2 in the columns
                        // beside it: the axis steps add 0.4, the diagonals 4 x 0.1414, so the mean
                        // is 0.966 / 8 = 0.121 and the result 0.56.
                        sum += ((n1.x - n0.x) * float(d[0]) + (n1.y - n0.y) * float(d[1])) * inv;
                        ++count;
                    }
                    // Normals spreading apart (convex) read above the flat 0.5.
                    result[size_t(y) * w + x] = surfaceClamp01(0.5f + 0.5f * (count ? sum / float(count) : 0.0f));
                }
        } else if (id == INPUT_HEIGHT) {
            // Coarse to fine: each level starts from the level below it, so a few
            // relaxation passes per level reach across the whole tile.
            std::vector<SurfaceHeightLevel> levels(1);
            levels[0].width = m.width;
            levels[0].height = m.height;
            levels[0].valid = m.valid;
            levels[0].slope.resize(m.normals.size());
            for (size_t i = 0; i < m.normals.size(); ++i)
                levels[0].slope[i] = surfaceSlope(m.normals[i]);
            // Halving stops once the shorter side is 4 texels or fewer: 96 x 96 gives sides of 96,
            // 48, 24, 12, 6 and 3, six levels.
            while (std::min(levels.back().width, levels.back().height) > 4) {
                // This reference points into levels, so the push_back below, which may move the
                // storage, has to stay after its last use.
                const SurfaceHeightLevel& fine = levels.back();
                SurfaceHeightLevel coarse;
                coarse.width = (fine.width + 1) / 2;
                coarse.height = (fine.height + 1) / 2;
                coarse.slope.assign(size_t(coarse.width) * coarse.height, vec2());
                coarse.valid.assign(coarse.slope.size(), 0);
                for (uint32_t y = 0; y < coarse.height; ++y)
                    for (uint32_t x = 0; x < coarse.width; ++x) {
                        vec2 sum;
                        int count = 0;
                        for (uint32_t k = 0; k < 4; ++k) {
                            const uint32_t fx = 2 * x + (k & 1), fy = 2 * y + (k >> 1);
                            if (fx >= fine.width || fy >= fine.height || !fine.valid[size_t(fy) * fine.width + fx])
                                continue;
                            const vec2& s = fine.slope[size_t(fy) * fine.width + fx];
                            sum.x += s.x;
                            sum.y += s.y;
                            ++count;
                        }
                        const size_t i = size_t(y) * coarse.width + x;
                        coarse.valid[i] = count > 0;
                        // A coarse texel spans two fine ones.
                        if (count)
                            coarse.slope[i] = vec2(2.0f * sum.x / float(count), 2.0f * sum.y / float(count));
                    }
                levels.push_back(std::move(coarse));
            }
            // The pass budget is split evenly over the levels: 256 passes over 6 levels give 42
            // apiece.
            const uint32_t perLevel = std::max<uint32_t>(1, passes / uint32_t(levels.size()));
            for (size_t l = levels.size(); l-- > 0;) {
                SurfaceHeightLevel& level = levels[l];
                level.h.assign(level.slope.size(), 0.0f);
                // The coarsest level has nothing to start from and begins at 0. For the others x /
                // 2 stays in range because the coarser size was rounded up: width 5 gives 3
                // columns, and x = 4 reads column 2.
                if (l + 1 < levels.size()) {
                    const SurfaceHeightLevel& coarse = levels[l + 1];
                    for (uint32_t y = 0; y < level.height; ++y)
                        for (uint32_t x = 0; x < level.width; ++x)
                            level.h[size_t(y) * level.width + x] =
                                2.0f * coarse.h[size_t(y / 2) * coarse.width + x / 2];
                }
                relaxSurfaceHeight(level, perLevel);
            }
            result = levels[0].h;
        } else {
            // The reach follows the tile's size, not the mosaic's, so adding neighbours does not
            // change it. Sides shorter than 75 texels would give 0 and are raised to 1.
            const int radius = std::max<int>(1, int(occlusionRadius(m.tileWidth, m.tileHeight)));
            const float lift = std::max(0.0f, options.occlusionScale * 10.0f);
            // The texel steps of every direction and the slopes, made once per map.
            std::vector<int> stepX(size_t(directions) * radius), stepY(stepX.size());
            std::vector<vec2> dirs(directions);
            for (uint32_t j = 0; j < directions; ++j) {
                const float a = float(j + 1) * 6.2831855f / float(directions);
                dirs[j] = vec2(std::cos(a), std::sin(a));
                for (int t = 1; t <= radius; ++t) {
                    stepX[size_t(j) * radius + size_t(t - 1)] = int(std::lround(dirs[j].x * float(t)));
                    stepY[size_t(j) * radius + size_t(t - 1)] = int(std::lround(dirs[j].y * float(t)));
                }
            }
            std::vector<vec2> slopes(m.normals.size());
            for (size_t i = 0; i < slopes.size(); ++i)
                slopes[i] = surfaceSlope(m.normals[i]);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (!validAt(x, y))
                        continue;
                    float open = 0.0f;
                    for (uint32_t j = 0; j < directions; ++j) {
                        const vec2 d = dirs[j];
                        // rise adds up the slopes along the ray as an estimate of the height above
                        // the start; horizon keeps the steepest rise per step. It starts at 0, so
                        // ground falling away cannot make a texel more than fully open.
                        float rise = 0.0f, horizon = 0.0f;
                        for (int t = 1; t <= radius; ++t) {
                            const int qx = x + stepX[size_t(j) * radius + size_t(t - 1)];
                            const int qy = y + stepY[size_t(j) * radius + size_t(t - 1)];
                            // A ray ends at the image's edge or a gap and keeps the horizon found
                            // so far.
                            if (!validAt(qx, qy))
                                break;
                            const vec2& s = slopes[size_t(qy) * w + qx];
                            rise += s.x * d.x + s.y * d.y;
                            // A horizon of 1 stands at 45 degrees and leaves this direction 1 -
                            // 0.707 = 0.293 open.
                            horizon = std::max(horizon, rise * lift / float(t));
                        }
                        // The sine of the horizon's elevation is the share it hides.
                        open += (1.0f - horizon / std::sqrt(1.0f + horizon * horizon)) / float(directions);
                    }
                    result[size_t(y) * w + x] = surfaceClamp01(open);
                }
        }
    }
    // Runs after the loop because the range needs the heights of all mosaics; one tile's map can
    // therefore change when another tile is added.
    if (id == INPUT_HEIGHT) {
        // One range over every tile, so tiles meet at the same level.
        float lo = INFINITY, hi = -INFINITY;
        for (size_t mi = 0; mi < mosaics.size(); ++mi)
            for (size_t i = 0; i < results[mi].size(); ++i)
                if (mosaics[mi].valid[i]) {
                    lo = std::min(lo, results[mi][i]);
                    hi = std::max(hi, results[mi][i]);
                }
        // With lo = -2 and hi = 6 a height of 0 becomes 0.25. A range too small to divide by, or
        // not finite, yields the flat level.
        for (std::vector<float>& r : results)
            for (float& v : r)
                v = (hi - lo > 1e-6f && std::isfinite(hi - lo)) ? surfaceClamp01((v - lo) / (hi - lo)) : 0.5f;
        lastHeightPasses = passes;
    }
    if (id == INPUT_AO)
        lastOcclusionDirections = directions;
    // Reverses the layout of makeMosaics. A tile sits in exactly one mosaic, so its map is written
    // once.
    for (size_t mi = 0; mi < mosaics.size(); ++mi) {
        const Mosaic& m = mosaics[mi];
        for (const UDIMTile& t : m.tiles) {
            SurfaceMap& map = out[t];
            map.width = m.tileWidth;
            map.height = m.tileHeight;
            map.values.resize(size_t(m.tileWidth) * m.tileHeight);
            for (uint32_t y = 0; y < m.tileHeight; ++y)
                for (uint32_t x = 0; x < m.tileWidth; ++x)
                    map.values[size_t(y) * m.tileWidth + x] =
                        results[mi][size_t(t.v * m.tileHeight + y) * m.width + t.u * m.tileWidth + x];
        }
    }
    return out;
}

SurfaceMap SurfaceReconstructionMaps::blendAndContrast(InputMapID id, const SurfaceMap& intermediate,
                                                       const SurfaceMap* base) const
{
    SurfaceMap out = intermediate;
    // A base of another size is ignored like a null one. The neutral value of the blend takes its
    // place: 1 as a factor, 0.5 as an offset.
    const bool useBase = base && base->width == out.width && base->height == out.height &&
                         base->values.size() == out.values.size();
    for (size_t i = 0; i < out.values.size(); ++i) {
        float v = out.values[i];
        const float b = useBase ? base->values[i] : (id == INPUT_AO ? 1.0f : 0.5f);
        if (id == INPUT_AO) {
            // Contrast scales the hidden share, so open texels stay at 1: 0.75 at contrast 2 gives
            // 1 - 0.25 x 2 = 0.5 before the base.
            v = surfaceClamp01(1.0f - (1.0f - v) * options.occlusionContrast) * b;
        } else if (id == INPUT_HEIGHT || id == INPUT_CURVATURE) {
            const float c = id == INPUT_HEIGHT ? options.heightContrast : 4.0f * options.curvatureContrast;
            // The inner clamp bounds the contrast result before the base shifts it: 0.25 at c =
            // 0.5 gives 0.375, and a base of 1 lifts that to 0.875.
            v = surfaceClamp01(surfaceClamp01(0.5f + (v - 0.5f) * c) + b - 0.5f);
        }
        // Catches what the clamps do not: a non-finite occlusion base, and non-finite values of an
        // id that passes through unchanged.
        out.values[i] = std::isfinite(v) ? v : 0.0f;
    }
    return out;
}

}  // namespace qorv
