/*
 * Rasterises UV triangles into a texel map, grows a skirt around the covered texels so that each
 * skirt texel names an island texel to copy from, and flattens both into record arrays. The order
 * of calls matters: rasterTriangles sets the size and seeds source, smear extends source in place,
 * buildRecords turns both maps into records, and continueAcrossSeams then redirects some skirt
 * records using the finished index map. The maps are row-major, with texel (x, y) at y * width +
 * x. In triangleMap 0 means no triangle, and in source -1 means no source.
 */
#include "texproject/LayerPaddingRaster.h"
#include "texproject/LayerPaddingSeams.h"

#include "geometry/Mesh.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qorv {

namespace {

// Twice the signed area of (a, b, p): positive when p lies left of a -> b.
double paddingEdge(double ax, double ay, double bx, double by, double px, double py)
{
    // For a = (0, 0), b = (1, 0), p = (0, 1) this gives 1, twice the triangle's area of 0.5;
    // swapping a and b flips the sign.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Keeps the largest tile at 2^30 texels, so a texel index fits the int32_t entries of source and a
// coordinate fits the uint16_t record fields.
constexpr uint32_t kPaddingMaxSide = 32768;

}  // namespace

// Appends to out without clearing it, so several meshes can be gathered in turn. A mesh without
// indices or without two-component texture coordinates adds nothing.
void LayerPaddingRaster::appendMeshTriangles(const Mesh& mesh, uint32_t meshBase, uint32_t firstIndex,
                                             uint32_t indexCount, std::vector<PaddingUVTriangle>& out)
{
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    if (!uv || mesh.components(Mesh::AttribTexCoord) < 2 || !mesh.indices)
        return;
    const uint32_t stride = mesh.components(Mesh::AttribTexCoord);
    const float* position = mesh.attrib(Mesh::AttribPosition);
    const uint32_t positionStride = position ? mesh.components(Mesh::AttribPosition) : 0;
    // The sum is taken in 64 bits so that a large firstIndex plus indexCount cannot wrap before it
    // is clamped to the mesh.
    const uint32_t end = std::min<uint64_t>(uint64_t(firstIndex) + indexCount, mesh.indexCount);
    // A trailing partial triangle is dropped: firstIndex 6 with 8 indices ends at 14, so triangles
    // start at 6 and 9 but not at 12.
    for (uint32_t i = firstIndex; uint64_t(i) + 3 <= end; i += 3) {
        PaddingUVTriangle t;
        bool inside = true;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t vertex = mesh.indices[i + k];
            // One index out of range discards the whole triangle. Its number stays unused, because
            // numbers follow the index position and not the count of triangles kept.
            if (vertex >= mesh.vertexCount) {
                inside = false;
                break;
            }
            t.uv[k] = vec2(uv[size_t(vertex) * stride], uv[size_t(vertex) * stride + 1]);
            if (positionStride >= 3) {
                const float* p = position + size_t(vertex) * positionStride;
                t.position[k] = vec3(p[0], p[1], p[2]);
            }
        }
        t.positioned = positionStride >= 3;
        // Counted from the start of the index buffer, not from firstIndex, so a triangle has the
        // same number whichever range it is read through. With meshBase 1, i = 6 gives 3. The
        // number must not be 0, which the triangle map uses for empty texels.
        t.number = meshBase + i / 3;
        if (inside)
            out.push_back(t);
    }
}

