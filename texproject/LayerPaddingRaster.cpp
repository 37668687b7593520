#include "texproject/LayerPaddingRaster.h"

#include "geometry/Mesh.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Twice the signed area of (a, b, p): positive when p lies left of a -> b.
double paddingEdge(double ax, double ay, double bx, double by, double px, double py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

constexpr uint32_t kPaddingMaxSide = 32768;

}  // namespace

void LayerPaddingRaster::appendMeshTriangles(const Mesh& mesh, uint32_t meshBase, uint32_t firstIndex,
                                             uint32_t indexCount, std::vector<PaddingUVTriangle>& out)
{
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    if (!uv || mesh.components(Mesh::AttribTexCoord) < 2 || !mesh.indices)
        return;
    const uint32_t stride = mesh.components(Mesh::AttribTexCoord);
    const float* position = mesh.attrib(Mesh::AttribPosition);
    const uint32_t positionStride = position ? mesh.components(Mesh::AttribPosition) : 0;
    const uint32_t end = std::min<uint64_t>(uint64_t(firstIndex) + indexCount, mesh.indexCount);
    for (uint32_t i = firstIndex; uint64_t(i) + 3 <= end; i += 3) {
        PaddingUVTriangle t;
        bool inside = true;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t vertex = mesh.indices[i + k];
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
        t.number = meshBase + i / 3;
        if (inside)
            out.push_back(t);
    }
}

bool LayerPaddingRaster::rasterTriangles(uint32_t w, uint32_t h, int32_t tileU, int32_t tileV, int32_t tileMode,
                                         const std::vector<PaddingUVTriangle>& triangles)
{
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
            px[k] = (double(t.uv[k].x) - offU) * w;
            py[k] = (double(t.uv[k].y) - offV) * h;
        }
        double area = paddingEdge(px[0], py[0], px[1], py[1], px[2], py[2]);
        if (!(std::fabs(area) > 0.0) || !std::isfinite(area))
            continue;
        const double sign = area > 0 ? 1.0 : -1.0;
        const double minX = std::min({px[0], px[1], px[2]}), maxX = std::max({px[0], px[1], px[2]});
        const double minY = std::min({py[0], py[1], py[2]}), maxY = std::max({py[0], py[1], py[2]});
        // Texel centres sit at i + 0.5.
        const int64_t x0 = std::max<int64_t>(0, int64_t(std::ceil(minX - 0.5)));
        const int64_t x1 = std::min<int64_t>(int64_t(w) - 1, int64_t(std::floor(maxX - 0.5)));
        const int64_t y0 = std::max<int64_t>(0, int64_t(std::ceil(minY - 0.5)));
        const int64_t y1 = std::min<int64_t>(int64_t(h) - 1, int64_t(std::floor(maxY - 0.5)));
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                const double cx = double(x) + 0.5, cy = double(y) + 0.5;
                if (sign * paddingEdge(px[0], py[0], px[1], py[1], cx, cy) >= 0 &&
                    sign * paddingEdge(px[1], py[1], px[2], py[2], cx, cy) >= 0 &&
                    sign * paddingEdge(px[2], py[2], px[0], py[0], cx, cy) >= 0)
                    triangleMap[size_t(y) * w + size_t(x)] = t.number;
            }
    }
    source.assign(triangleMap.size(), -1);
    for (size_t i = 0; i < triangleMap.size(); ++i)
        if (triangleMap[i] != 0)
            source[i] = int32_t(i);
    return true;
}

void LayerPaddingRaster::smear(uint32_t passes)
{
    // Only texels next to the last pass's new ones can change, so each pass visits the
    // band it grows, not the whole tile. A texel filled in this pass does not count as a
    // neighbour until the next one.
    std::vector<int32_t> filledIn(source.size(), -1);
    std::vector<uint32_t> frontier;
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i] >= 0) {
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
            int32_t best = -1;
            int64_t bestDistance = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = size_t(ny) * width + size_t(nx);
                    if (filledIn[n] < 0 || filledIn[n] >= int32_t(pass))
                        continue;
                    const int32_t s = source[n];
                    const int64_t sx = s % int32_t(width) - x, sy = s / int32_t(width) - y;
                    const int64_t d = sx * sx + sy * sy;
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
            p.triangle = triangleMap[s];
            p.sourceIsland = islandNumber[s];
            p.sourceU = (float(sx) + 0.5f) / float(width);
            p.sourceV = (float(sy) + 0.5f) / float(height);
            const float dx = float(sx) - float(x), dy = float(sy) - float(y);
            p.distance = std::sqrt(dx * dx + dy * dy);
            indexMap[i] = -float(skirtPixels.size() + 1);
            skirtPixels.push_back(p);
        }
    skirtReorientation.assign(skirtPixels.size(), PaddingSkirtReorientation());
    skirtSDF.resize(skirtPixels.size());
    for (size_t j = 0; j < skirtPixels.size(); ++j)
        skirtSDF[j] = skirtPixels[j].distance;
}

}  // namespace qorv