bool LayerPaddingRaster::rasterTriangles(uint32_t w, uint32_t h, int32_t tileU, int32_t tileV, int32_t tileMode,
                                         const std::vector<PaddingUVTriangle>& triangles)
{
    // Everything is dropped before the size check, so a refused size leaves an empty raster and
    // not the results of an earlier call. Success only means the size was accepted; the map may
    // still hold no island.
    width = height = 0;
    triangleMap.clear();
    source.clear();
    indexMap.clear();
    islandPixels.clear();
    skirtPixels.clear();
    skirtReorientation.clear();
    skirtSDF.clear();
    if (w == 0 || h == 0 || w > kPaddingMaxSide || h > kPaddingMaxSide)
        return false;
    width = w;
    height = h;
    triangleMap.assign(size_t(w) * h, 0);
    for (const PaddingUVTriangle& t : triangles) {
        // Outside UDIM mode the coordinates are taken as they are, as the G-buffer and the
        // layer draws place them: a triangle beyond 0..1 is no island of the tile.
        const double offU = tileMode == 2 ? tileU : 0.0, offV = tileMode == 2 ? tileV : 0.0;
        double px[3], py[3];
        for (int k = 0; k < 3; ++k) {
            // Texel units relative to the tile: in mode 2 with tileU 1 and w 256, u = 1.25 lands
            // at 64.
            px[k] = (double(t.uv[k].x) - offU) * w;
            py[k] = (double(t.uv[k].y) - offV) * h;
        }
        double area = paddingEdge(px[0], py[0], px[1], py[1], px[2], py[2]);
        // Written as a negated comparison so that a NaN area is skipped together with a zero one.
        if (!(std::fabs(area) > 0.0) || !std::isfinite(area))
            continue;
        // Multiplying the edge tests by the sign lets triangles of either winding pass the same >=
        // 0 check.
        const double sign = area > 0 ? 1.0 : -1.0;
        const double minX = std::min({px[0], px[1], px[2]}), maxX = std::max({px[0], px[1], px[2]});
        const double minY = std::min({py[0], py[1], py[2]}), maxY = std::max({py[0], py[1], py[2]});
        // Texel centres sit at i + 0.5.
        const int64_t x0 = std::max<int64_t>(0, int64_t(std::ceil(minX - 0.5)));
        // A span from 25.6 to 102.4 covers texels 26 to 101, whose centres are 26.5 to 101.5. The
        // clamp to the tile leaves an empty range for a triangle wholly outside it.
        const int64_t x1 = std::min<int64_t>(int64_t(w) - 1, int64_t(std::floor(maxX - 0.5)));
        const int64_t y0 = std::max<int64_t>(0, int64_t(std::ceil(minY - 0.5)));
        const int64_t y1 = std::min<int64_t>(int64_t(h) - 1, int64_t(std::floor(maxY - 0.5)));
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                const double cx = double(x) + 0.5, cy = double(y) + 0.5;
                // A centre exactly on an edge counts as inside, so texels on a shared edge are not
                // left empty; where triangles overlap, the later one in the list wins.
                if (sign * paddingEdge(px[0], py[0], px[1], py[1], cx, cy) >= 0 &&
                    sign * paddingEdge(px[1], py[1], px[2], py[2], cx, cy) >= 0 &&
                    sign * paddingEdge(px[2], py[2], px[0], py[0], cx, cy) >= 0)
                    triangleMap[size_t(y) * w + size_t(x)] = t.number;
            }
    }
    source.assign(triangleMap.size(), -1);
    // An island texel is its own source, which gives smear its starting points.
    for (size_t i = 0; i < triangleMap.size(); ++i)
        if (triangleMap[i] != 0)
            source[i] = int32_t(i);
    return true;
}

// Grows source by one ring of the eight-neighbourhood per pass and stops early once nothing is
// left to fill. triangleMap is left alone: a texel with a source but no triangle is how
// buildRecords recognises the skirt.
void LayerPaddingRaster::smear(uint32_t passes)
{
    // Only texels next to the last pass's new ones can change, so each pass visits the
    // band it grows, not the whole tile. A texel filled in this pass does not count as a
    // neighbour until the next one.
    std::vector<int32_t> filledIn(source.size(), -1);
    std::vector<uint32_t> frontier;
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i] >= 0) {
            // filledIn holds 0 for texels that start with a source, the pass number for those
            // filled later, -1 for untouched ones and -2 for those waiting in candidates.
            filledIn[i] = 0;
            frontier.push_back(uint32_t(i));
        }
    std::vector<uint32_t> candidates, grown;
    for (uint32_t pass = 1; pass <= passes && !frontier.empty(); ++pass) {
        candidates.clear();
        for (uint32_t f : frontier) {
            const int64_t fx = f % width, fy = f / width;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t nx = fx + dx, ny = fy + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const uint32_t n = uint32_t(ny * width + nx);
                    if (filledIn[n] != -1)
                        continue;
                    filledIn[n] = -2;  // listed once
                    candidates.push_back(n);
                }
        }
        grown.clear();
        for (uint32_t i : candidates) {
            const int64_t x = i % width, y = i / width;
            // Always replaced below, since a texel becomes a candidate only by touching one filled
            // before this pass.
            int32_t best = -1;
            int64_t bestDistance = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = size_t(ny) * width + size_t(nx);
                    // Candidates still hold -2 here, even those whose source was just written, so
                    // the result does not depend on the order in which they are visited.
                    if (filledIn[n] < 0 || filledIn[n] >= int32_t(pass))
                        continue;
                    const int32_t s = source[n];
                    // Distance is measured to the neighbour's source, not to the neighbour: a
                    // source three columns left in the same row gives 9. The choice is the nearest
                    // among the sources the neighbours carry, not a search of the whole tile.
                    const int64_t sx = s % int32_t(width) - x, sy = s / int32_t(width) - y;
                    const int64_t d = sx * sx + sy * sy;
                    // Equal distances go to the lower texel index, which keeps the choice
                    // independent of the scan order.
                    if (best < 0 || d < bestDistance || (d == bestDistance && s < best)) {
                        best = s;
                        bestDistance = d;
                    }
                }
            source[i] = best;
            grown.push_back(i);
        }
        for (uint32_t i : grown)
            filledIn[i] = int32_t(pass);
        frontier.swap(grown);
    }
}

// Fills the signed index map and the records it points to: island record n is stored as n + 1,
// skirt record n as -(n + 1), and 0 marks a texel with neither. The first island texel thus reads
// 1 and the third skirt texel -3.
void LayerPaddingRaster::buildRecords()
{
    indexMap.assign(triangleMap.size(), 0.0f);
    islandPixels.clear();
    skirtPixels.clear();
    // Exact island numbers for the skirt records (the float map rounds past 2^24).
    std::vector<uint32_t> islandNumber(triangleMap.size(), 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            if (triangleMap[i] == 0)
                continue;
            islandNumber[i] = uint32_t(islandPixels.size());
            indexMap[i] = float(islandPixels.size() + 1);
            islandPixels.push_back({uint16_t(x), uint16_t(y), triangleMap[i]});
        }
    // Needs a sweep of its own after the islands are numbered, because a skirt texel's source may
    // lie further down the tile.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            if (triangleMap[i] != 0 || source[i] < 0)
                continue;
            const uint32_t s = uint32_t(source[i]);
            const uint32_t sx = s % width, sy = s / width;
            PaddingSkirtPixel p;
            p.x = uint16_t(x);
            p.y = uint16_t(y);
            p.sourceX = uint16_t(sx);
            p.sourceY = uint16_t(sy);
            // smear only passes on island indices, so s is an island texel and both its triangle
            // and its island number are set.
            p.triangle = triangleMap[s];
            p.sourceIsland = islandNumber[s];
            // The centre of the source texel in 0..1 of the tile: sx = 10 at width 256 gives 10.5
            // / 256, about 0.041.
            p.sourceU = (float(sx) + 0.5f) / float(width);
            p.sourceV = (float(sy) + 0.5f) / float(height);
            // In texels: a source 3 columns and 4 rows away is at distance 5.
            const float dx = float(sx) - float(x), dy = float(sy) - float(y);
            p.distance = std::sqrt(dx * dx + dy * dy);
            indexMap[i] = -float(skirtPixels.size() + 1);
            skirtPixels.push_back(p);
        }
    // Runs parallel to skirtPixels, as does skirtSDF; continueAcrossSeams later overwrites the
    // entries of the texels it moves.
    skirtReorientation.assign(skirtPixels.size(), PaddingSkirtReorientation());
    skirtSDF.resize(skirtPixels.size());
    for (size_t j = 0; j < skirtPixels.size(); ++j)
        skirtSDF[j] = skirtPixels[j].distance;
}

// Redirects skirt texels that lie across a seam edge to the island texel at the matching place
// beyond the neighbour's edge, and returns how many moved. buildRecords must have run. A texel
// that fails any test keeps its smeared source, and distance and skirtSDF stay those of the
// smeared source even for moved texels. offU and offV convert between tile and UV coordinates.
uint32_t LayerPaddingRaster::continueAcrossSeams(const std::vector<PaddingUVTriangle>& triangles,
                                                 const std::vector<PaddingSeamEdge>& seams, double offU, double offV)
{
    if (seams.empty() || skirtPixels.empty() || indexMap.size() != size_t(width) * height)
        return 0;
    // Triangle numbers are dense (mesh bases follow each other): a table by number.
    uint32_t largest = 0;
    for (const PaddingUVTriangle& t : triangles)
        largest = std::max(largest, t.number);
    // Slots for numbers absent from the list stay null, and the loop below skips skirt texels that
    // refer to them.
    std::vector<const PaddingUVTriangle*> byNumber(size_t(largest) + 1, nullptr);
    for (const PaddingUVTriangle& t : triangles)
        byNumber[t.number] = &t;
    // The seams are ordered by triangle and edge (findSeamEdges).
    const auto seamOf = [&seams](uint32_t triangle, uint32_t edge) -> const PaddingSeamEdge* {
        const auto at = std::lower_bound(seams.begin(), seams.end(), std::make_pair(triangle, edge),
                                         [](const PaddingSeamEdge& e, const std::pair<uint32_t, uint32_t>& key) {
                                             return std::make_pair(e.triangle, e.edge) < key;
                                         });
        // lower_bound only finds the first entry not below the key, so the match is checked; an
        // edge that is no seam yields null.
        return at != seams.end() && at->triangle == triangle && at->edge == edge ? &*at : nullptr;
    };
    if (skirtReorientation.size() != skirtPixels.size())
        skirtReorientation.assign(skirtPixels.size(), PaddingSkirtReorientation());
    const auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    uint32_t moved = 0;
    for (size_t j = 0; j < skirtPixels.size(); ++j) {
        PaddingSkirtPixel& p = skirtPixels[j];
        if (p.triangle >= byNumber.size() || !byNumber[p.triangle])
            continue;
        const PaddingUVTriangle& t = *byNumber[p.triangle];
        // The texel's centre in tile coordinates.
        const double cu = (double(p.x) + 0.5) / width + offU, cv = (double(p.y) + 0.5) / height + offV;
        const double area = cross(t.uv[1].x - t.uv[0].x, t.uv[1].y - t.uv[0].y, t.uv[2].x - t.uv[0].x,
                                  t.uv[2].y - t.uv[0].y);
        if (!(std::fabs(area) > 0.0))
            continue;
        const double side = area > 0 ? 1.0 : -1.0;
        // The edge the texel lies farthest outside of, by its distance from the edge.
        int32_t edge = -1;
        // Starting at 0 means a centre inside the triangle or on its border selects no edge and is
        // left as it is.
        double farthest = 0.0, alpha = 0.0, beyond = 0.0;
        for (uint32_t k = 0; k < 3; ++k) {
            const vec2& a = t.uv[k];
            const vec2& b = t.uv[(k + 1) % 3];
            const double ex = double(b.x) - a.x, ey = double(b.y) - a.y, len2 = ex * ex + ey * ey;
            if (!(len2 > 0.0))
                continue;
            const double dx = cu - a.x, dy = cv - a.y;
            // For a counter-clockwise triangle with edge (0, 0) to (1, 0) and the point (0.5,
            // -0.1), the cross product is -0.1 and out is 0.1, with alpha 0.5 along the edge.
            const double out = -side * cross(ex, ey, dx, dy) / std::sqrt(len2);  // > 0 outside
            if (out > farthest) {
                farthest = out;
                edge = int32_t(k);
                alpha = (dx * ex + dy * ey) / len2;
                // Relative units carry the offset over to a neighbour edge of another UV length:
                // 0.02 beyond an edge of length 0.2 is 0.1, which becomes 0.04 on an edge of
                // length 0.4.
                beyond = out / std::sqrt(len2);  // in edge lengths
            }
        }
        // Beyond either end of the edge, as around a corner, no point of the edge lies opposite
        // the texel.
        if (edge < 0 || alpha < 0.0 || alpha > 1.0)
            continue;
        const PaddingSeamEdge* seam = seamOf(t.number, uint32_t(edge));
        if (!seam)
            continue;
        const PaddingSeamEdge& s = *seam;
        // alpha 0 maps to neighbourA and 1 to neighbourB, so the two must be in the same order as
        // the ends of this triangle's edge.
        const double fx = double(s.neighbourB.x) - s.neighbourA.x, fy = double(s.neighbourB.y) - s.neighbourA.y;
        // Finds the side of f on which the neighbour's interior lies, so the offset goes into the
        // neighbour whatever its winding.
        const double innerSide =
            cross(fx, fy, double(s.neighbourInner.x) - s.neighbourA.x, double(s.neighbourInner.y) - s.neighbourA.y) > 0
                ? 1.0
                : -1.0;
        // perp(f) = (-fy, fx) lies on the positive side of f and is as long as f.
        const double qu = s.neighbourA.x + alpha * fx + beyond * innerSide * -fy;
        const double qv = s.neighbourA.y + alpha * fy + beyond * innerSide * fx;
        const double qx = std::floor((qu - offU) * width), qy = std::floor((qv - offV) * height);
        if (!(qx >= 0.0 && qy >= 0.0 && qx < double(width) && qy < double(height)))
            continue;
        const size_t q = size_t(qy) * width + size_t(qx);
        // Only island entries are positive; a point that lands on a skirt or empty texel is passed
        // over.
        if (!(indexMap[q] > 0.5f))
            continue;
        // Undoes the + 1 of buildRecords. Above 2^24 the float may have been rounded: with
        // 16777219 island texels the last entry reads 16777220 and gives 16777219, one past the
        // end, which the next check catches.
        const uint32_t island = uint32_t(indexMap[q] + 0.5f) - 1;
        if (island >= islandPixels.size())
            continue;
        // Position, triangle and island number all come from the same record, so they agree with
        // each other even if the float index was rounded.
        p.sourceX = islandPixels[island].x;
        p.sourceY = islandPixels[island].y;
        p.triangle = islandPixels[island].triangle;
        p.sourceIsland = island;
        p.sourceU = (float(p.sourceX) + 0.5f) / float(width);
        p.sourceV = (float(p.sourceY) + 0.5f) / float(height);
        // Bit 0 marks a record whose source was taken from across a seam.
        p.flags |= 1u;
        // The turn (or mirror) taking the neighbour's edge frame (along f, into the
        // neighbour) to the source triangle's (along its edge, out of it), in UV units.
        const vec2& a = t.uv[edge];
        const vec2& b = t.uv[(edge + 1) % 3];
        double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
        const double el = std::sqrt(ex * ex + ey * ey), fl = std::sqrt(fx * fx + fy * fy);
        if (el > 0.0 && fl > 0.0) {
            ex /= el, ey /= el;
            const double gx = fx / fl, gy = fy / fl;
            // The outward normal is to the right of the edge in a counter-clockwise triangle and
            // to the left in a clockwise one.
            const double ox = side * ey, oy = -side * ex;                    // out of the source triangle
            const double nx = innerSide * -gy, ny = innerSide * gx;          // into the neighbour
            PaddingSkirtReorientation& r = skirtReorientation[j];
            // The matrix takes g to e and n to o. With e = (1, 0), o = (0, -1), g = (0, 1) and n =
            // (1, 0) the rows are (0, 1) and (-1, 0), a quarter turn. Only these four entries are
            // written; the rest keep their defaults.
            r.m[0] = float(ex * gx + ox * nx), r.m[1] = float(ex * gy + ox * ny);
            r.m[3] = float(ey * gx + oy * nx), r.m[4] = float(ey * gy + oy * ny);
        }
        ++moved;
    }
    return moved;
}

}  // namespace qorv
